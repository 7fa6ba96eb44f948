// The document view's input on a display: the status line and the cursor over links, clicks that
// load a link or jump to a named anchor, the timed refresh of a META tag, the keys and the find
// dialog. The page is real text laid out by the view; the links are placed on its words.
#include "app/html_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/fdrepdlg.h>
#include <wx/frame.h>

#include "app/fade_window.h"
#include "app/html_doc.h"
#include "app/status_line.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"
#include "tests/gui/view_window_test.h"
#include "ui/history_list.h"
#include "view/anchor_list.h"
#include "view/meta_refresh.h"

namespace {

using viewtest::PumpUntil;

// The main frame's side of the status-line protocol, as a record of what arrived.
class StatusRecorder : public platform::MessageTarget {
public:
    // Equality is defaulted so that a test can compare the whole recorded sequence with a literal
    // list. Text is filled for kSetText alone, so a save reads {5, ""} and a shown target {1,
    // "ziel.html"}.
    struct Entry {
        int code;
        std::string text;
        bool operator==(const Entry&) const = default;
    };
    platform::LResult OnMessage(const platform::Message& msg) override {
        // The parser's progress (code 7) carries a number, not a text.
        if (msg.id != WM_QOR_DRAWSTATUSLINE || msg.wParam == CStatusLine::kProgress) return 0;
        // The parameter is cast to a text pointer for kSetText alone; with any other code it is
        // left unread.
        const char* text = msg.wParam == CStatusLine::kSetText
                               ? reinterpret_cast<const char*>(msg.lParam)
                               : nullptr;
        // The text is copied here, so the record does not depend on the sender's buffer after the
        // call. A null pointer is stored as an empty string, since a std::string must not be built
        // from null.
        entries.push_back({static_cast<int>(msg.wParam), text ? text : ""});
        return 0;
    }
    std::vector<Entry> entries;
};

// The document's loader, as far as LoadURL uses it.
class FakeLoader : public IDocLoader {
public:
    // Nothing is fetched and neither the document nor the view is touched, so the page under test
    // stays in place and the list holds the requested URLs in the order of the calls.
    void StartDocumentLoad(const std::string& url, IDocument*, IDocView*) override {
        urls.push_back(url);
    }
    void StartLoad(const std::string&, int) override {}
    void StopLoad() override {}
    bool IsBusy() const override { return false; }
    std::vector<std::string> urls;
};

// Just the frame handle and the main document carry values here; the commands do nothing. A test
// creates the sink on its stack and puts its address into Services().frame, so that pointer must
// be cleared once the sink is gone.
class FakeFrameSink : public IFrameSink {
public:
    platform::TargetHandle FrameHandle() const override { return handle; }
    CQorHtmlDoc* GetMainDocument() const override { return main; }
    void ResetFrameSets() override {}
    void HideSearchBar() override {}
    void ResetLinkToolBar() override {}
    void SetUrlFieldText(const std::string&) override {}
    void LoadNextImage(IDocView*) override {}
    bool GetAllImgs() const override { return false; }
    platform::TargetHandle handle = 0;
    CQorHtmlDoc* main = nullptr;
};

// Every word is followed by a separator: a line break after numbers divisible by 7, otherwise a
// space. Document(3) gives "Wort0", a line break, then "Wort1 Wort2 " inside the paragraph. Word()
// relies on these separators to tell Wort3 from Wort30.
std::string Document(int words) {
    std::string html = "<html><body><p>";
    for (int i = 0; i < words; ++i) html += "Wort" + std::to_string(i) + (i % 7 ? " " : "\n");
    return html + "</body></html>";
}

// Each test gets a view whose frame handle leads to m_status and whose document loads through a
// FakeLoader, so the effects of input can be read from two lists. Tests call ShowPage first, then
// place links on laid-out words, then send events.
class HtmlViewInputTest : public viewtest::ViewWindowTest {
protected:
    void SetUp() override {
        OpenView("qor_viewinput", "Input", wxSize(420, 320), [this] {
            m_view->Core().SetFrameHandle(m_status.Handle());
            m_doc.GetUrlObject()->m_url = "http://host.example/dir/seite.html";
            auto loader = std::make_unique<FakeLoader>();
            // The raw pointer has to be taken before the move, which leaves the local unique_ptr
            // empty. The document owns the loader from then on, and m_loader is valid only as long
            // as the document keeps it.
            m_loader = loader.get();
            m_doc.SetLoader(std::move(loader));
        });
    }
    void TearDown() override {
        // Both pointers may refer to objects on the stack of a test body that has already ended,
        // also when a failed ASSERT left it early. They are cleared before the view closes, so
        // that closing cannot reach through them.
        Services().frame = nullptr;
        Services().history = nullptr;
        CloseView();
    }

