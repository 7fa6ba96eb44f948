// The font-change tags: I, B, U and the strike-out family nested and unbalanced, BIG and SMALL,
// the FONT SIZE steps absolute and relative and its colour, the descent of SUB and SUP, CENTER,
// BLINK, NOBR and WBR; each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "parser_test_access.h"

using parser_test::ExpectSameAtEveryCut;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;
using Access = CHtmlParserTestAccess;

namespace {

const std::string kEnd = "\"\" P clear3";

struct Case {
    std::string text;
    Lines elements;
};

const std::vector<Case>& AttributeCases() {
    static const std::vector<Case> cases = {
        {"a<B>b</B>c", {"\"a\"", "\"b\" [b]", "\"c\"", kEnd}},
        // Each end tag gives back only its own attribute, from the innermost saved element:
        // nested tags close cleanly, and an end tag out of order finds the state that the other
        // tag saved (here </B> finds the bold text before <I>, so only </I> ends anything).
        {"<B>b<I>bi</I>b</B>n", {"\"\"", "\"b\" [b]", "\"bi\" [b,i]", "\"b\" [b]", "\"n\"", kEnd}},
        {"<B>bold <I>both</B> italic</I> plain",
         {"\"\"", "\"bold \" [b]", "\"\" [b]", "\"both \" [b,i]", "\"italic \" [b,i]",
          "\"plain\" [b]", "\"\" [b] P clear3"}},
        {"<U>u</U><S>s</S><STRIKE>k</STRIKE><DEL>d</DEL><INS>n</INS>",
         {"\"\"", "\"u\" [u]", "\"\"", "\"s\" [s]", "\"\"", "\"k\" [s]", "\"\"", "\"d\" [s]",
          "\"\"", "\"n\" [s]", "\"\"", kEnd}},
        {"<I><I>x</I>y</I>z", {"\"\"", "\"\" [i]", "\"x\" [i]", "\"y\" [i]", "\"z\"", kEnd}},
        // An end tag without its open tag reads the first element of the document.
        {"x</B>y", {"\"x\"", "\"y\"", kEnd}},
        {"<B>x</B></B>y", {"\"\"", "\"x\" [b]", "\"\"", "\"y\"", kEnd}},
        {"<B>x", {"\"\"", "\"x\" [b]", "\"\" [b] P clear3"}},
        // CENTER puts its text on lines of its own; the line after it has the old alignment.
        {"a<CENTER>t</CENTER>u", {"\"a\"", "\"t\" L align1", "\"u\" L", kEnd}},
        {"<P ALIGN=right>a<CENTER>t</CENTER>u",
         {"\"\"", "\"a\" P align2", "\"t\" L align1", "\"u\" L align2", "\"\" P clear3 align2"}},
        {"a <BLINK>b c</BLINK> d",
         {"\"a \"", "\"\"", "\"b \" blink", "\"c \" blink", "\"d\"", kEnd}},
        // NOBR holds until a WBR; its end tag changes nothing.
        {"a <NOBR>b c</NOBR> d<WBR>e f",
         {"\"a \"", "\"b \" N", "\"c \" N", "\"de \"", "\"f\"", kEnd}},
    };
    return cases;
}

// The element of the pool whose text is `text`.
const CLayoutElement* Find(SyncParse& parse, const std::string& text) {
    int n = parse.Host().m_pool.UsedCount();
    for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
         pos = pos->next, --n)
        if (CElementPool::ElementAt(pos)->m_props.m_text == text)
            return CElementPool::ElementAt(pos);
    return nullptr;
}

// The height after `steps` size steps: 1.2 per step up, 0.8 per step down, truncated at the end.
int Stepped(int height, int steps) {
    double h = height;
    for (int i = 0; i < steps; ++i) h *= 1.2;
    for (int i = 0; i > steps; --i) h *= 0.8;
    return int(h);
}

}  // namespace

TEST(FontTagsTest, AttributesAndBreaks) {
    for (const Case& c : AttributeCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
    }
}

TEST(FontTagsTest, AnyCutGivesTheSameElements) {
    for (const Case& c : AttributeCases()) {
        SCOPED_TRACE(c.text);
        ExpectSameAtEveryCut(c.text);
    }
    for (const char* text : {"a<BIG>b</BIG>c<SMALL>d</SMALL>", "H<SUB>2</SUB>O x<SUP>2</SUP>y",
                             "<H1><FONT SIZE=+2 COLOR=#FF0000>x</FONT>y</H1>"}) {
        SCOPED_TRACE(text);
        ExpectSameAtEveryCut(text);
    }
}

