// The real program opens its options sheet on Ctrl+E: the command is enabled, routed to the
// application and the sheet builds with the application's own services and every page; its OK
// writes what the pages got from the application.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first line xdotool prints for the arguments (all of them digits and fixed words, so the
// shell sees nothing of the outside), or "".
std::string Xdotool(const std::string& args) {
    std::string out;
    if (FILE* p = ::popen(("xdotool " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) out = buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A shown window of the process with exactly that name, or "".
std::string FindWindow(pid_t pid, const std::string& name) {
    return Xdotool("search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + name +
                   "$'");
}

TEST(OptionsSheetRun, CtrlEOpensTheSheetInTheRealProgram) {
    char tmpl[] = "/tmp/qoroptrun.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path home = tmpl;
    // Defy=1: no first-run greeting in the way; no start URL, no home page.
    // The proxy comes to its page from the application's values, read at start-up.
    const fs::path ini = home / "qornet.INI";
    std::ofstream(ini, std::ios::binary)
        << "[Settings]\nDefy=1\nProxy_HTTP=proxy.example\nProxy_HTTP_Port=3128\n";
    const auto iniText = [&ini]() {
        std::ifstream in(ini, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const fs::path err = home / "stderr.txt";
    const pid_t pid = testsupport::SpawnProgram(QORNET_BINARY, {}, home, err, 0);
    ASSERT_GT(pid, 0) << "cannot start " << QORNET_BINARY;

    std::string waitedFor = "the main window \"Qornet\"";
    bool exited = false;
    // Ctrl+E goes to the main window again every two seconds until the sheet shows: a busy
    // machine may not have its accelerators ready when the window first appears.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto nextKey = Clock::now();
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        const std::string main = FindWindow(pid, "Qornet");
        const std::string sheet = main.empty() ? std::string() : FindWindow(pid, "Optionen");
        if (waitedFor == "the sheet's OK to write ImgCache") {
            if (sheet.empty() && iniText().find("ImgCache=20") != std::string::npos) {
                waitedFor.clear();
                break;
            }
            if (!sheet.empty() && Clock::now() >= nextKey) {
                Xdotool("windowfocus " + sheet);
                Xdotool("key Return");
                nextKey = Clock::now() + std::chrono::seconds(2);
            }
        } else if (!sheet.empty()) {
            waitedFor = "the sheet's OK to write ImgCache";
            nextKey = Clock::now();
        } else if (!main.empty()) {
            waitedFor = "the sheet \"Optionen\"";
            if (Clock::now() >= nextKey) {
                Xdotool("key --window " + main + " ctrl+e");
                nextKey = Clock::now() + std::chrono::seconds(2);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::ifstream in(err, std::ios::binary);
    const std::string errText((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_FALSE(exited) << "the program ended; its standard error:\n" << errText;
    EXPECT_EQ(waitedFor, "") << "waited 60 s in vain for " << waitedFor << "; standard error:\n"
                             << errText;
    const std::string written = iniText();
    EXPECT_NE(written.find("Proxy_HTTP=proxy.example"), std::string::npos) << written;
    EXPECT_NE(written.find("Proxy_HTTP_Port=3128"), std::string::npos) << written;
    EXPECT_NE(written.find("Resources=qorwre01.dll"), std::string::npos) << written;
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace
