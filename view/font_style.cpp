// Text styles: the named styles, ad-hoc ids, and the reading and writing of "Styles" entries.
#include "view/font_style.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/settings.h"
#include "platform/resource_store.h"

namespace {

// The position in this table is the style's id minus kFirstStyleId: "TT" at index 12 is id 1012.
// The order must therefore match the kStyle constants of the header, since both look-ups rest on
// it.
const char* const kStyleNames[kStyleCount] = {
    "STANDARD", "H1",  "H2",  "H3",        "H4",  "H5",      "H6",         "HR",
    "DL",       "UL",  "OL",  "WINGDINGS", "TT",  "EM",      "STRONG",     "SAMP",
    "KBD",      "VAR", "DFN", "CITE",      "PRE", "ADDRESS", "BLOCKQUOTE", "NOTE",
};

// Atomic addition on a signed type wraps without undefined behaviour, so the ids handed out run
// 2147483647, -2147483648, -2147483647 and so on. Atomic too because styles may be created on
// several threads at once.
std::atomic<std::int32_t> g_nextFontId{std::numeric_limits<std::int32_t>::max()};
std::atomic<std::int32_t> g_nextParaId{std::numeric_limits<std::int32_t>::max()};

// One shared all-zero record, made on the first call, stands in for metrics that were never read,
// so GetMetricsRecord can promise a non-null result.
const std::shared_ptr<const FontMetrics>& ZeroMetrics() {
    static const std::shared_ptr<const FontMetrics> zero = std::make_shared<const FontMetrics>();
    return zero;
}

// A cursor over an entry: each item is read like sscanf's "%d", "\"...\"" and "%ld".
class EntryReader {
public:
    // The reader keeps a reference, not a copy: the text must outlive it.
    explicit EntryReader(const std::string& text) : m_text(text) {}

    // Takes an optional sign and the digits after it, and stops at the first other character, so
    // "12abc" gives 12 and leaves "abc". On failure out is untouched and the cursor has moved over
    // blanks at most.
    bool ReadInt(int* out) {
        SkipBlanks();
        std::size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == '-' || m_text[p] == '+')) {
            negative = m_text[p] == '-';
            ++p;
        }
        if (p >= m_text.size() || m_text[p] < '0' || m_text[p] > '9') return false;
        // Digits beyond the 32-bit range saturate, so no value can overflow.
        long long v = 0;
        while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9') {
            // Once v reaches 2^40 further digits are consumed but no longer added: fourteen nines
            // stop at 9999999999999, which the clamp below turns into 2147483647. The cursor still
            // ends behind the whole number, so the next item is read from the right place.
            if (v < (1LL << 40)) v = v * 10 + (m_text[p] - '0');
            ++p;
        }
        if (negative) v = -v;
        if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
        if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
        *out = static_cast<int>(v);
        m_pos = p;
        return true;
    }

    // A name in double quotes; longer names are cut to 31 characters.
    bool ReadQuoted(std::string* out) {
        SkipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') return false;
        std::size_t end = m_text.find('"', m_pos + 1);
        // A name without its closing quote fails, and there is no escape character: the next quote
        // ends the name. An empty pair of quotes succeeds with an empty name.
        if (end == std::string::npos) return false;
        std::string name = m_text.substr(m_pos + 1, end - m_pos - 1);
        if (name.size() > kFaceNameMax) name.resize(kFaceNameMax);
        *out = name;
        // Moves past the closing quote even when the name was cut, so the colour behind a long
        // name is still found.
        m_pos = end + 1;
        return true;
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

// The built-in entry for an id. Ids that are 0, negative or without a string resource fall back to
// the entry of STANDARD (1000), which is how unknown style names get their values.
std::string DefaultEntry(int id) {
    auto& store = platform::ResourceStore::Instance();
    if (id > 0 && store.HasString(static_cast<unsigned>(id)))
        return store.GetString(static_cast<unsigned>(id));
    return store.GetString(kFirstStyleId);
}

}  // namespace

int StyleIdFromName(const std::string& name) {
    // Without a full stop find gives npos and substr keeps the whole name. An empty name matches
    // nothing and gives 0.
    std::string first = name.substr(0, name.find('.'));
    for (int i = 0; i < kStyleCount; ++i)
        if (first == kStyleNames[i]) return kFirstStyleId + i;
    return 0;
}

std::string StyleNameFromId(int id) {
    if (id < kFirstStyleId || id > kLastStyleId) return "";
    return kStyleNames[id - kFirstStyleId];
}

