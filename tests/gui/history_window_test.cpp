// The history window and the document cache in the whole browser against a real nginx on
// 127.0.0.1: the window opened by its menu command lists the history and keeps it in step, opens
// entries (double click, Back, Forward), closes by its button, Escape and Enter and keeps its
// rectangle, moves its list when resized, and shows the history as a page. Two runs of the browser
// share the cache file: the second, with the server stopped, shows the first run's pages from the
// cache, colours links to them as cached and lists them in the window. The real program does the
// same across two starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include "base/settings.h"
#include "platform/ini_file.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"
#include "tests/support/program_run.h"
#include "ui/history_dlg.h"
#include "ui/history_list.h"

// Last: the X headers define names (None, Status) that other headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using browsertest::ReadFile;
using Clock = std::chrono::steady_clock;

constexpr int kCmdHistory = 32782;
constexpr int kPlainLink = 8388608;
constexpr int kVisitedLink = 32768;
constexpr int kCachedLink = 255;

const std::string kPageA =
    "<h1>Seite A</h1><p>Nach <a href=\"b.html\">Zweite</a> oder <a href=\"c.html\">Dritte</a>.\n";
const std::string kPageB = "<p>Inhalt der Seite Bbb\n";
const std::string kPageC = "<p>Inhalt der Seite Ccc\n";

class HistoryWindowTest : public browsertest::BrowserTest {
protected:
    HistoryWindowTest() : BrowserTest("qornet-hist-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        // The three link colours set apart, before any view reads them.
        WriteProfileInt(kSettingsSection, "LinkColor", kPlainLink);
        WriteProfileInt(kSettingsSection, "VLinkColor", kVisitedLink);
        WriteProfileInt(kSettingsSection, "CLinkColor", kCachedLink);
        Serve("a.html", kPageA);
        Serve("b.html", kPageB);
        Serve("c.html", kPageC);
    }

