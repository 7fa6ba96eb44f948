// Character references: the entity table, decimal references, names in running text read while
// the text arrives in pieces, and the decoding of attribute values.
#include "parser/entities.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Matches the first `avail` bytes of `text` from a heap copy of exactly that size, so that a read
// past them is caught by the address sanitizer.
EntityMatch MatchExact(const std::string& text, std::size_t avail, bool atEnd, bool icons = true) {
    std::unique_ptr<char[]> copy(new char[avail == 0 ? 1 : avail]);
    if (avail != 0) std::memcpy(copy.get(), text.data(), avail);
    return MatchEntity(avail == 0 ? nullptr : copy.get(), avail, atEnd, icons);
}

EntityMatch MatchAll(const std::string& text, bool icons = true) {
    return MatchExact(text, text.size(), true, icons);
}

bool Same(const EntityMatch& a, const EntityMatch& b) {
    return a.kind == b.kind && a.value == b.value && a.icon == b.icon && a.consumed == b.consumed;
}

std::string Describe(const EntityMatch& m) {
    std::ostringstream s;
    s << "kind " << static_cast<int>(m.kind) << " value " << static_cast<int>(m.value) << " icon "
      << m.icon << " consumed " << m.consumed;
    return s.str();
}

// The 123 names in their order, as the table is documented.
const char* const kNames =
    "lt LT gt GT amp AMP quot QUOT Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave "
    "Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc Otilde Ouml ? "
    "Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml aring "
    "aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc "
    "otilde ouml oslash ugrave uacute ucirc uuml yacute thorn yuml nbsp iexcl cent pound curren "
    "yen brvbar sect die copy ordf laquo not times shy reg macr macron degree plusmn sup2 sup3 "
    "acute micro para middot Cedilla sup1 ordm raquo frac14 frac12 frac34 iquest brkbar uml hibar "
    "deg cedil Dstrok divide trade folder index binary.document text.document image film audio "
    "telnet document unknown.document";

// The codes in table order, built from the runs the table is made of.
std::vector<int> ExpectedCodes() {
    std::vector<int> codes = {60, 60, 62, 62, 38, 38, 34, 34};
    for (int c = 192; c <= 255; ++c)
        if (c != 247) codes.push_back(c);
    for (int c = 160; c <= 191; ++c) {
        codes.push_back(c);
        if (c == 172) codes.push_back(215);  // times
        if (c == 175) codes.push_back(175);  // macron
    }
    for (int c : {166, 168, 175, 176, 184, 208, 247, 153}) codes.push_back(c);
    for (int i = 0; i < 10; ++i) codes.push_back(255);
    return codes;
}

}  // namespace

TEST(EntityTable, NamesCodesAndIconsInOrder) {
    std::istringstream names(kNames);
    std::vector<std::string> expected;
    for (std::string n; names >> n;) expected.push_back(n);
    std::vector<int> codes = ExpectedCodes();
    auto table = EntityTable();
    ASSERT_EQ(expected.size(), kEntityCount);
    ASSERT_EQ(codes.size(), kEntityCount);
    ASSERT_EQ(table.size(), kEntityCount);
    const std::vector<std::pair<std::string, int>> icons = {
        {"folder", 10},          {"index", 9},   {"binary.document", 11},
        {"text.document", 15},   {"image", 13},  {"film", 14},
        {"audio", 16},           {"telnet", 17}, {"document", 5},
        {"unknown.document", 12}};
    for (std::size_t i = 0; i < kEntityCount; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(table[i].name, expected[i]);
        EXPECT_EQ(table[i].code, codes[i]);
        int icon = 0;
        for (const auto& [n, id] : icons)
            if (n == expected[i]) icon = id;
        EXPECT_EQ(table[i].icon, icon);
        EXPECT_LE(table[i].name.size(), kEntityNameMax);
    }
    // Spot checks against the character set itself.
    EXPECT_EQ(FindEntity("szlig")->code, 0xDF);
    EXPECT_EQ(FindEntity("copy")->code, 0xA9);
    EXPECT_EQ(FindEntity("trade")->code, 0x99);
    EXPECT_EQ(FindEntity("?")->code, 0xD7);
    EXPECT_EQ(FindEntity("divide")->code, 0xF7);
}

