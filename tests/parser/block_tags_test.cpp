// The block tags: preformatted text and its close, PLAINTEXT (tags shown literally, the blank
// line's 12-pixel gap, the split at 254 characters, TABs), ADDRESS with the order of CLEAR and
// ALIGN, BLOCKQUOTE and BQ, DIV and its abstract, NOTE's icon by ROLE and CLASS, FN; each text
// also cut into arrivals at every byte.
#include <gtest/gtest.h>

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

const std::string kEnd = "\"\" w0 P clear3";

const std::vector<Case>& BlockCases() {
    static const std::vector<Case> cases = {
        // Blanks and line breaks stay; the close gives the formats back and ends the paragraph.
        {"<PRE>a  b\nc</PRE>d",
         {"\"\" w0", "\"a  b\" w24 PRE P N", "\"c\" w6 PRE L", "\"d\" w6 P", kEnd}},
        {"<LISTING>a</LISTING><XMP>b</XMP>c",
         {"\"\" w0", "\"a\" w6 PRE P", "\"\" w0 P", "\"b\" w6 PRE P", "\"c\" w6 P", kEnd}},
        // A close without an open PRE pops the bottom entries and ends PRE mode all the same.
        {"a</PRE>b  c", {"\"a\" w6", "\"b \" w12 P", "\"c\" w6", kEnd}},
        // PRE inside a list keeps the list's indent.
        {"<UL><PRE>x</PRE></UL>",
         {"\"\" w0", "\"\" w0 indent40/0 P", "\"x\" w6 PRE indent40/0 P", "\"\" w0 indent40/0 P",
          "\"\" w0 P", kEnd}},
        // Nothing after PLAINTEXT is a tag or a reference; a blank line is a paragraph end with
        // a 12-pixel gap; a TAB at word length 3 adds 5 blanks.
        {"x<PLAINTEXT>a<B>&amp;\n\nabc\td\r\ne</PLAINTEXT>",
         {"\"x\" w6", "\"a<B>&amp;\" w54 PRE P", "\"\" w0 PRE L",
          "\"abc     d\" w54 PRE P clear5/12", "\"e</PLAINTEXT>\" w78 PRE L", "\"\" w0 PRE",
          "\"\" w0 PRE P clear3"}},
        // ADDRESS: ALIGN after CLEAR cancels the CLEAR, before it keeps both.
        {"<ADDRESS CLEAR=ALL ALIGN=RIGHT>a</ADDRESS>b",
         {"\"\" w0", "\"a\" w7 ADDRESS P align2", "\"b\" w6 P", kEnd}},
        {"<ADDRESS ALIGN=RIGHT CLEAR=ALL>a</ADDRESS>b",
         {"\"\" w0", "\"a\" w7 ADDRESS P clear3 align2", "\"b\" w6 P", kEnd}},
        {"<ADDRESS NOWRAP>a b</ADDRESS>c",
         {"\"\" w0", "\"a \" w14 ADDRESS P N", "\"b\" w7 ADDRESS N", "\"c\" w6 P", kEnd}},
        // BLOCKQUOTE takes its style as it is: a nested one indents no further. No ALIGN.
        {"a<BLOCKQUOTE ALIGN=RIGHT>b<BQ>c</BQ>d</BLOCKQUOTE>e",
         {"\"a\" w6", "\"b\" w7 BLOCKQUOTE indent50/0 P", "\"c\" w7 BLOCKQUOTE indent50/0 P",
          "\"d\" w7 BLOCKQUOTE indent50/0 P", "\"e\" w6 P", kEnd}},
        // The abstract: its heading in H2, then the content in the BLOCKQUOTE style.
        {"<DIV CLASS=abstract>x</DIV>y",
         {"\"\" w0", "\"Abstract\" w88 H2 indent0/0 P", "\"x\" w7 BLOCKQUOTE indent50/0 P",
          "\"y\" w6 P", kEnd}},
        // Any other DIV makes no break and no format; its alignment holds until its close.
        {"a<DIV ALIGN=CENTER CLASS=x>b</DIV>c",
         {"\"a\" w6", "\"b\" w6 align1", "\"c\" w6 P", kEnd}},
        // NOTE: the icon by ROLE or CLASS (the NOTE test first), then a picture.
        {"<NOTE CLASS=WARNING>t</NOTE>",
         {"\"\" w0", "\"\" w38 indent50/0 P icon6", "\"t\" w6 NOTE indent50/0", "\"\" w0 P", kEnd}},
        {"<NOTE ROLE=NOTE CLASS=WARNING SRC=n.gif>t</NOTE>",
         {"\"\" w0", "\"\" w38 indent50/0 P icon4", "\"\" w10 NOTE indent50/0 img",
          "\"t\" w6 NOTE indent50/0", "\"\" w0 P", kEnd}},
        {"<NOTE ROLE=caution>t</NOTE>",
         {"\"\" w0", "\"\" w38 indent50/0 P icon7", "\"t\" w6 NOTE indent50/0", "\"\" w0 P", kEnd}},
        {"<NOTE CLASS=hint>t</NOTE>", {"\"\" w0", "\"t\" w6 NOTE indent50/0 P", "\"\" w0 P", kEnd}},
        // FN only names its place.
        {"a<FN ID=f1>b</FN>c", {"\"abc\" w18", kEnd, "anchors 1"}},
    };
    return cases;
}

}  // namespace

