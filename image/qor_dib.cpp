// The program's bitmap. Every operation that hands the colour table on (files, device bitmaps)
// puts the true colour of the transparent entry back for that moment; in memory the entry stays
// black, so that a masked draw leaves transparent pixels as they were.
#include "image/qor_dib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "image/bmp_reader.h"
#include "image/bmp_writer.h"
#include "platform/archive.h"
#include "platform/display_caps.h"
#include "platform/resource_store.h"

namespace {

// Extra zero bytes behind the rows and the mask. biSizeImage never includes them, so the row
// checks do not reach them, and a successful allocation is never empty. An empty m_bits therefore
// means that there are no rows or that memory ran out.
constexpr std::size_t kSpare = 10;
constexpr std::size_t kTransferPiece = 4096;

// 1 is a palette screen of at most 256 colours, 3 a palette screen with more, 2 a screen without a
// palette. Only mode 1 makes MakePaletteUnlocked build palettes and SetColorTableMapped remap
// pixels.
std::atomic<int> g_paletteMode{2};
std::mutex g_maskPaletteMutex;
PalettePtr g_maskPalette;

int ClampSide(int v) {
    return std::clamp(v, 1, CQorDib::kMaxSide);
}

}  // namespace

int DisplayPaletteMode() {
    return g_paletteMode.load(std::memory_order_acquire);
}

void SetDisplayPaletteMode(int mode) {
    g_paletteMode.store(mode, std::memory_order_release);
}

void ProbeDisplayPalette() {
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    if (caps.hasPalette)
        SetDisplayPaletteMode(caps.numColors <= 256 ? 1 : 3);
    else
        SetDisplayPaletteMode(2);
}

// Has to run before MaskPalette is of use, which returns null until then. A second call replaces
// the shared palette, while holders of the old one keep it alive through their own pointers. Entry
// 0 is black and entry 1 is white.
void InitDibPalettes() {
    ProbeDisplayPalette();
    auto pal = std::make_shared<QorPalette>();
    pal->version = 0x300;
    pal->entries = {QorPaletteEntry{0, 0, 0, 0}, QorPaletteEntry{255, 255, 255, 0}};
    std::lock_guard<std::mutex> lock(g_maskPaletteMutex);
    g_maskPalette = std::move(pal);
}

PalettePtr MaskPalette() {
    std::lock_guard<std::mutex> lock(g_maskPaletteMutex);
    return g_maskPalette;
}

// ---- construction ----

void CQorDib::InitState() {
    m_header.reset();
    m_indexHeader.reset();
    m_bits.clear();
    m_deviceBitmap.reset();
    m_palette.reset();
    m_transparent = kNoTransparent;
    m_savedColor = QorRgbQuad{};
    m_maskHeader.reset();
    m_maskBits.clear();
    m_flags = 0;
    m_stride = 0;
    m_maskStride = 0;
    std::memset(m_remap, 0, sizeof m_remap);
    m_tag = kTag;
}

// InitState comes first because CreateUnlocked tests and releases the members it sets. No lock is
// needed while no other thread can know the object.
CQorDib::CQorDib() {
    InitState();
    CreateUnlocked(1, 1, 8);
}

// A failed load may already have replaced the rows, so the fallback creates the blank 1 x 1 bitmap
// anew instead of relying on what is there.
CQorDib::CQorDib(unsigned resourceId) {
    InitState();
    if (!LoadFromResource(resourceId)) CreateUnlocked(1, 1, 8);
}

CQorDib::~CQorDib() {
    m_tag = 0;
    // Every handle goes, whatever its size: palettes, sections and device bitmaps are records.
}

