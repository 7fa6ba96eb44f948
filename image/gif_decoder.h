// The GIF decoder (versions 87a and 89a): turns the data of an image record into an 8-bit
// bitmap while they arrive, on the image's decode thread. It shows the bitmap as soon as the
// first image descriptor has been read, draws what it has whenever it waits for data, and decodes
// further images of the file into the same bitmap at their own places.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/img_decode_job.h"

// The decoder's work block (one per decode).
struct GifDecodeState;

// 0 on success, and also after a decoding error once the bitmap exists (what was decoded stays
// and is shown); 9003 or 9004 for data that are no GIF; 9008 when the record has no data or
// memory ran out; any other failure before the bitmap exists returns its own code.
int DecodeGifImage(CImgDecodeJob& job);

// Copies up to n bytes of the record's data from the decoder's data position into dest, waiting
// for each byte until it has arrived (the partial image is drawn before a wait), stopping at the
// total; writes a zero byte behind them. Returns the count.
std::size_t GifReadBytes(GifDecodeState& state, std::uint8_t* dest, std::size_t n);
// The next value of the given width (1 to 16 bits): whole bytes while headers are read, else
// from the image's data sub-blocks, which appear as one continuous stream. Throws the decoder's
// error at the end of the data.
unsigned GifReadCode(GifDecodeState& state, int bits);
// Creates the record's bitmap for the first image and hands it to the program. Returns 1, or 0
// when it could not be made.
int GifCreateDib(GifDecodeState& state);
// The first call after the bitmap was made only notes that; every other call asks the record
// to show the partial image.
void GifDrawPartialImage(GifDecodeState& state);