TEST(BlockTagsTest, BlocksGiveTheseElements) {
    for (const Case& c : BlockCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.BlockElementsAndAnchors(), c.elements);
    }
}

TEST(BlockTagsTest, AnyCutGivesTheSameElements) {
    for (const Case& c : BlockCases()) {
        // Attributes are read from the whole tag; only PLAINTEXT reads on byte by byte, and its
        // case is cut whatever its length.
        if (c.text.size() > 24 && c.text.find("PLAINTEXT") == std::string::npos) continue;
        SCOPED_TRACE(c.text);
        ExpectSameAtEveryCut(c.text);
    }
}

TEST(BlockTagsTest, PlainTextBreaksLongLinesAfter254Characters) {
    const std::string line(300, 'q');
    SyncParse parse;
    parse.Run("<PLAINTEXT>" + line + "\t!");
    const Lines elements = parse.BlockElements();
    ASSERT_GE(elements.size(), 3u);
    EXPECT_EQ(elements[1], "\"" + std::string(254, 'q') + "\" w1524 PRE P");
    // The rest on a line of its own; 46 characters, then the TAB fills up to 48.
    EXPECT_EQ(elements[2], "\"" + std::string(46, 'q') + "  !\" w294 PRE L");
}

TEST(BlockTagsTest, PreKeepsTheSheetsAlignmentAfterItsClose) {
    SyncParse parse;
    CParaStyle hanging(kStylePRE);
    hanging.m_leftIndent = 5;
    hanging.m_firstIndent = -15;
    CParaStyle* sheetPara = parse.Host().m_para.Intern(&hanging, false);
    parse.Host().m_sheet["PRE"] = {sheetPara, nullptr, 2};
    parse.Host().m_sheet["NOTE.K"] = {nullptr, nullptr, 1};
    parse.Run("<PRE>x</PRE>y<NOTE CLASS=k>z</NOTE>w");
    EXPECT_EQ(parse.BlockElements(),
              (Lines{"\"\" w0",
                     // The enclosing indent plus the size of the sheet's hanging indent.
                     "\"x\" w6 PRE indent35/-15 P align2", "\"y\" w6 P align2",
                     "\"z\" w6 NOTE indent50/0 P align1", "\"w\" w6 P align2", kEnd + " align2"}));
    EXPECT_EQ(parse.Host().m_sheetNames, (Lines{"PRE", "NOTE.K"}));
}
