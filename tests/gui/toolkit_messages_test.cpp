// The toolkit must never be handed a size it cannot draw: the real program starting, loading a
// page and closing, and the frame with its view resized down to nothing, leave no GTK warning,
// GTK critical or pixman message on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "base/app_services.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "app/url_tool_bar.h"
#include "platform/message_bus.h"
#include "tests/support/program_run.h"
#include "app/wx_font_service.h"
#include "ui/history_list.h"
#include "view/html_view_core.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of the toolkit's complaints in a captured standard error.
std::string ToolkitMessages(const std::string& err) {
    // Stays empty when no line matches, so a test compares the result with "" and a failure prints
    // the offending lines themselves.
    std::string found;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // The last line may lack its newline. In a text of 15 characters whose last line starts at
        // 2, end becomes 15 and start 16, which ends the loop.
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        for (const char* mark : {"Gtk-CRITICAL", "Gtk-WARNING", "Gdk-CRITICAL", "Gdk-WARNING",
                                 "GLib-GObject-CRITICAL", "pixman", "*** BUG ***"}) {
            if (line.find(mark) != std::string::npos) {
                found += line + "\n";
                // A line that carries two of the marks is still taken only once.
                break;
            }
        }
        start = end + 1;
    }
    return found;
}

// Keeps the program alive for ms milliseconds without entering an event loop: messages waiting on
// the bus are dispatched first, then the toolkit's events. The short sleep leaves the processor to
// other threads between rounds.
void PumpFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        platform::MessageBus::Instance().DispatchPending();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Sends this process's standard error to a file for as long as it lives.
class StderrCapture {
public:
    // Works on descriptor 2 and not on the stream, so that what the C libraries below wx write is
    // caught too. The flush comes first, or text buffered earlier would end up in the file.
    explicit StderrCapture(const fs::path& file) : m_file(file) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back even when a failed ASSERT leaves the test before Take is called.
    ~StderrCapture() { Restore(); }
    // Ends the capture before reading: Restore flushes what is still buffered into the file, so
    // the text is complete.
    std::string Take() {
        Restore();
        return ReadFile(m_file);
    }

private:
    // May run twice, from Take and again from the destructor; m_saved is -1 after the first time
    // and the second does nothing. The flush has to precede the switch, as buffered text would
    // otherwise go to the old target.
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    fs::path m_file;
    // The duplicate of the original standard error, owned by this object; -1 when there is nothing
    // to put back.
    int m_saved = -1;
};

class ToolkitMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running side by side out of each
        // other's directories. An id can come round again, so leftovers are removed before the
        // directory is made.
        m_dir = fs::temp_directory_path() /
                ("qornet-tk-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The stream is a temporary and closes at the end of the statement, so the page is fully
        // written before a test opens it.
        std::ofstream(m_dir / "page.htm")
            << "<H1>Kopf</H1><P>Ein Absatz mit <B>fettem</B> Text und einem "
               "<A HREF=\"#x\">Verweis</A>.<HR><FONT SIZE=7 COLOR=\"#FFFF00\">GELB</FONT>\n";
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there and does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_F(ToolkitMessagesTest, TheProgramStartsLoadsAPageAndClosesWithoutToolkitMessages) {
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    const std::string url = "file://" + (m_dir / "page.htm").string();
    // Both button sizes: the big one leaves the URL field the least room.
    for (const char* size : {"normal", "big"}) {
        // Written anew before each run, replacing the other size, since the program is started
        // afresh with this home directory.
        std::ofstream(home / "qornet.INI") << "[Settings]\nToolbarSize=" << size << "\n";
        const fs::path errFile = m_dir / (std::string("err-") + size);
        const testsupport::ProgramRun run =
            testsupport::RunProgram(QORNET_BINARY, {url}, home, errFile);
        ASSERT_TRUE(run.started) << QORNET_BINARY;
        // Checked before the exit status, because a program that had to be stopped from outside
        // says nothing about a clean exit.
        ASSERT_TRUE(run.closedItself)
            << "the program did not close itself within 30 s (QORNET_AUTOCLOSE_MS=1500); "
            << "its standard error:\n"
            << run.err;
        EXPECT_TRUE(run.ExitedCleanly()) << size << " status " << run.status;
        EXPECT_EQ(ToolkitMessages(run.err), "") << size << ", all of standard error:\n" << run.err;
    }
}

TEST_F(ToolkitMessagesTest, ResizingTheFrameDownToNothingGivesNoToolkitMessages) {
    auto& bus = platform::MessageBus::Instance();
    // The bus is one per process and may already be shut down when this test begins; it is reset
    // only in that case.
    if (bus.IsShutDown()) bus.ResetForTests();
    RegisterQorMessages();
    setenv("QORNET_HOME", m_dir.c_str(), 1);
    SetProfilePathForTests((m_dir / "qornet.INI").string());
    auto history = std::make_unique<CHistoryList>();
    // Services keeps a plain pointer while the unique_ptr owns the list, so the pointer is cleared
    // at the end, before the list goes.
    Services().history = history.get();
    auto fonts = std::make_unique<platform::WxFontService>();
    CViewStyleTables styles;
    styles.para = std::make_shared<CParaStyleTable>(true);
    styles.font = std::make_shared<CFontStyleTable>(true);
    // The font table borrows the font service for measuring; hence the styles are released before
    // the fonts below.
    styles.font->SetMeasure(fonts.get());
    auto doc = std::make_unique<CQorHtmlDoc>();

    StderrCapture capture(m_dir / "err");
    for (bool big : {false, true}) {
        // Made with new and not deleted here: wx destroys a top-level window itself after it is
        // closed. Both frames in turn show the same document.
        auto* frame = new CMainFrame();
        ASSERT_TRUE(frame->Create());
        frame->Show();
        frame->SetMainDocument(doc.get());
        frame->CreateView(*fonts, styles, doc.get());
        frame->GetUrlToolBar()->SetBig(big);
        doc->OnOpenDocument((m_dir / "page.htm").string());
        // Time for the page to load and be laid out, so that the resizing meets a view with
        // content.
        PumpFor(150);
        // Down in steps to nothing and back up, through the window and through its client.
        const wxSize sizes[] = {{300, 300}, {160, 120}, {100, 60}, {60, 30},
                                {20, 10},   {1, 1},     {0, 0},    {411, 400}};
        // SetSize includes the frame's borders and SetClientSize does not, so the same numbers
        // leave the view different room. The last size grows the frame again from 0 by 0.
        for (const wxSize& s : sizes) {
            frame->SetSize(s);
            PumpFor(40);
            frame->SetClientSize(s);
            PumpFor(40);
        }
        frame->Close(true);
        // Closed windows wait in a list that idle processing empties, so the frame is gone before
        // the next one takes over the document.
        wxTheApp->ProcessIdle();
        PumpFor(40);
    }
    // Taken after both frames are closed, so messages given while closing count as well.
    const std::string err = capture.Take();
    doc.reset();
    styles = {};
    fonts.reset();
    Services().history = nullptr;
    EXPECT_EQ(ToolkitMessages(err), "") << "all of standard error:\n" << err;
}

}  // namespace
