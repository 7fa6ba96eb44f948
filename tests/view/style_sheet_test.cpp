// The page style sheet: sheet texts and the records they make (each selector's differences from
// the named style it starts from), the value readers, the colour table, the face-name seam, and
// the bounds on selectors and pairs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "view/font_service.h"
#include "view/font_style.h"
#include "view/style_sheet.h"
#include "view/style_tables.h"

namespace {

using Lines = std::vector<std::string>;

// The selector's records as the differences from the named style of its first part (STANDARD
// for another name), then its alignment record; "none" when the sheet knows nothing of it.
std::string Describe(const CStyleSheet& sheet, const std::string& name) {
    CFontStyle* font = nullptr;
    CParaStyle* para = nullptr;
    int align = -1;
    if (!sheet.GetTagStyle(name, &font, &para, &align)) return "none";
    const int id = StyleIdFromName(name);
    const CFontStyle baseFont(id > 0 ? id : kStyleStandard);
    const CParaStyle basePara(id > 0 ? id : kStyleStandard);
    std::ostringstream s;
    if (font) {
        const FontDesc& f = font->LogFont();
        const FontDesc& b = baseFont.LogFont();
        if (f.height != b.height) s << " height=" << f.height;
        if (f.weight != b.weight) s << " weight=" << f.weight;
        if (f.italic != b.italic) s << " italic=" << int{f.italic};
        if (f.underline != b.underline) s << " underline=" << int{f.underline};
        if (f.strikeOut != b.strikeOut) s << " strikeout=" << int{f.strikeOut};
        if (f.faceName != b.faceName) s << " face=" << f.faceName;
        if (font->GetTransform() != baseFont.GetTransform())
            s << " transform=" << font->GetTransform();
        if (font->GetColour() != baseFont.GetColour())
            s << " colour=" << std::hex << font->GetColour() << std::dec;
    }
    if (para) {
        if (para->m_leftIndent != basePara.m_leftIndent) s << " left=" << para->m_leftIndent;
        if (para->m_rightIndent != basePara.m_rightIndent) s << " right=" << para->m_rightIndent;
        if (para->m_firstIndent != basePara.m_firstIndent) s << " first=" << para->m_firstIndent;
        if (para->m_spaceAbove != basePara.m_spaceAbove) s << " above=" << para->m_spaceAbove;
        if (para->m_spaceBelow != basePara.m_spaceBelow) s << " below=" << para->m_spaceBelow;
        if (para->m_leading != basePara.m_leading) s << " leading=" << para->m_leading;
    }
    if (align >= 0) s << " align=" << align;
    const std::string out = s.str();
    return out.empty() ? "same" : out.substr(1);
}

struct SheetCase {
    std::string text;
    // Selector and its description.
    std::vector<std::pair<std::string, std::string>> records;
};

const std::vector<SheetCase>& SheetCases() {
    static const std::vector<SheetCase> cases = {
        {"H4: font-size=24, font-weight=bold\n", {{"H4", "height=-24 weight=700"}}},
        // Text after the last line feed is not read.
        {"H4: font-size=24, font-weight=bold", {{"H4", "same"}}},
        {"H2: font-size=9\nH1: font-size=24", {{"H2", "height=-9"}, {"H1", "same"}}},
        {"H1, H2: text-color=dark-blue\n",
         {{"H1", "colour=800000"}, {"H2", "colour=800000"}, {"H3", "same"}}},
        // A selector of its own: records named so, starting from STANDARD (or the named style
        // of its first part), with alignment 0.
        {"P.NOTE: font-size=12\n", {{"P.NOTE", "height=-12 align=0"}, {"P", "none"}}},
        {"H1.INTRO: font-weight=light\n", {{"H1.INTRO", "weight=200 align=0"}, {"H1", "same"}}},
        {"EM: font-style=italic, font-style=underline, font-style=strikeout\n"
         "EM: font-style=small-caps\n",
         {{"EM", "italic=1 underline=1 strikeout=1 transform=1"}}},
        {"EM: font-style=underline, font-style=small-caps\nEM: font-style=normal\n",
         {{"EM", "italic=0"}}},
        {"BLOCKQUOTE: indent=20\n", {{"BLOCKQUOTE", "first=20"}}},
        // The fixed-width fake gives a 14-pixel font ascent 11 and descent 3.
        {"PRE: font-size=14, font-leading=150%\n", {{"PRE", "height=-14 leading=21"}}},
        {"PRE: font-leading=150 %\n", {{"PRE", "leading=19"}}},
        {"PRE: font-leading=7 px\n", {{"PRE", "leading=7"}}},
        {"ADDRESS: align=middle\n", {{"ADDRESS", "same"}}},
        {"ADDRESS: align=RIGHT\n", {{"ADDRESS", "align=2"}}},
        {"NOTE: margin-left=5, margin-right=6, margin-top=7, margin-bottom=8, font-leading=9\n",
         {{"NOTE", "left=5 right=6 above=7 below=8 leading=9"}}},
        // Comments: a line that begins with "--", and the part from "!" on.
        {"-- H1: font-size=30\n", {{"H1", "same"}}},
        {"H1: font-size=30 ! big\n", {{"H1", "height=-30"}}},
        {"H1: font-size=30 -- big, font-weight=bold\n", {{"H1", "height=-30"}}},
        // Names and words in any case, blanks, tabs and carriage returns around them.
        {" h1 ,\tH2 : FONT-SIZE = 24 ,Text-Color=Light-Red \r\n",
         {{"H4", "same"}, {"H1", "colour=ff"}, {"H2", "height=-24 colour=ff"}}},
        {", ,H3:, font-size=11,\n", {{"H3", "height=-11"}}},
        // Lines without ":" and values that mean nothing change nothing.
        {"H1 font-size=24\nH1: font-size=big, font-weight=heavy, colour=red, font-style=bold\n",
         {{"H1", "same"}}},
        {"H2: font-weight=-4\nH3: font-weight=3\nH4: font-weight=4\nH5: font-weight=demi-bold\n",
         {{"H2", "weight=100"}, {"H3", "weight=800"}, {"H4", "same"}, {"H5", "weight=600"}}},
        {"TT: font-size=10, font-size-index=largest\nKBD: font-size=10, font-size-index=1\n"
         "VAR: font-size=10, font-size-index=0\n",
         {{"TT", "height=-17"}, {"KBD", "height=-5"}, {"VAR", "height=-10"}}},
        {"VAR: text-transform=capitalize\nKBD: text-transform=uppercase, text-transform=none\n",
         {{"VAR", "transform=2"}, {"KBD", "same"}}},
        // A font size is held to what a font can be; indents to what the layout adds up.
        {"H1: font-size=99999999999, margin-left=-99999999999\n",
         {{"H1", "height=-1000 left=-32767"}}},
        // "*" and "HTML" change every record, also those of selectors of their own; their
        // alignment goes to the alignment records that exist. A later selector starts from the
        // named style as the settings give it, not as the sheet changed it.
        {"P.X: font-size=3\nHTML: font-weight=bold, align=right\n*: margin-top=4\nP.Y: indent=1\n",
         {{"P.X", "height=-3 weight=700 above=4 align=2"},
          {"H6", "weight=700 above=4"},
          {"P.Y", "first=1 align=0"}}},
        {"H1: align=center\n*: align=justify\n", {{"H1", "align=3"}}},
        // The percentage of every record's own font.
        {"*: font-size=10\nHTML: font-leading=200%\n", {{"TT", "height=-10 leading=20"}}},
    };
    return cases;
}

class StyleSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The named styles come from the resources, never from a settings file of whoever runs
        // the tests.
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_sheet_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        SetFaceNameLookup(nullptr);
    }
    void TearDown() override {
        SetFaceNameLookup(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    CStyleSheet Sheet(const std::string& text) {
        return CStyleSheet(text.data(), text.size(), &m_fonts);
    }
    std::filesystem::path m_dir;
    FixedWidthFontService m_fonts;
};

}  // namespace

