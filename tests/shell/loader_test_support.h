// Test support for the document loader: an HTTP peer on 127.0.0.1 that answers each connection
// from a script (split into pieces with pauses, or held open), a fake main frame on the message
// bus that records what the loader sends it, and a bounded pump of the sockets and the bus.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/app_services.h"
#include "base/registered_messages.h"
#include "net/doc_interfaces.h"
#include "net/doc_loader.h"
#include "platform/async_socket.h"
#include "platform/message_bus.h"
#include "tests/support/loopback_listener.h"

namespace loadertest {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 5000;  // the bound of every wait

// One answer of the peer.
struct Reply {
    std::vector<std::string> parts;  // sent in order, with gapMs between them
    int gapMs = 0;
    bool close = true;        // close after the last part; else hold open until the client closes
    bool reset = false;       // reset the connection at once, without reading
    bool silent = false;      // read the request, answer nothing, hold open
    bool resetAfter = false;  // reset the connection after the last part instead of closing it
};

class HttpPeer {
public:
    using Script = std::function<Reply(const std::string& request, int index)>;

    explicit HttpPeer(Script script) : m_script(std::move(script)) {
        m_listen = testsupport::ListenOnLoopback(m_port, {16, 0, true});
        m_thread = std::thread([this] { Run(); });
    }
    // Every connection gets the same reply.
    explicit HttpPeer(Reply reply)
        : HttpPeer(Script([reply](const std::string&, int) { return reply; })) {}
    ~HttpPeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    int Port() const { return m_port; }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_index; }

private:
    bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // The request head and, by its Content-length, the body and its CR LF.
    std::string ReadRequest(int fd) {
        std::string req;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        std::size_t need = std::string::npos;
        char buf[65536];
        while (!m_stop && Clock::now() < deadline) {
            if (need != std::string::npos && req.size() >= need) break;
            if (!Readable(fd, 20)) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = req.find("\r\n\r\n");
            if (end != std::string::npos && need == std::string::npos) {
                need = end + 4;
                const std::size_t cl = req.find("Content-length: ");
                if (cl != std::string::npos && cl < end)
                    need += std::strtoul(req.c_str() + cl + 16, nullptr, 10) + 2;
            }
        }
        return req;
    }
    void HoldOpen(int fd) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs * 2);
        char buf[4096];
        while (!m_stop && Clock::now() < deadline) {
            if (!Readable(fd, 20)) continue;
            if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
    }
    void Serve(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int index = m_index;
        Reply reply = m_script("", -1 - index);  // a first look: resets come before reading
        if (reply.reset) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(fd);
            ++m_index;
            return;
        }
        const std::string req = ReadRequest(fd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(req);
        }
        ++m_index;
        reply = m_script(req, index);
        bool gone = false;  // the client has closed: nothing more is sent
        if (!reply.silent) {
            for (std::size_t i = 0; i < reply.parts.size() && !gone && !m_stop; ++i) {
                if (i && reply.gapMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.gapMs));
                const std::string& p = reply.parts[i];
                std::size_t off = 0;
                while (off < p.size()) {
                    const ssize_t n = ::send(fd, p.data() + off, p.size() - off, MSG_NOSIGNAL);
                    if (n <= 0) {
                        gone = true;
                        break;
                    }
                    off += static_cast<std::size_t>(n);
                }
            }
        }
        if (reply.resetAfter) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (!gone && (!reply.close || reply.silent)) {
            HoldOpen(fd);
        }
        ::close(fd);
    }
    void Run() {
        while (!m_stop) {
            if (!Readable(m_listen, 20)) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
        }
    }

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_index{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A reply whose bytes are split at the given offsets.
inline Reply Split(const std::string& bytes, std::vector<std::size_t> cuts, int gapMs = 3) {
    Reply r;
    std::size_t from = 0;
    for (std::size_t c : cuts) {
        r.parts.push_back(bytes.substr(from, c - from));
        from = c;
    }
    r.parts.push_back(bytes.substr(from));
    r.gapMs = gapMs;
    return r;
}

struct Delivery {
    int id = -1;
    std::string data;
    std::string url;
    std::string header;
    std::string contentType;
    IDocView* view = nullptr;
    IDocument* document = nullptr;
};

// The main frame as the loader sees it. A hook may take the delivered result first (the hub).
class FakeFrame : public platform::MessageTarget, public IFrameSink {
public:
    platform::TargetHandle FrameHandle() const override { return Handle(); }
    IDocument* GetMainDocument() const override { return m_main; }
    void ResetFrameSets() override {}
    void HideSearchBar() override {}
    void ResetLinkToolBar() override {}
    void SetUrlFieldText(const std::string& url) override { m_urlField = url; }
    void LoadNextImage(IDocView*) override { ++m_loadNextImage; }
    bool GetAllImgs() const override { return true; }

    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_DRAWSTATUSLINE) {
            if (msg.wParam == 1 && msg.lParam)
                m_texts.push_back(reinterpret_cast<const char*>(msg.lParam));
            else if (msg.wParam == 7)
                m_gauges.push_back(static_cast<long>(msg.lParam));
        } else if (msg.id == WM_QOR_GOTSOCKDATA) {
            const auto* r = reinterpret_cast<const CLoadResult*>(msg.lParam);
            Delivery d;
            d.id = static_cast<int>(msg.wParam);
            d.data.assign(r->data, static_cast<std::size_t>(r->length));
            d.url = r->url;
            d.header = r->header;
            d.contentType = r->contentType;
            d.view = r->view;
            d.document = r->document;
            m_deliveries.push_back(d);
            if (m_onDelivery) m_onDelivery(msg.wParam, r);
        } else if (msg.id == WM_QOR_SOCKET_SEND) {
            ++m_sendPosts;
            CQorDocLoader::OnSocketSendMessage(msg.wParam, msg.lParam);
        } else if (msg.id == WM_QOR_SETTITLE) {
            ++m_titlePosts;
        }
        return 0;
    }

    bool HasText(const std::string& t) const {
        for (const auto& s : m_texts)
            if (s == t) return true;
        return false;
    }

    IDocument* m_main = nullptr;
    std::string m_urlField;
    int m_loadNextImage = 0;
    int m_sendPosts = 0;
    int m_titlePosts = 0;
    std::vector<std::string> m_texts;
    std::vector<long> m_gauges;
    std::vector<Delivery> m_deliveries;
    std::function<void(platform::WParam, const CLoadResult*)> m_onDelivery;
};