    // The page through the parser, as the loader would hand it over, laid out to the end.
    void ShowPage(int words) {
        const std::string html = Document(words);
        ASSERT_TRUE(m_doc.SetData(html.data(), html.size()));
        m_view->OnInitialUpdate();
        CHtmlViewCore& core = m_view->Core();
        // Idle events alone would not do, as they may be set before any work has begun. So the
        // wait also asks for a counted parse, a finished layout pass, no start still pending, and
        // more laid-out elements than words: at least 41 for a page of 40.
        ASSERT_TRUE(PumpUntil([&] {
            CHtmlParser* p = HtmlParserOf(core);
            return p && p->ParseCount() >= 1 && p->IdleEvent().IsSet() &&
                   core.PassesFinished() > 0 && core.IdleEvent().IsSet() &&
                   !core.StartEvent().IsSet() && core.ElementPool().LaidOutCount() > words;
        }));
        // What the passes left queued is worked off here, so that a test's own events meet a
        // settled page.
        m_view->DrainInvalidations();
        wxTheApp->Yield(true);
    }

    // The element holding a word (its text begins with it), or null.
    CLayoutElement* Word(const std::string& word, POSITION* node = nullptr) {
        // The caller must hold the geometry mutex. It is not taken here because MakeLink and
        // RectOf already hold it, and a std::mutex must not be locked twice by one thread. The
        // walk stops after the laid-out count, even if the list is longer.
        CElementPool& pool = m_view->Core().ElementPool();
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            CLayoutElement* e = CElementPool::ElementAt(p);
            // The separator belongs to the comparison: "Wort3 " does not match an element that
            // begins with "Wort30 ". The last alternative takes an element whose text is the bare
            // word with no separator behind it.
            if (e->m_props.m_text.str().rfind(word + " ", 0) == 0 ||
                e->m_props.m_text.str().rfind(word + "\n", 0) == 0 || e->m_props.m_text == word) {
                if (node) *node = p;
                return e;
            }
        }
        return nullptr;
    }

    // ASSERT needs a function returning void and leaves only this helper: the test fails but its
    // body runs on. The lock covers both the search and the change of the element's properties.
    void MakeLink(const std::string& word, const std::string& target) {
        std::lock_guard<std::mutex> lock(m_view->Core().GeometryMutex());
        CLayoutElement* e = Word(word);
        ASSERT_NE(e, nullptr) << word;
        e->m_props.SetLink();
        e->m_props.SetLinkTarget(target);
    }

    // The rectangle is returned by value, so it can be used after the lock is released. A word
    // that is not found gives a default rectangle instead of a failure.
    QorRect RectOf(const std::string& word) {
        std::lock_guard<std::mutex> lock(m_view->Core().GeometryMutex());
        CLayoutElement* e = Word(word);
        return e ? e->m_rect : QorRect{};
    }

    // A client point inside a document rectangle (the view may be scrolled).
    wxPoint ClientPointIn(const QorRect& r) {
        // The centre of the rectangle is taken, then the scroll offset is subtracted. A rectangle
        // from 100 to 140 across and 500 to 520 down, in a view scrolled down by 400, gives the
        // client point (120, 110).
        int x = 0, y = 0;
        m_view->CalcScrolledPosition((r.left + r.right) / 2, (r.top + r.bottom) / 2, &x, &y);
        return wxPoint(x, y);
    }

