// The real SMTP server of tests/support/smtp_server.py (Debian's aiosmtpd) on 127.0.0.1, started
// by a test or a benchmark in a directory of its own and stopped with it; the mails it took are
// read back from that directory.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/loader_test_support.h"

namespace smtptest {

struct ReceivedMail {
    std::string from;
    std::string to;    // the recipients, one a line
    std::string data;  // as received, without the stuffed dots
};

class RecordingSmtpServer {
public:
    // reject: "STAGE:CODE" (helo, mail, rcpt, data or end), empty for a willing server.
    RecordingSmtpServer(const std::filesystem::path& dir, const std::string& reject = "")
        : m_dir(dir) {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir);
        const fs::path portFile = m_dir / "port";
        std::vector<std::string> argv = {
            Python(), std::string(QOR_SOURCE_DIR) + "/tests/support/smtp_server.py",
            (m_dir / "mails").string(), portFile.string()};
        if (!reject.empty()) {
            argv.push_back("--reject");
            argv.push_back(reject);
        }
        m_process =
            std::make_unique<loadertest::ChildProcess>(argv, (m_dir / "server.log").string());
        if (!m_process->Started()) {
            m_error = "the server could not be started";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(portFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(portFile)) {
            m_error = "no port file after 30 s; the server said: " + Read(m_dir / "server.log");
            return;
        }
        m_port = std::stoi(Read(portFile));
        if (!loadertest::WaitForPort(m_port)) m_error = "nothing accepts on the server's port";
    }
    ~RecordingSmtpServer() { m_process.reset(); }

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    std::vector<ReceivedMail> Mails() const {
        std::vector<ReceivedMail> out;
        for (int i = 0;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d", i);
            const std::filesystem::path base = m_dir / "mails" / name;
            if (!std::filesystem::exists(base.string() + ".eml")) break;
            out.push_back({Read(base.string() + ".from"), Read(base.string() + ".to"),
                           Read(base.string() + ".eml")});
        }
        return out;
    }

    // Debian's own interpreter, which has the aiosmtpd package, before any other on the path.
    static std::string Python() {
        return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    }

private:
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<loadertest::ChildProcess> m_process;
    int m_port = 0;
    std::string m_error;
};

}  // namespace smtptest
