// Windows bitmap files (".bmp") of device bitmaps: the packed device-independent form (header,
// colour table, rows) and the file around it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/dib_types.h"

// Header, colour table and bottom-up rows in one block, as a screen would convert the bitmap.
using PackedDib = std::vector<std::uint8_t>;

// The packed form of a device bitmap with the colours of the palette (the default palette when
// null); null without a bitmap or when memory runs out. Device bitmaps of 1, 4 and 8 bits give
// that many bits with 2, 16 or 256 colours; deeper ones give 24 bits without colour table.
std::unique_ptr<PackedDib> ConvertBitmapToDib(const CDeviceBitmap* bitmap,
                                              const QorPalette* palette);
// 1 when the file was written whole, else 0 (no bitmap, failed conversion: no file at all).
int SaveBitmapAsBmp(const CDeviceBitmap* bitmap, const QorPalette* palette,
                    const std::string& fileName);
// Colour-table entries of a header (40- or 12-byte form, at its start): the colours-used field
// when set, else 2, 16, 256 for 1, 4, 8 bits, else 0. Table bytes: 4 per entry (3 for the 12-byte
// form). A block shorter than its header form counts as none.
int GetDibColorCount(const std::uint8_t* header, std::size_t size);
int GetDibPaletteBytes(const std::uint8_t* header, std::size_t size);