    // ProcessEvent runs the handlers before it returns, so a test can check the outcome on the
    // next line without pumping the event loop.
    void Mouse(wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    // Press and release fall on the same point and no motion comes before them, so a click has to
    // find its link without an earlier hover.
    void Click(wxPoint at) {
        Mouse(wxEVT_LEFT_DOWN, at);
        Mouse(wxEVT_LEFT_UP, at);
    }
    void Key(int code, bool ctrl = false) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_controlDown = ctrl;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    // The result is in scroll units. The tests compare it directly with document pixels, so they
    // depend on the view scrolling by one pixel per unit.
    wxPoint ViewStart() {
        int x = 0, y = 0;
        m_view->GetViewStart(&x, &y);
        return wxPoint(x, y);
    }

    FakeLoader* m_loader = nullptr;
    StatusRecorder m_status;
};

using Entry = StatusRecorder::Entry;

TEST_F(HtmlViewInputTest, TheStatusLineShowsTheLinkTargetWhileThePointerIsOverALink) {
    ShowPage(40);
    MakeLink("Wort3", "ziel.html");
    MakeLink("Wort5", "zwei.html");
    const QorRect r3 = RectOf("Wort3");
    const QorRect r5 = RectOf("Wort5");
    const QorRect plain = RectOf("Wort10");
    ASSERT_FALSE(r3.IsEmpty());

    // Plain text with no link left behind must send nothing at all, not even a restore.
    Mouse(wxEVT_MOTION, ClientPointIn(plain));
    EXPECT_TRUE(m_status.entries.empty());
    // Entering a link: the text is saved, then the target shown.
    Mouse(wxEVT_MOTION, ClientPointIn(r3));
    EXPECT_EQ(m_status.entries, (std::vector<Entry>{{5, ""}, {1, "ziel.html"}}));
    // Moving on within it changes nothing; onto another link shows the new target only.
    Mouse(wxEVT_MOTION, wxPoint(ClientPointIn(r3).x + 1, ClientPointIn(r3).y));
    EXPECT_EQ(m_status.entries.size(), 2u);
    // No second save (code 5) may be sent here: it would make the first link's target the text
    // that comes back at the end.
    Mouse(wxEVT_MOTION, ClientPointIn(r5));
    EXPECT_EQ(m_status.entries.back(), (Entry{1, "zwei.html"}));
    EXPECT_EQ(m_status.entries.size(), 3u);
    // Leaving restores the saved text, once.
    Mouse(wxEVT_MOTION, ClientPointIn(plain));
    EXPECT_EQ(m_status.entries.back(), (Entry{6, ""}));
    Mouse(wxEVT_MOTION, ClientPointIn(plain));
    EXPECT_EQ(m_status.entries.size(), 4u);
    // The pointer leaving the window over a link gives the status line back too.
    Mouse(wxEVT_MOTION, ClientPointIn(r3));
    // The point lies outside the client area, and no motion over plain text comes first, so the
    // restore has to come from the leave event itself.
    Mouse(wxEVT_LEAVE_WINDOW, wxPoint(-5, -5));
    EXPECT_EQ(m_status.entries, (std::vector<Entry>{{5, ""},
                                                    {1, "ziel.html"},
                                                    {1, "zwei.html"},
                                                    {6, ""},
                                                    {5, ""},
                                                    {1, "ziel.html"},
                                                    {6, ""}}));
}

TEST_F(HtmlViewInputTest, TheStatusLineOfTheRealFrameComesBackAfterTheLink) {
    // The protocol's state machine behind the recorder: what the user reads.
    class Pane : public IStatusLineSink {
    public:
        void SetPaneText(const std::string& t) override { text = t; }
        std::string GetPaneText() const override { return text; }
        void SetProgress(int) override {}
        std::string text = "Fertig";
    } pane;
    // Pane, line and target are declared in this order because each refers to the one before it;
    // they are destroyed in reverse.
    CStatusLine line(&pane);
    class Target : public platform::MessageTarget {
    public:
        explicit Target(CStatusLine& l) : m_line(l) {}
        platform::LResult OnMessage(const platform::Message& m) override {
            if (m.id == WM_QOR_DRAWSTATUSLINE) m_line.Handle(m.wParam, m.lParam);
            return 0;
        }
        CStatusLine& m_line;
    } target(line);
    // This replaces the handle from SetUp, so the messages now go through Target into CStatusLine
    // and on to the pane, and m_status records none of them.
    m_view->Core().SetFrameHandle(target.Handle());
    ShowPage(40);
    MakeLink("Wort3", "ziel.html");
    Mouse(wxEVT_MOTION, ClientPointIn(RectOf("Wort3")));
    EXPECT_EQ(pane.text, "ziel.html");
    Mouse(wxEVT_MOTION, ClientPointIn(RectOf("Wort12")));
    // The recorder can show only that a restore was sent; here the text that was in the pane
    // before the link has to reappear.
    EXPECT_EQ(pane.text, "Fertig");
}

TEST_F(HtmlViewInputTest, AClickOnALinkLoadsItsTargetAndClearsThePendingRefresh) {
    ShowPage(40);
    MakeLink("Wort3", "ziel.html");
    // The deadline lies 100 seconds ahead, too far to expire during the test. If it reads 0 later,
    // the click has cleared it.
    m_view->Core().SetRefresh(CMetaRefresh::TickCount() + 100000, "spaeter.html");
    // A click beside the link loads nothing.
    Click(ClientPointIn(RectOf("Wort10")));
    EXPECT_TRUE(m_loader->urls.empty());
    EXPECT_NE(m_view->Core().RefreshDeadline(), 0);
    Click(ClientPointIn(RectOf("Wort3")));
    // The target replaces the last part of the document's path, seite.html, and the directory
    // stays.
    EXPECT_EQ(m_loader->urls, (std::vector<std::string>{"http://host.example/dir/ziel.html"}));
    EXPECT_EQ(m_view->Core().RefreshDeadline(), 0);
}

TEST_F(HtmlViewInputTest, AMailLinkLeavesNoRefreshBehind) {
    ShowPage(40);
    MakeLink("Wort3", "mailto:jemand@example.org");
    m_view->Core().SetRefresh(CMetaRefresh::TickCount() + 100000, "spaeter.html");
    Click(ClientPointIn(RectOf("Wort3")));
    // The mail link does not reset the page, but the refresh is gone all the same.
    EXPECT_TRUE(m_loader->urls.empty());
    EXPECT_EQ(m_view->Core().RefreshDeadline(), 0);
    EXPECT_TRUE(m_view->Core().RefreshUrl().empty());
}

TEST_F(HtmlViewInputTest, ALinkInAFramesPageIsResolvedAgainstThatPage) {
    // This view shows a frame's page; the main document belongs to another view.
    CQorHtmlDoc main;
    main.GetUrlObject()->m_url = "http://main.example/start.html";
    auto loader = std::make_unique<FakeLoader>();
    // Two loaders are in play, so the test can tell which document was asked to load.
    FakeLoader* mainLoader = loader.get();
    main.SetLoader(std::move(loader));
    FakeFrameSink sink;
    sink.handle = m_status.Handle();
    sink.main = &main;
    Services().frame = &sink;
    m_doc.GetUrlObject()->m_url = "http://frame.example/rahmen/links.html";

    ShowPage(40);
    MakeLink("Wort3", "ziel.html");
    Click(ClientPointIn(RectOf("Wort3")));
    // The address comes from the frame's page, but the load goes through the main document's
    // loader; the view's own loader stays unused.
    EXPECT_TRUE(m_loader->urls.empty());
    EXPECT_EQ(mainLoader->urls,
              (std::vector<std::string>{"http://frame.example/rahmen/ziel.html"}));
    Services().frame = nullptr;
}

TEST_F(HtmlViewInputTest, AFragmentLinkScrollsToTheAnchorAndIsRecordedInTheHistory) {
    CHistoryList history;
    FakeFrameSink sink;
    sink.handle = m_status.Handle();
    sink.main = &m_doc;
    Services().frame = &sink;
    Services().history = &history;
    m_doc.SetTitleText("Die Seite");

    // The page has to be much taller than the window, or the view could not scroll far enough to
    // bring the anchor near its top.
    ShowPage(400);
    POSITION target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_view->Core().GeometryMutex());
        // The list position is needed besides the element, because an anchor is stored with its
        // position.
        ASSERT_NE(Word("Wort300", &target), nullptr);
    }
    m_view->Anchors().SetAnchor(target, "kap3");
    const QorRect anchor = RectOf("Wort300");
    // The expected scroll position is 30 pixels above the anchor, so the anchor must lie well
    // below the start of the page.
    ASSERT_GT(anchor.top, 300);
    MakeLink("Wort1", "#kap3");
    MakeLink("Wort2", "#Kap3");  // names are case-sensitive: no such anchor

    Click(ClientPointIn(RectOf("Wort2")));
    // A fragment without an anchor changes nothing: no scrolling, no history entry, and no attempt
    // to load the page again.
    EXPECT_EQ(ViewStart().y, 0);
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_TRUE(m_loader->urls.empty());

    m_view->Core().SetRefresh(CMetaRefresh::TickCount() + 100000, "spaeter.html");
    Click(ClientPointIn(RectOf("Wort1")));
    // The view stops 30 pixels short of the anchor: a word at 1500 gives a scroll position of
    // 1470.
    EXPECT_EQ(ViewStart().y, anchor.top - 30);
    // The page stays, and so does its timed refresh.
    EXPECT_NE(m_view->Core().RefreshDeadline(), 0);
    EXPECT_EQ(m_doc.Scroll().y, anchor.top - 30);
    EXPECT_EQ(m_doc.Scroll().x, 0);
    EXPECT_TRUE(m_loader->urls.empty());
    // Of the two clicks, only the one that found its anchor is recorded.
    ASSERT_EQ(history.GetCount(), 1u);
    const CHistoryEntry entry = history.Entries().front();
    EXPECT_EQ(entry.m_url, "http://host.example/dir/seite.html#kap3");
    EXPECT_EQ(entry.m_title, "Die Seite");

    // The document's own fragment gives way to the new one; the history's IDocView way finds
    // the same anchor.
    m_doc.GetUrlObject()->m_url = "http://host.example/dir/seite.html#alt";
    m_view->FollowLink("#kap3");
    EXPECT_TRUE(history.IsVisited("http://host.example/dir/seite.html#kap3"));
    EXPECT_FALSE(history.IsVisited("http://host.example/dir/seite.html#alt#kap3"));
    // The start values cannot be mistaken for a position, so a call that reports success without
    // writing them would show.
    int left = -1, top = -1;
    EXPECT_TRUE(m_view->FindAnchor("kap3", &left, &top));
    // FindAnchor reports the anchor's own top; the 30 pixels are taken off only when scrolling.
    EXPECT_EQ(top, anchor.top);

    // A new document forgets the anchors of the old one.
    m_view->OnRefresh();
    EXPECT_FALSE(m_view->FindAnchor("kap3", &left, &top));
    EXPECT_EQ(m_view->Anchors().GetCount(), 0u);
}

