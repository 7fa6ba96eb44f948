// The tags that act on the main frame: FRAMESET, FRAME, NOFRAMES, BANNER, LINK, ISINDEX and
// BGSOUND, against a fake frame that records every request in the order it came, with what the
// record held while the frame handled it. Also each text cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "base/url.h"
#include "parser_test_access.h"
#include "platform/message_bus.h"
#include "view/frameset_request.h"
#include "view/isindex_request.h"

using parser_test::FakeHost;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;

namespace {

std::string Text(const char* p) {
    return p ? "'" + std::string(p) + "'" : "null";
}

class RecordingFrame : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_FRAMESET) {
            const auto* r = reinterpret_cast<const CFramesetRequest*>(msg.lParam);
            std::string line = msg.wParam != CFramesetRequest::kRecord ? "fit" : Describe(r);
            m_lines.push_back(line);
        } else if (msg.id == WM_QOR_SETTOOLBAR) {
            m_lines.push_back("button " + std::to_string(msg.wParam) + " " +
                              Text(reinterpret_cast<const char*>(msg.lParam)));
        } else if (msg.id == WM_QOR_SETISINDEX) {
            const auto* r = reinterpret_cast<const CIsIndexRequest*>(msg.lParam);
            m_lines.push_back("isindex " + Text(r->action) + " " + Text(r->prompt));
        }
        return 0;
    }
    std::string Describe(const CFramesetRequest* r) const {
        if (!r || !r->IsValid()) return "invalid record";
        std::string s;
        if (r->sender != m_host) s = "(other sender) ";
        switch (r->kind) {
            case CFramesetRequest::kBegin:
                return s + "begin " + Text(r->rows) + " " + Text(r->columns);
            case CFramesetRequest::kEnd:
                return s + "end";
            case CFramesetRequest::kFrame:
                return s + "frame " + Text(r->source) + " " + Text(r->name) + " " +
                       std::to_string(r->marginWidth) + " " + std::to_string(r->marginHeight) +
                       " " + std::to_string(r->noResize) + std::to_string(r->second);
            case CFramesetRequest::kPutView:
                return s + "put " + (r->view == m_host ? "self" : "other") + " " +
                       std::to_string(r->row) + "," + std::to_string(r->column);
            case CFramesetRequest::kHtmlText:
                return s + "text '" + std::string(r->text, r->textLength) + "' " +
                       Text(r->baseUrl) + " " + std::to_string(r->row) + "," +
                       std::to_string(r->column);
            default:
                return s + "kind " + std::to_string(r->kind);
        }
    }
    const IParserHost* m_host = nullptr;
    Lines m_lines;
};

// The texts of the page's elements that hold any.
Lines Texts(FakeHost& host) {
    Lines out;
    int n = host.m_pool.UsedCount();
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
        const std::string text(CElementPool::ElementAt(pos)->m_props.m_text);
        if (!text.empty()) out.push_back(text);
    }
    return out;
}

