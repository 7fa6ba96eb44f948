// The asynchronous socket on non-blocking POSIX sockets. Every open socket is kept in one list
// that ServiceSockets polls; what poll() reports is turned into the notifications of Windows
// Sockets 1.1, with its arming rules (one write notification per would-block, no new read
// notification until the application has read). An event loop that watches the descriptors
// itself learns from the watch list what to wait for and is told when that may have changed.
#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

enum class State {
    Closed,      // no descriptor
    Created,     // a descriptor, no connection attempt yet
    Connecting,  // connect() started; OnConnect is due when poll says it ended
    Connected,
    Failed,  // the attempt failed and was reported: nothing more is notified
    Broken,  // the connection broke after connecting and OnClose was reported
};

}  // namespace

struct AsyncSocket::Impl {
    int fd = -1;
    State state = State::Closed;
    // A new number for every Create, so that what poll() reported for an earlier descriptor of
    // the same object (closed and created again inside a handler) is never applied to the new one.
    std::uint64_t serial = 0;
    bool connected = false;     // Send and Receive may be used
    bool connectError = false;  // connect() failed at once with a result that OnConnect reports
    int deferredConnectError = 0;
    bool sendArmed = false;     // OnSend is due when the socket becomes writable
    bool readArmed = false;     // OnReceive is due when data or the end of the stream wait
    bool eofDelivered = false;  // a Receive returned 0: the end has been seen by the application
    int pendingCloseError = 0;  // a Send or Receive met a broken connection: OnClose is due
    bool busy = false;          // a handler of this socket is running
};

// The service loop reaches the notifications through this friend.
struct AsyncSocketAccess {
    using Impl = AsyncSocket::Impl;
    static Impl& Of(AsyncSocket* s) { return *s->m; }
    static void Connect(AsyncSocket* s, int e) { s->OnConnect(e); }
    static void Send(AsyncSocket* s, int e) { s->OnSend(e); }
    static void Receive(AsyncSocket* s, int e) { s->OnReceive(e); }
    static void Close(AsyncSocket* s, int e) { s->OnClose(e); }
};

namespace {

// The sockets that exist. The sockets are meant for the UI thread only; the lock only keeps the
// list itself whole.
std::mutex g_listMutex;
std::unordered_set<AsyncSocket*>& Sockets() {
    static auto* s = new std::unordered_set<AsyncSocket*>();
    return *s;
}
std::uint64_t g_nextSerial = 1;
void (*g_watchObserver)() = nullptr;  // UI thread only

void WatchesMayHaveChanged() {
    if (g_watchObserver) g_watchObserver();
}

bool Exists(AsyncSocket* s) {
    std::lock_guard<std::mutex> lock(g_listMutex);
    return Sockets().count(s) != 0;
}

// Errors that end a connection: after one of them OnClose reports it.
bool IsConnectionError(int wsa) {
    return wsa == kWsaEConnReset || wsa == kWsaEConnAborted || wsa == kWsaETimedOut ||
           wsa == kWsaENetUnreach || wsa == kWsaEHostUnreach || wsa == 10052 || wsa == 10050;
}

int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

// Names under "invalid" never exist (RFC 6761), so they are answered without asking a resolver.
bool IsInvalidName(const std::string& host) {
    std::string h = host;
    while (!h.empty() && h.back() == '.') h.pop_back();
    for (char& c : h) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return h == "invalid" || (h.size() > 8 && h.compare(h.size() - 8, 8, ".invalid") == 0);
}

}  // namespace

int WsaFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case EINTR:
            return 10004;
        case EBADF:
            return 10009;
        case EACCES:
            return 10013;
        case EPERM:
            return 10013;
        case EFAULT:
            return 10014;
        case EINVAL:
            return 10022;
        case EMFILE:
            return 10024;
        case ENFILE:
            return 10024;
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
        case EAGAIN:
            return kWsaEWouldBlock;
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return 10037;
        case ENOTSOCK:
            return kWsaENotSock;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case EPFNOSUPPORT:
            return 10046;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return kWsaENetUnreach;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return kWsaEConnAborted;
        case ECONNRESET:
            return kWsaEConnReset;
        // We never shut a socket down, so a broken pipe means the peer has dropped the connection.
        case EPIPE:
            return kWsaEConnReset;
        case ENOBUFS:
            return 10055;
        case ENOMEM:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return kWsaENotConn;
        case ESHUTDOWN:
            return 10058;
        case ETOOMANYREFS:
            return 10059;
        case ETIMEDOUT:
            return kWsaETimedOut;
        case ECONNREFUSED:
            return kWsaEConnRefused;
        case ELOOP:
            return 10062;
        case ENAMETOOLONG:
            return 10063;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return kWsaEHostUnreach;
        case ENOTEMPTY:
            return 10066;
        case EUSERS:
            return 10068;
        case EDQUOT:
            return 10069;
        case ESTALE:
            return 10070;
        case EREMOTE:
            return 10071;
        default:
            return 10022;
    }
}

int WsaFromGai(int gaiResult) {
    switch (gaiResult) {
        case 0:
            return 0;
        case EAI_NONAME:
            return kWsaHostNotFound;
        case EAI_AGAIN:
            return kWsaTryAgain;
        case EAI_FAIL:
            return kWsaNoRecovery;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return kWsaNoData;
#endif
        case EAI_FAMILY:
            return 10047;
        case EAI_SOCKTYPE:
            return 10044;
        case EAI_MEMORY:
            return 10055;
        case EAI_SYSTEM:
            return WsaFromErrno(errno);
        default:
            return kWsaNoRecovery;
    }
}

AsyncSocket::AsyncSocket() : m(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(g_listMutex);
    Sockets().insert(this);
}

AsyncSocket::~AsyncSocket() {
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        Sockets().erase(this);
    }
    if (m->fd >= 0) {
        ::close(m->fd);
        WatchesMayHaveChanged();
    }
}

bool AsyncSocket::Create() {
    // A socket created again starts over; the old descriptor must not leak.
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = WsaFromErrno(errno);
        return false;
    }
    m->fd = fd;
    m->state = State::Created;
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        m->serial = g_nextSerial++;
    }
    WatchesMayHaveChanged();
    return true;
}

bool AsyncSocket::Connect(const std::string& host, int port) {
    if (m->fd < 0) {
        m_lastError = kWsaENotSock;
        return false;
    }
    if (m->state == State::Connecting) {
        m_lastError = 10037;
        return false;
    }
    if (m->state != State::Created) {
        m_lastError = 10056;
        return false;
    }
    if (port < 0 || port > 65535) {
        m_lastError = 10049;
        return false;
    }
    if (IsInvalidName(host) || host.find('\0') != std::string::npos) {
        m_lastError = kWsaHostNotFound;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int gai = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (gai != 0 || !found) {
        m_lastError = gai != 0 ? WsaFromGai(gai) : kWsaHostNotFound;
        if (found) ::freeaddrinfo(found);
        return false;
    }
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));

    int rc;
    do {
        rc = ::connect(m->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m->state = State::Connecting;  // OnConnect(0) still follows from the service
        m->connected = true;
        m_lastError = 0;
        WatchesMayHaveChanged();
        return true;
    }
    const int err = errno;
    if (err == EINPROGRESS) {
        m->state = State::Connecting;
        m_lastError = kWsaEWouldBlock;
        WatchesMayHaveChanged();
        return false;
    }
    if (err == ECONNREFUSED || err == ETIMEDOUT) {
        // A non-blocking connect reports its result later, even when the kernel knows it at
        // once: the application expects OnConnect with the error.
        m->state = State::Connecting;
        m->connectError = true;
        m->deferredConnectError = WsaFromErrno(err);
        m_lastError = kWsaEWouldBlock;
        WatchesMayHaveChanged();
        return false;
    }
    m_lastError = WsaFromErrno(err);
    return false;
}

