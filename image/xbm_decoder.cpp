// The XBM decoder. Header lines are matched the way the C runtime's formatted input matches
// them (a blank in a pattern takes any run of white space, a conversion that fills its field
// counts even when the rest of the pattern fails), but on the decoder's own buffers: it reads
// only inside the received data and never writes into the loader's buffer.
//
// Sizes come from the page: negative ones are refused, and beyond 3000 pixels only the capped
// bitmap is allocated; the values of the rows and columns outside it are read and dropped.
#include "image/xbm_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/registered_messages.h"
#include "image/qor_dib.h"
#include "platform/message_bus.h"

namespace {

constexpr std::size_t kLineChars = 81;
constexpr std::size_t kTokenChars = 255;
constexpr std::size_t kNameChars = 79;
constexpr int kWaitStepMs = 500;

constexpr int kReadError = 9100;
constexpr int kXpm = 9101;
constexpr int kNoWidth = 9102;
constexpr int kNoHeight = 9103;
constexpr int kNoMemory = 9104;
constexpr int kBadBits = 9105;

}  // namespace

struct XbmDecodeState {
    CImgDecodeJob* job = nullptr;
    IImgDecodeTarget* record = nullptr;
    char token[kTokenChars + 1] = {};
    // The line's characters, the blank behind them and the end.
    char line[kLineChars + 2] = {};
    char name[kNameChars + 1] = {};
    std::size_t pos = 0;  // the read position in the record's data
    std::size_t lineLength = 0;
    long long width = 0;
    long long height = 0;
    long long colors = 0;  // "ncolors", read and not used
    long long pixel = 0;   // "pixel", read and not used
    bool words = false;    // "static short": 16-bit values
    bool bytes = false;    // "static char", "static unsigned char"
    bool xpm = false;
    bool oddWord = false;
    long long bytesPerRow = 0;
    long long values = 0;
    std::size_t cursor = 0;  // the values' reading position

    IImgDecodeTarget::Data data;  // the download as last seen
    std::size_t readable = 0;
};

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fields a pattern fills: %s into a name buffer, %d and %x into numbers.
struct ScanFields {
    char* name = nullptr;
    long long* number = nullptr;
};

// Matches the zero-terminated text against a pattern of literal characters, blanks and the
// conversions %s, %d and %x; returns how many fields were filled before the text stopped
// matching. Numbers saturate instead of overflowing.
int Scan(const char* s, const char* pattern, ScanFields fields) {
    int filled = 0;
    for (const char* p = pattern; *p;) {
        if (IsSpace(*p)) {
            while (IsSpace(*p)) ++p;
            while (IsSpace(*s)) ++s;
            continue;
        }
        if (*p != '%') {
            if (*s != *p) return filled;
            ++s;
            ++p;
            continue;
        }
        const char conv = p[1];
        p += 2;
        while (IsSpace(*s)) ++s;
        if (conv == 's') {
            if (!*s) return filled;
            std::size_t n = 0;
            for (; *s && !IsSpace(*s); ++s)
                if (n < kNameChars) fields.name[n++] = *s;
            fields.name[n] = 0;
            ++filled;
            continue;
        }
        bool negative = false;
        if (*s == '+' || *s == '-') negative = *s++ == '-';
        const int base = conv == 'x' ? 16 : 10;
        if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0)
            s += 2;
        int digit = base == 16 ? HexDigit(*s) : (*s >= '0' && *s <= '9' ? *s - '0' : -1);
        if (digit < 0) return filled;
        long long value = 0;
        for (; digit >= 0;
             ++s, digit = base == 16 ? HexDigit(*s) : (*s >= '0' && *s <= '9' ? *s - '0' : -1))
            value = value > (LLONG_MAX - digit) / base ? LLONG_MAX : value * base + digit;
        *fields.number = negative ? -value : value;
        ++filled;
    }
    return filled;
}