TEST_F(HtmlViewInputTest, TheTimedRefreshFiresAtTheFirstTickAfterItsDeadline) {
    WriteProfileInt(kSettingsSection, "UseMetaTag", 1);
    ShowPage(40);
    CHtmlViewCore& core = m_view->Core();
    core.SetRefresh(50000, "weiter.html");
    // The tick has to be later than the deadline, not equal to it: with a deadline of 50000, the
    // ticks 49999 and 50000 load nothing and 50001 loads.
    m_view->OnViewTimerTick(49999);
    m_view->OnViewTimerTick(50000);
    EXPECT_TRUE(m_loader->urls.empty());
    m_view->OnViewTimerTick(50001);
    EXPECT_EQ(m_loader->urls, (std::vector<std::string>{"http://host.example/dir/weiter.html"}));
    // The load reset the deadline; later ticks load nothing more.
    m_view->OnViewTimerTick(60000);
    EXPECT_EQ(m_loader->urls.size(), 1u);
    EXPECT_EQ(core.RefreshDeadline(), 0);

    // With the real clock: not before the deadline, and at the first tick after it.
    m_loader->urls.clear();
    core.SetRefresh(CMetaRefresh::TickCount() + 150, "nochmal.html");
    m_view->OnViewTimerTick();
    EXPECT_TRUE(m_loader->urls.empty());
    // The sleep blocks the thread that runs the event loop, so no timer event can come in between
    // and the next explicit tick is the first after the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_view->OnViewTimerTick();
    EXPECT_EQ(m_loader->urls, (std::vector<std::string>{"http://host.example/dir/nochmal.html"}));
}

