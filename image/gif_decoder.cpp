// The GIF decoder. (Body follows.)
#include "image/gif_decoder.h"

struct GifDecodeState {
    CImgDecodeJob* job = nullptr;
};

int DecodeGifImage(CImgDecodeJob& job) {
    return img_result::kUnexpectedEnd;
}
std::size_t GifReadBytes(GifDecodeState& state, std::uint8_t* dest, std::size_t n) {
    return 0;
}
unsigned GifReadCode(GifDecodeState& state, int bits) {
    return 0;
}
int GifCreateDib(GifDecodeState& state) {
    return 0;
}
void GifDrawPartialImage(GifDecodeState& state) {}
