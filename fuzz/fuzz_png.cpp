// Fuzz target for the PNG decoder's glue to libpng (see decoder_fuzz.h for the input's form):
// every result is 0 or 9008; a bitmap may stay after a failure (it was handed over).
#include "fuzz/decoder_fuzz.h"
#include "image/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecoder(data, size, DecodePngImage,
                       [](int result, bool) { return result == 0 || result == 9008; });
}