// Expands a 1, 4 or 8 bit resource to one byte per pixel, so that the byte-wise pixel writers work
// on it. Takes no lock, being called from the constructor.
bool CQorDib::LoadFromResource(unsigned resourceId) {
    auto res =
        platform::ResourceStore::Instance().GetBinary(platform::BinaryKind::Bitmap, resourceId);
    if (!res) return false;
    DecodedBmp bmp;
    if (!ReadBmpFile(reinterpret_cast<const std::uint8_t*>(res->bytes.data()), res->bytes.size(),
                     bmp))
        return false;
    // Sizes are refused here because CreateUnlocked would silently clamp them, and the copy loop
    // below, which runs over the source's size, would then leave the rows.
    if (bmp.bitCount > 8 || bmp.width > kMaxSide || bmp.height > kMaxSide) return false;
    // CreateUnlocked returns 1 even when the rows could not be allocated, hence the second test.
    if (!CreateUnlocked(bmp.width, bmp.height, 8) || m_bits.empty()) return false;
    const int n = static_cast<int>(std::min<std::size_t>(bmp.colors.size(), 256));
    std::copy(bmp.colors.begin(), bmp.colors.begin() + n, m_header->colors);
    m_header->header.biClrUsed = m_header->header.biClrImportant = static_cast<std::uint16_t>(n);
    // The two strides are kept apart: a packed source row is shorter than the row of whole bytes
    // it is expanded into.
    const std::uint32_t srcStride = DibStride(bmp.width, bmp.bitCount);
    for (int r = 0; r < bmp.height; ++r) {  // bottom-up in both
        const std::uint8_t* src = bmp.rows.data() + static_cast<std::size_t>(r) * srcStride;
        std::uint8_t* dst = m_bits.data() + static_cast<std::size_t>(r) * m_stride;
        for (int x = 0; x < bmp.width; ++x) {
            switch (bmp.bitCount) {
                case 1:
                    // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right
                    // by 7 - 2 = 5.
                    dst[x] = (src[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    // Even pixels are in the high half of the byte, odd ones in the low half.
                    dst[x] = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                    break;
                default:
                    dst[x] = src[x];
            }
        }
    }
    // The first byte of bottom-up rows is the bottom left pixel, and its index becomes the
    // transparent one. This must follow the filling of table and rows, since the call saves the
    // colour from the table and builds the mask by scanning the rows.
    SetTransparentIndexUnlocked(m_bits[0]);
    return true;
}

// ---- shape and content ----

int CQorDib::Create(int width, int height, int bitCount) {
    // The mutex is recursive, so a thread that holds a RowWriter or is inside another locked
    // method can call the locking methods again.
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return CreateUnlocked(width, height, bitCount);
}

// Returns 0 only for an invalid object; 1 does not promise memory, so callers test for rows
// afterwards. The transparent index, the mask, the palette and the palette index flag outlive the
// call; whoever needs them gone resets them first, as the reading Serialize does.
int CQorDib::CreateUnlocked(int width, int height, int bitCount) {
    if (!IsValid()) return 0;
    // Sizes are forced into 1 to kMaxSide instead of being refused: a width of 0 becomes 1. A
    // caller that copies rows in must compare Width and Height with what it asked for.
    width = ClampSide(width);
    height = ClampSide(height);
    if (bitCount < 1 || bitCount > 32) bitCount = 8;
    // The old rows go before the new ones are allocated, so both are never held at once; the price
    // is that the old picture is lost even when the allocation fails.
    ReleaseRows();
    m_deviceBitmap.reset();
    m_header.reset();
    // The new table is all black, the transparent entry's true colour too.
    m_savedColor = QorRgbQuad{};
    Touch();
    try {
        m_header = std::make_unique<QorBitmapInfo>();
    } catch (const std::bad_alloc&) {
        // Without a header the other methods treat the bitmap as empty.
        return 1;
    }
    m_stride = DibStride(width, bitCount);
    QorBitmapInfoHeader& h = m_header->header;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = 0;
    // The exact size of the rows without the spare bytes; GetRow and the pixel writers check their
    // offsets against it.
    h.biSizeImage = static_cast<std::uint32_t>(height) * m_stride;
    try {
        m_bits.assign(h.biSizeImage + kSpare, 0);
    } catch (const std::bad_alloc&) {
        // The header keeps the requested size, and the empty rows are the sign of the failure.
        m_bits.clear();
    }
    return 1;
}

void CQorDib::ReleaseRows() {
    m_bits.clear();
    // Clearing alone would keep the capacity; this asks the vector to give the memory back.
    m_bits.shrink_to_fit();
    m_flags &= static_cast<std::uint16_t>(~kBitsInDibSection);
}

// Header and bits go together, because the mask counts as present only when both are there.
void CQorDib::ReleaseMask() {
    m_maskHeader.reset();
    m_maskBits.clear();
    m_maskBits.shrink_to_fit();
}

// The count is not limited here. MakePaletteUnlocked uses at most 256 entries and makes no palette
// at all for a count of 0.
void CQorDib::SetColorsUsed(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_header) return;
    m_header->header.biClrUsed = m_header->header.biClrImportant = static_cast<std::uint16_t>(n);
}

void CQorDib::SetColorTable(const QorRgbQuad* entries, int n) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_header) return;
    // At most 256 entries are taken, so the marker for no transparent index never passes the test
    // against n below. Entries from n on keep their colours: with n = 16 entries 16 to 255 stay.
    n = std::clamp(n, 0, 256);
    if (entries) std::copy(entries, entries + n, m_header->colors);
    // A transparent entry stays black; the new colour is its true one.
    if (m_transparent < n) {
        m_savedColor = m_header->colors[m_transparent];
        m_savedColor.reserved = 0;
        m_header->colors[m_transparent] = QorRgbQuad{};
    }
    m_header->header.biClrUsed = m_header->header.biClrImportant = static_cast<std::uint16_t>(n);
    Touch();
}