TEST_F(HtmlViewInputTest, TheTimedRefreshKeepsToItsSettingAndItsTargets) {
    ShowPage(40);
    CHtmlViewCore& core = m_view->Core();
    // Without UseMetaTag nothing is followed and the deadline stays.
    WriteProfileInt(kSettingsSection, "UseMetaTag", 0);
    // The deadline of 100 is long past at tick 5000, so the setting alone holds the load back.
    core.SetRefresh(100, "weiter.html");
    m_view->OnViewTimerTick(5000);
    EXPECT_TRUE(m_loader->urls.empty());
    EXPECT_EQ(core.RefreshDeadline(), 100);

    WriteProfileInt(kSettingsSection, "UseMetaTag", 1);
    // From a web page, a file or mail target is dropped, while ftp and gopher addresses are loaded
    // unchanged. A page that is itself a local file may refresh to a relative target, which is
    // resolved in its own directory.
    struct Case {
        const char* documentUrl;
        const char* refresh;
        const char* loaded;  // null: nothing
    } cases[] = {
        {"http://host.example/a.html", "file:///etc/passwd", nullptr},
        {"http://host.example/a.html", "mailto:a@example.org", nullptr},
        {"http://host.example/a.html", "ftp://ftp.example/pub/", "ftp://ftp.example/pub/"},
        {"http://host.example/a.html", "gopher://g.example/", "gopher://g.example/"},
        {"file:///tmp/a.html", "b.html", "file:///tmp/b.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refresh);
        m_loader->urls.clear();
        m_doc.GetUrlObject()->m_url = c.documentUrl;
        core.SetRefresh(100, c.refresh);
        m_view->OnViewTimerTick(200);
        // The second tick would show up as a second URL if the first one had left the deadline
        // standing.
        m_view->OnViewTimerTick(1200);
        if (c.loaded)
            EXPECT_EQ(m_loader->urls, (std::vector<std::string>{c.loaded}));
        else
            EXPECT_TRUE(m_loader->urls.empty());
        // Whatever the target, the deadline is spent.
        EXPECT_EQ(core.RefreshDeadline(), 0);
    }
}

TEST_F(HtmlViewInputTest, TheKeysScrollAndChangeTheTextSize) {
    ShowPage(40);
    int larger = 0, smaller = 0;
    m_frame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++larger; }, 32798);
    m_frame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++smaller; }, 32799);
    // A document larger than the window both ways.
    m_view->SetVirtualSize(3000, 5000);
    const wxSize client = m_view->GetClientSize();
    // These are the furthest scroll positions. With a client area of 400 by 300 they are 2600 and
    // 4700, and one line step is 30.
    const int maxX = 3000 - client.x;
    const int maxY = 5000 - client.y;
    const int line = client.y / 10;
    // The page keys move by the client height, Left and Right by the client width, Up and Down by
    // a tenth of the height. Home and End move sideways, or vertically with Ctrl, and leave the
    // other axis alone. Moves are cut off at the edges: Page Up from 5 ends at 0. A letter moves
    // nothing.
    struct Case {
        wxPoint from;
        int key;
        bool ctrl;
        wxPoint to;
    } cases[] = {
        {{0, 0}, WXK_PAGEDOWN, false, {0, client.y}},
        {{0, client.y + 5}, WXK_PAGEUP, false, {0, 5}},
        {{0, 5}, WXK_PAGEUP, false, {0, 0}},
        {{0, 100}, WXK_DOWN, false, {0, 100 + line}},
        {{0, 100}, WXK_UP, false, {0, 100 - line}},
        {{7, 100}, WXK_END, true, {7, maxY}},
        {{7, 100}, WXK_HOME, true, {7, 0}},
        {{7, 100}, WXK_END, false, {maxX, 100}},
        {{70, 100}, WXK_HOME, false, {0, 100}},
        {{0, 100}, WXK_RIGHT, false, {client.x, 100}},
        {{client.x + 3, 100}, WXK_LEFT, false, {3, 100}},
        {{maxX, maxY}, WXK_PAGEDOWN, false, {maxX, maxY}},
        {{maxX, maxY}, WXK_RIGHT, false, {maxX, maxY}},
        {{0, 100}, WXK_NUMPAD_PAGEDOWN, false, {0, 100 + client.y}},
        {{0, 100}, 'A', false, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " ctrl " << c.ctrl);
        // View and document are both set to the start position, so that no case inherits the
        // result of the one before it.
        m_view->Scroll(c.from.x, c.from.y);
        m_doc.SetScroll(c.from.x, c.from.y);
        Key(c.key, c.ctrl);
        EXPECT_EQ(ViewStart(), c.to);
        // The document keeps the position, so that the next pass comes back to it.
        EXPECT_EQ(m_doc.Scroll().x, c.to.x);
        EXPECT_EQ(m_doc.Scroll().y, c.to.y);
    }
    // The size keys are checked through the menu commands that reach the frame: three plus keys
    // and two minus keys, each counted once.
    for (int key : {int('+'), int(WXK_NUMPAD_ADD), int(WXK_ADD)}) Key(key);
    for (int key : {int('-'), int(WXK_NUMPAD_SUBTRACT)}) Key(key);
    EXPECT_EQ(larger, 3);
    EXPECT_EQ(smaller, 2);
}