// The readers search by name; that gives the table's first-match-wins only while no name is
// another name followed by a delimiter and more. Names must also be unique.
TEST(EntityTable, FirstMatchIsTheOnlyMatch) {
    auto table = EntityTable();
    std::set<std::string_view> seen;
    for (const auto& a : table) {
        EXPECT_TRUE(seen.insert(a.name).second) << a.name;
        for (const auto& b : table) {
            if (&a == &b || b.name.size() <= a.name.size()) continue;
            if (b.name.substr(0, a.name.size()) == a.name) {
                EXPECT_FALSE(IsEntityDelimiter(static_cast<unsigned char>(b.name[a.name.size()])))
                    << a.name << " / " << b.name;
            }
        }
    }
}

TEST(EntityTable, EveryEntryDecodesInTextAndInValues) {
    for (const auto& e : EntityTable()) {
        SCOPED_TRACE(std::string(e.name));
        std::string ref = std::string(e.name) + ";x";
        EntityMatch m = MatchAll(ref);
        if (e.icon != 0) {
            EXPECT_EQ(m.kind, EntityKind::Icon);
            EXPECT_EQ(m.icon, e.icon);
            EXPECT_EQ(m.value, 0xFF);
        } else {
            EXPECT_EQ(m.kind, EntityKind::Char);
            EXPECT_EQ(m.value, e.code);
        }
        EXPECT_EQ(m.consumed, e.name.size() + 1);
        // Without icons an icon entity is the byte 0xFF, and like a character keeps the blank.
        EntityMatch plain = MatchAll(std::string(e.name) + " x", false);
        EXPECT_EQ(plain.kind, EntityKind::Char);
        EXPECT_EQ(plain.value, e.code);
        EXPECT_EQ(plain.consumed, e.name.size());
        EXPECT_EQ(DecodeEntities("a&" + std::string(e.name) + ";b"),
                  std::string("a") + static_cast<char>(e.code) + "b");
        // Names are case-sensitive: a changed case is not an entity unless the table has it too.
        std::string upper(e.name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != e.name && FindEntity(upper) == nullptr) {
            EXPECT_EQ(MatchAll(upper + ";").kind, EntityKind::None);
            EXPECT_EQ(DecodeEntities("&" + upper + ";"), "&" + upper + ";");
        }
    }
}

TEST(EntityText, NamedReferences) {
    struct Case {
        const char* text;  // after the "&"
        EntityKind kind;
        int value;
        int icon;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"amp;", EntityKind::Char, '&', 0, 4},
        {"AMP;", EntityKind::Char, '&', 0, 4},
        {"Amp;", EntityKind::None, 0, 0, 0},
        {"lt b", EntityKind::Char, '<', 0, 2},  // the blank is read again
        {"lt;b", EntityKind::Char, '<', 0, 3},
        {"ampx", EntityKind::None, 0, 0, 0},     // no delimiter after the name
        {"amp&lt;", EntityKind::None, 0, 0, 0},  // "&" is no delimiter
        {"amp\tx", EntityKind::None, 0, 0, 0},   // nor is TAB
        {"amp.", EntityKind::Char, '&', 0, 3},
        {"amp", EntityKind::Char, '&', 0, 3},  // the end of the document ends the name
        {"?;", EntityKind::Char, 215, 0, 2},
        {"times;", EntityKind::Char, 215, 0, 6},
        {"macr;", EntityKind::Char, 175, 0, 5},
        {"macron;", EntityKind::Char, 175, 0, 7},
        {"macro;", EntityKind::None, 0, 0, 0},
        {"deg ", EntityKind::Char, 176, 0, 3},
        {"degree ", EntityKind::Char, 176, 0, 6},
        {"degrees", EntityKind::None, 0, 0, 0},
        {"not;", EntityKind::Char, 172, 0, 4},
        {"notin;", EntityKind::None, 0, 0, 0},
        {"yuml;", EntityKind::Char, 255, 0, 5},  // code 255 but no icon of that name
        {"folder; Docs", EntityKind::Icon, 255, 10, 7},
        {"folder Docs", EntityKind::Icon, 255, 10, 7},  // the icon takes the blank
        {"folder,x", EntityKind::Icon, 255, 10, 7},
        {"folder<b>", EntityKind::Icon, 255, 10, 6},  // but not the start of a tag
        {"folder", EntityKind::Icon, 255, 10, 6},
        {"binary.document;", EntityKind::Icon, 255, 11, 16},
        {"binary.doc;", EntityKind::None, 0, 0, 0},
        {"unknown.document ", EntityKind::Icon, 255, 12, 17},
        {"document.", EntityKind::Icon, 255, 5, 9},
        {"T", EntityKind::None, 0, 0, 0},  // AT&T
        {" x", EntityKind::None, 0, 0, 0},
        {";", EntityKind::None, 0, 0, 0},
        {"", EntityKind::None, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EntityMatch m = MatchAll(c.text);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.value, c.value);
        EXPECT_EQ(m.icon, c.icon);
        EXPECT_EQ(m.consumed, c.consumed);
    }
    // A NUL in the text is a delimiter like the others.
    EntityMatch nul = MatchAll(std::string("gt\0x", 4));
    EXPECT_EQ(nul.kind, EntityKind::Char);
    EXPECT_EQ(nul.value, '>');
    EXPECT_EQ(nul.consumed, 2u);
}

