// The resource store and the parser of the res/ text format. The parser reads one statement per
// line; everything it keeps grows with the input alone, and referenced files are bounded in size.
#include "platform/resource_store.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/codepage.h"

namespace platform {

// One immutable generation of a store's contents. Parsing and overlaying build a fresh copy and
// swap it in with Set, so a reader holding an older snapshot isn't disturbed. Menus, dialogs and
// the other items sit behind pointers to const, so copying a Data copies the strings but shares
// those items.
struct ResourceStore::Data {
    StringTable strings;
    std::map<unsigned, std::shared_ptr<const MenuResource>> menus;
    std::map<unsigned, std::shared_ptr<const AcceleratorTable>> accelerators;
    std::map<unsigned, std::shared_ptr<const DialogTemplate>> dialogs;
    // The key pairs the kind with the id, so a bitmap and an icon may both use id 100 without
    // being duplicates.
    std::map<std::pair<int, unsigned>, std::shared_ptr<const BinaryResource>> binaries;
    // Keyed by type, then name, both converted to Windows-1252 by the parser. Lookup compares
    // bytes exactly, so case matters and the caller has to pass text in that encoding.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const BinaryResource>> customs;
    // Sum of the file sizes the parser has taken in. It starts at 0 and ReadItem raises it only
    // after checking the bound, so during parsing it doesn't exceed kMaxResourceBinaryTotal.
    std::size_t binaryTotal = 0;
    // Kept apart from the number because VERSION 0 0 0 0 is a valid record and also packs to 0.
    bool hasVersion = false;
    std::uint64_t version = 0;
};

namespace {

// The quoted flag keeps a text such as "END" distinct from the keyword END, and an empty string ""
// distinct from no field at all.
struct Token {
    bool quoted = false;
    std::string text;  // quoted strings unescaped, still UTF-8
};

// Thrown from any depth of the parser and caught in ParseInto, which puts the line number in
// front. It doesn't derive from std::exception, so a handler for that type would miss it.
struct ParseError {
    std::string message;
};

// Splits a line into words and quoted strings; '#' outside a string starts a comment.
std::vector<Token> Tokenize(std::string_view line) {
    // A blank line or one with nothing but a comment gives an empty list. Run skips those, which
    // is why the statement handlers may use t[0] without a check.
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The carriage return counts as a blank, so text with CRLF line ends parses like text with
        // LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token t;
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    t.text.push_back(d);
                    continue;
                }
                // A backslash as the last character of the line has nothing to escape; leaving the
                // loop with closed still false reports it as an unterminated string.
                if (i >= line.size()) break;
                switch (line[i++]) {
                    case '"':
                        t.text.push_back('"');
                        break;
                    case '\\':
                        t.text.push_back('\\');
                        break;
                    case 'n':
                        t.text.push_back('\n');
                        break;
                    case 't':
                        t.text.push_back('\t');
                        break;
                    case 'r':
                        t.text.push_back('\r');
                        break;
                    default:
                        throw ParseError{"unknown escape in string"};
                }
            }
            if (!closed) throw ParseError{"unterminated string"};
            tokens.push_back(std::move(t));
        } else {
            // A word also ends at a quote or '#', so 5"abc"#x gives the word 5 and the string abc.
            // The first character is none of the stop characters, so at least one is consumed and
            // the outer loop moves on.
            Token t;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '"' && line[i] != '#') {
                t.text.push_back(line[i++]);
            }
            tokens.push_back(std::move(t));
        }
    }
    return tokens;
}

bool IsWord(const Token& t, const char* word) {
    return !t.quoted && t.text == word;
}

// A decimal number in [lo, hi] with an optional '-'.
long ParseNumber(const Token& t, long lo, long hi, const char* what) {
    const std::string& s = t.text;
    std::size_t i = 0;
    bool negative = false;
    if (!t.quoted && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    // At most nine digits are accepted, leading zeros included, so the largest value is 999999999
    // and cannot overflow even a 32-bit long. A lone '-' fails here too, because no character is
    // left after the sign.
    if (t.quoted || i >= s.size() || s.size() - i > 9) {
        throw ParseError{std::string("bad ") + what};
    }
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') throw ParseError{std::string("bad ") + what};
        v = v * 10 + (s[i] - '0');
    }
    if (negative) v = -v;
    if (v < lo || v > hi) throw ParseError{std::string(what) + " out of range"};
    return v;
}

// The range check comes before the cast, so a negative number is refused instead of wrapping to a
// large unsigned id.
unsigned ParseId(const Token& t) {
    return static_cast<unsigned>(ParseNumber(t, 0, 65535, "id"));
}

int ParseCoord(const Token& t) {
    return static_cast<int>(ParseNumber(t, -32768, 32767, "number"));
}