TEST_F(StyleSheetTest, SheetTextsMakeTheirRecords) {
    for (const SheetCase& c : SheetCases()) {
        SCOPED_TRACE(c.text);
        const CStyleSheet sheet(c.text.data(), c.text.size(), &m_fonts);
        for (const auto& [selector, expected] : c.records)
            EXPECT_EQ(Describe(sheet, selector), expected) << selector;
    }
}

TEST_F(StyleSheetTest, TheTextEndsAtAZeroByteAndTheRecordsAreMeasuredInTheSheetsService) {
    const std::string text("H1: font-size=20\n\0H2: font-size=20\n", 35);
    const CStyleSheet sheet(text.data(), text.size(), &m_fonts);
    EXPECT_EQ(sheet.Text(), "H1: font-size=20\n");
    EXPECT_EQ(Describe(sheet, "H2"), "same");
    CFontStyle* font = nullptr;
    CParaStyle* para = nullptr;
    int align = 7;
    ASSERT_TRUE(sheet.GetTagStyle("H1", &font, &para, &align));
    EXPECT_EQ(align, 7) << "a named style without an alignment rule leaves the alignment";
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetMeasure(), &m_fonts);
    // The records live in the sheet's own tables, not in any other.
    EXPECT_EQ(sheet.FontStyles()->FindByName("H1"), font);
}

