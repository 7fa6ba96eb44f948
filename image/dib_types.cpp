// The plain bitmap records: header bytes, the default palette, device bitmap pixels.
#include "image/dib_types.h"

#include <cstring>
#include <new>

// Turns bitmap headers into little-endian bytes and back, supplies the default twenty-colour
// palette, and creates and addresses the pixels of device bitmaps. Make fixes the dimensions first
// and sizes the zeroed rows from them. GetPixel and SetPixel then share one address rule: y counts
// from the top while rows are stored bottom-up, so y is flipped before it is multiplied by the
// stride. Coordinates outside the bitmap read as 0 and write nothing.
void WriteInfoHeader(const QorBitmapInfoHeader& h, std::uint8_t* out) {
    DibPutU32(out + 0, h.biSize);
    DibPutU32(out + 4, static_cast<std::uint32_t>(h.biWidth));
    DibPutU32(out + 8, static_cast<std::uint32_t>(h.biHeight));
    DibPutU16(out + 12, h.biPlanes);
    DibPutU16(out + 14, h.biBitCount);
    DibPutU32(out + 16, h.biCompression);
    DibPutU32(out + 20, h.biSizeImage);
    DibPutU32(out + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    DibPutU32(out + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    DibPutU32(out + 32, h.biClrUsed);
    DibPutU32(out + 36, h.biClrImportant);
}

// The signed fields go through a cast, so stored bytes FF FF FF FF in biHeight come back as -1 and
// a negative height survives the round trip. biSize is returned as stored, not compared with 40.
QorBitmapInfoHeader ReadInfoHeader(const std::uint8_t* in) {
    QorBitmapInfoHeader h;
    h.biSize = DibGetU32(in + 0);
    h.biWidth = static_cast<std::int32_t>(DibGetU32(in + 4));
    h.biHeight = static_cast<std::int32_t>(DibGetU32(in + 8));
    h.biPlanes = DibGetU16(in + 12);
    h.biBitCount = DibGetU16(in + 14);
    h.biCompression = DibGetU32(in + 16);
    h.biSizeImage = DibGetU32(in + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(DibGetU32(in + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(DibGetU32(in + 28));
    h.biClrUsed = DibGetU32(in + 32);
    h.biClrImportant = DibGetU32(in + 36);
    return h;
}

int QorPalette::NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
    int best = 0;
    // -1 means no entry has been measured yet; real distances are 0 or more.
    long bestDist = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long dr = static_cast<long>(entries[i].red) - red;
        const long dg = static_cast<long>(entries[i].green) - green;
        const long db = static_cast<long>(entries[i].blue) - blue;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lower index when two entries are equally near.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
            // Nothing can beat an exact match, and stopping here still gives the first of
            // duplicate entries.
            if (d == 0) break;
        }
    }
    return best;
}

const QorPalette& DefaultPalette() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QorPalette palette = [] {
        static const std::uint8_t kColours[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        QorPalette p;
        for (const auto& c : kColours) p.entries.push_back(QorPaletteEntry{c[0], c[1], c[2], 0});
        return p;
    }();
    return palette;
}

std::shared_ptr<CDeviceBitmap> CDeviceBitmap::Make(int width, int height, int bitsPerPixel) {
    // Negative sizes must be refused before the cast to size_t below would make them huge.
    if (width < 1 || height < 1) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return nullptr;
    try {
        auto b = std::make_shared<CDeviceBitmap>();
        b->width = width;
        b->height = height;
        b->bitsPerPixel = bitsPerPixel;
        // Stride() reads width and bitsPerPixel, so both must be set by now. A 10 by 3 bitmap at 4
        // bits has 40 bits a row, rounded up to 8 bytes, 24 bytes in all.
        b->bits.assign(static_cast<std::size_t>(b->Stride()) * static_cast<std::size_t>(height), 0);
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint32_t CDeviceBitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // With height 3 and stride 8, y = 0 starts at byte 16, the last stored row.
    const std::size_t off = static_cast<std::size_t>(height - 1 - y) * Stride();
    // The fields are public, so bits may be shorter than the dimensions claim; the whole row must
    // be there.
    if (off + Stride() > bits.size()) return 0;
    const std::uint8_t* row = bits.data() + off;
    switch (bitsPerPixel) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            // Even x is the high half of the byte, odd x the low half.
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        case 8:
            return row[x];
        default: {
            const std::uint8_t* p = row + 3 * x;
            return (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
    }
}

void CDeviceBitmap::SetPixel(int x, int y, std::uint32_t value) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t off = static_cast<std::size_t>(height - 1 - y) * Stride();
    if (off + Stride() > bits.size()) return;
    std::uint8_t* row = bits.data() + off;
    switch (bitsPerPixel) {
        case 1: {
            const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            row[x / 8] =
                static_cast<std::uint8_t>(value & 1 ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case 4: {
            const int shift = x % 2 ? 0 : 4;
            // Only this pixel's half changes: writing 0x1C at x = 3 turns 0xAB into 0xAC, the
            // value's upper bits being dropped.
            row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & ~(0x0F << shift)) |
                                                   ((value & 0x0F) << shift));
            break;
        }
        case 8:
            row[x] = static_cast<std::uint8_t>(value);
            break;
        default: {
            std::uint8_t* p = row + 3 * x;
            p[0] = static_cast<std::uint8_t>(value);
            p[1] = static_cast<std::uint8_t>(value >> 8);
            p[2] = static_cast<std::uint8_t>(value >> 16);
        }
    }
}
