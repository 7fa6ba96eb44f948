// The asynchronous socket's cases with the sockets watched by the toolkit's event loop: nothing
// but the loop waiting on the descriptors (and its own wake-up for notifications that are due)
// services them, also inside a nested loop of a handler. And with no socket open, the loop
// watches nothing.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/async_socket.h"
#include "platform/wx/socket_service.h"
#include "tests/platform/async_socket_cases.h"

namespace {

struct EventLoopService {
    static void Start() { platform::StartWxSocketService(); }
    static void Stop() { platform::StopWxSocketService(); }
    // One round of the event loop, waiting at most ms for something to happen.
    static void Step(int ms) {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        loop.DispatchTimeout(static_cast<unsigned long>(ms));
        wxTheApp->ProcessPendingEvents();
    }
};

}  // namespace

namespace asyncsockettest {
INSTANTIATE_TYPED_TEST_SUITE_P(EventLoop, AsyncSocketCases, EventLoopService);

TEST(SocketService, WatchesADescriptorOnlyWhileASocketWaitsForSomething) {
    platform::StartWxSocketService();
    EXPECT_TRUE(platform::IsWxSocketServiceRunning());
    EXPECT_EQ(platform::WxSocketServiceWatchCount(), 0);
    {
        ScriptedPeer peer({ScriptedPeer::WaitForSignal()});
        Recorder s;
        s.readInHandler = false;
        ASSERT_TRUE(s.Create());
        EXPECT_EQ(platform::WxSocketServiceWatchCount(), 0);  // made, not connecting yet
        StartConnect(s, peer.Port());
        EXPECT_EQ(platform::WxSocketServiceWatchCount(), 1);
        ASSERT_TRUE(ServiceUntil<EventLoopService>([&] { return s.Count("send:") == 1; }));
        // Connected and quiet: still watched, for a reset or the peer's data.
        EXPECT_EQ(platform::WxSocketServiceWatchCount(), 1);
        s.Close();
        EXPECT_EQ(platform::WxSocketServiceWatchCount(), 0);
        peer.Signal();
    }
    platform::StopWxSocketService();
    EXPECT_FALSE(platform::IsWxSocketServiceRunning());
}

}  // namespace asyncsockettest
