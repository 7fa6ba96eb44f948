// Our reader of Windows bitmap files and packed bitmaps, so that the program's own pictures keep
// their exact colour indices. It reads uncompressed bitmaps of 1, 4, 8 and 24 bits, bottom-up or
// top-down, with the 40-byte header (or a larger one of the same start); it refuses anything else
// without allocating more than the checked sizes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_types.h"

struct DecodedBmp {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<QorRgbQuad> colors;  // the colour table as in the file
    // Bottom-up rows of the file's bit count, each DibStride(width, bitCount) bytes.
    std::vector<std::uint8_t> rows;
};

// A whole ".bmp" file (starting with "BM"). False with *error set when it is refused.
bool ReadBmpFile(const std::uint8_t* data, std::size_t size, DecodedBmp& out,
                 std::string* error = nullptr);
// A packed bitmap (header, colour table, rows) as ConvertBitmapToDib makes it.
bool ReadPackedDib(const std::uint8_t* data, std::size_t size, DecodedBmp& out,
                   std::string* error = nullptr);