// Returns 1 when values written from now on are translated into indices of m_palette, which needs
// a palette, a mode 1 screen and 8 bit rows; otherwise 0, with the table set all the same. The
// palette must be set before this call and the pixels written after it, because bytes already in
// the rows are not translated.
int CQorDib::SetColorTableMapped(const QorRgbQuad* entries, int n) {
    SetColorTable(entries, n);
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_palette || DisplayPaletteMode() != 1 || !m_header || m_bits.empty() ||
        m_header->header.biBitCount != 8)
        return 0;
    n = std::clamp(n, 0, 256);
    for (int i = 0; i < n; ++i) {
        const QorRgbQuad c = entries ? entries[i] : m_header->colors[i];
        // If entry 3 lies nearest to palette entry 17, a pixel written as 3 is stored as 17.
        // Entries from n on keep their earlier mapping, which starts out as 0.
        m_remap[i] = static_cast<std::uint8_t>(m_palette->NearestIndex(c.red, c.green, c.blue));
    }
    EnterPaletteIndexMode();
    return 1;
}

// Replaces the rows but leaves width, height and stride alone, so the buffer must be laid out
// bottom-up with this bitmap's stride. With a stride of 8, a height of 4 and n = 16, GetRow finds
// rows 3 and 2 and returns null for 1 and 0. The buffer must not point into the bitmap's own rows,
// which are released before the copy.
void CQorDib::SetBits(const std::uint8_t* buffer, std::size_t n) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_header) return;
    ReleaseRows();
    Touch();
    try {
        m_bits.assign(n + kSpare, 0);
    } catch (const std::bad_alloc&) {
        m_bits.clear();
        return;
    }
    // Without a buffer the rows stay n zero bytes.
    if (buffer && n) std::memcpy(m_bits.data(), buffer, n);
    m_header->header.biSizeImage = static_cast<std::uint32_t>(n);
}

// Shares the checks of the const overload; casting the const away is sound because this object is
// not const.
std::uint8_t* CQorDib::GetRow(int y) {
    return const_cast<std::uint8_t*>(static_cast<const CQorDib*>(this)->GetRow(y));
}

// Takes no lock itself. The pointer stays good only until the rows are replaced, so callers hold
// the row lock while they use it, as ToRgb, MakeDDB and RowWriter do.
const std::uint8_t* CQorDib::GetRow(int y) const {
    if (!IsValid() || !m_header || m_bits.empty()) return nullptr;
    const int h = m_header->header.biHeight;
    if (y < 0 || y >= h) return nullptr;
    // y counts from the top while the rows are stored bottom-up: with a height of 3, row 0 starts
    // at 2 * stride and row 2 at 0.
    const std::size_t off = static_cast<std::size_t>(h - y - 1) * m_stride;
    // The rows can be shorter than the header's height implies after SetBits, so the whole row
    // must lie within both sizes.
    if (off + m_stride > m_header->header.biSizeImage || off + m_stride > m_bits.size())
        return nullptr;
    return m_bits.data() + off;
}

void CQorDib::SetPixel(int x, int y, int value) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    SetPixelUnlocked(x, y, value);
}

// Writes one byte per pixel. x is limited by the stride, not the width, so the padding at the end
// of a row can be written too; anything outside is ignored.
void CQorDib::SetPixelUnlocked(int x, int y, int value) {
    if (!IsValid() || !m_header || m_bits.empty()) return;
    const int h = m_header->header.biHeight;
    if (x < 0 || y < 0 || y >= h || static_cast<std::uint32_t>(x) >= m_stride) return;
    const std::size_t off =
        static_cast<std::size_t>(x) + static_cast<std::size_t>(h - y - 1) * m_stride;
    if (off >= m_header->header.biSizeImage || off >= m_bits.size()) return;
    // Only the low byte counts: 261 is written as 5 and -1 as 255.
    const unsigned v = static_cast<unsigned>(value) & 0xFF;
    m_bits[off] = (m_flags & kPaletteIndexMode) ? m_remap[v] : static_cast<std::uint8_t>(v);
    // The value is compared before its translation, since m_transparent is an index of the colour
    // table. Pixel 10 sets bit 0x80 >> 2 = 0x20 of mask byte 1. Bits are only set here;
    // SetTransparentIndexUnlocked rebuilds the mask from the rows.
    if (v == m_transparent && m_maskHeader && !m_maskBits.empty()) {
        const std::size_t moff =
            static_cast<std::size_t>(x / 8) + static_cast<std::size_t>(h - y - 1) * m_maskStride;
        if (static_cast<std::uint32_t>(x / 8) < m_maskStride && moff < m_maskHeader->biSizeImage &&
            moff < m_maskBits.size())
            m_maskBits[moff] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
}

void CQorDib::SetTransparentIndex(int index) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    SetTransparentIndexUnlocked(index);
}

