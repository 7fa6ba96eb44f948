// The list tags: the markers of LI (numbers in every TYPE, START, SEQNUM, SKIP and CONTINUE,
// bullets by depth, icons, pictures) with the outdent and gap elements that hang them in front of
// the item's text, the definition lists with DT, DD and COMPACT, LH, and the tags outside a list;
// each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parser_test_access.h"

using parser_test::ExpectSameAtEveryCut;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;
using Access = CHtmlParserTestAccess;

namespace {

struct Case {
    std::string text;
    Lines elements;
};

// The texts that are also cut at every byte are at most this long.
constexpr std::size_t kCutTextMax = 24;

// The texts of the markers: numbers end in ")", bullets are single WINGDINGS characters.
Lines Markers(SyncParse& parse) {
    Lines out;
    for (const std::string& line : parse.BlockElements()) {
        const std::size_t close = line.find('"', 1);
        const std::string text = line.substr(1, close - 1);
        if (line.find(" WINGDINGS") != std::string::npos && !text.empty())
            out.push_back("bullet " + text);
        else if (!text.empty() && text.back() == ')')
            out.push_back(text);
    }
    return out;
}

const std::vector<Case>& MarkerCases() {
    static const std::vector<Case> cases = {
        {"<OL><LI>a<LI>b<LI>c</OL>", {"1.)", "2.)", "3.)"}},
        {"<OL TYPE=A><LI>a<LI>b<LI>c</OL>", {"A.)", "B.)", "C.)"}},
        {"<OL TYPE=alpha><LI>a<LI>b</OL>", {"a.)", "b.)"}},
        // The stand-in for roman numerals, with the case swapped.
        {"<OL TYPE=I><LI>a<LI>b<LI>c</OL>", {"r1;-)", "r2;-)", "r3;-)"}},
        {"<OL TYPE=i><LI>a<LI>b</OL>", {"R1;-)", "R2;-)"}},
        {"<OL TYPE=1><LI>a</OL><OL TYPE=\"\"><LI>b</OL>", {"1.)", "1.)"}},
        // Letters go on past Z.
        {"<OL TYPE=A START=26><LI>a<LI>b</OL>", {"Z.)", "[.)"}},
        {"<OL START=5><LI>a<LI SKIP=2>b</OL>", {"5.)", "8.)"}},
        {"<OL SEQNUM=-3><LI>a<LI>b</OL>", {"-3.)", "-2.)"}},
        {"<OL START=x><LI>a</OL>", {"0.)"}},
        // CONTINUE takes the counter the last list at the same depth left behind.
        {"<OL><LI>a<LI>b</OL><OL CONTINUE><LI>c</OL>", {"1.)", "2.)", "3.)"}},
        {"<OL><LI>a<OL><LI>x<LI>y</OL></OL><OL><LI>b<OL CONTINUE><LI>z</OL></OL>",
         {"1.)", "1.)", "2.)", "1.)", "3.)"}},
        {"<OL START=7><LI>a</OL><OL><LI>b</OL>", {"7.)", "1.)"}},
        // Counters and SKIP saturate; the number still fits its buffer.
        {"<OL START=2147483647><LI>a<LI>b</OL>", {"2147483647.)", "2147483647.)"}},
        {"<OL START=-2147483648><LI SKIP=-5>a</OL>", {"-2147483648.)"}},
        {"<OL START=99999999999999><LI>a</OL>", {"2147483647.)"}},
        // Bullets alternate by depth: UL_Char_2 (l) at even depths, UL_Char_1 (m) at odd ones.
        {"<UL><LI>a<UL><LI>b<UL><LI>c</UL></UL><LI>d</UL>",
         {"bullet l", "bullet m", "bullet l", "bullet l"}},
        {"<DIR><LI>a</DIR><MENU><LI>b</MENU>", {"bullet l", "bullet l"}},
        // SKIP on a bullet list changes its character.
        {"<UL><LI SKIP=1>a<LI>b</UL>", {"bullet m", "bullet m"}},
        // A DL level's bullet field is 0: that character's room is kept (see the elements).
        {"<DL><LI>a</DL>", {}},
        {"<UL PLAIN><LI>a<LI>b</UL><OL><LI>c</OL>", {"1.)"}},
        // Outside every list LI makes no marker; closes at depth 0 stay at depth 0.
        {"</UL></OL></DL>a<LI>b<OL><LI>c</OL>", {"1.)"}},
        {"<OL><OL></OL></OL></OL><LI>a<OL><LI>b</OL>", {"1.)"}},
    };
    return cases;
}

// Whole element sequences: outdent, marker and gap widths (the fixed-width fake measures 6
// pixels a character), the list indents, the definition flags.
const std::vector<Case>& ElementCases() {
    static const std::vector<Case> cases = {
        // Outdent -30 (the OL style's first-line indent), the number, and a gap that brings the
        // text back to the paragraph's edge: -30 + 18 + 12 = 0.
        {"<OL><LI>a</OL>",
         {"\"\" w0", "\"\" w0 indent50/0 P N", "\"\" w-30 indent50/0 P N",
          "\"1.)\" w18 indent50/0 N", "\"\" w12 indent50/0 N", "\"a\" w6 indent50/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // Outdent -20, the bullet in WINGDINGS, gap 14.
        {"<UL><LI>a</UL>b",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"l\" w6 WINGDINGS indent40/0 N", "\"\" w14 WINGDINGS indent40/0 N",
          "\"a\" w6 indent40/0", "\"b\" w6 P", "\"\" w0 P clear3"}},
        // Icon 3 is 20 pixels wide: the gap is 0. Icon 8 (36) is wider than the outdent: gap 5.
        {"<UL DINGBAT=FOLDER><LI>a</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"\" w22 indent40/0 N icon3", "\"\" w0 indent40/0 N", "\"a\" w6 indent40/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        {"<UL DINGBAT=question><LI>a<LI DINGBAT=none>b</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"\" w38 indent40/0 N icon8", "\"\" w5 indent40/0 N", "\"a\" w6 indent40/0 N",
          "\"\" w-20 indent40/0 P N", "\"l\" w6 WINGDINGS indent40/0 N",
          "\"\" w14 WINGDINGS indent40/0 N", "\"b\" w6 indent40/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // LI DINGBAT names an icon entity, for this item only.
        {"<UL><LI DINGBAT=folder>a<LI>b</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"\" w26 indent40/0 N icon10", "\"\" w5 indent40/0 N", "\"a\" w6 indent40/0 N",
          "\"\" w-20 indent40/0 P N", "\"l\" w6 WINGDINGS indent40/0 N",
          "\"\" w14 WINGDINGS indent40/0 N", "\"b\" w6 indent40/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // In a DL the bullet is character 0: its width, without the character itself.
        {"<DL><LI>a</DL>",
         {"\"\" w0", "\"\" w0 indent80/-60 P N", "\"\" w-20 indent80/-60 P N",
          "\"\" w6 WINGDINGS indent80/-60 N", "\"\" w14 WINGDINGS indent80/-60 N",
          "\"a\" w6 indent80/-60", "\"\" w0 P", "\"\" w0 P clear3"}},
        // A bullet picture (no picture loaded: width 0, so the gap fills the outdent).
        {"<UL><LI SRC=dot.gif>a</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"\" w10 indent40/0 N img", "\"\" w20 indent40/0 N", "\"a\" w6 indent40/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // Nested lists add their indents; the list's first-line indent is the enclosing one.
        {"<UL><LI>a<OL><LI>b</OL></UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"l\" w6 WINGDINGS indent40/0 N", "\"\" w14 WINGDINGS indent40/0 N",
          "\"a\" w6 indent40/0", "\"\" w0 indent70/0 P N", "\"\" w-30 indent70/0 P N",
          "\"1.)\" w18 indent70/0 N", "\"\" w12 indent70/0 N", "\"b\" w6 indent70/0",
          "\"\" w0 indent40/0 P", "\"\" w0 P", "\"\" w0 P clear3"}},
        // A P right after the marker adds no second paragraph end.
        {"<UL><LI><P>a</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N", "\"\" w-20 indent40/0 P N",
          "\"l\" w6 WINGDINGS indent40/0 N", "\"\" w14 WINGDINGS indent40/0 N",
          "\"\" w0 indent40/0", "\"a\" w6 indent40/0", "\"\" w0 P", "\"\" w0 P clear3"}},
        // Terms hang in the DL style's first-line indent; the definition is flagged and, in a
        // COMPACT list, compact.
        {"<DL><DT>t<DD>d</DL>",
         {"\"\" w0", "\"\" w0 indent80/-60 P", "\"t\" w6 indent80/-60 P", "\"d\" w6 indent80/0 def",
          "\"\" w0 P", "\"\" w0 P clear3"}},
        {"<DL COMPACT><LH>h</LH><DT>t<DD>d</DL>",
         {"\"\" w0", "\"\" w0 indent80/-60 P", "\"h\" w10 H3 P", "\"\" w0 indent80/-60 P",
          "\"t\" w6 indent80/-60 P", "\"d\" w6 indent80/0 def compact", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // The list header of a UL starts where its markers hang.
        {"<UL><LH>h</LH><LI>a</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P", "\"h\" w10 H3 P", "\"\" w0 indent40/0 P N",
          "\"\" w-20 indent40/0 P N", "\"l\" w6 WINGDINGS indent40/0 N",
          "\"\" w14 WINGDINGS indent40/0 N", "\"a\" w6 indent40/0", "\"\" w0 P",
          "\"\" w0 P clear3"}},
        // Outside every list DT and LH are ignored (nothing is flushed), LI is a paragraph
        // break and DD still flags its definition.
        {"a<DT>b<LH>c<LI>d e<DD>f",
         {"\"abc\" w18 N", "\"d \" w12 P", "\"e\" w6", "\"f\" w6 def", "\"\" w0 P clear3"}},
        // CLEAR holds only when nothing but ID, LANG or CLASS follows it (ALIGN too on OL).
        {"<UL CLEAR=ALL ID=u><LI CLEAR=LEFT CLASS=k>a</UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P N clear3", "\"\" w-20 indent40/0 P N clear1",
          "\"l\" w6 WINGDINGS indent40/0 N", "\"\" w14 WINGDINGS indent40/0 N",
          "\"a\" w6 indent40/0", "\"\" w0 P", "\"\" w0 P clear3", "anchors 1"}},
        {"<OL CLEAR=ALL ALIGN=RIGHT><LI CLEAR=LEFT SKIP=1>a</OL>",
         {"\"\" w0", "\"\" w0 indent50/0 P N clear3 align2", "\"\" w-30 indent50/0 P N align2",
          "\"2.)\" w18 indent50/0 N align2", "\"\" w12 indent50/0 N align2",
          "\"a\" w6 indent50/0 align2", "\"\" w0 P align2", "\"\" w0 P clear3 align2"}},
    };
    return cases;
}

}  // namespace

TEST(ListTagsTest, MarkersByTypeCounterAndDepth) {
    for (const Case& c : MarkerCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(Markers(parse), c.elements);
        EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
    }
}

TEST(ListTagsTest, MarkersAndGapsHangInTheOutdent) {
    for (const Case& c : ElementCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.BlockElementsAndAnchors(), c.elements);
    }
}

TEST(ListTagsTest, AnyCutGivesTheSameElements) {
    for (const std::vector<Case>* table : {&MarkerCases(), &ElementCases()}) {
        for (const Case& c : *table) {
            // A handler reads its attributes from the whole tag, so the longer texts, which only
            // add attributes, cut no differently; the short ones cover every handler.
            if (c.text.size() > kCutTextMax) continue;
            SCOPED_TRACE(c.text);
            ExpectSameAtEveryCut(c.text);
        }
    }
}

TEST(ListTagsTest, TheSheetIsAskedByTagAndClass) {
    SyncParse parse;
    CParaStyle wide(kStyleUL);
    wide.m_leftIndent = 100;
    CParaStyle* sheetPara = parse.Host().m_para.Intern(&wide, false);
    parse.Host().m_sheet["UL.WIDE"] = {sheetPara, nullptr, 2};
    parse.Run("<UL CLASS=wide><LI>a</UL><OL><LI>b</OL><DL CLASS=x><DT>t</DL>");
    EXPECT_EQ(parse.Host().m_sheetNames, (Lines{"UL.WIDE", "OL", "DL.X", "DL"}));
    const Lines elements = parse.BlockElements();
    // The sheet's paragraph format, with the enclosing indent added, and its alignment.
    ASSERT_GE(elements.size(), 6u);
    EXPECT_EQ(elements[5], "\"a\" w6 indent120/0 align2");
}

TEST(ListTagsTest, DeepNestingGrowsTheLevelsAndUnwinds) {
    // Thousands of open lists with items, then as many closes and more: each level is made
    // once, nothing is read past the end, and the formats come back to the document's.
    std::string text;
    for (int i = 0; i < 3000; ++i) text += i % 2 ? "<OL START=2147483647><LI>x" : "<UL><LI>y";
    for (int i = 0; i < 3100; ++i) text += i % 2 ? "</OL>" : "</UL>";
    text += "<LI>z";
    SyncParse parse;
    parse.Run(text);
    const Lines elements = parse.BlockElements();
    ASSERT_GE(elements.size(), 2u);
    EXPECT_EQ(elements[elements.size() - 2], "\"z\" w6 P");
    EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
    // Indents stop at their limit instead of overflowing.
    int widest = 0;
    for (const std::string& line : elements) {
        const std::size_t at = line.find(" indent");
        if (at != std::string::npos) widest = std::max(widest, std::stoi(line.substr(at + 7)));
    }
    EXPECT_EQ(widest, CHtmlParser::kIndentLimit);
}
