// Fuzz target for the GIF decoder: the first byte chooses how the rest arrives (0: all at once,
// else in pieces of that many bytes, one piece per look at the data), the rest is the file.
// Whatever comes back, a bitmap must be whole: its rows are read to the end.
#include <cstddef>
#include <cstdint>

#include "image/gif_decoder.h"
#include "image/img_memory_target.h"
#include "image/qor_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // Pieces copy the data anew each time: kept to small inputs so a run stays fast.
    const std::size_t piece = size <= (16 << 10) ? data[0] % 64 : 0;
    CImgMemoryTarget target(data + 1, size - 1, piece);
    CImgDecodeJob job(&target);
    const int result = DecodeGifImage(job);
    if (result == 0 && !job.m_dib) __builtin_trap();  // success always has a bitmap
    if (job.m_dib) {
        unsigned sum = 0;
        const DibRgb rgb = job.m_dib->ToRgb(true);
        for (std::uint8_t b : rgb.rgb) sum += b;
        if (sum == 0xFFFFFFFFu) return 1;
    }
    return 0;
}
