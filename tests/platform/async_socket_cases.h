// The cases of the asynchronous socket against a scripted peer on 127.0.0.1: the timing of the
// notifications and the safety of handlers that close or delete sockets. They are written once
// for any way of servicing the sockets; each test program instantiates them with its driver
// (the headless service loop here, the toolkit's event loop in the GUI tests).
#pragma once
#include "platform/async_socket.h"
#include "tests/support/loopback_listener.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace asyncsockettest {

using platform::AsyncSocket;
using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 5000;  // the bound of every wait in these tests

// A peer on 127.0.0.1 that accepts connections and follows a script on the first one; further
// connections are only held open. Every blocking step is bounded.
class ScriptedPeer {
public:
    // The kind decides which field counts: bytes for Send, ms for Pause. The other kinds use
    // neither.
    struct Step {
        enum Kind { Send, Pause, Close, Reset, WaitSignal, Drain } kind;
        std::string bytes;
        int ms = 0;
    };
    static Step SendBytes(std::string b) { return {Step::Send, std::move(b), 0}; }
    static Step PauseMs(int ms) { return {Step::Pause, {}, ms}; }
    static Step CloseConn() { return {Step::Close, {}, 0}; }
    static Step ResetConn() { return {Step::Reset, {}, 0}; }
    static Step WaitForSignal() { return {Step::WaitSignal, {}, 0}; }
    static Step DrainAll() { return {Step::Drain, {}, 0}; }

    explicit ScriptedPeer(std::vector<Step> script, int receiveBuffer = 0, int connections = 1)
        : m_script(std::move(script)), m_connections(connections) {
        testsupport::LoopbackListenerOptions options;
        options.receiveBuffer = receiveBuffer;
        m_listen = testsupport::ListenOnLoopback(m_port, options);
        // The thread starts last because Run uses m_listen, which has to be set by then.
        m_thread = std::thread([this] { Run(); });
    }
    // Setting m_stop under the mutex keeps a waiting thread from missing the wakeup between its
    // check and its sleep. The join comes before the closes because the thread still uses these
    // descriptors; an entry of -1 was already closed by the script.
    ~ScriptedPeer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
        for (int fd : m_accepted)
            if (fd >= 0) ::close(fd);
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    // The signal stays set. One given before the script reaches WaitForSignal is not lost, and any
    // later wait step passes at once.
    void Signal() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_signalled = true;
        }
        m_cv.notify_all();
    }
    std::size_t Drained() const { return m_drained; }

private:
    bool Stopped() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }
    // Accepts until m_connections are there, the deadline passes or the peer is stopped, and only
    // then runs the script on the first connection. No descriptor is closed here, so a connection
    // the script leaves open stays open until the destructor.
    void Run() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (static_cast<int>(m_accepted.size()) < m_connections && Clock::now() < deadline &&
               !Stopped()) {
            pollfd p{m_listen, POLLIN, 0};
            // Polling in slices of 50 ms lets the loop notice m_stop soon instead of blocking in
            // accept.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Limits a blocking send to 5 seconds, so a client that stops reading cannot hold up
            // the join in the destructor for good.
            timeval tv{kWaitMs / 1000, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            m_accepted.push_back(fd);
        }
        // The element is passed by reference so that the script can mark it closed; the vector no
        // longer grows, so the reference stays valid.
        if (!m_accepted.empty()) RunScript(m_accepted[0]);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(4 * kWaitMs), [this] { return m_stop; });
    }
    void RunScript(int& fd) {
        for (const Step& step : m_script) {
            if (Stopped()) return;
            switch (step.kind) {
                // Without MSG_NOSIGNAL, sending to a connection the client has already closed
                // would raise SIGPIPE and end the whole test program.
                case Step::Send:
                    ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                    break;
                case Step::Pause:
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                    break;
                case Step::Close:
                    ::close(fd);
                    // Keeps the destructor from closing the same number again, which may by then
                    // belong to another file or socket.
                    fd = -1;
                    return;
                case Step::Reset: {
                    // Linger switched on with a time of zero makes close drop the connection with
                    // a reset instead of the normal end of stream.
                    linger l{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    ::close(fd);
                    fd = -1;
                    return;
                }
                case Step::WaitSignal: {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    // Waiting for m_stop as well lets the destructor end this step early when a
                    // test fails before it signals.
                    m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                  [this] { return m_signalled || m_stop; });
                    break;
                }
                case Step::Drain: {
                    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
                    char buf[65536];
                    while (Clock::now() < deadline && !Stopped()) {
                        pollfd p{fd, POLLIN, 0};
                        if (::poll(&p, 1, 50) <= 0) continue;
                        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                        // Zero is the end of the stream and a negative value an error; both end
                        // the draining, and the total so far stands.
                        if (n <= 0) break;
                        m_drained += static_cast<std::size_t>(n);
                    }
                    break;
                }
            }
        }
    }

    std::vector<Step> m_script;
    int m_connections;
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
    // Atomic because the peer's thread adds to it while the test polls it through Drained without
    // the mutex.
    std::atomic<std::size_t> m_drained{0};
    // Guards m_stop and m_signalled, which the test's thread sets and the peer's thread waits for.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_signalled = false;
    std::thread m_thread;
};

