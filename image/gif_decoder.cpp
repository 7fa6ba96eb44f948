// The GIF decoder: header parser, sub-block reader and LZW decompressor with fixed limits. It
// reads through the waiting reader, so it decodes while the data arrive, and writes whole runs of
// a row under the bitmap's row lock, so the view may copy rows at any time.
//
// Beyond the plain reading of the format it decides: a file with local colour tables only is
// decoded (a first image with no table at all is refused); any LZW minimum code size from 2 to 8
// is taken, whatever the colour table's size; a full code table keeps decoding with 12-bit codes
// until the next clear code (the deferred clear of GIF89a). Frames are clipped to the bitmap,
// which has the first image's size. Extensions are skipped by their sub-blocks, so the control
// extension is found behind any other; only those before the first image count, since the one
// transparent colour is the bitmap's. Pixels past an image's last row are dropped.
#include "image/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/qor_dib.h"

namespace {

constexpr std::size_t kWindowBytes = 512;
constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 3096;
// The sub-block count while headers are read: they are not in sub-blocks.
constexpr unsigned kHeaderCount = 8190;

struct GifError {
    int code;
};
// A zero-length sub-block inside the image's data ends the image like its end code.
struct GifImageEnd {};

struct InterlacePass {
    int step;
    int first;
};
constexpr InterlacePass kPasses[4] = {{8, 0}, {8, 4}, {4, 2}, {2, 1}};

}  // namespace

struct GifDecodeState {
    CImgDecodeJob* job = nullptr;
    IImgDecodeTarget* record = nullptr;

    // The input window: what GifReadBytes copied, and how far it has been taken.
    std::uint8_t window[kWindowBytes + 4 + 1] = {};
    std::size_t readPos = 0;
    std::size_t endPos = 0;
    std::size_t dataPos = 0;  // bytes of the record's data copied into the window so far
    std::uint8_t lastByte = 0xFF;

    // The code reader inside the image's data sub-blocks.
    bool inSubBlocks = false;
    unsigned subBlockCount = kHeaderCount;
    std::uint64_t bits = 0;
    int bitCount = 0;

    QorRgbQuad colors[256] = {};
    bool haveGlobalTable = false;
    int transparent = 0xFFFF;
    int background = 0;
    int colorCount = 0;  // handed to the bitmap

    int left = 0, top = 0, width = 0, height = 0;
    int codeSize0 = 0;  // the LZW minimum code size
    bool interlaced = false;
    bool endedByEmptyBlock = false;  // the image's data ended by an empty sub-block
    int pass = 0;
    int row = 0;      // of the image, 0-based; height or more: no more rows
    int column = 0;   // pixels of the current row decoded so far
    int flushed = 0;  // pixels of the current row already written to the bitmap

    bool created = false;
    bool firstDrawSkipped = false;
    DibPtr dib;
    int dibWidth = 0;  // of the bitmap, as made (it never changes while the decoder writes)
    int dibHeight = 0;

    // LZW tables: a string is its prefix code plus one suffix byte; its length and first byte
    // are kept too, so a string is written straight into the row, back to front.
    std::uint16_t prefix[kMaxCodes] = {};
    std::uint8_t suffix[kMaxCodes] = {};
    std::uint8_t first[kMaxCodes] = {};
    std::uint16_t length[kMaxCodes] = {};
    std::uint8_t stack[kMaxCodes] = {};

    std::unique_ptr<std::uint8_t[]> line;  // the current row of the image
    int lineWidth = 0;
};

