// The loop timer on the real wx loop: it ticks without giving the windows an idle round, and its
// handler may stop, restart or destroy it.
#include "platform/wx/loop_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "tests/support/function_timer.h"

namespace {

using platform::LoopTimer;

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A window that asks for idle events, as any window of the program could, counting them while
// an event loop runs only a timer. The toolkit's timer is the control: with it the count shows
// the idle rounds, so a count of nothing for the loop timer means something.
TEST(LoopTimer, TicksWithoutAnIdleRoundOfTheWindows) {
    const wxIdleMode oldMode = wxIdleEvent::GetMode();
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "idle");
    frame->SetExtraStyle(frame->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    frame->Show();
    int idles = 0;
    frame->Bind(wxEVT_IDLE, [&](wxIdleEvent&) { ++idles; });
    Pump(100);

    constexpr int kTicks = 5;
    struct Case {
        const char* name;
        bool loopTimer;
    };
    for (const Case c : {Case{"toolkit timer", false}, Case{"loop timer", true}}) {
        wxGUIEventLoop loop;
        int ticks = 0;
        bool timedOut = false;
        auto onTick = [&] {
            if (++ticks == kTicks) loop.Exit();
        };
        LoopTimer loopTimer(onTick);
        qortest::FunctionTimer toolkitTimer(onTick);
        // Bounds the run if ticks never come.
        qortest::FunctionTimer watchdog([&] {
            timedOut = true;
            loop.Exit();
        });
        watchdog.StartOnce(10000);
        Pump(20);
        idles = 0;
        if (c.loopTimer)
            loopTimer.Start(20);
        else
            toolkitTimer.Start(20);
        loop.Run();
        const int idlesSeen = idles;
        loopTimer.Stop();
        toolkitTimer.Stop();
        watchdog.Stop();
        ASSERT_FALSE(timedOut) << c.name << ": " << ticks << " of " << kTicks << " ticks in 10 s";
        if (c.loopTimer)
            EXPECT_LE(idlesSeen, 1) << c.name;
        else
            EXPECT_GE(idlesSeen, kTicks - 1) << c.name << ": the count sees no idle rounds";
    }
    frame->Destroy();
    Pump(20);
    wxIdleEvent::SetMode(oldMode);
}

TEST(LoopTimer, HandlerMayStopRestartOrDestroyItsTimer) {
    // Stopped in its first tick: no second one.
    {
        int ticks = 0;
        LoopTimer* self = nullptr;
        LoopTimer timer([&] {
            ++ticks;
            self->Stop();
        });
        self = &timer;
        timer.Start(10);
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; })) << "no tick in 5 s";
        EXPECT_FALSE(timer.IsRunning());
        Pump(80);
        EXPECT_EQ(ticks, 1);
    }
    // Restarted with another interval in its first tick: it keeps ticking at the new one.
    {
        int ticks = 0;
        LoopTimer* self = nullptr;
        LoopTimer timer([&] {
            if (++ticks == 1) self->Start(15);
        });
        self = &timer;
        timer.Start(10);
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; })) << ticks << " of 3 ticks in 5 s";
        EXPECT_TRUE(timer.IsRunning());
        EXPECT_EQ(timer.Interval(), 15);
        timer.Stop();
        const int stoppedAt = ticks;
        Pump(60);
        EXPECT_EQ(ticks, stoppedAt);
    }
    // Destroyed in its first tick (the sanitizer build sees any touch afterwards).
    {
        int ticks = 0;
        std::unique_ptr<LoopTimer> timer;
        timer = std::make_unique<LoopTimer>([&] {
            ++ticks;
            timer.reset();
        });
        timer->Start(10);
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; })) << "no tick in 5 s";
        EXPECT_EQ(timer, nullptr);
        Pump(60);
        EXPECT_EQ(ticks, 1);
    }
}

// Started twice, stopped once: the first start left no source behind that would go on ticking.
TEST(LoopTimer, StartingAgainReplacesTheRunningTimer) {
    int ticks = 0;
    LoopTimer timer([&] { ++ticks; });
    timer.Start(10);
    timer.Start(10);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; })) << "no tick in 5 s";
    timer.Stop();
    const int stoppedAt = ticks;
    Pump(60);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
