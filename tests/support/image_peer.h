// A small HTTP/1.0 server on 127.0.0.1 for the picture tests: every connection is served on a
// thread of its own, so that loads run side by side as they do against a real server. It
// answers GET of the files it was given; a held file sends its header and its first bytes and
// then waits for the gate to open (or a bound), which leaves the browser with a picture that is
// still on its way. It counts the requests and how many picture loads it served at once.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace testsupport {

class ImagePeer {
public:
    struct File {
        std::string type;
        std::string body;
        bool held = false;       // the rest waits for Release()
        std::size_t before = 8;  // body bytes sent before the wait
        int delayMs = 0;         // a pause before the answer (a slow server)
    };
    // No gate holds longer than this, so that a test that fails never hangs its server.
    static constexpr int kGateBoundMs = 30000;

    ImagePeer() {
        m_listen = ListenOnLoopback(m_port, {64, 0, true});
        m_thread = std::thread([this] { Run(); });
    }
    ~ImagePeer() { Stop(); }
    // Ends the server: the gate opens, new connections are refused, every thread is joined.
    void Stop() {
        if (m_stop.exchange(true)) return;
        Release();
        if (m_thread.joinable()) m_thread.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (std::thread& t : workers) t.join();
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    void Add(const std::string& path, File file) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = std::move(file);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_gate.notify_all();
    }
    // The paths requested so far, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int Requested(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_requests.begin(), m_requests.end(), path));
    }
    // The most picture loads (paths ending in ".gif") that were open at one time.
    int MostPicturesAtOnce() const { return m_mostPictures.load(); }
    int PicturesServed() const { return m_picturesServed.load(); }

private:
    static bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    static void SendAll(int fd, const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    void Serve(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string req;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos && !m_stop &&
               std::chrono::steady_clock::now() < deadline) {
            if (!Readable(fd, 20)) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        std::string path;
        if (req.compare(0, 4, "GET ") == 0) path = req.substr(4, req.find(' ', 4) - 4);
        // A request through a proxy names the whole URL.
        const std::size_t scheme = path.find("://");
        if (scheme != std::string::npos) path = path.substr(path.find('/', scheme + 3));
        File file;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(path);
            auto it = m_files.find(path);
            if (it != m_files.end()) {
                file = it->second;
                found = true;
            }
        }
        const bool picture = path.size() > 4 && path.compare(path.size() - 4, 4, ".gif") == 0;
        if (picture) {
            const int now = ++m_picturesOpen;
            int most = m_mostPictures.load();
            while (now > most && !m_mostPictures.compare_exchange_weak(most, now)) {
            }
        }
        if (file.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(file.delayMs));
        if (!found) {
            SendAll(fd, "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nnot here");
        } else {
            const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: " + file.type +
                                     "\r\nContent-Length: " + std::to_string(file.body.size()) +
                                     "\r\n\r\n";
            const std::size_t first =
                file.held ? std::min(file.before, file.body.size()) : file.body.size();
            SendAll(fd, head + file.body.substr(0, first));
            if (file.held) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_gate.wait_for(lock, std::chrono::milliseconds(kGateBoundMs),
                                [this] { return m_open || m_stop.load(); });
            }
            SendAll(fd, file.body.substr(first));
        }
        if (picture) {
            --m_picturesOpen;
            ++m_picturesServed;
        }
        ::shutdown(fd, SHUT_WR);
        // The client reads to the end before it closes; a bounded drain keeps the close clean.
        const auto drainBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_stop && std::chrono::steady_clock::now() < drainBy) {
            if (!Readable(fd, 20)) continue;
            if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        ::close(fd);
    }
    void Run() {
        while (!m_stop) {
            if (!Readable(m_listen, 20)) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_open = false;
    std::map<std::string, File> m_files;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
    std::atomic<int> m_picturesOpen{0};
    std::atomic<int> m_mostPictures{0};
    std::atomic<int> m_picturesServed{0};
};

}  // namespace testsupport
