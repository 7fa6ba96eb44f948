// The A tag: link colours for plain, visited and cached targets, the target kept as written,
// named anchors (NAME and ID, the same node renamed, names compared with case), links that
// follow each other, an end tag without a link, and the 3-D link frames opened and closed at the
// link's first and last element; each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/url.h"
#include "parser_test_access.h"

using parser_test::ExpectSameAtEveryCut;
using parser_test::FakeHost;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;
using Access = CHtmlParserTestAccess;

namespace {

const std::string kEnd = "\"\" P clear3";

// The colour of the element with the text.
std::int32_t ColourOf(SyncParse& parse, const std::string& text) {
    int n = parse.Host().m_pool.UsedCount();
    for (POSITION pos = parse.Host().m_pool.List()->GetHeadPosition(); pos && n > 0;
         pos = pos->next, --n) {
        const CLayoutElement* e = CElementPool::ElementAt(pos);
        if (e->m_props.m_text == text) return e->m_props.FontStyle()->GetColour();
    }
    ADD_FAILURE() << "no element " << text;
    return -2;
}

}  // namespace

TEST(AnchorTagsTest, LinkColourFollowsWhatIsKnownOfTheTarget) {
    struct Case {
        const char* name;
        bool visited;
        bool cached;
        ColorRef colour;
    };
    FakeHost colours;
    const std::vector<Case> cases = {
        {"plain", false, false, colours.m_linkColour},
        {"visited", true, false, colours.m_visitedColour},
        {"cached", false, true, colours.m_cachedColour},
        // The cache is asked last and wins.
        {"visited and cached", true, true, colours.m_cachedColour},
    };
    for (bool withBase : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withBase ? " with base" : ""));
            CUrl base(nullptr, "http://host/dir/page.html");
            // Looked up resolved against the document; without one as written.
            const std::string key = withBase ? "http://host/dir/x.html" : "x.html";
            SyncParse parse;
            if (withBase) parse.Host().m_documentUrl = &base;
            if (c.visited) parse.Host().m_visited.insert(key);
            if (c.cached) parse.Host().m_cached.insert(key);
            parse.Run("a <A HREF=x.html>see</A> b");
            EXPECT_EQ(ColourOf(parse, "see "), std::int32_t(c.colour));
            // The target stays as written, for the view to resolve when it is followed.
            EXPECT_TRUE(parse.InlineElements()[3].ends_with(" ->x.html"));
            EXPECT_EQ(ColourOf(parse, "b"),
                      parse.Host().m_font.FindById(kStyleStandard)->GetColour());
        }
    }
}

TEST(AnchorTagsTest, LinkColourFollowsTheDocumentsBaseFromOneParseToTheNext) {
    // The same parser (and its thread) parses one document after the other; a target named
    // before is looked up against the base of the document being parsed, not the one before.
    FakeHost colours;
    CUrl base(nullptr, "http://one/dir/page.html");
    SyncParse parse;
    parse.Host().m_documentUrl = &base;
    parse.Host().m_visited.insert("http://two/x.html");
    const std::string text = "a <A HREF=x.html>see</A> b <A HREF=x.html>again</A>";
    parse.Run(text);
    EXPECT_EQ(ColourOf(parse, "see "), std::int32_t(colours.m_linkColour));
    EXPECT_EQ(ColourOf(parse, "again"), std::int32_t(colours.m_linkColour));

    base.Resolve("http://two/page.html");
    parse.Run(text);
    EXPECT_EQ(ColourOf(parse, "see "), std::int32_t(colours.m_visitedColour));
    EXPECT_EQ(ColourOf(parse, "again"), std::int32_t(colours.m_visitedColour));

    // A base without a scheme of its own takes the main document's, which can change between
    // documents too.
    CUrl mainDoc(nullptr, "ftp://three/index.html");
    CUrl::SetMainDocumentUrlHook([&mainDoc] { return &mainDoc; });
    CUrl relative(nullptr);
    relative.m_url = "sub/page.html";
    parse.Host().m_documentUrl = &relative;
    const std::string first = CUrl(&relative, "x.html").m_url;
    ASSERT_TRUE(first.starts_with("ftp:")) << first;
    parse.Host().m_cached.insert(first);
    parse.Run(text);
    EXPECT_EQ(ColourOf(parse, "see "), std::int32_t(colours.m_cachedColour));
    mainDoc.Resolve("gopher://four/index.html");
    parse.Run(text);
    EXPECT_EQ(ColourOf(parse, "see "), std::int32_t(colours.m_linkColour));
    CUrl::SetMainDocumentUrlHook(nullptr);
}