    // The requests nginx has logged so far.
    int Requests(const std::string& path) const {
        const std::string log = ReadFile(m_dir / "access.log");
        int n = 0;
        for (std::size_t at = log.find("GET " + path); at != std::string::npos;
             at = log.find("GET " + path, at + 1))
            ++n;
        return n;
    }
    // Loads through the URL field and waits until the document holds the page, its parse is
    // done and no loader is busy.
    void Visit(const std::string& path, const std::string& bytes) {
        TypeUrl(Url(path));
        ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(bytes) && Settled(); }))
            << "waited for " << path << "; the document holds " << m_doc->GetLength() << " bytes";
    }
    bool Settled() { return !m_doc->GetLoader()->IsBusy() && ParserIdle(); }
    std::string WordText() {
        std::string all;
        for (const browsertest::ParsedWord& w : ParsedWords()) all += w.text + " ";
        return all;
    }
    // The colour of the parsed word; -2 when there is no such word (or a parse runs).
    int ColourOf(const std::string& word) {
        for (const browsertest::ParsedWord& w : ParsedWords())
            if (w.text == word) return w.colour;
        return -2;
    }
    bool Shows(const std::string& word) { return ColourOf(word) != -2; }

    CHistoryDlg& Window() { return m_history->HistoryWindow(); }
    void MenuCommand(int id) {
        wxCommandEvent cmd(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(cmd);
    }
    void Click(unsigned buttonId) {
        wxWindow* button = Window().GetWindow()->FindWindow(static_cast<int>(buttonId));
        ASSERT_NE(button, nullptr) << buttonId;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    void Key(int code) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        Window().GetWindow()->ProcessWindowEvent(key);
    }
    void DoubleClick(int line) {
        wxListCtrl* list = Window().GetList();
        ASSERT_NE(list, nullptr);
        list->SetItemState(line, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        activated.SetEventObject(list);
        activated.m_itemIndex = line;
        list->ProcessWindowEvent(activated);
    }
    std::vector<std::string> HistoryLines() const {
        std::vector<std::string> out;
        for (const CHistoryEntry& e : m_history->Entries())
            out.push_back(CHistoryList::LineText(e));
        return out;
    }
};

TEST_F(HistoryWindowTest, TheMenuCommandOpensAWindowThatListsTheHistoryAndKeepsInStep) {
    StartNginx();
    StartBrowser(false);
    Visit("/a.html", kPageA);
    Visit("/b.html", kPageB);
    ASSERT_TRUE(m_frame->IsCommandEnabled(kCmdHistory));
    m_doc->SetTitleText("unbekannter titel");  // the selection follows the title, case aside
    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    EXPECT_TRUE(Window().GetWindow()->IsShown());
    EXPECT_EQ(platform::FromWx(Window().GetWindow()->GetTitle()), "Bisher");
    EXPECT_TRUE(Window().GetWindow()->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(Window().GetWindow()->IsModal());
    for (unsigned id : {CHistoryDlg::kCloseButtonId, CHistoryDlg::kBackButtonId,
                        CHistoryDlg::kForwardButtonId, CHistoryDlg::kHtmlButtonId}) {
        auto* button =
            dynamic_cast<wxButton*>(Window().GetWindow()->FindWindow(static_cast<int>(id)));
        ASSERT_NE(button, nullptr) << id;
    }
    const std::vector<std::string> expected = {"Unbekannter Titel\t" + Url("/b.html"),
                                               "Unbekannter Titel\t" + Url("/a.html")};
    EXPECT_EQ(Window().Lines(), expected);
    EXPECT_EQ(HistoryLines(), expected);
    EXPECT_EQ(Window().GetSelection(), 0);

    // A second command only raises it: the lines are not filled in again.
    MenuCommand(kCmdHistory);
    EXPECT_EQ(Window().Lines(), expected);

    // A visit while it is open comes in at the top, selected; a title set on a parser thread
    // reaches it through the bus.
    Visit("/c.html", kPageC);
    EXPECT_EQ(Window().Lines().front(), "Unbekannter Titel\t" + Url("/c.html"));
    EXPECT_EQ(Window().GetSelection(), 0);
    // The thread waits in its Send until the UI thread has applied each change, so the test
    // pumps until the thread is through.
    std::atomic<bool> through{false};
    std::thread parser([&] {
        const ScrollPos none;
        m_history->AddHistory(Url("/a.html"), "Seite A", &none);
        through = true;
    });
    const bool renamed = PumpUntil([&] { return through.load(); });
    parser.join();
    ASSERT_TRUE(renamed) << "waited for the parser thread's rename to be delivered";
    EXPECT_EQ(Window().Lines().back(), "Seite A\t" + Url("/a.html"));
    EXPECT_EQ(Window().Lines(), HistoryLines());
    EXPECT_EQ(Window().GetSelection(), 2);
}

TEST_F(HistoryWindowTest, ADoubleClickBackAndForwardLoadTheirEntriesFromTheServer) {
    StartNginx();
    StartBrowser(false);
    Visit("/a.html", kPageA);
    Visit("/b.html", kPageB);
    m_history->AddHistory(Url("/a.html"), "Titel A", nullptr);
    Visit("/c.html", kPageC);
    m_doc->SetTitleText("Seite C");
    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    ASSERT_EQ(Window().Lines().back(), "Titel A\t" + Url("/a.html"));
    // Lines: c(3) b(2) a(1). A double click on a loads it from nginx, not from anywhere else.
    const int before = Requests("/a.html");
    DoubleClick(2);
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(kPageA) && Settled(); })) << m_doc->GetUrl();
    EXPECT_EQ(Requests("/a.html"), before + 1);
    EXPECT_EQ(m_doc->GetUrl(), Url("/a.html"));
    EXPECT_EQ(m_history->GetChainPosition(), 1);
    // The page left is recorded under its own title, not the target's; the target's title then
    // shows in the caption.
    EXPECT_EQ(m_history->Entries()[0].m_title, "Seite C");
    EXPECT_EQ(Window().Lines().front(), "Seite C\t" + Url("/c.html"));
    ASSERT_TRUE(PumpUntil([&] {
        return platform::FromWx(m_frame->GetTitle()).find("Titel A") != std::string::npos;
    })) << platform::FromWx(m_frame->GetTitle());

    // Back from position 1 finds nothing; Forward from the selected a (line 2) finds b.
    Click(CHistoryDlg::kBackButtonId);
    PumpFor(50);
    EXPECT_EQ(m_doc->GetUrl(), Url("/a.html"));
    Click(CHistoryDlg::kForwardButtonId);
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(kPageB) && Settled(); })) << m_doc->GetUrl();
    EXPECT_EQ(Window().GetSelection(), 1);
    EXPECT_EQ(m_history->GetChainPosition(), 2);
    // And Back again to a.
    Click(CHistoryDlg::kBackButtonId);
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(kPageA) && Settled(); })) << m_doc->GetUrl();
    EXPECT_EQ(Window().GetSelection(), 2);
}