// Records every notification as text; reads in its read handler unless told not to.
class Recorder : public AsyncSocket {
public:
    std::vector<std::string> events;
    std::string data;
    // Set only when Receive returns 0, the orderly end of the stream; a failed read leaves it and
    // data unchanged.
    bool eof = false;
    bool readInHandler = true;
    // The most one ReadOnce takes. A small value leaves data behind in the socket, so that one
    // arrival needs several notifications.
    std::size_t readPiece = 4096;
    std::function<void(Recorder&, const std::string&)> hook;  // after recording

    // Matches only at the start of the text, so "receive:" counts these events whatever their
    // error code, while "connect:0" asks for a particular one.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    void ReadOnce() {
        std::string buf(readPiece, '\0');
        const int n = Receive(buf.data(), buf.size());
        if (n > 0) data.append(buf.data(), static_cast<std::size_t>(n));
        if (n == 0) eof = true;
    }

protected:
    void Note(const std::string& e) {
        events.push_back(e);
        if (hook) hook(*this, e);
    }
    void OnConnect(int error) override { Note("connect:" + std::to_string(error)); }
    void OnSend(int error) override { Note("send:" + std::to_string(error)); }
    // Does not go through Note because the read belongs between recording and hook: the hook then
    // finds the new bytes already in data, and the socket's read notification already re-enabled.
    void OnReceive(int error) override {
        events.push_back("receive:" + std::to_string(error));
        if (readInHandler && IsOpen()) ReadOnce();
        if (hook) hook(*this, events.back());
    }
    void OnClose(int error) override { Note("close:" + std::to_string(error)); }
};

// The driver runs what services the sockets (a headless loop, or an event loop) for up to the
// given time: Driver::Step(ms).
template <class Driver>
bool ServiceUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one met by the last step still counts as
    // success, and one already true needs no servicing at all.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        Driver::Step(10);
    }
    return true;
}

// Services for the whole time whatever happens. Tests use it to prove an absence: an unwanted
// notification gets its chance to arrive before the events are checked.
template <class Driver>
void ServiceFor(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) Driver::Step(5);
}

// Each test runs with the driver's service started (Driver::Start) and stopped after it.
template <class Driver>
class AsyncSocketCases : public ::testing::Test {
protected:
    void SetUp() override { Driver::Start(); }
    void TearDown() override { Driver::Stop(); }
};
// The cases are only a pattern, with the driver as TypeParam; they run once a test program
// instantiates the suite with a driver type.
TYPED_TEST_SUITE_P(AsyncSocketCases);

// Starts a connection to the local port; the connect itself must not notify.
void StartConnect(AsyncSocket& s, int port) {
    // A failed ASSERT leaves only this helper, not the test calling it. Connect may succeed at
    // once or return false with would-block; any other error is a failure.
    ASSERT_TRUE(s.Create());
    if (!s.Connect("127.0.0.1", port)) {
        ASSERT_EQ(s.GetLastError(), platform::kWsaEWouldBlock);
    }
}

int UnusedPort() {
    return testsupport::FreeLoopbackPort();
}