int AsyncSocket::Send(const void* data, std::size_t size) {
    if (m->fd < 0) {
        m_lastError = kWsaENotSock;
        return kSocketError;
    }
    if (!m->connected || m->state == State::Broken || m->state == State::Failed) {
        m_lastError = m->state == State::Broken ? kWsaEConnReset : kWsaENotConn;
        return kSocketError;
    }
    if (size == 0) return 0;
    ssize_t n;
    do {
        n = ::send(m->fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<int>(n);
    m_lastError = WsaFromErrno(errno);
    if (m_lastError == kWsaEWouldBlock) {
        m->sendArmed = true;
    } else if (IsConnectionError(m_lastError) && m->pendingCloseError == 0) {
        m->pendingCloseError = m_lastError;
    }
    WatchesMayHaveChanged();
    return kSocketError;
}

int AsyncSocket::Receive(void* data, std::size_t size) {
    if (m->fd < 0) {
        m_lastError = kWsaENotSock;
        return kSocketError;
    }
    if (!m->connected || m->state == State::Failed) {
        m_lastError = kWsaENotConn;
        return kSocketError;
    }
    ssize_t n;
    do {
        n = ::recv(m->fd, data, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0 && size > 0) {
        // The end has been handed over; reporting it again would only repeat it.
        m->eofDelivered = true;
        m->readArmed = false;
        WatchesMayHaveChanged();
        return 0;
    }
    if (n >= 0) {
        m->readArmed = !m->eofDelivered;
        WatchesMayHaveChanged();
        return static_cast<int>(n);
    }
    m_lastError = WsaFromErrno(errno);
    if (IsConnectionError(m_lastError)) {
        // The kernel hands its error out once; OnClose must still report it.
        if (m->pendingCloseError == 0) m->pendingCloseError = m_lastError;
    } else {
        m->readArmed = !m->eofDelivered;
    }
    WatchesMayHaveChanged();
    return kSocketError;
}

void AsyncSocket::Close() {
    const bool wasOpen = m->fd >= 0;
    if (wasOpen) ::close(m->fd);
    const bool busy = m->busy;  // a handler of this socket may still be running
    *m = Impl();
    m->busy = busy;
    if (wasOpen) WatchesMayHaveChanged();
}

bool AsyncSocket::IsOpen() const {
    return m->fd >= 0;
}

bool AsyncSocket::GetLocalIPv4(std::uint32_t* address) const {
    if (m->fd < 0) return false;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(m->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET || addr.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return false;
    }
    *address = addr.sin_addr.s_addr;
    return true;
}

std::string HostNameOfIPv4(std::uint32_t address) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = address;
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, name, sizeof name,
                      nullptr, 0, NI_NAMEREQD) != 0) {
        return std::string();
    }
    return name;
}

