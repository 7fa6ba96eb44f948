// The document's navigation with fakes for the frame, the view, the loader and the cache: the
// order of effects of a load, cache hits (anchor jumps, redisplay, plain text), mail links, opened
// files, saving and the header reader.
#include "app/html_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>

#include "app/header_value.h"
#include "base/app_services.h"
#include "base/mem.h"
#include "base/registered_messages.h"
#include "platform/message_bus.h"
#include "ui/history_list.h"

namespace {

using Log = std::vector<std::string>;

// Direct calls go into the common log, while posted messages are collected in lists of their own.
// A test can thus tell an effect that happened during LoadURL from one that waits for
// DispatchPending.
class FakeFrame : public platform::MessageTarget, public IFrameSink {
public:
    explicit FakeFrame(Log* log) : m_log(log) {}
    // The fake's own handle, so that messages posted to the frame arrive in OnMessage below.
    platform::TargetHandle FrameHandle() const override { return Handle(); }
    CQorHtmlDoc* GetMainDocument() const override { return m_main; }
    void ResetFrameSets() override { m_log->push_back("frame ResetFrameSets"); }
    void HideSearchBar() override { m_log->push_back("frame HideSearchBar"); }
    void ResetLinkToolBar() override { m_log->push_back("frame ResetLinkToolBar"); }
    void SetUrlFieldText(const std::string& url) override {
        m_log->push_back("frame SetUrlFieldText " + url);
    }
    void LoadNextImage(IDocView*) override { m_log->push_back("frame LoadNextImage"); }
    bool GetAllImgs() const override { return m_allImgs; }

    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_SETTITLE) {
            // The document pointer is only stored and compared, to show which document the caption
            // change was posted for.
            m_titlePosts.push_back(reinterpret_cast<CQorHtmlDoc*>(msg.lParam));
        } else if (msg.id == WM_QOR_DRAWSTATUSLINE) {
            // Read as the real handler does: lParam is the text.
            m_statusTexts.push_back(std::to_string(msg.wParam) + " " +
                                    reinterpret_cast<const char*>(msg.lParam));
        }
        return 0;
    }

    Log* m_log;
    // Decides which steps a navigation takes: a document that is not this one skips the search
    // bar, the URL field, the history and the caption.
    CQorHtmlDoc* m_main = nullptr;
    // With false, a cache hit must not ask for the next image.
    bool m_allImgs = true;
    std::vector<CQorHtmlDoc*> m_titlePosts;
    std::vector<std::string> m_statusTexts;
};

class FakeView : public IDocView {
public:
    explicit FakeView(Log* log) : m_log(log) {}
    void ResetColors() override { m_log->push_back("view ResetColors"); }
    void ResetPageState() override { m_log->push_back("view ResetPageState"); }
    void ClearImageList() override { m_log->push_back("view ClearImageList"); }
    void SetPlainText(bool on) override {
        m_log->push_back(std::string("view PlainText ") + (on ? "1" : "0"));
    }
    void SetSourceMode(bool on) override {
        m_log->push_back(std::string("view SourceMode ") + (on ? "1" : "0"));
    }
    void DropFetchQueue() override { m_log->push_back("view DropFetchQueue"); }
    void RewindElements() override { m_log->push_back("view RewindElements"); }
    void InvalidateAll() override { m_log->push_back("view InvalidateAll"); }
    void Redisplay() override { m_log->push_back("view Redisplay"); }
    // An unknown name returns false and leaves both outputs as they were; LoadURL then redisplays
    // the page instead of scrolling. The question itself is not logged.
    bool FindAnchor(const std::string& name, int* left, int* top) override {
        auto it = m_anchors.find(name);
        if (it == m_anchors.end()) return false;
        *left = it->second.first;
        *top = it->second.second;
        return true;
    }
    void ScrollTo(int x, int y) override {
        m_log->push_back("view ScrollTo " + std::to_string(x) + "," + std::to_string(y));
    }
    // The rendered text is the fixture's, prefixed by the quote flag it was asked with.
    bool ExportText(bool quote, char** buffer, long* length) override {
        // Stands for a view with nothing laid out: the export fails before a buffer is allocated,
        // so the caller has nothing to free.
        if (!m_hasElements) return false;
        const std::string text = (quote ? "Q:" : "") + m_text;
        *buffer = static_cast<char*>(MemAlloc(0, text.size() + 10));
        std::memcpy(*buffer, text.data(), text.size());
        *length = static_cast<long>(text.size());
        return true;
    }

    Log* m_log;
    // Anchor name to its left and top position in the page, as FindAnchor hands them out.
    std::map<std::string, std::pair<int, int>> m_anchors;
    bool m_hasElements = false;
    std::string m_text;
};