TEST(EntityText, DelimiterSet) {
    const std::string set(" ,.-;:+<>*\r\n'#!\"\xA7$%/()=?^\xB0{[]}\\\0", 32);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsEntityDelimiter(static_cast<std::uint8_t>(c)),
                  set.find(static_cast<char>(c)) != std::string::npos)
            << c;
}

TEST(EntityText, NumericReferences) {
    struct Case {
        std::string text;  // after the "&"
        EntityKind kind;
        int value;
        std::size_t consumed;
    };
    const std::string d20 = "12345678901234567890";  // low byte 210
    const Case cases[] = {
        {"#65;", EntityKind::Char, 'A', 4},
        {"#65 ", EntityKind::Char, 'A', 3},  // the blank is read again
        {"#65<b>", EntityKind::Char, 'A', 3},
        {"#65", EntityKind::Char, 'A', 3},  // at the end of the document
        {"#065;", EntityKind::Char, 'A', 5},
        {"#1;", EntityKind::Char, 1, 3},
        {"#255;", EntityKind::Char, 255, 5},
        {"#256;", EntityKind::None, 0, 0},    // low byte 0: as written
        {"#321;", EntityKind::Char, 'A', 5},  // 321 = 256 + 65
        {"#0;", EntityKind::None, 0, 0},
        {"#;", EntityKind::None, 0, 0},
        {"#", EntityKind::None, 0, 0},
        {"#x41;", EntityKind::None, 0, 0},  // no decimal digits
        {"#-5;", EntityKind::None, 0, 0},
        {"#65abc;", EntityKind::Char, 'A', 7},   // characters after the digits go with them
        {"#65\tx y", EntityKind::Char, 'A', 5},  // TAB is no delimiter
        {"#" + d20 + ";", EntityKind::Char, 210, 22},
        {"#" + d20 + " ", EntityKind::Char, 210, 21},
        {"#" + d20 + "99;", EntityKind::Char, 210, 21},  // cut after 20: the rest is text
        {"#" + d20 + d20, EntityKind::Char, 210, 21},
        {"#99999999999999999999", EntityKind::Char, 0xFF, 21},  // (10^20 - 1) mod 256
        {"#" + std::string(20, '0') + "65;", EntityKind::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EntityMatch m = MatchAll(c.text);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.value, c.value);
        EXPECT_EQ(m.icon, 0);
        EXPECT_EQ(m.consumed, c.consumed);
    }
}

