// Services the asynchronous sockets from the event loop on the UI thread: each descriptor that a
// socket waits on is a source of the toolkit's main loop, so the loop sleeps until the kernel has
// something for a socket instead of polling on a timer. The sources follow the socket layer's
// watch list whenever it may have changed. A handler that runs a modal loop gets there the
// notifications of the other sockets; the socket layer keeps that nested round away from the
// socket whose handler is running and drops that socket from the list until the handler ends.
#include "platform/wx/socket_service.h"

#include <poll.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <map>
#include <memory>

#include "platform/async_socket.h"

namespace platform {

namespace {

void ServiceNow() {
    ServiceSockets(0);
}

// One handler for every descriptor: whichever is ready, one round serves all sockets. It is never
// deleted while the service runs, since the toolkit may still call it after a round has removed
// the source that it was called for.
class ReadyHandler : public wxEventLoopSourceHandler {
public:
    void OnReadWaiting() override { ServiceNow(); }
    void OnWriteWaiting() override { ServiceNow(); }
    void OnExceptionWaiting() override { ServiceNow(); }
};

struct Source {
    int flags = 0;
    std::unique_ptr<wxEventLoopSource> source;
};

struct Service {
    ReadyHandler handler;
    std::map<int, Source> sources;  // by descriptor
    bool duePosted = false;
    bool syncing = false;
};

Service* g_service = nullptr;  // UI thread only

int FlagsFor(short events) {
    // Errors and hang-ups are always watched: poll() reports them whatever was asked, and a
    // source that did not take them would leave the loop waking without end.
    int flags = wxEVENT_SOURCE_EXCEPTION;
    if (events & POLLIN) flags |= wxEVENT_SOURCE_INPUT;
    if (events & POLLOUT) flags |= wxEVENT_SOURCE_OUTPUT;
    return flags;
}

// Makes the loop's sources match what the sockets wait for now.
void Sync() {
    Service* service = g_service;
    if (!service || service->syncing) return;
    service->syncing = true;
    const SocketWatchList list = CurrentSocketWatches();
    std::map<int, int> wanted;
    for (const SocketWatch& w : list.watches) wanted[w.fd] = FlagsFor(w.events);
    for (auto it = service->sources.begin(); it != service->sources.end();) {
        const auto want = wanted.find(it->first);
        if (want == wanted.end() || want->second != it->second.flags)
            it = service->sources.erase(it);  // the source leaves the loop with its object
        else
            ++it;
    }
    for (const auto& [fd, flags] : wanted) {
        if (service->sources.count(fd)) continue;
        Source s;
        s.flags = flags;
        s.source.reset(wxEventLoopBase::AddSourceForFD(fd, &service->handler, flags));
        if (s.source) service->sources.emplace(fd, std::move(s));
    }
    // A notification that needs no descriptor is served by the loop's next round; the socket
    // layer never notifies from inside the call that made it due.
    if (list.due && !service->duePosted && wxTheApp) {
        service->duePosted = true;
        wxTheApp->CallAfter([] {
            if (!g_service) return;
            g_service->duePosted = false;
            ServiceNow();
        });
    }
    service->syncing = false;
}

}  // namespace

void StartWxSocketService() {
    if (g_service) return;
    g_service = new Service();
    SetSocketWatchObserver(&Sync);
    Sync();
}

void StopWxSocketService() {
    if (!g_service) return;
    SetSocketWatchObserver(nullptr);
    // Not a static object: sources removed after wx has shut down would touch a toolkit that is
    // gone.
    delete g_service;
    g_service = nullptr;
}

bool IsWxSocketServiceRunning() {
    return g_service != nullptr;
}

int WxSocketServiceWatchCount() {
    return g_service ? static_cast<int>(g_service->sources.size()) : 0;
}

}  // namespace platform
