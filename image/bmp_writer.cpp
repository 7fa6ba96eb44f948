// The bitmap file writer. The packed form is built straight from the device bitmap's rows; the
// file header is written field by field, little-endian.
#include "image/bmp_writer.h"

#include <cstdio>
#include <cstring>
#include <new>

// Gives the number of colour table entries, or 0 when the header is null or too short or the depth
// has no table. A 12-byte header keeps its bit count at byte 10, the longer forms at byte 14, and
// an explicit colour count is heeded only in the 40-byte form.
int GetDibColorCount(const std::uint8_t* header, std::size_t size) {
    if (!header || size < 4) return 0;
    const std::uint32_t headerSize = DibGetU32(header);
    int bits;
    if (headerSize == 12) {
        if (size < 12) return 0;
        bits = header[10] | (header[11] << 8);
    } else {
        if (size < 40) return 0;
        const std::uint32_t used = DibGetU32(header + 32);
        if (headerSize == 40 && used != 0) return static_cast<int>(used);
        bits = header[14] | (header[15] << 8);
    }
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// Table entries are three bytes after a 12-byte header and four after the others, so 256 colours
// take 768 or 1024 bytes.
int GetDibPaletteBytes(const std::uint8_t* header, std::size_t size) {
    if (!header || size < 4) return 0;
    const int n = GetDibColorCount(header, size);
    return DibGetU32(header) == 12 ? n * 3 : n * 4;
}

std::unique_ptr<PackedDib> ConvertBitmapToDib(const CDeviceBitmap* bitmap,
                                              const QorPalette* palette) {
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return nullptr;
    if (!palette) palette = &DefaultPalette();
    // Depths above 8 are written as 24 bits without a colour table; a depth such as 2 is refused
    // on the next line.
    const int bits = bitmap->bitsPerPixel <= 8 ? bitmap->bitsPerPixel : 24;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
    const int colours = bits == 24 ? 0 : 1 << bits;
    const std::uint32_t stride = DibStride(bitmap->width, bits);
    const std::size_t pixelBytes = static_cast<std::size_t>(stride) * bitmap->height;
    // The copy at the end takes pixelBytes from the source in one go, so a shorter buffer must be
    // refused here.
    if (bitmap->bits.size() < pixelBytes) return nullptr;
    std::unique_ptr<PackedDib> block;
    try {
        // The block starts zeroed, and later steps rely on it: the fourth byte of each colour is
        // never written, and entries the palette doesn't reach stay black. An 8-bit bitmap 10 wide
        // and 2 high has a stride of 12 and takes 40 + 1024 + 24 = 1088 bytes.
        block = std::make_unique<PackedDib>(kBitmapInfoHeaderBytes + 4 * colours + pixelBytes, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    QorBitmapInfoHeader h;
    h.biSize = 40;
    h.biWidth = bitmap->width;
    h.biHeight = bitmap->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bits);
    h.biCompression = 0;
    // As the system's conversion fills them: the image size, the rest left 0.
    h.biSizeImage = static_cast<std::uint32_t>(pixelBytes);
    std::uint8_t* p = block->data();
    WriteInfoHeader(h, p);
    p += kBitmapInfoHeaderBytes;
    // Entry 0 is already black from the zero fill, so only entry 1, at bytes 4 to 6, is set to
    // white.
    if (bits == 1) {
        // A monochrome device bitmap is black and white whatever the palette.
        p[4] = p[5] = p[6] = 255;
    } else {
        // The palette may hold fewer entries than the depth allows, hence both limits. Colours are
        // stored blue first.
        for (int i = 0; i < colours && static_cast<std::size_t>(i) < palette->entries.size(); ++i) {
            const QorPaletteEntry& e = palette->entries[i];
            p[4 * i] = e.blue;
            p[4 * i + 1] = e.green;
            p[4 * i + 2] = e.red;
        }
    }
    p += 4 * colours;
    std::memcpy(p, bitmap->bits.data(), pixelBytes);
    return block;
}

int SaveBitmapAsBmp(const CDeviceBitmap* bitmap, const QorPalette* palette,
                    const std::string& fileName) {
    if (!bitmap) return 0;
    // Conversion comes before the file is opened, since opening empties an existing file; a bitmap
    // that can't be converted leaves that file alone.
    std::unique_ptr<PackedDib> dib = ConvertBitmapToDib(bitmap, palette);
    if (!dib) return 0;
    std::FILE* f = std::fopen(fileName.c_str(), "w+b");
    if (!f) return 0;
    std::uint8_t head[14];
    head[0] = 'B';
    head[1] = 'M';
    DibPutU32(head + 2, static_cast<std::uint32_t>(14 + dib->size()));
    DibPutU16(head + 6, 0);
    DibPutU16(head + 8, 0);
    // The pixel offset counts from the start of the file: 14 + 40 + 1024 = 1078 at 8 bits, 62 at 1
    // bit and 54 at 24 bits.
    DibPutU32(head + 10, static_cast<std::uint32_t>(14 + kBitmapInfoHeaderBytes +
                                                    GetDibPaletteBytes(dib->data(), dib->size())));
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    ok = ok && std::fwrite(dib->data(), 1, dib->size(), f) == dib->size();
    // The close stands first in the condition so that it runs even after a failed write. Its
    // result counts too, because buffered bytes may reach the disk only then. A failure returns 0
    // but doesn't remove the partial file.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}