class FakeLoader : public IDocLoader {
public:
    explicit FakeLoader(Log* log) : m_log(log) {}
    // Nothing is ever delivered by this loader; tests put the data in themselves, as Visit does.
    // The log notes whether a view was passed, since data without one could not be shown.
    void StartDocumentLoad(const std::string& url, IDocument*, IDocView* view) override {
        m_log->push_back("loader StartDocumentLoad " + url + (view ? " view" : " noview"));
    }
    void StartLoad(const std::string& url, int requestId) override {
        m_log->push_back("loader StartLoad " + url + " " + std::to_string(requestId));
    }
    void StopLoad() override { m_log->push_back("loader StopLoad"); }
    bool IsBusy() const override { return true; }
    Log* m_log;
};

struct CachedDoc {
    std::string data, header, title;
    int x = 0, y = 0;
};

// Keyed by the URL without its fragment, as a document cache holds documents.
class FakeCache : public IDocCache {
public:
    explicit FakeCache(Log* log) : m_log(log) {}
    // A hit fills the document through its own setters before it returns, so text, header, title
    // and place are in the document when LoadURL goes on. A miss leaves the document untouched.
    // The question is logged in both cases, which gives the tests a fixed point in the order of
    // effects.
    bool Lookup(const std::string& url, IDocument* doc) override {
        m_log->push_back("cache Lookup " + url);
        auto it = m_docs.find(url.substr(0, url.rfind('#')));
        if (it == m_docs.end()) return false;
        doc->SetData(it->second.data.data(), it->second.data.size());
        doc->SetHeader(it->second.header);
        doc->SetTitleText(it->second.title);
        doc->SetScroll(it->second.x, it->second.y);
        return true;
    }
    // Not logged, unlike Lookup, so a mere question about a page leaves no trace in the expected
    // sequences.
    bool Contains(const std::string& url) override {
        return m_docs.count(url.substr(0, url.rfind('#'))) != 0;
    }
    Log* m_log;
    std::map<std::string, CachedDoc> m_docs;
};

// The history window stand-in: logs the history's changes into the common log, so that their
// place among the other effects shows.
class HistoryLog : public IHistoryObserver {
public:
    explicit HistoryLog(Log* log) : m_log(log) {}
    // The line carries the title and the address with a tab between them; index 0 is the newest
    // entry.
    void InsertLine(int index, const std::string& line) override {
        m_log->push_back("history insert " + std::to_string(index) + " " + line);
    }
    void DeleteLine(int index) override {
        m_log->push_back("history delete " + std::to_string(index));
    }
    void SelectLine(int index) override {
        m_log->push_back("history select " + std::to_string(index));
    }
    Log* m_log;
};

class HtmlDocTest : public ::testing::Test {
protected:
    // The bus is reset and bound before the frame, a message target, is created. The services come
    // last and are plain pointers to members of the fixture.
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        platform::MessageBus::Instance().BindUiThread({});
        RegisterQorMessages();
        m_frame = std::make_unique<FakeFrame>(&m_log);
        // The tested document is the main one unless a test puts another here.
        m_frame->m_main = &m_doc;
        m_doc.SetView(&m_view);
        auto loader = std::make_unique<FakeLoader>(&m_log);
        m_doc.SetLoader(std::move(loader));
        m_history.SetObserver(&m_historyLog);
        Services().history = &m_history;
        Services().docCache = &m_cache;
        Services().frame = m_frame.get();
    }
    // The global pointers are cleared and the observer is taken off first. Pending messages are
    // then delivered while the frame and the document they name still exist, and the bus is reset
    // before the members are destroyed.
    void TearDown() override {
        Services() = QorServices{};
        m_history.SetObserver(nullptr);
        platform::MessageBus::Instance().DispatchPending();
        platform::MessageBus::Instance().ResetForTests();
    }

    // Shows the page in the document (from the cache when it holds it) and forgets the effects.
    // The page that Visit("http://h/p.htm", "P", "Seite P") showed is still there, with the
    // history as it was and no title posted to the frame.
    void ExpectPageP(std::size_t historyCount) {
        // Valid only after Visit, which leaves the log empty. It is checked first, before the
        // dispatch below can cause anything new.
        EXPECT_TRUE(m_log.empty());
        EXPECT_EQ(m_doc.GetUrl(), "http://h/p.htm");
        EXPECT_EQ(m_doc.GetTitle(), "Seite P");
        EXPECT_EQ(m_doc.GetDataText(), "P");
        EXPECT_EQ(m_history.GetCount(), historyCount);
        // Without this dispatch the next check would pass even if a caption change were waiting in
        // the queue.
        platform::MessageBus::Instance().DispatchPending();
        EXPECT_TRUE(m_frame->m_titlePosts.empty());
    }

    // Plays a whole page load by hand: LoadURL navigates, then the data, the title and the history
    // entry follow, which the fake loader does not bring. When the cache holds the page, LoadURL
    // fills the document from it and the data given here replace that text.
    void Visit(const std::string& url, const std::string& data, const std::string& title) {
        m_doc.LoadURL(url);
        m_doc.SetData(data.data(), data.size());
        m_doc.SetTitle(title);
        // The address is taken from the document, so a relative one enters the history in its
        // resolved form.
        m_history.AddHistory(m_doc.GetUrl(), title, &m_doc.Scroll());  // the TITLE tag
        // The caption change is delivered before the lists are cleared; left in the queue, it
        // would turn up in the test as one of its own effects.
        platform::MessageBus::Instance().DispatchPending();
        m_log.clear();
        m_frame->m_titlePosts.clear();
    }

    // Declared first and so destroyed last, because the frame, view, cache, loader and history
    // observer all hold a pointer to it. The document stands at the end for the same reason: it
    // goes before the view it points to.
    Log m_log;
    CHistoryList m_history;
    HistoryLog m_historyLog{&m_log};
    FakeView m_view{&m_log};
    FakeCache m_cache{&m_log};
    std::unique_ptr<FakeFrame> m_frame;
    CQorHtmlDoc m_doc;
};

