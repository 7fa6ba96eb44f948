// Pages behind nginx's Basic authentication in the whole browser: the real credentials dialog
// filled in while it is open, the user named in nginx's log, later pages sent without asking, a
// wrong password and its question, and a redirection to another local server that must not get
// the credentials.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/auth_dialog.h"
#include "net/auth_manager.h"
#include "tests/gui/browser_test.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using browsertest::ReadFile;

// The output of a command (its words quoted for the shell, its errors dropped), or "" when it
// fails.
std::string CommandOutput(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += "'" + a + "' ";
    line += "2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    return ::pclose(pipe) == 0 ? browsertest::Trim(out) : std::string();
}

// The files below dir (but the password file) that hold the text.
std::vector<std::string> FilesHolding(const fs::path& dir, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename() == "htpasswd") continue;
        if (ReadFile(entry.path()).find(text) != std::string::npos)
            out.push_back(entry.path().string());
    }
    return out;
}

// Fills the credentials dialog whenever one is open, as the user would, and presses OK.
class DialogFiller {
public:
    struct Entry {
        std::string user;
        std::string password;
        bool cancel = false;  // Cancel instead of OK
    };
    DialogFiller() {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        m_timer.Start(20);
    }
    ~DialogFiller() { m_timer.Stop(); }

    std::vector<Entry> m_entries;        // typed in order; without one, Cancel
    std::vector<std::string> m_prompts;  // what the dialogs showed
    std::vector<bool> m_passwordHidden;  // whether the password field hid what was typed

private:
    void Look() {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CAuthDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShown()) continue;
            // A dialog nobody expected is cancelled: the test goes on and counts it.
            if (m_entries.empty()) m_entries.push_back({"", "", true});
            auto* user = dynamic_cast<wxTextCtrl*>(dialog->GetControl(CAuthDialog::kUserId));
            auto* password =
                dynamic_cast<wxTextCtrl*>(dialog->GetControl(CAuthDialog::kPasswordId));
            wxWindow* prompt = dialog->GetControl(CAuthDialog::kPromptId);
            const bool cancel = m_entries.front().cancel;
            auto* ok = dynamic_cast<wxButton*>(
                dialog->GetControl(cancel ? platform::kResIdCancel : platform::kResIdOk));
            if (!user || !password || !prompt || !ok) return;
            m_prompts.push_back(platform::FromWx(prompt->GetLabel()));
            m_passwordHidden.push_back(password->HasFlag(wxTE_PASSWORD));
            user->SetValue(platform::ToWx(m_entries.front().user));
            password->SetValue(platform::ToWx(m_entries.front().password));
            m_entries.erase(m_entries.begin());
            wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
            return;
        }
    }
    wxTimer m_timer;
};

class AuthE2eTest : public browsertest::BrowserTest {
protected:
    AuthE2eTest() : BrowserTest("qor-auth-") {}

    void TearDown() override {
        Services().auth = nullptr;
        m_store.reset();
        BrowserTest::TearDown();
        if (m_capture) m_capture->Stop();
    }

    // nginx with /p/ and /w/ behind Basic authentication for anna, and /p/away sending an
    // authenticated request on to the capture server.
    void StartProtectedNginx() {
        const std::string hash = CommandOutput({"openssl", "passwd", "-apr1", "geheim"});
        ASSERT_EQ(hash.rfind("$apr1$", 0), 0u) << "openssl passwd -apr1 gave '" << hash << "'";
        const fs::path users = m_dir / "htpasswd";
        std::ofstream(users) << "anna:" << hash << "\n";
        ::chmod(users.c_str(), 0644);
        const std::string basic = "auth_basic_user_file " + users.string() + ";\n";
        StartNginx("    location /p/ { auth_basic \"Bereich\"; " + basic +
                   "    }\n"
                   "    location /w/ { auth_basic \"Zweiter\"; " +
                   basic +
                   "    }\n"
                   "    location /c/ { auth_basic \"Dritter\"; " +
                   basic +
                   "    }\n"
                   // try_files runs after the access check: the redirection needs the login.
                   "    location = /p/away { auth_basic \"Bereich\"; " +
                   basic +
                   "      try_files /nothing-here @away; }\n"
                   "    location @away { return 302 http://127.0.0.1:" +
                   std::to_string(m_capturePort) + "/landing.html; }\n");
    }

