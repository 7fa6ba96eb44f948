// Headings and the stacks behind them: the heading's formats and paragraph, the state that its
// end tag brings back, the attributes of H1-H6 and the optional numbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/format_stack.h"
#include "parser_test_access.h"

using parser_test::SyncParse;
using Lines = std::vector<std::string>;
using Access = CHtmlParserTestAccess;

namespace {

const std::string kEnd = "\"\" P clear3";

// The numbers that numbering put before the headings of the text.
std::vector<std::string> Numbers(const std::string& text) {
    SyncParse parse;
    parse.Run(text, {}, [](CHtmlParser& p) { Access::SetHeadingNumbering(p, true); });
    std::vector<std::string> numbers;
    int n = parse.Host().m_pool.UsedCount();
    for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
         pos = pos->next, --n) {
        const std::string t = CElementPool::ElementAt(pos)->m_props.m_text.str();
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, ". ") == 0) numbers.push_back(t);
    }
    return numbers;
}

}  // namespace

TEST(HeadingTest, HeadingsBecomeParagraphsInTheirStyles) {
    struct Case {
        std::string text;
        Lines elements;
    };
    const std::vector<Case> cases = {
        // The heading's flush closes "x" without a blank; after the end tag the blank has no
        // text to join, and "z" begins a new paragraph in the formats before the heading.
        {"x<H1>y</H1> z", {"\"x\"", "\"y\" font=H1 P", "\"z\" P", kEnd}},
        {"<h3>Title words</h3>",
         {"\"\"", "\"Title \" font=H3 P", "\"words\" font=H3", "\"\" P", kEnd}},
        {"<H1 ALIGN=center>c</H1>d", {"\"\"", "\"c\" font=H1 P align1", "\"d\" P", kEnd}},
        {"<H2 ALIGN=\"Right\">r</H2>", {"\"\"", "\"r\" font=H2 P align2", "\"\" P", kEnd}},
        {"<H2 ALIGN=middle>m</H2>", {"\"\"", "\"m\" font=H2 P", "\"\" P", kEnd}},
        {"<H1 CLEAR=ALL ID=x>a</H1>", {"\"\"", "\"a\" font=H1 P clear3", "\"\" P", kEnd}},
        {"<H1 CLEAR=ALL NOWRAP>a</H1>", {"\"\"", "\"a\" font=H1 P N", "\"\" P", kEnd}},
        {"<H1 CLEAR=left>a</H1>", {"\"\"", "\"a\" font=H1 P clear1", "\"\" P", kEnd}},
        {"<H1 CLEAR=\"3 en\">a</H1>", {"\"\"", "\"a\" font=H1 P clear4/3", "\"\" P", kEnd}},
        {"<H1 CLEAR=\"10 PIXELS\">a</H1>", {"\"\"", "\"a\" font=H1 P clear5/10", "\"\" P", kEnd}},
        {"<H1 CLEAR=\"10 " + std::string(900, 'u') + "\">a</H1>",
         {"\"\"", "\"a\" font=H1 P", "\"\" P", kEnd}},
        {"<H3 DINGBAT=folder>f</H3>", {"\"\"", "\"\" P icon3", "\"f\" font=H3", "\"\" P", kEnd}},
        // Nested blocks close in reverse order, each bringing back its own state.
        {"<H1 ALIGN=right>a<H2 ALIGN=center>b</H2>c</H1>d",
         {"\"\"", "\"a\" font=H1 P align2", "\"b\" font=H2 P align1", "\"c\" font=H1 P align2",
          "\"d\" P", kEnd}},
        // An unmatched end tag at the start brings back the state of the first element.
        {"</H1>a", {"\"\"", "\"a\" P", kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.Elements(), c.elements);
        EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
        EXPECT_EQ(Access::ElementDepth(parse.Parser()), 0);
        EXPECT_EQ(Access::Alignment(parse.Parser()), 0);
        EXPECT_EQ(parse.Parser().NoBreakCount(), 0);
    }
}

TEST(HeadingTest, HeadingInsideAnIndentKeepsTheIndent) {
    SyncParse parse;
    CParaStyle* indented = nullptr;
    parse.Run("<H2>t</H2>", {}, [&](CHtmlParser& p) {
        // As a block tag would leave it.
        auto style = std::make_unique<CParaStyle>(*p.CurrentParaStyle());
        style->m_leftIndent = 40;
        indented = parse.Host().m_para.Intern(std::move(style));
        Access::SetCurrentPara(p, indented);
    });
    CLayoutElement* heading =
        CElementPool::ElementAt(parse.Host().m_pool.List()->GetHeadPosition()->next);
    const CParaStyle* h2 = parse.Host().m_para.FindById(kStyleH2);
    EXPECT_EQ(heading->m_props.ParaStyle()->m_leftIndent, h2->m_leftIndent + 40);
    EXPECT_EQ(heading->m_props.ParaStyle()->m_spaceAbove, h2->m_spaceAbove);
}

TEST(HeadingTest, AnIdNamesTheHeadingsElement) {
    SyncParse parse;
    parse.Run("a<H2 ID=kap2 ALIGN=CENTER>Zwei</H2>b");
    POSITION node = parse.Host().m_anchors.FindAnchor("kap2");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(CElementPool::ElementAt(node)->m_props.m_text, "Zwei");
}

TEST(HeadingTest, NumberingCountsEachLevel) {
    struct Case {
        std::string text;
        std::vector<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {"<H1>A</H1><H2>B</H2><H2>C</H2><H1>D</H1><H2>E</H2>",
         {"1. ", "1. 1. ", "1. 2. ", "2. ", "2. 1. "}},
        {"<H2>B</H2>", {"0. 1. "}},
        {"<H1>a</H1><H2 SEQNUM=5>b</H2><H2>c</H2>", {"1. ", "1. 5. ", "1. 6. "}},
        {"<H1>a</H1><H2>b</H2><H3>c</H3><H3 SKIP=2>d</H3>",
         {"1. ", "1. 1. ", "1. 1. 1. ", "1. 1. 4. "}},
        {"<H6>x</H6><H1>y</H1><H6>z</H6>", {"0. 0. 0. 0. 0. 1. ", "1. ", "1. 0. 0. 0. 0. 1. "}},
        // Counters wrap rather than overflow, whatever the page writes.
        {"<H1 SEQNUM=99999999999>a</H1><H1>b</H1>", {"2147483647. ", "-2147483648. "}},
        {"<H1 SKIP=2147483647>a</H1>", {"-2147483648. "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Numbers(c.text), c.numbers);
    }
    // The number is an element of its own in the heading's format, before the text.
    SyncParse parse;
    parse.Run("<H1>T</H1>", {}, [](CHtmlParser& p) { Access::SetHeadingNumbering(p, true); });
    EXPECT_EQ(parse.Elements(),
              (Lines{"\"\"", "\"1. \" font=H1 P", "\"T\" font=H1", "\"\" P", kEnd}));
}

TEST(FormatStackTest, NeverEmptyAndGrowing) {
    CElementPool pool;
    SyncParse parse;
    parse.Run("");
    CElementStack elements(&pool);
    CLayoutElement* bottom = pool.NewElement(true);
    elements.Reset(bottom);
    EXPECT_EQ(elements.Pop(), bottom);
    EXPECT_EQ(elements.Depth(), 0);
    std::vector<CLayoutElement*> pushed;
    for (int i = 0; i < 100; ++i) {
        pushed.push_back(pool.NewElement(true));
        elements.Push(pushed.back());
    }
    for (int i = 99; i >= 0; --i) EXPECT_EQ(elements.Pop(), pushed[std::size_t(i)]);
    // Back at the bottom: the first push of the document took its place.
    EXPECT_EQ(elements.Pop(), pushed[0]);
    EXPECT_EQ(elements.Depth(), 0);

    CFormatStack formats(&pool, &parse.Parser());
    formats.Reset();
    CParaStyle* para = nullptr;
    CFontStyle* font = nullptr;
    // Nothing saved yet, and no formats on the element: the parser's defaults.
    EXPECT_TRUE(formats.Pop(&para, &font));
    EXPECT_EQ(para, parse.Parser().DefaultParaStyle());
    EXPECT_EQ(font, parse.Parser().DefaultFontStyle());

    CListLevel level;
    level.m_kind = 3;
    level.m_src = "x.gif";
    level.m_bulletWidth = 7;
    level.Reset();
    EXPECT_EQ(level.m_kind, 0);
    EXPECT_EQ(level.m_bulletWidth, 20);
    EXPECT_TRUE(level.m_src.empty());

    // A rule record belongs to its element and goes with it.
    CRuleInfo rule;
    EXPECT_EQ(rule.m_size, 1);
    EXPECT_EQ(rule.m_width, 100);
    EXPECT_TRUE(rule.m_percent);
    EXPECT_FALSE(rule.m_noShade);
    CLayoutElement* ruleElement = pool.NewElement(true);
    ruleElement->m_props.SetRule();
    auto* owned = new CRuleInfo;
    ruleElement->m_props.SetObject(owned);
    ruleElement->Reset();
    EXPECT_FALSE(platform::TagCheck(owned));
}

TEST(FormatStackTest, CellBreakEndsTheCellParagraph) {
    SyncParse parse;
    CParaStyle* before = nullptr;
    parse.Run("cell", {}, [&](CHtmlParser& p) { before = p.CurrentParaStyle(); });
    // The break on a finished parse's state, as a cell's start or a table's end runs it.
    CHtmlParser& p = parse.Parser();
    Access::SetWord(p, "last");
    Access::CellBreak(p);
    EXPECT_EQ(p.CurrentParaStyle(), before);
    std::vector<std::string> lines = parse.Elements();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "\"last\"");
    EXPECT_EQ(lines.back(), "\"\" P clear3");
    CLayoutElement* last = CElementPool::ElementAt(parse.Host().m_pool.Cursor()->prev);
    EXPECT_EQ(last->m_props.ParaStyle()->m_spaceBelow, 6);
    EXPECT_EQ(last->m_props.ParaStyle()->m_spaceAbove, 0);
}

TEST(HeadingTest, ASheetRuleForTheLevelAndClassGivesFormatsAndAlignment) {
    SyncParse parse;
    CFontStyle big(kStyleH2);
    big.SetHeight(-40);
    CParaStyle spaced(kStyleH2);
    spaced.m_spaceAbove = 30;
    parser_test::FakeHost& host = parse.Host();
    host.m_sheet["H2.INTRO"] = {host.m_para.Intern(&spaced, false), host.m_font.Intern(&big, false),
                                1};
    parse.Run("<H2 CLASS=Intro>a</H2><H2>b</H2><H3 CLASS=x>c</H3>");
    const Lines elements = parse.InlineElements();
    EXPECT_EQ(parse.Host().m_sheetNames, (Lines{"H2.INTRO", "H2", "H3.X"}));
    // The rule's formats and alignment for the heading with the class only; the heading's end
    // brings the alignment before it back. (An H2 paragraph indented by the standard 20 equals
    // the WINGDINGS paragraph and shares its record.)
    EXPECT_EQ(elements, (Lines{"\"\"", "\"a\" H2 [h-40] para=? P align1", "\"\" P",
                               "\"b\" H2 para=WINGDINGS P", "\"\" P", "\"c\" H3 para=WINGDINGS P",
                               "\"\" P", "\"\" P clear3"}));
    // Without a sheet no rule is asked for.
    SyncParse plain;
    plain.Run("<H2 CLASS=Intro>a</H2>");
    EXPECT_TRUE(plain.Host().m_sheetNames.empty());
}