// Texts are written in UTF-8 and kept in Windows-1252; the conversion happens here, once, on the
// way into the store. An unquoted word is refused, so a forgotten quote is reported instead of
// being stored as text.
std::string Text(const Token& t) {
    if (!t.quoted) throw ParseError{"expected a quoted string"};
    return Utf8ToCp1252(t.text);
}

// Style words are identifiers or numbers, as written.
std::vector<std::string> StyleWords(const std::vector<Token>& tokens, std::size_t from) {
    std::vector<std::string> words;
    // When from is at or past the end the result is empty, so a control without styles is fine and
    // a bare STYLE line clears styles set earlier in the same dialog. The words aren't checked
    // against a list of known names.
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].quoted) throw ParseError{"style words are not quoted"};
        words.push_back(tokens[i].text);
    }
    return words;
}

// The count includes the keyword itself: "MENU 100" has two fields. The list must not be empty, as
// the message quotes its first token.
void ExpectCount(const std::vector<Token>& tokens, std::size_t n) {
    if (tokens.size() != n) throw ParseError{"wrong number of fields for " + tokens[0].text};
}

// Virtual-key names and their Windows key codes.
struct VirtualKey {
    const char* name;
    unsigned code;
};
// Only names without a regular pattern are listed; function keys, numpad digits, letters and
// digits are computed in VirtualKeyCode.
constexpr VirtualKey kVirtualKeys[] = {
    {"VK_CANCEL", 0x03}, {"VK_BACK", 0x08},      {"VK_TAB", 0x09},      {"VK_CLEAR", 0x0C},
    {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10},     {"VK_CONTROL", 0x11},  {"VK_MENU", 0x12},
    {"VK_PAUSE", 0x13},  {"VK_CAPITAL", 0x14},   {"VK_ESCAPE", 0x1B},   {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},  {"VK_NEXT", 0x22},      {"VK_END", 0x23},      {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},   {"VK_UP", 0x26},        {"VK_RIGHT", 0x27},    {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29}, {"VK_PRINT", 0x2A},     {"VK_EXECUTE", 0x2B},  {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},    {"VK_HELP", 0x2F},     {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},    {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F}, {"VK_NUMLOCK", 0x90},   {"VK_SCROLL", 0x91},
};

std::optional<unsigned> VirtualKeyCode(const std::string& name) {
    for (const VirtualKey& k : kVirtualKeys) {
        if (name == k.name) return k.code;
    }
    // VK_F1..VK_F24, VK_NUMPAD0..VK_NUMPAD9, VK_0..VK_9, VK_A..VK_Z
    auto suffixNumber = [&](const char* prefix, int lo, int hi) -> std::optional<int> {
        const std::size_t n = std::strlen(prefix);
        // One or two characters may follow the prefix. Plain VK_F therefore doesn't match as a
        // function key and falls through to the letter case below, which gives 0x46.
        if (name.size() <= n || name.size() > n + 2 || name.compare(0, n, prefix) != 0) {
            return std::nullopt;
        }
        int v = 0;
        for (std::size_t i = n; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            v = v * 10 + (name[i] - '0');
        }
        // A two-digit number with a leading zero is refused, so VK_F1 has one spelling and VK_F01
        // is unknown.
        if (v < lo || v > hi || (name.size() == n + 2 && name[n] == '0')) return std::nullopt;
        return v;
    };
    // VK_F1 is 0x70 and the rest follow in order, so VK_F12 gives 0x70 + 11 = 0x7B. In the same
    // way VK_NUMPAD7 gives 0x60 + 7 = 0x67.
    if (auto f = suffixNumber("VK_F", 1, 24)) return 0x70u + static_cast<unsigned>(*f - 1);
    if (auto p = suffixNumber("VK_NUMPAD", 0, 9)) return 0x60u + static_cast<unsigned>(*p);
    if (name.size() == 4 && name.compare(0, 3, "VK_") == 0) {
        const char c = name[3];
        // Virtual-key codes of digits and capital letters equal their ASCII codes, so VK_A gives
        // 0x41. Small letters aren't accepted in a name.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<unsigned>(c);
    }
    return std::nullopt;
}

// The position in this list is cast to ControlKind, so the order must match the enumerators; a new
// name has to be added at the same place in both.
const char* const kControlNames[] = {
    "PUSHBUTTON", "DEFPUSHBUTTON", "LTEXT",       "CTEXT",           "RTEXT",    "EDITTEXT",
    "CHECKBOX",   "AUTOCHECKBOX",  "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX", "LISTBOX",
    "COMBOBOX",   "ICON",          "SCROLLBAR",   "CONTROL",
};

std::optional<ControlKind> ControlKindOf(const Token& t) {
    if (t.quoted) return std::nullopt;
    for (std::size_t i = 0; i < std::size(kControlNames); ++i) {
        if (t.text == kControlNames[i]) return static_cast<ControlKind>(i);
    }
    return std::nullopt;
}

