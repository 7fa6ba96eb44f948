// The entity table and the readers of character references in text and in attribute values.
#include "parser/entities.h"

#include <algorithm>
#include <array>

namespace {

// Icon slots of the built-in icon set, by the entity that selects them.
constexpr int kIconDocument = 5;
constexpr int kIconIndex = 9;
constexpr int kIconFolder = 10;
constexpr int kIconBinary = 11;
constexpr int kIconUnknown = 12;
constexpr int kIconImage = 13;
constexpr int kIconFilm = 14;
constexpr int kIconText = 15;
constexpr int kIconAudio = 16;
constexpr int kIconTelnet = 17;

// Lookups go through the table in this order and the first match wins. No name is another's
// prefix followed by a delimiter, so the first match is also the only one, which lets the readers
// below search a sorted copy instead.
constexpr std::array<EntityEntry, kEntityCount> kTable = {{
    {"lt", 60, 0},
    {"LT", 60, 0},
    {"gt", 62, 0},
    {"GT", 62, 0},
    {"amp", 38, 0},
    {"AMP", 38, 0},
    {"quot", 34, 0},
    {"QUOT", 34, 0},
    // Letters, 192-255 (247 is among the aliases).
    {"Agrave", 192, 0},
    {"Aacute", 193, 0},
    {"Acirc", 194, 0},
    {"Atilde", 195, 0},
    {"Auml", 196, 0},
    {"Aring", 197, 0},
    {"AElig", 198, 0},
    {"Ccedil", 199, 0},
    {"Egrave", 200, 0},
    {"Eacute", 201, 0},
    {"Ecirc", 202, 0},
    {"Euml", 203, 0},
    {"Igrave", 204, 0},
    {"Iacute", 205, 0},
    {"Icirc", 206, 0},
    {"Iuml", 207, 0},
    {"ETH", 208, 0},
    {"Ntilde", 209, 0},
    {"Ograve", 210, 0},
    {"Oacute", 211, 0},
    {"Ocirc", 212, 0},
    {"Otilde", 213, 0},
    {"Ouml", 214, 0},
    {"?", 215, 0},
    {"Oslash", 216, 0},
    {"Ugrave", 217, 0},
    {"Uacute", 218, 0},
    {"Ucirc", 219, 0},
    {"Uuml", 220, 0},
    {"Yacute", 221, 0},
    {"THORN", 222, 0},
    {"szlig", 223, 0},
    {"agrave", 224, 0},
    {"aacute", 225, 0},
    {"acirc", 226, 0},
    {"atilde", 227, 0},
    {"auml", 228, 0},
    {"aring", 229, 0},
    {"aelig", 230, 0},
    {"ccedil", 231, 0},
    {"egrave", 232, 0},
    {"eacute", 233, 0},
    {"ecirc", 234, 0},
    {"euml", 235, 0},
    {"igrave", 236, 0},
    {"iacute", 237, 0},
    {"icirc", 238, 0},
    {"iuml", 239, 0},
    {"eth", 240, 0},
    {"ntilde", 241, 0},
    {"ograve", 242, 0},
    {"oacute", 243, 0},
    {"ocirc", 244, 0},
    {"otilde", 245, 0},
    {"ouml", 246, 0},
    {"oslash", 248, 0},
    {"ugrave", 249, 0},
    {"uacute", 250, 0},
    {"ucirc", 251, 0},
    {"uuml", 252, 0},
    {"yacute", 253, 0},
    {"thorn", 254, 0},
    {"yuml", 255, 0},
    // Symbols, 160-191.
    {"nbsp", 160, 0},
    {"iexcl", 161, 0},
    {"cent", 162, 0},
    {"pound", 163, 0},
    {"curren", 164, 0},
    {"yen", 165, 0},
    {"brvbar", 166, 0},
    {"sect", 167, 0},
    {"die", 168, 0},
    {"copy", 169, 0},
    {"ordf", 170, 0},
    {"laquo", 171, 0},
    {"not", 172, 0},
    {"times", 215, 0},
    {"shy", 173, 0},
    {"reg", 174, 0},
    {"macr", 175, 0},
    {"macron", 175, 0},
    {"degree", 176, 0},
    {"plusmn", 177, 0},
    {"sup2", 178, 0},
    {"sup3", 179, 0},
    {"acute", 180, 0},
    {"micro", 181, 0},
    {"para", 182, 0},
    {"middot", 183, 0},
    {"Cedilla", 184, 0},
    {"sup1", 185, 0},
    {"ordm", 186, 0},
    {"raquo", 187, 0},
    {"frac14", 188, 0},
    {"frac12", 189, 0},
    {"frac34", 190, 0},
    {"iquest", 191, 0},
    // Aliases.
    {"brkbar", 166, 0},
    {"uml", 168, 0},
    {"hibar", 175, 0},
    {"deg", 176, 0},
    {"cedil", 184, 0},
    {"Dstrok", 208, 0},
    {"divide", 247, 0},
    {"trade", 153, 0},
    // Icon entities of gopher menus.
    {"folder", 255, kIconFolder},
    {"index", 255, kIconIndex},
    {"binary.document", 255, kIconBinary},
    {"text.document", 255, kIconText},
    {"image", 255, kIconImage},
    {"film", 255, kIconFilm},
    {"audio", 255, kIconAudio},
    {"telnet", 255, kIconTelnet},
    {"document", 255, kIconDocument},
    {"unknown.document", 255, kIconUnknown},
}};

constexpr std::array<bool, 256> MakeDelimiters() {
    std::array<bool, 256> set{};
    constexpr unsigned char kBytes[] = {' ',  ',',  '.', '-',  ';', ':',  '+', '<', '>',  '*', '\r',
                                        '\n', '\'', '#', '!',  '"', 0xA7, '$', '%', '/',  '(', ')',
                                        '=',  '?',  '^', 0xB0, '{', '[',  ']', '}', '\\', 0};
    for (unsigned char c : kBytes) set[c] = true;
    return set;
}
constexpr std::array<bool, 256> kDelimiters = MakeDelimiters();

// The table sorted by name (byte order), for the binary searches.
struct SortedTable {
    std::array<const EntityEntry*, kEntityCount> rows{};
    SortedTable() {
        for (std::size_t i = 0; i < kEntityCount; ++i) rows[i] = &kTable[i];
        std::sort(rows.begin(), rows.end(),
                  [](const EntityEntry* a, const EntityEntry* b) { return a->name < b->name; });
    }
};

const SortedTable& Sorted() {
    static const SortedTable table;
    return table;
}

// Byte i of the name as unsigned, -1 past its end (so shorter names sort first, as in the order
// of the sorted table).
int NameByte(const EntityEntry* e, std::size_t i) {
    return i < e->name.size() ? static_cast<unsigned char>(e->name[i]) : -1;
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// «#digits» after the "&"; p[0] is "#".
EntityMatch MatchNumeric(const std::uint8_t* p, std::size_t avail, bool atEnd) {
    EntityMatch m;
    unsigned low = 0;  // the value modulo 256: only its low byte is kept
    bool digits = true;
    bool anyDigit = false;
    std::size_t k = 0;  // characters after "#"
    for (;; ++k) {
        std::size_t at = 1 + k;
        if (at >= avail) {
            if (!atEnd) {
                m.kind = EntityKind::NeedMore;
                return m;
            }
            break;  // the end of the document ends the number
        }
        std::uint8_t c = p[at];
        if (kDelimiters[c] || k == kEntityDigitsMax) {
            if (c == ';') ++k;  // consumed with the reference
            break;
        }
        if (digits && IsDigit(c)) {
            low = (low * 10 + (c - '0')) & 0xFF;
            anyDigit = true;
        } else {
            digits = false;
        }
    }
    if (!anyDigit || low == 0) return m;  // as written: a reference never gives a NUL
    m.kind = EntityKind::Char;
    m.value = static_cast<std::uint8_t>(low);
    m.consumed = 1 + k;
    return m;
}

EntityMatch Matched(const EntityEntry* e, std::size_t len, const std::uint8_t* p, std::size_t avail,
                    bool icons) {
    EntityMatch m;
    bool hasNext = len < avail;
    std::uint8_t next = hasNext ? p[len] : 0;
    if (e->icon != 0 && icons) {
        m.kind = EntityKind::Icon;
        m.value = e->code;
        m.icon = e->icon;
        // The icon takes the delimiter with it, but a "<" still begins its tag.
        m.consumed = len + (hasNext && next != '<' ? 1 : 0);
        return m;
    }
    m.kind = EntityKind::Char;
    m.value = e->code;
    m.consumed = len + (hasNext && next == ';' ? 1 : 0);
    return m;
}

}  // namespace

std::span<const EntityEntry> EntityTable() {
    return kTable;
}

bool IsEntityDelimiter(std::uint8_t c) {
    return kDelimiters[c];
}

const EntityEntry* FindEntity(std::string_view name) {
    const auto& rows = Sorted().rows;
    auto it =
        std::lower_bound(rows.begin(), rows.end(), name,
                         [](const EntityEntry* e, std::string_view n) { return e->name < n; });
    return it != rows.end() && (*it)->name == name ? *it : nullptr;
}

EntityMatch MatchEntity(const char* text, std::size_t avail, bool atEnd, bool icons) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    EntityMatch none;
    if (avail == 0) {
        if (!atEnd) none.kind = EntityKind::NeedMore;
        return none;
    }
    if (p[0] == '#') return MatchNumeric(p, avail, atEnd);

