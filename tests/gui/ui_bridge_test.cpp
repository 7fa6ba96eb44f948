// The bus on the real wx loop: a worker's Sends and Posts reach the UI thread through CallAfter,
// and a UI wait that pumps keeps the loop going.
#include "platform/wx/ui_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/event.h"
#include "platform/message_bus.h"
#include "tests/support/function_timer.h"

namespace {

using namespace platform;

class Recorder : public MessageTarget {
public:
    std::vector<WParam> seen;
    std::vector<std::thread::id> threads;
    LResult OnMessage(const Message& msg) override {
        seen.push_back(msg.wParam);
        threads.push_back(std::this_thread::get_id());
        return LResult(msg.wParam) + 100;
    }
};

// Runs a real wx event loop until done() holds or the time is up; returns done().
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    wxGUIEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    qortest::FunctionTimer timer([&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (done() || ms > timeoutMs) loop.Exit();
    });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return done();
}

class UiBridge : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBus::Instance().ResetForTests();
        BindWxUiThread();
        m_msg = RegisterMessage("UiBridgeTest_MSG");
    }
    void TearDown() override {
        MessageBus::Instance().ResetForTests();
        BindWxUiThread();
    }
    MsgId m_msg = 0;
};

TEST_F(UiBridge, WorkerSendAndPostAreHandledByTheWxLoop) {
    Recorder target;
    std::atomic<LResult> sendResult{0};
    Event finished;
    std::thread worker([&] {
        MessageBus::Instance().Post(target.Handle(), m_msg, 1);
        sendResult = MessageBus::Instance().Send(target.Handle(), m_msg, 2);
        MessageBus::Instance().Post(target.Handle(), m_msg, 3);
        finished.Set();
    });
    const bool handled =
        RunLoopUntil([&] { return finished.IsSet() && target.seen.size() == 3; }, 5000);
    if (!finished.IsSet()) MessageBus::Instance().Shutdown();
    worker.join();
    EXPECT_TRUE(handled);
    EXPECT_EQ(sendResult.load(), 102);
    // The Send may overtake the first post (Sends are served first), but posts keep their order.
    ASSERT_EQ(target.seen.size(), 3u);
    EXPECT_EQ(target.seen.back(), 3u);
    EXPECT_TRUE(target.seen[0] == 1 || target.seen[1] == 1);
    for (auto id : target.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(UiBridge, PumpingWaitRunsPostsWhileWaitingForAWorker) {
    // The worker goes on only once its post was handled, which in a wait only the pump can do.
    Event handled, finished;
    std::atomic<bool> workerSawIt{false};
    struct SetsWhenHandled : Recorder {
        Event* handled = nullptr;
        LResult OnMessage(const Message& msg) override {
            handled->Set();
            return Recorder::OnMessage(msg);
        }
    } poster;
    poster.handled = &handled;
    std::thread worker([&] {
        MessageBus::Instance().Post(poster.Handle(), m_msg, 1);
        workerSawIt = handled.Wait(5000);
        finished.Set();
    });
    EXPECT_TRUE(UiWait(finished, 10000, true));
    worker.join();
    EXPECT_TRUE(workerSawIt);
    Event never;
    EXPECT_FALSE(UiWait(never, 20, true)) << "a pumping wait still times out";
}

TEST_F(UiBridge, PumpingWaitServesSendsAndKeepsPostOrder) {
    Recorder target;
    Event finished;
    std::thread worker([&] {
        for (WParam i = 0; i < 20; ++i) {
            MessageBus::Instance().Post(target.Handle(), m_msg, i);
            MessageBus::Instance().Send(target.Handle(), m_msg, 1000 + i);
        }
        finished.Set();
    });
    const bool set = UiWait(finished, 10000, true);
    if (!set) MessageBus::Instance().Shutdown();
    worker.join();
    EXPECT_TRUE(set);
    // Posts go through the wx loop pumped by the wait; some may still be waiting behind it.
    RunLoopUntil([&] { return target.seen.size() == 40; }, 5000);
    ASSERT_EQ(target.seen.size(), 40u);
    std::vector<WParam> posts;
    for (WParam w : target.seen)
        if (w < 1000) posts.push_back(w);
    ASSERT_EQ(posts.size(), 20u);
    for (WParam i = 0; i < 20; ++i) EXPECT_EQ(posts[i], i);
}

}  // namespace