TEST(AnchorTagsTest, LinksAndTheirEnds) {
    struct Case {
        std::string text;
        Lines elements;
        int formatDepth;
    };
    const std::vector<Case> cases = {
        {"a <A HREF=x.html>see</A> b",
         {"\"a \"", "\"\"", "\"\"", "\"see \" [u,c800000] ->x.html", "\"b\"", kEnd},
         0},
        {"<A HREF=\"two words.html\">t</A>",
         {"\"\"", "\"\"", "\"t\" [u,c800000] ->two words.html", "\"\"", kEnd},
         0},
        // A new link ends the one before; only one pop happens at the end tag.
        {"<A HREF=a>1<A HREF=b>2</A>3",
         {"\"\"", "\"\"", "\"1\" [u,c800000] ->a", "\"\" [u,c800000] ->a", "\"2\" [u,c800000] ->b",
          "\"3\" [u,c800000]", "\"\" [u,c800000] P clear3"},
         1},
        // An A without HREF leaves an open link open.
        {"<A HREF=a>1<A NAME=n>2</A>3",
         {"\"\"", "\"\"", "\"1\" [u,c800000] ->a", "\"2\" [u,c800000] ->a", "\"3\" [u,c800000]",
          "\"\" [u,c800000] P clear3", "anchors 1"},
         1},
        // An end tag without a link pops anyway and ends nothing else.
        {"x</A>y", {"\"x\"", "\"y\"", kEnd}, 0},
        {"<A HREF=\"\">e</A>", {"\"\"", "\"e\"", "\"\"", kEnd}, 0},
        // Phrase and font tags inside a link keep its colour and underline.
        {"<A HREF=l><B>b</B></A>",
         {"\"\"", "\"\"", "\"\" [u,c800000] ->l", "\"b\" [b,u,c800000] ->l", "\"\" [u,c800000] ->l",
          "\"\"", kEnd},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
        EXPECT_EQ(Access::FormatDepth(parse.Parser()), c.formatDepth);
        ExpectSameAtEveryCut(c.text);
    }
}

TEST(AnchorTagsTest, NamedAnchors) {
    SyncParse parse;
    parse.Run("a<A NAME=top>b</A> <A ID=i NAME=n>c</A><A NAME=n>d</A><A NAME=\"\">e</A>");
    CQorAnchorList& anchors = parse.Host().m_anchors;
    // The anchor names the element after the tag.
    POSITION top = anchors.FindAnchor("top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(CElementPool::ElementAt(top)->m_props.m_text, "b ");
    EXPECT_EQ(anchors.FindAnchor("Top"), nullptr);
    // ID and NAME on one tag name the same node: the later name is the one found.
    EXPECT_EQ(anchors.FindAnchor("i"), nullptr);
    POSITION n = anchors.FindAnchor("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(CElementPool::ElementAt(n)->m_props.m_text, "c");
    EXPECT_EQ(anchors.GetCount(), 3u);
    EXPECT_EQ(parse.Parser().CurrentId(), "");

    // Without an anchor list names are dropped, and nothing else changes.
    SyncParse without;
    without.Host().m_withAnchors = false;
    without.Run("a<A NAME=top>b</A>");
    SyncParse with;
    with.Run("a<A NAME=top>b</A>");
    Lines expected = with.InlineElements();
    expected.pop_back();
    EXPECT_EQ(without.InlineElements(), expected);
}

TEST(AnchorTagsTest, LinkFramesInsteadOfUnderlining) {
    struct Case {
        const char* name;
        LinkBoxStyle boxes;
        bool withFrames;
        std::string text;
        Lines elements;
    };
    const LinkBoxStyle raised{true, false, 0, 0};
    const std::vector<Case> cases = {
        // The frame runs from the element with the first word to the one with the last.
        {"raised",
         raised,
         true,
         "a <A HREF=x>see it</A> b",
         {"\"a \"", "\"\"", "\"\"", "\"see \" [c800000] ->x", "\"it \" [c800000] ->x", "\"b\"",
          kEnd, "frame 3-4"}},
        {"sunken",
         {true, true, 0, 0},
         true,
         "<A HREF=x>s</A>",
         {"\"\"", "\"\"", "\"s\" [c800000] ->x", "\"\"", kEnd, "frame 2-2 sunken"}},
        {"inverted",
         {true, false, 2, 0x123456},
         true,
         "<A HREF=x>s</A>",
         {"\"\"", "\"\"", "\"s\" [c800000] ->x", "\"\"", kEnd, "frame 2-2 invert"}},
        {"filled",
         {true, false, 1, 0x123456},
         true,
         "<A HREF=x>s</A>",
         {"\"\"", "\"\"", "\"s\" [c800000] ->x", "\"\"", kEnd, "frame 2-2 fill123456"}},
        // A link that follows an open one closes its frame where the new one begins.
        {"following",
         raised,
         true,
         "<A HREF=a>1<A HREF=b>2</A>",
         {"\"\"", "\"\"", "\"1\" [c800000] ->a", "\"\" [c800000] ->a", "\"2\" [c800000] ->b",
          "\"\" [c800000]", "\"\" [c800000] P clear3", "frame 2-3", "frame 4-4"}},
        // An end tag without a link closes no frame.
        {"unmatched end",
         raised,
         true,
         "<A HREF=a>1</A></A>",
         {"\"\"", "\"\"", "\"1\" [c800000] ->a", "\"\"", "\"\"", kEnd, "frame 2-2"}},
        // A phrase inside a link box is still underlined.
        {"phrase",
         raised,
         true,
         "<A HREF=x><EM>e</EM></A>",
         {"\"\"", "\"\"", "\"\" [c800000] ->x", "\"e\" EM [u,c800000] ->x", "\"\" [c800000] ->x",
          "\"\"", kEnd, "frame 2-4"}},
        // Without frames to draw links are underlined whatever the settings say.
        {"no frames",
         raised,
         false,
         "<A HREF=x>s</A>",
         {"\"\"", "\"\"", "\"s\" [u,c800000] ->x", "\"\"", kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&](FakeHost& host) {
            host.m_boxes = c.boxes;
            host.m_withFrames = c.withFrames;
        };
        SyncParse parse;
        prepare(parse.Host());
        parse.Run(c.text);
        EXPECT_EQ(parse.InlineElements(), c.elements);
        EXPECT_EQ(parse.Host().m_frames.Depth(), 0);
        ExpectSameAtEveryCut(c.text, prepare);
    }
}