TEST_F(HtmlViewInputTest, TheFindDialogSearchesTheLaidOutTextAndClosesCleanly) {
    ShowPage(400);
    std::vector<std::string> questions;
    // The replacement keeps a real question box from stopping the test. It notes each question and
    // answers no, so the search does not start again from the top.
    m_view->SetWrapPrompt([&](const std::string& q) {
        questions.push_back(q);
        return false;
    });
    m_view->OnEditFind();
    wxFindReplaceDialog* dialog = m_view->GetFindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Suchen");
    EXPECT_TRUE(dialog->GetData()->GetFlags() & wxFR_DOWN);
    // A second command while the dialog is open does nothing.
    m_view->OnEditFind();
    EXPECT_EQ(m_view->GetFindDialog(), dialog);

    // The event is built by hand and sent to the view, as if the button in the dialog had been
    // pressed. The search is in capitals but without the match-case flag, so it has to find
    // "Wort300".
    wxFindDialogEvent find(wxEVT_FIND, dialog->GetId());
    find.SetEventObject(dialog);
    find.SetFindString("WORT300");
    find.SetFlags(wxFR_DOWN);
    m_view->GetEventHandler()->ProcessEvent(find);
    EXPECT_EQ(m_view->GetFindText(), "WORT300");
    const QorRect found = RectOf("Wort300");
    // The found word goes to the top of the window unless the page ends first. With a page 2000
    // high, a window of 300 and the word at 1900, the view stops at 1700.
    EXPECT_EQ(ViewStart().y,
              std::min(found.top, m_view->GetVirtualSize().y - m_view->GetClientSize().y));
    EXPECT_TRUE(questions.empty());

    // Matching case, the upper-case text is not on the page: the end is reached.
    wxFindDialogEvent next(wxEVT_FIND_NEXT, dialog->GetId());
    next.SetEventObject(dialog);
    next.SetFindString("WORT300");
    next.SetFlags(wxFR_DOWN | wxFR_MATCHCASE);
    m_view->GetEventHandler()->ProcessEvent(next);
    // This is an ASSERT because the next line reads element 0.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "\"WORT300\" bis zum Ende nicht gefunden\nVom Anfang wieder anfangen?");

    wxFindDialogEvent close(wxEVT_FIND_CLOSE, dialog->GetId());
    close.SetEventObject(dialog);
    m_view->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(m_view->GetFindDialog(), nullptr);
    // wxWidgets deletes destroyed top-level windows during idle processing, so this pass comes
    // before the dialog is opened again.
    wxTheApp->ProcessIdle();
    // The dialog opens again, with the last text.
    m_view->OnEditFind();
    ASSERT_NE(m_view->GetFindDialog(), nullptr);
    EXPECT_EQ(m_view->GetFindDialog()->GetData()->GetFindString(), "WORT300");
}