TEST_F(StyleSheetTest, ColourValues) {
    struct Case {
        const char* value;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"#ff0000", 0x0000FF},
        {"255 0 0", 0x0000FF},
        {"1.0 0 0", 0x0000FF},
        {"255 0", 0},
        {"#f00", 0x0000FF},
        {"#123", 0x332211},
        {"#fff", 0xFFFFFF},
        {"#00ff00", 0x00FF00},
        {"#12345678", 0},
        {"#", 0},
        {"#zz0", 0x000000},
        {"256 257 -1", 0xFF0100},
        {"0.5 0.25 0", 0x003F7F},
        {"2.0 0 0", 0x0000FE},
        {"dark-blue", 0x800000},
        {"light-pink", 0xC0B6FF},
        {"pink", 0xFF00FF},
        {"turquoise", 0xFFF500},
        {"Dark-Blue", 0},
        {"nothing", 0},
        {"", 0},
        {"1e999 0 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseStyleColor(c.value), c.colour);
    }
}

TEST_F(StyleSheetTest, TheColourTableHasItsFortyOneNamesAndItsDuplicates) {
    std::size_t count = 0;
    const StyleColor* table = StyleColorTable(&count);
    ASSERT_EQ(count, 41u);
    auto find = [&](const std::string& name) {
        for (std::size_t i = 0; i < count; ++i)
            if (name == table[i].name) return ParseStyleColor(name);
        ADD_FAILURE() << name;
        return 0u;
    };
    EXPECT_EQ(find("pink"), find("light-magenta"));
    EXPECT_EQ(find("turquoise"), find("light-turquoise"));
    EXPECT_EQ(find("purple"), 0xF020A0u);
    EXPECT_EQ(find("dark-violet"), 0xDC6EDCu);
    // Every name is lower case, so the lower-cased value can match it.
    for (std::size_t i = 0; i < count; ++i)
        for (const char* p = table[i].name; *p; ++p) EXPECT_FALSE(*p >= 'A' && *p <= 'Z');
}

