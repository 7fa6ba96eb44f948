// A listening socket on 127.0.0.1 with a port the system picks, for the scripted peers and
// servers that tests and benchmarks start.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

struct LoopbackListenerOptions {
    int backlog = 8;
    int receiveBuffer = 0;  // > 0: set before listen, so accepted sockets inherit the small window
    bool reuseAddress = false;
};

// The listening descriptor (-1 when no socket could be made) and its port in `port`.
inline int ListenOnLoopback(int& port, LoopbackListenerOptions options = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port = 0;
    if (fd < 0) return -1;
    if (options.reuseAddress) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (options.receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer,
                     sizeof options.receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, options.backlog);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A port that was free a moment ago on 127.0.0.1: nothing listens there once this returns.
inline int FreeLoopbackPort() {
    int port = 0;
    const int fd = ListenOnLoopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace testsupport