TEST(FontTagsTest, BigAndSmallStepTheCurrentHeight) {
    SyncParse parse;
    parse.Run("a<BIG>b<BIG>c</BIG>d</BIG>e<SMALL>f<SMALL>g</SMALL></SMALL>h");
    const int h = parse.Host().m_font.FindById(kStyleStandard)->GetHeight();
    const std::vector<std::pair<const char*, int>> expected = {
        {"a", h}, {"b", Stepped(h, 2)},  {"c", Stepped(Stepped(h, 2), 2)},   {"d", Stepped(h, 2)},
        {"e", h}, {"f", Stepped(h, -1)}, {"g", Stepped(Stepped(h, -1), -1)}, {"h", h},
    };
    for (const auto& [text, height] : expected) {
        SCOPED_TRACE(text);
        const CLayoutElement* e = Find(parse, text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_props.FontStyle()->GetHeight(), height);
    }
    EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
}

TEST(FontTagsTest, FontSizeSteps) {
    struct SizeCase {
        std::string attributes;
        bool inH1;  // inside an H1, so that relative and absolute sizes differ
        bool onH1;  // the steps apply to the H1 height, else to the standard one
        int steps;
    };
    const std::vector<SizeCase> cases = {
        {"SIZE=1", false, false, -2},
        {"SIZE=2", false, false, -1},
        {"SIZE=3", false, false, 0},
        {"SIZE=4", false, false, 1},
        {"SIZE=5", false, false, 2},
        {"SIZE=6", false, false, 3},
        {"SIZE=7", false, false, 4},
        // Step 10 is no step: the standard height.
        {"SIZE=9", false, false, 0},
        {"SIZE=0", true, false, 0},
        {"COLOR=#00FF00", true, false, 0},
        {"SIZE=4", true, false, 1},
        {"SIZE=+1", true, true, 1},
        {"SIZE=+2", true, true, 2},
        {"SIZE=+4", true, true, 4},
        {"SIZE=+5", true, true, 0},
        {"SIZE=-1", true, true, -1},
        {"SIZE=-2", true, true, -2},
        // -3 is size 0: the current height stays.
        {"SIZE=-3", true, true, 0},
        {"SIZE=-4", true, true, 0},
        {"SIZE=+0", true, true, 0},
        {"SIZE=+99999999999", true, true, 0},
        {"SIZE=-99999999999", true, true, 0},
        {"SIZE=99999999999", true, false, 0},
        {"SIZE=big", true, false, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.attributes + (c.inH1 ? " in H1" : ""));
        SyncParse parse;
        const std::string inner = "<FONT " + c.attributes + ">x</FONT>y";
        parse.Run(c.inH1 ? "<H1>" + inner + "</H1>" : inner);
        const int standard = parse.Host().m_font.FindById(kStyleStandard)->GetHeight();
        const int h1 = parse.Host().m_font.FindById(kStyleH1)->GetHeight();
        const CLayoutElement* x = Find(parse, "x");
        const CLayoutElement* y = Find(parse, "y");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(x->m_props.FontStyle()->GetHeight(), Stepped(c.onH1 ? h1 : standard, c.steps));
        EXPECT_EQ(y->m_props.FontStyle()->GetHeight(), c.inH1 ? h1 : standard);
    }
}

TEST(FontTagsTest, DeepNestingsOfRelativeSizesStayInTheFontRange) {
    // Each level scales the height of the one around it; hundreds of levels must neither run
    // the height past an int nor shrink the text to the default size (height 0).
    struct NestCase {
        std::string open;
        std::string close;
        int sign;  // +1 the text grows to the largest height, -1 it shrinks to the smallest
    };
    const std::vector<NestCase> cases = {
        {"<BIG>", "</BIG>", +1},           {"<FONT SIZE=+1>", "</FONT>", +1},
        {"<FONT SIZE=+4>", "</FONT>", +1}, {"<SMALL>", "</SMALL>", -1},
        {"<FONT SIZE=-1>", "</FONT>", -1}, {"<SUB>", "</SUB>", -1},
        {"<SUP>", "</SUP>", -1},
    };
    for (const NestCase& c : cases) {
        SCOPED_TRACE(c.open);
        std::string text;
        for (int i = 0; i < 300; ++i) text += c.open;
        text += "deep";
        for (int i = 0; i < 300; ++i) text += c.close;
        text += "after";
        SyncParse parse;
        parse.Run(text);
        const int standard = parse.Host().m_font.FindById(kStyleStandard)->GetHeight();
        const CLayoutElement* deep = Find(parse, "deep");
        const CLayoutElement* after = Find(parse, "after");
        ASSERT_NE(deep, nullptr);
        ASSERT_NE(after, nullptr);
        const int h = deep->m_props.FontStyle()->GetHeight();
        if (c.sign > 0)
            EXPECT_EQ(std::abs(h), kMaxFontHeight);
        else
            EXPECT_EQ(std::abs(h), 1);
        EXPECT_EQ(h < 0, standard < 0);
        EXPECT_EQ(after->m_props.FontStyle()->GetHeight(), standard);
    }
}