int NewFontStyleId() {
    return g_nextFontId.fetch_add(1);
}
int NewParaStyleId() {
    return g_nextParaId.fetch_add(1);
}

// Items are read strictly in order: six paragraph values, the phrase flag, five font integers,
// eight font bytes, the face and the colour, 22 in all. Reading stops at the first item that
// fails. For example "0 0 0 0 5 5 0 -13 0 x" returns 9: height and width are taken, and the weight
// and everything after it stay as they were.
int ParseStyleEntry(const std::string& value, CParaStyle* para, CFontStyle* font) {
    EntryReader r(value);
    int count = 0;
    int v = 0;
    // With a null para the values are still read and thrown away, because the font items can only
    // be reached by moving the cursor past them.
    int* paraFields[] = {
        para ? &para->m_leftIndent : nullptr,  para ? &para->m_rightIndent : nullptr,
        para ? &para->m_firstIndent : nullptr, para ? &para->m_leading : nullptr,
        para ? &para->m_spaceAbove : nullptr,  para ? &para->m_spaceBelow : nullptr};
    for (int* f : paraFields) {
        if (!r.ReadInt(&v)) return count;
        if (f) *f = v;
        ++count;
    }
    if (!r.ReadInt(&v)) return count;
    // Only the low byte is kept: -1 is stored as 255, and FormatStyleEntry casts it back through a
    // signed byte to write -1 again.
    if (para) para->m_phrase = static_cast<std::uint8_t>(v);
    ++count;

    // The font is changed in a copy and set at the end, so that its handle is dropped once.
    FontDesc lf = font ? font->LogFont() : FontDesc{};
    std::int32_t colour = font ? font->GetColour() : kNoColour;
    // Every exit from here on must go through finish, or the font items already read into the copy
    // would be lost. The earlier returns skip it because no font item has been read by then.
    auto finish = [&]() {
        if (font) {
            font->SetLogFont(lf);
            font->SetColour(colour);
        }
        return count;
    };
    int* fontInts[] = {&lf.height, &lf.width, &lf.escapement, &lf.orientation, &lf.weight};
    for (int* f : fontInts) {
        if (!r.ReadInt(&v)) return finish();
        *f = v;
        ++count;
    }
    std::uint8_t* fontBytes[] = {&lf.italic,  &lf.underline,     &lf.strikeOut,
                                 &lf.charSet, &lf.outPrecision,  &lf.clipPrecision,
                                 &lf.quality, &lf.pitchAndFamily};
    for (std::uint8_t* f : fontBytes) {
        if (!r.ReadInt(&v)) return finish();
        *f = static_cast<std::uint8_t>(v);
        ++count;
    }
    std::string face;
    if (!r.ReadQuoted(&face)) return finish();
    lf.faceName = face;
    ++count;
    if (!r.ReadInt(&v)) return finish();
    colour = v;
    ++count;
    return finish();
}

// Parses twice over the same records: the built-in entry, then the user's, each item of which
// overwrites the one before. A missing key and an empty value count the same and leave the default
// alone.
void ReadStyleEntry(int id, CParaStyle* para, CFontStyle* font) {
    // The resource default comes first, so that what a damaged settings entry cannot give is
    // the default's value rather than whatever the record held.
    ParseStyleEntry(DefaultEntry(id), para, font);
    std::string value = GetProfileString(kStylesSection, std::to_string(id), "");
    if (!value.empty()) ParseStyleEntry(value, para, font);
}

std::string FormatStyleEntry(const CParaStyle& para, const CFontStyle& font) {
    const FontDesc& lf = font.LogFont();
    // A colour of 0 becomes kNoColour in the text, so it reads back as "no colour of its own"
    // rather than as 0.
    std::int32_t colour = font.GetColour() == 0 ? kNoColour : font.GetColour();
    char buf[512];
    std::snprintf(
        buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d %d %d %u %u %u %u %u %u %u %u \"%s\" %ld",
        para.m_leftIndent, para.m_rightIndent, para.m_firstIndent, para.m_leading,
        para.m_spaceAbove, para.m_spaceBelow,
        static_cast<int>(static_cast<std::int8_t>(para.m_phrase)), lf.height, lf.width,
        lf.escapement, lf.orientation, lf.weight, unsigned{lf.italic}, unsigned{lf.underline},
        unsigned{lf.strikeOut}, unsigned{lf.charSet}, unsigned{lf.outPrecision},
        unsigned{lf.clipPrecision}, unsigned{lf.quality}, unsigned{lf.pitchAndFamily},
        lf.faceName.substr(0, kFaceNameMax).c_str(), static_cast<long>(colour));
    return buf;
}

