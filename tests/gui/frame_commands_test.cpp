// The main frame's commands in the whole browser against nginx on 127.0.0.1: the text size steps
// of the global character styles (in the main view and in the panes of frame sets, up to the
// largest height), the source view, the empty document of Ctrl+N, the pages shipped with the
// program (help and the program's home page), the link button that leaves the frame sets before
// it loads, and the keyboard focus stepping through the panes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "app/frameset_host.h"
#include "app/html_doc.h"
#include "app/html_tool_bar.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/url_tool_bar.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "net/image_fetch_queue.h"
#include "tests/gui/browser_test.h"
#include "tests/support/loopback_listener.h"
#include "view/frameset_manager.h"
#include "view/html_view_core.h"
#include "view/style_tables.h"

namespace {

constexpr int kCmdViewSource = 32791;
constexpr int kCmdLarger = 32798;
constexpr int kCmdSmaller = 32799;
constexpr int kCmdProductHome = 32787;
constexpr int kCmdFileNew = 57600;
constexpr int kCmdNextPane = 57680;
constexpr int kCmdPreviousPane = 57681;
constexpr int kCmdStop = 32786;
constexpr int kStandardStyle = 1000;

class FrameCommandsTest : public browsertest::BrowserTest {
protected:
    FrameCommandsTest() : BrowserTest("qornet-commands-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        StartBrowserAndServer();
    }

    void Command(int id) {
        wxCommandEvent cmd(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(cmd);
    }

    CFramesetManager& Sets() { return *m_frame->GetFramesetManager(); }

    CQorHtmlView* PaneView(int set, int row, int column) {
        CFrameset* s = Sets().GetFrameset(set);
        CFrameCell* cell = s ? s->GetCell(row, column) : nullptr;
        return cell ? CFramesetHost::ViewOf(cell->pane.get()) : nullptr;
    }

    // A page of its own in the main view, waited for until its words are parsed.
    bool LoadPage(const std::string& name, const std::string& bytes) {
        Serve(name, bytes);
        TypeUrl(Url("/" + name));
        return PumpUntil([&] { return DocumentHolds(bytes) && !ParsedWords().empty(); });
    }

    bool HasWordWith(const std::string& part) {
        std::vector<browsertest::ParsedWord> words;
        PumpUntil([&] {
            words = ParsedWords();
            return !words.empty();
        });
        for (const auto& w : words)
            if (w.text.find(part) != std::string::npos) return true;
        return false;
    }

    // Three panes: one row above, two columns below.
    void ShowFrames() {
        Serve("frames.html",
              "<HTML><HEAD><TITLE>Rahmen</TITLE></HEAD>\n"
              "<FRAMESET ROWS=\"30%,*\"><FRAME SRC=\"top.html\">\n"
              "<FRAMESET COLS=\"50%,*\"><FRAME SRC=\"left.html\"><FRAME SRC=\"right.html\">\n"
              "</FRAMESET></FRAMESET></HTML>\n");
        Serve("top.html", "<HTML><BODY><P>Oben</BODY></HTML>\n");
        Serve("left.html", "<HTML><BODY><P>Links</BODY></HTML>\n");
        Serve("right.html", "<HTML><BODY><P>Rechts</BODY></HTML>\n");
        TypeUrl(Url("/frames.html"));
        ASSERT_TRUE(PumpUntil([&] {
            if (!Sets().IsShown() || Sets().FramesetCount() != 2) return false;
            for (auto [set, row, column] : {std::tuple{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}) {
                CQorHtmlView* v = PaneView(set, row, column);
                if (!v || !v->GetDocument() || v->GetDocument()->GetLength() == 0) return false;
            }
            return true;
        })) << "sets "
            << Sets().FramesetCount();
    }

    // The height of a laid-out word of a view (0 until it is laid out).
    static int WordHeight(CQorHtmlView* view, const std::string& word) {
        return LaidOutRectIn(view,
                             [&](const CLayoutElement& e) {
                                 return browsertest::Trim(e.m_props.m_text.str()) == word;
                             })
            .Height();
    }

    int StandardHeight() const { return m_styles.font->FindById(kStandardStyle)->GetHeight(); }
};

// Größer and Kleiner change the one global table, which the panes of frame sets use too; the
// panes are laid out again in the new size, not only the main view.
TEST_F(FrameCommandsTest, TextSizeStepsScaleTheStylesOfEveryViewFramePanesIncluded) {
    ShowFrames();
    CQorHtmlView* left = PaneView(1, 0, 0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(&left->Core().FontStyles(), m_styles.font.get());
    ASSERT_TRUE(PumpUntil([&] { return WordHeight(left, "Links") > 0; }));
    const int before = WordHeight(left, "Links");
    EXPECT_EQ(StandardHeight(), -13);

    struct Step {
        int command;
        int height;
    };
    const Step steps[] = {{kCmdLarger, -16}, {kCmdLarger, -19}, {kCmdSmaller, -16}};
    for (const Step& s : steps) {
        Command(s.command);
        EXPECT_EQ(StandardHeight(), s.height) << s.command;
        EXPECT_FALSE(left->Core().WorkersPaused());
        EXPECT_FALSE(m_view->Core().WorkersPaused());
    }
    EXPECT_TRUE(PumpUntil([&] { return WordHeight(left, "Links") > before; }))
        << "the pane's word stays " << WordHeight(left, "Links") << " high";
    EXPECT_TRUE(Sets().IsShown());
}

TEST_F(FrameCommandsTest, LargerStopsBeforeAStylePassesTheLargestHeight) {
    ASSERT_TRUE(LoadPage("plain.html", "<HTML><BODY><H1>Titel</H1><P>Text</BODY></HTML>\n"));
    std::vector<int> largest;
    for (int i = 0; i < 40; ++i) {
        Command(kCmdLarger);
        largest.push_back(m_styles.font->LargestScaledHeight(1, 1));
    }
    EXPECT_LE(largest.back(), CMainFrame::kMaxTextHeight);
    // It went as far as the limit allows, and stayed there.
    EXPECT_GT(m_styles.font->LargestScaledHeight(6, 5), CMainFrame::kMaxTextHeight);
    EXPECT_EQ(largest[largest.size() - 2], largest.back());
    EXPECT_GT(largest.back(), largest.front());
    // Kleiner still works from there.
    const int top = StandardHeight();
    Command(kCmdSmaller);
    EXPECT_LT(-StandardHeight(), -top);
    EXPECT_TRUE(PumpUntil([&] { return HasWordWith("Titel"); }));
}

// The source of the page on the view's own colours; a second time the page again.
TEST_F(FrameCommandsTest, ViewSourceTogglesTheSourceOnTheViewsOwnColours) {
    ASSERT_TRUE(LoadPage("red.html", "<HTML><BODY BGCOLOR=\"#FF0000\"><P>Wort</BODY></HTML>\n"));
    CHtmlViewCore& core = m_view->Core();
    ASSERT_TRUE(PumpUntil([&] { return core.BackgroundColor() == 0x0000FFu; }));
    m_frame->DoMenuUpdates();
    EXPECT_TRUE(m_frame->GetMenuBar()->IsEnabled(kCmdViewSource));
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(kCmdViewSource));

    Command(kCmdViewSource);
    EXPECT_TRUE(core.IsSourceMode());
    EXPECT_EQ(core.BackgroundImage(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return HasWordWith("BGCOLOR"); })) << "no source shown";
    PumpFor(100);
    EXPECT_EQ(core.BackgroundColor(), core.BKColor()) << "the page's colour in the source";
    m_frame->DoMenuUpdates();
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(kCmdViewSource));

