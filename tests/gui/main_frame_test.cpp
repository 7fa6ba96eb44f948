// The main frame on a real display: its place from the settings, the menu and the state of its
// commands, the status line fed through the message bus, the URL field, the link tool bar, the
// search bar, the timer pane and what closing writes.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/html_doc.h"
#include "app/html_tool_bar.h"
#include "app/main_frame.h"
#include "app/progress_status_bar.h"
#include "app/qornet_app.h"
#include "app/search_bar.h"
#include "app/url_tool_bar.h"
#include "base/app_services.h"
#include "base/frame_flags.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "base/url_encode.h"
#include "platform/message_bus.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/history_list.h"
#include "view/isindex_request.h"

// Last: the X headers define names (None, Status) that other headers use.
#include "tests/support/screen_pixels.h"

namespace {

namespace fs = std::filesystem;

// Runs the UI thread's queues until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    // The condition is tested before the clock in each round, so one that already holds returns
    // true without running any queue, and one met by the last round still counts even if the
    // deadline has passed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Both queues need a turn: the bus carries what workers and navigation post, the toolkit
        // carries paint, size and command events. Yield(true) returns quietly when a yield is
        // already running instead of asserting. The short sleep keeps the wait from taking a whole
        // processor.
        platform::MessageBus::Instance().DispatchPending();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The condition can never hold, so this runs the queues for the full time, and the false that
// comes back means nothing. It suits effects that have no state to ask for, such as a window
// settling after it is shown or resized.
void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Each test gets its own settings directory and file.
class MainFrameTest : public ::testing::Test {
protected:
    // The settings path has to point into the fresh directory before a frame is created, because
    // the frame reads its place, tool bar and home page from there as it opens.
    void SetUp() override {
        RegisterQorMessages();
        // The process id and the test name together keep test processes running side by side out
        // of each other's files.
        m_dir = fs::temp_directory_path() /
                ("qornet-frame-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was aborted before TearDown may have left a directory of the same name; its
        // settings would otherwise count as saved ones.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        setenv("QORNET_HOME", m_dir.c_str(), 1);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        // These flags are globals that outlive a test, and some tests here change them through
        // menu commands or directly. The menu checks rely on this start: images on, unknown tags
        // off.
        g_allImgs = true;
        g_unknownTags = false;
    }

    // The order matters. The frame holds a plain pointer to the document, so it goes first, and
    // closing still writes settings, so the directory is removed last.
    void TearDown() override {
        CloseFrame();
        m_doc.reset();
        fs::remove_all(m_dir);
    }

    // Opens the frame (the settings written before it count) with a main document.
    CMainFrame* OpenFrame() {
        // The document exists before the frame that is given its address. A second call in one
        // test replaces the document, so the earlier frame must have gone through CloseFrame by
        // then, or it would be left with a dangling pointer.
        m_doc = std::make_unique<CQorHtmlDoc>();
        m_frame = new CMainFrame();
        EXPECT_TRUE(m_frame->Create());
        m_frame->SetMainDocument(m_doc.get());
        m_frame->Show();
        // Gives the display time to map the window and the toolkit time to lay out its bars before
        // positions and sizes are read.
        Pump(50);
        return m_frame;
    }

    // Calling it again is harmless: the pointer is cleared, and a null one returns at once. That
    // lets a test close the frame itself and TearDown run afterwards.
    void CloseFrame() {
        if (!m_frame) return;
        // The forced close cannot be vetoed. A top-level window is then only marked for deletion;
        // the idle processing below is what really destroys it, and the pump handles whatever that
        // leaves in the queues.
        m_frame->Close(true);
        m_frame = nullptr;
        wxTheApp->ProcessIdle();
        Pump(20);
    }

    std::string Pane0() const { return m_frame->GetProgressStatusBar()->GetStatusText1252(); }

    fs::path m_dir;
    std::unique_ptr<CQorHtmlDoc> m_doc;
    // Not owned: the frame deletes itself after it is closed. Null means that there is no frame to
    // close.
    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, FirstStartOpensAtTheDefaultRectangle) {
    CMainFrame* f = OpenFrame();
    // The four numbers are edges, not a size: left 50, top 0, right 400, bottom 400. That makes a
    // window 350 wide and 400 high, which is what the width and height checks below start from.
    EXPECT_EQ(f->DefaultRect(), (SettingRect{50, 0, 400, 400}));
    const wxRect r = f->GetRect();
    EXPECT_EQ(r.GetPosition(), wxPoint(50, 0));
    EXPECT_EQ(r.GetHeight(), 400);
    // The toolkit's menu bar does not wrap: the frame is at least as wide as the six menu titles,
    // which may be more than the 350 pixels asked for.
    EXPECT_GE(r.GetWidth(), 350);
    EXPECT_LE(r.GetWidth(), 450);
    // The cast gives the address of the interface part of the frame, which is the one that the
    // services hold.
    EXPECT_EQ(Services().frame, static_cast<IFrameSink*>(f));
    // The view does not exist yet.
    EXPECT_EQ(f->GetActiveView(), nullptr);
}

TEST_F(MainFrameTest, OpensAtTheSavedRectangleAndClosingSavesTheNewOne) {
    // Saved as left, top, right, bottom: 530 - 30 gives the width 500 and 440 - 40 the height 400.
    // The wxRect expected below is in position and size instead.
    WriteProfileString(kSettingsSection, "MainWndRect", "30 40 530 440");
    CMainFrame* f = OpenFrame();
    EXPECT_EQ(f->GetRect(), wxRect(30, 40, 500, 400));
    // On closing, the size is turned back into edges: 60 + 420 = 480 and 70 + 310 = 380, hence "60
    // 70 480 380".
    f->SetSize(60, 70, 420, 310);
    Pump(50);
    // "Beenden" closes the frame as the window's close box does.
    wxCommandEvent exitCmd(wxEVT_MENU, 57665);
    // The command is handled before this returns, so the new rectangle is already in the settings
    // and the frame has already taken itself out of the services when they are checked.
    f->ProcessWindowEvent(exitCmd);
    EXPECT_EQ(GetProfileString(kSettingsSection, "MainWndRect"), "60 70 480 380");
    EXPECT_EQ(Services().frame, nullptr);
    // The command has closed the frame, so the pointer is dropped here to stop TearDown from
    // closing it a second time. The idle call then carries out the pending deletion.
    m_frame = nullptr;
    wxTheApp->ProcessIdle();
}

TEST_F(MainFrameTest, AnAbsurdSavedRectangleGivesAWindowOfSaneSize) {
    // The right edge 5 lies left of the left edge 10, which would give a width of -5, and the
    // bottom edge would give a height near two thousand million. Only bounds are checked, not an
    // exact size: at least 100 wide and at most 16384 high.
    WriteProfileString(kSettingsSection, "MainWndRect", "10 10 5 2000000000");
    CMainFrame* f = OpenFrame();
    const wxSize size = f->GetSize();
    EXPECT_GE(size.GetWidth(), 100);
    EXPECT_LE(size.GetHeight(), 16384);
}

TEST_F(MainFrameTest, MenuHasTheTextsAndIdsAndUnbuiltCommandsAreDisabled) {
    CMainFrame* f = OpenFrame();
    wxMenuBar* bar = f->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    const char* titles[] = {"&Datei",      "&Bearbeiten", "&Ansicht",
                            "&Navigation", "&Optionen",   "&Hilfe"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(bar->GetMenuLabel(i), wxString::FromUTF8(titles[i])) << i;

    // Menu items keep the state that they were last given, so the states are brought up to date
    // before they are read. The same call is needed after each change in the tests that follow.
    f->DoMenuUpdates();
    struct Case {
        int id;
        const char* label;  // the text before the tab
        bool enabled;
    };
    // The states belong to a frame with a fresh, empty document, no view, no history and no home
    // page. An entry that depends on one of these is expected to be disabled until it exists.
    const Case cases[] = {
        {57601, "Ö&ffnen...", true},
        {32776, "Ur&l öffen ..", true},
        {57604, "Speichern &unter...", false},  // no page has arrived
        {32777, "Dokument &Information ..", true},
        {32792, "HTTP Interaktiv...", false},  // the document has no loader here
        {57606, "Drucker aus&wählen...", true},
        {57607, "&Drucken..", false},  // nothing to print
        {57608, "Druck&vorschau..", false},
        {57665, "&Beenden", true},
        {32773, "&Kopieren", false},  // copying the page needs the view
        {32796, "URL k&opieren", true},
        {32771, "&Suchen...", false},
        {32791, "&Quelltext", false},  // no view yet
        {32778, "&Erneut öffnen", true},
        {32789, "&Aktualisieren", false},
        {32798, "Größer", false},  // no styles without the view
        {32799, "Kleiner", false},
        {32786, "Laden abbrechen", false},
        {32780, "Nach &Hause", false},  // no HomePage
        {32781, "&Zurück", false},      // nothing to go back to
        {32782, "Bis&her ..", false},
        {32783, "&Lesezeichen ..", true},
        {32769, "&Einstellungen...", false},  // the sheet needs the application object
        {59392, "&Symbolleiste", true},
        {32772, "Alle &Bilder", true},
        {32774, "Überlesene &Tags", true},
        {57666, "&Index", true},  // the help page shipped with the program
        {32787, "Zuhause von Qornet", true},
        {57664, "&Über...", true},
    };
    for (const Case& c : cases) {
        wxMenuItem* item = bar->FindItem(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        // The full label carries the shortcut after a tab. Cutting there compares the text and its
        // "&" mark alone.
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        EXPECT_EQ(label, wxString::FromUTF8(c.label)) << c.id;
        EXPECT_EQ(item->IsEnabled(), c.enabled) << c.id << " " << c.label;
    }
    // With no ToolBar setting the bar counts as shown; the other two marks mirror the flags that
    // SetUp put back.
    EXPECT_TRUE(bar->IsChecked(59392));
    EXPECT_TRUE(bar->IsChecked(32772));
    EXPECT_FALSE(bar->IsChecked(32774));

    // Tool bar buttons follow the same rule.
    f->GetUrlToolBar()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(f->GetUrlToolBar()->GetToolEnabled(32786));
    EXPECT_FALSE(f->GetUrlToolBar()->GetToolEnabled(57604));
    EXPECT_TRUE(f->GetUrlToolBar()->GetToolEnabled(57601));
}

TEST_F(MainFrameTest, SaveAsIsOfferedOnceThePageHasData) {
    CMainFrame* f = OpenFrame();
    wxMenuBar* bar = f->GetMenuBar();
    f->DoMenuUpdates();
    EXPECT_FALSE(bar->FindItem(57604)->IsEnabled());
    // Four bytes without the closing zero: the length is passed along and the data need not be a C
    // string. Releasing the data below has to turn the command off again.
    ASSERT_TRUE(m_doc->SetData("<p>x", 4));
    f->DoMenuUpdates();
    EXPECT_TRUE(bar->FindItem(57604)->IsEnabled());
    m_doc->ReleaseData();
    f->DoMenuUpdates();
    EXPECT_FALSE(bar->FindItem(57604)->IsEnabled());
}

TEST_F(MainFrameTest, HomeIsEnabledByTheSettingAndLoadsIt) {
    // No server is needed. The document and the URL field take the address while the command is
    // being handled, so both are checked without pumping.
    WriteProfileString(kSettingsSection, "HomePage", "http://127.0.0.1:9/start.htm");
    CMainFrame* f = OpenFrame();
    f->DoMenuUpdates();
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(32780));
    wxCommandEvent cmd(wxEVT_MENU, 32780);
    f->ProcessWindowEvent(cmd);
    EXPECT_EQ(m_doc->GetUrl(), "http://127.0.0.1:9/start.htm");
    EXPECT_EQ(f->GetUrlToolBar()->GetUrlText(), "http://127.0.0.1:9/start.htm");
}

TEST_F(MainFrameTest, StatusLineCodesArriveThroughTheBus) {
    CMainFrame* f = OpenFrame();
    const platform::TargetHandle target = f->FrameHandle();
    // Static because only its address travels in the message. A post returns before the text is
    // read, so the text must outlive the worker that sent it.
    static const char kText[] = "Kontakt hergestellt";
    std::thread worker([target] {
        platform::MessageBus::Instance().Post(target, WM_QOR_DRAWSTATUSLINE, 1,
                                              reinterpret_cast<platform::LParam>(kText));
    });
    // Joining before pumping works here because a post does not wait for the UI thread. The
    // message stays queued until PumpUntil dispatches it.
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return Pane0() == kText; }));