TEST_F(StyleSheetTest, NumbersAndTheTextRoutines) {
    struct Num {
        const char* value;
        bool ok;
        int number;
        const char* unit;
    };
    const Num nums[] = {
        {"24", true, 24, ""},
        {"-5 px", true, -5, "px"},
        {"+7%", true, 7, "%"},
        {"150 %", true, 150, "%"},
        {" 3", true, 3, ""},
        {"x3", false, 0, ""},
        {"", false, 0, ""},
        {"-", false, 0, ""},
        {"1.5em", true, 1, ".5em"},
        {"99999999999", true, 2147483647, ""},
        {"-99999999999", true, -2147483647 - 1, ""},
        {"1 abcdefghijklmnopqrstuvwxyz", true, 1, "abcdefghijklmno"},
    };
    for (const Num& n : nums) {
        SCOPED_TRACE(n.value);
        int number = 0;
        std::string unit;
        EXPECT_EQ(ParseStyleNumber(n.value, &number, &unit), n.ok);
        if (n.ok) {
            EXPECT_EQ(number, n.number);
            EXPECT_EQ(unit, n.unit);
        }
    }

    EXPECT_EQ(TrimBlanks(" \t\r a b \r\t "), "a b");
    EXPECT_EQ(StripStyleComment("a ! b -- c"), "a ");
    EXPECT_EQ(StripStyleComment("a -- b ! c"), "a ");
    std::string name, value;
    SplitNameValue(" a = b = c ", &name, &value);
    EXPECT_EQ(name + "|" + value, "a|b = c");
    SplitNameValue(" novalue ", &name, &value);
    EXPECT_EQ(name + "|" + value, "|novalue");

    std::string list = " a , b,,c ";
    Lines items;
    std::string item;
    while (PopListItem(&list, &item)) items.push_back(item);
    EXPECT_EQ(items, (Lines{"a", "b", "", "c"}));
    EXPECT_FALSE(PopListItem(&list, &item));
}

namespace {

std::string KnowsBoth(const std::string& family) {
    if (family == "times new roman") return "Serif Face";
    if (family == "arial") return "Sans Face";
    return "";
}
std::string KnowsArial(const std::string& family) {
    return family == "arial" ? "Sans Face" : "";
}

}  // namespace

TEST_F(StyleSheetTest, FontFamilyTakesTheFirstWordTheNameMapKnows) {
    const std::string text = "*: font-family=Times-New-Roman arial\n";
    struct Case {
        FaceNameLookup lookup;
        const char* description;
    };
    const Case cases[] = {
        // Until the map exists no word is known, and nothing changes.
        {nullptr, "same"},
        {&KnowsBoth, "face=Serif Face"},
        {&KnowsArial, "face=Sans Face"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        SetFaceNameLookup(c.lookup);
        const CStyleSheet sheet = Sheet(text);
        EXPECT_EQ(Describe(sheet, "H1"), c.description);
        EXPECT_EQ(Describe(sheet, "STANDARD"), c.description);
    }
}

TEST_F(StyleSheetTest, SelectorsOfTheirOwnAndPairsAreBounded) {
    // 1,200 selectors of their own on one line: the first 1,000 get records, the rest of the
    // text is ignored, also the rule for a named style after them.
    std::string many;
    for (int i = 0; i < 1200; ++i) many += "S" + std::to_string(i) + ",";
    const CStyleSheet selectors = Sheet(many + ": font-size=12\nH1: font-size=30\n");
    EXPECT_EQ(selectors.OwnSelectors(), CStyleSheet::kMaxSelectors);
    EXPECT_EQ(Describe(selectors, "S999"), "height=-12 align=0");
    EXPECT_EQ(Describe(selectors, "S1000"), "none");
    EXPECT_EQ(Describe(selectors, "H1"), "same");

    // Pairs: a rule line for a named style repeated far beyond the bound.
    std::string pairs;
    for (int i = 0; i < 30000; ++i)
        pairs += "H2: font-size=1, font-size=2, font-size=3, margin-top=4\n";
    pairs += "H3: font-size=30\n";
    const CStyleSheet bounded = Sheet(pairs);
    EXPECT_EQ(bounded.PairsApplied(), CStyleSheet::kMaxPairs);
    EXPECT_EQ(Describe(bounded, "H3"), "same");
    EXPECT_EQ(Describe(bounded, "H2"), "height=-3 above=4");

    // "*" counts once for every record it changes.
    std::string everything;
    for (int i = 0; i < 10000; ++i) everything += "*: font-size=9\n";
    const CStyleSheet stars = Sheet(everything);
    EXPECT_LE(stars.PairsApplied(), CStyleSheet::kMaxPairs);
    EXPECT_GT(stars.PairsApplied(), CStyleSheet::kMaxPairs - 100);
}