struct Case {
    std::string text;
    Lines requests;
    Lines page;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"<FRAMESET ROWS=\"30%, *\" COLS=50,50><FRAME SRC=a.html NAME=top MARGINWIDTH=5 "
         "MARGINHEIGHT=6 NORESIZE><FRAME SRC=\"b&amp;c.html\"></FRAMESET>",
         {"begin '30%, *' '50,50'", "frame 'a.html' 'top' 5 6 10", "frame 'b&c.html' '' 0 0 00",
          "end"},
         {}},
        // Two sets begun before any frame: the frame set decides the nesting, the parser only
        // keeps the order.
        {"<FRAMESET COLS=*,*><FRAMESET><FRAME SRC=x>",
         {"begin '' '*,*'", "begin '' ''", "frame 'x' '' 0 0 00"},
         {}},
        // A tag does not end a word.
        {"a</FRAMESET>b", {"end"}, {"ab"}},
        // NOFRAMES content never shows, with or without a frame set; without its end tag
        // nothing is swallowed.
        {"a<NOFRAMES>hidden <B>x</B></NOFRAMES>b", {}, {"ab"}},
        {"a <noframes></NoFrames>b", {}, {"a ", "b"}},
        {"a<NOFRAMES>shown <B>x</B>", {}, {"ashown ", "x"}},
        // A banner: an automatic row for its text above the document's own view.
        {"<BANNER ID=b>Top &amp; news</BANNER>rest",
         {"begin 'A,*' ''", "frame 'file:///' '' 0 0 00",
          "text 'Top &amp; news' 'http://h/page.html' 1,1", "end", "put self 2,1"},
         {"rest"}},
        // Without its end tag, or empty, a banner is ordinary content.
        {"<BANNER>Top news", {}, {"Top ", "news"}},
        {"<BANNER></BANNER>x", {}, {"x"}},
        // LINK: the relations in any case; others and none have no button and send nothing
        // (the frame's handler does nothing for them).
        {"<LINK REL=next HREF=b.htm><LINK REL=HOME HREF=h><LINK REL=toc HREF=t>"
         "<LINK REL=Index HREF=i><LINK REL=glossary HREF=g><LINK REL=copyright HREF=c>"
         "<LINK REL=up HREF=u><LINK REL=PREVIOUS HREF=p><LINK REL=help HREF=?>"
         "<LINK REL=bookMark HREF=m><LINK REL=stylesheet HREF=s.css><LINK HREF=n>Text",
         {"button 242 'b.htm'", "button 236 'h'", "button 237 't'", "button 238 'i'",
          "button 239 'g'", "button 240 'c'", "button 241 'u'", "button 243 'p'", "button 244 '?'",
          "button 245 'm'"},
         {"Text"}},
        // REL=Banner loads the resolved URL into the banner's pane.
        {"<LINK REL=banner HREF=ban.html>x",
         {"begin 'A,*' ''", "frame 'http://h/ban.html' '' 0 0 00", "end", "put self 2,1"},
         {"x"}},
        {"<ISINDEX PROMPT=\"Find &amp; go:\" HREF=/search><ISINDEX>",
         {"isindex '/search' 'Find & go:'", "isindex '' ''"},
         {}},
        {"a<BGSOUND SRC=x.wav LOOP=2>b", {}, {"ab"}},
    };
    return cases;
}

class FramesetTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        // The parse runs on this thread, which is the UI thread: every Send is handled at once.
        platform::MessageBus::Instance().BindUiThread({});
        m_frame = std::make_unique<RecordingFrame>();
    }
    void TearDown() override {
        m_frame.reset();
        platform::MessageBus::Instance().ResetForTests();
    }
    // Parses the text arriving in the given pieces; the requests and the page's texts.
    std::pair<Lines, Lines> Run(const std::string& text, std::vector<std::size_t> cuts = {},
                                bool printing = false) {
        SyncParse parse;
        parse.Host().m_documentUrl = &m_base;
        parse.Host().m_frame = m_frame->Handle();
        parse.Host().m_printing = printing;
        m_frame->m_host = &parse.Host();
        m_frame->m_lines.clear();
        parse.Run(text, std::move(cuts));
        return {m_frame->m_lines, Texts(parse.Host())};
    }
    CUrl m_base{nullptr, "http://h/page.html"};
    std::unique_ptr<RecordingFrame> m_frame;
};

}  // namespace

TEST_F(FramesetTagsTest, TagsSendTheirRequestsInOrderAndShowOnlyThePage) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.text);
        const auto [requests, page] = Run(c.text);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(page, c.page);
    }
}

TEST_F(FramesetTagsTest, AnyCutGivesTheSameRequestsAndPage) {
    for (const Case& c : Cases()) {
        if (c.text.size() > 64) continue;
        SCOPED_TRACE(c.text);
        const auto whole = Run(c.text);
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            SCOPED_TRACE(cut);
            ASSERT_EQ(Run(c.text, {cut}), whole);
        }
        std::vector<std::size_t> bytes;
        for (std::size_t i = 1; i < c.text.size(); ++i) bytes.push_back(i);
        EXPECT_EQ(Run(c.text, bytes), whole);
    }
}

TEST_F(FramesetTagsTest, IsIndexWhilePrintingLeavesTheSearchBarAlone) {
    const auto [requests, page] = Run("<ISINDEX PROMPT=p>x<LINK REL=next HREF=n>", {}, true);
    EXPECT_EQ(requests, (Lines{"button 242 'n'"}));
    EXPECT_EQ(page, (Lines{"x"}));
}

TEST_F(FramesetTagsTest, WithoutAFrameNothingIsSentAndTheTagsStillLeaveThePage) {
    SyncParse parse;
    parse.Host().m_documentUrl = &m_base;
    parse.Run(
        "<FRAMESET ROWS=*><FRAME SRC=a></FRAMESET><BANNER>b</BANNER><ISINDEX>"
        "<LINK REL=next HREF=n>c");
    EXPECT_EQ(Texts(parse.Host()), (Lines{"c"}));
}