    // A worker's Send waits until the UI thread has shown the progress.
    std::thread sender(
        [target] { platform::MessageBus::Instance().Send(target, WM_QOR_DRAWSTATUSLINE, 7, 40); });
    // Here the pump must come before the join. The worker is blocked in Send until this thread
    // handles the message; joining first would leave each thread waiting for the other.
    EXPECT_TRUE(PumpUntil([&] { return f->GetProgressStatusBar()->GetProgress() == 40; }));
    sender.join();

    // Save, another text, restore.
    auto send = [&](platform::WParam code, const char* text) {
        // Sent from the UI thread itself, the message is handled before the call returns, so the
        // pane can be read right after it without pumping.
        platform::MessageBus::Instance().Send(target, WM_QOR_DRAWSTATUSLINE, code,
                                              reinterpret_cast<platform::LParam>(text));
    };
    // Code 5 keeps the text shown now, code 1 covers it with a link address, as when the mouse
    // rests on a link, and code 6 brings the kept text back. The two need no text, hence null.
    send(5, nullptr);
    send(1, "http://127.0.0.1/link.htm");
    EXPECT_EQ(Pane0(), "http://127.0.0.1/link.htm");
    send(6, nullptr);
    EXPECT_EQ(Pane0(), kText);
    // Unknown codes change nothing.
    send(3, "nichts");
    EXPECT_EQ(Pane0(), kText);
}

