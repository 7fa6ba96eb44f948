// The document loader against curl on a 64 MB body from a local nginx (with Content-Length) and
// from a raw HTTP/1.0 server that ends the body by closing (without). Each iteration times one
// load by the loader and one `curl -o /dev/null` of the same URL; the counters give both times,
// their ratio, and the loader's peak memory against the body size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_services.h"
#include "base/registered_messages.h"
#include "net/doc_interfaces.h"
#include "net/doc_loader.h"
#include "platform/async_socket.h"
#include "platform/message_bus.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/loopback_listener.h"

// Runs each load on the benchmark's own thread: after BeginLoad, LoadVsCurl services sockets and
// dispatches messages in turn until BenchFrame has counted a delivery, then fetches the same URL
// with a curl child process. Servers holds both sources of the body: a spawned nginx child and a
// thread that answers raw connections one at a time. It is built on first use and shared by the
// benchmarks, so the body is written once. The frame is published through Services() for the
// length of one benchmark and withdrawn before it goes out of scope.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// 67,108,864 bytes, a whole multiple of the 1 MiB chunk the file is written in, so 64 chunks give
// exactly this size.
constexpr std::size_t kBodySize = 64u << 20;

class BenchFrame : public platform::MessageTarget, public IFrameSink {
public:
    platform::TargetHandle FrameHandle() const override { return Handle(); }
    IDocument* GetMainDocument() const override { return nullptr; }
    void ResetFrameSets() override {}
    void HideSearchBar() override {}
    void ResetLinkToolBar() override {}
    void SetUrlFieldText(const std::string&) override {}
    void LoadNextImage(IDocView*) override {}
    bool GetAllImgs() const override { return false; }
    platform::LResult OnMessage(const platform::Message& msg) override {
        // lParam points to the result; only its length is copied, so no pointer to it outlives
        // this call.
        if (msg.id == WM_QOR_GOTSOCKDATA) {
            m_length = reinterpret_cast<const CLoadResult*>(msg.lParam)->length;
            // A running count, not a flag: the wait compares it with the value taken before the
            // load, so nothing has to be reset between iterations.
            ++m_deliveries;
        } else if (msg.id == WM_QOR_SOCKET_SEND) {
            // The bus hands this message to the frame, so the frame has to pass it on to the
            // loader's static handler.
            CQorDocLoader::OnSocketSendMessage(msg.wParam, msg.lParam);
        }
        return 0;
    }
    int m_deliveries = 0;
    long m_length = 0;
};

// The free port and the wait for a listener are the tests' own helpers.
using loadertest::FreePort;
using loadertest::WaitForPort;

// Starts a program found through PATH with its output in log. Gives 0 on failure, so callers test
// for pid > 0; a child that did start is theirs to wait for.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which stay alive until the spawn call has returned.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open: descriptor 2 becomes a copy of 1, which by then is the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopChild(pid_t pid) {
    // Spawn gives 0 on failure, and kill with 0 would signal this process's own group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // waitpid gives 0 while the child still runs, so the loop ends as soon as it is reaped, or
    // after 300 waits of 10 ms, about 3 seconds.
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, WNOHANG);
}

// nginx for the body with its length, and a raw HTTP/1.0 server that writes the same file
// without a length and closes.
class Servers {
public:
    Servers() {
        // mkdtemp fills in the X's in place, so this must be a writable array. It creates the
        // directory with mode 0700; the chmod calls let an nginx worker running as another user
        // reach the file.
        char tmpl[] = "/tmp/qor_loader_bench_XXXXXX";
        m_dir = mkdtemp(tmpl);
        ::chmod(m_dir.c_str(), 0755);
        ::mkdir((m_dir + "/www").c_str(), 0755);
        m_file = m_dir + "/www/big.bin";
        {
            std::ofstream out(m_file, std::ios::binary);
            std::string chunk(1 << 20, '\0');
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>('a' + i % 26);
            for (std::size_t i = 0; i < kBodySize / chunk.size(); ++i) out << chunk;
        }
        ::chmod(m_file.c_str(), 0644);
        m_nginxPort = FreePort();
        // The temporary stream closes at the end of this statement, so the configuration is
        // written out before nginx starts.
        std::ofstream(m_dir + "/nginx.conf")
            << "worker_processes 1;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
               "  sendfile on;\n  server {\n    listen 127.0.0.1:"
            << m_nginxPort << ";\n    root " << m_dir << "/www;\n  }\n}\n";
        // "daemon off" keeps nginx in the foreground, so the pid from Spawn is the process
        // StopChild has to end. With error_log on stderr, its messages land in nginx.log.
        m_nginx = Spawn({"nginx", "-p", m_dir, "-c", m_dir + "/nginx.conf", "-g",
                         "daemon off; pid " + m_dir + "/nginx.pid; error_log stderr;"},
                        m_dir + "/nginx.log");
        m_ok = m_nginx > 0 && WaitForPort(m_nginxPort);

        m_listen = testsupport::ListenOnLoopback(m_rawPort, {8, 0, true});
        // Started last, because ServeRaw reads m_listen and m_file without a lock.
        m_raw = std::thread([this] { ServeRaw(); });
    }
    ~Servers() {
        // The thread is joined before its listening socket is closed. When idle it sees the flag
        // within one 50 ms poll; a transfer under way is finished first.
        m_stop = true;
        m_raw.join();
        ::close(m_listen);
        StopChild(m_nginx);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    bool Ok() const { return m_ok; }
    std::string WithLength() const {
        return "http://127.0.0.1:" + std::to_string(m_nginxPort) + "/big.bin";
    }
    std::string WithoutLength() const {
        return "http://127.0.0.1:" + std::to_string(m_rawPort) + "/big.bin";
    }

private:
    void ServeRaw() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            char buf[8192];
            std::string req;
            // Reads up to the blank line that ends the request header. The request is not
            // examined: whatever the path, the answer is the same file.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            const std::string head =
                "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            const int file = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
            off_t off = 0;
            // sendfile advances off by what it sent, so a partial send resumes where it stopped.
            while (off < static_cast<off_t>(kBodySize))
                if (::sendfile(fd, file, &off, kBodySize - off) <= 0) break;
            ::close(file);
            ::close(fd);
        }
    }

    std::string m_dir;
    std::string m_file;
    int m_nginxPort = 0;
    pid_t m_nginx = 0;
    bool m_ok = false;
    int m_listen = -1;
    int m_rawPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_raw;
};

