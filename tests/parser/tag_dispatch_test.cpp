// The tag table and the dispatcher: the table's order, the search that tells B from BLOCKQUOTE
// and BR, where the position ends after a tag, unknown tags dropped or shown in red, the
// attribute readers with their quoting rules, and hexadecimal colours.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame_flags.h"
#include "parser_test_access.h"

using parser_test::SyncParse;
using Lines = std::vector<std::string>;
using Access = CHtmlParserTestAccess;

namespace {

// The last line of the expected element lists below: an empty text with the paragraph end that
// closes the document. A list that leaves it out fails, since whole lists are compared.
const std::string kEnd = "\"\" P clear3";

// Turns the display of unknown tags on for one scope.
struct ShowUnknownTags {
    // The flag is global, so it is tied to a scope: the destructor also runs when an ASSERT leaves
    // the test early, and the tests after it do not run with the display still on.
    ShowUnknownTags() { g_unknownTags = true; }
    ~ShowUnknownTags() { g_unknownTags = false; }
};

}  // namespace

TEST(TagTableTest, NinetySortedEntriesWithTheirHandlers) {
    const CHtmlParser::TagEntry* table = Access::Table();
    int ignoreEnd = 0;
    for (int i = 0; i < CHtmlParser::kTagCount; ++i) {
        SCOPED_TRACE(i);
        // Asserted, not just expected, because strlen and strcmp below would read through a null
        // name.
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_EQ(table[i].length, int(std::strlen(table[i].name)));
        EXPECT_EQ(table[i].reserved, 0);
        EXPECT_NE(table[i].open, nullptr);
        EXPECT_NE(table[i].close, nullptr);
        if (i > 0) {
            // Strictly less in byte order, which also rules out the same name appearing twice.
            EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0);
        }
        if (table[i].close == Access::IgnoreEndTag()) ++ignoreEnd;
    }
    // The table has one entry more than kTagCount: a terminator with a null name, so this index
    // may be read.
    EXPECT_EQ(table[CHtmlParser::kTagCount].name, nullptr);
    EXPECT_EQ(ignoreEnd, 33);
    // These positions are fixed numbers. A tag added to the table shifts each entry after it, and
    // then these landmarks, the heading and skip indices below and the indices of the dispatch
    // test must move with it.
    const std::vector<std::pair<int, const char*>> landmarks = {
        {0, "A"},     {5, "B"},  {11, "BLOCKQUOTE"}, {14, "BR"},  {33, "H1"}, {38, "H6"},
        {39, "HEAD"}, {62, "P"}, {78, "TABLE"},      {88, "WBR"}, {89, "XMP"}};
    for (const auto& [index, name] : landmarks) EXPECT_STREQ(table[index].name, name);
    // H1 to H6 fill entries 33 to 38 in a row. Levels count from 0, so H1 is level 0; each level
    // has its own open handler while all six share one close handler.
    for (int level = 0; level < 6; ++level) {
        EXPECT_EQ(table[33 + level].open, Access::OnTagH(level));
        EXPECT_EQ(table[33 + level].close, Access::OnBlockEnd());
    }
    for (int i : {39, 41, 55, 67}) EXPECT_EQ(table[i].open, Access::SkipTag());  // HEAD, HTML ...
}

