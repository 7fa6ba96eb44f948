// The fade banner on the screen: the window at 20, 20 shows the source picture, then the target
// picture, with the clock running fast; other windows are disabled meanwhile; the first start
// shows it once and marks Defy; a screen that cannot animate colours shows nothing.
#include "app/fade_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <signal.h>
#include <sys/wait.h>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/qornet_app.h"
#include "base/settings.h"
#include "image/fade_banner.h"
#include "platform/display_caps.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_pixels.h"
#include "tests/support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Points of the picture compared with the screen: a grid across all of it.
std::vector<std::pair<int, int>> SamplePoints(int w, int h) {
    std::vector<std::pair<int, int>> points;
    for (int y = 3; y < h; y += 41)
        for (int x = 5; x < w; x += 37) points.emplace_back(x, y);
    return points;
}

// How many sample points of the screen (the picture's corner at 20, 20) differ from the banner's
// rendering; waits (bounded) for the toolkit to have drawn.
int Mismatches(const CFadeBanner& banner, int waitMs, std::string* first) {
    const std::vector<std::uint8_t> rgb = banner.RenderRgb();
    const int w = banner.Width(), h = banner.Height();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int bad = 0;
    for (;;) {
        const std::vector<unsigned long> screen = testsupport::RootPixels(20, 20, w, h);
        bad = 0;
        for (const auto& [x, y] : SamplePoints(w, h)) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const unsigned long want = (static_cast<unsigned long>(rgb[i * 3]) << 16) |
                                       (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
            const unsigned long got = i < screen.size() ? (screen[i] & 0xFFFFFF) : ~0ul;
            if (got != want) {
                if (bad++ == 0 && first)
                    *first = "at " + std::to_string(x) + "," + std::to_string(y) + ": screen " +
                             std::to_string(got) + ", banner " + std::to_string(want);
            }
        }
        if (bad == 0 || std::chrono::steady_clock::now() >= deadline) return bad;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class FadeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-fade");
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }
    void TearDown() override {
        SetFadeWindowTestHooks({});
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_F(FadeWindowTest, TheBannerAtTwentyTwentyFadesFromTheSourceToTheTargetPicture) {
    FadeWindowTestHooks hooks;
    hooks.clockDivisor = 5;  // ticks of 200 ms, steps of 30 ms
    struct Seen {
        bool atStart = false, atEnd = false;
        int startBad = -1, endBad = -1;
        std::string why;
        wxPoint position;
        wxSize size;
    } seen;
    hooks.onPainted = [&seen](wxWindow* window, const CFadeBanner& banner) {
        if (banner.CurrentStep() == 0 && !seen.atStart) {
            seen.atStart = true;
            seen.position = window->GetScreenPosition();
            seen.size = window->GetSize();
            // The picture starts as the sources: pixel v shows source v / n.
            for (int v : {0, 1, 14, 15, 100, 224}) {
                if (banner.Current(v) != banner.Source(v / banner.N())) seen.why += " entry";
            }
            seen.startBad = Mismatches(banner, 5000, &seen.why);
        }
        if (banner.CurrentStep() == kFadeStepCount && !seen.atEnd) {
            seen.atEnd = true;
            for (int v : {0, 1, 14, 15, 100, 224})
                if (banner.Current(v) != banner.Target(v % banner.N())) seen.why += " entry";
            seen.endBad = Mismatches(banner, 5000, &seen.why);
        }
    };
    SetFadeWindowTestHooks(hooks);
    const auto started = std::chrono::steady_clock::now();
    ShowFadeWindow();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(FadeWindowShowing());
    ASSERT_TRUE(seen.atStart) << "the picture was never shown";
    ASSERT_TRUE(seen.atEnd) << "the fade never reached its last step";
    EXPECT_EQ(seen.position, wxPoint(20, 20));
    EXPECT_GE(seen.size.x, 640);
    EXPECT_GE(seen.size.y, 480);
    EXPECT_EQ(seen.startBad, 0) << seen.why;
    EXPECT_EQ(seen.endBad, 0) << seen.why;
    // 18 s of the banner's clock, five times faster; a busy machine may add to it.
    EXPECT_GE(seconds, 3.0);
}

TEST_F(FadeWindowTest, OtherWindowsAreDisabledWhileItShowsAndItCanBeEndedEarly) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    FadeWindowTestHooks hooks;
    bool disabled = false, shown = false;
    hooks.onShown = [&] {
        shown = true;
        disabled = !frame->IsEnabled();
        // The program ends: the banner goes with it.
        wxTheApp->CallAfter([] { EndFadeWindow(); });
    };
    SetFadeWindowTestHooks(hooks);
    const auto started = std::chrono::steady_clock::now();
    ShowFadeWindow();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_LT(seconds, 10.0) << "the banner ran its whole 18 s course";
    frame->Destroy();
    wxTheApp->Yield(true);
}

TEST_F(FadeWindowTest, TheFirstStartShowsTheBannerOnceAndMarksDefy) {
    FadeWindowTestHooks hooks;
    hooks.clockDivisor = 50;
    int shows = 0;
    hooks.onShown = [&shows] { ++shows; };
    SetFadeWindowTestHooks(hooks);
    EXPECT_TRUE(CQornetApp::ShowFirstRunBanner());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(SettingInt("Defy"), 1);
    std::ifstream in(m_dir / "qornet.INI", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("Defy=1"), std::string::npos) << file;
    // The second start.
    EXPECT_FALSE(CQornetApp::ShowFirstRunBanner());
    EXPECT_EQ(shows, 1);
}

TEST_F(FadeWindowTest, AScreenThatCannotAnimateColoursShowsNothing) {
    platform::DisplayCaps caps;
    caps.hasPalette = false;
    caps.emulatesPaletteAnimation = false;
    platform::ScopedDisplayCaps screen(caps);
    FadeWindowTestHooks hooks;
    int shows = 0;
    hooks.onShown = [&shows] { ++shows; };
    SetFadeWindowTestHooks(hooks);
    ShowFadeWindow();
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(FadeWindowShowing());
}

// The real program's screen at 25, 25 (the banner picture's pixel 5, 5, left of the main frame)
// while it runs: which of the two colours of that pixel it showed, and whether it ended by itself.
struct ScreenWatch {
    bool sawSource = false, sawTarget = false, exited = false;
};

ScreenWatch WatchProgram(const fs::path& home, const std::string& url) {
    // Pixel 5, 5 lies in the first blue band of the start and the outer ring of the end.
    constexpr unsigned long kSource = 0x080C28, kTarget = 0xFF6A1E;
    ScreenWatch watch;
    const pid_t pid =
        testsupport::SpawnProgram(QORNET_BINARY, {url}, home, home / "stderr.txt", 1500);
    if (pid <= 0) return watch;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            watch.exited = true;
            break;
        }
        const std::vector<unsigned long> p = testsupport::RootPixels(25, 25, 1, 1);
        if (!p.empty()) {
            watch.sawSource |= (p[0] & 0xFFFFFF) == kSource;
            watch.sawTarget |= watch.sawSource && (p[0] & 0xFFFFFF) == kTarget;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (!watch.exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return watch;
}

TEST_F(FadeWindowTest, TheProgramsFirstStartPlaysTheBannerAndTheSecondDoesNot) {
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    std::ofstream(home / "page.htm") << "<p>Seite\n";
    const std::string url = "file://" + (home / "page.htm").string();
    std::ofstream(home / "qornet.INI") << "[Settings]\nDefy=0\n";
    const ScreenWatch first = WatchProgram(home, url);
    ASSERT_TRUE(first.exited) << "the first start did not end within 120 s";
    EXPECT_TRUE(first.sawSource) << "the banner's start picture never showed at 20, 20";
    EXPECT_TRUE(first.sawTarget) << "the banner's end picture never showed at 20, 20";
    EXPECT_EQ(platform::IniFile((home / "qornet.INI").string()).GetInt("Settings", "Defy", 0), 1);
    const ScreenWatch second = WatchProgram(home, url);
    ASSERT_TRUE(second.exited) << "the second start did not end within 120 s";
    EXPECT_FALSE(second.sawSource) << "the banner showed again";
}

}  // namespace