// Moves the black entry to the new index and rebuilds the mask, also when the index is unchanged,
// so a repeated call brings the mask up to date with the rows. Indices outside 0 to 255 are
// ignored. The caller holds the lock.
void CQorDib::SetTransparentIndexUnlocked(int index) {
    if (!IsValid() || index < 0 || index >= 256 || !m_header) return;
    // A second call for the same index would save the black it left: the true colour stays.
    if (m_transparent != index) {
        // The old entry gets its colour back before m_savedColor is overwritten. Going from 5 to
        // 7, entry 5 is restored, then the colour of entry 7 is saved and the entry turned black.
        if (m_transparent < 256) m_header->colors[m_transparent] = m_savedColor;
        m_savedColor = m_header->colors[index];
        m_savedColor.reserved = 0;
        m_header->colors[index] = QorRgbQuad{};
        m_transparent = static_cast<std::uint16_t>(index);
    }
    const int w = m_header->header.biWidth;
    const int h = m_header->header.biHeight;
    m_maskStride = DibStride(w, 1);
    ReleaseMask();
    try {
        // All bits start at 0, which means opaque.
        m_maskBits.assign(static_cast<std::size_t>(h) * m_maskStride + kSpare, 0);
        m_maskHeader = std::make_unique<QorBitmapInfoHeader>();
    } catch (const std::bad_alloc&) {
        // Either allocation may have failed, so both parts go. The index stays transparent, but
        // the bitmap is drawn without a mask.
        ReleaseMask();
        return;
    }
    QorBitmapInfoHeader& mh = *m_maskHeader;
    mh.biSize = 40;
    mh.biWidth = w;
    mh.biHeight = h;
    mh.biPlanes = 1;
    mh.biBitCount = 1;
    mh.biSizeImage = static_cast<std::uint32_t>(h) * m_maskStride;
    mh.biClrUsed = mh.biClrImportant = 2;
    const int bc = m_header->header.biBitCount;
    // Deeper pixels hold colours instead of indices, so their mask stays all zero.
    if (bc == 1 || bc == 4 || bc == 8) {
        for (int r = 0; r < h; ++r) {  // bottom-up rows of both
            const std::size_t off = static_cast<std::size_t>(r) * m_stride;
            // Stops where the rows end; the mask rows above stay opaque.
            if (off + m_stride > m_header->header.biSizeImage || off + m_stride > m_bits.size())
                break;
            const std::uint8_t* row = m_bits.data() + off;
            std::uint8_t* mrow = m_maskBits.data() + static_cast<std::size_t>(r) * m_maskStride;
            for (int x = 0; x < w; ++x) {
                unsigned v;
                if (bc == 8)
                    v = row[x];
                else if (bc == 4)
                    v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else
                    v = (row[x / 8] >> (7 - x % 8)) & 1;
                if (v == static_cast<unsigned>(index))
                    mrow[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    Touch();
    // Mode 2 replaces an existing palette, which still holds the colours from before the table
    // changed.
    MakePaletteUnlocked(2);
}

// Switching off only clears the flag; the translation table and the index header stay for the next
// time.
void CQorDib::SetPaletteIndexMode(bool on) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid()) return;
    if (!on) {
        m_flags &= static_cast<std::uint16_t>(~kPaletteIndexMode);
        Touch();
        return;
    }
    EnterPaletteIndexMode();
}

// The flag is set first, so the mode holds even when there is no memory for the index header. That
// header is built once and then kept.
void CQorDib::EnterPaletteIndexMode() {
    m_flags |= kPaletteIndexMode;
    if (!m_indexHeader && m_header) {
        try {
            m_indexHeader = std::make_unique<QorBitmapInfo>();
        } catch (const std::bad_alloc&) {
            return;
        }
        // The header with a table of the 16-bit numbers 0 to 255.
        m_indexHeader->header = m_header->header;
        m_indexHeader->header.biClrUsed = 0;
        // The numbers are packed two bytes each into the space of the four-byte colours: number 3
        // lies in bytes 6 and 7. IndexHeaderEntry reads them back the same way.
        auto* table = reinterpret_cast<std::uint8_t*>(m_indexHeader->colors);
        for (int i = 0; i < 256; ++i) DibPutU16(table + 2 * i, static_cast<std::uint16_t>(i));
    }
    Touch();
}

void CQorDib::SetBitsInDibSection(bool on) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid()) return;
    if (on)
        m_flags |= kBitsInDibSection;
    else
        m_flags &= static_cast<std::uint16_t>(~kBitsInDibSection);
}

std::uint16_t CQorDib::IndexHeaderEntry(int i) const {
    if (!m_indexHeader || i < 0 || i >= 256) return 0;
    return DibGetU16(reinterpret_cast<const std::uint8_t*>(m_indexHeader->colors) + 2 * i);
}

// Compares identity, not pixels: true only for this very object, and only while it has rows.
bool CQorDib::IsSame(const CQorDib* other) const {
    return other == this && m_header && !m_bits.empty();
}

// ---- palettes and device bitmaps ----

PalettePtr CQorDib::MakePalette(int mode) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return MakePaletteUnlocked(mode);
}

