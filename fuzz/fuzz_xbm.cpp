// Fuzz target for the XBM decoder (see decoder_fuzz.h for the input's form): 0 with a bitmap,
// or one of the decoder's codes 9100 to 9105 without one.
#include "fuzz/decoder_fuzz.h"
#include "image/xbm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecoder(data, size, DecodeXbmImage, [](int result, bool bitmap) {
        return result == 0 ? bitmap : result >= 9100 && result <= 9105 && !bitmap;
    });
}