namespace {

struct Watched {
    AsyncSocket* socket;
    std::uint64_t serial;
};

// Whether the socket still exists and is still the socket that was polled.
bool Same(const Watched& w) {
    if (!Exists(w.socket)) return false;
    const AsyncSocketAccess::Impl& im = AsyncSocketAccess::Of(w.socket);
    return im.fd >= 0 && im.serial == w.serial;
}

// Runs one notification with the socket marked busy, so that a nested service loop (a modal
// dialog inside the handler) leaves this socket alone. The socket may be gone afterwards.
template <class F>
void Deliver(const Watched& w, F notify, int error, int* count) {
    AsyncSocketAccess::Of(w.socket).busy = true;
    ++*count;
    notify(w.socket, error);
    if (Exists(w.socket)) AsyncSocketAccess::Of(w.socket).busy = false;
}

// What a socket waits for now; 0 when it is not polled.
short WantedEvents(const AsyncSocketAccess::Impl& im) {
    switch (im.state) {
        case State::Connecting:
            return POLLOUT;
        case State::Connected: {
            short ev = 0;
            if (im.readArmed) ev |= POLLIN;
            if (im.sendArmed) ev |= POLLOUT;
            // Polled even with nothing armed, so that a reset is noticed (POLLERR comes anyway).
            return ev;
        }
        default:
            return 0;
    }
}

// One round of notifications for one socket, from what poll() said.
void ServiceOne(const Watched& w, short revents, int* count) {
    AsyncSocketAccess::Impl* im = &AsyncSocketAccess::Of(w.socket);
    if (im->state == State::Connecting) {
        int err = 0;
        if (im->connectError) {
            err = im->deferredConnectError;
        } else {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
            err = WsaFromErrno(SocketError(im->fd));
        }
        if (err != 0) {
            im->state = State::Failed;
            im->connected = false;
            Deliver(w, AsyncSocketAccess::Connect, err, count);
            return;
        }
        im->state = State::Connected;
        im->connected = true;
        im->readArmed = true;
        im->sendArmed = true;  // the one write notification after the connect
        Deliver(w, AsyncSocketAccess::Connect, 0, count);
        if (!Same(w)) return;
        im = &AsyncSocketAccess::Of(w.socket);
        if (im->state == State::Connected && im->sendArmed && (revents & POLLOUT)) {
            im->sendArmed = false;
            Deliver(w, AsyncSocketAccess::Send, 0, count);
        }
        return;
    }
    if (im->state != State::Connected) return;

    int closeError = im->pendingCloseError;
    if (closeError == 0 && (revents & POLLERR)) closeError = WsaFromErrno(SocketError(im->fd));
    if (closeError == 0 && (revents & POLLHUP) && !(revents & POLLIN)) {
        // Hung up without an error left to read: the connection has gone.
        closeError = kWsaEConnAborted;
    }
    if (closeError != 0) {
        im->state = State::Broken;
        im->readArmed = im->sendArmed = false;
        Deliver(w, AsyncSocketAccess::Close, closeError, count);
        return;
    }
    if (im->sendArmed && (revents & POLLOUT)) {
        im->sendArmed = false;
        Deliver(w, AsyncSocketAccess::Send, 0, count);
        if (!Same(w)) return;
        im = &AsyncSocketAccess::Of(w.socket);
        if (im->state != State::Connected) return;
    }
    if (im->readArmed && !im->eofDelivered && (revents & (POLLIN | POLLHUP))) {
        im->readArmed = false;  // until the application reads
        Deliver(w, AsyncSocketAccess::Receive, 0, count);
    }
}

// Every open socket that waits for something now, with the poll() entry it waits on; due is set
// when one of them has a notification to report without waiting.
void CollectWatched(std::vector<Watched>* watched, std::vector<pollfd>* fds, bool* due) {
    std::lock_guard<std::mutex> lock(g_listMutex);
    for (AsyncSocket* s : Sockets()) {
        const AsyncSocketAccess::Impl& im = AsyncSocketAccess::Of(s);
        if (im.fd < 0 || im.busy) continue;
        const short ev = WantedEvents(im);
        const bool isDue = (im.state == State::Connecting && im.connectError) ||
                           (im.state == State::Connected && im.pendingCloseError != 0);
        if (ev == 0 && im.state != State::Connected && !isDue) continue;
        *due = *due || isDue;
        watched->push_back({s, im.serial});
        fds->push_back({im.fd, ev, 0});
    }
}

}  // namespace

int ServiceSockets(int timeoutMs) {
    std::vector<Watched> watched;
    std::vector<pollfd> fds;
    bool due = false;  // something to report without waiting
    CollectWatched(&watched, &fds, &due);
    const int rc = ::poll(fds.data(), fds.size(), due ? 0 : timeoutMs);
    if (rc < 0) return errno == EINTR ? 0 : kSocketError;  // nothing delivered this round
    int count = 0;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        // An earlier handler of this round may have closed, re-created or deleted the socket.
        if (!Same(watched[i])) continue;
        if (AsyncSocketAccess::Of(watched[i].socket).busy) continue;
        ServiceOne(watched[i], fds[i].revents, &count);
    }
    // The handlers may have armed, closed or made sockets, and a socket whose handler runs a
    // modal loop is no longer to be watched while it runs.
    WatchesMayHaveChanged();
    return count;
}

SocketWatchList CurrentSocketWatches() {
    std::vector<Watched> watched;
    std::vector<pollfd> fds;
    SocketWatchList list;
    CollectWatched(&watched, &fds, &list.due);
    list.watches.reserve(fds.size());
    for (const pollfd& p : fds) list.watches.push_back({p.fd, p.events});
    return list;
}

void SetSocketWatchObserver(void (*observer)()) {
    g_watchObserver = observer;
}

}  // namespace platform
