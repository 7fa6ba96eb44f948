// P, BR and HR: where their breaks land, the CLEAR and ALIGN values and which attribute order
// keeps a CLEAR, NOWRAP, the rule element with every HR attribute, and the formats after a rule;
// each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <climits>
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

const std::vector<Case>& BreakCases() {
    static const std::vector<Case> cases = {
        // The break is marked on the element after it, which the next word fills.
        {"a<P>b", {"\"a\"", "\"b\" P", kEnd}},
        {"a<P ALIGN=center>b</P>c", {"\"a\"", "\"b\" P align1", "\"c\" P", kEnd}},
        {"a<p align=RIGHT>b<P ALIGN=justify>c<P ALIGN=middle>d",
         {"\"a\"", "\"b\" P align2", "\"c\" P align3", "\"d\" P", kEnd}},
        // A CLEAR holds only while nothing but ID, LANG, CLASS or ALIGN follows it.
        {"a<P CLEAR=LEFT NOWRAP>b c", {"\"a\"", "\"b \" P N", "\"c\" N", "\"\" P N clear3"}},
        {"a<P NOWRAP CLEAR=LEFT>b c", {"\"a\"", "\"b \" P N clear1", "\"c\" N", "\"\" P N clear3"}},
        {"a<P CLEAR=\"3 en\" ID=x LANG=de CLASS=k ALIGN=left>b",
         {"\"a\"", "\"b\" P clear4/3", kEnd, "anchors 1"}},
        {"a<P CLEAR=right X=1>b", {"\"a\"", "\"b\" P", kEnd}},
        {"a<P CLEAR=sideways>b", {"\"a\"", "\"b\" P", kEnd}},
        // The next P ends the NOWRAP of the one before.
        {"a<P NOWRAP>b<P>c", {"\"a\"", "\"b\" P N", "\"c\" P", kEnd}},
        // P inside CENTER first takes the alignment that the block recorded, then its own.
        {"x<CENTER>a<P>b<P ALIGN=center>c</CENTER>d",
         {"\"x\"", "\"a\" L align1", "\"b\" P", "\"c\" P align1", "\"d\" L", kEnd}},
        // Each P flushes, so a second one marks the element after the empty one as well.
        {"a<P><P>b", {"\"a\"", "\"\" P", "\"b\" P", kEnd}},
        {"a<BR>b", {"\"a\"", "\"b\" L", kEnd}},
        // The flush closes the element after "a " empty.
        {"a <br>b", {"\"a \"", "\"\"", "\"b\" L", kEnd}},
        {"a<BR CLEAR=ALL>b", {"\"a\"", "\"b\" L clear3", kEnd}},
        {"a<BR CLEAR=\"20 PIXELS\">b", {"\"a\"", "\"b\" L clear5/20", kEnd}},
        {"a<BR CLEAR=ALL X>b", {"\"a\"", "\"b\" L", kEnd}},
        {"a<BR X CLEAR=left>b", {"\"a\"", "\"b\" L clear1", kEnd}},
        // A rule is a centred paragraph of its own with one empty element after it; the text
        // after it begins a new paragraph in the alignment before it.
        {"a<HR>b",
         {"\"a\"", "\"\" para=HR P rule1x100% align1", "\"\" para=HR align1", "\"b\" P", kEnd}},
        {"<P ALIGN=right>a<HR ALIGN=left>b",
         {"\"\"", "\"a\" P align2", "\"\" para=HR P rule1x100%", "\"\" para=HR", "\"b\" P align2",
          "\"\" P clear3 align2"}},
        {"<B>a<HR SIZE=3 WIDTH=50% NOSHADE>b</B>c",
         {"\"\"", "\"a\" [b]", "\"\" [b] para=HR P rule3x50%,flat align1",
          "\"\" [b] para=HR align1", "\"b\" [b] P", "\"c\"", kEnd}},
        {"a<HR CLEAR=all>b",
         {"\"a\"", "\"\" para=HR P rule1x100% clear3 align1", "\"\" para=HR align1", "\"b\" P",
          kEnd}},
        {"a<HR CLEAR=all SIZE=2>b",
         {"\"a\"", "\"\" para=HR P rule2x100% align1", "\"\" para=HR align1", "\"b\" P", kEnd}},
    };
    return cases;
}

// The rule record that an HR tag makes.
struct RuleCase {
    std::string attributes;
    int size;
    int width;
    bool percent;
    bool noShade;
};

}  // namespace