    Command(kCmdViewSource);
    EXPECT_FALSE(core.IsSourceMode());
    EXPECT_TRUE(PumpUntil([&] { return HasWordWith("Wort") && !HasWordWith("BGCOLOR"); }));
    EXPECT_TRUE(PumpUntil([&] { return core.BackgroundColor() == 0x0000FFu; }));
    m_frame->DoMenuUpdates();
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(kCmdViewSource));
}

// Ctrl+N: the frame sets go, a load that is still running stops, and the document is empty as
// at start-up.
TEST_F(FrameCommandsTest, NewDocumentStopsLoadsAndEmptiesTheMainDocument) {
    ShowFrames();
    Command(kCmdFileNew);
    EXPECT_EQ(Sets().FramesetCount(), 0);
    EXPECT_EQ(m_frame->GetClientPane(), m_view);
    EXPECT_TRUE(m_view->IsShown());
    EXPECT_EQ(m_doc->GetLength(), 0);
    EXPECT_EQ(m_doc->GetUrl(), "");
    EXPECT_EQ(m_doc->GetTitle(), "");
    EXPECT_EQ(m_frame->GetUrlToolBar()->GetUrlText(), "");
    EXPECT_EQ(m_frame->GetTitle().Find("Rahmen"), wxNOT_FOUND);
    EXPECT_TRUE(PumpUntil([&] { return ParserIdle(); }));
    EXPECT_TRUE(ParsedWords().empty());

    // A server that takes the connection and never answers.
    int silentPort = 0;
    const int silent = testsupport::ListenOnLoopback(silentPort);
    ASSERT_GE(silent, 0);
    TypeUrl("http://127.0.0.1:" + std::to_string(silentPort) + "/slow.html");
    IDocLoader* loader = m_doc->GetLoader();
    ASSERT_TRUE(PumpUntil([&] { return loader->IsBusy(); }, 3000));
    Command(kCmdFileNew);
    EXPECT_TRUE(PumpUntil([&] { return !loader->IsBusy(); }, 3000)) << "the load goes on";
    EXPECT_EQ(m_doc->GetUrl(), "");
    ::close(silent);
}