TEST_F(MainFrameTest, EnterInTheUrlFieldLoadsTheTypedText) {
    CMainFrame* f = OpenFrame();
    CUrlEdit* edit = f->GetUrlToolBar()->GetUrlEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetId(), 107);
    // The field takes the bar's width behind the buttons, less a small gap.
    f->SetSize(700, 400);
    // For a frame 700 wide the field's right edge must lie between 660 and 690, and its left edge
    // beyond 200, behind the buttons. The new size arrives as an event, so the layout is waited
    // for rather than read at once.
    EXPECT_TRUE(PumpUntil([&] {
        const wxRect r = edit->GetRect();
        return r.GetRight() > 700 - 40 && r.GetRight() < 700 - 10 && r.x > 200;
    })) << edit->GetRect().x
        << " " << edit->GetRect().width;
    edit->SetFocus();
    // ChangeValue sets the text without sending a text event, so the Enter event below is what
    // starts the load.
    edit->ChangeValue("http://127.0.0.1:9/typed.htm");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
    enter.SetEventObject(edit);
    edit->ProcessWindowEvent(enter);
    // The result is ignored on purpose: if the text never comes, the last check reports it
    // together with what the pane shows instead.
    PumpUntil([&] { return Pane0().find("typed.htm") != std::string::npos; });
    EXPECT_EQ(m_doc->GetUrl(), "http://127.0.0.1:9/typed.htm");
    // The caption follows the document's title (posted by navigation).
    EXPECT_TRUE(PumpUntil([&] {
        return f->GetTitle().StartsWith(wxString::FromUTF8("Unbekannter Titel"));
    })) << f->GetTitle();
    // With no loader yet, the status line names the address.
    EXPECT_NE(Pane0().find("http://127.0.0.1:9/typed.htm"), std::string::npos) << Pane0();
}