TEST(TagDispatchTest, NamesFindTheirEntryAndThePositionEndsAfterTheTag) {
    struct Case {
        std::string tag;
        int index;  // -1: unknown
    };
    const std::vector<Case> cases = {
        {"<b>", 5},
        {"<B >", 5},
        {"</b>", 5},
        {"<B\nclass=x>", 5},
        {"<BLOCKQUOTE>", 11},
        {"<blockquote x>", 11},
        {"<BR>", 14},
        {"<br/>", 14},
        {"<BQ>", 13},
        {"<A HREF=\"x\">", 0},
        {"<XMP>", 89},
        {"<html>", 41},
        {"</TD >", 79},
        {"</B foo>", 5},
        {"<H7>", -1},
        {"<BL>", -1},
        {"<BLOCKQUOTES>", -1},
        {"<>", -1},
        {"</>", -1},
        {"<1>", -1},
        {"<ABBREVIATIONS>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each case gets a fresh parser, so the index read afterwards cannot be left over from the
        // case before; for an unknown tag it must still be 0.
        SyncParse parse;
        // A tag whose index is never used marks "not dispatched".
        parse.Run("x" + c.tag + "y");
        EXPECT_EQ(Access::TagIndex(parse.Parser()), c.index < 0 ? 0 : c.index);
        // Whatever elements the handler makes, no byte of the tag is left as text.
        std::string text;
        int n = parse.Host().m_pool.UsedCount();
        // The used count bounds the walk as well as the end of the list, so only elements this
        // parse handed out are read.
        for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
             pos = pos->next, --n)
            text += CElementPool::ElementAt(pos)->m_props.m_text;
        EXPECT_EQ(text, "xy");
    }
    // Every name of the table, in any case, finds its own entry.
    const CHtmlParser::TagEntry* table = Access::Table();
    for (int i = 0; i < CHtmlParser::kTagCount; ++i) {
        std::string name = table[i].name;
        // Odd entries are searched in lower case and even ones as the table spells them, so both
        // forms are covered in one pass.
        if (i % 2)
            for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        SCOPED_TRACE(name);
        SyncParse parse;
        parse.Run("x<" + name + " >y");
        EXPECT_EQ(Access::TagIndex(parse.Parser()), i);
    }
}

TEST(TagDispatchTest, UnknownTagsAreShownInRedWhenAskedFor) {
    {
        // Runs before the display is switched on below. A dropped tag does not even end the word,
        // so the letters on both sides join into "ab".
        SyncParse parse;
        parse.Run("a<blah x=1>b");
        EXPECT_EQ(parse.Elements(), (Lines{"\"ab\"", kEnd}));
    }
    ShowUnknownTags show;
    struct Case {
        std::string text;
        Lines elements;
    };
    // A shown tag is an element of its own in red, and the blank after it is added to that
    // element, not to the next word. The 400-letter name is cut to 252 letters; with the two angle
    // brackets that makes 254 characters, and the closing bracket is kept.
    const std::vector<Case> cases = {
        {"a <blah x=1> b", {"\"a \"", "\"\"", "\"<blah x=1> \" font=STANDARD,red", "\"b\"", kEnd}},
        {"a</blah>b", {"\"a\"", "\"</blah>\" font=STANDARD,red", "\"b\"", kEnd}},
        {"<H7 ALIGN=center>x", {"\"\"", "\"<H7 ALIGN=center>\" font=STANDARD,red", "\"x\"", kEnd}},
        // Known tags and comments are not shown.
        {"a<html>c<!-- d -->e", {"\"ace\"", kEnd}},
        {"<" + std::string(400, 'z') + ">q",
         {"\"\"", "\"<" + std::string(252, 'z') + ">\" font=STANDARD,red", "\"q\"", kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.Elements(), c.elements);
        // The text after the tag is in the format before it.
        EXPECT_EQ(parse.Parser().CurrentFontStyle(), parse.Host().m_font.FindById(kStyleStandard));
    }
}

TEST(AttributeTest, ValuesAndTheirQuoting) {
    struct Case {
        std::string tagText;  // after the name
        std::string name;
        std::string value;  // "<none>" when the name does not match
    };
    // Only double quotes delimit a value; apostrophes stay part of it. Inside quotes, named and
    // decimal references are decoded, but a hexadecimal one, an empty one and number 0 stay as
    // written. In the last case the blank, VALUE, the equals sign and the quote take 8 characters
    // of the kTagMax kept, so kTagMax - 8 letters remain.
    const std::vector<Case> cases = {
        {" ALIGN=center", "ALIGN", "center"},
        {" ALIGN=\"center\"", "ALIGN", "center"},
        {" ALIGN = center", "ALIGN", "center"},
        {"\n\talign=\r\ncenter>", "ALIGN", "center>"},
        {" ALIGN='center'", "ALIGN", "'center'"},
        {" ALIGN=\"a b\" X", "ALIGN", "a b"},
        {" ALIGN=\"unterminated", "ALIGN", "unterminated"},
        {" ALIGN", "ALIGN", ""},
        {" ALIGN=", "ALIGN", ""},
        {" ALIGNMENT=3", "ALIGN", "<none>"},
        {" VALUE=\"a&amp;b\"", "VALUE", "a&b"},
        {" VALUE=a&b", "VALUE", "a&b"},
        {" VALUE=\"&#65;\"", "VALUE", "A"},
        {" VALUE=\"&;\"", "VALUE", "&;"},
        {" VALUE=\"a&#x41;b\"", "VALUE", "a&#x41;b"},
        {" VALUE=\"&#0;\"", "VALUE", "&#0;"},
        {" VALUE=\"" + std::string(2000, 'v') + "\"", "VALUE",
         std::string(CHtmlParser::kTagMax - 8, 'v')},
    };
    SyncParse parse;
    CHtmlParser& p = parse.Parser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagText.substr(0, 40));
        Access::SetTagText(p, c.tagText);
        if (c.value == "<none>") {
            EXPECT_FALSE(Access::MatchAttrName(p, c.name));
        } else {
            // The match must come first: reading the value takes no name and goes on from where
            // the match left the position.
            ASSERT_TRUE(Access::MatchAttrName(p, c.name));
            EXPECT_EQ(Access::GetAttrValue(p), c.value);
        }
    }
}