TEST_F(HtmlViewInputTest, TheLaidOutTextIsTheTextOfThePage) {
    ShowPage(20);
    const std::string text = m_view->GetLaidOutText();
    // The text must begin with the first word, with no markup or blank ahead of it.
    EXPECT_EQ(text.rfind("Wort0", 0), 0u) << text;
    EXPECT_NE(text.find("Wort19"), std::string::npos);
    EXPECT_EQ(text.find('<'), std::string::npos);
}

TEST(HiddenKey, CtrlShiftQThenFOpensTheBannerAndAnyOtherKeyDisarms) {
    struct Case {
        bool armed;
        int key;
        bool control, shift;
        bool armedAfter, show;
    };
    // Ctrl+Shift+Q arms, also when already armed; Q with only one of the two does not. F shows the
    // banner only when armed, with or without Shift, and disarms. Shift and Ctrl arrive as key
    // presses of their own and must leave the state alone, whereas a key such as G disarms.
    const Case cases[] = {
        {false, 'Q', true, true, true, false},         {true, 'F', false, false, false, true},
        {true, 'F', false, true, false, true},         {false, 'F', false, false, false, false},
        {true, 'G', false, false, false, false},       {true, WXK_SHIFT, false, true, true, false},
        {true, WXK_CONTROL, true, false, true, false}, {false, 'Q', true, false, false, false},
        {false, 'Q', false, true, false, false},       {true, 'Q', true, true, true, false},
    };
    for (const Case& c : cases) {
        // It starts as true, so the rows that expect false also prove that the function writes the
        // result each time.
        bool show = true;
        EXPECT_EQ(CQorHtmlView::HiddenKeyStep(c.armed, c.key, c.control, c.shift, &show),
                  c.armedAfter)
            << c.armed << " " << c.key;
        EXPECT_EQ(show, c.show) << c.armed << " " << c.key;
    }
}