    // Narrow the range of sorted names that begin with the bytes read so far, one byte at a time;
    // a name ends the reference where the next byte is a delimiter (or the document ends).
    const auto& rows = Sorted().rows;
    const EntityEntry* const* lo = rows.data();
    const EntityEntry* const* hi = rows.data() + rows.size();
    for (std::size_t i = 0;; ++i) {
        // Names of length i sort first in the range.
        const EntityEntry* whole = (lo != hi && (*lo)->name.size() == i) ? *lo : nullptr;
        if (i >= avail) {
            if (!atEnd) {
                none.kind = EntityKind::NeedMore;
                return none;
            }
            return whole != nullptr ? Matched(whole, i, p, avail, icons) : none;
        }
        std::uint8_t c = p[i];
        if (whole != nullptr && kDelimiters[c]) return Matched(whole, i, p, avail, icons);
        lo = std::lower_bound(lo, hi, static_cast<int>(c),
                              [i](const EntityEntry* e, int b) { return NameByte(e, i) < b; });
        hi = std::upper_bound(lo, hi, static_cast<int>(c),
                              [i](int b, const EntityEntry* e) { return b < NameByte(e, i); });
        if (lo == hi) return none;
    }
}

std::string DecodeEntities(std::string_view value) {
    std::size_t amp = value.find('&');
    if (amp == std::string_view::npos) return std::string(value);
    std::string out;
    out.reserve(value.size());
    std::size_t copied = 0;  // value[0, copied) is in out
    while (amp != std::string_view::npos) {
        std::size_t semi = value.find(';', amp + 1);
        if (semi == std::string_view::npos) break;  // no later "&" has one either
        std::string_view name = value.substr(amp + 1, semi - amp - 1);
        int code = -1;
        if (!name.empty() && name[0] == '#') {
            unsigned low = 0;
            bool any = false;
            for (std::size_t i = 1; i < name.size() && IsDigit(name[i]); ++i) {
                low = (low * 10 + (name[i] - '0')) & 0xFF;
                any = true;
            }
            if (any && low != 0) code = static_cast<int>(low);
        } else if (!name.empty()) {
            if (const EntityEntry* e = FindEntity(name)) code = e->code;
        }
        if (code < 0) {
            amp = value.find('&', amp + 1);
            continue;
        }
        out.append(value.substr(copied, amp - copied));
        out.push_back(static_cast<char>(code));
        copied = semi + 1;
        amp = value.find('&', copied);
    }
    out.append(value.substr(copied));
    return out;
}