// A reference that arrives in two pieces: every cut gives NeedMore or already the final answer,
// and the final answer never depends on where the text was cut.
TEST(EntityText, SplitAtEveryByteWaitsForTheRest) {
    const std::vector<std::string> texts = {
        "amp; rest",
        "lt b",
        "ampx",
        "Amp;",
        "macron;",
        "macr ",
        "deg.",
        "degree;",
        "?;",
        "folder Docs",
        "folder<b>",
        "binary.document;",
        "binary.documents",
        "unknown.document ",
        "document",
        "#65;",
        "#65 ",
        "#123",
        "#x41;",
        "#256;",
        "#12345678901234567890123;",
        "#65abc;",
        "T&T",
        std::string("gt\0z", 4),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EntityMatch full = MatchAll(t);
        // The document continues after the text: the same answer.
        EntityMatch more = MatchExact(t + "\x01", t.size() + 1, false);
        if (full.kind != EntityKind::None && t.size() > full.consumed) {
            EXPECT_TRUE(Same(more, full)) << Describe(more) << " vs " << Describe(full);
        }
        for (std::size_t k = 0; k < t.size(); ++k) {
            SCOPED_TRACE(k);
            EntityMatch part = MatchExact(t, k, false);
            EXPECT_LE(part.consumed, k);
            if (part.kind != EntityKind::NeedMore) {
                EXPECT_TRUE(Same(part, full)) << Describe(part) << " vs " << Describe(full);
            }
        }
    }
    // The number's end must have arrived before it counts: «&#12» of «&#123;» waits.
    EXPECT_EQ(MatchExact("#123;", 3, false).kind, EntityKind::NeedMore);
    EXPECT_EQ(MatchExact("#123;", 4, false).kind, EntityKind::NeedMore);
    EntityMatch whole = MatchExact("#123;", 5, false);
    EXPECT_EQ(whole.kind, EntityKind::Char);
    EXPECT_EQ(whole.value, 123);
    EXPECT_EQ(whole.consumed, 5u);
    // A name that can still grow into another waits too («&macr» of «&macron;»).
    EXPECT_EQ(MatchExact("macron;", 4, false).kind, EntityKind::NeedMore);
    // Text that can be no entity does not wait for more.
    EXPECT_EQ(MatchExact("x", 1, false).kind, EntityKind::None);
    EXPECT_EQ(MatchExact("Tx", 2, false).kind, EntityKind::None);
    EXPECT_EQ(MatchExact("T", 1, false).kind, EntityKind::NeedMore);  // THORN
}

// Whatever the bytes, enough of them always give an answer, and the answer stays within them.
TEST(EntityText, EnoughBytesAlwaysAnswer) {
    std::mt19937 rng(7);
    std::string alphabet = "#0123456789;. <amplgtfoldrbinay.dcumentxAMPQUOT?\xA7\xB0\t";
    alphabet.push_back('\0');
    for (int round = 0; round < 20000; ++round) {
        std::string t;
        std::size_t len = kEntityLookahead + rng() % 8;
        bool numeric = round % 3 == 0;
        if (numeric) t.push_back('#');
        while (t.size() < len) t.push_back(alphabet[rng() % alphabet.size()]);
        EntityMatch m = MatchExact(t, t.size(), false);
        ASSERT_NE(m.kind, EntityKind::NeedMore) << t;
        ASSERT_LE(m.consumed, t.size());
        if (m.kind == EntityKind::Char) {
            ASSERT_NE(m.value, 0) << t;
        }
        if (m.kind == EntityKind::None) {
            ASSERT_EQ(m.consumed, 0u);
        }
    }
}

TEST(EntityValues, DecodeEntities) {
    const std::pair<std::string, std::string> cases[] = {
        {"a&amp;b", "a&b"},
        {"a&b", "a&b"},
        {"&#65;", "A"},
        {"&;", "&;"},
        {"a&#x41;b", "a&#x41;b"},  // no digits: as written, the value is not cut
        {"a&#;b", "a&#;b"},
        {"a&#0;b", "a&#0;b"},
        {"a&#256;b", "a&#256;b"},
        {"&#321;", "A"},
        {"&#65abc;x", "Ax"},   // the number is read from its start
        {"&amp", "&amp"},      // no ";"
        {"&amp;lt;", "&lt;"},  // a decoded "&" is not read again
        {"&lt;&gt;&quot;&AMP;", "<>\"&"},
        {"&Amp;", "&Amp;"},
        {"&lt b;", "&lt b;"},  // the name runs to the ";"
        {"x&y&amp;z", "x&y&z"},
        {"&&amp;", "&&"},
        {"&?;", "\xD7"},
        {"&folder;", "\xFF"},
        {"&trade;2",
         "\x99"
         "2"},
        {"?a=1&b=2;c", "?a=1&b=2;c"},
        {"", ""},
        {"plain", "plain"},
        {"&#99999999999999999999999999;", "\xFF"},  // (10^26 - 1) mod 256
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeEntities(in), out) << in;
    // The value is a view: bytes around it are not read.
    std::string buffer = "xx&amp;yy";
    EXPECT_EQ(DecodeEntities(std::string_view(buffer).substr(2, 4)), "&amp");
}