// Mode 0 returns the existing palette if there is one, mode 1 builds one for the caller without
// storing it, and other modes build and store a new one. Null when the screen is not in mode 1 or
// the bitmap is not 8 bit with colours in use. The caller holds the lock.
PalettePtr CQorDib::MakePaletteUnlocked(int mode) {
    if (!IsValid()) return nullptr;
    if (mode == 0 && m_palette) return m_palette;
    if (DisplayPaletteMode() != 1 || !m_header || m_bits.empty() ||
        m_header->header.biBitCount != 8 || m_header->header.biClrUsed == 0)
        return nullptr;
    auto pal = std::make_shared<QorPalette>();
    pal->version = 0x300;
    const std::uint32_t n = std::min<std::uint32_t>(m_header->header.biClrUsed, 256);
    pal->entries.reserve(n);
    // The transparent entry goes in as the table has it, which is black unless the caller has put
    // the true colour back, as MakeDDB does.
    for (std::uint32_t i = 0; i < n; ++i) {
        const QorRgbQuad& c = m_header->colors[i];
        pal->entries.push_back(QorPaletteEntry{c.red, c.green, c.blue, 0});
    }
    if (mode == 1) return pal;
    m_palette = pal;
    // In palette index mode a palette made on demand is only stored; the section flag and the
    // device bitmap stay as they are.
    if ((m_flags & kPaletteIndexMode) && mode == 0) return pal;
    // The rows become the section's memory where they are; the previous device form goes.
    m_flags |= kBitsInDibSection;
    // ToRgb prefers the device bitmap to the rows, so one made with the old colours must not
    // remain.
    m_deviceBitmap.reset();
    Touch();
    return pal;
}

// Does not recompute the translation of SetColorTableMapped, so that call has to follow this one.
// After a null palette, MakePaletteUnlocked builds a new one when the screen and the rows allow
// it.
void CQorDib::SetPalette(PalettePtr palette) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid()) return;
    m_palette = std::move(palette);
    Touch();
}

PalettePtr CQorDib::GetPalette() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_palette;
}

DeviceBitmapPtr CQorDib::GetDeviceBitmap() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_deviceBitmap;
}

// In palette index mode the rows hold indices of m_palette and the colour table does not apply; an
// index beyond the palette gives black. Callers have checked that there is a header.
QorRgbQuad CQorDib::ColorOfIndex(unsigned index) const {
    if (m_flags & kPaletteIndexMode) {
        if (m_palette && index < m_palette->entries.size()) {
            const QorPaletteEntry& e = m_palette->entries[index];
            return QorRgbQuad{e.blue, e.green, e.red, 0};
        }
        return QorRgbQuad{};
    }
    return m_header->colors[index & 0xFF];
}