TEST_F(MainFrameTest, ToolBarSettingZeroStartsHiddenAndUnchecked) {
    // Has to be written before the frame opens, since the visibility at the start comes from this
    // setting.
    WriteProfileInt(kSettingsSection, "ToolBar", 0);
    CMainFrame* f = OpenFrame();
    EXPECT_FALSE(f->GetUrlToolBar()->IsShown());
    f->DoMenuUpdates();
    EXPECT_FALSE(f->GetMenuBar()->IsChecked(59392));

    wxCommandEvent toggle(wxEVT_MENU, 59392);
    f->ProcessWindowEvent(toggle);
    EXPECT_TRUE(f->GetUrlToolBar()->IsShown());
    // The default -1 tells a missing entry from a written 0 or 1, so this proves that the command
    // stored the value and did not merely show the bar.
    EXPECT_EQ(GetProfileInt(kSettingsSection, "ToolBar", -1), 1);
    f->DoMenuUpdates();
    EXPECT_TRUE(f->GetMenuBar()->IsChecked(59392));
}

TEST_F(MainFrameTest, ToggleCommandsWriteTheirSettings) {
    CMainFrame* f = OpenFrame();
    struct Case {
        int id;
        const char* key;
        int first, second;
    };
    // The first and second values follow from where SetUp starts the flags. Images are on, so the
    // first click writes 0 and the second 1; unknown tags are off, so theirs are 1 and then 0.
    const Case cases[] = {{32772, "AllImgs", 0, 1}, {32774, "UnknownTags", 1, 0}};
    for (const Case& c : cases) {
        wxCommandEvent cmd(wxEVT_MENU, c.id);
        f->ProcessWindowEvent(cmd);
        EXPECT_EQ(GetProfileInt(kSettingsSection, c.key, -1), c.first) << c.key;
        f->DoMenuUpdates();
        // The mark in the menu must agree with the value just written. The second click then puts
        // the flag back to its start.
        EXPECT_EQ(f->GetMenuBar()->IsChecked(c.id), c.first == 1) << c.key;
        f->ProcessWindowEvent(cmd);
        EXPECT_EQ(GetProfileInt(kSettingsSection, c.key, -1), c.second) << c.key;
    }
    EXPECT_TRUE(f->GetAllImgs());
}

TEST_F(MainFrameTest, BigButtonsAreWrittenAndComeBackAtTheNextStart) {
    CMainFrame* f = OpenFrame();
    EXPECT_FALSE(f->GetUrlToolBar()->IsBig());
    EXPECT_EQ(f->GetUrlToolBar()->GetToolBitmapSize(), wxSize(16, 16));
    wxCommandEvent big(wxEVT_MENU, 32794);
    f->ProcessWindowEvent(big);
    EXPECT_EQ(GetProfileString(kSettingsSection, "ToolbarSize"), "big");
    EXPECT_EQ(f->GetUrlToolBar()->GetToolBitmapSize(), wxSize(32, 32));
    // The first frame must be gone before the second opens. The settings file stays in the test's
    // directory, so the next start finds "big" there.
    CloseFrame();

    f = OpenFrame();
    EXPECT_TRUE(f->GetUrlToolBar()->IsBig());
    wxCommandEvent normal(wxEVT_MENU, 32793);
    f->ProcessWindowEvent(normal);
    EXPECT_EQ(GetProfileString(kSettingsSection, "ToolbarSize"), "normal");
    EXPECT_FALSE(f->GetUrlToolBar()->IsBig());
}

TEST_F(MainFrameTest, DefaultAttributesAreTheToolkitsBeforeAndAfterAColourChange) {
    CMainFrame* f = OpenFrame();
    // A bare frame is the reference for the toolkit's own font and colours, which differ between
    // themes and so cannot be written down as fixed values. Its attributes are copied out before
    // it is destroyed.
    auto* plain = new wxFrame(nullptr, wxID_ANY, "plain");
    const wxVisualAttributes want = plain->GetDefaultAttributes();
    plain->Destroy();
    // The frame is asked several times, since an answer kept from the first call could differ from
    // a fresh one; the word passed in names the round that failed.
    auto expectToolkits = [&](const char* when) {
        const wxVisualAttributes got = f->GetDefaultAttributes();
        EXPECT_EQ(got.font, want.font) << when;
        EXPECT_EQ(got.colFg, want.colFg) << when;
        EXPECT_EQ(got.colBg, want.colBg) << when;
        // What a device context on the frame starts from.
        EXPECT_EQ(f->GetBackgroundColour(), want.colBg) << when;
        EXPECT_EQ(f->GetForegroundColour(), want.colFg) << when;
    };
    expectToolkits("first");
    expectToolkits("asked again");
    wxSysColourChangedEvent changed;
    changed.SetEventObject(f);
    // Only the event is sent and the theme stays the same, so the values expected after it are
    // still those taken from the plain frame.
    f->ProcessWindowEvent(changed);
    expectToolkits("after the colours changed");
}

