// Character references of HTML text: the entity table (Latin-1 letters and symbols, their aliases,
// the icon entities of gopher menus) and decimal references, read from a text that may still be
// arriving, and decoded in attribute values.
//
// Names are case-sensitive («&amp;» and «&AMP;» are entities, «&Amp;» is not). Codes are bytes of
// the document's 8-bit character set (Latin-1, plus 153 for the trade mark sign of Windows-1252).
// A reference never puts a NUL into the text: a decimal reference whose value has no digits or a
// low byte of 0 stays as written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One row of the entity table. `icon` is the built-in icon slot (CIconSet) of an icon entity, 0
// for a character entity; icon entities carry the code 0xFF, the byte that stands for them where
// no icon can be shown (attribute values, or a parser without icons).
struct EntityEntry {
    std::string_view name;
    std::uint8_t code;
    int icon;
};

enum class EntityKind : std::uint8_t {
    None,      // no reference: the "&" is ordinary text, and so is what follows it
    Char,      // a character: `value`
    Icon,      // an icon entity: insert the icon `icon` (`value` is 0xFF)
    NeedMore,  // the answer depends on bytes that have not arrived yet: wait and ask again
};

struct EntityMatch {
    EntityKind kind = EntityKind::None;
    std::uint8_t value = 0;    // Char: the byte to append; Icon: 0xFF
    int icon = 0;              // Icon: the icon slot number
    std::size_t consumed = 0;  // bytes after the "&" that belong to the reference (0 for None
                               // and NeedMore); never more than `avail`
};

// Entries in the table, the longest name, and the digits a decimal reference keeps.
inline constexpr std::size_t kEntityCount = 123;
inline constexpr std::size_t kEntityNameMax = 16;
inline constexpr std::size_t kEntityDigitsMax = 20;
// MatchEntity never answers NeedMore when at least this many bytes are available after the "&"
// ("#", 20 digits and the byte after them).
inline constexpr std::size_t kEntityLookahead = kEntityDigitsMax + 2;

// The table in its fixed order (lt, LT, gt, GT, amp, ... unknown.document).
std::span<const EntityEntry> EntityTable();

// The bytes that must follow a name or number in text: blank , . - ; : + < > * CR LF ' # ! "
// 0xA7 $ % / ( ) = ? ^ 0xB0 { [ ] } \ and NUL. (TAB and "&" are not among them.)
bool IsEntityDelimiter(std::uint8_t c);

// The entry of exactly this name (case-sensitive), or null.
const EntityEntry* FindEntity(std::string_view name);

// Reads a reference in text. `p` points just after the "&"; `avail` bytes from `p` have arrived;
// `atEnd` says that no byte will ever follow them (end of the document), in which case the end
// counts as a delimiter. Reads no byte at or beyond p + avail.
//
// - «#digits»: the decimal value's low byte, once a delimiter or the 21st character after "#"
//   arrives; characters after the digits up to that point are dropped with them. A ";" ends the
//   reference and is consumed; any other delimiter is not. No digits or a low byte of 0: None.
// - «name»: a table name followed by a delimiter. Character entities consume a following ";"
//   only. Icon entities (with `icons` true) consume the delimiter after the name, whatever it
//   is, but for "<", which begins a tag; with `icons` false they give Char 0xFF as characters do.
// - anything else: None (the tokenizer appends the "&" and reads on after it).
EntityMatch MatchEntity(const char* p, std::size_t avail, bool atEnd, bool icons = true);

// Decodes the references in an attribute value: each «&name;» or «&#digits;» that runs from an
// "&" to the first ";" after it. The name must equal a table name exactly (icon entities give
// 0xFF); «&#...;» gives the low byte of the decimal number right after "#", and stays as written
// when there is none or the low byte is 0. «&;», an "&" without a later ";" and unknown names stay
// as written. A decoded byte is never read again as the start of a reference («&amp;lt;» gives
// «&lt;»). The result is never longer than the value.
std::string DecodeEntities(std::string_view value);