namespace {

void DrawPartialThunk(void* context) {
    GifDrawPartialImage(*static_cast<GifDecodeState*>(context));
}

// Refills the window behind the bytes still in it; false at the end of the data.
bool Refill(GifDecodeState& s) {
    const std::size_t keep = s.endPos - s.readPos;
    if (keep) std::memmove(s.window, s.window + s.readPos, keep);
    s.readPos = 0;
    s.endPos = keep;
    const std::size_t got = GifReadBytes(s, s.window + keep, kWindowBytes - keep);
    s.endPos = keep + got;
    return got != 0;
}

inline std::uint8_t ReadByte(GifDecodeState& s) {
    if (s.readPos >= s.endPos && !Refill(s)) throw GifError{img_result::kUnexpectedEnd};
    s.lastByte = s.window[s.readPos++];
    return s.lastByte;
}

unsigned ReadWord(GifDecodeState& s) {
    const unsigned lo = ReadByte(s);
    return lo | (static_cast<unsigned>(ReadByte(s)) << 8);
}

inline unsigned ReadCodeInline(GifDecodeState& s, int width) {
    while (s.bitCount < width) {
        if (s.subBlockCount == 0) {
            const unsigned n = ReadByte(s);
            if (n == 0) throw GifImageEnd{};
            s.subBlockCount = n;
        }
        s.bits |= static_cast<std::uint64_t>(ReadByte(s)) << s.bitCount;
        s.bitCount += 8;
        --s.subBlockCount;
    }
    const unsigned value = static_cast<unsigned>(s.bits) & ((1u << width) - 1);
    s.bits >>= width;
    s.bitCount -= width;
    return value;
}

// Writes pixels [from, to) of the current image row into the bitmap, with the interlace
// repetition downwards, clipped to the image and the bitmap.
void WriteSpan(GifDecodeState& s, int from, int to) {
    if (!s.dib || from >= to || s.row >= s.height) return;
    const int dibWidth = s.dibWidth;
    const int dibHeight = s.dibHeight;
    int x0 = s.left + from;
    int x1 = std::min(s.left + to, dibWidth);
    int src = from;
    if (x0 < 0) {
        src -= x0;
        x0 = 0;
    }
    if (x0 >= x1) return;
    int rows = 1;
    if (s.interlaced) rows = kPasses[s.pass].step - kPasses[s.pass].first;
    rows = std::min(rows, s.height - s.row);
    const std::uint8_t* values = s.line.get() + src;
    const int count = x1 - x0;
    CQorDib::RowWriter writer(*s.dib);
    const bool plain = !s.dib->IsPaletteIndexMode() && !s.dib->HasMask();
    for (int i = 0; i < rows; ++i) {
        const int y = s.top + s.row + i;
        if (y < 0) continue;
        if (y >= dibHeight) break;
        if (plain) {
            if (std::uint8_t* dest = writer.Row(y)) std::memcpy(dest + x0, values, count);
        } else {
            writer.WriteRun(x0, y, values, count);
        }
    }
}

void FlushRow(GifDecodeState& s) {
    WriteSpan(s, s.flushed, s.column);
    s.flushed = s.column;
}

// The current row is complete: on to the next one (or the next pass).
void NextRow(GifDecodeState& s) {
    FlushRow(s);
    s.column = 0;
    s.flushed = 0;
    if (!s.interlaced) {
        ++s.row;
        return;
    }
    s.row += kPasses[s.pass].step;
    // A pass with no row inside the image is passed over; after the fourth no rows are left.
    while (s.row >= s.height && s.pass < 3) {
        ++s.pass;
        s.row = kPasses[s.pass].first;
    }
}

// Appends a decoded string to the row, n bytes at values.
void OutputRun(GifDecodeState& s, const std::uint8_t* values, int n) {
    while (n > 0 && s.row < s.height) {
        const int take = std::min(n, s.width - s.column);
        std::memcpy(s.line.get() + s.column, values, take);
        s.column += take;
        values += take;
        n -= take;
        if (s.column == s.width) NextRow(s);
    }
}

// Writes the string of code (length len) into the row.
inline void OutputCode(GifDecodeState& s, unsigned code, int len) {
    if (s.row >= s.height) return;  // pixels past the image's end are dropped
    std::uint8_t* p;
    const bool direct = s.column + len <= s.width;
    p = direct ? s.line.get() + s.column : s.stack;
    for (int i = len - 1; i > 0; --i) {
        p[i] = s.suffix[code];
        code = s.prefix[code];
    }
    p[0] = static_cast<std::uint8_t>(code);
    if (direct) {
        s.column += len;
        if (s.column == s.width) NextRow(s);
    } else {
        OutputRun(s, s.stack, len);
    }
}

void DecodeImageData(GifDecodeState& s) {
    const unsigned clear = 1u << s.codeSize0;
    const unsigned end = clear + 1;
    for (unsigned i = 0; i < clear; ++i) {
        s.prefix[i] = 0;
        s.suffix[i] = static_cast<std::uint8_t>(i);
        s.first[i] = static_cast<std::uint8_t>(i);
        s.length[i] = 1;
    }
    // The data start as if behind a clear code, whether or not they begin with one.
    int codeSize = s.codeSize0 + 1;
    unsigned nextFree = clear + 2;
    unsigned limit = 2 * clear;
    unsigned previous = 0;
    bool afterClear = true;
    try {
        for (;;) {
            const unsigned code = ReadCodeInline(s, codeSize);
            if (code == clear) {
                codeSize = s.codeSize0 + 1;
                nextFree = clear + 2;
                limit = 2 * clear;
                afterClear = true;
                continue;
            }
            if (code == end) return;
            if (afterClear) {
                // Right after a clear only a root code has a string.
                if (code > end) throw GifError{img_result::kCodeAboveTable};
                OutputCode(s, code, 1);
                previous = code;
                afterClear = false;
                continue;
            }
            if (code > nextFree || (code == nextFree && nextFree >= kMaxCodes))
                throw GifError{img_result::kCodeAboveTable};
            if (nextFree < kMaxCodes) {
                // The new entry is the previous string plus the first byte of this one; for the
                // code not yet in the table that is the previous string's own first byte.
                if (s.length[previous] >= kMaxCodes) throw GifError{img_result::kStackOverflow};
                const std::uint8_t c = code < nextFree ? s.first[code] : s.first[previous];
                s.prefix[nextFree] = static_cast<std::uint16_t>(previous);
                s.suffix[nextFree] = c;
                s.first[nextFree] = s.first[previous];
                s.length[nextFree] = static_cast<std::uint16_t>(s.length[previous] + 1);
                ++nextFree;
                if (nextFree >= limit && nextFree < kMaxCodes) {
                    ++codeSize;
                    limit *= 2;
                }
            }
            // A full table takes no entries: codes stay 12 bits wide until the next clear.
            OutputCode(s, code, s.length[code]);
            previous = code;
        }
    } catch (GifImageEnd&) {
        s.endedByEmptyBlock = true;
    }
}

// Reads a colour table of count entries (red, green, blue) into the state's table.
void ReadColorTable(GifDecodeState& s, int count) {
    for (int i = 0; i < count; ++i) {
        s.colors[i].red = ReadByte(s);
        s.colors[i].green = ReadByte(s);
        s.colors[i].blue = ReadByte(s);
        s.colors[i].reserved = 0;
    }
}

// Skips forward until a "," directly follows a byte 0, the terminator of the block before it.
void SkipToImage(GifDecodeState& s) {
    std::uint8_t previous = s.lastByte;
    for (;;) {
        const std::uint8_t b = ReadByte(s);
        if (b == ',' && previous == 0) return;
        previous = b;
    }
}

void SkipBytes(GifDecodeState& s, unsigned n) {
    while (n--) ReadByte(s);
}

// Skips data sub-blocks up to and including the empty one that ends them.
void SkipSubBlocks(GifDecodeState& s) {
    while (const unsigned n = ReadByte(s)) SkipBytes(s, n);
}

// Reads the blocks up to the next image descriptor. True behind its ",", false at the trailer.
// The graphic control extension is read only when readControl is set (before the first image);
// other extensions are skipped by their sub-blocks. An unknown byte falls back to the search for
// a "," behind a byte 0.
bool NextImage(GifDecodeState& s, bool readControl) {
    for (;;) {
        const std::uint8_t b = ReadByte(s);
        if (b == ',') return true;
        if (b == ';') return false;
        if (b != '!') {
            SkipToImage(s);
            return true;
        }
        const std::uint8_t label = ReadByte(s);
        if (label == 0xF9 && readControl) {
            const unsigned size = ReadByte(s);
            if (size >= 4) {
                const std::uint8_t control = ReadByte(s);
                ReadWord(s);  // delay
                const std::uint8_t index = ReadByte(s);
                if (control & 1) s.transparent = index;
                SkipBytes(s, size - 4);
            } else {
                SkipBytes(s, size);
            }
        }
        SkipSubBlocks(s);
    }
}

// One image descriptor and its data, behind the ",".
void DecodeImage(GifDecodeState& s) {
    s.left = static_cast<int>(ReadWord(s));
    s.top = static_cast<int>(ReadWord(s));
    s.width = static_cast<int>(ReadWord(s));
    s.height = static_cast<int>(ReadWord(s));
    const std::uint8_t packed = ReadByte(s);
    const int localCount = (packed & 0x80) ? 1 << ((packed & 7) + 1) : 0;
    bool localRead = false;
    if (!s.created) {
        if (!s.haveGlobalTable) {
            // Without a global table the first image's own table gives the bitmap its colours
            // (and its palette on a palette screen).
            if (!localCount) throw GifError{img_result::kNoColorTable};
            ReadColorTable(s, localCount);
            s.colorCount = localCount;
            localRead = true;
        }
        if (!GifCreateDib(s)) throw GifError{img_result::kNoMemory};
    }
    if (s.width > kMaxWidth) throw GifError{img_result::kTooWide};
    s.interlaced = (packed & 0x40) != 0;
    if (localCount && !localRead) {
        ReadColorTable(s, localCount);
        s.dib->SetColorTableMapped(s.colors, localCount);
    }
    const int codeSize = ReadByte(s);
    if (codeSize < 2 || codeSize > 8) throw GifError{img_result::kCodeSize};
    s.codeSize0 = codeSize;
    if (s.width > s.lineWidth) {
        s.line.reset(new std::uint8_t[static_cast<std::size_t>(s.width) + 1]);
        s.lineWidth = s.width;
    }
    s.pass = 0;
    s.row = 0;
    s.column = 0;
    s.flushed = 0;
    // An image without a row or a column takes its data but shows nothing.
    if (s.width == 0) s.row = s.height;
    s.inSubBlocks = true;
    s.endedByEmptyBlock = false;
    s.subBlockCount = 0;
    s.bits = 0;
    s.bitCount = 0;
    DecodeImageData(s);
    FlushRow(s);
}

// Behind an image's end code: the rest of its data sub-blocks, then the blocks up to the next
// image. Only bytes that have arrived are read, and the reader waits while the data go on, so a
// later image is found however the data were cut into pieces. False when none follows.
bool FindNextImage(GifDecodeState& s) {
    s.inSubBlocks = false;
    try {
        if (!s.endedByEmptyBlock) {
            SkipBytes(s, s.subBlockCount);
            SkipSubBlocks(s);
        }
        s.subBlockCount = kHeaderCount;
        s.bits = 0;
        s.bitCount = 0;
        return NextImage(s, false);
    } catch (GifError&) {
        return false;
    }
}

void DecodeFile(GifDecodeState& s) {
    std::uint8_t sig[6];
    for (std::uint8_t& b : sig) b = ReadByte(s);
    if (sig[0] != 'G' || sig[1] != 'I' || sig[2] != 'F') throw GifError{img_result::kNotGif};
    if (sig[3] != '8' || (sig[4] != '7' && sig[4] != '9') || sig[5] != 'a')
        throw GifError{img_result::kBadVersion};
    ReadWord(s);  // the logical screen's width and height are not used
    ReadWord(s);
    const std::uint8_t packed = ReadByte(s);
    s.colorCount = 1 << ((packed & 7) + 1);
    s.background = ReadByte(s);
    ReadByte(s);  // aspect ratio
    if (packed & 0x80) {
        s.haveGlobalTable = true;
        ReadColorTable(s, s.colorCount);
    }
    // Data that end before the first image leave no bitmap: that is the end of the data too.
    if (!NextImage(s, true)) throw GifError{img_result::kUnexpectedEnd};
    for (;;) {
        DecodeImage(s);
        GifDrawPartialImage(s);
        if (!FindNextImage(s)) break;
    }
    if (s.transparent != 0xFFFF) s.dib->SetTransparentIndex(s.transparent);
    s.record->MarkForRedraw();
}

}  // namespace