// Keywords of items addressed by kind and id. BinaryKind::Custom has no keyword here, because such
// items come from a RESOURCE statement and are found by type and name.
std::optional<BinaryKind> BinaryKindOf(const Token& t) {
    if (t.quoted) return std::nullopt;
    if (t.text == "BITMAP") return BinaryKind::Bitmap;
    if (t.text == "ICON") return BinaryKind::Icon;
    if (t.text == "CURSOR") return BinaryKind::Cursor;
    return std::nullopt;
}

// A line-driven state machine for one text: m_block says which handler gets the next line. Menus,
// accelerator tables and dialogs are built aside and enter m_data at their END, while strings and
// files enter at once. It keeps references to the data and the fetcher, so both must outlive it,
// and an object serves for a single Run.
class Parser {
public:
    Parser(ResourceStore::Data& data, const ResourceStore::FileFetcher& fetch)
        : m_data(data), m_fetch(fetch) {}

    void Run(std::string_view text) {
        // A UTF-8 byte order mark would otherwise become part of the first keyword and make it
        // unknown.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            // Counted before the line is examined, so that Line() names the faulty line when
            // something below throws.
            ++m_line;
            const std::string_view line = text.substr(pos, end - pos);
            if (line.find('\0') != std::string_view::npos) throw ParseError{"NUL byte"};
            const std::vector<Token> tokens = Tokenize(line);
            if (!tokens.empty()) Statement(tokens);
            // For a last line without a newline, end is the text's size, so pos passes it and the
            // loop stops after that line has been handled.
            pos = end + 1;
        }
        // Line() then points at the end of the text, so the message also carries the line where
        // the open block began.
        if (m_block != Block::None)
            throw ParseError{"missing END of the block begun on line " +
                             std::to_string(m_blockLine)};
    }

    int Line() const { return m_line; }