TEST(AttributeTest, UnknownAttributesAreSkippedWithTheirValues) {
    struct Case {
        std::string tagText;
        std::vector<std::string> aligns;  // the ALIGN values found, in order
    };
    // A quoted value is skipped whole, so the b in "a b" is not taken for an attribute. Attributes
    // without a value or without a name are passed over too, and a repeated attribute is found
    // each time, in order.
    const std::vector<Case> cases = {
        {" FOO=1 ALIGN=left", {"left"}},
        {" NOWRAP ALIGN=left BAR", {"left"}},
        {" TITLE=\"x\" ALIGN=right ALIGN=center", {"right", "center"}},
        {" =x ALIGN=a", {"a"}},
        {" X=\"a b\" ALIGN=c", {"c"}},
        {"", {}},
        {"   ", {}},
    };
    SyncParse parse;
    CHtmlParser& p = parse.Parser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagText);
        Access::SetTagText(p, c.tagText);
        std::vector<std::string> found;
        // If skipping ever failed to advance, the loop would not end; the guard turns that into a
        // failed test. No case has more than three attributes, so 100 is never reached in a good
        // run.
        int guard = 0;
        while (Access::HasMoreAttributes(p) && ++guard < 100) {
            if (Access::MatchAttrName(p, "ALIGN"))
                found.push_back(Access::GetAttrValue(p));
            else
                Access::SkipAttribute(p);
        }
        EXPECT_LT(guard, 100);
        EXPECT_EQ(found, c.aligns);
    }
}

TEST(HexColourTest, ValuesBecomeColourRefs) {
    struct Case {
        const char* text;
        std::uint32_t colour;
    };
    // A start value no valid case produces, so an untouched result can be told from a colour of 0.
    const std::uint32_t unchanged = 0x123456;
    // The digits form one number, RRGGBB, whose bytes are then swapped so that red is lowest.
    // Short input is padded on the left: "#123" is 000123, so green is 01, blue 23, and the result
    // 0x230100. Characters that are not hex digits are left out: "#FG0000" reads as F0000, so red
    // is 0F. Seven digits change nothing.
    const std::vector<Case> cases = {
        {"#FF0000", 0x0000FF},
        {"FF0000", 0x0000FF},
        {"#00ff00", 0x00FF00},
        {"#0000FF", 0xFF0000},
        {"#1234567", unchanged},
        {"#123", 0x230100},
        {"#F", 0x0F0000},
        {"", 0},
        {"#", 0},
        {"#GG00FF", 0xFF0000},
        {"#FG0000", 0x00000F},
        {"abcdef", 0xEFCDAB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t colour = unchanged;
        ParseHexColor(c.text, &colour);
        EXPECT_EQ(colour, c.colour);
    }
    std::uint32_t colour = unchanged;
    // Null differs from an empty text: it leaves the colour as it was, where "" sets it to 0.
    ParseHexColor(nullptr, &colour);
    EXPECT_EQ(colour, unchanged);
}
