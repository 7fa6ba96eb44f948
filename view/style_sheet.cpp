/*
 * Turns the text of a style sheet into character formats, paragraph formats and alignments that
 * are looked up by tag name. The constructor indexes the loaded styles by name and then parses the
 * text: each line gives selectors before a colon and name=value properties after it, and
 * ApplyProperty carries out every pair of the two. Select finds or creates the formats of a
 * selector, while a selector that means everything goes to the whole tables instead. Settings take
 * effect in text order, and limits on pairs and on new selectors end the parsing early, keeping
 * what was already applied.
 */
#include "view/style_sheet.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "view/font_service.h"
#include "view/font_style.h"
#include "view/style_tables.h"

namespace {

// ParseStyleColor compares these names exactly, so they must stay in lower case, the form in which
// Parse hands over the properties.
constexpr StyleColor kColors[] = {
    {"black", 0, 0, 0},
    {"white", 255, 255, 255},
    {"red", 192, 0, 0},
    {"light-red", 255, 0, 0},
    {"dark-red", 128, 0, 0},
    {"green", 0, 192, 0},
    {"light-green", 0, 255, 0},
    {"dark-green", 0, 128, 0},
    {"blue", 0, 0, 192},
    {"light-blue", 0, 0, 255},
    {"dark-blue", 0, 0, 128},
    {"yellow", 192, 192, 0},
    {"light-yellow", 255, 255, 0},
    {"dark-yellow", 128, 128, 0},
    {"cyan", 0, 255, 255},
    {"light-cyan", 224, 255, 255},
    {"dark-cyan", 0, 192, 192},
    {"magenta", 192, 0, 192},
    {"light-magenta", 255, 0, 255},
    {"dark-magenta", 128, 0, 128},
    {"pink", 255, 0, 255},
    {"light-pink", 255, 182, 192},
    {"dark-pink", 255, 105, 180},
    {"brown", 192, 42, 42},
    {"light-brown", 255, 64, 64},
    {"dark-brown", 128, 42, 42},
    {"gray", 128, 128, 128},
    {"light-gray", 192, 192, 192},
    {"dark-gray", 64, 64, 64},
    {"orange", 255, 192, 0},
    {"light-orange", 255, 230, 0},
    {"dark-orange", 255, 128, 0},
    {"purple", 160, 32, 240},
    {"light-purple", 147, 112, 219},
    {"dark-purple", 140, 22, 220},
    {"turquoise", 0, 245, 255},
    {"light-turquoise", 0, 245, 255},
    {"dark-turquoise", 0, 235, 240},
    {"violet", 238, 130, 238},
    {"light-violet", 248, 140, 248},
    {"dark-violet", 220, 110, 220},
};

// Atomic, so that the lookup can be set on one thread while a sheet is parsed on another.
std::atomic<FaceNameLookup> g_faceLookup{nullptr};

// The bound of a paragraph value: the parser's bound of the indents it adds up.
constexpr int kMaxParaValue = 32767;

// A line feed is not a blank here, so TrimBlanks leaves it in place; ParseStyleNumber skips it by
// a test of its own.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Packs red into the lowest byte and blue into the third: 192, 0, 0 gives 0x0000C0 and 0, 0, 192
// gives 0xC00000. ParseHexColor packs its result the same way.
std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

// A character that is no hex digit counts as 0, so a bad digit in a short colour darkens one
// component and does not reject the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Changes ASCII letters only and ignores the locale, so that keywords compare the same on every
// system.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Up to three blank-separated numbers of the value; integers or fractions.
int ReadThree(std::string_view value, bool fractions, double out[3]) {
    // The C number functions need a terminated string, which a string_view does not promise.
    const std::string text(value);
    const char* p = text.c_str();
    int n = 0;
    while (n < 3) {
        char* end = nullptr;
        const double d = fractions ? std::strtod(p, &end) : double(std::strtol(p, &end, 10));
        // No progress means no further number. The count returned is then below three, and the
        // rest of out stays unset, so the caller must check the count before reading it.
        if (end == p) break;
        out[n++] = d;
        p = end;
    }
    return n;
}

// A component of a read number: integers modulo 256, fractions of 255 (also modulo 256, as the
// integer they make would be); values beyond any range stay finite.
unsigned Component(double d, bool fraction) {
    // A fraction of 0.5 becomes 127.5 and is cut to 127, while 1.0 becomes 255. Integers wrap
    // around: 300 gives 44 and -1 gives 255.
    if (fraction) d *= 255.0;
    // strtod also reads words such as inf and nan, and a huge fraction can overflow; converting
    // such a value to an integer would be undefined.
    if (!std::isfinite(d)) return 0;
    d = std::fmod(std::trunc(d), 256.0);
    if (d < 0) d += 256.0;
    return unsigned(d);
}

// Finds the value among the words and stores its index plus first. On no match out keeps its
// value, so callers can set a default beforehand.
bool WordValue(const std::string& value, const char* const* words, int count, int first, int* out) {
    for (int i = 0; i < count; ++i) {
        if (value == words[i]) {
            *out = first + i;
            return true;
        }
    }
    return false;
}

}  // namespace