private:
    enum class Block { None, Strings, Menu, Accelerators, Dialog };

    // The open block decides what a keyword means: ICON names an icon file at the top level but a
    // control inside a dialog. No handler opens a second kind of block, so blocks of different
    // kinds don't nest.
    void Statement(const std::vector<Token>& t) {
        switch (m_block) {
            case Block::None:
                TopLevel(t);
                break;
            case Block::Strings:
                StringLine(t);
                break;
            case Block::Menu:
                MenuLine(t);
                break;
            case Block::Accelerators:
                AcceleratorLine(t);
                break;
            case Block::Dialog:
                DialogLine(t);
                break;
        }
    }

    void Begin(Block b) {
        m_block = b;
        m_blockLine = m_line;
    }

    // Header fields are checked before Begin, and an id already in m_data is refused. Since
    // ParseInto starts from a copy of the base, that covers ids the base already has; to replace
    // existing items, parse into another store and use OverlayWith.
    void TopLevel(const std::vector<Token>& t) {
        if (IsWord(t[0], "STRINGTABLE")) {
            ExpectCount(t, 1);
            Begin(Block::Strings);
        } else if (IsWord(t[0], "MENU")) {
            ExpectCount(t, 2);
            m_menu = std::make_shared<MenuResource>();
            m_menu->id = ParseId(t[1]);
            if (m_data.menus.count(m_menu->id)) throw Duplicate("menu", m_menu->id);
            // The stack starts with the menu's own item list, so its size is the current nesting
            // level, beginning at 1.
            m_menuStack.assign(1, &m_menu->items);
            Begin(Block::Menu);
        } else if (IsWord(t[0], "ACCELERATORS")) {
            ExpectCount(t, 2);
            m_accel = std::make_shared<AcceleratorTable>();
            m_accel->id = ParseId(t[1]);
            if (m_data.accelerators.count(m_accel->id)) {
                throw Duplicate("accelerator table", m_accel->id);
            }
            Begin(Block::Accelerators);
        } else if (IsWord(t[0], "DIALOG")) {
            ExpectCount(t, 6);
            m_dialog = std::make_shared<DialogTemplate>();
            m_dialog->id = ParseId(t[1]);
            if (m_data.dialogs.count(m_dialog->id)) throw Duplicate("dialog", m_dialog->id);
            m_dialog->x = ParseCoord(t[2]);
            m_dialog->y = ParseCoord(t[3]);
            m_dialog->w = ParseCoord(t[4]);
            m_dialog->h = ParseCoord(t[5]);
            Begin(Block::Dialog);
        } else if (auto kind = BinaryKindOf(t[0])) {
            ExpectCount(t, 3);
            Binary(*kind, ParseId(t[1]), t[2]);
        } else if (IsWord(t[0], "RESOURCE")) {
            ExpectCount(t, 4);
            Custom(t[1], t[2], t[3]);
        } else if (IsWord(t[0], "VERSION")) {
            ExpectCount(t, 5);
            if (m_data.hasVersion) throw ParseError{"second VERSION record"};
            std::uint64_t v = 0;
            for (int i = 1; i <= 4; ++i) {
                // The first number ends up in the highest 16 bits: 1 2 3 4 becomes
                // 0x0001000200030004. Versions can therefore be compared as plain integers.
                v = (v << 16) | static_cast<std::uint64_t>(ParseNumber(t[i], 0, 65535, "version"));
            }
            m_data.hasVersion = true;
            m_data.version = v;
        } else {
            throw ParseError{"unknown statement '" + t[0].text + "'"};
        }
    }

    static ParseError Duplicate(const char* what, unsigned id) {
        return ParseError{std::string("duplicate ") + what + " " + std::to_string(id)};
    }

    void StringLine(const std::vector<Token>& t) {
        if (IsWord(t[0], "END")) {
            ExpectCount(t, 1);
            m_block = Block::None;
            return;
        }
        if (t.size() != 2) throw ParseError{"a string is an id and one quoted text"};
        const unsigned id = ParseId(t[0]);
        if (m_data.strings.count(id)) throw Duplicate("string", id);
        m_data.strings.emplace(id, Text(t[1]));
    }

    void MenuLine(const std::vector<Token>& t) {
        // The innermost open list, to which this line's item is added. The menu's block starts
        // with one entry on the stack and ends when the last is popped, so back() has an element
        // here.
        std::vector<MenuItem>& items = *m_menuStack.back();
        if (IsWord(t[0], "END")) {
            ExpectCount(t, 1);
            // Each POPUP needs its own END. Only the END that empties the stack finishes the menu
            // and stores it; the others return to the enclosing list.
            m_menuStack.pop_back();
            if (m_menuStack.empty()) {
                // The id is copied out first because the move leaves m_menu empty.
                const unsigned id = m_menu->id;
                m_data.menus.emplace(id, std::move(m_menu));
                m_block = Block::None;
            }
            return;
        }
        MenuItem item;
        std::size_t flagsFrom = 0;
        if (IsWord(t[0], "POPUP")) {
            if (t.size() < 2) throw ParseError{"POPUP needs a text"};
            item.kind = MenuItem::Kind::Popup;
            item.text = Text(t[1]);
            flagsFrom = 2;
        } else if (IsWord(t[0], "MENUITEM")) {
            if (t.size() == 2 && IsWord(t[1], "SEPARATOR")) {
                item.kind = MenuItem::Kind::Separator;
                items.push_back(std::move(item));
                return;
            }
            if (t.size() < 3) throw ParseError{"MENUITEM needs a text and an id"};
            item.text = Text(t[1]);
            item.id = ParseId(t[2]);
            flagsFrom = 3;
        } else {
            throw ParseError{"expected MENUITEM, POPUP or END"};
        }
        for (std::size_t i = flagsFrom; i < t.size(); ++i) {
            if (IsWord(t[i], "GRAYED")) {
                item.grayed = true;
            } else if (IsWord(t[i], "CHECKED")) {
                item.checked = true;
            } else if (IsWord(t[i], "INACTIVE")) {
                item.inactive = true;
            } else {
                throw ParseError{"unknown menu flag '" + t[i].text + "'"};
            }
        }
        items.push_back(std::move(item));
        // The item must be in its parent's vector before the address of its own list is taken; the
        // address of the local item's list would dangle after this call.
        if (items.back().kind == MenuItem::Kind::Popup) {
            // The check precedes the push, so the stack never holds more than kMaxMenuDepth lists,
            // which also bounds recursion in code that walks the finished menu.
            if (static_cast<int>(m_menuStack.size()) >= kMaxMenuDepth) {
                throw ParseError{"menu nested too deeply"};
            }
            m_menuStack.push_back(&items.back().items);
        }
    }

    void AcceleratorLine(const std::vector<Token>& t) {
        if (IsWord(t[0], "END")) {
            ExpectCount(t, 1);
            const unsigned id = m_accel->id;
            m_data.accelerators.emplace(id, std::move(m_accel));
            m_block = Block::None;
            return;
        }
        if (t.size() < 2) throw ParseError{"an accelerator is a key and a command id"};
        // Flags are read before the key, although they follow it on the line, because the meaning
        // of a quoted key depends on VIRTKEY.
        AcceleratorEntry e;
        bool ascii = false;
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (IsWord(t[i], "VIRTKEY")) {
                e.virtKey = true;
            } else if (IsWord(t[i], "ASCII")) {
                ascii = true;
            } else if (IsWord(t[i], "CONTROL")) {
                e.control = true;
            } else if (IsWord(t[i], "SHIFT")) {
                e.shift = true;
            } else if (IsWord(t[i], "ALT")) {
                e.alt = true;
            } else {
                throw ParseError{"unknown accelerator flag '" + t[i].text + "'"};
            }
        }
        if (ascii && e.virtKey) throw ParseError{"an accelerator is VIRTKEY or ASCII, not both"};
        if (t[0].quoted) {
            const std::string key = Utf8ToCp1252(t[0].text);
            // The length is measured after conversion, so a letter such as é, two bytes in UTF-8
            // but one in Windows-1252, counts as one character. The cast to unsigned char below
            // keeps codes above 127 from turning negative.
            if (key.size() != 1) throw ParseError{"an accelerator key is one character"};
            e.key = static_cast<unsigned char>(key[0]);
            // Virtual-key codes of letters are those of the capitals.
            if (e.virtKey && e.key >= 'a' && e.key <= 'z') e.key -= 'a' - 'A';
        } else if (auto code = VirtualKeyCode(t[0].text)) {
            if (ascii) throw ParseError{"a virtual-key name cannot be ASCII"};
            // A VK_ name implies VIRTKEY, so the flag may be left out on the line.
            e.virtKey = true;
            e.key = *code;
        } else {
            // A bare number is taken as the code itself, a virtual-key code or a character
            // depending on the flags. An unquoted letter ends here as well and is refused as a bad
            // key.
            e.key = static_cast<unsigned>(ParseNumber(t[0], 0, 255, "key"));
        }
        e.command = ParseId(t[1]);
        m_accel->entries.push_back(e);
    }

    void DialogLine(const std::vector<Token>& t) {
        if (IsWord(t[0], "END")) {
            ExpectCount(t, 1);
            const unsigned id = m_dialog->id;
            m_data.dialogs.emplace(id, std::move(m_dialog));
            m_block = Block::None;
            return;
        }
        // CAPTION, FONT, STYLE and EXSTYLE may stand anywhere between controls, and a repeated one
        // replaces the earlier value.
        if (IsWord(t[0], "CAPTION")) {
            ExpectCount(t, 2);
            m_dialog->caption = Text(t[1]);
            return;
        }
        if (IsWord(t[0], "FONT")) {
            ExpectCount(t, 3);
            m_dialog->fontSize = static_cast<int>(ParseNumber(t[1], 1, 255, "font size"));
            m_dialog->fontFace = Text(t[2]);
            return;
        }
        if (IsWord(t[0], "STYLE")) {
            m_dialog->styles = StyleWords(t, 1);
            return;
        }
        if (IsWord(t[0], "EXSTYLE")) {
            m_dialog->exStyles = StyleWords(t, 1);
            return;
        }
        const auto kind = ControlKindOf(t[0]);
        if (!kind) throw ParseError{"unknown dialog statement '" + t[0].text + "'"};
        DialogControl c;
        c.kind = *kind;
        // From here i walks over the optional fields. In LTEXT "Name:" -1 10 12 40 8 SS_LEFT the
        // text is field 1, the id field 2, the coordinates fields 3 to 6, and styles start at
        // field 7.
        std::size_t i = 1;
        if (i < t.size() && t[i].quoted) c.text = Text(t[i++]);
        if (i >= t.size()) throw ParseError{"control without id"};
        // Exactly -1 stands for a control without an id of its own and maps to kStaticControlId.
        // Other negative numbers fail in ParseId, and so does a quoted field.
        c.id = t[i].text == "-1" && !t[i].quoted ? kStaticControlId : ParseId(t[i]);
        ++i;
        if (c.kind == ControlKind::Control) {
            if (i >= t.size() || !t[i].quoted || t[i].text.empty()) {
                throw ParseError{"CONTROL needs a quoted class name after its id"};
            }
            c.className = t[i++].text;
        }
        if (t.size() < i + 4) throw ParseError{"control needs x y w h"};
        c.x = ParseCoord(t[i]);
        c.y = ParseCoord(t[i + 1]);
        c.w = ParseCoord(t[i + 2]);
        c.h = ParseCoord(t[i + 3]);
        c.styles = StyleWords(t, i + 4);
        m_dialog->controls.push_back(std::move(c));
    }

    void Binary(BinaryKind kind, unsigned id, const Token& name) {
        const auto key = std::make_pair(static_cast<int>(kind), id);
        // Checked before ReadItem, so a duplicate neither fetches the file nor adds to the byte
        // total.
        if (m_data.binaries.count(key)) throw Duplicate("binary item", id);
        auto item = ReadItem(name);
        item->kind = kind;
        item->id = id;
        m_data.binaries.emplace(key, std::move(item));
    }

    void Custom(const Token& type, const Token& name, const Token& file) {
        if (!type.quoted || !name.quoted) throw ParseError{"type and name must be quoted"};
        if (type.text.empty() || name.text.empty())
            throw ParseError{"a custom item needs a type and a name"};
        // Duplicates are judged on the converted texts, the same form GetCustom looks up.
        auto key = std::make_pair(Text(type), Text(name));
        if (m_data.customs.count(key))
            throw ParseError{"duplicate custom item '" + type.text + "' '" + name.text + "'"};
        auto item = ReadItem(file);
        item->kind = BinaryKind::Custom;
        item->type = key.first;
        item->name = key.second;
        m_data.customs.emplace(std::move(key), std::move(item));
    }

    // Reads the file an item names, within the bounds of one store.
    std::shared_ptr<BinaryResource> ReadItem(const Token& name) {
        if (!name.quoted) throw ParseError{"file name must be quoted"};
        if (!IsSafeResourceName(name.text)) {
            throw ParseError{"file name '" + name.text + "' leaves the resource directory"};
        }
        std::optional<std::string> bytes;
        // An empty fetcher is allowed: text without file references parses normally, and one that
        // names a file fails as not found.
        if (m_fetch) bytes = m_fetch(name.text);
        if (!bytes) throw ParseError{"file '" + name.text + "' not found"};
        // Comparing with the room left, rather than adding the sizes, avoids overflow. The
        // subtraction can't wrap, since the total was checked against the same bound before it was
        // raised.
        if (bytes->size() > kMaxResourceFileBytes ||
            bytes->size() > kMaxResourceBinaryTotal - m_data.binaryTotal) {
            throw ParseError{"file '" + name.text + "' too large"};
        }
        m_data.binaryTotal += bytes->size();
        auto item = std::make_shared<BinaryResource>();
        item->file = name.text;
        item->bytes = std::move(*bytes);
        return item;
    }

    ResourceStore::Data& m_data;
    const ResourceStore::FileFetcher& m_fetch;
    // Number of the line being parsed, counted from 1; it stays at the faulty line after a throw.
    int m_line = 0;
    Block m_block = Block::None;
    int m_blockLine = 0;
    std::shared_ptr<MenuResource> m_menu;
    // Pointers into m_menu: an item vector only grows while it is the top of the stack, so the
    // pointers below the top stay valid.
    std::vector<std::vector<MenuItem>*> m_menuStack;
    std::shared_ptr<AcceleratorTable> m_accel;
    std::shared_ptr<DialogTemplate> m_dialog;
};