std::size_t GifReadBytes(GifDecodeState& state, std::uint8_t* dest, std::size_t n) {
    const std::size_t got =
        ReadImageData(*state.job, state.dataPos, dest, n, DrawPartialThunk, &state);
    state.dataPos += got;
    dest[got] = 0;
    return got;
}

unsigned GifReadCode(GifDecodeState& state, int bits) {
    if (!state.inSubBlocks) {
        unsigned value = 0;
        for (int shift = 0; shift < bits; shift += 8) value |= unsigned{ReadByte(state)} << shift;
        return value & ((bits >= 32 ? 0u : (1u << bits)) - 1);
    }
    return ReadCodeInline(state, bits);
}

int GifCreateDib(GifDecodeState& state) {
    DibPtr dib;
    try {
        dib = std::make_shared<CQorDib>();
    } catch (std::bad_alloc&) {
        return 0;
    }
    if (!dib->Create(state.width, state.height, 8) || !dib->HasBits()) return 0;
    dib->SetColorTable(state.colors, state.colorCount);
    dib->MakePalette(0);
    state.dibWidth = dib->Width();
    state.dibHeight = dib->Height();
    if (state.background != 0 && state.haveGlobalTable) {
        const int w = state.dibWidth;
        std::unique_ptr<std::uint8_t[]> fill(new (std::nothrow) std::uint8_t[w]);
        if (fill) {
            std::memset(fill.get(), state.background, w);
            CQorDib::RowWriter writer(*dib);
            for (int y = 0; y < state.dibHeight; ++y) writer.WriteRun(0, y, fill.get(), w);
        }
    }
    state.dib = dib;
    state.job->m_dib = dib;
    state.created = true;
    state.record->HandOverDib(dib);
    return 1;
}