// Help (menu, F1 and Shift+F1) opens the help page shipped with the program; the program's home
// page is the sample page until the setting names another.
TEST_F(FrameCommandsTest, HelpAndTheProgramsHomePageOpenTheirPages) {
    struct Case {
        int command;
        const char* page;   // the file of the shipped pages
        const char* title;  // in its text
    };
    const Case cases[] = {{57666, "hilfe.htm", "Qornet Hilfe"},
                          {57669, "hilfe.htm", "Qornet Hilfe"},
                          {57668, "hilfe.htm", "Qornet Hilfe"},
                          {kCmdProductHome, "index.htm", "Willkommen bei Qornet"}};
    for (const Case& c : cases) {
        Command(kCmdFileNew);
        m_frame->DoMenuUpdates();
        if (wxMenuItem* item = m_frame->GetMenuBar()->FindItem(c.command)) {
            EXPECT_TRUE(item->IsEnabled()) << c.command;
        }
        Command(c.command);
        const std::string url = m_doc->GetUrl();
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << c.command << " " << url;
        EXPECT_NE(url.find(std::string("/sample/") + c.page), std::string::npos) << url;
        EXPECT_TRUE(PumpUntil([&] {
            return m_doc->GetDataText().find(c.title) != std::string::npos;
        })) << c.command;
    }
    const std::string own = "<HTML><BODY><P>Eigene</BODY></HTML>\n";
    Serve("own.html", own);
    WriteProfileString(kSettingsSection, CMainFrame::kProductHomeKey, Url("/own.html"));
    Command(kCmdProductHome);
    EXPECT_TRUE(PumpUntil([&] { return DocumentHolds(own); }));
}

// Only "Nächstes" leaves the frame sets before it loads: with an address that loads nothing
// (mail), the sets stay under every other button.
TEST_F(FrameCommandsTest, OnlyTheNextButtonTearsTheFrameSetsDown) {
    ShowFrames();
    static const char kMail[] = "mailto:jemand@example.invalid";
    CHtmlToolBar* links = m_frame->GetHtmlToolBar();
    for (int id : {236, 241, 243, 242}) {
        platform::MessageBus::Instance().Send(m_frame->FrameHandle(), WM_QOR_SETTOOLBAR,
                                              static_cast<platform::WParam>(id),
                                              reinterpret_cast<platform::LParam>(kMail));
        ASSERT_EQ(links->GetLinkUrl(id), kMail) << id;
        wxWindow* button = links->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        PumpFor(20);
        EXPECT_EQ(Sets().IsShown(), id != 242) << id;
    }
    EXPECT_EQ(Sets().FramesetCount(), 0);
}

// F6 and Shift+F6 step the focus through the panes in their order and around; the keys go with
// the document when frame sets take the main view's place and when they go.
TEST_F(FrameCommandsTest, PaneKeysStepTheFocusThroughTheFrameViews) {
    m_frame->Raise();
    m_view->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == m_view; }, 3000);
    if (wxWindow::FindFocus() != m_view) GTEST_SKIP() << "the display gives the frame no focus";
    // One view alone keeps it.
    Command(kCmdNextPane);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == m_view; }, 3000));

    ShowFrames();
    const std::vector<wxWindow*> order = {PaneView(0, 0, 0), PaneView(1, 0, 0), PaneView(1, 0, 1)};
    // The main view had the keys: the first pane takes them when the sets replace it.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order[0]; }, 3000))
        << "the keys stay with the hidden main view";
    const int forward[] = {1, 2, 0};
    for (int expected : forward) {
        Command(kCmdNextPane);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order[expected]; }, 3000))
            << "F6 to pane " << expected;
    }
    const int backward[] = {2, 1};
    for (int expected : backward) {
        Command(kCmdPreviousPane);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order[expected]; }, 3000))
            << "Shift+F6 to pane " << expected;
    }
    // Leaving the sets gives the keys back to the main view.
    Command(kCmdFileNew);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == m_view; }, 3000));
}

// Stop drops the view's fetch queue while the parser may still be adding pictures to it and
// tickets for its entries are on their way: the tickets of the dropped queue start nothing, no
// load place stays taken, and the next load of the page fetches its pictures again.
TEST_F(FrameCommandsTest, StopWhileThePageQueuesItsPicturesLeavesNoLoadBehind) {
    std::string page = "<HTML><BODY>";
    for (int i = 0; i < 400; ++i) page += "<IMG SRC=\"missing" + std::to_string(i) + ".gif\"> w ";
    page += "</BODY></HTML>\n";
    Serve("pictures.html", page);
    for (int round = 0; round < 5; ++round) {
        TypeUrl(Url("/pictures.html"));
        // Stop as soon as the first pictures are asked for, while the parse goes on.
        PumpUntil([&] { return CImageFetchQueue::GetActiveLoads() > 0 || ParserIdle(); }, 5000);
        Command(kCmdStop);
        PumpFor(10);
        Command(kCmdStop);
    }
    EXPECT_TRUE(PumpUntil([&] { return ParserIdle() && CImageFetchQueue::GetActiveLoads() == 0; }))
        << CImageFetchQueue::GetActiveLoads() << " load places still taken";
    const int before = NginxRequests("/missing0.gif");
    TypeUrl(Url("/pictures.html"));
    EXPECT_TRUE(PumpUntil([&] { return NginxRequests("/missing0.gif") > before; }))
        << "the pictures are not fetched again";
    Command(kCmdStop);
}

}  // namespace