// Parses into a copy of base; nothing when the text has an error.
std::shared_ptr<const ResourceStore::Data> ParseInto(const ResourceStore::Data& base,
                                                     std::string_view text,
                                                     const ResourceStore::FileFetcher& fetch,
                                                     std::string* error) {
    // Working on a copy makes a parse all or nothing: strings and files stored before the faulty
    // line vanish with the copy, and base stays untouched.
    auto data = std::make_shared<ResourceStore::Data>(base);
    Parser parser(*data, fetch);
    try {
        parser.Run(text);
    } catch (const ParseError& e) {
        if (error) *error = "line " + std::to_string(parser.Line()) + ": " + e.message;
        return nullptr;
    }
    return data;
}

// Yields nothing when the file can't be read. An oversized file comes back cut to one byte over
// kMaxResourceFileBytes, so callers must compare the size themselves, as LoadBundle and ReadItem
// do.
std::optional<std::string> ReadBoundedFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Directories, devices and pipes are refused before opening; reading a pipe could block.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read is normally short and sets the stream's fail state, yet its bytes count;
        // gcount tells how many arrived.
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        // One byte beyond the bound is enough to refuse the file.
        if (bytes.size() + got > kMaxResourceFileBytes + 1) {
            bytes.append(buffer, kMaxResourceFileBytes + 1 - bytes.size());
            break;
        }
        bytes.append(buffer, got);
    }
    // Reaching the end of the file sets eof and fail but not bad, so this catches just a real read
    // error and a partial file isn't taken for a whole one.
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Shared by all stores and guarded by its mutex. The flag tableSet tells a table deliberately set
// to null, meaning no resources, from none set, where QorEmbeddedResources() is used.
struct EmbeddedState {
    std::mutex mutex;
    const EmbeddedFile* table = nullptr;
    bool tableSet = false;
    std::shared_ptr<const ResourceStore::Data> data;  // parsed from table
    std::string error;
};