TEST(ParagraphTagsTest, BreaksLandOnTheseElements) {
    for (const Case& c : BreakCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
        EXPECT_EQ(Access::FormatDepth(parse.Parser()), 0);
    }
}

TEST(ParagraphTagsTest, AnyCutGivesTheSameBreaks) {
    for (const Case& c : BreakCases()) {
        SCOPED_TRACE(c.text);
        ExpectSameAtEveryCut(c.text);
    }
}

TEST(ParagraphTagsTest, RuleAttributes) {
    const std::vector<RuleCase> cases = {
        {"", 1, 100, true, false},
        {" WIDTH=50% SIZE=4 NOSHADE", 4, 50, true, true},
        {" width=300", 1, 300, false, false},
        {" WIDTH=\"300 \"", 1, 300, false, false},
        // Without "%" the width counts in pixels even when the number is not taken.
        {" WIDTH=0", 1, 100, false, false},
        {" WIDTH=wide", 1, 100, false, false},
        {" WIDTH=-20", 1, 100, false, false},
        {" WIDTH=0%", 1, 100, true, false},
        {" WIDTH=1", 1, 1, false, false},
        {" WIDTH=99999999999", 1, INT_MAX, false, false},
        {" SIZE=1", 1, 100, true, false},
        {" SIZE=0", 1, 100, true, false},
        {" SIZE=-4", 1, 100, true, false},
        {" SIZE=2", 2, 100, true, false},
        {" SIZE=thick", 1, 100, true, false},
        {" NOSHADE SIZE=5", 5, 100, true, true},
        {" SIZE=5 SIZE=1", 5, 100, true, false},
        {" COLOR=red NOSHADE", 1, 100, true, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        SyncParse parse;
        parse.Run("a<HR" + c.attributes + ">b");
        const CLayoutElement* rule = nullptr;
        int n = parse.Host().m_pool.UsedCount();
        for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
             pos = pos->next, --n)
            if (CElementPool::ElementAt(pos)->m_props.IsRule()) {
                ASSERT_EQ(rule, nullptr);
                rule = CElementPool::ElementAt(pos);
            }
        ASSERT_NE(rule, nullptr);
        const auto* info = dynamic_cast<const CRuleInfo*>(rule->m_props.Object());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_size, c.size);
        EXPECT_EQ(info->m_width, c.width);
        EXPECT_EQ(info->m_percent, c.percent);
        EXPECT_EQ(info->m_noShade, c.noShade);
        EXPECT_EQ(rule->m_props.ParaStyle(), parse.Host().m_para.FindById(kStyleHR));
    }
}

TEST(ParagraphTagsTest, RuleRecordGoesWithItsElement) {
    SyncParse parse;
    parse.Run("<HR><HR>");
    std::vector<const CRuleInfo*> rules;
    int n = parse.Host().m_pool.UsedCount();
    for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
         pos = pos->next, --n)
        if (CElementPool::ElementAt(pos)->m_props.IsRule())
            rules.push_back(
                dynamic_cast<const CRuleInfo*>(CElementPool::ElementAt(pos)->m_props.Object()));
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NE(rules[0], rules[1]);
    // The next document reuses the elements, and the rules of the old one go with them.
    parse.Run("so many words that every element of the first document is used again");
    for (const CRuleInfo* rule : rules) EXPECT_FALSE(platform::TagCheck(rule));
}

TEST(ParagraphTagsTest, IdNamesTheElementAfterTheTag) {
    for (const std::string tag : {"P", "HR"}) {
        SCOPED_TRACE(tag);
        SyncParse parse;
        parse.Run("a<" + tag + " ID=here>b");
        POSITION node = parse.Host().m_anchors.FindAnchor("here");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(CElementPool::ElementAt(node)->m_seq, 1);
        EXPECT_EQ(parse.Parser().CurrentId(), "here");
        EXPECT_EQ(parse.Host().m_anchors.FindAnchor("HERE"), nullptr);
    }
    // Without an anchor list the ID is still read.
    SyncParse parse;
    parse.Host().m_withAnchors = false;
    parse.Run("<P ID=x LANG=en CLASS=c>t");
    EXPECT_EQ(parse.Parser().CurrentId(), "x");
    EXPECT_EQ(parse.Parser().CurrentLang(), "en");
    EXPECT_EQ(parse.Parser().CurrentClass(), "c");
}