// Leaves the colour as it was when a pointer is null or more than six characters follow the
// optional #, so the caller must initialise it.
void ParseHexColor(const char* text, std::uint32_t* colour) {
    if (!text || !colour) return;
    if (*text == '#') ++text;
    const std::size_t length = std::strlen(text);
    if (length > 6) return;
    // A shorter value stands for the last positions of the six digits.
    char field[7] = {'0', '0', '0', '0', '0', '0', '\0'};
    // Aligns the digits to the right: "ff" fills the field as "0000ff", which is full blue and not
    // full red.
    std::memcpy(field + 6 - length, text, length);
    std::uint32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const char pair[3] = {field[2 * i], field[2 * i + 1], '\0'};
        parts[i] = std::uint32_t(std::strtol(pair, nullptr, 16)) & 0xFF;
    }
    *colour = parts[0] | parts[1] << 8 | parts[2] << 16;
}

void SetFaceNameLookup(FaceNameLookup lookup) {
    g_faceLookup.store(lookup);
}

std::string FindStyleFaceName(const std::string& family) {
    // Loaded once, so that the null test and the call see the same pointer even if the lookup is
    // replaced in between. Without a lookup the result is empty, which the font-family property
    // takes as an unknown word.
    const FaceNameLookup lookup = g_faceLookup.load();
    return lookup ? lookup(family) : std::string();
}

const StyleColor* StyleColorTable(std::size_t* count) {
    if (count) *count = std::size(kColors);
    return kColors;
}

std::string TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// Takes the first item off the list and returns false once the list is empty. An empty item
// between two commas is still returned, so callers skip it: "a,,b" gives "a", "" and "b", while
// "a," gives only "a".
bool PopListItem(std::string* list, std::string* item) {
    if (list->empty()) return false;
    const std::size_t comma = list->find(',');
    if (comma == std::string::npos) {
        *item = TrimBlanks(*list);
        list->clear();
    } else {
        *item = TrimBlanks(std::string_view(*list).substr(0, comma));
        *list = TrimBlanks(std::string_view(*list).substr(comma + 1));
    }
    return true;
}

// Splits at the first equals sign, so later ones stay in the value. Text without one yields an
// empty name, which matches no property in ApplyProperty.
void SplitNameValue(std::string_view text, std::string* name, std::string* value) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        name->clear();
        *value = TrimBlanks(text);
        return;
    }
    *name = TrimBlanks(text.substr(0, eq));
    *value = TrimBlanks(text.substr(eq + 1));
}

std::string StripStyleComment(std::string_view line) {
    // When the mark is absent, find returns npos and substr keeps the whole line. Either mark ends
    // the text wherever it stands, even inside a value.
    line = line.substr(0, line.find("--"));
    line = line.substr(0, line.find('!'));
    return std::string(line);
}