    // The capture server, storing raw requests in requests/.
    void StartCaptureServer() {
        const fs::path portFile = m_dir / "capture-port";
        fs::create_directories(m_dir / "capture-www");
        std::ofstream(m_dir / "capture-www" / "landing.html") << "<p>Gelandet\n";
        m_capture = std::make_unique<loadertest::ChildProcess>(
            std::vector<std::string>{
                "python3", std::string(QOR_SOURCE_DIR) + "/tests/support/capture_server.py",
                (m_dir / "capture-www").string(), (m_dir / "requests").string(), portFile.string(),
                "120"},
            (m_dir / "capture.log").string());
        ASSERT_TRUE(m_capture->Started());
        ASSERT_TRUE(
            PumpUntil([&] { return fs::exists(portFile) && fs::file_size(portFile) > 0; }, 20000))
            << "the capture server's port file: " << ReadFile(m_dir / "capture.log");
        m_capturePort = std::stoi(ReadFile(portFile));
        ASSERT_TRUE(loadertest::WaitForPort(m_capturePort));
    }

    void StartStore() {
        m_store = std::make_unique<CAuthManager>();
        CAuthPrompts prompts = ToolkitAuthPrompts();
        // The toolkit's own message box is no window of ours to fill: its answer is scripted.
        prompts.askYesNo = [this](const std::string& text) {
            m_questions.push_back(text);
            return false;
        };
        m_store->SetPrompts(std::move(prompts));
        Services().auth = m_store.get();
    }

    bool DocumentContains(const std::string& text) const {
        return m_doc->GetData() &&
               std::string(m_doc->GetData(), static_cast<std::size_t>(m_doc->GetLength()))
                       .find(text) != std::string::npos;
    }
    // The lines of nginx's log with the path.
    std::vector<std::string> LogLines(const std::string& path) {
        std::vector<std::string> out;
        std::istringstream in(ReadFile(m_dir / "access.log"));
        for (std::string line; std::getline(in, line);)
            if (line.find("GET " + path + " ") != std::string::npos) out.push_back(line);
        return out;
    }

    std::unique_ptr<CAuthManager> m_store;
    std::unique_ptr<loadertest::ChildProcess> m_capture;
    int m_capturePort = 0;
    std::vector<std::string> m_questions;
};