TYPED_TEST_P(AsyncSocketCases, RefusedConnectionIsReportedByOnConnectOnly) {
    Recorder s;
    ASSERT_TRUE(s.Create());
    // Connect reports only would-block here. The refusal itself comes later through OnConnect as
    // 10061, the Winsock code for a refused connection, and no send or close event may follow it.
    EXPECT_FALSE(s.Connect("127.0.0.1", UnusedPort()));
    EXPECT_EQ(s.GetLastError(), platform::kWsaEWouldBlock);
    EXPECT_TRUE(s.events.empty());  // nothing from inside Connect
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return !s.events.empty(); }));
    ServiceFor<TypeParam>(100);
    EXPECT_EQ(s.events, (std::vector<std::string>{"connect:10061"}));
    char c;
    EXPECT_EQ(s.Send("x", 1), platform::kSocketError);
    EXPECT_EQ(s.GetLastError(), platform::kWsaENotConn);
    EXPECT_EQ(s.Receive(&c, 1), platform::kSocketError);
}

TYPED_TEST_P(AsyncSocketCases, ErrorsReportedAtOnceNotifyNothing) {
    Recorder s;
    char c;
    EXPECT_FALSE(s.Connect("127.0.0.1", 80));  // no socket yet
    EXPECT_EQ(s.GetLastError(), platform::kWsaENotSock);
    EXPECT_EQ(s.Receive(&c, 1), platform::kSocketError);
    EXPECT_EQ(s.GetLastError(), platform::kWsaENotSock);

    ASSERT_TRUE(s.Create());
    EXPECT_EQ(s.Send("x", 1), platform::kSocketError);  // not connected
    EXPECT_EQ(s.GetLastError(), platform::kWsaENotConn);
    // The .invalid domain is reserved and never resolves. The second spelling checks that capitals
    // and a trailing dot make no difference.
    for (const char* host : {"nonexistent.invalid", "NONEXISTENT.INVALID."}) {
        EXPECT_FALSE(s.Connect(host, 80)) << host;
        EXPECT_EQ(s.GetLastError(), platform::kWsaHostNotFound) << host;
    }
    ServiceFor<TypeParam>(50);
    EXPECT_TRUE(s.events.empty());
    s.Close();
    EXPECT_FALSE(s.IsOpen());
}

TYPED_TEST_P(AsyncSocketCases, PiecesArriveThenTheEndAsAReceiveOfZero) {
    using P = ScriptedPeer;
    P peer({P::SendBytes("he"), P::PauseMs(20), P::SendBytes("llo wor"), P::PauseMs(20),
            P::SendBytes("ld"), P::CloseConn()});
    Recorder s;
    s.readPiece = 3;  // several reads per piece
    StartConnect(s, peer.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.eof; }));
    EXPECT_EQ(s.data, "hello world");
    ASSERT_GE(s.events.size(), 2u);
    EXPECT_EQ(s.events[0], "connect:0");
    EXPECT_EQ(s.events[1], "send:0");
    // The number of receives depends on how TCP groups the pieces, so it is compared with itself
    // later instead of a constant. Eleven bytes at three per read take at least four reads, plus
    // the one that returns 0.
    const int receives = s.Count("receive:");
    ServiceFor<TypeParam>(100);  // the end, once read, is not reported again
    EXPECT_EQ(s.Count("receive:"), receives);
    EXPECT_EQ(s.Count("send:"), 1);
    EXPECT_EQ(s.Count("close:"), 0);
}

TYPED_TEST_P(AsyncSocketCases, NoNewReadNotificationUntilTheApplicationReads) {
    using P = ScriptedPeer;
    P peer({P::SendBytes("abc"), P::PauseMs(50), P::SendBytes("def"), P::WaitForSignal(),
            P::CloseConn()});
    Recorder s;
    s.readInHandler = false;
    StartConnect(s, peer.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("receive:") == 1; }));
    ServiceFor<TypeParam>(150);  // "def" arrives meanwhile; still one notification
    EXPECT_EQ(s.Count("receive:"), 1);
    s.readPiece = 2;
    s.ReadOnce();  // re-enables the notification; data remain
    EXPECT_EQ(s.data, "ab");
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("receive:") == 2; }));
    ServiceFor<TypeParam>(50);
    EXPECT_EQ(s.Count("receive:"), 2);
    s.readPiece = 64;
    // Takes the remaining "cdef" and empties the socket. The peer is held at WaitForSignal, so the
    // third notification can only be the end of the stream.
    s.ReadOnce();
    EXPECT_EQ(s.data, "abcdef");
    peer.Signal();
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("receive:") == 3; }));
    s.ReadOnce();
    EXPECT_TRUE(s.eof);
}