// The part of a name behind its last "_" (all of it without one).
const char* Suffix(const char* name) {
    const char* u = std::strrchr(name, '_');
    return u ? u + 1 : name;
}

std::uint8_t Reverse(unsigned v) {
    v &= 0xFF;
    v = ((v & 0xF0) >> 4) | ((v & 0x0F) << 4);
    v = ((v & 0xCC) >> 2) | ((v & 0x33) << 2);
    v = ((v & 0xAA) >> 1) | ((v & 0x55) << 1);
    return static_cast<std::uint8_t>(v);
}

void Refresh(XbmDecodeState& s) {
    s.data = s.record->DecodeData();
    s.readable = ReadableBytes(s.data);
}

std::size_t Total(const XbmDecodeState& s) {
    return s.data.total > 0 ? static_cast<std::size_t>(s.data.total) : 0;
}

bool ByteArrived(const XbmDecodeState& s) {
    return s.pos < s.readable || s.pos >= Total(s);
}
bool AllArrived(const XbmDecodeState& s) {
    return s.data.received >= s.data.total;
}

// One wait for more data, unless the condition already holds: the frame hears that the decoder
// is still at work (the job is no completion while its record's thread runs), then the data
// event is waited on for one step.
void WaitForData(XbmDecodeState& s, bool (*arrived)(const XbmDecodeState&)) {
    s.record->DataEvent().Reset();
    Refresh(s);
    if (arrived(s)) return;
    platform::MessageBus::Instance().Send(s.job->m_frame, WM_QOR_IMGCONVERTED, 1,
                                          reinterpret_cast<platform::LParam>(s.job));
    s.record->DataEvent().Wait(kWaitStepMs);
    Refresh(s);
}

// True when the byte at the read position is there, after waiting for it; false at the end.
bool HaveByte(XbmDecodeState& s) {
    while (!ByteArrived(s)) WaitForData(s, ByteArrived);
    return s.pos < s.readable;
}

// One line of at most 81 characters into the line buffer, the blank behind it. 0 or 9100.
int ReadLine(XbmDecodeState& s) {
    std::size_t n = 0;
    while (n < kLineChars && HaveByte(s)) {
        const auto c = static_cast<unsigned char>(s.data.buffer->Data()[s.pos]);
        if (c == 0 || c == 0xFF) return kReadError;
        ++s.pos;
        if (c == '\n') break;
        s.line[n++] = static_cast<char>(c);
    }
    s.line[n++] = ' ';
    s.line[n] = 0;
    s.lineLength = n;
    return 0;
}

// The header lines up to the data declaration or the end of the data. 0 or 9100.
int ReadHeader(XbmDecodeState& s) {
    for (;;) {
        if (s.pos >= Total(s)) return 0;
        if (const int rc = ReadLine(s)) return rc;
        long long value = 0;
        if (Scan(s.line, "#define %s %d", {s.name, &value}) == 2) {
            const char* what = Suffix(s.name);
            if (!std::strcmp(what, "width"))
                s.width = value;
            else if (!std::strcmp(what, "height"))
                s.height = value;
            else if (!std::strcmp(what, "ncolors"))
                s.colors = value;
            else if (!std::strcmp(what, "pixel"))
                s.pixel = value;
            continue;
        }
        if (Scan(s.line, "static short %s = {", {s.name}) == 1) {
            s.words = true;
            return 0;
        }
        if (Scan(s.line, "static char * %s = {", {s.name}) == 1) {
            s.xpm = true;
            char* what = const_cast<char*>(Suffix(s.name));
            if (char* bracket = std::strchr(what, '[')) *bracket = 0;
            if (std::strcmp(what, "mono") != 0) return 0;
            continue;
        }
        if (Scan(s.line, "static char %s = {", {s.name}) == 1 ||
            Scan(s.line, "static unsigned char %s = {", {s.name}) == 1) {
            s.bytes = true;
            return 0;
        }
    }
}