void GifDrawPartialImage(GifDecodeState& state) {
    if (state.created && !state.firstDrawSkipped) {
        state.firstDrawSkipped = true;
        return;
    }
    // What has been decoded of the current row is shown too.
    if (state.created && state.inSubBlocks) FlushRow(state);
    state.record->DrawPartialImage();
}

int DecodeGifImage(CImgDecodeJob& job) {
    IImgDecodeTarget* record = job.m_record;
    if (!record) return img_result::kNoMemory;
    const IImgDecodeTarget::Data data = record->DecodeData();
    if (!data.buffer || data.total <= 0) return img_result::kNoMemory;
    std::unique_ptr<GifDecodeState> state(new (std::nothrow) GifDecodeState);
    if (!state) return img_result::kNoMemory;
    state->job = &job;
    state->record = record;
    job.m_decoderState = state.get();
    // The work block goes with this call, however it ends.
    struct StateGuard {
        CImgDecodeJob& job;
        ~StateGuard() { job.m_decoderState = nullptr; }
    } guard{job};
    int result = img_result::kOk;
    try {
        DecodeFile(*state);
    } catch (GifError& e) {
        result = e.code;
    } catch (std::bad_alloc&) {
        result = img_result::kNoMemory;
    }
    if (state->created && state->inSubBlocks) FlushRow(*state);
    // Once the bitmap exists, a failure keeps what was decoded: it is shown as the image.
    if (state->created && result != img_result::kNotGif && result != img_result::kBadVersion)
        return img_result::kOk;
    return result;
}