// What the view sees before the cache is asked, on a hit as well as on a miss: nothing of the old
// page, nor its plain text or source mode, may carry over.
const Log kViewResets = {"view ResetColors", "view ResetPageState", "view ClearImageList",
                         "view PlainText 0", "view SourceMode 0"};

// Joins the pieces in the order given, so an expected sequence can include the shared resets in
// its middle.
Log Concat(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST_F(HtmlDocTest, NewDocumentStartsAsFileRoot) {
    CQorHtmlDoc doc;
    EXPECT_EQ(doc.GetUrl(), "file:///");
    // There is no base until a page is loaded, and the data pointer is null rather than an empty
    // buffer.
    EXPECT_EQ(doc.GetUrlObject()->GetBase(), nullptr);
    EXPECT_EQ(doc.GetData(), nullptr);
    EXPECT_EQ(doc.GetLength(), 0);
}

TEST_F(HtmlDocTest, AUrlFromBaseLastsUntilTheNextNavigationButNotAMailLink) {
    m_doc.SetUrlFromBase("http://o/base/");
    EXPECT_EQ(m_doc.GetUrl(), "http://o/base/");
    EXPECT_TRUE(m_doc.UrlFromBase());
    // A mailto: link leaves the page as it is.
    m_doc.LoadURL("mailto:a@b");
    EXPECT_TRUE(m_doc.UrlFromBase());
    m_doc.LoadURL("next.htm");
    EXPECT_FALSE(m_doc.UrlFromBase());
    EXPECT_EQ(m_doc.GetUrl(), "http://o/base/next.htm");
}

TEST_F(HtmlDocTest, MetaLinesFollowTheResponseHeaderOfTheirLastParse) {
    m_doc.SetHeader("HTTP/1.0 200 OK");
    // The number names the parse a line belongs to: lines with the same number add up.
    m_doc.AppendMetaLine("\nMeta: A", 1);
    m_doc.AppendMetaLine("\nMeta: B", 1);
    // The end of the load stores the response header: the lines stay behind it.
    m_doc.SetHeader("HTTP/1.0 200 OK\r\nX: y");
    EXPECT_EQ(m_doc.GetHeader(), "HTTP/1.0 200 OK\r\nX: y\nMeta: A\nMeta: B");
    // The page parsed again gives its lines once.
    m_doc.AppendMetaLine("\nMeta: A", 2);
    EXPECT_EQ(m_doc.GetHeader(), "HTTP/1.0 200 OK\r\nX: y\nMeta: A");
    // A navigation clears the response header and the meta lines together.
    m_doc.LoadURL("http://h/other.htm");
    EXPECT_EQ(m_doc.GetHeader(), "");
}

TEST_F(HtmlDocTest, CacheMissRunsItsStepsInOrder) {
    Visit("http://h/dir/a.htm", "<p>A", "Seite A");
    // Set after Visit has made its history entry, so 40 can reach the history only by the step
    // that records the page on leaving it.
    m_doc.SetScroll(3, 40);

    // 0 means that the page was not shown from the cache; a load was started instead.
    EXPECT_EQ(m_doc.LoadURL("b.htm"), 0);
    const std::string b = "http://h/dir/b.htm";
    EXPECT_EQ(m_log,
              Concat({{"frame ResetFrameSets", "frame HideSearchBar", "frame ResetLinkToolBar",
                       // the document being left, with its place, before the URL field changes
                       "history select 0", "frame SetUrlFieldText " + b},
                      kViewResets,
                      {"cache Lookup " + b, "history insert 0 Unbekannter Titel\t" + b,
                       "history select 0", "view DropFetchQueue", "view RewindElements",
                       "view InvalidateAll", "loader StartDocumentLoad " + b + " view"}}));
    EXPECT_EQ(m_doc.GetUrl(), b);
    EXPECT_EQ(m_doc.GetTitle(), "Unbekannter Titel");
    // The place 3,40 of the old page must not carry over to the new one.
    EXPECT_EQ(m_doc.Scroll().x, 0);
    EXPECT_EQ(m_doc.Scroll().y, 0);
    EXPECT_TRUE(m_doc.GetHeader().empty());

    auto entries = m_history.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_url, b);
    EXPECT_EQ(entries[0].m_title, "Unbekannter Titel");
    // The entry left behind keeps its title and now has the place the reader had reached, which a
    // return to the page needs.
    EXPECT_EQ(entries[1].m_url, "http://h/dir/a.htm");
    EXPECT_EQ(entries[1].m_title, "Seite A");
    EXPECT_EQ(entries[1].m_scroll.y, 40);

    // The caption change is posted, with the document, and reaches the frame on dispatch.
    EXPECT_TRUE(m_frame->m_titlePosts.empty());
    // The caption change waits in the queue until here, so a frame cannot react while LoadURL is
    // still changing the document.
    platform::MessageBus::Instance().DispatchPending();
    ASSERT_EQ(m_frame->m_titlePosts.size(), 1u);
    EXPECT_EQ(m_frame->m_titlePosts[0], &m_doc);
}

