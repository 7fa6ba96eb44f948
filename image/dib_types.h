// The plain records the bitmap code is made of: the Windows bitmap information header and colour
// entries (with the byte layout of the files that hold them), logical palettes, device bitmaps
// (what a screen of the display's depth would hold), and the drawing target that bitmaps are
// stretched onto. Nothing here knows a toolkit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// 40 bytes on file, little-endian, in this order.
struct QorBitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
constexpr std::size_t kBitmapInfoHeaderBytes = 40;

// blue, green, red, reserved
struct QorRgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    bool operator==(const QorRgbQuad&) const = default;
};

// The header with a full colour table: 40 + 256 * 4 = 1064 bytes on file.
struct QorBitmapInfo {
    QorBitmapInfoHeader header;
    QorRgbQuad colors[256];
};
constexpr std::size_t kBitmapInfoBytes = kBitmapInfoHeaderBytes + 256 * 4;

// ((width * bitCount + 31) / 32) * 4, 0 for sizes that make no row.
inline std::uint32_t DibStride(int width, int bitCount) {
    if (width <= 0 || bitCount <= 0) return 0;
    return static_cast<std::uint32_t>(
        ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32) * 4);
}

// Little-endian fields of bitmap files.
inline void DibPutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void DibPutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t DibGetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t DibGetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The header as the 40 bytes of a file, and back (from at least 40 bytes).
void WriteInfoHeader(const QorBitmapInfoHeader& h, std::uint8_t* out);
QorBitmapInfoHeader ReadInfoHeader(const std::uint8_t* in);

struct QorPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
    bool operator==(const QorPaletteEntry&) const = default;
};

// A logical palette. A palette handle of the original is a shared pointer to one of these; null
// stands for no palette.
struct QorPalette {
    std::uint16_t version = 0x300;
    std::vector<QorPaletteEntry> entries;
    // The first entry nearest to the colour (smallest sum of squared differences); 0 when the
    // palette is empty.
    int NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
};
using PalettePtr = std::shared_ptr<QorPalette>;

// The palette a screen device has selected before anybody selects another: the twenty static
// colours of a palette screen.
const QorPalette& DefaultPalette();

// A device-dependent bitmap: what a screen of the display's depth holds for a picture. Rows are
// bottom-up in the DIB row layout of their bit count. At 1, 4 and 8 bits a pixel is an index into
// the palette the device realised (for 1 bit: 0 black, 1 white); deeper screens keep 24-bit colour
// (blue, green, red).
struct CDeviceBitmap {
    int width = 0;
    int height = 0;
    int planes = 1;
    int bitsPerPixel = 24;
    std::vector<std::uint8_t> bits;
    std::uint32_t Stride() const { return DibStride(width, bitsPerPixel); }
    // Pixel value at (x, y), y from the top: an index at 1, 4 and 8 bits, 0x00RRGGBB at 24.
    std::uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint32_t value);
    // A zeroed bitmap; null for sizes below 1 or a bit count other than 1, 4, 8, 24.
    static std::shared_ptr<CDeviceBitmap> Make(int width, int height, int bitsPerPixel);
};
using DeviceBitmapPtr = std::shared_ptr<CDeviceBitmap>;

// A rectangle of the drawing target: left and top inside, right and bottom outside.
struct DibRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const DibRect&) const = default;
};

class CQorDib;

// Where bitmaps are drawn: the view's painter (through view/dib_image.h) or a test's canvas.
// A bitmap is stretched over the rectangle nearest-neighbour; with useMask its transparent pixels
// leave the target as it was.
class IDibCanvas {
public:
    virtual ~IDibCanvas() = default;
    virtual void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                            bool useMask) = 0;
};