TEST_F(MainFrameTest, LinkButtonsShowTheBarAndNavigationResetsIt) {
    CMainFrame* f = OpenFrame();
    CHtmlToolBar* links = f->GetHtmlToolBar();
    ASSERT_NE(links, nullptr);
    EXPECT_FALSE(links->IsShown());
    // The template's buttons with their ids and texts.
    const std::pair<int, const char*> buttons[] = {
        {236, "Start"}, {237, "Inhalt"},   {238, "Index"},   {239, "Glosar"}, {240, "©"},
        {241, "Hoch"},  {242, "Nächstes"}, {243, "Voriges"}, {244, "Hilfe"},  {245, "Lesez."},
    };
    for (const auto& [id, text] : buttons) {
        wxWindow* b = links->GetButton(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->GetLabel(), wxString::FromUTF8(text)) << id;
    }

    const platform::TargetHandle target = f->FrameHandle();
    static const char kStart[] = "http://127.0.0.1:9/start.htm";
    // Handled before it returns, as the sender is the UI thread, so the bar and its link can be
    // checked on the next line.
    platform::MessageBus::Instance().Send(target, WM_QOR_SETTOOLBAR, 236,
                                          reinterpret_cast<platform::LParam>(kStart));
    EXPECT_TRUE(links->IsShown());
    EXPECT_EQ(links->GetLinkUrl(236), kStart);
    // An id the bar does not have changes nothing.
    platform::MessageBus::Instance().Send(target, WM_QOR_SETTOOLBAR, 300,
                                          reinterpret_cast<platform::LParam>(kStart));
    // Asks every button for its state. Only 236 has been given a link, so 237 to 245 must come out
    // disabled, and the unknown id 300 must not have enabled any of them.
    links->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(links->GetButton(236)->IsEnabled());
    for (int id = 237; id <= 245; ++id) EXPECT_FALSE(links->GetButton(id)->IsEnabled()) << id;

    // The button loads its URL into the main document, which hides the bar again.
    wxCommandEvent click(wxEVT_BUTTON, 236);
    // The event is made by hand, so the button has to be named as its source, as a real click
    // would do.
    click.SetEventObject(links->GetButton(236));
    links->GetButton(236)->ProcessWindowEvent(click);
    EXPECT_EQ(m_doc->GetUrl(), kStart);
    EXPECT_FALSE(links->IsShown());
    // Hiding is not enough: the link is emptied too, so a button cannot lead to a target of the
    // page before.
    EXPECT_EQ(links->GetLinkUrl(236), "");
}

TEST_F(MainFrameTest, IsIndexShowsTheSearchBarAndEnterSubmitsTheEncodedText) {
    CMainFrame* f = OpenFrame();
    // Gives the document an address first, since it serves both as the default search target and
    // as the base for a relative one.
    m_doc->LoadURL("http://127.0.0.1:9/dir/page.htm");
    CSearchBar* search = f->GetSearchBar();
    EXPECT_FALSE(search->IsShown());

    CIsIndexRequest req{"", ""};
    // Without PROMPT the label is the default; without HREF the document's own URL is asked.
    f->ShowSearchBar(nullptr, nullptr);
    EXPECT_TRUE(search->IsShown());
    EXPECT_EQ(search->GetPrompt(), "Suchen: ");
    EXPECT_EQ(search->GetSearchUrl(), "http://127.0.0.1:9/dir/page.htm");
    EXPECT_EQ(search->GetEdit()->GetId(), 206);
    EXPECT_EQ(search->GetPromptLabel()->GetId(), 205);

    req.action = "find";
    req.prompt = "Wonach?";
    // The address of a local is enough here because Send returns only after the frame has handled
    // the request; a post would need it to live longer.
    platform::MessageBus::Instance().Send(f->FrameHandle(), WM_QOR_SETISINDEX, 0,
                                          reinterpret_cast<platform::LParam>(&req));
    EXPECT_EQ(search->GetPrompt(), "Wonach?");
    // "find" is resolved against the document's address: it replaces the last part, page.htm, and
    // keeps the directory /dir/.
    EXPECT_EQ(search->GetSearchUrl(), "http://127.0.0.1:9/dir/find");

    // Traced through the encoding: the outer blanks are dropped, the inner blank becomes "+", and
    // "&" becomes "%26". The "?" added before the result gives find?a+b%26c.
    search->GetEdit()->ChangeValue(" a b&c ");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, 206);
    search->GetEdit()->ProcessWindowEvent(enter);
    EXPECT_EQ(m_doc->GetUrl(), "http://127.0.0.1:9/dir/find?a+b%26c");
    // Navigation hides the bar.
    EXPECT_FALSE(search->IsShown());
}

TEST_F(MainFrameTest, StatusBarHasTheProgressAndTimePanes) {
    CMainFrame* f = OpenFrame();
    CProgressStatusBar* bar = f->GetProgressStatusBar();
    ASSERT_EQ(bar->GetFieldsCount(), 3);
    wxGauge* gauge = bar->GetGauge();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetId(), 100);
    EXPECT_EQ(gauge->GetRange(), 100);
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(1, pane));
    // The gauge fills its pane except for a margin of one pixel on each side. Deflate changes the
    // rectangle that it is called on, so it works on a copy of the pane.
    EXPECT_EQ(gauge->GetRect(), wxRect(pane).Deflate(1));
    // A value above the range is held at its end: 130 is shown as 100. The pane's own text stays
    // empty, since the gauge lies over it.
    f->SetProgress(130);
    EXPECT_EQ(bar->GetProgress(), 100);
    EXPECT_EQ(platform::FromWx(bar->GetStatusText(1)), "");
}