// The next value token behind the cursor; the cursor moves behind it and its delimiter.
void NextToken(XbmDecodeState& s) {
    const char* text = s.data.buffer ? s.data.buffer->Data() : "";
    const std::size_t end = std::max(s.readable, s.cursor);
    const std::size_t n = XbmCopyUntil(s, text + s.cursor, end - s.cursor, ",}");
    s.cursor += n;
    if (s.cursor < end && (text[s.cursor] == ',' || text[s.cursor] == '}')) ++s.cursor;
}

// The values into the bitmap's rows (top row first); rows and columns beyond it are dropped.
int ReadValues(XbmDecodeState& s, CQorDib& dib) {
    const long long keptRows = dib.Height();
    const long long keptBytes = (dib.Width() + 7) / 8;
    const int step = s.words ? 2 : 1;
    s.cursor = s.pos;
    NextToken(s);
    for (long long i = 0; i < s.values; i += step) {
        long long value = 0;
        if (Scan(s.token, " 0x%x", {nullptr, &value}) != 1) return kBadBits;
        NextToken(s);
        const long long row = i / s.bytesPerRow;
        if (row >= keptRows) continue;
        const long long column = i % s.bytesPerRow;
        std::uint8_t* dest = dib.GetRow(static_cast<int>(row));
        // A 16-bit word is two bytes of the row, its low byte first; the high byte of a row's
        // last word lies beyond the row when the odd-word flag is set.
        const auto v = static_cast<unsigned long long>(value);
        for (int b = 0; b < step; ++b)
            if (column + b < keptBytes)
                dest[column + b] = Reverse(static_cast<unsigned>(v >> (8 * b)));
    }
    return 0;
}

int Decode(XbmDecodeState& s) {
    Refresh(s);
    if (const int rc = ReadHeader(s)) return rc;
    while (!AllArrived(s)) WaitForData(s, AllArrived);
    if (s.xpm) return kXpm;
    if (s.width == 0) return kNoWidth;
    if (s.height == 0) return kNoHeight;
    if (s.width < 0 || s.height < 0 || s.width > INT_MAX || s.height > INT_MAX) return kNoMemory;
    const long long rest = s.width % 16;
    s.oddWord = s.words && rest >= 1 && rest <= 8;
    s.bytesPerRow = (s.width + 7) / 8 + (s.oddWord ? 1 : 0);
    s.values = s.height * s.bytesPerRow;
    DibPtr dib = std::make_shared<CQorDib>();
    if (!dib->Create(static_cast<int>(s.width), static_cast<int>(s.height), 1) || !dib->HasBits())
        return kNoMemory;
    if (const int rc = ReadValues(s, *dib)) return rc;
    const QorRgbQuad colors[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    dib->SetColorTable(colors, 2);
    dib->SetColorsUsed(2);
    s.job->m_dib = dib;
    s.record->HandOverDib(dib);
    return 0;
}

}  // namespace

std::size_t XbmCopyUntil(XbmDecodeState& state, const char* text, std::size_t length,
                         const char* delimiters) {
    std::size_t n = 0;
    while (n < length && n < kTokenChars && (text[n] == 0 || !std::strchr(delimiters, text[n])))
        ++n;
    if (n) std::memcpy(state.token, text, n);
    state.token[n] = 0;
    return n;
}

int DecodeXbmImage(CImgDecodeJob& job) {
    IImgDecodeTarget* record = job.m_record;
    if (!record) return kNoMemory;
    std::unique_ptr<XbmDecodeState> state(new (std::nothrow) XbmDecodeState);
    if (!state) return kNoMemory;
    state->job = &job;
    state->record = record;
    job.m_decoderState = state.get();
    int result = kNoMemory;
    try {
        result = Decode(*state);
    } catch (std::bad_alloc&) {
    } catch (...) {
        // The work block goes with this call, however it ends.
        job.m_decoderState = nullptr;
        throw;
    }
    job.m_decoderState = nullptr;
    return result;
}