bool WriteStyleEntry(const CParaStyle& para, const CFontStyle& font) {
    // The key comes from the paragraph format alone; the font's id plays no part, so the caller
    // must pass a pair that belongs together.
    return WriteProfileString(kStylesSection, std::to_string(para.m_id),
                              FormatStyleEntry(para, font));
}

// ---- CFontStyle

CFontStyle::CFontStyle() : m_id(NewFontStyleId()) {}

// Written by hand because the mutex member cannot be copied. The id set here holds if CopyFrom
// rejects the source; otherwise CopyFrom draws another one.
CFontStyle::CFontStyle(const CFontStyle& other) : QorTagged(other), m_id(NewFontStyleId()) {
    CopyFrom(&other);
}

CFontStyle& CFontStyle::operator=(const CFontStyle& other) {
    if (this != &other) CopyFrom(&other);
    return *this;
}

CFontStyle::CFontStyle(const std::string& name) : m_name(name) {
    int id = StyleIdFromName(name);
    ReadStyleEntry(id, nullptr, this);
    // An unknown name yields id 0, so the style takes the default values, keeps its full name and
    // gets an ad-hoc id.
    m_id = id > 0 ? id : NewFontStyleId();
    DropFont();
}

CFontStyle::CFontStyle(int id) : m_name(StyleNameFromId(id)) {
    ReadStyleEntry(id, nullptr, this);
    m_id = id > 0 ? id : NewFontStyleId();
    DropFont();
}

CFontStyle::~CFontStyle() = default;

// The name is copied but the id is not: a copy of H1 is still called "H1", yet GetId no longer
// gives 1001. CreateFont must be called on the target before it has a handle.
void CFontStyle::CopyFrom(const CFontStyle* other) {
    if (!platform::TagCheck(other) || other == this) return;
    m_logFont = other->m_logFont;
    m_colour = other->m_colour;
    m_name = other->m_name;
    m_measure = other->m_measure;
    m_transform = other->m_transform;
    // Fetched before the target's own lock is taken, so the two mutexes are never held together
    // and two threads copying in opposite directions cannot deadlock.
    std::shared_ptr<const FontMetrics> metrics = other->GetMetricsRecord();
    {
        std::lock_guard<std::mutex> lock(m_fontMutex);
        m_metrics = metrics;
        m_font.reset();
    }
    m_id = NewFontStyleId();
}

void CFontStyle::SetLogFont(const FontDesc& font) {
    m_logFont = font;
    if (m_logFont.faceName.size() > kFaceNameMax) m_logFont.faceName.resize(kFaceNameMax);
    DropFont();
}

int CFontStyle::GetLogFont(FontDesc* font) const {
    if (font) *font = m_logFont;
    // The count includes a terminator, as for a C string: "Arial" gives 6. With a null font only
    // this length is delivered.
    return static_cast<int>(m_logFont.faceName.size()) + 1;
}

void CFontStyle::SetFaceName(const std::string& face) {
    m_logFont.faceName = face.substr(0, kFaceNameMax);
    // Cleared so that the pitch and family of the previous face do not carry over to the new one.
    m_logFont.pitchAndFamily = 0;
    DropFont();
}

void CFontStyle::SetWeight(int weight) {
    m_logFont.weight = weight;
    DropFont();
}

void CFontStyle::SetHeight(int height) {
    m_logFont.height = height;
    DropFont();
}

void CFontStyle::SetWidth(int width) {
    m_logFont.width = width;
    DropFont();
}

void CFontStyle::SetItalic(int on) {
    m_logFont.italic = on ? 1 : 0;
    DropFont();
}

void CFontStyle::SetUnderline(int on) {
    m_logFont.underline = on ? 1 : 0;
    DropFont();
}

void CFontStyle::SetStrikeOut(int on) {
    m_logFont.strikeOut = on ? 1 : 0;
    DropFont();
}