TEST_F(AuthE2eTest, TheDialogOpensThePageAndLaterPagesGoWithoutAsking) {
    StartCaptureServer();
    StartProtectedNginx();
    for (const char* dir : {"p", "w", "c"}) {
        fs::create_directories(m_dir / "www" / dir);
        ::chmod((m_dir / "www" / dir).c_str(), 0755);
    }
    const std::string index = "<h1>Geheime Seite</h1>\n";
    const std::string second = "<p>Zweite Seite im Bereich\n";
    Serve("p/index.html", index);
    Serve("p/zwei.html", second);
    Serve("w/index.html", "<p>Anderer Bereich\n");
    Serve("c/index.html", "<p>Dritter Bereich\n");
    StartBrowser();
    StartStore();
    DialogFiller filler;
    filler.m_entries = {{"anna", "geheim"}};

    TypeUrl(Url("/p/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(index); }))
        << "prompts " << filler.m_prompts.size() << "; log:\n"
        << ReadFile(m_dir / "access.log");
    EXPECT_EQ(filler.m_prompts,
              std::vector<std::string>{"Username f\xFCr 'Bereich' unter '127.0.0.1' eingeben"});
    EXPECT_EQ(filler.m_passwordHidden, std::vector<bool>{true});
    std::vector<std::string> lines = LogLines("/p/index.html");
    ASSERT_EQ(lines.size(), 2u) << ReadFile(m_dir / "access.log");
    EXPECT_NE(lines[0].find(" 401 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" - anna ["), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" 200 "), std::string::npos) << lines[1];

    // A second page there asks nothing.
    TypeUrl(Url("/p/zwei.html"));
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(second); }));
    lines = LogLines("/p/zwei.html");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" - anna ["), std::string::npos) << lines[0];
    EXPECT_EQ(filler.m_prompts.size(), 1u);

    // An authenticated request sent on to another server: that one gets no credentials.
    TypeUrl(Url("/p/away"));
    ASSERT_TRUE(PumpUntil([&] { return DocumentContains("Gelandet"); }))
        << ReadFile(m_dir / "access.log");
    ASSERT_EQ(LogLines("/p/away").size(), 1u);
    EXPECT_NE(LogLines("/p/away")[0].find(" - anna ["), std::string::npos);
    const std::string landing = ReadFile(m_dir / "requests" / "0000.raw");
    EXPECT_NE(landing.find("GET /landing.html "), std::string::npos) << landing;
    EXPECT_EQ(landing.find("Authorization"), std::string::npos) << landing;

    // A wrong password for the other realm: the question, and No shows nginx's refusal.
    filler.m_entries = {{"anna", "falsch"}};
    TypeUrl(Url("/w/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return DocumentContains("401 Authorization Required"); }))
        << ReadFile(m_dir / "access.log");
    EXPECT_EQ(filler.m_prompts.size(), 2u);
    EXPECT_EQ(filler.m_prompts.back(), "Username f\xFCr 'Zweiter' unter '127.0.0.1' eingeben");
    EXPECT_EQ(m_questions,
              std::vector<std::string>{"Authorisierung misslungen, \nErneut versuchen?"});
    lines = LogLines("/w/index.html");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" - anna ["), std::string::npos) << "the wrong password was sent";
    // Cancel: the page's repeated request goes without a line, and its refusal is shown
    // without a further request or dialog.
    filler.m_entries = {{"", "", true}};
    TypeUrl(Url("/c/index.html"));
    ASSERT_TRUE(PumpUntil([&] {
        return filler.m_prompts.size() == 3 && DocumentContains("401 Authorization Required");
    })) << ReadFile(m_dir / "access.log");
    PumpFor(300);
    EXPECT_EQ(filler.m_prompts.size(), 3u);
    lines = LogLines("/c/index.html");
    ASSERT_EQ(lines.size(), 2u) << ReadFile(m_dir / "access.log");
    for (const std::string& line : lines) EXPECT_NE(line.find(" - - ["), std::string::npos) << line;

    // The password stands nowhere in the program's files, nor in nginx's.
    EXPECT_EQ(FilesHolding(m_dir, "geheim"), std::vector<std::string>{});
}

// --- The real program -------------------------------------------------------------------------

// The program on one URL with the test's settings directory, ended by the test.
class ProgramUnderTest {
public:
    ProgramUnderTest(const fs::path& home, const std::string& url)
        : m_pid(testsupport::SpawnProgram(QORNET_BINARY, {url}, home, home / "stderr.txt", 0)) {}
    ~ProgramUnderTest() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool Started() const { return m_pid > 0; }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = 0;
};

// Waits (bounded) until done holds; false when the time ran out.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The shown windows of the display with exactly this name.
std::vector<std::string> FindWindows(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream ids(
        CommandOutput({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}));
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) out.push_back(id);
    return out;
}
std::string FindWindow(const std::string& name) {
    const std::vector<std::string> all = FindWindows(name);
    return all.empty() ? std::string() : all.front();
}
// A shown window of that name that is not among before, or "".
std::string FindNewWindow(const std::string& name, const std::vector<std::string>& before) {
    for (const std::string& id : FindWindows(name))
        if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    return std::string();
}

// What the user types into the window that has the focus after it is given to window.
void TypeInto(const std::string& window, const std::vector<std::vector<std::string>>& steps) {
    CommandOutput({"xdotool", "windowfocus", "--sync", window});
    for (const auto& step : steps) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), step.begin(), step.end());
        CommandOutput(argv);
    }
}