TEST_F(MainFrameTest, TimerPaneShowsMinutesAndSecondsSinceTheFirstTick) {
    // Minutes wrap after an hour and hours are not shown: 3725 seconds are 62 minutes and 5
    // seconds, shown as "02 - 05", and 90061 seconds are 1501 minutes and 1 second, shown as "01 -
    // 01". A negative time counts as zero.
    const std::pair<long long, const char*> cases[] = {
        {0, "00 - 00"},    {59, "00 - 59"},   {61, "01 - 01"}, {3599, "59 - 59"},
        {3600, "00 - 00"}, {3725, "02 - 05"}, {-5, "00 - 00"}, {90061, "01 - 01"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(CMainFrame::FormatElapsed(secs), text) << secs;

    CMainFrame* f = OpenFrame();
    // The first tick sets the start, whatever its value. The time is passed in, so the second call
    // stands for 125 seconds later without any waiting and gives 2 minutes and 5 seconds.
    f->OnTimerTick(1000000);
    EXPECT_EQ(platform::FromWx(f->GetProgressStatusBar()->GetStatusText(2)), "00 - 00");
    f->OnTimerTick(1000000 + 125);
    EXPECT_EQ(platform::FromWx(f->GetProgressStatusBar()->GetStatusText(2)), "02 - 05");
}

TEST_F(MainFrameTest, ClosingWritesTheLinkToolBarRectangle) {
    OpenFrame();
    // Before closing, the entry may be missing or hold an empty rectangle; anything else would
    // mean that it was written too early.
    EXPECT_FALSE(GetProfileString(kSettingsSection, "HtmlToolBarRect").size() > 0 &&
                 GetProfileString(kSettingsSection, "HtmlToolBarRect") != "0 0 0 0");
    CloseFrame();
    SettingRect r;
    // Where the bar ends up depends on the display, so only the form of the entry is checked: it
    // must read back as a rectangle.
    EXPECT_TRUE(ParseRect(GetProfileString(kSettingsSection, "HtmlToolBarRect"), &r));
}

}  // namespace

TEST(UrlEncodeField, EncodesFormFieldsTheProgramsWay) {
    // Blanks and control characters at either end are dropped, while a tab inside the text is kept
    // as "%09". Bytes above 0x7F must give two digits each, as "\xE4" gives "%E4", which fails if
    // a signed char is taken as a negative number.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a b", "a+b"},
        {"x&y", "x%26y"},
        {" 100% ", "100%25"},
        {"\xE4\xE9", "%E4%E9"},
        {"AZaz09*-.@_", "AZaz09*-.@_"},
        {"+=?/~", "%2B%3D%3F%2F%7E"},
        {"\t\r\n a\tb \x01", "a%09b"},
        {"   ", ""},
        {"\x7F", "%7F"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncodeField(in), out) << in;
    // The lowest and the highest digit; letters come out in upper case, as the encoded texts above
    // expect.
    EXPECT_EQ(HexDigitChar(0), '0');
    EXPECT_EQ(HexDigitChar(15), 'F');
}

TEST(QornetApp, FileFilterBecomesTheToolkitsForm) {
    // The toolkit wants description and pattern in turn, split by "|". The description keeps its
    // blanks, but the pattern list must have none, or a pattern such as " *.ht3" would match
    // nothing.
    EXPECT_EQ(CQornetApp::ConvertFileFilter(platform::LoadResString(61217)),
              "HTML Datei ( *.htm;*.html; *.ht3)|*.htm;*.html;*.ht3|Qornet Datei (*.qor)|*.qor|"
              "Alle Dateien (*.*)|*.*");
    // An empty part ends the list, so the pair after "||" is not taken over. A description without
    // a pattern gives no pair at all, and an empty filter stays empty.
    EXPECT_EQ(CQornetApp::ConvertFileFilter("a|*.a||b|*.b"), "a|*.a");
    EXPECT_EQ(CQornetApp::ConvertFileFilter("lonely|"), "");
    EXPECT_EQ(CQornetApp::ConvertFileFilter(""), "");
}

TEST(QornetApp, CommandLineIsTheArgumentsJoinedByBlanks) {
    const char* argv[] = {"qornet", "-c", "-r", "http://x/"};
    // The program's own name in the first place is left out. In the second call the count of 1
    // decides, so the arguments that still follow in the array are not read.
    EXPECT_EQ(CQornetApp::JoinArguments(4, argv), "-c -r http://x/");
    EXPECT_EQ(CQornetApp::JoinArguments(1, argv), "");
}

namespace {

TEST_F(MainFrameTest, BackLoadsTheEarlierDocumentOnceThereIsOne) {
    CHistoryList history;
    // The services hold only the address of this local list, so it has to be set before the loads
    // that should be recorded and cleared before the test ends.
    Services().history = &history;
    CMainFrame* f = OpenFrame();
    f->DoMenuUpdates();
    EXPECT_FALSE(f->GetMenuBar()->IsEnabled(32781));
    // Back needs an earlier entry, so the first load alone would not do: with a.htm and b.htm
    // recorded, it leads from the second to the first.
    m_doc->LoadURL("http://127.0.0.1:9/a.htm");
    m_doc->LoadURL("http://127.0.0.1:9/b.htm");
    f->DoMenuUpdates();
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(32781));
    wxCommandEvent back(wxEVT_MENU, 32781);
    f->ProcessWindowEvent(back);
    EXPECT_EQ(m_doc->GetUrl(), "http://127.0.0.1:9/a.htm");
    // Locals die when the test body ends, which is before TearDown. The frame is closed here so
    // that it cannot reach the history list after that.
    CloseFrame();
    Services().history = nullptr;
}

TEST_F(MainFrameTest, DroppedFilesOpenAsFileUrls) {
    CMainFrame* f = OpenFrame();
    auto* target = dynamic_cast<wxFileDropTarget*>(f->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // The file is never created: only the address made from the dropped path is checked. The path
    // begins with a slash, so the URL has three after "file:".
    const std::string path = (m_dir / "seite.htm").string();
    wxArrayString files;
    files.Add(wxString::FromUTF8(path));
    EXPECT_TRUE(target->OnDropFiles(0, 0, files));
    EXPECT_EQ(m_doc->GetUrl(), "file://" + path);
}

TEST_F(MainFrameTest, CopyUrlAndPasteUrlGoThroughTheClipboard) {
    CMainFrame* f = OpenFrame();
    m_doc->LoadURL("http://127.0.0.1:9/kopie.htm");
    wxCommandEvent copy(wxEVT_MENU, 32796);
    f->ProcessWindowEvent(copy);
    // The clipboard can be opened by one user at a time, so it is closed again before the paste
    // command below needs it.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "http://127.0.0.1:9/kopie.htm");

    // Moves the document to another address, so that the paste has something to change and cannot
    // pass by leaving the first URL in place.
    m_doc->LoadURL("http://127.0.0.1:9/anders.htm");
    f->DoMenuUpdates();
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(32797));
    wxCommandEvent paste(wxEVT_MENU, 32797);
    f->ProcessWindowEvent(paste);
    EXPECT_EQ(m_doc->GetUrl(), "http://127.0.0.1:9/kopie.htm");
}

}  // namespace