Servers& TheServers() {
    static Servers servers;
    return servers;
}

// A high-water mark in kilobytes that never falls during the process's life.
long MaxRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The clock starts before the spawn and stops after the wait, so curl's process start and exit are
// included.
double CurlSeconds(const std::string& url) {
    const auto t0 = Clock::now();
    const pid_t pid = Spawn({"curl", "-s", "-o", "/dev/null", url}, "/dev/null");
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void LoadVsCurl(benchmark::State& state, bool withLength, bool reuse) {
    Servers& servers = TheServers();
    if (!servers.Ok()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    RegisterQorMessages();
    BenchFrame frame;
    Services().frame = &frame;
    const std::string url = withLength ? servers.WithLength() : servers.WithoutLength();
    const long rssBefore = MaxRssKb();
    double loaderTotal = 0;
    double curlTotal = 0;
    std::size_t capacity = 0;
    // A document keeps its loader, and the loader its buffer, from one load to the next; an
    // image gets a new loader each time.
    auto kept = std::make_unique<CQorDocLoader>();
    for (auto _ : state) {
        // Created before the clock starts and destroyed at the end of the iteration, so neither
        // falls within the loader's time.
        std::unique_ptr<CQorDocLoader> fresh;
        if (!reuse) fresh = std::make_unique<CQorDocLoader>();
        CQorDocLoader& loader = reuse ? *kept : *fresh;
        const int before = frame.m_deliveries;
        const auto t0 = Clock::now();
        loader.BeginLoad(url, 100);
        const auto deadline = t0 + std::chrono::seconds(60);
        while (frame.m_deliveries == before && Clock::now() < deadline) {
            platform::ServiceSockets(10);
            platform::MessageBus::Instance().DispatchPending();
        }
        const double loaderSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (frame.m_length != static_cast<long>(kBodySize)) state.SkipWithError("short body");
        // Read while a fresh loader still exists; the counter reports the last iteration's value.
        capacity = loader.GetBuffer() ? loader.GetBuffer()->Capacity() : 0;
        const double curlSeconds = CurlSeconds(url);
        // Only the loader's time goes to the library; curl's appears in the counters alone.
        state.SetIterationTime(loaderSeconds);
        loaderTotal += loaderSeconds;
        curlTotal += curlSeconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["loader_s"] = loaderTotal / n;
    state.counters["curl_s"] = curlTotal / n;
    // A ratio of totals, not a mean of ratios: 0.2 s against 0.4 s gives 0.5, and below 1 the
    // loader is faster.
    state.counters["ratio"] = loaderTotal / curlTotal;
    state.counters["buffer_per_body"] = static_cast<double>(capacity) / kBodySize;
    // Kilobytes to bytes, then over the body: a rise of 131,072 KB gives 2.0. Zero means the
    // earlier peak was not exceeded.
    state.counters["maxrss_delta_per_body"] =
        static_cast<double>(MaxRssKb() - rssBefore) * 1024.0 / kBodySize;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodySize);
    // The frame is a local, so the shared pointer must not outlast it.
    Services().frame = nullptr;
}

void BM_LoaderVsCurl_WithLength_NewLoader(benchmark::State& state) {
    LoadVsCurl(state, true, false);
}
void BM_LoaderVsCurl_WithLength_KeptLoader(benchmark::State& state) {
    LoadVsCurl(state, true, true);
}
void BM_LoaderVsCurl_WithoutLength_NewLoader(benchmark::State& state) {
    LoadVsCurl(state, false, false);
}
void BM_LoaderVsCurl_WithoutLength_KeptLoader(benchmark::State& state) {
    LoadVsCurl(state, false, true);
}

}  // namespace

// Without length first: its buffer grows through every size, so the peak memory it reports is
// not hidden by an earlier run's high-water mark.
BENCHMARK(BM_LoaderVsCurl_WithoutLength_NewLoader)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// Starts from the peak the run before it left, so its memory delta shows only growth beyond that.
BENCHMARK(BM_LoaderVsCurl_WithoutLength_KeptLoader)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderVsCurl_WithLength_NewLoader)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderVsCurl_WithLength_KeptLoader)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
