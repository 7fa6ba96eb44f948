// The program's own bitmap: pixel rows in the device-independent layout (bottom-up, each row
// padded to 4 bytes) with a 256-entry colour table, an optional palette, a 1-bit mask for one
// transparent colour, and the cached device forms the drawing code asks for. The rows are the
// master copy; palettes, the "DIB section" and device bitmaps are plain records of our own.
//
// Bitmaps are shared (DibPtr) between the image cache, the views' tables, the image records and
// the decoders. A decoder writes rows while the user-interface thread copies them for drawing:
// both do it under the bitmap's row lock (RowWriter / RowReader), a run of rows at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/dib_types.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

class CQorDib;
using DibPtr = std::shared_ptr<CQorDib>;

// The display palette mode, set once at start-up (ProbeDisplayPalette): 1 a palette screen of at
// most 256 colours, 2 a screen without palette, 3 a palette screen of more colours.
int DisplayPaletteMode();
void SetDisplayPaletteMode(int mode);  // ProbeDisplayPalette and tests
// Reads the display-capabilities record into the display palette mode.
void ProbeDisplayPalette();
// ProbeDisplayPalette, then the two-entry mask palette (black, white).
void InitDibPalettes();
// The mask palette; null before InitDibPalettes.
PalettePtr MaskPalette();

// The pixels of a bitmap as a screen shows them: top-down rows of red, green, blue, and where the
// bitmap has a mask, one byte per pixel that is 0 for a transparent pixel and 255 otherwise.
struct DibRgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;    // width * height * 3
    std::vector<std::uint8_t> alpha;  // empty without mask
    std::uint64_t changeCount = 0;    // of the bitmap when it was copied
};

class CQorDib : public std::enable_shared_from_this<CQorDib> {
public:
    static constexpr std::uint16_t kTag = 0x2141;
    static constexpr std::uint16_t kSchema = 0x2145;
    static constexpr std::uint16_t kNoTransparent = 0xFFFF;
    static constexpr int kMaxSide = 3000;
    // Flag bits.
    static constexpr std::uint16_t kBitsInDibSection = 0x01;
    static constexpr std::uint16_t kPaletteIndexMode = 0x02;

    // A blank 1 x 1 bitmap of 8 bits per pixel.
    CQorDib();
    // The bitmap resource of that id (an 8-bit bitmap file of res/), its bottom-left pixel's
    // colour transparent; a blank 1 x 1 bitmap when the resource is missing or unreadable.
    explicit CQorDib(unsigned resourceId);
    virtual ~CQorDib();
    CQorDib(const CQorDib&) = delete;
    CQorDib& operator=(const CQorDib&) = delete;

    // The object tag check: false once the destructor has run.
    bool IsValid() const { return m_tag == kTag; }

    // Shape and content. Sizes below 1 become 1, sizes above 3000 become 3000. 1, or 0 for an
    // invalid object. Mask, palette and transparent index are left as they were.
    int Create(int width, int height, int bitCount);
    void SetColorsUsed(int n);
    void SetColorTable(const QorRgbQuad* entries, int n);
    // SetColorTable, then, on a palette screen (mode 1) with a palette and 8 bits: the remap
    // table and palette-index mode. 1 when palette-index mode was entered.
    int SetColorTableMapped(const QorRgbQuad* entries, int n);
    // The rows replaced by a copy of n bytes; the image size becomes n.
    void SetBits(const std::uint8_t* buffer, std::size_t n);
    // The row y rows below the top; null when there is none. Not locked: for a bitmap that no
    // other thread sees yet, else use a RowWriter.
    std::uint8_t* GetRow(int y);
    const std::uint8_t* GetRow(int y) const;
    // y from the top, x a byte column; writes outside the rows are dropped (x and y each
    // clipped), the value is taken mod 256; sets the mask bit of a transparent value. Takes the
    // row lock for the one pixel: a decoder writes runs through a RowWriter instead.
    void SetPixel(int x, int y, int value);
    // Ignored for an index of 256 or more. The entry is blacked out (its colour saved), the mask
    // is built from the rows, and the palette rebuilt (MakePalette(2)).
    void SetTransparentIndex(int index);
    int GetTransparentIndex() const { return m_transparent; }
    void SetPaletteIndexMode(bool on);
    bool IsPaletteIndexMode() const { return (m_flags & kPaletteIndexMode) != 0; }
    void SetBitsInDibSection(bool on);
    bool BitsInDibSection() const { return (m_flags & kBitsInDibSection) != 0; }
    // The same object with a header and rows.
    bool IsSame(const CQorDib* other) const;

    // Palettes and device bitmaps. Mode 0 the existing palette or a new own one, 1 a new one for
    // the caller (the bitmap is not changed), 2 a rebuilt own one. Null off palette screens.
    PalettePtr MakePalette(int mode);
    // Sets the bitmap's palette (null: none).
    void SetPalette(PalettePtr palette);
    PalettePtr GetPalette() const;
    // A device bitmap of the picture at the display's depth. Without convert the caller owns it;
    // with convert it becomes the bitmap's device form (drawn instead of the rows) and the mask
    // is released.
    DeviceBitmapPtr MakeDDB(bool convert);
    DeviceBitmapPtr GetDeviceBitmap() const;