EmbeddedState& Embedded() {
    static EmbeddedState state;
    return state;
}

// Parses the table on the first call and returns the cached result until SetEmbeddedTable drops
// it. The lock is held throughout, so simultaneous first callers wait for one parse. The result
// isn't null even when files are faulty, as it starts from an empty Data.
std::shared_ptr<const ResourceStore::Data> EmbeddedData() {
    EmbeddedState& s = Embedded();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.data) return s.data;
    const EmbeddedFile* table = s.tableSet ? s.table : QorEmbeddedResources();
    auto fetch = [table](const std::string& name) -> std::optional<std::string> {
        // The table ends at the entry whose name is null. Files named by a .qrc text are looked up
        // in this same table by their exact name.
        for (const EmbeddedFile* f = table; f && f->name; ++f) {
            if (name == f->name) {
                return std::string(reinterpret_cast<const char*>(f->data), f->size);
            }
        }
        return std::nullopt;
    };
    std::shared_ptr<const ResourceStore::Data> data = std::make_shared<ResourceStore::Data>();
    s.error.clear();
    for (const EmbeddedFile* f = table; f && f->name; ++f) {
        const std::string_view name(f->name);
        // The length test comes first because size() - 4 would wrap for a shorter name.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".qrc") continue;
        std::string error;
        // Files build on one another in table order, so an id repeated in a later file makes that
        // whole file faulty and the earlier item stays. Only the first error is kept.
        auto next =
            ParseInto(*data, std::string_view(reinterpret_cast<const char*>(f->data), f->size),
                      fetch, &error);
        if (next) {
            data = std::move(next);
        } else if (s.error.empty()) {
            // A faulty file is left out; the others still serve.
            s.error = std::string(name) + " " + error;
        }
    }
    s.data = data;
    return data;
}

}  // namespace