TEST(FontTagsTest, FontColourAndTheNoBreakItSets) {
    const std::vector<Case> cases = {
        // The count of 1 set by FONT is still there when "y" is closed, and until a blank
        // follows closed text.
        {"x<FONT COLOR=#FF0000>y</FONT>z",
         {"\"x\"", "\"y\" [cff] N", "\"z\" N", "\"\" P N clear3"}},
        {"x <FONT COLOR=\"00ff00\">y</FONT> z",
         {"\"x \"", "\"\"", "\"y \" [cff00] N", "\"z\"", kEnd}},
        // A FONT without SIZE sets the standard height.
        {"<FONT SIZE=5>a<FONT COLOR=#FF0000>b</FONT>c</FONT>d",
         {"\"\"", "\"a\" [h-18] N", "\"b\" [cff] N", "\"c\" [h-18] N", "\"d\" N",
          "\"\" P N clear3"}},
        // A colour that is too long leaves the colour of the text.
        {"<FONT COLOR=#1234567>a</FONT>", {"\"\"", "\"a\" N", "\"\" N", "\"\" P N clear3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
        ExpectSameAtEveryCut(c.text);
    }
}

TEST(FontTagsTest, SubAndSupShiftTheDescent) {
    for (bool sup : {false, true}) {
        SCOPED_TRACE(sup ? "SUP" : "SUB");
        SyncParse parse;
        const std::string tag = sup ? "SUP" : "SUB";
        parse.Run("H<" + tag + ">2 3</" + tag + ">O");
        const CLayoutElement* h = Find(parse, "H");
        const CLayoutElement* two = Find(parse, "2 ");
        const CLayoutElement* three = Find(parse, "3");
        const CLayoutElement* o = Find(parse, "O");
        ASSERT_TRUE(h && two && three && o);
        const FontMetrics old = FixedWidthFontService::Measure(h->m_props.FontStyle()->LogFont());
        const FontMetrics small =
            FixedWidthFontService::Measure(two->m_props.FontStyle()->LogFont());
        EXPECT_EQ(two->m_props.FontStyle()->GetHeight(),
                  Stepped(h->m_props.FontStyle()->GetHeight(), -1));
        EXPECT_EQ(h->m_descent, old.descent);
        const int shifted = sup ? old.descent + old.descent - (4 * old.ascent) / 5 + small.descent
                                : old.descent + small.descent - old.descent / 3;
        // The whole run keeps the shifted descent; the font after it brings its own back.
        EXPECT_EQ(two->m_descent, shifted);
        EXPECT_EQ(three->m_descent, shifted);
        EXPECT_EQ(two->m_height, small.height);
        EXPECT_EQ(o->m_descent, old.descent);
        EXPECT_EQ(o->m_props.FontStyle(), h->m_props.FontStyle());
        // SUB text sits lower than the text around it, SUP text higher.
        if (sup)
            EXPECT_LT(two->m_descent, small.descent);
        else
            EXPECT_GT(two->m_descent, small.descent);
    }
}

// The shift of SUB and SUP ends with the end tag, also when the text after it is in the same small
// font or the tags come empty.
TEST(FontTagsTest, TheShiftEndsWithTheEndTag) {
    const std::vector<std::pair<std::string, std::string>> same = {
        {"a<SUB></SUB><SUB></SUB><SUB></SUB><SUB>x</SUB>", "a<SUB>x</SUB>"},
        {"a<SUP></SUP><SUP></SUP><SUP>x</SUP>", "a<SUP>x</SUP>"},
    };
    for (const auto& [text, plain] : same) {
        SCOPED_TRACE(text);
        SyncParse parse;
        parse.Run(text);
        SyncParse reference;
        reference.Run(plain);
        EXPECT_EQ(Find(parse, "x")->m_descent, Find(reference, "x")->m_descent);
    }
    SyncParse parse;
    parse.Run("a<SUB>x</SUB><SMALL>y</SMALL>");
    const CLayoutElement* x = Find(parse, "x");
    const CLayoutElement* y = Find(parse, "y");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->m_props.FontStyle(), y->m_props.FontStyle());
    EXPECT_EQ(y->m_descent,
              FixedWidthFontService::Measure(y->m_props.FontStyle()->LogFont()).descent);
    EXPECT_NE(x->m_descent, y->m_descent);
}

// The fonts that tags derive are remembered for the rest of a parse: every later round of the
// same changes must land on the very record the first round interned, and each on the right one
// (the same end tag on the same font restoring from different saved fonts, a phrase in or out of
// a link, a FONT with or without a size are different changes).
TEST(FontTagsTest, RepeatedChangesLandOnTheFontsOfTheFirstRound) {
    auto round = [](const std::string& n) {
        auto w = [&n](const char* stem) { return std::string(stem) + n + " "; };
        return "<B>" + w("b") + "<I>" + w("bi") + "</I>" + w("bo") + "</B><I><B>" + w("ib") +
               "</B>" + w("io") + "</I><B><I><B>" + w("bb") + "</B>" + w("bbi") + "</I></B><U>" +
               w("u") + "</U><S>" + w("s") + "</S>" + w("p") + "<FONT COLOR=#FF0000>" + w("r") +
               "<FONT SIZE=+1>" + w("rs") + "</FONT></FONT><FONT SIZE=2>" + w("f") +
               "</FONT><A HREF=\"x.html\">" + w("a") + "<B>" + w("ab") + "</B></A><CODE>" + w("c") +
               "</CODE><A HREF=\"y.html\"><CODE>" + w("ac") + "</CODE></A>" + w("e");
    };
    SyncParse parse;
    parse.Run(round("1") + round("2") + round("3"));
    struct Expected {
        const char* stem;
        int weight;
        int italic;
        int underline;
        int strikeOut;
    };
    // Link words are underlined unless the view frames links in boxes: -1 leaves that flag
    // unchecked.
    const std::vector<Expected> table = {
        {"b", 700, 0, 0, 0},   {"bi", 700, 1, 0, 0}, {"bo", 700, 0, 0, 0},  {"ib", 700, 1, 0, 0},
        {"io", 400, 1, 0, 0},  {"bb", 700, 1, 0, 0}, {"bbi", 700, 1, 0, 0}, {"u", 400, 0, 1, 0},
        {"s", 400, 0, 0, 1},   {"p", 400, 0, 0, 0},  {"r", 400, 0, 0, 0},   {"rs", 400, 0, 0, 0},
        {"f", 400, 0, 0, 0},   {"a", 400, 0, -1, 0}, {"ab", 700, 0, -1, 0}, {"c", 400, 0, 0, 0},
        {"ac", 400, 0, -1, 0}, {"e", 400, 0, 0, 0},
    };
    for (const Expected& x : table) {
        SCOPED_TRACE(x.stem);
        const CLayoutElement* first = Find(parse, std::string(x.stem) + "1 ");
        ASSERT_NE(first, nullptr);
        const CFontStyle* font = first->m_props.FontStyle();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->LogFont().weight, x.weight);
        EXPECT_EQ(font->LogFont().italic, x.italic);
        if (x.underline >= 0) {
            EXPECT_EQ(font->LogFont().underline, x.underline);
        }
        EXPECT_EQ(font->LogFont().strikeOut, x.strikeOut);
        for (const char* n : {"2 ", "3 "}) {
            const CLayoutElement* later = Find(parse, std::string(x.stem) + n);
            ASSERT_NE(later, nullptr) << n;
            EXPECT_EQ(later->m_props.FontStyle(), font) << n;
        }
    }
    // The colours and sizes of the FONT words, against the plain text around them.
    const CFontStyle* plain = Find(parse, "p1 ")->m_props.FontStyle();
    const CFontStyle* red = Find(parse, "r1 ")->m_props.FontStyle();
    const CFontStyle* redBig = Find(parse, "rs1 ")->m_props.FontStyle();
    const CFontStyle* small = Find(parse, "f1 ")->m_props.FontStyle();
    EXPECT_EQ(red->GetColour(), 0x0000FF);
    EXPECT_EQ(redBig->GetColour(), 0x0000FF);
    EXPECT_EQ(red->GetHeight(), plain->GetHeight());
    EXPECT_GT(std::abs(redBig->GetHeight()), std::abs(red->GetHeight()));
    EXPECT_LT(std::abs(small->GetHeight()), std::abs(plain->GetHeight()));
    EXPECT_NE(Find(parse, "c1 ")->m_props.FontStyle(), plain);
    EXPECT_NE(Find(parse, "ac1 ")->m_props.FontStyle(), Find(parse, "c1 ")->m_props.FontStyle());
    EXPECT_EQ(Find(parse, "e1 ")->m_props.FontStyle(), plain);
}