// Works on the current height, so calls compound. From -13, step 6 gives -13 * 1.2 * 1.2 = -18.72,
// cut to -18, and step 3 gives -10.4, cut to -10. Step 4 and numbers outside 1 to 8 return early
// and keep the font handle.
void CFontStyle::SetSizeStep(int step) {
    double h = m_logFont.height;
    if (step >= 5 && step <= 8) {
        for (int i = 0; i < step - 4; ++i) h *= 1.2;
    } else if (step >= 1 && step <= 3) {
        for (int i = 0; i < 4 - step; ++i) h *= 0.8;
    } else {
        return;
    }
    // Nested BIG, SMALL and relative FONT sizes compound: the height is held to what a font can
    // be, so that no nesting runs it past an int (or shrinks a small font to 0, the default size).
    const double limit = kMaxFontHeight;
    if (h > limit) h = limit;
    if (h < -limit) h = -limit;
    int height = static_cast<int>(h);
    // Truncation would turn -1 * 0.8 into 0; the sign is kept because it tells character height
    // from cell height. A height that was already 0 stays 0.
    if (height == 0 && m_logFont.height != 0) height = m_logFont.height < 0 ? -1 : 1;
    m_logFont.height = height;
    DropFont();
}

// The flags are independent: setting one does not clear another, so upper and lower case can both
// be on. The logical font is unaffected, hence no DropFont.
void CFontStyle::SetTransformBit(int bit, int on) {
    if (on)
        m_transform |= bit;
    else
        m_transform &= ~bit;
}

void CFontStyle::SetSmallCaps(int on) {
    SetTransformBit(kTransformSmallCaps, on);
}
void CFontStyle::SetCapitalize(int on) {
    SetTransformBit(kTransformCapitalize, on);
}
void CFontStyle::SetUpperCase(int on) {
    SetTransformBit(kTransformUpperCase, on);
}
void CFontStyle::SetLowerCase(int on) {
    SetTransformBit(kTransformLowerCase, on);
}

// Clears only the handle. The metrics stay those of the last measured font until CreateFont runs
// again, so a setter alone does not change what GetTextMetrics returns.
void CFontStyle::DropFont() {
    std::lock_guard<std::mutex> lock(m_fontMutex);
    m_font.reset();
}

void CFontStyle::CreateFont() {
    // Measured outside the lock: a worker's request may wait for the UI thread.
    if (m_measure) {
        std::shared_ptr<const FontMetrics> metrics = m_measure->GetMetrics(m_logFont);
        std::lock_guard<std::mutex> lock(m_fontMutex);
        m_metrics = metrics;
        m_font = metrics;
    } else {
        // Without a service nothing is measured: m_metrics keeps its former value and only the
        // handle is new.
        auto own = std::make_shared<const FontMetrics>();
        std::lock_guard<std::mutex> lock(m_fontMutex);
        m_font = own;
    }
}

// The lock ends with the call, and another thread may then drop the font, so the pointer does not
// keep the record alive.
const FontMetrics* CFontStyle::GetFontHandle() const {
    std::lock_guard<std::mutex> lock(m_fontMutex);
    return m_font.get();
}

// Returns a shared pointer, so the caller's record stays valid even if CreateFont replaces it
// meanwhile.
std::shared_ptr<const FontMetrics> CFontStyle::GetMetricsRecord() const {
    std::lock_guard<std::mutex> lock(m_fontMutex);
    return m_metrics ? m_metrics : ZeroMetrics();
}

// ---- CParaStyle

CParaStyle::CParaStyle() : m_id(NewParaStyleId()) {}

CParaStyle::CParaStyle(const CParaStyle& other) : QorTagged(other), m_id(NewParaStyleId()) {
    CopyFrom(&other);
}

CParaStyle& CParaStyle::operator=(const CParaStyle& other) {
    if (this != &other) CopyFrom(&other);
    return *this;
}

CParaStyle::CParaStyle(int id) {
    ReadStyleEntry(id, this, nullptr);
    // Unlike the constructor by name, this one leaves m_name empty.
    m_id = id > 0 ? id : NewParaStyleId();
}

CParaStyle::CParaStyle(const std::string& name) : m_name(name) {
    int id = StyleIdFromName(name);
    ReadStyleEntry(id, this, nullptr);
    m_id = id > 0 ? id : NewParaStyleId();
}

CParaStyle::~CParaStyle() = default;

// No lock is taken here, as the record has none: callers must not change either format during the
// copy.
void CParaStyle::CopyFrom(const CParaStyle* other) {
    if (!platform::TagCheck(other) || other == this) return;
    m_leftIndent = other->m_leftIndent;
    m_rightIndent = other->m_rightIndent;
    m_firstIndent = other->m_firstIndent;
    m_leading = other->m_leading;
    m_spaceAbove = other->m_spaceAbove;
    m_spaceBelow = other->m_spaceBelow;
    m_phrase = other->m_phrase;
    m_name = other->m_name;
    m_id = NewParaStyleId();
}
