// The phrase tags: each tag's named style, the colour of the surrounding text kept, the underline
// inside a link, the quotation marks of Q, an end tag without its open tag, and the CLASS that a
// phrase tag takes from its own attributes; each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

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

}  // namespace

TEST(PhraseTagsTest, EachTagHasItsStyle) {
    const std::vector<std::pair<std::string, int>> tags = {
        {"CODE", kStyleTT},       {"TT", kStyleTT},          {"EM", kStyleEM},
        {"ABBREV", kStyleEM},     {"ACRONYM", kStyleEM},     {"LANG", kStyleEM},
        {"STRONG", kStyleSTRONG}, {"SAMP", kStyleSAMP},      {"KBD", kStyleKBD},
        {"VAR", kStyleVAR},       {"DFN", kStyleDFN},        {"CITE", kStyleCITE},
        {"AU", kStyleADDRESS},    {"PERSON", kStyleADDRESS}, {"Q", kStyleEM},
    };
    for (const auto& [tag, id] : tags) {
        SCOPED_TRACE(tag);
        SyncParse parse;
        parse.Run("a<" + tag + ">x</" + tag + ">b");
        const CFontStyle* style = parse.Host().m_font.FindById(id);
        const std::string x = tag == "Q" ? "\"x\"" : "x";
        const std::string mark = "\"" + x + "\" " + StyleNameFromId(id);
        EXPECT_EQ(parse.InlineElements(), (Lines{"\"a\"", mark, "\"b\"", kEnd}));
        // The style's font, in the colour of the text around it.
        int n = parse.Host().m_pool.UsedCount();
        for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
             pos = pos->next, --n) {
            const CLayoutElement* e = CElementPool::ElementAt(pos);
            if (e->m_props.m_text != x) continue;
            EXPECT_EQ(e->m_props.FontStyle()->LogFont(), style->LogFont());
            EXPECT_EQ(e->m_props.FontStyle()->GetColour(),
                      parse.Host().m_font.FindById(kStyleStandard)->GetColour());
        }
        EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
    }
}

TEST(PhraseTagsTest, ColourLinksQuotesAndUnmatchedEnds) {
    const std::vector<Case> cases = {
        // The colour of the surrounding text stays.
        {"<FONT COLOR=#FF0000><CODE>x</CODE></FONT>",
         {"\"\"", "\"\" [cff] N", "\"x\" TT [cff] N", "\"\" [cff] N", "\"\" N", "\"\" P N clear3"}},
        // Inside a link the phrase text is underlined and keeps the link colour.
        {"<A HREF=y><EM>z</EM></A>",
         {"\"\"", "\"\"", "\"\" [u,c800000] ->y", "\"z\" EM [u,c800000] ->y",
          "\"\" [u,c800000] ->y", "\"\"", kEnd}},
        // The marks stick to the quoted words.
        {"<Q>to be</Q>!", {"\"\"", "\"\"to \" EM", "\"be\"\" EM", "\"!\"", "\"\"", kEnd}},
        {"<Q></Q>", {"\"\"", "\"\"\"\" EM", "\"\"", kEnd}},
        // An end tag without its open tag brings back the first element's formats.
        {"</EM>x", {"\"\"", "\"x\"", kEnd}},
        {"a<EM>b<STRONG>c</STRONG>d</EM>e",
         {"\"a\"", "\"b\" EM", "\"c\" STRONG", "\"d\" EM", "\"e\"", kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
        ExpectSameAtEveryCut(c.text);
    }
}

TEST(PhraseTagsTest, ClassComesFromTheTagItself) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<EM CLASS=note>x", "note"},
        {"<EM LANG=de class=\"a b\">x", "a b"},
        // A phrase tag without CLASS uses none, whatever an earlier tag had.
        {"<P CLASS=intro>a<EM>x", ""},
        {"<P CLASS=intro>a<EM ID=k>x", ""},
        {"<EM CLASS=q><P CLASS=r>x", "r"},
    };
    for (const auto& [text, cls] : cases) {
        SCOPED_TRACE(text);
        SyncParse parse;
        parse.Run(text);
        EXPECT_EQ(parse.Parser().CurrentClass(), cls);
    }
}

TEST(PhraseTagsTest, WithASheetTheRuleGivesTheFormatAndTheColour) {
    SyncParse parse;
    CFontStyle em(kStyleEM);
    em.SetColour(0x00FF00);
    parse.Host().m_sheet["EM"] = {nullptr, parse.Host().m_font.Intern(&em, false), -1};
    parse.Run("<FONT COLOR=#FF0000><EM>x</EM><CODE>y</CODE><ACRONYM CLASS=big>z</ACRONYM></FONT>");
    const Lines elements = parse.InlineElements();
    ASSERT_EQ(elements.size(), 10u);
    // The sheet's EM in its own colour; CODE without a rule in its named style's own colour,
    // not the surrounding red; ACRONYM asks for the EM rule with its class.
    EXPECT_EQ(elements[2], "\"x\" EM [cff00] N");
    EXPECT_EQ(elements[4], "\"y\" TT N");
    EXPECT_EQ(elements[6], "\"z\" EM N");
    EXPECT_EQ(parse.Host().m_sheetNames, (Lines{"EM", "TT", "EM.BIG"}));
}
