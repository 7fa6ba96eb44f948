// One decode of a fuzz input by an image decoder: the first byte chooses how the rest arrives
// (0: all at once, else in pieces of that many bytes, one piece per look at the data), the rest
// is the file. Traps when the result is not one the decoder may give (resultOk), when success
// comes without a bitmap, or when the work block is left behind; a bitmap's rows are read to the
// end, so a short one is found.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/img_memory_target.h"
#include "image/qor_dib.h"

// Reads a decoded bitmap's rows to the end, so a short one is found; the sum only keeps the
// reads from being optimised away.
inline int ReadWholeBitmap(const CImgDecodeJob& job) {
    if (!job.m_dib) return 0;
    unsigned sum = 0;
    const DibRgb rgb = job.m_dib->ToRgb(true);
    for (std::uint8_t b : rgb.rgb) sum += b;
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

template <class ResultOk>
int FuzzDecoder(const std::uint8_t* data, std::size_t size, int (*decode)(CImgDecodeJob&),
                ResultOk resultOk) {
    if (size < 1 || size > (1 << 20)) return 0;
    // Pieces copy the data anew each time: kept to small inputs so a run stays fast.
    const std::size_t piece = size <= (16 << 10) ? data[0] % 64 : 0;
    CImgMemoryTarget target(data + 1, size - 1, piece);
    CImgDecodeJob job(&target);
    const int result = decode(job);
    if (!resultOk(result, job.m_dib != nullptr)) __builtin_trap();
    if (result == 0 && !job.m_dib) __builtin_trap();
    if (job.m_decoderState) __builtin_trap();
    return ReadWholeBitmap(job);
}