namespace {

// The colour of the pixel (x, y) of rows of the given bit count, through the lookup for indices.
template <typename Lookup>
QorRgbQuad PixelColour(const std::uint8_t* row, int x, int bitCount, const Lookup& lookup) {
    switch (bitCount) {
        case 1:
            return lookup((row[x / 8] >> (7 - x % 8)) & 1);
        case 4:
            return lookup((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
        case 8:
            return lookup(row[x]);
        case 16: {
            // Two bytes, low one first, with blue in the lowest five bits, then green and red; the
            // top bit is ignored.
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            // Widens five bits to eight by repeating the top bits below, so the full range is
            // reached: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132.
            auto five = [](unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
            return QorRgbQuad{five(v & 31), five((v >> 5) & 31), five((v >> 10) & 31), 0};
        }
        case 24:
            return QorRgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
        case 32:
            return QorRgbQuad{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
        default:
            return QorRgbQuad{};
    }
}

}  // namespace

// Draws the rows into a new bitmap of the screen's depth. With convert the object also keeps it,
// and ToRgb reads it instead of the rows from then on; without it the caller merely gets a copy.
// Null when there are no rows or the device bitmap cannot be made.
DeviceBitmapPtr CQorDib::MakeDDB(bool convert) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_header || m_bits.empty()) return nullptr;
    if (!m_palette) MakePaletteUnlocked(0);
    const bool transparent = m_transparent < 256;
    // The true colour stands in the table only while the pixels are converted. There is no return
    // before the entry is made black again below.
    if (transparent) m_header->colors[m_transparent] = m_savedColor;
    if (convert) {
        // Mode 0 would hand back the existing palette, so it is dropped to have a new one made
        // with the true colour in it.
        m_palette.reset();
        MakePaletteUnlocked(0);
    }
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    // Screens of 16, 24 and 32 bits all get 24 bit pixels, 5 to 8 bits give 8, and 2 to 4 bits
    // give 4.
    const int depth = caps.bitsPerPixel > 8   ? 24
                      : caps.bitsPerPixel > 4 ? 8
                      : caps.bitsPerPixel > 1 ? 4
                                              : 1;
    const int w = m_header->header.biWidth;
    const int h = m_header->header.biHeight;
    const int bc = m_header->header.biBitCount;
    DeviceBitmapPtr ddb = CDeviceBitmap::Make(w, h, depth);
    if (ddb) {
        const QorPalette& realized = m_palette ? *m_palette : DefaultPalette();
        auto lookup = [this](unsigned i) { return ColorOfIndex(i); };
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = GetRow(y);
            if (!row) continue;
            for (int x = 0; x < w; ++x) {
                const QorRgbQuad c = PixelColour(row, x, bc, lookup);
                // 24 bits pack red on top: pure red is 0xFF0000. One bit turns white from a mean
                // of 128 on: grey 128 sums to 384 and gives 1, pure red sums to 255 and gives 0.
                // Other depths take the nearest palette index, cut to the depth.
                std::uint32_t v;
                if (depth == 24)
                    v = (static_cast<std::uint32_t>(c.red) << 16) | (c.green << 8) | c.blue;
                else if (depth == 1)
                    v = c.red + c.green + c.blue >= 384 ? 1 : 0;
                else
                    v = static_cast<std::uint32_t>(realized.NearestIndex(c.red, c.green, c.blue)) &
                        ((1u << depth) - 1);
                ddb->SetPixel(x, y, v);
            }
        }
    }
    if (transparent) m_header->colors[m_transparent] = QorRgbQuad{};
    if (!convert || !ddb) return ddb;
    // The rows are this object's own again; the device form is drawn from now on.
    m_flags &= static_cast<std::uint16_t>(~kBitsInDibSection);
    // The device form holds the transparent pixels in their true colour and is shown whole, so the
    // mask no longer applies.
    ReleaseMask();
    m_deviceBitmap = ddb;
    Touch();
    return ddb;
}

// ---- drawing ----

void CQorDib::Draw(IDibCanvas& canvas, const DibRect& dest) const {
    if (!IsValid() || !m_header || m_bits.empty()) return;
    std::shared_ptr<const CQorDib> self = weak_from_this().lock();
    // A bitmap that nobody shares is drawn by a handle that does not own it.
    if (!self) self = std::shared_ptr<const CQorDib>(std::shared_ptr<const CQorDib>(), this);
    bool masked;
    {
        // The lock covers only the look at the mask and is given up before the canvas is called.
        std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
        masked = m_maskHeader && !m_maskBits.empty();
    }
    canvas.StretchDib(self, dest, masked);
}

void CQorDib::DrawToDC(IDibCanvas& canvas, const DibRect& dest) const {
    if (!IsValid() || !m_header || m_bits.empty()) return;
    std::shared_ptr<const CQorDib> self = weak_from_this().lock();
    if (!self) self = std::shared_ptr<const CQorDib>(std::shared_ptr<const CQorDib>(), this);
    canvas.StretchDib(self, dest, false);
}

// Three bytes per pixel, red first, rows from the top. Alpha is filled only when a mask is wanted
// and present, and never from a device bitmap, which takes precedence over the rows. Without a
// header the result has no pixels.
DibRgb CQorDib::ToRgb(bool withMask) const {
    DibRgb out;
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    // Read under the same lock as the pixels, so the count belongs to exactly this content.
    out.changeCount = ChangeCount();
    if (!IsValid() || !m_header) return out;
    if (m_deviceBitmap) {
        const CDeviceBitmap& d = *m_deviceBitmap;
        out.width = d.width;
        out.height = d.height;
        out.rgb.assign(static_cast<std::size_t>(d.width) * d.height * 3, 0);
        // Only depths other than 1 and 24 need the palette; values beyond its end stay black from
        // the fill above.
        const QorPalette& pal = m_palette ? *m_palette : DefaultPalette();
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const std::uint32_t v = d.GetPixel(x, y);
                std::uint8_t* p = out.rgb.data() + (static_cast<std::size_t>(y) * d.width + x) * 3;
                if (d.bitsPerPixel == 24) {
                    p[0] = static_cast<std::uint8_t>(v >> 16);
                    p[1] = static_cast<std::uint8_t>(v >> 8);
                    p[2] = static_cast<std::uint8_t>(v);
                } else if (d.bitsPerPixel == 1) {
                    p[0] = p[1] = p[2] = v ? 255 : 0;
                } else if (v < pal.entries.size()) {
                    p[0] = pal.entries[v].red;
                    p[1] = pal.entries[v].green;
                    p[2] = pal.entries[v].blue;
                }
            }
        }
        return out;
    }
    const int w = m_header->header.biWidth;
    const int h = m_header->header.biHeight;
    const int bc = m_header->header.biBitCount;
    if (w <= 0 || h <= 0) return out;
    out.width = w;
    out.height = h;
    out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
    const bool masked = withMask && m_maskHeader && !m_maskBits.empty();
    if (masked) out.alpha.assign(static_cast<std::size_t>(w) * h, 255);
    auto lookup = [this](unsigned i) { return ColorOfIndex(i); };
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = GetRow(y);
        // A row that is missing stays black, and opaque where there is an alpha plane.
        if (!row) continue;
        std::uint8_t* p = out.rgb.data() + static_cast<std::size_t>(y) * w * 3;
        // The common case reads the table directly; a byte cannot leave its 256 entries.
        if (bc == 8 && !(m_flags & kPaletteIndexMode)) {
            for (int x = 0; x < w; ++x, p += 3) {
                const QorRgbQuad& c = m_header->colors[row[x]];
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
            }
        } else {
            for (int x = 0; x < w; ++x, p += 3) {
                const QorRgbQuad c = PixelColour(row, x, bc, lookup);
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
            }
        }
        if (masked) {
            const std::size_t moff = static_cast<std::size_t>(h - 1 - y) * m_maskStride;
            // The mask may also have fewer rows than the bitmap; pixels without mask data stay
            // opaque.
            if (moff + m_maskStride > m_maskBits.size()) continue;
            const std::uint8_t* mrow = m_maskBits.data() + moff;
            std::uint8_t* a = out.alpha.data() + static_cast<std::size_t>(y) * w;
            // A mask left from before a Create may be narrower than the rows now are.
            const int mw = std::min<long long>(w, 8LL * m_maskStride);
            for (int x = 0; x < mw; ++x)
                if (mrow[x / 8] & (0x80 >> (x % 8))) a[x] = 0;
        }
    }
    return out;
}

