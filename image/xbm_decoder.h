// The XBM decoder: X bitmaps (C text with "#define" lines for the size and an array of
// hexadecimal values) become a 1-bit bitmap, white with black pixels. It reads the header lines
// as they arrive, tells the frame while it waits that it is still at work, and decodes the values
// once all data are there. X pixmaps (XPM) are recognised and refused.
#pragma once
#include <cstddef>

#include "image/img_decode_job.h"

// The decoder's work block (one per decode).
struct XbmDecodeState;

// 0, or 9100 (a byte 0 or 0xFF in a header line), 9101 (XPM), 9102 (no width), 9103 (no
// height), 9104 (a negative size, or no memory), 9105 (a value that is not " 0x..", or too few).
int DecodeXbmImage(CImgDecodeJob& job);

// Copies the text's characters (length of them at most) into the state's token buffer up to,
// and without, the first one that is among the delimiters, at most 255; the token is
// terminated. Returns the number copied.
std::size_t XbmCopyUntil(XbmDecodeState& state, const char* text, std::size_t length,
                         const char* delimiters);
