// A scripted SMTP server on 127.0.0.1 for the mail client's tests: it takes one connection,
// sends the greeting, answers every command line by a script and reads the data up to the end
// mark, and keeps every byte the client sent. Answers can be split into pieces with pauses, and
// the peer can close at chosen points. Every wait is bounded.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace smtptest {

using Clock = std::chrono::steady_clock;
constexpr int kPeerWaitMs = 10000;

// One answer: the pieces are sent in order with gapMs between them; close ends the connection
// after them.
struct Answer {
    std::vector<std::string> parts;
    int gapMs = 0;
    bool close = false;
};

inline Answer Say(const std::string& text, bool close = false) {
    return Answer{{text}, 0, close};
}

// The answer cut into single bytes.
inline Answer ByteByByte(const std::string& text, int gapMs = 1) {
    Answer a;
    for (char c : text) a.parts.push_back(std::string(1, c));
    a.gapMs = gapMs;
    return a;
}

// The command that ends the data: what the script gets once "\r\n.\r\n" has arrived.
constexpr const char* kEndOfData = "<end of data>";

// The answers of a willing server.
inline Answer WillingAnswer(const std::string& line) {
    const std::string verb = line.substr(0, 4);
    if (line == kEndOfData) return Say("250 2.0.0 queued\r\n");
    if (verb == "HELO") return Say("250 peer\r\n");
    if (verb == "MAIL" || verb == "RCPT") return Say("250 OK\r\n");
    if (verb == "DATA") return Say("354 go ahead\r\n");
    if (verb == "QUIT") return Say("221 bye\r\n", true);
    return Say("500 what?\r\n");
}

struct PeerScript {
    Answer greeting = Say("220 peer ready\r\n");
    // Answers a command line (without its CR LF) or kEndOfData.
    std::function<Answer(const std::string& line)> answer = WillingAnswer;
    // Closes the connection once this many bytes of the data have arrived (0: never).
    std::size_t closeInsideData = 0;
};

class SmtpPeer {
public:
    explicit SmtpPeer(PeerScript script) : m_script(std::move(script)) {
        m_listen = testsupport::ListenOnLoopback(m_port, {4, 0, true});
        m_thread = std::thread([this] { Run(); });
    }
    ~SmtpPeer() {
        m_stop = true;
        m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int Port() const { return m_port; }
    // Every byte the client sent so far.
    std::string Received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // The connection has ended (either side closed).
    bool Done() const { return m_done; }

private:
    bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // False once the client has gone.
    bool SendAnswer(int fd, const Answer& a) {
        for (std::size_t i = 0; i < a.parts.size() && !m_stop; ++i) {
            if (i && a.gapMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.gapMs));
            const std::string& p = a.parts[i];
            std::size_t off = 0;
            while (off < p.size()) {
                const ssize_t n = ::send(fd, p.data() + off, p.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return false;
                off += static_cast<std::size_t>(n);
            }
        }
        return true;
    }
    void Serve(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!SendAnswer(fd, m_script.greeting) || m_script.greeting.close) return;
        std::string pending;  // received and not yet answered
        bool inData = false;
        std::size_t dataBytes = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        char buf[65536];
        while (!m_stop && Clock::now() < deadline) {
            if (!Readable(fd, 20)) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buf, static_cast<std::size_t>(n));
            }
            pending.append(buf, static_cast<std::size_t>(n));
            while (true) {
                Answer a;
                if (inData) {
                    dataBytes += static_cast<std::size_t>(n);
                    if (m_script.closeInsideData && dataBytes >= m_script.closeInsideData) return;
                    const std::size_t end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos) {
                        // Keep only what may start the end mark.
                        if (pending.size() > 4) pending.erase(0, pending.size() - 4);
                        break;
                    }
                    pending.erase(0, end + 5);
                    inData = false;
                    a = m_script.answer(kEndOfData);
                } else {
                    const std::size_t eol = pending.find("\r\n");
                    if (eol == std::string::npos) break;
                    const std::string line = pending.substr(0, eol);
                    pending.erase(0, eol + 2);
                    a = m_script.answer(line);
                    inData = line.rfind("DATA", 0) == 0 && !a.parts.empty() &&
                             a.parts[0].rfind("3", 0) == 0;
                    // The DATA line's CR LF counts as the start of the data, so that data
                    // beginning with ".\r\n" end at once.
                    if (inData) pending.insert(0, "\r\n");
                    dataBytes = 0;
                }
                if (!SendAnswer(fd, a) || a.close) return;
                n = 0;
            }
        }
    }
    void Run() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kPeerWaitMs);
        while (!m_stop && Clock::now() < deadline) {
            if (!Readable(m_listen, 20)) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
            m_done = true;
            return;
        }
    }

    PeerScript m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

}  // namespace smtptest
