// The document-level tags: what TITLE, BASE, BODY, META and STYLE ask of the view and the
// document (and that they put nothing into the page), their end tags missing or at the very end,
// entities in a title, a frame's title, BODY with BodyTag off, the background picture found or
// queued, the META refresh table; each text also cut into arrivals at every byte.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../support/fake_image_services.h"
#include "parser_test_access.h"
#include "view/meta_refresh.h"

using imagetest::FakeServices;
using imagetest::MakeDib;
using parser_test::ExpectSameAtEveryCut;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;

namespace {

struct Case {
    std::string text;
    Lines calls;     // what the host was asked, in order
    Lines elements;  // the page's elements
};

const std::string kEnd = "\"\" w0 P clear3";
// The element that the end of a document closes when no word came before it.
const std::string kEmpty = "\"\" w0";

// Without an image list or a fetch queue.
const std::vector<Case>& DocumentCases() {
    static const std::string longTitle(300, 't');
    static const std::vector<Case> cases = {
        {"<TITLE>Start</TITLE>x", {"title 'Start'"}, {"\"x\" w6", kEnd}},
        {"<title lang=de>Start</Title>", {"title 'Start'"}, {kEmpty, kEnd}},
        {"<TITLE>" + longTitle + "</TITLE>x",
         {"title '" + longTitle.substr(0, 254) + "'"},
         {"\"x\" w6", kEnd}},
        // References are decoded into the title; an icon's name stays as written and no icon
        // comes into the page.
        {"<TITLE>A &amp; B&#33;&folder;&nosuch;</TITLE>",
         {"title 'A & B!&folder;&nosuch;'"},
         {kEmpty, kEnd}},
        {"<TITLE></TITLE>x", {"title ''"}, {"\"x\" w6", kEnd}},
        // Without its end tag the title is empty and nothing after the tag is swallowed.
        {"<TITLE>abc", {"title ''"}, {"\"abc\" w18", kEnd}},
        {"<TITLE>abc</TITLE", {"title ''"}, {"\"abc\" w18", kEnd}},
        {"<TITLE>a</TITLE><TITLE>b</TITLE>", {"title 'a'", "title 'b'"}, {kEmpty, kEnd}},
        {"<STYLE>\nUL {x}\n</STYLE>a", {"sheet >\nUL {x}\n"}, {"\"a\" w6", kEnd}},
        {"<STYLE TYPE=a>x</STYLE><STYLE>y</style>b",
         {"sheet  TYPE=a>x", "sheet >y"},
         {"\"b\" w6", kEnd}},
        {"<STYLE>abc", {"sheet "}, {"\"abc\" w18", kEnd}},
        // BASE: each non-empty HREF, resolved against the document's URL.
        {"<BASE HREF=\"\"><BASE X=1 HREF=/other/>", {"url http://h/other/"}, {kEmpty, kEnd}},
        // META: the attribute text as written goes to the header.
        {"<META NAME=author CONTENT=\"A &amp; B\">",
         {"header \nMeta: NAME=author CONTENT=\"A &amp; B\""},
         {kEmpty, kEnd}},
        {"<META HTTP-EQUIV=Refresh CONTENT=\"5; URL=next.html\">",
         {"header \nMeta: HTTP-EQUIV=Refresh CONTENT=\"5; URL=next.html\"", "refresh next.html"},
         {kEmpty, kEnd}},
        {"<META HTTP-EQUIV=\"refresh\" CONTENT=\"5;URL=next.html\">",
         {"header \nMeta: HTTP-EQUIV=\"refresh\" CONTENT=\"5;URL=next.html\"", "refresh next.html"},
         {kEmpty, kEnd}},
        // No ";", or "URL=" in another case, or before the ";": nothing is set.
        {"<META HTTP-EQUIV=Refresh CONTENT=5>",
         {"header \nMeta: HTTP-EQUIV=Refresh CONTENT=5"},
         {kEmpty, kEnd}},
        {"<META HTTP-EQUIV=Refresh CONTENT=\"5; url=x\">",
         {"header \nMeta: HTTP-EQUIV=Refresh CONTENT=\"5; url=x\""},
         {kEmpty, kEnd}},
        {"<META HTTP-EQUIV=Expires CONTENT=\"5; URL=x\">",
         {"header \nMeta: HTTP-EQUIV=Expires CONTENT=\"5; URL=x\""},
         {kEmpty, kEnd}},
        // BODY: the colours read over those in use; an unreadable one stays.
        {"<BODY BGCOLOR=#FF0000 TEXT=#FFFFFF>a",
         {"background none mode 0", "background none mode 0", "colours ff ffffff 800000 8000"},
         {"\"a\" w6", kEnd}},
        {"<BODY LINK=00ff00 VLINK=#1234567 ALIGN=CENTER>",
         {"background none mode 0", "background none mode 1", "colours c0c0c0 0 ff00 8000"},
         {kEmpty, kEnd}},
        // Without a fetch queue the background is shown at once: the placeholder, which the
        // painter takes for none. An empty BACKGROUND names no picture.
        {"<BODY BACKGROUND=\"\" ALIGN=stretch><BODY BACKGROUND=bg.gif ALIGN=stretch>",
         {"background none mode 0", "background none mode 2", "colours c0c0c0 0 800000 8000",
          "background none mode 0", "background picture mode 2", "repaint",
          "colours c0c0c0 0 800000 8000"},
         {kEmpty, kEnd}},
    };
    return cases;
}

class DocumentTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetImageServices(&m_services);
        CQorImgList::SetIdCounterForTests(0);
        CImageFetchQueue::SetMaxLoads(4);
        m_services.m_cache["http://h/cached.gif"] = MakeDib(8, 8);
    }
    void TearDown() override { SetImageServices(nullptr); }

    void Prepare(parser_test::FakeHost& host) { host.m_documentUrl = &m_base; }

    FakeServices m_services;
    CUrl m_base{nullptr, "http://h/page.html"};
};

