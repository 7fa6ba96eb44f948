// The asynchronous socket: non-blocking POSIX sockets serviced on the UI thread, with the timing
// and error numbers of Windows Sockets 1.1. Notifications arrive as the virtual OnConnect,
// OnSend, OnReceive and OnClose on the UI thread:
//  - Connect never notifies from inside itself; a connect in progress reports 10035
//    (WSAEWOULDBLOCK) and OnConnect(0) or OnConnect(error) follows later.
//  - Write readiness (OnSend) comes once after the connect, and again only after a Send
//    returned 10035 (edge-triggered).
//  - Read readiness (OnReceive) comes while data (or the end of the stream) wait; the end of the
//    stream arrives as an OnReceive whose Receive returns 0.
//  - OnClose(error) is reported when the peer resets or the connection fails after connecting.
//  - A handler is never re-entered for the same socket (a modal dialog inside a handler does not
//    see nested notifications of that socket), and after Close or destruction nothing is
//    notified.
// Errors are Windows Sockets numbers (10035, 10038, 10051, 10053, 10054, 10057, 10060, 10061,
// 10065, 11001-11004) as GetLastError() reports them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr int kWsaEWouldBlock = 10035;
constexpr int kWsaENotSock = 10038;
constexpr int kWsaENetUnreach = 10051;
constexpr int kWsaEConnAborted = 10053;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaENotConn = 10057;
constexpr int kWsaETimedOut = 10060;
constexpr int kWsaEConnRefused = 10061;
constexpr int kWsaEHostUnreach = 10065;
constexpr int kWsaHostNotFound = 11001;
constexpr int kWsaTryAgain = 11002;
constexpr int kWsaNoRecovery = 11003;
constexpr int kWsaNoData = 11004;
constexpr int kSocketError = -1;

// Maps an errno value / a getaddrinfo result to the Windows Sockets number.
int WsaFromErrno(int err);
int WsaFromGai(int gaiResult);

class AsyncSocket {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Creates the (stream) socket. Returns false and sets the last error on failure.
    bool Create();
    // Resolves the host (IPv4) and starts connecting. Returns true when connected at once (OnConnect
    // still follows later), false with GetLastError() 10035 while in progress, or false with
    // another error (nothing follows).
    bool Connect(const std::string& host, int port);
    // Sends what it can; returns the count, or kSocketError with GetLastError() (10035 when it
    // would block: OnSend follows once the socket can take more).
    int Send(const void* data, std::size_t size);
    // Receives up to size bytes; 0 at the end of the stream; kSocketError with GetLastError()
    // (10035 when nothing waits).
    int Receive(void* data, std::size_t size);
    // Closes; no notification follows.
    void Close();
    bool IsOpen() const;
    int GetLastError() const { return m_lastError; }
    // The local IPv4 address of the connection in network byte order (getsockname); false when
    // there is none. Its name is looked up with HostNameOfIPv4, which may block: on a worker.
    bool GetLocalIPv4(std::uint32_t* address) const;

protected:
    virtual void OnConnect(int error) {}
    virtual void OnSend(int error) {}
    virtual void OnReceive(int error) {}
    virtual void OnClose(int error) {}

private:
    friend struct AsyncSocketAccess;
    struct Impl;
    std::unique_ptr<Impl> m;
    int m_lastError = 0;
};

// The host name of an IPv4 address (network byte order), empty when none is found. Blocks while
// the resolver asks; any thread.
std::string HostNameOfIPv4(std::uint32_t address);

// Headless tests drive the sockets themselves: ServiceSockets polls every open socket (waiting up
// to timeoutMs when nothing is due) and delivers due notifications; it runs on the UI thread.
int ServiceSockets(int timeoutMs);

// For an event loop that watches the descriptors itself (the wx half): what the open sockets wait
// for now. events holds POLLIN and POLLOUT; an error or a hang-up of a listed descriptor always
// counts. due says that a notification is waiting that needs no descriptor to become ready (a
// connection refused at once, a broken connection met by Send or Receive); the loop then runs
// ServiceSockets(0) as soon as it can. A socket whose handler is running is not listed, so that
// a modal loop inside the handler is not woken by that socket over and over.
struct SocketWatch {
    int fd;
    short events;
};
struct SocketWatchList {
    std::vector<SocketWatch> watches;
    bool due = false;
};
SocketWatchList CurrentSocketWatches();
// The observer runs on the UI thread after anything that may change the list: a socket made,
// connected, closed or destroyed, a Send that would block, a Receive, and each service round.
// It must not call back into the sockets' handlers. Null (the default) for none.
void SetSocketWatchObserver(void (*observer)());

}  // namespace platform