// Coordinates count from the top, and the limits are the mask's own size, which can differ from
// the bitmap's after a Create.
bool CQorDib::MaskBit(int x, int y) const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!m_maskHeader || m_maskBits.empty()) return false;
    const int w = m_maskHeader->biWidth;
    const int h = m_maskHeader->biHeight;
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const std::size_t off =
        static_cast<std::size_t>(x / 8) + static_cast<std::size_t>(h - 1 - y) * m_maskStride;
    return off < m_maskBits.size() && (m_maskBits[off] & (0x80 >> (x % 8))) != 0;
}

// ---- reading the header ----

QorBitmapInfo CQorDib::GetInfo() const {
    // Copies header and table in one locked step. The transparent entry is black in the copy, its
    // true colour being kept apart.
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_header ? *m_header : QorBitmapInfo{};
}

// Each of these getters locks for itself, so another thread's Create can fall between Width and
// Height; GetInfo gives values that belong together.
int CQorDib::Width() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_header ? m_header->header.biWidth : 0;
}

int CQorDib::Height() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_header ? m_header->header.biHeight : 0;
}

int CQorDib::BitCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_header ? m_header->header.biBitCount : 0;
}

std::uint32_t CQorDib::ImageSize() const {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    return m_header ? m_header->header.biSizeImage : 0;
}

// ---- files ----

void CQorDib::Serialize(platform::ArchiveWriter& ar) const {
    // The order is header, 256 colours of four bytes, rows, transparent index, and the reading
    // Serialize depends on it. A bitmap without rows writes nothing.
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid() || !m_header || m_bits.empty()) return;
    std::uint8_t head[kBitmapInfoBytes];
    WriteInfoHeader(m_header->header, head);
    for (int i = 0; i < 256; ++i) {
        // The true colour goes into a copy, so the table in memory keeps its black entry.
        QorRgbQuad c = m_header->colors[i];
        if (i == m_transparent) c = m_savedColor;
        std::uint8_t* p = head + kBitmapInfoHeaderBytes + 4 * i;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.reserved;
    }
    ar.WriteBytes(head, sizeof head);
    // Leaves out the spare bytes, which the reader adds again. The rows go out in pieces: 10000
    // bytes as 4096, 4096 and 1808.
    const std::size_t size = std::min<std::size_t>(m_header->header.biSizeImage, m_bits.size());
    for (std::size_t done = 0; done < size; done += kTransferPiece)
        ar.WriteBytes(m_bits.data() + done, std::min(kTransferPiece, size - done));
    ar.WriteU16(m_transparent);
}

