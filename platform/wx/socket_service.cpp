// Services the asynchronous sockets from a wx timer on the UI thread. A handler that runs a modal
// loop lets the timer fire again inside it; the socket layer itself keeps that nested round away
// from the socket whose handler is running.
#include "platform/wx/socket_service.h"

#include <wx/timer.h>

#include "platform/async_socket.h"

namespace platform {

namespace {

constexpr int kServiceIntervalMs = 10;

class SocketServiceTimer : public wxTimer {
public:
    void Notify() override { ServiceSockets(0); }
};

// Not a static object: a timer destroyed after wx has shut down would touch a toolkit that is
// gone. StopWxSocketService deletes it while wx still runs.
SocketServiceTimer* g_timer = nullptr;  // UI thread only

}  // namespace

void StartWxSocketService() {
    if (!g_timer) g_timer = new SocketServiceTimer();
    if (!g_timer->IsRunning()) g_timer->Start(kServiceIntervalMs);
}

void StopWxSocketService() {
    if (!g_timer) return;
    g_timer->Stop();
    delete g_timer;
    g_timer = nullptr;
}

}  // namespace platform