// A lexical test for a relative name that can't climb upwards. Only a whole part equal to ".." is
// refused: "a/../b" fails while "a..b" passes. Symbolic links are beyond it, so LoadBundle checks
// the resolved path as well.
bool IsSafeResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t pos = 0;
    // After a trailing '/' pos equals the size, where substr still gives an empty part instead of
    // throwing.
    while (pos <= name.size()) {
        std::size_t end = name.find('/', pos);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(pos, end - pos) == "..") return false;
        pos = end + 1;
    }
    return true;
}

ResourceStore::ResourceStore() : m_data(std::make_shared<Data>()) {}

// The copy shares the other's current data but has its own mutex; a later change to either store
// swaps that store's pointer and doesn't show in the other.
ResourceStore::ResourceStore(const ResourceStore& other) : m_data(other.Snapshot()) {}

ResourceStore& ResourceStore::operator=(const ResourceStore& other) {
    // Snapshot has released the other store's mutex before Set takes this one's. The two are never
    // held together, so stores assigned to each other from two threads can't deadlock.
    if (this != &other) Set(other.Snapshot());
    return *this;
}

ResourceStore& ResourceStore::Instance() {
    static ResourceStore* store = [] {
        auto* s = new ResourceStore();  // never destroyed: readers may run during exit
        s->UseEmbedded();
        return s;
    }();
    return *store;
}

// Keeps only the pointer, so the table must stay valid while it is set. Stores already filled keep
// their data until UseEmbedded is called on them; the shared store, for one, is filled when
// Instance() first runs.
void ResourceStore::SetEmbeddedTable(const EmbeddedFile* table) {
    EmbeddedState& s = Embedded();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.table = table;
    s.tableSet = true;
    s.data.reset();
}

std::string ResourceStore::EmbeddedError() {
    // Forces the parse if it hasn't happened yet, so the error belongs to the current table. It
    // must come before the lock, because EmbeddedData takes the same mutex and that mutex isn't
    // recursive.
    EmbeddedData();
    EmbeddedState& s = Embedded();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.error;
}

// The lock covers just the copying of the pointer. The caller then reads without it, and its
// reference keeps that generation alive after a later Set.
std::shared_ptr<const ResourceStore::Data> ResourceStore::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

void ResourceStore::Set(std::shared_ptr<const Data> data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data = std::move(data);
}

// Adds to what the store holds; on an error the store is unchanged and false is returned. An id
// already present counts as an error, not as a replacement.
bool ResourceStore::Parse(std::string_view text, const FileFetcher& fetch, std::string* error) {
    auto data = ParseInto(*Snapshot(), text, fetch, error);
    if (!data) return false;
    Set(std::move(data));
    return true;
}