TYPED_TEST_P(AsyncSocketCases, WriteReadinessOnceAfterConnectAndAgainOnlyAfterWouldBlock) {
    using P = ScriptedPeer;
    // The small receive buffer and a peer that reads nothing until signalled make the connection
    // fill up, so that Send has to report would-block.
    P peer({P::WaitForSignal(), P::DrainAll()}, 4096);
    Recorder s;
    StartConnect(s, peer.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("send:") == 1; }));
    ServiceFor<TypeParam>(100);
    EXPECT_EQ(s.Count("send:"), 1);

    // Successful sends do not ask for another notification.
    ASSERT_EQ(s.Send("x", 1), 1);
    ServiceFor<TypeParam>(50);
    EXPECT_EQ(s.Count("send:"), 1);

    const std::string chunk(65536, 'z');
    bool blocked = false;
    // Starts at 1 for the "x" already sent, so that the total can be compared with what the peer
    // drains.
    std::size_t sent = 1;
    // The bound of 2000 chunks, about 131 MB, ends the loop if Send never blocks; the ASSERT after
    // it then fails the test.
    for (int i = 0; i < 2000 && !blocked; ++i) {
        const int n = s.Send(chunk.data(), chunk.size());
        if (n == platform::kSocketError) {
            ASSERT_EQ(s.GetLastError(), platform::kWsaEWouldBlock);
            blocked = true;
        } else {
            // Send may take only part of a chunk, so its result is added and not the chunk size.
            sent += static_cast<std::size_t>(n);
        }
    }
    ASSERT_TRUE(blocked);
    ServiceFor<TypeParam>(100);  // the peer does not read: no room, no notification
    EXPECT_EQ(s.Count("send:"), 1);
    peer.Signal();
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("send:") == 2; }));
    ServiceFor<TypeParam>(100);
    EXPECT_EQ(s.Count("send:"), 2);
    EXPECT_EQ(s.Count("close:"), 0);
    s.Close();
    // Bytes accepted by Send must still arrive after Close. Waiting for at least sent and then
    // comparing exactly catches both lost and surplus data.
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return peer.Drained() >= sent; }));
    EXPECT_EQ(peer.Drained(), sent);
}

TYPED_TEST_P(AsyncSocketCases, NothingIsNotifiedAfterClose) {
    using P = ScriptedPeer;
    struct Case {
        const char* closeAfter;  // the event whose handler closes
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"connect:0", {"connect:0"}},  // the write notification of the same round is dropped
        {"send:0", {"connect:0", "send:0"}},
        {"receive:0", {"connect:0", "send:0", "receive:0"}},
    };
    for (const Case& c : cases) {
        P peer({P::PauseMs(30), P::SendBytes("data"), P::PauseMs(30), P::SendBytes("more"),
                P::CloseConn()});
        Recorder s;
        // With no reads in the handler, the "receive:0" case closes the socket while data is still
        // unread.
        s.readInHandler = false;
        s.hook = [&](Recorder& r, const std::string& e) {
            if (e == c.closeAfter) r.Close();
        };
        StartConnect(s, peer.Port());
        ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return !s.IsOpen(); })) << c.closeAfter;
        // The peer sends "more" and closes about 60 ms into its script, so this wait covers
        // traffic that reaches a socket already closed.
        ServiceFor<TypeParam>(150);
        EXPECT_EQ(s.events, c.expected) << c.closeAfter;
    }
}

// Deletes itself and its partner in its first notification.
class SelfDeleting : public AsyncSocket {
public:
    SelfDeleting(SelfDeleting** self, SelfDeleting** other, int* notified, int* destroyed)
        : m_self(self), m_other(other), m_notified(notified), m_destroyed(destroyed) {}
    ~SelfDeleting() override { ++*m_destroyed; }

protected:
    void OnConnect(int) override { Gone(); }
    void OnSend(int) override { Gone(); }
    void OnReceive(int) override { Gone(); }
    void OnClose(int) override { Gone(); }

private:
    // Deletes the partner first; if it is already gone its pointer is null and the delete does
    // nothing. The address of the own pointer is copied to a local because members may not be
    // touched after delete this.
    void Gone() {
        ++*m_notified;
        delete *m_other;
        *m_other = nullptr;
        SelfDeleting** self = m_self;
        delete this;
        *self = nullptr;
    }
    SelfDeleting** m_self;
    SelfDeleting** m_other;
    int* m_notified;
    int* m_destroyed;
};