TEST_F(AuthE2eTest, TheRealProgramAsksInItsDialogAndAWrongPasswordInItsMessageBox) {
    StartCaptureServer();
    StartProtectedNginx();
    for (const char* dir : {"p", "w"}) {
        fs::create_directories(m_dir / "www" / dir);
        ::chmod((m_dir / "www" / dir).c_str(), 0755);
    }
    Serve("p/index.html", "<h1>Geheime Seite</h1>\n<img src=\"bild.gif\">\n");
    Serve("p/bild.gif", "GIF89a");
    Serve("w/index.html", "<p>Anderer Bereich\n");
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    const auto logHas = [this](const std::string& path, const std::string& part) {
        for (const std::string& line : LogLines(path))
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    // A busy machine may take long to start the program; the waits are generous but bounded.
    constexpr int kStartMs = 40000;
    constexpr int kStepMs = 20000;
    {
        ProgramUnderTest program(home, Url("/p/index.html"));
        ASSERT_TRUE(program.Started()) << QORNET_BINARY;
        std::string dialog;
        ASSERT_TRUE(
            WaitFor([&] { return !(dialog = FindWindow("Authentisierung")).empty(); }, kStartMs))
            << "no Authentisierung window; the program's standard error:\n"
            << ReadFile(home / "stderr.txt");
        TypeInto(dialog, {{"type", "--delay", "20", "anna"},
                          {"key", "Tab"},
                          {"type", "--delay", "20", "geheim"},
                          {"key", "Return"}});
        ASSERT_TRUE(WaitFor([&] { return logHas("/p/index.html", " - anna ["); }, kStepMs))
            << ReadFile(m_dir / "access.log");
        // The page's picture under the same area goes with the credentials and asks nothing.
        EXPECT_TRUE(WaitFor([&] { return logHas("/p/bild.gif", " - anna ["); }, kStepMs))
            << ReadFile(m_dir / "access.log");
        EXPECT_EQ(LogLines("/p/bild.gif").size(), 1u) << ReadFile(m_dir / "access.log");
        EXPECT_EQ(FindWindow("Authentisierung"), "") << "a second dialog";
        EXPECT_TRUE(program.Running());
    }
    {
        // A new run knows nothing; a wrong password brings the question, and No (Escape) keeps
        // the refusal without a further request.
        ProgramUnderTest program(home, Url("/w/index.html"));
        ASSERT_TRUE(program.Started());
        std::string dialog;
        ASSERT_TRUE(
            WaitFor([&] { return !(dialog = FindWindow("Authentisierung")).empty(); }, kStartMs))
            << ReadFile(home / "stderr.txt");
        // The main frame may be called like the message box: that one is told by being new.
        const std::vector<std::string> before = FindWindows("Qornet");
        TypeInto(dialog, {{"type", "--delay", "20", "anna"},
                          {"key", "Tab"},
                          {"type", "--delay", "20", "falsch"},
                          {"key", "Return"}});
        std::string box;
        ASSERT_TRUE(
            WaitFor([&] { return !(box = FindNewWindow("Qornet", before)).empty(); }, kStepMs))
            << "no message box; log:\n"
            << ReadFile(m_dir / "access.log");
        const std::vector<std::string> lines = LogLines("/w/index.html");
        ASSERT_EQ(lines.size(), 2u) << ReadFile(m_dir / "access.log");
        EXPECT_NE(lines[1].find(" - anna ["), std::string::npos);
        EXPECT_NE(lines[1].find(" 401 "), std::string::npos);
        TypeInto(box, {{"key", "Escape"}});
        EXPECT_TRUE(WaitFor([&] { return FindNewWindow("Qornet", before).empty(); }, kStepMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(LogLines("/w/index.html").size(), 2u) << ReadFile(m_dir / "access.log");
        EXPECT_EQ(FindWindow("Authentisierung"), "");
        EXPECT_TRUE(program.Running());
    }
    // Nothing of the store reached the settings directory.
    EXPECT_EQ(FilesHolding(home, "geheim"), std::vector<std::string>{});
}

}  // namespace
