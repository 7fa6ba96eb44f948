// A 20 MB mail body sent to a local aiosmtpd server by the program's SMTP client, against
// python3's smtplib sending the same message (the same header lines, the same body) to the same
// server in the same iteration. Both times cover the connection, the dialogue and the server's
// answer to QUIT; the counters give both and their ratio (the client's time over smtplib's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "net/smtp_socket.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/smtp_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kBodySize = 20u << 20;

// Lines of text, every seventh one starting with '.', as a user's editor gives them (LF).
std::string Body() {
    std::string body;
    body.reserve(kBodySize + 100);
    for (int i = 0; body.size() < kBodySize; ++i)
        body += (i % 7 == 0 ? ".stuffed line " : "an ordinary line of the mail, number ") +
                std::to_string(i) + "\n";
    body.resize(kBodySize);
    return body;
}

class Reporter : public ISmtpReporter {
public:
    void ShowMailText(const std::string&) override {}
    void ShowMailStatus(unsigned) override {}
    void LogMailError(const std::string& text, const std::string& place, int number) override {
        m_error = std::to_string(number) + " : " + text + " | " + place;
    }
    void MailFinished(SmtpOutcome outcome) override { m_outcome = outcome; }
    std::optional<SmtpOutcome> m_outcome;
    std::string m_error;
};

// smtplib's run: the script reads the message (CR LF line ends, not stuffed) and prints the
// seconds its dialogue took.
const char* const kSmtplib =
    "import smtplib, sys, time\n"
    "msg = open(sys.argv[2], 'rb').read()\n"
    "t = time.monotonic()\n"
    "s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]))\n"
    "s.helo('testhost')\n"
    "s.sendmail('me@a.example', ['you@b.example'], msg)\n"
    "s.quit()\n"
    "print(time.monotonic() - t)\n";

double RunSmtplib(int port, const fs::path& message, const fs::path& script) {
    const std::string cmd = smtptest::RecordingSmtpServer::Python() + " '" + script.string() +
                            "' " + std::to_string(port) + " '" + message.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int rc = ::pclose(p);
    return got && rc == 0 ? std::atof(line) : -1;
}

void BM_SmtpClientAgainstSmtplib20MB(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("smtp-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        smtptest::RecordingSmtpServer server(dir / "server");
        if (!server.Ready()) {
            state.SkipWithError(server.Error().c_str());
            fs::remove_all(dir);
            return;
        }
        SetSmtpPortForTests(server.Port());
        CSmtpMail mail;
        mail.server = "127.0.0.1";
        mail.from = "me@a.example";
        mail.to = "you@b.example";
        mail.subject = "Betreff";
        mail.myName = "Max Muster";
        mail.body = Body();

        // The same message for smtplib: the header lines as the client writes them, the body
        // with CR LF (smtplib stuffs the dots itself).
        std::string message =
            "From: me@a.example \r\nTo: you@b.example \r\nSubject: Betreff \r\n"
            "Autofeedback from Qornet 32Bit 1.0.009 (Max Muster testhost)\r\n\r\n";
        for (const char c : mail.body) {
            if (c == '\n') message += '\r';
            message += c;
        }
        std::ofstream(dir / "message", std::ios::binary) << message;
        std::ofstream(dir / "send_with_smtplib.py") << kSmtplib;

        Reporter reporter;
        CSmtpSocket socket(&reporter);
        socket.SetOwnHostName("testhost");
        double clientTotal = 0;
        double smtplibTotal = 0;
        for (auto _ : state) {
            const double theirs =
                RunSmtplib(server.Port(), dir / "message", dir / "send_with_smtplib.py");
            if (theirs < 0) {
                state.SkipWithError("smtplib's run failed");
                break;
            }
            reporter.m_outcome.reset();
            const auto start = Clock::now();
            if (!socket.StartMail(mail)) {
                state.SkipWithError(reporter.m_error.c_str());
                break;
            }
            loadertest::PumpUntil([&] { return reporter.m_outcome.has_value(); }, 120000);
            const double ours = std::chrono::duration<double>(Clock::now() - start).count();
            if (reporter.m_outcome != SmtpOutcome::Sent) {
                state.SkipWithError(("the client did not send: " + reporter.m_error).c_str());
                break;
            }
            state.SetIterationTime(ours);
            clientTotal += ours;
            smtplibTotal += theirs;
        }
        state.counters["client_s"] =
            benchmark::Counter(clientTotal, benchmark::Counter::kAvgIterations);
        state.counters["smtplib_s"] =
            benchmark::Counter(smtplibTotal, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = smtplibTotal > 0 ? clientTotal / smtplibTotal : 0;
        SetSmtpPortForTests(0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_SmtpClientAgainstSmtplib20MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
