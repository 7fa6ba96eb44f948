// Fuzz target for the XBM decoder: the first byte chooses how the rest arrives (0: all at once,
// else in pieces of that many bytes, one piece per look at the data), the rest is the text.
// Results are 0 with a bitmap or one of the decoder's codes without; a bitmap must be whole.
#include <cstddef>
#include <cstdint>

#include "image/img_memory_target.h"
#include "image/qor_dib.h"
#include "image/xbm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const std::size_t piece = size <= (16 << 10) ? data[0] % 64 : 0;
    CImgMemoryTarget target(data + 1, size - 1, piece);
    CImgDecodeJob job(&target);
    const int result = DecodeXbmImage(job);
    if (result == 0) {
        if (!job.m_dib) __builtin_trap();
    } else if (result < 9100 || result > 9105 || job.m_dib) {
        __builtin_trap();
    }
    if (job.m_decoderState) __builtin_trap();
    if (job.m_dib) {
        unsigned sum = 0;
        const DibRgb rgb = job.m_dib->ToRgb(true);
        for (std::uint8_t b : rgb.rgb) sum += b;
        if (sum == 0xFFFFFFFFu) return 1;
    }
    return 0;
}