TEST_F(HistoryWindowTest, ClosingSavesTheRectangleReopeningUsesItAndResizingMovesTheList) {
    StartBrowser(false);
    m_history->AddHistory("http://h/a", "A", nullptr);
    WriteProfileString(kSettingsSection, "HistoryWindow", "60 70 460 370");
    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    wxDialog* window = Window().GetWindow();
    PumpFor(50);
    EXPECT_EQ(window->GetSize(), wxSize(400, 300));

    // The list follows the client area: 5, 30, and 10 and 40 pixels less.
    window->SetSize(window->GetPosition().x, window->GetPosition().y, 520, 410);
    wxListCtrl* list = Window().GetList();
    ASSERT_TRUE(PumpUntil(
        [&] {
            const wxSize c = window->GetClientSize();
            return list->GetRect() == wxRect(5, 30, c.x - 10, c.y - 40);
        },
        3000))
        << "list at " << list->GetRect().x << "," << list->GetRect().y << " size "
        << list->GetRect().width << "x" << list->GetRect().height;

    const wxRect shown = window->GetScreenRect();
    Click(CHistoryDlg::kCloseButtonId);
    EXPECT_FALSE(Window().IsOpen());
    const std::string stored = GetProfileString(kSettingsSection, "HistoryWindow");
    EXPECT_EQ(stored,
              FormatRect({shown.x, shown.y, shown.x + shown.width, shown.y + shown.height}));
    EXPECT_EQ(m_history->CloseHistoryWindow(), 0) << "nothing open any more";
    PumpFor(20);

    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    PumpFor(50);
    EXPECT_EQ(Window().GetWindow()->GetSize(), shown.GetSize());
    EXPECT_EQ(Window().Lines(), (std::vector<std::string>{"A\thttp://h/a"}));

    // Escape and Enter close it as its button does, and so does the system menu's Close.
    Key(WXK_ESCAPE);
    EXPECT_FALSE(Window().IsOpen());
    MenuCommand(kCmdHistory);
    Key(WXK_RETURN);
    EXPECT_FALSE(Window().IsOpen());
    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    Window().GetWindow()->Close();
    EXPECT_FALSE(Window().IsOpen());
    // A closed window gets no more lines, from any thread.
    m_history->AddHistory("http://h/b", "B", nullptr);
    PumpFor(20);
    EXPECT_EQ(Window().Lines(), std::vector<std::string>{});
}

TEST_F(HistoryWindowTest, TheHtmlButtonShowsTheHistoryAsAPageThatIsNeverRecorded) {
    StartNginx();
    StartBrowser(false);
    Visit("/a.html", kPageA);
    // A page title with markup, and a URL with a double quote.
    m_history->AddHistory("http://127.0.0.1:1/x\"y", "<img src=x>", nullptr);
    Visit("/b.html", kPageB);
    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    const std::size_t entries = m_history->GetCount();
    Click(CHistoryDlg::kHtmlButtonId);
    const std::string page = m_doc->GetDataText();
    EXPECT_EQ(page.rfind("<h1>Qornet Bisher</h1>\n<hr>\n", 0), 0u) << page;
    EXPECT_NE(page.find("href=\"http://127.0.0.1:1/x&quot;y\">'&lt;img src=x&gt;'"),
              std::string::npos)
        << page;
    EXPECT_EQ(m_doc->GetUrl(), "file:///");
    EXPECT_EQ(m_doc->GetHeader(), "");
    EXPECT_EQ(m_doc->GetTitle(), "Qornet Bisher");
    // The view shows it: the title as text, not as a picture.
    ASSERT_TRUE(PumpUntil([&] { return Shows("Bisher") && Shows("'<img"); })) << WordText();
    std::string joined;
    for (const browsertest::ParsedWord& w : ParsedWords()) joined += w.text;
    EXPECT_NE(joined.find("'<imgsrc=x>'"), std::string::npos) << WordText();
    ASSERT_TRUE(PumpUntil([&] {
        return platform::FromWx(m_frame->GetTitle()).find("Qornet Bisher") != std::string::npos;
    }));
    EXPECT_EQ(m_history->GetCount(), entries) << "the page itself is no entry";

    // Leaving it records nothing for it.
    Visit("/c.html", kPageC);
    for (const CHistoryEntry& e : m_history->Entries()) {
        EXPECT_NE(e.m_url, "file:///");
        EXPECT_NE(e.m_title, "Qornet Bisher");
    }
    EXPECT_EQ(m_history->GetCount(), entries + 1);
}