namespace {

TEST_F(MainFrameTest, ToolBarButtonsHaveTheirSizesAndTheFieldTheWidthTheyLeave) {
    struct Case {
        const char* setting;
        int side;
    };
    // A button's side is its picture's plus 6: 16 gives 22 and 32 gives 38. Each size gets a frame
    // of its own, since the setting is written before the frame opens.
    for (const Case& c : {Case{"normal", 22}, Case{"big", 38}}) {
        WriteProfileString(kSettingsSection, "ToolbarSize", c.setting);
        CMainFrame* f = OpenFrame();
        CUrlToolBar* bar = f->GetUrlToolBar();
        // Buttons side by side in bar order, each a square of the size; separators between.
        int x = -1;
        for (int place = 0; place < CUrlToolBar::kButtonCount; ++place) {
            const int id = CUrlToolBar::ButtonIds()[place];
            const wxRect item = bar->GetItemRect(place);
            // The first place has no neighbour to its left, which the start value -1 marks; from
            // the second on, each item must begin where the one before it ended.
            if (x >= 0) {
                EXPECT_EQ(item.x, x) << c.setting << " place " << place;
            }
            // GetRight is the last column inside the item, so the next one starts one further: an
            // item at 0 with width 22 ends at 21, and its neighbour begins at 22.
            x = item.GetRight() + 1;
            // Id 0 marks a separator. It takes up room in the row, so it counts for the position
            // above, but there is no tool to find and no square to measure.
            if (id == 0) continue;
            ASSERT_NE(bar->FindTool(id), nullptr) << id;
            EXPECT_EQ(bar->FindTool(id)->GetRect(), item) << c.setting << " " << id;
            EXPECT_EQ(item.GetSize(), wxSize(c.side, c.side)) << c.setting << " " << id;
        }
        // The field: 50 right of the stop button's left edge, one below its top, and as wide as
        // the bar less that edge and 70 (while that leaves room for a field at all).
        const wxRect stop = bar->GetItemRect(CUrlToolBar::kStopPlace);
        const wxRect field = bar->GetUrlEdit()->GetRect();
        EXPECT_EQ(field.x, stop.x + 50) << c.setting;
        EXPECT_EQ(field.y, stop.y + 1) << c.setting;
        const int expected = bar->GetClientSize().GetWidth() - stop.x - 70;
        // In a narrow bar the rule would leave too little or even a negative width; the field then
        // stays at its least width of 24, which the check after this one covers.
        if (expected >= 24) {
            EXPECT_EQ(field.width, expected) << c.setting;
        }
        EXPECT_GE(field.width, 24) << c.setting;
        EXPECT_GE(bar->GetSize().GetHeight(), field.GetBottom() + 1) << c.setting;
        if (std::string(c.setting) == "normal") {
            // At the default window size a short address is seen whole.
            CUrlEdit* edit = bar->GetUrlEdit();
            const wxString shortUrl = "http://127.0.0.1/a.htm";
            EXPECT_GT(edit->GetClientSize().GetWidth(), edit->GetTextExtent(shortUrl).GetWidth())
                << "field " << field.width << " px";
        }
        // Resizing keeps the rule.
        f->SetSize(wxSize(700, 400));
        Pump(50);
        // The stop button's edge measured before resizing is used again, since only the field
        // gives way to the new width. A bar 700 wide with the stop button at 200 would give 700 -
        // 200 - 70 = 430.
        EXPECT_EQ(bar->GetUrlEdit()->GetRect().width,
                  std::max(24, bar->GetClientSize().GetWidth() - stop.x - 70))
            << c.setting;
        // Closed inside the loop because the next OpenFrame replaces the document that this frame
        // still points to.
        CloseFrame();
    }
}

TEST_F(MainFrameTest, ButtonStatesFollowChangesWithoutUpdatesOnEveryIdleRound) {
    CHistoryList history;
    Services().history = &history;
    CMainFrame* f = OpenFrame();
    // The toolkit's update on every idle round is off; the frame updates on change instead.
    EXPECT_EQ(wxUpdateUIEvent::GetMode(), wxUPDATE_UI_PROCESS_SPECIFIED);
    EXPECT_EQ(wxIdleEvent::GetMode(), wxIDLE_PROCESS_SPECIFIED);
    CUrlToolBar* bar = f->GetUrlToolBar();
    EXPECT_FALSE(bar->GetToolEnabled(32781));
    EXPECT_FALSE(bar->GetToolEnabled(32786));
    EXPECT_TRUE(bar->GetToolEnabled(57601));
    EXPECT_FALSE(bar->GetToolEnabled(57604));  // no page to save

    // Two loads make Back possible: the button follows without being asked.
    m_doc->LoadURL("http://127.0.0.1:9/a.htm");
    m_doc->LoadURL("http://127.0.0.1:9/b.htm");
    // No update is asked for here. The loads only cause one, which comes with the queues, so the
    // button is waited for.
    EXPECT_TRUE(PumpUntil([&] { return bar->GetToolEnabled(32781); }));
    wxCommandEvent back(wxEVT_MENU, 32781);
    f->ProcessWindowEvent(back);
    // After the Back command the button is already off when the call returns, since no earlier
    // page is left; nothing is pumped in between.
    EXPECT_FALSE(bar->GetToolEnabled(32781));

    // A link button set by a page is enabled as it appears.
    static const char kStart[] = "http://127.0.0.1:9/start.htm";
    platform::MessageBus::Instance().Send(f->FrameHandle(), WM_QOR_SETTOOLBAR, 237,
                                          reinterpret_cast<platform::LParam>(kStart));
    EXPECT_TRUE(f->GetHtmlToolBar()->GetButton(237)->IsEnabled());
    EXPECT_FALSE(f->GetHtmlToolBar()->GetButton(238)->IsEnabled());

    // A menu takes its states when it opens.
    wxMenuBar* menus = f->GetMenuBar();
    wxMenu* view = nullptr;
    // The second argument receives the menu that holds the item, which is needed as the source of
    // the open event below.
    menus->FindItem(32772, &view);
    ASSERT_NE(view, nullptr);
    // The flag starts as true, so false comes first to make a real change, and the loop ends with
    // the value that it began with. Setting the global directly tells no one, so only the opening
    // menu can pick it up.
    for (bool on : {false, true}) {
        g_allImgs = on;
        wxMenuEvent open(wxEVT_MENU_OPEN, 0, view);
        open.SetEventObject(view);
        f->ProcessWindowEvent(open);
        EXPECT_EQ(menus->IsChecked(32772), on);
    }
    CloseFrame();
    Services().history = nullptr;
}

// What the screen shows of a window's rectangle (client coordinates), read from the display
// itself (the toolkit's own screen reading may hand back an earlier picture): one RGB value
// per pixel, row by row.
std::vector<unsigned long> ScreenPixels(wxWindow* window, const wxRect& rect) {
    // Update paints what is pending at once instead of at the next round, and the pump then gives
    // the display time to show it before the pixels are read.
    window->Update();
    Pump(30);
    // The display is read as a whole, so the window's own coordinates have to be turned into those
    // of the screen.
    const wxPoint at = window->ClientToScreen(rect.GetPosition());
    return testsupport::RootPixels(at.x, at.y, rect.width, rect.height);
}

TEST_F(MainFrameTest, TheTimeDrawnEachTickLooksAsTheBarPaintsIt) {
    CMainFrame* f = OpenFrame();
    CProgressStatusBar* bar = f->GetProgressStatusBar();
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(CProgressStatusBar::kTimePane, pane));
    // Longer and shorter texts in turn: what a longer one left behind must be gone too.
    for (long long t : {0LL, 3599LL, 61LL, 1LL, 1234LL}) {
        // The first tick, with t = 0, makes 2000000 the start, so t is the elapsed time in each
        // round: 3599 gives "59 - 59" and 1234 gives "20 - 34".
        f->OnTimerTick(2000000 + t);
        const std::vector<unsigned long> drawn = ScreenPixels(bar, pane);
        // Marks the whole bar for repainting, so the second picture comes from its ordinary
        // painting and the first from the tick alone. The first must therefore be read before this
        // line.
        bar->Refresh();
        const std::vector<unsigned long> painted = ScreenPixels(bar, pane);
        // Without the size checks, a failed reading that returned no pixels would compare as equal
        // and pass. They also keep the index in the loop below within both lists.
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(pane.width * pane.height));
        ASSERT_EQ(painted.size(), drawn.size());
        int differing = 0;
        // Each unequal pair adds one, so a failure tells how many pixels are wrong, and a leftover
        // from a longer text shows up in the count.
        for (std::size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != painted[i];
        EXPECT_EQ(differing, 0) << CMainFrame::FormatElapsed(t);
    }
}

}  // namespace