bool ResourceStore::LoadBundle(const std::string& path, std::string* error,
                               BundleFailure* failure) {
    namespace fs = std::filesystem;
    auto fail = [&](BundleFailure why, const std::string& message) {
        if (error) *error = path + ": " + message;
        if (failure) *failure = why;
        return false;
    };
    // Reset at the start so that the caller finds None after a success.
    if (failure) *failure = BundleFailure::None;
    const std::optional<std::string> text = ReadBoundedFile(path);
    if (!text) return fail(BundleFailure::Unreadable, "cannot read the bundle");
    if (text->size() > kMaxResourceFileBytes)
        return fail(BundleFailure::NotABundle, "bundle too large");
    std::error_code ec;
    // The path is made absolute first because a bare "x.qrc" has an empty parent. Links in the
    // directory are resolved as well, so that it can be compared with the resolved file paths
    // below.
    const fs::path dir = fs::weakly_canonical(fs::absolute(fs::path(path), ec).parent_path(), ec);
    if (ec) return fail(BundleFailure::Unreadable, "cannot resolve the bundle's directory");
    // Names are checked lexically by the parser; the resolved path must still lie below the
    // bundle's directory, so that a symbolic link cannot lead out of it either.
    auto fetch = [&dir](const std::string& name) -> std::optional<std::string> {
        std::error_code e;
        const fs::path full = fs::weakly_canonical(dir / fs::path(name), e);
        if (e) return std::nullopt;
        const fs::path rel = full.lexically_relative(dir);
        // With the bundle in /a/b, the file /a/b/img/x.bmp gives img/x.bmp and is read, while
        // /a/c/x.bmp gives ../c/x.bmp and is refused.
        if (rel.empty() || *rel.begin() == "..") return std::nullopt;
        return ReadBoundedFile(full);
    };
    std::string parseError;
    const Data empty;
    // Parsing starts from an empty Data, so a bundle replaces the store's contents instead of
    // adding to them. The store is touched only after the version check, and a failed load leaves
    // it as it was.
    auto data = ParseInto(empty, *text, fetch, &parseError);
    if (!data) return fail(BundleFailure::NotABundle, parseError);
    if (!data->hasVersion)
        return fail(BundleFailure::NoVersion, "the bundle has no VERSION record");
    Set(std::move(data));
    return true;
}

void ResourceStore::OverlayWith(const ResourceStore& other) {
    const auto top = other.Snapshot();
    // The merge happens in a private copy, so readers see either the old contents or the finished
    // result, never a half-merged store.
    auto merged = std::make_shared<Data>(*Snapshot());
    // insert_or_assign keeps the other's item wherever both have one.
    for (const auto& [id, s] : top->strings) merged->strings.insert_or_assign(id, s);
    for (const auto& [id, m] : top->menus) merged->menus.insert_or_assign(id, m);
    for (const auto& [id, a] : top->accelerators) merged->accelerators.insert_or_assign(id, a);
    for (const auto& [id, d] : top->dialogs) merged->dialogs.insert_or_assign(id, d);
    for (const auto& [key, b] : top->binaries) merged->binaries.insert_or_assign(key, b);
    for (const auto& [key, c] : top->customs) merged->customs.insert_or_assign(key, c);
    // Flag and number are taken together from the other store, even if it has no version; the
    // result then has none either.
    merged->hasVersion = top->hasVersion;
    merged->version = top->version;
    Set(std::move(merged));
}

std::uint64_t ResourceStore::Version() const {
    return Snapshot()->version;
}

bool ResourceStore::HasVersion() const {
    return Snapshot()->hasVersion;
}

void ResourceStore::ReplaceWith(const ResourceStore& store) {
    if (&store != this) Set(store.Snapshot());
}

void ResourceStore::UseEmbedded() {
    Set(EmbeddedData());
}

std::string ResourceStore::GetString(unsigned id) const {
    // The snapshot is held in a variable because the iterator points into it; another thread may
    // replace the store's data meanwhile.
    const auto data = Snapshot();
    const auto it = data->strings.find(id);
    return it == data->strings.end() ? std::string() : it->second;
}

// Tells a missing string from an empty one, which GetString returns alike.
bool ResourceStore::HasString(unsigned id) const {
    return Snapshot()->strings.count(id) != 0;
}

namespace {
template <typename Map, typename Key>
auto Find(const Map& map, const Key& key) -> typename Map::mapped_type {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<const MenuResource> ResourceStore::GetMenu(unsigned id) const {
    return Find(Snapshot()->menus, id);
}

std::shared_ptr<const AcceleratorTable> ResourceStore::GetAccelerators(unsigned id) const {
    return Find(Snapshot()->accelerators, id);
}

std::shared_ptr<const DialogTemplate> ResourceStore::GetDialog(unsigned id) const {
    return Find(Snapshot()->dialogs, id);
}

std::shared_ptr<const BinaryResource> ResourceStore::GetBinary(BinaryKind kind, unsigned id) const {
    // The kind is cast to int to match the key Parser::Binary stores. Custom items live in another
    // map, so asking here for BinaryKind::Custom finds nothing.
    return Find(Snapshot()->binaries, std::make_pair(static_cast<int>(kind), id));
}

std::shared_ptr<const BinaryResource> ResourceStore::GetCustom(const std::string& type,
                                                               const std::string& name) const {
    return Find(Snapshot()->customs, std::make_pair(type, name));
}

// Reads from the shared store, so the first call may trigger parsing of the embedded table. An
// unknown id gives an empty string.
std::string LoadResString(unsigned id) {
    return ResourceStore::Instance().GetString(id);
}

}  // namespace platform