TEST_F(HistoryWindowTest, ASecondRunWithoutTheServerShowsTheFirstRunsPagesFromTheCache) {
    StartNginx();
    StartBrowser(true);
    Visit("/a.html", kPageA);
    Visit("/b.html", kPageB);
    EndBrowser();
    ASSERT_TRUE(fs::exists(m_dir / "qorcadoc.qor"));
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "qorcadoc.qor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    m_nginx->Stop();
    ASSERT_FALSE(loadertest::WaitForPort(m_port, 200)) << "nginx still answers";

    StartBrowser(true);
    // The history holds the previous run's pages, in the cache's slot order.
    EXPECT_EQ(HistoryLines(), (std::vector<std::string>{"Unbekannter Titel\t" + Url("/b.html"),
                                                        "Unbekannter Titel\t" + Url("/a.html")}));
    EXPECT_EQ(m_history->GetChainPosition(), 2);
    // A typed address of the last run is shown at once from the cache.
    TypeUrl(Url("/a.html"));
    EXPECT_TRUE(DocumentHolds(kPageA));
    ASSERT_TRUE(PumpUntil([&] { return Shows("Zweite") && Shows("Dritte"); })) << WordText();
    // b is cached (and visited: the cached colour wins); c is neither.
    EXPECT_EQ(ColourOf("Zweite"), kCachedLink);
    EXPECT_EQ(ColourOf("Dritte"), kPlainLink);

    MenuCommand(kCmdHistory);
    ASSERT_TRUE(Window().IsOpen());
    const std::vector<std::string> lines = Window().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unbekannter Titel\t" + Url("/b.html"));
    EXPECT_EQ(lines[1], "Unbekannter Titel\t" + Url("/a.html"));
    DoubleClick(0);
    EXPECT_TRUE(DocumentHolds(kPageB)) << "shown from the cache at once";
    ASSERT_TRUE(PumpUntil([&] { return Shows("Bbb"); })) << WordText();
    Click(CHistoryDlg::kHtmlButtonId);
    ASSERT_TRUE(PumpUntil([&] { return Shows("Bisher"); })) << WordText();
    EXPECT_NE(m_doc->GetDataText().find("<a href=\"" + Url("/a.html") + "\">"), std::string::npos);
}

// --- The real program -------------------------------------------------------------------------

// The program with the test's settings directory, closing itself after ms; the screen is watched
// for the page's yellow text while it runs. True when it exited normally.
bool RunProgram(const fs::path& home, const std::string& url, int ms, bool* sawYellow,
                std::string* why) {
    testsupport::MarkFirstRunDone(home);
    std::vector<std::string> env = {"QORNET_HOME=" + home.string(),
                                    "QORNET_AUTOCLOSE_MS=" + std::to_string(ms)};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QORNET_", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = QORNET_BINARY;
    std::string arg = url;
    std::vector<char*> argv = {program.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (home / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *why = "cannot start " + program;
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    *sawYellow = false;
    int status = 0;
    pid_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        if (display && !*sawYellow) {
            const int w = DisplayWidth(display, DefaultScreen(display));
            const int h = DisplayHeight(display, DefaultScreen(display));
            if (XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h,
                                          AllPlanes, ZPixmap)) {
                for (int y = 0; y < h && !*sawYellow; y += 2)
                    for (int x = 0; x < w && !*sawYellow; ++x)
                        *sawYellow = (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFF00;
                XDestroyImage(image);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (display) XCloseDisplay(display);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        *why = "did not close itself within 30 s; its standard error:\n" + ReadFile(err);
        return false;
    }
    *why = "status " + std::to_string(status) + "; its standard error:\n" + ReadFile(err);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HistoryWindowTest, TheProgramShowsAPageFromItsCacheAfterARestartWithoutTheServer) {
    Serve("gelb.html", "<p><font size=7 color=\"#FFFF00\">GELB GELB GELB</font>\n");
    StartNginx();
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    bool yellow = false;
    std::string why;
    ASSERT_TRUE(RunProgram(home, Url("/gelb.html"), 2500, &yellow, &why)) << why;
    EXPECT_TRUE(yellow) << "the page was never painted in the first run";
    const std::string file = ReadFile(home / "qorcadoc.qor");
    ASSERT_EQ(file.substr(0, 14), "QorDocCacheV01");
    EXPECT_NE(file.find(Url("/gelb.html")), std::string::npos);
    EXPECT_NE(file.find("GELB GELB GELB"), std::string::npos);

    m_nginx->Stop();
    ASSERT_FALSE(loadertest::WaitForPort(m_port, 200)) << "nginx still answers";
    ASSERT_TRUE(RunProgram(home, Url("/gelb.html"), 2500, &yellow, &why)) << why;
    EXPECT_TRUE(yellow) << "the second run did not show the cached page";

    // With ClearCacheOnExit the file is gone after the run.
    ASSERT_TRUE(platform::IniFile((home / "qornet.INI").string())
                    .WriteInt(kSettingsSection, "ClearCacheOnExit", 1));
    ASSERT_TRUE(RunProgram(home, Url("/gelb.html"), 1500, &yellow, &why)) << why;
    EXPECT_FALSE(fs::exists(home / "qorcadoc.qor"));
}

}  // namespace