TEST_F(HtmlDocTest, DocumentWithoutDataIsNotRecordedWhenLeft) {
    EXPECT_EQ(m_doc.LoadURL("http://h/first.htm"), 0);
    // Only the new URL entered the history, not the empty "file:///" document.
    ASSERT_EQ(m_history.GetCount(), 1u);
    EXPECT_EQ(m_history.Entries()[0].m_url, "http://h/first.htm");
}

TEST_F(HtmlDocTest, FrameDocumentSkipsTheMainDocumentSteps) {
    CQorHtmlDoc other;
    // With another main document the tested one stands for a page inside a frame: its loads must
    // leave the window's controls and the history alone.
    m_frame->m_main = &other;
    EXPECT_EQ(m_doc.LoadURL("http://h/frame.htm"), 0);
    const std::string u = "http://h/frame.htm";
    EXPECT_EQ(m_log, Concat({kViewResets,
                             {"cache Lookup " + u, "view DropFetchQueue", "view RewindElements",
                              "view InvalidateAll", "loader StartDocumentLoad " + u + " view"}}));
    EXPECT_EQ(m_history.GetCount(), 0u);
    // Dispatched first, so that an empty list proves that no caption change was posted and not
    // just that none was delivered.
    platform::MessageBus::Instance().DispatchPending();
    EXPECT_TRUE(m_frame->m_titlePosts.empty());
}

TEST_F(HtmlDocTest, FragmentOfTheSameDocumentJumpsToTheAnchor) {
    // The cache must hold the page, because a jump within it is still answered through a lookup;
    // with a miss the loader would be started. The key has no fragment.
    m_cache.m_docs["http://h/p.htm"] = {"<a name=sec>", "HTTP/1.0 200 OK\r\n", "Seite P", 0, 0};
    Visit("http://h/p.htm", "<a name=sec>", "Seite P");
    // The jump goes to 8,170: the left position is kept and the top is 200 less 30, so that the
    // anchor does not touch the upper edge.
    m_view.m_anchors["sec"] = {8, 200};

    EXPECT_EQ(m_doc.LoadURL("#sec"), 1);
    const std::string u = "http://h/p.htm#sec";
    // The hit brings its title along, so the history line has "Seite P" and not the placeholder.
    // The view scrolls but gets no redisplay, and the fetch queue is not dropped.
    EXPECT_EQ(m_log,
              Concat({{"frame ResetFrameSets", "frame HideSearchBar", "frame ResetLinkToolBar",
                       "history select 0", "frame SetUrlFieldText " + u},
                      kViewResets,
                      {"cache Lookup " + u, "history insert 0 Seite P\t" + u, "history select 0",
                       "view ScrollTo 8,170", "frame LoadNextImage"}}));
    EXPECT_EQ(m_doc.GetUrl(), u);
    // The document stores the same place the view was scrolled to, so leaving the page records it.
    EXPECT_EQ(m_doc.Scroll().x, 8);
    EXPECT_EQ(m_doc.Scroll().y, 170);
    // The page and its anchor count as two entries, although the cache holds one document for
    // both.
    EXPECT_EQ(m_history.GetCount(), 2u);
    // Nothing was fetched and the caption stays.
    platform::MessageBus::Instance().DispatchPending();
    EXPECT_TRUE(m_frame->m_titlePosts.empty());
}

