// Manual-reset events and the pause gate that holds a worker at its next check.
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/worker.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Checks the manual-reset Event first and then the PauseGate built for worker loops. The event
// tests cover set, reset, timeouts and several waiters at once. The gate tests run a worker that
// passes the gate once per round and counts its rounds, so a standing counter shows that it is
// parked.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event ev;
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.Wait(kInfinite)) << "a wait does not consume the event";
    EXPECT_TRUE(ev.IsSet());
    ev.Set();
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
    Event initially(true);
    EXPECT_TRUE(initially.IsSet());
}

TEST(Event, TimedWaitRunsOutWhenNotSet) {
    Event ev;
    const auto start = Clock::now();
    EXPECT_FALSE(ev.Wait(50));
    EXPECT_GE(ElapsedMs(start), 49);
}

TEST(Event, OneSetReleasesEveryWaiter) {
    Event ev;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(5000)) ++released;
        });
    // Gives the waiters time to block, so that Set has to wake them and not just be found already
    // set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    ev.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_LT(ElapsedMs(start), 4000);
}

TEST(Event, WaiterMayDestroyTheEventAsSoonAsItIsSet) {
    // The setter must be done with the event once a waiter returns (ASan checks this).
    for (int i = 0; i < 200; ++i) {
        auto ev = std::make_unique<Event>();
        // The setter holds a raw pointer only; the join before the end of the round keeps the
        // event alive until that thread is done.
        std::thread setter([raw = ev.get()] { raw->Set(); });
        EXPECT_TRUE(ev->Wait(5000));
        setter.join();
    }
}

class PauseGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_worker = StartWorker([this] {
            while (!m_stop) {
                m_gate.Check();
                ++m_rounds;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    void TearDown() override {
        // Set before the gate opens: a parked worker does not look at m_stop until Resume lets it
        // go, and it then ends after at most that round.
        m_stop = true;
        m_gate.Resume();
        m_worker.join();
    }
    // Waits until the worker has gone on past `rounds`.
    bool AdvancesPast(int rounds) {
        for (auto start = Clock::now(); ElapsedMs(start) < 5000;) {
            if (m_rounds.load() > rounds) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    PauseGate m_gate;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_worker;
};

TEST_F(PauseGateTest, ParksTheWorkerAndResumesIt) {
    EXPECT_FALSE(m_gate.IsPaused());
    EXPECT_FALSE(m_gate.WaitParked(20)) << "nobody parks at an open gate";
    ASSERT_TRUE(AdvancesPast(0));
    m_gate.Pause();
    EXPECT_TRUE(m_gate.IsPaused());
    ASSERT_TRUE(m_gate.WaitParked(5000));
    // Read only after the worker is known to be parked; before that it may still finish a round
    // and raise the counter.
    const int parkedAt = m_rounds.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(m_rounds.load(), parkedAt) << "a parked worker does not run";
    m_gate.Resume();
    EXPECT_FALSE(m_gate.IsPaused());
    // Progress beyond the parked count proves that the worker really left the gate, not only that
    // the flag changed.
    EXPECT_TRUE(AdvancesPast(parkedAt));
    m_gate.Pause();
    EXPECT_TRUE(m_gate.WaitParked(5000)) << "the gate can be used again";
}

}  // namespace