// Reads a leading integer and, if asked, the word after it: "120 %" gives 120 and "%", and "1.5"
// gives 1 and ".5". On failure both outputs keep their values.
bool ParseStyleNumber(std::string_view value, int* number, std::string* unit) {
    std::size_t i = 0;
    while (i < value.size() && (IsBlank(value[i]) || value[i] == '\n')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    // The digit must follow the sign directly, so "- 5" is not a number.
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return false;
    long long n = 0;
    // Stops growing at 2147483648, one above INT_MAX, so that any count of digits fits the long
    // long and a negative value can still reach INT_MIN. The positive case is clamped to INT_MAX
    // below.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (value[i] - '0'), 1LL + INT_MAX);
    if (negative) n = -n;
    *number = int(std::clamp<long long>(n, INT_MIN, INT_MAX));
    if (unit) {
        while (i < value.size() && IsBlank(value[i])) ++i;
        std::size_t e = i;
        while (e < value.size() && !IsBlank(value[e]) && value[e] != '\n' && e - i < kStyleUnitMax)
            ++e;
        *unit = std::string(value.substr(i, e - i));
    }
    return true;
}

// Tries a colour name, then the # forms, then three numbers. Text that fits none of them gives 0,
// which is black, so the caller can't tell a bad value from a real black.
std::uint32_t ParseStyleColor(std::string_view value) {
    for (const StyleColor& c : kColors)
        if (value == c.name) return Rgb(c.red, c.green, c.blue);
    if (!value.empty() && value[0] == '#') {
        // In the short form each digit is doubled, which equals multiplying by 17: "#f80" gives
        // 255, 136, 0.
        if (value.size() == 4)
            return Rgb(HexDigit(value[1]) * 17u, HexDigit(value[2]) * 17u,
                       HexDigit(value[3]) * 17u);
        std::uint32_t colour = 0;
        ParseHexColor(std::string(value).c_str(), &colour);
        return colour;
    }
    // One dot anywhere makes all three numbers fractions of 255: "1 0.5 0" gives 255, 127, 0,
    // whereas "1 0 0" is read as integers and gives a nearly black red.
    const bool fractions = value.find('.') != std::string_view::npos;
    double parts[3];
    if (ReadThree(value, fractions, parts) < 3) return 0;
    return Rgb(Component(parts[0], fractions), Component(parts[1], fractions),
               Component(parts[2], fractions));
}

CStyleSheet::CStyleSheet(const char* text, std::size_t length, IFontService* measure)
    : m_measure(measure),
      m_fonts(std::make_shared<CFontStyleTable>(true)),
      m_paras(std::make_shared<CParaStyleTable>(true)) {
    // The text ends at the first zero byte or after length bytes, whichever comes first.
    if (text) m_text.assign(text, ::strnlen(text, length));
    // The index must be filled before Parse, because Select takes a missing name for a new
    // selector and counts it against the limit. Its entries are plain pointers to formats that the
    // two tables hold.
    for (int i = 0; i < m_fonts->GetCount(); ++i) {
        CFontStyle* f = m_fonts->GetAt(i);
        m_index[f->GetName()].font = f;
    }
    // The loaded paragraph formats carry only their ids.
    for (int i = 0; i < m_paras->GetCount(); ++i) {
        CParaStyle* p = m_paras->GetAt(i);
        const std::string name = StyleNameFromId(p->m_id);
        if (!name.empty()) m_index[name].para = p;
    }
    Parse();
    // The font table gets the measurer only after parsing; until then SetLeadingPercent asks
    // m_measure itself.
    m_fonts->SetMeasure(measure);
}

CStyleSheet::~CStyleSheet() {
    m_tag = 0;
}

// Names are compared as stored, and those from the sheet are stored in upper case. An unknown name
// sets font and para to null, but alignment changes only when the entry has an align record, so
// the caller's default survives.
bool CStyleSheet::GetTagStyle(const std::string& name, CFontStyle** font, CParaStyle** para,
                              int* alignment) const {
    const auto it = m_index.find(name);
    if (font) *font = it == m_index.end() ? nullptr : it->second.font;
    if (para) *para = it == m_index.end() ? nullptr : it->second.para;
    if (it == m_index.end()) return false;
    if (it->second.align && alignment) *alignment = it->second.align->m_align;
    return true;
}

const CTagAlign* CStyleSheet::FindTagAlign(const std::string& name) const {
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : it->second.align;
}

void CStyleSheet::Parse() {
    std::string_view rest(m_text);
    // Only text that a line feed ends is read.
    for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos && !m_full;
         lf = rest.find('\n')) {
        // Comments go first, so a colon inside one can't make a line look like a rule.
        const std::string line = StripStyleComment(rest.substr(0, lf));
        rest.remove_prefix(lf + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string selectors = line.substr(0, colon);
        const std::string properties = line.substr(colon + 1);
        std::string selector;
        while (!m_full && PopListItem(&selectors, &selector)) {
            if (selector.empty()) continue;
            selector = Upper(selector);
            // PopListItem eats the list it reads, so each selector needs its own copy: in "H1, H2:
            // align=center, font-size=12" both selectors get both properties.
            std::string list = properties;
            std::string property;
            while (PopListItem(&list, &property)) {
                if (property.empty()) continue;
                // False means that a limit was reached, not that the property was unknown. The
                // flag then ends all three loops, and what was set before stays.
                if (!ApplyProperty(selector, Lower(property))) {
                    m_full = true;
                    break;
                }
            }
        }
    }
}

// A setting for everything may touch every indexed entry and is charged for all of them: with 40
// entries it costs 40 pairs. This keeps the total work of a sheet bounded by kMaxPairs.
long CStyleSheet::PairCost(const std::string& selector) const {
    return IsEverything(selector) ? std::max<long>(1, long(m_index.size())) : 1;
}

// Returns the entry with both font and para set, creating what is missing, or null when no further
// selector is allowed. Callers must check for null before using either format.
CStyleSheet::Entry* CStyleSheet::Select(const std::string& selector) {
    Entry& entry = m_index[selector];
    if (entry.font && entry.para) return &entry;
    if (!entry.font && !entry.para) {
        if (m_ownSelectors >= kMaxSelectors) {
            // The lookup above has already inserted an empty entry; without the erase GetTagStyle
            // would report this name as known.
            m_index.erase(selector);
            return nullptr;
        }
        ++m_ownSelectors;
    }
    // A new selector starts from the named style of its first part (STANDARD for another name)
    // as loaded, as a record read by its name would; the copies spare reading the settings once
    // for every selector.
    if (!m_loadedFonts) {
        m_loadedFonts = std::make_unique<CFontStyleTable>(true);
        m_loadedParas = std::make_unique<CParaStyleTable>(true);
    }
    // An id above 0 marks a known style name. It picks the format to copy and is then given to the
    // copy; another name copies STANDARD and gets no id set here. The copies come from the loaded
    // tables, so earlier settings for everything don't reach a selector created later.
    const int id = StyleIdFromName(selector);
    if (!entry.font) {
        auto font = std::make_unique<CFontStyle>();
        font->CopyFrom(m_loadedFonts->FindById(id > 0 ? id : kStyleStandard));
        font->SetName(selector);
        if (id > 0) font->SetId(id);
        entry.font = m_fonts->Add(std::move(font));
    }
    if (!entry.para) {
        auto para = std::make_unique<CParaStyle>();
        para->CopyFrom(m_loadedParas->FindById(id > 0 ? id : kStyleStandard));
        para->m_name = selector;
        if (id > 0) para->m_id = id;
        entry.para = m_paras->Add(std::move(para));
    }
    if (!entry.align) {
        m_aligns.push_back(std::make_unique<CTagAlign>(selector));
        entry.align = m_aligns.back().get();
    }
    return &entry;
}

// Sends one setter either to every font in the table or to the selector's own font. If Select
// returns null, the setting is dropped silently.
void CStyleSheet::ApplyFontSetter(const std::string& selector, void (CFontStyle::*setter)(int),
                                  int value) {
    if (IsEverything(selector)) {
        m_fonts->ForEach(setter, value);
    } else if (Entry* e = Select(selector)) {
        (e->font->*setter)(value);
    }
}

void CStyleSheet::ApplyFontSetter(const std::string& selector,
                                  void (CFontStyle::*setter)(const std::string&),
                                  const std::string& value) {
    if (IsEverything(selector)) {
        m_fonts->ForEachNode(setter, value);
    } else if (Entry* e = Select(selector)) {
        (e->font->*setter)(value);
    }
}

void CStyleSheet::SetColour(const std::string& selector, std::uint32_t colour) {
    if (IsEverything(selector)) {
        for (int i = 0; i < m_fonts->GetCount(); ++i) m_fonts->GetAt(i)->SetColour(colour);
    } else if (Entry* e = Select(selector)) {
        e->font->SetColour(colour);
    }
}

void CStyleSheet::SetParaValue(const std::string& selector, int which, int value) {
    // Indents and spaces stay within what the layout adds up without overflowing, as the
    // parser holds the indents its tags add.
    value = std::clamp(value, -kMaxParaValue, kMaxParaValue);
    if (IsEverything(selector)) {
        // This reaches the paragraph formats that exist now, including those made for earlier
        // selectors.
        m_paras->SetForAll(which, value);
        return;
    }
    Entry* e = Select(selector);
    if (!e) return;
    // The order of the values is the one the tables' SetForAll knows.
    static int CParaStyle::*const kFields[] = {
        &CParaStyle::m_leftIndent, &CParaStyle::m_rightIndent, &CParaStyle::m_firstIndent,
        &CParaStyle::m_spaceAbove, &CParaStyle::m_spaceBelow,  &CParaStyle::m_leading,
    };
    // Indexes 0 to 4 come from the margin and indent names in ApplyProperty and 5 from
    // font-leading; the test keeps another index from reading past the array.
    if (which >= 0 && which < int(std::size(kFields))) e->para->*kFields[which] = value;
}

void CStyleSheet::SetAlign(const std::string& selector, int align) {
    if (IsEverything(selector)) {
        // Changes the alignment records made so far; a style without one is not given one here.
        for (auto& a : m_aligns) a->m_align = align;
        return;
    }
    Entry* e = Select(selector);
    if (!e) return;
    // Select returns at once for a loaded style that has both formats and makes no alignment
    // record for it, so it is made here on first use.
    if (!e->align) {
        m_aligns.push_back(std::make_unique<CTagAlign>(selector));
        e->align = m_aligns.back().get();
    }
    e->align->m_align = align;
}

void CStyleSheet::SetLeadingPercent(const std::string& selector, int percent) {
    auto leadingOf = [&](CFontStyle* font) {
        if (!font || !m_measure) return 0;
        const std::shared_ptr<const FontMetrics> m = m_measure->GetMetrics(font->LogFont());
        if (!m) return 0;
        // Ascent 15 and descent 5 at 120 percent give 24. The sum is widened first because a
        // percentage near the int limit would overflow the product. The height is that of the font
        // as set so far, so a later font-size doesn't change this leading.
        const long long v = (static_cast<long long>(m->ascent) + m->descent) * percent / 100;
        return int(std::clamp<long long>(v, -kMaxParaValue, kMaxParaValue));
    };
    if (IsEverything(selector)) {
        // Every paragraph format takes the percentage of its own character format's height.
        for (auto& [name, entry] : m_index)
            if (entry.para) entry.para->m_leading = leadingOf(entry.font);
        return;
    }
    if (Entry* e = Select(selector)) e->para->m_leading = leadingOf(e->font);
}

// Applies one property to one selector. Unknown names and unusable values are mostly ignored and
// still return true; false is kept for the limits, since Parse ends the sheet on it.
bool CStyleSheet::ApplyProperty(const std::string& selector, const std::string& property) {
    const long cost = PairCost(selector);
    // The cost is charged before the property is read, so ignored properties use up the limit too.
    if (m_pairs + cost > kMaxPairs) return false;
    m_pairs += cost;
    // A selector of its own beyond the bound ends the sheet as well.
    if (!IsEverything(selector) && m_ownSelectors >= kMaxSelectors &&
        m_index.find(selector) == m_index.end())
        return false;

    std::string name, value;
    SplitNameValue(property, &name, &value);
    int n = 0;
    std::string unit;
    const bool isNumber = ParseStyleNumber(value, &n, &unit);

    // The sign is flipped, so a size of 12 is passed on as -12, the form in which a Windows
    // logical font states a character height.
    if (name == "font-size") {
        // Held to what a font can be, as size steps are: a page may write any number.
        if (isNumber)
            ApplyFontSetter(selector, &CFontStyle::SetHeight,
                            -std::clamp(n, -kMaxFontHeight, kMaxFontHeight));
    } else if (name == "font-size-index") {
        static const char* const kWords[] = {"smallest", "smaller", "small",  "normal",
                                             "large",    "larger",  "largest"};
        int step = 0;
        // The words stand for steps 1 to 7, "normal" being 4. A positive number is taken as the
        // step itself, while 0 and below are ignored.
        if (!WordValue(value, kWords, 7, 1, &step) && isNumber && n > 0) step = n;
        if (step > 0) ApplyFontSetter(selector, &CFontStyle::SetSizeStep, step);
    } else if (name == "font-family") {
        // The first word the font-name map knows; "-" in a word stands for a blank.
        std::size_t i = 0;
        // The commas of the line already separate properties, so the families are separated by
        // blanks: "times-new-roman arial" asks for "times new roman" first and for "arial" only if
        // that yields no face.
        while (i < value.size()) {
            while (i < value.size() && IsBlank(value[i])) ++i;
            std::size_t e = i;
            while (e < value.size() && !IsBlank(value[e])) ++e;
            if (e == i) break;
            std::string word = value.substr(i, e - i);
            std::replace(word.begin(), word.end(), '-', ' ');
            const std::string face = FindStyleFaceName(word);
            if (!face.empty()) {
                ApplyFontSetter(selector, &CFontStyle::SetFaceName, face);
                break;
            }
            i = e;
        }
    } else if (name == "font-weight") {
        static const char* const kWords[] = {"extra-light", "light",     "demi-light",
                                             "medium",      "normal",    "demi-bold",
                                             "bold",        "extra-bold"};
        int w = 0;
        // The words run from -4 to 3 and share that scale with plain numbers: "normal" is 0 and
        // gives 500, "bold" is 2 and gives 700, and the ends give 100 and 800.
        bool known = WordValue(value, kWords, 8, -4, &w);
        if (!known && isNumber && n >= -4 && n <= 3) {
            w = n;
            known = true;
        }
        if (known) ApplyFontSetter(selector, &CFontStyle::SetWeight, 500 + 100 * w);
    } else if (name == "font-style") {
        // Each word sends a single flag, so two font-style properties can ask for italic and
        // underline together; "normal" sends 0 to all four.
        if (value == "italic" || value == "italics") {
            ApplyFontSetter(selector, &CFontStyle::SetItalic, 1);
        } else if (value == "underline") {
            ApplyFontSetter(selector, &CFontStyle::SetUnderline, 1);
        } else if (value == "strikeout") {
            ApplyFontSetter(selector, &CFontStyle::SetStrikeOut, 1);
        } else if (value == "small-caps") {
            ApplyFontSetter(selector, &CFontStyle::SetSmallCaps, 1);
        } else if (value == "normal") {
            ApplyFontSetter(selector, &CFontStyle::SetItalic, 0);
            ApplyFontSetter(selector, &CFontStyle::SetUnderline, 0);
            ApplyFontSetter(selector, &CFontStyle::SetStrikeOut, 0);
            ApplyFontSetter(selector, &CFontStyle::SetSmallCaps, 0);
        }
    } else if (name == "text-color") {
        // There is no test for a bad value here: a colour that can't be read sets the text to
        // black.
        SetColour(selector, ParseStyleColor(value));
    } else if (name == "text-transform") {
        if (value == "capitalize") {
            ApplyFontSetter(selector, &CFontStyle::SetCapitalize, 1);
        } else if (value == "uppercase") {
            ApplyFontSetter(selector, &CFontStyle::SetUpperCase, 1);
        } else if (value == "lowercase") {
            ApplyFontSetter(selector, &CFontStyle::SetLowerCase, 1);
        } else if (value == "none") {
            ApplyFontSetter(selector, &CFontStyle::SetCapitalize, 0);
            ApplyFontSetter(selector, &CFontStyle::SetUpperCase, 0);
            ApplyFontSetter(selector, &CFontStyle::SetLowerCase, 0);
        }
    } else if (name == "align") {
        static const char* const kWords[] = {"left", "center", "right", "justify"};
        int a = 0;
        if (WordValue(value, kWords, 4, 0, &a)) SetAlign(selector, a);
    } else if (name == "font-leading") {
        if (isNumber) {
            // Only a unit of exactly "%" selects the share of the font height. Any other unit is
            // ignored, so "14" and "14pt" both set a leading of 14.
            if (unit == "%")
                SetLeadingPercent(selector, n);
            else
                SetParaValue(selector, 5, n);
        }
    } else {
        // The order must match the first five fields in SetParaValue: "indent" is index 2 and sets
        // m_firstIndent.
        static const char* const kParaNames[] = {"margin-left", "margin-right", "indent",
                                                 "margin-top", "margin-bottom"};
        int which = 0;
        if (WordValue(name, kParaNames, 5, 0, &which) && isNumber) SetParaValue(selector, which, n);
    }
    return true;
}
