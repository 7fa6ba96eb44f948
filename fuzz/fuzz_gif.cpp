// Fuzz target for the GIF decoder (see decoder_fuzz.h for the input's form): any result may come
// back, but a success has a bitmap and a bitmap is whole.
#include "fuzz/decoder_fuzz.h"
#include "image/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecoder(data, size, DecodeGifImage, [](int, bool) { return true; });
}