// Reads everything into locals first and replaces the members only when all of it has arrived. Bad
// headers, short archives and lack of memory end in a blank 1 x 1 bitmap and false, not in an
// exception from the archive.
bool CQorDib::Serialize(platform::ArchiveReader& ar) {
    std::lock_guard<std::recursive_mutex> lock(m_rowMutex);
    if (!IsValid()) return false;
    // CreateUnlocked leaves the mask, the palette, the flags and the transparent index alone, so
    // they are cleared here first.
    auto refuse = [this] {
        m_palette.reset();
        m_indexHeader.reset();
        m_flags = 0;
        ReleaseMask();
        m_transparent = kNoTransparent;
        m_savedColor = QorRgbQuad{};
        CreateUnlocked(1, 1, 8);
        return false;
    };
    try {
        std::uint8_t head[kBitmapInfoBytes];
        ar.ReadBytes(head, sizeof head);
        const QorBitmapInfoHeader h = ReadInfoHeader(head);
        const int bc = h.biBitCount;
        // The sides are checked before the row size is computed from them, which bounds the block
        // read below. The stored size must match exactly, and of the depths only 1, 8 and 24 are
        // accepted.
        if (h.biSize != 40 || h.biPlanes != 1 || h.biCompression != 0 ||
            (bc != 1 && bc != 8 && bc != 24) || h.biWidth < 1 || h.biWidth > kMaxSide ||
            h.biHeight < 1 || h.biHeight > kMaxSide ||
            h.biSizeImage != static_cast<std::uint32_t>(h.biHeight) * DibStride(h.biWidth, bc) ||
            h.biClrUsed > 256)
            return refuse();
        std::vector<std::uint8_t> rows = ar.ReadBlock(h.biSizeImage);
        const std::uint16_t transparent = ar.ReadU16();
        rows.resize(rows.size() + kSpare, 0);
        auto info = std::make_unique<QorBitmapInfo>();
        info->header = h;
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t* p = head + kBitmapInfoHeaderBytes + 4 * i;
            info->colors[i] = QorRgbQuad{p[0], p[1], p[2], p[3]};
        }
        ReleaseRows();
        ReleaseMask();
        m_deviceBitmap.reset();
        m_palette.reset();
        m_indexHeader.reset();
        m_flags = 0;
        m_header = std::move(info);
        m_bits = std::move(rows);
        m_stride = DibStride(h.biWidth, bc);
        // Without this reset, the call below would write the old picture's saved colour into the
        // new table, or skip saving the new colour when the index is the same.
        m_transparent = kNoTransparent;
        m_savedColor = QorRgbQuad{};
        Touch();
        // The mask is not in the archive; it is rebuilt from the rows here, and the entry turns
        // black again. A stored index of 256 or more is ignored by the call.
        if (transparent != kNoTransparent) SetTransparentIndexUnlocked(transparent);
        return true;
    } catch (const platform::ArchiveError&) {
        return refuse();
    } catch (const std::bad_alloc&) {
        return refuse();
    }
}

// The file gets the screen's depth, not the bitmap's: on a 32 bit screen an 8 bit picture is saved
// from a 24 bit device bitmap. 0 when that bitmap cannot be made.
int CQorDib::SaveBmp(const std::string& fileName) {
    DeviceBitmapPtr ddb = MakeDDB(false);
    if (!ddb) return 0;
    PalettePtr palette = MakePalette(0);
    return SaveBitmapAsBmp(ddb.get(), palette.get(), fileName);
}

// ---- row access for decoders and the user-interface thread ----

CQorDib::RowWriter::RowWriter(CQorDib& dib) : m_dib(dib), m_lock(dib.m_rowMutex) {}

// Runs while m_lock is still held, since members are destroyed after this body. A reader that gets
// the lock next therefore sees the new rows as changed.
CQorDib::RowWriter::~RowWriter() {
    m_dib.Touch();
}

void CQorDib::RowWriter::WriteRun(int x, int y, const std::uint8_t* values, int count) {
    // The same clipping as SetPixel, for the whole run at once.
    std::uint8_t* row = m_dib.GetRow(y);
    if (!row || count <= 0) return;
    // Computed in 64 bits so that x + count cannot overflow.
    const long long stride = m_dib.m_stride;
    long long from = x;
    long long to = static_cast<long long>(x) + count;
    if (from < 0) from = 0;
    if (to > stride) to = stride;
    if (from >= to) return;
    // Skips the values cut off on the left: x = -3 with 10 values starts at the fourth value and
    // writes 7 pixels from column 0.
    const std::uint8_t* src = values + (from - x);
    std::uint8_t* dst = row + from;
    const std::size_t n = static_cast<std::size_t>(to - from);
    if (m_dib.m_flags & kPaletteIndexMode) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = m_dib.m_remap[src[i]];
    } else {
        std::memcpy(dst, src, n);
    }
    // The rest marks transparent pixels in the mask, which is pointless without an index or a
    // mask.
    if (m_dib.m_transparent >= 256 || !m_dib.m_maskHeader || m_dib.m_maskBits.empty()) return;
    const int h = m_dib.m_header->header.biHeight;
    const std::size_t moff = static_cast<std::size_t>(h - y - 1) * m_dib.m_maskStride;
    for (std::size_t i = 0; i < n; ++i) {
        // Compares the values as given, not the translated bytes in the row, just as
        // SetPixelUnlocked does.
        if (src[i] != m_dib.m_transparent) continue;
        const std::size_t px = static_cast<std::size_t>(from) + i;
        const std::size_t at = moff + px / 8;
        if (px / 8 < m_dib.m_maskStride && at < m_dib.m_maskHeader->biSizeImage &&
            at < m_dib.m_maskBits.size())
            m_dib.m_maskBits[at] |= static_cast<std::uint8_t>(0x80 >> (px % 8));
    }
}

// Holds the same lock as the writers, so no row changes or moves while the reader exists.
CQorDib::RowReader::RowReader(const CQorDib& dib) : m_dib(dib), m_lock(dib.m_rowMutex) {}