    // Drawing: the whole picture stretched into the rectangle, transparent where the mask says
    // (Draw) or opaque (DrawToDC, for backgrounds).
    void Draw(IDibCanvas& canvas, const DibRect& dest) const;
    void DrawToDC(IDibCanvas& canvas, const DibRect& dest) const;
    // The picture as a screen shows it (device form when there is one, else the rows through the
    // colour table, or through the palette in palette-index mode), copied under the row lock.
    // withMask false gives no alpha.
    DibRgb ToRgb(bool withMask = true) const;

    // Files. Storing writes the 1064-byte header with the true colour of the transparent entry,
    // the rows, and the transparent index; nothing for an object without header or rows. Loading
    // checks the header before it allocates anything: a header the program would not write
    // (size 40, 1 plane, no compression, 1, 8 or 24 bits, sides 1 to 3000, image size = height
    // times stride, at most 256 colours used) leaves a blank 1 x 1 bitmap and gives false, as
    // does a short archive: a half-read picture is never kept. Errors of the writer (a full
    // disk) reach the caller as ArchiveError, so that a damaged file is not taken for a good one.
    void Serialize(platform::ArchiveWriter& ar) const;
    bool Serialize(platform::ArchiveReader& ar);
    // A Windows bitmap file at the display's depth; non-zero on success. A failed conversion
    // writes no file.
    int SaveBmp(const std::string& fileName);

    // Reading the header and colours (copies, taken under the row lock).
    QorBitmapInfo GetInfo() const;
    int Width() const;
    int Height() const;
    int BitCount() const;
    std::uint32_t Stride() const { return m_stride; }
    std::uint32_t MaskStride() const { return m_maskStride; }
    std::uint32_t ImageSize() const;
    bool HasHeader() const { return m_header != nullptr; }
    bool HasBits() const { return !m_bits.empty(); }
    bool HasMask() const { return m_maskHeader != nullptr && !m_maskBits.empty(); }
    QorRgbQuad SavedColor() const { return m_savedColor; }
    std::uint16_t Flags() const { return m_flags; }
    std::uint8_t Remap(int i) const { return m_remap[i & 0xFF]; }
    // The index header of palette-index mode: entry i of its table is the number i.
    const QorBitmapInfo* IndexHeader() const { return m_indexHeader.get(); }
    std::uint16_t IndexHeaderEntry(int i) const;
    // Mask bit of (x, y), y from the top; false outside or without mask.
    bool MaskBit(int x, int y) const;
    // Counted up by every change of rows, colours, mask or device form: a drawing cache made at
    // one count is good while the count stays.
    std::uint64_t ChangeCount() const { return m_changeCount.load(std::memory_order_acquire); }

    // Exclusive access to the rows for a decoder, for a run of rows; the change count goes up
    // when it ends. The lock is recursive: the holding thread may still ask the bitmap itself.
    class RowWriter {
    public:
        explicit RowWriter(CQorDib& dib);
        ~RowWriter();
        RowWriter(const RowWriter&) = delete;
        RowWriter& operator=(const RowWriter&) = delete;
        std::uint8_t* Row(int y) { return m_dib.GetRow(y); }
        void SetPixel(int x, int y, int value) { m_dib.SetPixelUnlocked(x, y, value); }
        // count values from (x, y) on, as SetPixel would write them one by one.
        void WriteRun(int x, int y, const std::uint8_t* values, int count);
        CQorDib& Dib() { return m_dib; }
        int Width() const { return m_dib.m_header ? m_dib.m_header->header.biWidth : 0; }
        int Height() const { return m_dib.m_header ? m_dib.m_header->header.biHeight : 0; }

    private:
        CQorDib& m_dib;
        std::unique_lock<std::recursive_mutex> m_lock;
    };
    // Shared reading of the rows for the user-interface thread.
    class RowReader {
    public:
        explicit RowReader(const CQorDib& dib);
        const std::uint8_t* Row(int y) const { return m_dib.GetRow(y); }
        const CQorDib& Dib() const { return m_dib; }

    private:
        const CQorDib& m_dib;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

private:
    void InitState();
    void ReleaseRows();
    void ReleaseMask();
    void Touch() { m_changeCount.fetch_add(1, std::memory_order_acq_rel); }
    void SetPixelUnlocked(int x, int y, int value);
    void EnterPaletteIndexMode();
    PalettePtr MakePaletteUnlocked(int mode);
    void SetTransparentIndexUnlocked(int index);
    int CreateUnlocked(int width, int height, int bitCount);
    bool LoadFromResource(unsigned resourceId);
    QorRgbQuad ColorOfIndex(unsigned index) const;

    std::uint16_t m_tag = 0;
    std::unique_ptr<QorBitmapInfo> m_header;
    std::unique_ptr<QorBitmapInfo> m_indexHeader;
    std::vector<std::uint8_t> m_bits;  // image size + 10 bytes; empty: no rows
    // The device form (from MakeDDB with convert), or null.
    DeviceBitmapPtr m_deviceBitmap;
    PalettePtr m_palette;
    std::uint16_t m_transparent = kNoTransparent;
    QorRgbQuad m_savedColor;
    std::unique_ptr<QorBitmapInfoHeader> m_maskHeader;  // with entries 0 black, 1 white
    std::vector<std::uint8_t> m_maskBits;
    std::uint16_t m_flags = 0;
    std::uint32_t m_stride = 0;
    std::uint32_t m_maskStride = 0;
    std::uint8_t m_remap[256] = {};

    mutable std::recursive_mutex m_rowMutex;
    std::atomic<std::uint64_t> m_changeCount{0};
};
