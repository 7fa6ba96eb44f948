// The PNG decoder: libpng turns the data of an image record into an 8-bit bitmap while they
// arrive, on the image's decode thread. Palette images keep their colours, grey images get a
// grey ramp, colour images are quantised to at most 232 colours (their own suggested palette,
// else the program's fixed one). Interlaced images fill in pass by pass.
#pragma once
#include <png.h>

#include <cstdint>

#include "image/img_decode_job.h"

// The decoder's work block (one per decode).
struct PngDecodeState;

// 0 on success; 9008 for every failure (no data, no memory, a damaged or cut file, a stop). A
// bitmap made before a failure stays with the job and the record, as handed over.
int DecodePngImage(CImgDecodeJob& job);

// Lets the read function find the job (the library's I/O pointer).
void PngAttachJob(png_structp png, CImgDecodeJob* job);
// The library's read function: length bytes from the decoder's read position, waiting for data
// that have not arrived yet (the partial image drawn once before the wait). Data that end first,
// or a stop, raise the library's error, so no stale bytes are ever parsed.
void png_read_data(png_structp png, png_bytep dest, png_size_t length);
// Shows what has been decoded so far, once the bitmap exists.
void DrawPartialImage(PngDecodeState& state);

// The program's fixed palette for colour images without their own: 64 steps each of red, green
// and blue, then 40 greys. Built once, on first use, from any thread.
constexpr int kPngStaticColors = 232;
const png_color* PngStaticPalette();