// Services the sockets and the bus until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        if (done()) return true;
        platform::ServiceSockets(5);
        platform::MessageBus::Instance().DispatchPending();
    }
    return done();
}

// A short quiet time: the sockets and the bus are serviced for it.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// The parser of a fake view: records the calls.
class FakeFeed : public IParserFeed {
public:
    struct Call {
        char kind;  // 'S' SetData, 'T' StoreData, 'R' Restart
        std::size_t available;
        long total;
        std::string bytes;  // the available bytes at the time of the call
    };
    void SetData(ReceiveBufferPtr b, std::size_t available, long total) override {
        m_calls.push_back({'S', available, total, Bytes(b, available)});
    }
    void StoreData(ReceiveBufferPtr b, std::size_t available, long total) override {
        m_calls.push_back({'T', available, total, Bytes(b, available)});
    }
    void Restart() override { m_calls.push_back({'R', 0, 0, {}}); }
    static std::string Bytes(const ReceiveBufferPtr& b, std::size_t n) {
        if (!b) return "<null>";
        return std::string(b->Data(), std::min(n, b->Size()));
    }
    std::vector<Call> m_calls;
};

class FakeView : public IDocView {
public:
    void ResetColors() override {}
    void ResetPageState() override {}
    void ClearImageList() override {}
    void SetPlainText(bool on) override { m_plain = on; }
    void SetSourceMode(bool) override {}
    void DropFetchQueue() override {}
    void RewindElements() override {}
    void InvalidateAll() override {}
    void Redisplay() override { ++m_redisplays; }
    bool FindAnchor(const std::string&, int*, int*) override { return false; }
    void ScrollTo(int, int) override {}
    IParserFeed* GetParserFeed() override { return &m_feed; }
    platform::TargetHandle ViewHandle() const override { return m_handle; }
    // What reached the view's image records: "progress id received/total" and
    // "data id url length".
    int OnImageProgress(int id, long received, long total, ReceiveBufferPtr data) override {
        m_images.push_back("progress " + std::to_string(id) + " " + std::to_string(received) + "/" +
                           std::to_string(total) + (data ? "" : " nobuffer"));
        return 0;
    }
    void OnImageData(int id, const std::string& url, long length, ReceiveBufferPtr data) override {
        m_images.push_back("data " + std::to_string(id) + " " + url + " " + std::to_string(length) +
                           (data && long(data->Size()) >= length ? "" : " short"));
    }

    FakeFeed m_feed;
    std::vector<std::string> m_images;
    bool m_plain = false;
    int m_redisplays = 0;
    platform::TargetHandle m_handle = 0;
};

}  // namespace loadertest

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace loadertest {

// A port that was free a moment ago on 127.0.0.1.
inline int FreePort() {
    return testsupport::FreeLoopbackPort();
}

// Whether something accepts connections on the port, tried until the time is up.
inline bool WaitForPort(int port, int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A server program started by a test and stopped by it (SIGTERM, then SIGKILL).
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& logPath) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { Stop(); }
    bool Started() const { return m_pid > 0; }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::milliseconds(3000);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

}  // namespace loadertest