TEST_F(HtmlDocTest, CacheHitsThatRedisplay) {
    // load is the link followed from p.htm, header is what the cache holds for the page, plain
    // says whether the view must switch to plain text, and allImgs is the frame's answer to
    // GetAllImgs.
    struct Case {
        const char* name;
        const char* load;
        const char* header;
        bool plain;
        bool allImgs;
    };
    // The content type counts as plain text in any letter case, with a space behind it or without
    // a line end. A parameter such as charset makes it something else, and the page is then shown
    // as HTML. The image step varies independently of the type.
    const Case cases[] = {
        {"unknown fragment", "#nowhere", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", false,
         true},
        {"other document", "http://h/q.htm", "HTTP/1.0 200 OK\r\n", false, false},
        {"plain text", "http://h/q.htm", "HTTP/1.0 200 OK\r\ncontent-type: text/plain \r\n\r\n",
         true, true},
        {"plain text last line", "http://h/q.htm", "HTTP/1.0 200 OK\r\nCONTENT-TYPE:text/plain",
         true, false},
        {"plain with parameter", "http://h/q.htm",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=x\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_history.SetObserver(nullptr);
        // Both pages are stored anew with the header of this case, so it applies whether the link
        // leads to p.htm or to q.htm.
        m_cache.m_docs.clear();
        m_cache.m_docs["http://h/p.htm"] = {"P", c.header, "Seite P", 0, 0};
        m_cache.m_docs["http://h/q.htm"] = {"Q", c.header, "Seite Q", 5, 60};
        Visit("http://h/p.htm", "P", "Seite P");
        m_frame->m_allImgs = c.allImgs;
        // The observer was off while the starting page was set up; from here the history reports
        // into the log again.
        m_history.SetObserver(&m_historyLog);

        EXPECT_EQ(m_doc.LoadURL(c.load), 1);
        CUrl base(nullptr, "http://h/p.htm");
        CUrl expected(&base, c.load);
        Log tail;
        // Plain text must be switched on before the redisplay, or the view would lay the text out
        // as HTML.
        if (c.plain) tail.push_back("view PlainText 1");
        tail.push_back("view Redisplay");
        if (c.allImgs) tail.push_back("frame LoadNextImage");
        Log effects;  // what the view and the frame saw after the cache answered
        // Collected from the lookup on, because the resets before it are the same in each case.
        // History lines are left out, as they depend on the entries of the earlier cases.
        for (auto it = std::find(m_log.begin(), m_log.end(), "cache Lookup " + expected.m_url);
             it != m_log.end(); ++it)
            if (it->rfind("history", 0) != 0) effects.push_back(*it);
        // Guards begin() + 1 below, which would be invalid if the lookup had not been logged. That
        // first entry is the lookup itself and is skipped in the comparison.
        ASSERT_FALSE(effects.empty());
        EXPECT_EQ(Log(effects.begin() + 1, effects.end()), tail);
        EXPECT_EQ(m_doc.GetUrl(), expected.m_url);
        EXPECT_TRUE(m_history.IsVisited(expected.m_url));
        for (const std::string& l : m_log) {
            EXPECT_EQ(l.find("loader"), std::string::npos) << l;
            // q.htm is cached with the place 5,60, but a plain hit leaves the scrolling to the
            // redisplay; the view is not told a position.
            EXPECT_EQ(l.find("ScrollTo"), std::string::npos) << l;
        }
        m_log.clear();
    }
}

TEST_F(HtmlDocTest, MailtoWithoutMailDialogChangesNothing) {
    Visit("http://h/p.htm", "P", "Seite P");
    const std::size_t before = m_history.GetCount();
    // With no mail hook set the link is dropped with 0, and it is not handed to the loader either.
    EXPECT_EQ(m_doc.LoadURL("mailto:someone@example.org"), 0);
    ExpectPageP(before);
}

// The mail dialog gets the address behind the scheme, without a fragment, and its answer is
// LoadURL's; either way the page, its address, the history and the frame stay as they were.
TEST_F(HtmlDocTest, MailtoHandsTheAddressToTheMailDialogAndReturnsItsAnswer) {
    Visit("http://h/p.htm", "P", "Seite P");
    const std::size_t before = m_history.GetCount();
    struct Case {
        const char* url;
        int answer;
        const char* address;
    };
    // The answers differ between the cases, so a fixed return value would fail. The fragment
    // "#teil" is cut off, a query such as "?subject=Hallo" is passed on, and the scheme is
    // recognised in capitals too.
    const Case cases[] = {
        {"mailto:someone@example.org", 1, "someone@example.org"},
        {"mailto:someone@example.org#teil", 0, "someone@example.org"},
        {"MAILTO:a@b?subject=Hallo", 1, "a@b?subject=Hallo"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        // The hook belongs to the class and not to a document. The lambda refers to locals of this
        // turn of the loop, so it must be replaced or removed before anything else follows a mail
        // link.
        CQorHtmlDoc::SetMailHook([&](const std::string& to) {
            calls.push_back(to);
            return c.answer;
        });
        EXPECT_EQ(m_doc.LoadURL(c.url), c.answer) << c.url;
        // Exactly one call for each link, with the address as the sole argument.
        EXPECT_EQ(calls, std::vector<std::string>{c.address}) << c.url;
    }
    // Removed here because the hook outlives the fixture; a later test would otherwise call into
    // variables that are gone.
    CQorHtmlDoc::SetMailHook(nullptr);
    ExpectPageP(before);
    // ExpectPageP has already dispatched the queue, so an empty list means that no status text was
    // posted.
    EXPECT_TRUE(m_frame->m_statusTexts.empty());
}

TEST_F(HtmlDocTest, WithoutLoaderTheAddressIsPostedToTheStatusLine) {
    m_doc.SetLoader(nullptr);
    std::string url = "http://h/";
    url += std::string(300, 'x');  // a long text, to see the payload really travel
    EXPECT_EQ(m_doc.LoadURL(url), 0);
    for (const std::string& l : m_log) EXPECT_EQ(l.find("loader"), std::string::npos) << l;
    // Nothing may arrive during LoadURL; the text comes with the dispatch, when LoadURL has long
    // returned, so it cannot be a pointer to one of its locals.
    EXPECT_TRUE(m_frame->m_statusTexts.empty());
    platform::MessageBus::Instance().DispatchPending();
    EXPECT_EQ(m_frame->m_statusTexts, (std::vector<std::string>{"1 " + url}));
    // The navigation is completed even though no load could be started.
    EXPECT_EQ(m_doc.GetUrl(), url);
}

TEST_F(HtmlDocTest, WithoutViewOrServicesTheLoadStillStarts) {
    // Frame, history and cache are taken away at once; the loader stays, because it belongs to the
    // document. The log must hold the start alone, with no view and no lookup before it.
    Services() = QorServices{};
    m_doc.SetView(nullptr);
    EXPECT_EQ(m_doc.LoadURL("http://h/x.htm"), 0);
    EXPECT_EQ(m_log, (Log{"loader StartDocumentLoad http://h/x.htm noview"}));
    EXPECT_EQ(m_doc.GetUrl(), "http://h/x.htm");
}

TEST_F(HtmlDocTest, OpenedFilesBecomeFileUrls) {
    // The drive's colon becomes '|' and backslashes become slashes. Characters with a meaning in
    // an address are escaped, so "a b#1.htm" turns into "a%20b%231.htm" and the '#' cannot cut off
    // the rest of the name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\a.htm", "file:///C|/dir/a.htm"},
        {"d:/web/x:y.htm", "file:///d|/web/x:y.htm"},  // only the first ':' is the drive's
        {"/home/u/a.htm", "file:///home/u/a.htm"},
        {"/tmp/a b#1.htm", "file:///tmp/a%20b%231.htm"},  // a '#' in a name is no fragment
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(CQorHtmlDoc::FilePathToUrl(path), url) << path;

    EXPECT_TRUE(m_doc.OnOpenDocument("/home/u/a.htm"));
    EXPECT_EQ(m_doc.GetUrl(), "file:///home/u/a.htm");
    EXPECT_EQ(m_log.back(), "loader StartDocumentLoad file:///home/u/a.htm view");
    m_log.clear();
    // An empty path counts as success but starts no navigation.
    EXPECT_TRUE(m_doc.OnOpenDocument(""));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(HtmlDocTest, ReloadAndStopUseTheLoader) {
    Visit("http://h/p.htm", "P", "Seite P");
    // The reload is a document load: its data must come back to this document and view.
    m_doc.OnReload();
    // No cache lookup appears, since a hit would only bring back the old copy; there are no view
    // resets or history lines either, because the address does not change.
    EXPECT_EQ(m_log, (Log{"loader StartDocumentLoad http://h/p.htm view", "view Redisplay"}));
    m_log.clear();
    m_doc.StopLoading();
    EXPECT_EQ(m_log, (Log{"loader StopLoad"}));
}

TEST_F(HtmlDocTest, SaveWritesTheRawBytes) {
    // The length 7 is given because of the zero byte in the middle, at which a plain C string
    // would end after "<p>".
    const std::string bytes("<p>\0\xE4\r\n", 7);
    ASSERT_TRUE(m_doc.SetData(bytes.data(), bytes.size()));
    // The data are always followed by ten zero bytes.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m_doc.GetData()[bytes.size() + i], '\0');
    const std::string path = ::testing::TempDir() + "qor_html_doc_save.htm";
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    std::remove(path.c_str());
    // A directory that does not exist makes the save fail with false.
    EXPECT_FALSE(m_doc.OnSaveDocument(::testing::TempDir() + "no/such/dir/x.htm"));
}

// The result is empty when the file cannot be opened, so a missing file fails the comparison with
// the expected text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(HtmlDocTest, TextExportNeedsAViewDataAndElements) {
    char* buffer = nullptr;
    long length = 0;
    m_view.m_text = "Hallo";
    m_view.m_hasElements = true;
    // The view could export here, so the 0 is due to the missing data alone. The later cases
    // likewise take away one condition at a time.
    EXPECT_EQ(m_doc.ExportDocumentText(&buffer, &length, false), 0);  // no data yet
    ASSERT_TRUE(m_doc.SetData("<p>Hallo", 8));
    // The prefix "Q:" in the text proves that the quote flag reaches the view unchanged.
    ASSERT_EQ(m_doc.ExportDocumentText(&buffer, &length, true), 1);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "Q:Hallo");
    // The buffer belongs to the caller after an export that answered 1.
    MemFree(buffer);
    m_view.m_hasElements = false;
    EXPECT_EQ(m_doc.ExportDocumentText(&buffer, &length, false), 0);
    m_doc.SetView(nullptr);
    m_view.m_hasElements = true;
    EXPECT_EQ(m_doc.ExportDocumentText(&buffer, &length, false), 0);
    m_doc.SetView(&m_view);
}

TEST_F(HtmlDocTest, SaveAsTextWritesUnquotedAndAFailureKeepsTheOldFile) {
    const std::string path = ::testing::TempDir() + "qor_html_doc_text.txt";
    ASSERT_TRUE(m_doc.SetData("<p>x", 4));
    m_view.m_hasElements = true;
    m_view.m_text = "eins\r\nzwei";
    ASSERT_EQ(m_doc.SaveAsText(path), 1);
    // No "Q:" in front: the text is saved without quote marks, and its line ends are kept.
    EXPECT_EQ(ReadFile(path), "eins\r\nzwei");
    // Nothing to render: the file the user chose to overwrite stays byte for byte.
    m_view.m_hasElements = false;
    // The export has to succeed before the chosen file is touched; opening it for writing first
    // would already have emptied it.
    EXPECT_EQ(m_doc.SaveAsText(path), 0);
    EXPECT_EQ(ReadFile(path), "eins\r\nzwei");
    std::remove(path.c_str());
    EXPECT_EQ(m_doc.SaveAsText(path), 0);
    EXPECT_FALSE(std::ifstream(path).good());  // and none is made
}

TEST_F(HtmlDocTest, SaveAsWritesTheChosenTypeAndNamesTheRecentFile) {
    // A directory of its own, emptied before use, because files left by an earlier run would upset
    // the count of entries further down.
    const std::string dir = ::testing::TempDir() + "qor_html_doc_saveas/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    m_doc.SetUrlFromBase("http://h/dir/seite.html");
    m_doc.SetTitleText("Seitentitel");
    const std::string raw = "<p>Roh";
    ASSERT_TRUE(m_doc.SetData(raw.data(), raw.size()));
    m_view.m_hasElements = true;
    m_view.m_text = "Roh";
    std::vector<std::string> recent;
    m_doc.SetRecentFileHook([&](const std::string& p) { recent.push_back(p); });

    struct Case {
        const char* name;
        std::string chosen;  // relative to dir; empty: Cancel
        int type;
        bool ok;
        std::string written;  // relative to dir; empty: nothing
        std::string bytes;
    };
    // The type decides what is written and the extension only what the file is called: "d.html"
    // saved as text keeps its name but holds the rendered "Roh". Cancel counts as success, with
    // true and no file.
    const std::vector<Case> cases = {
        {"html gets its extension", "a", CQorHtmlDoc::kSaveHtml, true, "a.htm", raw},
        {"text gets its extension", "b", CQorHtmlDoc::kSaveText, true, "b.txt", "Roh"},
        {"all files write the raw data", "c", CQorHtmlDoc::kSaveAll, true, "c.htm", raw},
        {"a given extension stays", "d.html", CQorHtmlDoc::kSaveText, true, "d.html", "Roh"},
        {"cancel writes nothing", "", CQorHtmlDoc::kSaveHtml, true, "", ""},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the list afterwards holds the name from this save alone.
        recent.clear();
        std::string proposed, filter, extension;
        const bool ok = m_doc.OnFileSaveAs(
            [&](const std::string& p, const std::string& f, const std::string& e) {
                proposed = p;
                filter = f;
                extension = e;
                // An empty path is how the dialog reports Cancel, so the directory is put in front
                // only when a name was chosen.
                return CQorHtmlDoc::SaveChoice{c.chosen.empty() ? "" : dir + c.chosen, c.type};
            });
        EXPECT_EQ(ok, c.ok) << c.name;
        // The proposal comes from the last part of the address and is the same in each turn: a
        // finished save must not change the document's address.
        EXPECT_EQ(proposed, "seite.html") << c.name;
        EXPECT_EQ(filter,
                  "HTML Datei (*.htm)|*.htm|Text Datei (*.txt)|*.txt|"
                  "Qornet Datei (*.qor)|*.qor|Alle Dateien (*.*)|*.*")
            << c.name;
        EXPECT_EQ(extension, "htm") << c.name;
        if (c.written.empty()) {
            EXPECT_TRUE(recent.empty()) << c.name;
        } else {
            EXPECT_EQ(ReadFile(dir + c.written), c.bytes) << c.name;
            // The recent file is named with the extension that was added, as it exists on disk,
            // not as it was typed.
            EXPECT_EQ(recent, std::vector<std::string>{dir + c.written}) << c.name;
        }
    }
    // Four of the five cases write a file: a.htm, b.txt, c.htm and d.html.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              4);  // no temporary file is left behind
    // Saving under another name leaves the title alone.
    EXPECT_EQ(m_doc.GetTitle(), "Seitentitel");

    // A failed write reports it, keeps the chosen file as it was and names no recent file.
    WriteFile(dir + "alt.txt", "alter Inhalt");
    // With nothing to render the text export fails, which makes the save fail after the file was
    // chosen.
    m_view.m_hasElements = false;
    recent.clear();
    EXPECT_FALSE(
        m_doc.OnFileSaveAs([&](const std::string&, const std::string&, const std::string&) {
            return CQorHtmlDoc::SaveChoice{dir + "alt.txt", CQorHtmlDoc::kSaveText};
        }));
    EXPECT_EQ(ReadFile(dir + "alt.txt"), "alter Inhalt");
    EXPECT_TRUE(recent.empty());
    std::filesystem::remove_all(dir);
}

TEST(HtmlDocSaveNames, ProposedNamesExtensionsAndFilterIndexes) {
    // The name is what follows the last slash of the path, without the fragment. An address ending
    // in a slash has none, and the proposal is then empty.
    const std::pair<const char*, const char*> names[] = {
        {"http://h/dir/page.htm", "page.htm"},       {"http://h/dir/", ""},
        {"http://h/page.htm#teil", "page.htm"},      {"file:///home/u/a.txt", "a.txt"},
        {"http://h/suche.cgi?q=1", "suche.cgi?q=1"},  // the path as the URL object gives it
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(CQorHtmlDoc::ProposedFileName(url), name) << url;

    // An extension is added only when the last part of the path has no dot: "/t/a.b" stays,
    // "/t.d/a" becomes "/t.d/a.txt". The type for all files falls back on ".htm".
    const std::tuple<const char*, int, const char*> extensions[] = {
        {"/t/a", CQorHtmlDoc::kSaveHtml, "/t/a.htm"},
        {"/t/a", CQorHtmlDoc::kSaveText, "/t/a.txt"},
        {"/t/a", CQorHtmlDoc::kSaveAll, "/t/a.htm"},
        {"/t/a", CQorHtmlDoc::kSaveArchive, "/t/a.qor"},
        {"/t/a.b", CQorHtmlDoc::kSaveText, "/t/a.b"},
        {"/t.d/a", CQorHtmlDoc::kSaveText, "/t.d/a.txt"},  // a dot in the directory is no extension
    };
    for (const auto& [path, type, want] : extensions)
        EXPECT_EQ(CQorHtmlDoc::WithExtension(path, type), want) << path << " " << type;

    // The index follows the order of the filter string: HTML, text, archive, all files. An index
    // outside it, such as 7, counts as HTML.
    EXPECT_EQ(CQorHtmlDoc::SaveTypeOfFilterIndex(0), CQorHtmlDoc::kSaveHtml);
    EXPECT_EQ(CQorHtmlDoc::SaveTypeOfFilterIndex(1), CQorHtmlDoc::kSaveText);
    EXPECT_EQ(CQorHtmlDoc::SaveTypeOfFilterIndex(2), CQorHtmlDoc::kSaveArchive);
    EXPECT_EQ(CQorHtmlDoc::SaveTypeOfFilterIndex(3), CQorHtmlDoc::kSaveAll);
    EXPECT_EQ(CQorHtmlDoc::SaveTypeOfFilterIndex(7), CQorHtmlDoc::kSaveHtml);
}

TEST(HeaderValue, TakesTheValueAsReceived) {
    struct Case {
        const char* header;
        const char* key;
        const char* value;
    };
    // The value runs from the key to the next line feed and is not trimmed: the leading blank
    // stays, and so does the '\r' of a CRLF line end. The key is found even inside a longer name,
    // as in "X-Content-Type:". A missing key and an empty value both give an empty string, so the
    // caller cannot tell them apart.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Type: text/HTML\r\nX: y\r\n", "CONTENT-TYPE:", " text/HTML\r"},
        {"content-type:a", "CONTENT-TYPE:", "a"},
        {"HTTP/1.0 200 OK\r\n", "CONTENT-TYPE:", ""},
        {"X-Content-Type: z\nContent-Type: t\n", "CONTENT-TYPE:", " z"},  // anywhere, first wins
        {"Content-Type:\n", "CONTENT-TYPE:", ""},
        {"", "CONTENT-TYPE:", ""},
        {"Location: http://h/\n", "location:", " http://h/"},  // the key is upper-cased too
    };
    for (const Case& c : cases) EXPECT_EQ(GetHeaderValue(c.header, c.key), c.value) << c.header;
}