TEST_F(HtmlViewInputTest, TheHiddenKeysOpenTheBannerAfterTheKeyHandlerHasReturned) {
    ShowPage(5);
    bool shown = false;
    FadeWindowTestHooks hooks;
    hooks.onShown = [&shown] {
        shown = true;
        // The banner is ended through CallAfter, so the hook has returned before the window is
        // told to close.
        wxTheApp->CallAfter([] { EndFadeWindow(); });
    };
    SetFadeWindowTestHooks(hooks);
    // The fixture's Key() cannot set Shift, which arming needs.
    auto key = [this](int code, bool ctrl, bool shift) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    };
    key('Q', true, true);
    EXPECT_TRUE(m_view->HiddenModeArmed());
    key('F', false, false);
    EXPECT_FALSE(m_view->HiddenModeArmed());
    // The event has been fully handled by now, so a banner started directly from the key handler
    // would already have set the flag.
    EXPECT_FALSE(shown) << "the banner ran inside the key handler";
    EXPECT_TRUE(PumpUntil([&] { return shown && !FadeWindowShowing(); }, 10000))
        << "waited for the banner to show and end";
    // Without arming, F is an ordinary key.
    shown = false;
    key('F', false, false);
    // The condition is never true, so events are pumped for the whole time limit and a banner that
    // was merely delayed would still be noticed.
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(shown);
    // The hook holds a reference to the local flag, so it has to be removed before the test
    // returns.
    SetFadeWindowTestHooks({});
}

}  // namespace