TYPED_TEST_P(AsyncSocketCases, AHandlerMayDeleteItsOwnSocketAndOthers) {
    using P = ScriptedPeer;
    P peer({P::SendBytes("x")}, 0, 2);
    int notified = 0, destroyed = 0;
    SelfDeleting* a = nullptr;
    SelfDeleting* b = nullptr;
    // Each object gets the addresses of a and b, not their values, so the first can be built
    // before the second exists. Both are filled in before any notification, as connecting does not
    // notify.
    a = new SelfDeleting(&a, &b, &notified, &destroyed);
    b = new SelfDeleting(&b, &a, &notified, &destroyed);
    StartConnect(*a, peer.Port());
    StartConnect(*b, peer.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return notified > 0; }));
    ServiceFor<TypeParam>(100);
    // A count of 2 would mean the partner was still notified although the first handler had
    // deleted it, for instance from a list of ready sockets gathered earlier.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TYPED_TEST_P(AsyncSocketCases, ResetIsReportedByOneOnClose) {
    using P = ScriptedPeer;
    // The pause gives the client time to read "abc" first, since a reset can discard data that has
    // arrived but was not read.
    P peer({P::SendBytes("abc"), P::PauseMs(50), P::ResetConn()});
    Recorder s;
    StartConnect(s, peer.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return s.Count("close:") > 0; }));
    ServiceFor<TypeParam>(100);
    EXPECT_EQ(s.events.back(), "close:" + std::to_string(platform::kWsaEConnReset));
    EXPECT_EQ(s.Count("close:"), 1);
    EXPECT_EQ(s.data, "abc");
    // A reset must not look like an orderly end, so no read may have returned 0.
    EXPECT_FALSE(s.eof);
}

TYPED_TEST_P(AsyncSocketCases, AModalLoopInAHandlerGetsNoNestedNotificationOfItsSocket) {
    using P = ScriptedPeer;
    P peerA({P::SendBytes("a"), P::PauseMs(30), P::SendBytes("b"), P::PauseMs(30),
             P::SendBytes("c"), P::CloseConn()});
    // The delay is meant to let "other" arrive while the handler of a is inside its modal loop,
    // which lasts 250 ms.
    P peerB({P::PauseMs(80), P::SendBytes("other")});
    Recorder a, b;
    StartConnect(b, peerB.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return b.Count("send:") == 1; }));
    int depth = 0, maxDepth = 0;
    bool modalRan = false;
    a.hook = [&](Recorder&, const std::string& e) {
        if (e.rfind("receive:", 0) != 0) return;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (!modalRan) {
            modalRan = true;
            // ReadOnce has already run for this event, so the next read notification is enabled
            // again, and "b" and "c" arrive during the loop. They still have to wait until this
            // handler returns, or depth would reach 2.
            ServiceFor<TypeParam>(250);  // the modal loop pumps, reading nothing further itself
        }
        --depth;
    };
    StartConnect(a, peerA.Port());
    ASSERT_TRUE(ServiceUntil<TypeParam>([&] { return a.eof; }));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(a.data, "abc");
    // Other sockets were served inside the modal loop.
    EXPECT_EQ(b.data, "other");
}

// Each TYPED_TEST_P above has to be named here under exactly the same name; a new case must be
// added to this list to run.
REGISTER_TYPED_TEST_SUITE_P(AsyncSocketCases, RefusedConnectionIsReportedByOnConnectOnly,
                            ErrorsReportedAtOnceNotifyNothing,
                            PiecesArriveThenTheEndAsAReceiveOfZero,
                            NoNewReadNotificationUntilTheApplicationReads,
                            WriteReadinessOnceAfterConnectAndAgainOnlyAfterWouldBlock,
                            NothingIsNotifiedAfterClose, AHandlerMayDeleteItsOwnSocketAndOthers,
                            ResetIsReportedByOneOnClose,
                            AModalLoopInAHandlerGetsNoNestedNotificationOfItsSocket);

}  // namespace asyncsockettest
