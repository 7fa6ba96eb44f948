// The bitmap file reader. Every size is checked against the bytes there are before anything is
// allocated, so a damaged file (or one of a resource bundle) is refused, never trusted.
#include "image/bmp_reader.h"

#include <new>

namespace {

// Bounds both sides, so the largest picture, 16384 by 16384 at 24 bits, needs 49152 * 16384 =
// 805306368 bytes of rows, a product that fits even 32 bits.
constexpr int kMaxSide = 16384;

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// The header and colour table at data, the rows at rows (up to end).
bool ReadParts(const std::uint8_t* data, std::size_t size, const std::uint8_t* rows,
               std::size_t rowBytes, DecodedBmp& out, std::string* error) {
    // The checks run in the order in which later ones rely on earlier ones, and all come before
    // out is touched, so a refused picture leaves it as it was. Only running out of memory can
    // leave it partly filled.
    if (size < kBitmapInfoHeaderBytes) return Fail(error, "short header");
    const QorBitmapInfoHeader h = ReadInfoHeader(data);
    if (h.biSize < 40 || h.biSize > size) return Fail(error, "unknown header form");
    if (h.biPlanes != 1) return Fail(error, "planes");
    if (h.biCompression != 0) return Fail(error, "compressed");
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return Fail(error, "bit count");
    const bool topDown = h.biHeight < 0;
    // Widened before the sign is turned, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    if (h.biWidth < 1 || h.biWidth > kMaxSide || height < 1 || height > kMaxSide)
        return Fail(error, "size");
    std::uint32_t colours = bits == 24 ? 0 : 1u << bits;
    // A zero biClrUsed means the full table for the depth. At 4 bits, 0 gives 16 entries, 10 gives
    // 10, and 17 is refused.
    if (h.biClrUsed != 0) {
        if (h.biClrUsed > colours && bits != 24) return Fail(error, "colour count");
        colours = h.biClrUsed > 256 ? 256 : h.biClrUsed;
    }
    const std::size_t tableBytes = static_cast<std::size_t>(colours) * 4;
    if (h.biSize + tableBytes > size) return Fail(error, "short colour table");
    const std::uint32_t stride = DibStride(h.biWidth, bits);
    const std::size_t need = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // Null rows mark the packed form, where the pixels follow the colour table directly; a file
    // passes the place its own header names.
    if (!rows) {
        rows = data + h.biSize + tableBytes;
        rowBytes = size - h.biSize - tableBytes;
    }
    if (rowBytes < need) return Fail(error, "short rows");
    try {
        out.width = h.biWidth;
        out.height = static_cast<int>(height);
        out.bitCount = bits;
        out.colors.resize(colours);
        // The table starts after biSize bytes, not after a fixed 40, so a larger header is stepped
        // over whole. The fourth byte of each entry is dropped and stored as 0.
        const std::uint8_t* t = data + h.biSize;
        for (std::uint32_t i = 0; i < colours; ++i)
            out.colors[i] = QorRgbQuad{t[4 * i], t[4 * i + 1], t[4 * i + 2], 0};
        out.rows.resize(need);
        // With a top-down height of 3, result rows 0, 1 and 2 come from file rows 2, 1 and 0.
        // Whole strides are copied, padding included.
        for (std::int64_t r = 0; r < height; ++r) {
            // Bottom-up in the result whatever the file's order.
            const std::int64_t from = topDown ? height - 1 - r : r;
            const std::uint8_t* src = rows + static_cast<std::size_t>(from) * stride;
            std::copy(src, src + stride,
                      out.rows.begin() + static_cast<std::ptrdiff_t>(r * stride));
        }
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
    return true;
}

}  // namespace

bool ReadBmpFile(const std::uint8_t* data, std::size_t size, DecodedBmp& out, std::string* error) {
    if (!data || size < 14 + kBitmapInfoHeaderBytes) return Fail(error, "short file");
    if (data[0] != 'B' || data[1] != 'M') return Fail(error, "no BM signature");
    const std::uint32_t offset = DibGetU32(data + 10);
    // The offset counts from the start of the file, not from the info header. The upper bound
    // keeps size - offset from wrapping; an offset equal to size leaves no row bytes and is
    // refused later as short rows.
    if (offset < 14 + kBitmapInfoHeaderBytes || offset > size) return Fail(error, "pixel offset");
    return ReadParts(data + 14, size - 14, data + offset, size - offset, out, error);
}

bool ReadPackedDib(const std::uint8_t* data, std::size_t size, DecodedBmp& out,
                   std::string* error) {
    if (!data) return Fail(error, "no data");
    return ReadParts(data, size, nullptr, 0, out, error);
}