using Owner = parser_test::ImageListOwner;

}  // namespace

TEST_F(DocumentTagsTest, TagsAskTheHostAndAddNothingToThePage) {
    for (const Case& c : DocumentCases()) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        Prepare(parse.Host());
        parse.Run(c.text);
        EXPECT_EQ(parse.Host().m_calls, c.calls);
        EXPECT_EQ(parse.BlockElements(), c.elements);
    }
}

TEST_F(DocumentTagsTest, AnyCutGivesTheSameCallsAndElements) {
    for (const Case& c : DocumentCases()) {
        // The long title's and the long attribute texts' cuts would say nothing that the short
        // ones do not: TITLE and STYLE wait for their text byte by byte in those too. The
        // references of a title are cut whatever its length.
        if (c.text.size() > 32 && c.text.find("&amp;") == std::string::npos) continue;
        SCOPED_TRACE(c.text);
        ExpectSameAtEveryCut(c.text, [this](parser_test::FakeHost& host) { Prepare(host); });
    }
}

TEST_F(DocumentTagsTest, AFramesTitleChangesNothingButIsConsumed) {
    SyncParse parse;
    parse.Host().m_mainDocument = false;
    parse.Run("<TITLE>Frame &amp; co</TITLE>x");
    EXPECT_TRUE(parse.Host().m_calls.empty());
    EXPECT_EQ(parse.BlockElements(), (Lines{"\"x\" w6", kEnd}));
}

TEST_F(DocumentTagsTest, BaseResolvesThePicturesAfterIt) {
    Owner owner(&m_base);
    SyncParse parse;
    Prepare(parse.Host());
    parse.Host().m_images = std::make_unique<CQorImgList>(&owner);
    parse.Run(
        "<IMG SRC=a.gif><BASE HREF=\"http://o/dir/\"><IMG SRC=b.gif><BASE HREF=../up/>"
        "<IMG SRC=c.gif>");
    EXPECT_EQ(parse.Host().m_calls, (Lines{"url http://o/dir/", "url http://o/up/"}));
    std::vector<std::string> urls;
    for (ImageId id = 100; id < 103; ++id)
        if (CImgListEl* r = parse.Host().m_images->FindById(id)) urls.push_back(r->m_url);
    EXPECT_EQ(urls, (Lines{"http://h/a.gif", "http://o/dir/b.gif", "http://o/up/c.gif"}));
}

TEST_F(DocumentTagsTest, BodyTagOffSkipsEverythingEvenItsAnchor) {
    SyncParse parse;
    Prepare(parse.Host());
    parse.Host().m_bodyTag = false;
    parse.Run("<BODY ID=top BGCOLOR=#FF0000 BACKGROUND=bg.gif>a");
    EXPECT_TRUE(parse.Host().m_calls.empty());
    EXPECT_EQ(parse.Host().m_anchors.GetCount(), 0);
}

TEST_F(DocumentTagsTest, TheBackgroundIsRecordOneShownOrQueuedWhateverAllImgsSays) {
    Owner owner(&m_base);
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        SyncParse parse;
        parser_test::FakeHost& host = parse.Host();
        Prepare(host);
        host.m_images = std::make_unique<CQorImgList>(&owner);
        host.m_withQueue = true;
        host.m_allImgs = false;
        const std::string url = cached ? "http://h/cached.gif" : "http://h/bg.gif";
        parse.Run("<BODY ID=top ALIGN=CENTER BACKGROUND=" + url.substr(9) + ">a");
        CImgListEl* record = host.m_images->FindById(kBackgroundImageId);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_url, url);
        EXPECT_EQ(host.m_anchors.GetCount(), 1);
        if (cached) {
            // Found in the image cache: shown at once, nothing fetched.
            EXPECT_EQ(host.m_calls, (Lines{"background none mode 0", "background picture mode 1",
                                           "repaint", "colours c0c0c0 0 800000 8000"}));
            EXPECT_TRUE(host.m_queue->FindIds(url).empty());
        } else {
            // Queued with request id 1 and its load taken at once, though AllImgs is off.
            EXPECT_EQ(host.m_calls, (Lines{"background none mode 0", "background none mode 1",
                                           "colours c0c0c0 0 800000 8000"}));
            EXPECT_EQ(host.m_queue->FindIds(url), (std::vector<int>{kBackgroundImageId}));
            EXPECT_EQ(host.m_queue->GetPendingCount(), 0);
        }
    }
}

TEST_F(DocumentTagsTest, TheRefreshDeadlineIsNowPlusTheDelay) {
    struct DelayCase {
        std::string content;
        long long delayMs;
    };
    const std::vector<DelayCase> cases = {
        {"5; URL=next.html", 5000},
        {"0;URL=x", 0},
        // A negative delay counts as 0, an endless one stops at the largest int of seconds.
        {"-30; URL=x", 0},
        {"99999999999999; URL=x", 1000LL * INT_MAX},
        {"soon; URL=x", 0},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.content);
        SyncParse parse;
        const long long before = CMetaRefresh::TickCount();
        parse.Run("<META HTTP-EQUIV=REFRESH CONTENT=\"" + c.content + "\">");
        const long long after = CMetaRefresh::TickCount();
        EXPECT_GE(parse.Host().m_refreshDeadline, before + c.delayMs);
        EXPECT_LE(parse.Host().m_refreshDeadline, after + c.delayMs);
    }
}
