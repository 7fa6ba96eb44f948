// The tag dispatcher and the attribute readers of the tag handlers: comments and declarations are
// skipped, known tags go to their handlers, unknown ones are dropped or shown as red text; the
// handlers read their attributes in place from the tag buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/frame_flags.h"
#include "parser/entities.h"
#include "parser/html_parser.h"
#include "view/style_tables.h"

namespace {

// Red as COLORREF (0x00BBGGRR).
constexpr std::int32_t kUnknownTagColour = 0x0000FF;
// The longest name in the tag table (BLOCKQUOTE); a longer name is no tag.
constexpr std::size_t kLongestTagName = 10;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A name of up to 10 upper-case characters as two numbers: its first eight bytes, and the last
// two with the length.
struct TagKey {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    bool operator==(const TagKey&) const = default;
};

TagKey KeyOf(const char* name, std::size_t length) {
    char bytes[16] = {};
    std::memcpy(bytes, name, std::min(length, kLongestTagName));
    TagKey key;
    std::memcpy(&key.head, bytes, 8);
    std::memcpy(&key.tail, bytes + 8, 8);
    key.tail |= std::uint64_t(length) << 56;
    return key;
}

// The names of one tag table in an open-addressed hash, so that a tag is found with one or two
// number comparisons instead of a search over strings (a table row has a dozen tags).
class TagIndex {
public:
    TagIndex(const CHtmlParser::TagEntry* table, int count) : m_table(table) {
        for (int i = 0; i < count; ++i) {
            const auto length = static_cast<std::size_t>(table[i].length);
            if (length == 0 || length > kLongestTagName) continue;
            const TagKey key = KeyOf(table[i].name, length);
            std::size_t slot = Hash(key);
            while (m_slots[slot].index >= 0) slot = (slot + 1) % kSlots;
            m_slots[slot] = Slot{key, i};
        }
    }
    const CHtmlParser::TagEntry* Table() const { return m_table; }
    // The entry's index, -1 when the name is none of the table's.
    int Find(const TagKey& key) const {
        for (std::size_t slot = Hash(key);; slot = (slot + 1) % kSlots) {
            const Slot& s = m_slots[slot];
            if (s.index < 0) return -1;
            if (s.key == key) return s.index;
        }
    }

private:
    // More than twice the entries: a probe ends soon at an empty slot.
    static constexpr std::size_t kSlots = 256;
    struct Slot {
        TagKey key;
        int index = -1;
    };
    static std::size_t Hash(const TagKey& key) {
        const std::uint64_t h =
            (key.head ^ (key.tail * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        return static_cast<std::size_t>(h >> 56) % kSlots;
    }
    const CHtmlParser::TagEntry* m_table;
    Slot m_slots[kSlots];
};

// The entry of a table sorted by name, -1 when the name is none of its.
int SearchSorted(const CHtmlParser::TagEntry* table, int count, std::string_view name) {
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const CHtmlParser::TagEntry& entry = table[middle];
        const int cmp =
            std::string_view(entry.name, static_cast<std::size_t>(entry.length)).compare(name);
        if (cmp == 0) return middle;
        if (cmp < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

}  // namespace

void CHtmlParser::SkipRestOfTag() {
    m_position += m_restOfTag;
    m_restOfTag = 0;
}

void CHtmlParser::SkipTag() {
    SkipRestOfTag();
}

void CHtmlParser::IgnoreEndTag() {
    SkipRestOfTag();
}

int CHtmlParser::DispatchTag(const TagEntry* table, int count) {
    const std::size_t total = SnapshotTotal();
    if (m_position + 1 >= total) return 0;
    // Every byte looked at below lies before the tag's ">" (or, for an unfinished tag, before the
    // end of the document), and the tag reader has waited for those.
    bool closeTag = false;
    std::size_t nameInBuffer = 0;
    if (ByteAt(m_position) == '/') {
        closeTag = true;
        ++m_position;
        nameInBuffer = 1;
        if (m_restOfTag > 0) --m_restOfTag;
    }
    if (ByteAt(m_position) == '!') {
        if (ByteAt(m_position + 1) == '-' && ByteAt(m_position + 2) == '-') {
            // Comments end at the first "-->" and do not nest. Without one, only "!--" and the
            // three bytes after it are skipped and the rest is read as text.
            m_position += 3;
            m_position += FindAhead("-->") + 3;
        } else {
            SkipRestOfTag();
        }
        m_restOfTag = 0;
        return 1;
    }

    if (m_tagUnfinished) {
        // Text that ends inside a tag: the unfinished tag and what follows it are dropped.
        m_position = total;
        m_restOfTag = 0;
        return 0;
    }

    std::size_t nameLen = 0;
    const std::size_t avail = std::min(m_readAvail, total);
    while (m_position + nameLen < avail && IsAlnum(m_readData[m_position + nameLen])) ++nameLen;

    int found = -1;
    if (nameLen > 0 && nameLen <= kLongestTagName) {
        char upper[kLongestTagName];
        for (std::size_t i = 0; i < nameLen; ++i) upper[i] = AsciiUpper(m_readData[m_position + i]);
        static const TagIndex index(TagTable(), kTagCount);
        if (m_parsing.load(std::memory_order_relaxed) == 0) return 0;
        if (table == index.Table()) {
            found = index.Find(KeyOf(upper, nameLen));
            if (found >= count) found = -1;
        } else {
            found = SearchSorted(table, count, std::string_view(upper, nameLen));
        }
    }

    if (found >= 0) {
        m_position += nameLen;
        m_attrCursor = m_tagBuf + std::min(m_tagLen, nameInBuffer + nameLen);
        m_restOfTag = m_restOfTag > nameLen ? m_restOfTag - nameLen : 0;
        m_tagIndex = found;
        const TagHandler handler = closeTag ? table[found].close : table[found].open;
        (this->*handler)();
        return 1;
    }

    if (g_unknownTags.load(std::memory_order_relaxed))
        ShowUnknownTag(closeTag);
    else
        SkipRestOfTag();
    m_restOfTag = 0;
    return 0;
}

void CHtmlParser::ShowUnknownTag(bool closeTag) {
    FlushWord();
    CFontStyle* font = m_curFont ? m_curFont : m_defaultFont;
    m_scratchFont.CopyFrom(font);
    const std::int32_t colour = m_scratchFont.GetColour();
    m_scratchFont.SetColour(kUnknownTagColour);
    m_curFont = m_host->FontStyles().Intern(&m_scratchFont, false);

    AppendChar('<');
    if (closeTag) AppendChar('/');
    // The tag text as it stands in the page, with room kept for the ">".
    for (std::size_t i = closeTag ? 1 : 0; i < m_tagLen && m_wordLen + 1 < kWordMax; ++i)
        if (m_tagBuf[i] != '\0') AppendChar(m_tagBuf[i]);
    AppendChar('>');
    FlushWord();

    m_scratchFont.SetColour(colour);
    m_curFont = m_host->FontStyles().Intern(&m_scratchFont, false);
    SkipRestOfTag();
}

bool CHtmlParser::MatchAttrName(const char* name, std::size_t length) {
    while (IsBlank(*m_attrCursor)) ++m_attrCursor;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = m_attrCursor[i];
        if (c == '\0' || AsciiUpper(c) != AsciiUpper(name[i])) return false;
    }
    const char after = m_attrCursor[length];
    if (!IsBlank(after) && after != '=' && after != '\0') return false;
    m_attrCursor += length;
    return true;
}

char* CHtmlParser::GetAttrValue() {
    while (IsBlank(*m_attrCursor)) ++m_attrCursor;
    if (*m_attrCursor != '=') {
        m_emptyValue[0] = '\0';
        return m_emptyValue;
    }
    ++m_attrCursor;
    while (IsBlank(*m_attrCursor)) ++m_attrCursor;
    char* value;
    if (*m_attrCursor == '"') {
        // Only double quotes delimit a value.
        value = ++m_attrCursor;
        while (*m_attrCursor != '\0' && *m_attrCursor != '"') ++m_attrCursor;
    } else {
        value = m_attrCursor;
        while (*m_attrCursor != '\0' && !IsBlank(*m_attrCursor)) ++m_attrCursor;
    }
    if (*m_attrCursor != '\0') *m_attrCursor++ = '\0';
    if (std::strchr(value, '&')) {
        // The decoded value is never longer, so it fits where the value was.
        const std::string decoded = DecodeEntities(value);
        std::memcpy(value, decoded.c_str(), decoded.size() + 1);
    }
    return value;
}

void CHtmlParser::SkipAttribute() {
    while (*m_attrCursor != '\0' && !IsBlank(*m_attrCursor)) ++m_attrCursor;
    GetAttrValue();
}

int CHtmlParser::ReadTagAttributes() {
    const long count = ReadTagText();
    if (count < 0) return 0;
    return int(count);
}

bool CHtmlParser::ReadCommonAttribute() {
    if (MatchAttrName("ID")) {
        m_id = GetAttrValue();
        SetNamedAnchor(m_id);
        return true;
    }
    if (MatchAttrName("LANG")) {
        m_lang = GetAttrValue();
        return true;
    }
    if (MatchAttrName("CLASS")) {
        m_class = GetAttrValue();
        return true;
    }
    return false;
}
