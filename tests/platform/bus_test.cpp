// The message bus driven without wx: the test thread is the UI thread and a test waker records
// when the bus asks for a dispatch.
#include "platform/message_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Drives the process-wide message bus through posts, lazy posts, sends, waits and shutdown. The
// fixture resets the bus, binds the test thread as its UI thread and counts waker calls. Recorder
// targets note what reaches them and on which thread, and Tracked payloads show when a message's
// data is freed. Worker threads post or send while the test thread dispatches, serves sends or
// sits in UiWait. The bus is shared by the tests, so the fixture resets it before and after each
// of its own; registered message numbers outlive those resets.
MessageBus& Bus() {
    return MessageBus::Instance();
}

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Records every message it handles; handlers run on the UI thread only, so no lock.
class Recorder : public MessageTarget {
public:
    struct Seen {
        MsgId id;
        WParam wParam;
        LParam lParam;
        std::thread::id thread;
    };
    // Optional: while it is empty the target answers 0.
    std::function<LResult(const Message&)> handler;
    std::vector<Seen> seen;

    LResult OnMessage(const Message& msg) override {
        // Recorded before the handler runs, so a message sent from inside a handler appears after
        // the one that caused it, and a message whose handler throws is still listed.
        seen.push_back({msg.id, msg.wParam, msg.lParam, std::this_thread::get_id()});
        return handler ? handler(msg) : 0;
    }
};

// Sets a flag when freed, so a test sees that a dropped message's payload went.
struct Tracked {
    // The flag is only borrowed, so it must outlive the payload.
    explicit Tracked(std::atomic<bool>* freed) : m_freed(freed) {}
    ~Tracked() { *m_freed = true; }
    std::atomic<bool>* m_freed;
};

// The void pointer still remembers how to destroy a Tracked, so the flag is set although the bus
// sees no type.
std::shared_ptr<void> TrackedPayload(std::atomic<bool>* freed) {
    return std::make_shared<Tracked>(freed);
}

class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the binding so that nothing left by an earlier test reaches this
        // fixture's waker or its counter.
        Bus().ResetForTests();
        Bus().BindUiThread([this] {
            // The waker runs outside the bus's lock: calling back into the bus must not block.
            (void)Bus().IsShutDown();
            // The waker can run on a worker's thread, for instance when a worker's Send wakes a
            // test thread blocked on m_woken, so the counter is atomic.
            ++m_wakes;
            m_woken.Set();
        });
        m_msg = RegisterMessage("BusTest_MSG");
    }
    // The waker captures the fixture, so the bus is reset while the fixture's members still exist.
    void TearDown() override { Bus().ResetForTests(); }

    // Joins a worker that is expected to finish; shuts the bus down first if it has not, so a
    // fault shows as a failure rather than a hang.
    void JoinWorker(std::thread& worker, const Event& finished) {
        // The worker must set `finished` as its last act. If it is stuck in a Send instead,
        // Shutdown makes that Send return 0, and the join below can complete.
        if (!finished.Wait(5000)) {
            ADD_FAILURE() << "worker did not finish";
            Bus().Shutdown();
        }
        worker.join();
    }

    std::atomic<int> m_wakes{0};
    Event m_woken;
    MsgId m_msg = 0;
};

TEST(MessageNames, SameNameSameNumberFromTheRegisteredRange) {
    const MsgId a = RegisterMessage("MessageNames_A");
    const MsgId b = RegisterMessage("MessageNames_B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterMessage("MessageNames_A"), a);
    EXPECT_EQ(FindMessage("MessageNames_A"), a);
    EXPECT_NE(RegisterMessage("messagenames_a"), a) << "names are case-sensitive";
    // Looking up an unknown name gives 0, the same value that registering an empty name gives, so
    // 0 can stand for "no message".
    EXPECT_EQ(FindMessage("MessageNames_never"), 0u);
    EXPECT_EQ(RegisterMessage(""), 0u);
    MessageBus::Instance().ResetForTests();
    EXPECT_EQ(FindMessage("MessageNames_A"), a) << "numbers are stable for the whole run";
}

TEST(MessageNames, ConcurrentRegistrationAgrees) {
    constexpr int kThreads = 8;
    std::vector<MsgId> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&got, i] {
            // The threads register the same names in the same order, so whichever thread is first
            // to add Concurrent_8 has already seen 0 to 7 registered. That makes the numbers
            // predictable despite the race.
            for (int k = 0; k < 50; ++k) RegisterMessage("Concurrent_" + std::to_string(k));
            // Each thread writes only its own slot of a vector that is already full size, so no
            // lock is needed.
            got[i] = RegisterMessage("Concurrent_7");
        });
    for (auto& t : threads) t.join();
    for (MsgId id : got) EXPECT_EQ(id, got[0]);
    // With Concurrent_7 at number n, Concurrent_8 must be n + 1, because no thread can register
    // another new name between the two.
    EXPECT_EQ(RegisterMessage("Concurrent_8"), got[0] + 1) << "numbers follow registration order";
}

TEST_F(BusTest, PostsRunInOrderOnlyWhenDispatched) {
    Recorder target;
    for (WParam i = 0; i < 5; ++i) EXPECT_TRUE(Bus().Post(target.Handle(), m_msg, i));
    std::thread worker([&] {
        for (WParam i = 5; i < 10; ++i) Bus().Post(target.Handle(), m_msg, i, LParam(i) * 2);
    });
    // Joining before the dispatch fixes the expected order: 0 to 4 from the test thread, then 5 to
    // 9 from the worker.
    worker.join();
    EXPECT_TRUE(target.seen.empty()) << "a post never runs at once";
    EXPECT_GE(m_wakes.load(), 1);
    EXPECT_EQ(Bus().DispatchPending(), 10);
    ASSERT_EQ(target.seen.size(), 10u);
    for (WParam i = 0; i < 10; ++i) {
        EXPECT_EQ(target.seen[i].wParam, i);
        EXPECT_EQ(target.seen[i].thread, std::this_thread::get_id());
    }
    // The worker posted lParam as twice wParam, so message 7 carries 14.
    EXPECT_EQ(target.seen[7].lParam, 14);
    EXPECT_EQ(Bus().DispatchPending(), 0);
}

// A lazy post right after a wake goes with the next one instead of waking the UI thread again;
// a flush, a plain post or a Send brings it, in order, and one made long after the last wake
// wakes at once.
TEST_F(BusTest, LazyPostsGoWithTheNextWake) {
    Recorder target;
    const auto window = std::chrono::milliseconds(MessageBus::kLazyWakeMs);
    // What brings the held lazy posts.
    for (const char* how : {"flush", "post", "send"}) {
        SCOPED_TRACE(how);
        target.seen.clear();
        Bus().DispatchPending();
        // Taken before the post that wakes, so the time measured later is never shorter than the
        // time since that wake, and the window check errs on the careful side.
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(Bus().Post(target.Handle(), m_msg, 1));
        // Read after the plain post, so its wake is already included and a later rise must come
        // from what follows.
        const int woken = m_wakes.load();
        EXPECT_EQ(Bus().DispatchPending(), 1);
        EXPECT_TRUE(Bus().PostLazily(target.Handle(), m_msg, 2));
        EXPECT_TRUE(Bus().PostLazily(target.Handle(), m_msg, 3));
        // Only when this thread got here within the window is the wake known to be held.
        if (Clock::now() - start < window) {
            EXPECT_EQ(m_wakes.load(), woken);
        }
        if (std::string(how) == "flush") {
            Bus().FlushLazy();
        } else if (std::string(how) == "post") {
            Bus().Post(target.Handle(), m_msg, 4);
        } else {
            Event sent;
            // The Send has to come from another thread: on the UI thread it would call the handler
            // directly and wake nobody.
            std::thread worker([&] {
                Bus().Send(target.Handle(), m_msg, 4);
                sent.Set();
            });
            // Waiting with UiWait serves the worker's Send; a plain wait here would leave both
            // threads waiting for each other.
            ASSERT_TRUE(UiWait(sent, 5000));
            worker.join();
        }
        EXPECT_GT(m_wakes.load(), woken);
        // Runs the lazy posts still queued, and in the "post" case message 4 after them; a Send
        // was already served during UiWait.
        Bus().DispatchPending();
        std::vector<WParam> order;
        for (const auto& seen : target.seen) order.push_back(seen.wParam);
        // A Send is served before the posts queued ahead of it.
        const std::vector<WParam> expected =
            std::string(how) == "flush"  ? std::vector<WParam>{1, 2, 3}
            : std::string(how) == "post" ? std::vector<WParam>{1, 2, 3, 4}
                                         : std::vector<WParam>{1, 4, 2, 3};
        EXPECT_EQ(order, expected);
        // Nothing held: a flush has nothing to wake for.
        const int after = m_wakes.load();
        Bus().FlushLazy();
        EXPECT_EQ(m_wakes.load(), after);
    }
    // Long after the last wake, a lazy post wakes at once.
    target.seen.clear();
    // Twice the window, so the last wake is certainly too old to hold the next lazy post back.
    std::this_thread::sleep_for(window * 2);
    const int before = m_wakes.load();
    EXPECT_TRUE(Bus().PostLazily(target.Handle(), m_msg, 5));
    EXPECT_EQ(m_wakes.load(), before + 1);
    EXPECT_EQ(Bus().DispatchPending(), 1);
    // To a target that is gone it is dropped.
    TargetHandle gone = 0;
    {
        Recorder temporary;
        gone = temporary.Handle();
    }
    EXPECT_FALSE(Bus().PostLazily(gone, m_msg, 6));
}

TEST_F(BusTest, PostFromAHandlerWaitsForTheNextDispatch) {
    Recorder target;
    target.handler = [&](const Message& msg) -> LResult {
        if (msg.wParam == 1) {
            // Joins the queue behind message 2 and is left for the following dispatch, so a
            // handler that posts to itself cannot keep one dispatch running forever.
            Bus().Post(target.Handle(), m_msg, 3);
            // Re-entrant Send on the UI thread: direct, and the bus's lock is not held.
            EXPECT_EQ(Bus().Send(target.Handle(), m_msg, 4), 40);
        }
        return LResult(msg.wParam) * 10;
    };
    Bus().Post(target.Handle(), m_msg, 1);
    Bus().Post(target.Handle(), m_msg, 2);
    // Cleared after the two posts above, so a wake counted from here on comes from the handler's
    // own post.
    m_wakes = 0;
    // Counts messages 1 and 2 only; the nested Send of 4 is a direct call and not a dispatched
    // post.
    EXPECT_EQ(Bus().DispatchPending(), 2);
    EXPECT_GE(m_wakes.load(), 1) << "the post made by the handler asks for another dispatch";
    EXPECT_EQ(Bus().DispatchPending(), 1);
    std::vector<WParam> order;
    for (const auto& s : target.seen) order.push_back(s.wParam);
    // 4 runs inside the handler of 1, hence before 2, while 3 comes with the second dispatch.
    EXPECT_EQ(order, (std::vector<WParam>{1, 4, 2, 3}));
}

TEST_F(BusTest, NestedDispatchKeepsPostOrder) {
    Recorder target;
    target.handler = [&](const Message& msg) -> LResult {
        // Messages 1 to 3 are still waiting when message 0 pumps. Whether the nested or the outer
        // call runs them, each must run once and in post order.
        if (msg.wParam == 0) Bus().DispatchPending();  // a handler that pumps
        return 0;
    };
    for (WParam i = 0; i < 4; ++i) Bus().Post(target.Handle(), m_msg, i);
    Bus().DispatchPending();
    ASSERT_EQ(target.seen.size(), 4u);
    for (WParam i = 0; i < 4; ++i) EXPECT_EQ(target.seen[i].wParam, i);
}

TEST_F(BusTest, PostToAGoneTargetIsDroppedAndItsPayloadFreed) {
    std::atomic<bool> freedAtPost{false}, freedInQueue{false}, freedOnDispatch{false};
    TargetHandle old;
    {
        Recorder gone;
        old = gone.Handle();
    }
    // A refused post does not keep the payload: it is gone by the time the statement ends.
    EXPECT_FALSE(Bus().Post(old, m_msg, 0, 0, TrackedPayload(&freedAtPost)));
    EXPECT_TRUE(freedAtPost);
    // Handle 0 names no target, so a post to it is refused like one to a target that has gone.
    EXPECT_FALSE(Bus().Post(0, m_msg));

    Recorder survivor;
    EXPECT_NE(survivor.Handle(), old) << "handles are never reused";
    auto dying = std::make_unique<Recorder>();
    EXPECT_TRUE(Bus().Post(dying->Handle(), m_msg, 1, 0, TrackedPayload(&freedInQueue)));
    EXPECT_TRUE(Bus().Post(survivor.Handle(), m_msg, 2, 0, TrackedPayload(&freedOnDispatch)));
    EXPECT_FALSE(freedInQueue);
    dying.reset();
    EXPECT_TRUE(freedInQueue) << "freed when its target goes, not at some later dispatch";
    EXPECT_FALSE(freedOnDispatch);
    // Only the survivor's post is left to count; the other left the queue with its target.
    EXPECT_EQ(Bus().DispatchPending(), 1);
    EXPECT_TRUE(freedOnDispatch) << "a handled post's payload is freed after its handler";
    ASSERT_EQ(survivor.seen.size(), 1u);
    EXPECT_EQ(survivor.seen[0].wParam, 2u);
}

TEST_F(BusTest, PayloadFreedOutsideTheLock) {
    // Lives outside the inner block, so it still exists when the payload's destructor posts to it.
    Recorder keeper;
    struct PostsWhenFreed {
        PostsWhenFreed(TargetHandle to, MsgId id) : m_to(to), m_id(id) {}
        ~PostsWhenFreed() { Bus().Post(m_to, m_id, 99); }
        TargetHandle m_to;
        MsgId m_id;
    };
    {
        auto dying = std::make_unique<Recorder>();
        // The queued message holds the only reference to the payload, so destroying the target
        // drops the message, runs the destructor and posts 99 to the keeper.
        Bus().Post(dying->Handle(), m_msg, 0, 0,
                   std::make_shared<PostsWhenFreed>(keeper.Handle(), m_msg));
    }  // freeing the payload posts again: must not deadlock
    Bus().DispatchPending();
    ASSERT_EQ(keeper.seen.size(), 1u);
    EXPECT_EQ(keeper.seen[0].wParam, 99u);
}

TEST_F(BusTest, SendOnTheUiThreadIsDirect) {
    Recorder inner, outer;
    inner.handler = [](const Message& msg) { return LResult(msg.lParam) + 1; };
    outer.handler = [&](const Message& msg) {
        return Bus().Send(inner.Handle(), msg.id, 0, msg.lParam) * 2;
    };
    // The outer handler passes 20 on, the inner one returns 21, and doubling gives 42.
    EXPECT_EQ(Bus().Send(outer.Handle(), m_msg, 0, 20), 42);
    EXPECT_EQ(inner.seen.size(), 1u);
    EXPECT_EQ(m_wakes.load(), 0) << "nothing was queued";
    TargetHandle old;
    {
        Recorder gone;
        old = gone.Handle();
    }
    // Sending to a target that has gone gives 0 and does not block.
    EXPECT_EQ(Bus().Send(old, m_msg), 0);
}

TEST_F(BusTest, SendFromAWorkerReturnsTheHandlersResultWhileTheUiWaits) {
    Recorder target;
    target.handler = [](const Message& msg) { return LResult(msg.wParam) * 3; };
    constexpr int kSends = 200;
    Event finished;
    std::atomic<int> right{0};
    std::thread worker([&] {
        for (int i = 0; i < kSends; ++i)
            if (Bus().Send(target.Handle(), m_msg, WParam(i)) == LResult(i) * 3) ++right;
        finished.Set();
    });
    // The UI thread waits for the worker that Sends to it: UiWait serves the Sends.
    EXPECT_TRUE(UiWait(finished, 10000));
    JoinWorker(worker, finished);
    EXPECT_EQ(right.load(), kSends);
    // Needed beside the count of right answers, because message 0 expects 0, which is also what an
    // unserved Send returns.
    ASSERT_EQ(target.seen.size(), size_t(kSends));
    for (const auto& s : target.seen) EXPECT_EQ(s.thread, std::this_thread::get_id());
}

TEST_F(BusTest, WorkersSendingWhileAHandlerWaitsForThem) {
    // A posted handler waits for workers that Send back to the UI thread and post re-entrantly.
    Recorder target;
    Event allDone;
    std::atomic<int> finishedWorkers{0};
    std::vector<std::thread> workers;
    target.handler = [&](const Message& msg) -> LResult {
        // Only message 1 starts workers; the nested 2s and 3s are merely recorded, so serving them
        // inside the wait starts no more.
        if (msg.wParam == 1) {
            for (int w = 0; w < 4; ++w)
                workers.emplace_back([&] {
                    for (int i = 0; i < 25; ++i) {
                        Bus().Send(target.Handle(), m_msg, 2);
                        Bus().Post(target.Handle(), m_msg, 3);
                    }
                    // The atomic increment lets exactly one worker, the fourth to finish, see 4
                    // and set the event.
                    if (++finishedWorkers == 4) allDone.Set();
                });
            EXPECT_TRUE(UiWait(allDone, 10000));
        }
        return 0;
    };
    Bus().Post(target.Handle(), m_msg, 1);
    Bus().DispatchPending();
    // After a timed-out wait some workers may still be blocked in Send; shutting down frees them
    // so that the joins return.
    if (!allDone.IsSet()) Bus().Shutdown();
    for (auto& w : workers) w.join();
    // Runs the workers' posts that are still queued, since waiting for the workers does not
    // promise to dispatch them.
    Bus().DispatchPending();
    int sends = 0, posts = 0;
    for (const auto& s : target.seen) {
        if (s.wParam == 2) ++sends;
        if (s.wParam == 3) ++posts;
    }
    // Four workers with 25 rounds each make 100 sends and as many posts.
    EXPECT_EQ(sends, 100);
    EXPECT_EQ(posts, 100);
}

TEST_F(BusTest, SendToATargetDestroyedBeforeItIsServedReturnsZero) {
    auto target = std::make_unique<Recorder>();
    target->handler = [](const Message&) { return LResult(7); };
    // Taken while the target lives; the worker uses only this number, never the object that is
    // about to be destroyed.
    const TargetHandle handle = target->Handle();
    Event finished;
    // Starts at -1 so that a final 0 shows that Send returned it.
    std::atomic<LResult> result{-1};
    // The event is manual-reset, so an earlier wake would satisfy the wait below before the Send
    // is queued.
    m_woken.Reset();
    std::thread worker([&] {
        result = Bus().Send(handle, m_msg);
        finished.Set();
    });
    ASSERT_TRUE(m_woken.Wait(5000)) << "the queued Send wakes the UI thread";
    // Destroyed on the UI thread with the Send still queued: the sender gets 0, not the handler's
    // 7.
    target.reset();
    JoinWorker(worker, finished);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Bus().ServeSends(), 0);
}

TEST_F(BusTest, ServeSendsRunsSendsButNotPosts) {
    Recorder target;
    target.handler = [](const Message& msg) { return LResult(msg.wParam); };
    Bus().Post(target.Handle(), m_msg, 1);
    Event finished;
    std::atomic<LResult> result{0};
    m_woken.Reset();
    std::thread worker([&] {
        result = Bus().Send(target.Handle(), m_msg, 5);
        finished.Set();
    });
    int served = 0;
    // Polls because the worker may not have queued its Send yet; the five-second limit turns a
    // lost Send into a failure instead of an endless loop.
    for (auto start = Clock::now(); served == 0 && ElapsedMs(start) < 5000;) {
        served = Bus().ServeSends();
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(served, 1);
    JoinWorker(worker, finished);
    EXPECT_EQ(result.load(), 5);
    ASSERT_EQ(target.seen.size(), 1u);
    EXPECT_EQ(target.seen[0].wParam, 5u) << "the post is still queued";
    EXPECT_EQ(Bus().DispatchPending(), 1);
}

TEST_F(BusTest, AThrowingHandlerStillReleasesItsSender) {
    Recorder target;
    target.handler = [](const Message&) -> LResult { throw std::runtime_error("handler"); };
    Event finished;
    std::atomic<LResult> result{-1};
    std::thread worker([&] {
        result = Bus().Send(target.Handle(), m_msg);
        finished.Set();
    });
    bool thrown = false;
    for (auto start = Clock::now(); !thrown && ElapsedMs(start) < 5000;) {
        try {
            // The handler runs inside this call on the test thread, so its exception comes out
            // here and not in the worker that sent the message.
            if (!Bus().ServeSends()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    JoinWorker(worker, finished);
    // The sender is released with 0, so it cannot tell a throwing handler from one that returned
    // 0.
    EXPECT_EQ(result.load(), 0);
}

TEST_F(BusTest, ShutdownReleasesSendsDropsPostsAndEndsWaits) {
    Recorder target;
    target.handler = [](const Message&) { return LResult(1); };
    std::atomic<bool> queuedPayload{false}, latePayload{false};
    Event finished, never;
    std::atomic<LResult> result{-1};
    // Cleared so that the wait below answers to the worker's Send and not to an older wake.
    m_woken.Reset();
    std::thread worker([&] {
        result = Bus().Send(target.Handle(), m_msg);  // nobody serves it
        finished.Set();
    });
    ASSERT_TRUE(m_woken.Wait(5000)) << "the Send is queued";
    Bus().Post(target.Handle(), m_msg, 0, 0, TrackedPayload(&queuedPayload));
    std::thread quitter([&] {
        // The delay gives the test thread time to be waiting already when the shutdown comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Bus().Shutdown();
    });
    // Not served by a plain wait: only Shutdown lets the worker go.
    const auto start = Clock::now();
    EXPECT_TRUE(finished.Wait(5000));
    quitter.join();
    JoinWorker(worker, finished);
    EXPECT_EQ(result.load(), 0);
    // Well under the five-second limit of the wait, so the worker was let go by Shutdown and not
    // by a timeout.
    EXPECT_LT(ElapsedMs(start), 4000);
    EXPECT_TRUE(Bus().IsShutDown());
    EXPECT_TRUE(queuedPayload);
    EXPECT_FALSE(Bus().Post(target.Handle(), m_msg, 0, 0, TrackedPayload(&latePayload)));
    EXPECT_TRUE(latePayload);
    // After shutdown even a Send on the UI thread to a living target skips the handler and gives
    // 0.
    EXPECT_EQ(Bus().Send(target.Handle(), m_msg), 0);
    EXPECT_EQ(Bus().DispatchPending(), 0);
    EXPECT_TRUE(target.seen.empty());
    EXPECT_FALSE(UiWait(never, 10000));
}

TEST_F(BusTest, ShutdownDuringAnEndlessUiWaitEndsIt) {
    Event never;
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Bus().Shutdown();
    });
    const auto start = Clock::now();
    const bool set = UiWait(never, 10000, true);
    quitter.join();
    EXPECT_FALSE(set);
    // Half of the wait's own limit, so only an early end can pass.
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(BusTest, UiWaitTimesOutAndPumpsOnlyWhenAsked) {
    std::atomic<int> pumps{0};
    SetUiPumpHook([&] { ++pumps; });
    Event never;
    auto start = Clock::now();
    EXPECT_FALSE(UiWait(never, 40));
    // ElapsedMs cuts off fractions of a millisecond, so the bound leaves one millisecond of slack.
    EXPECT_GE(ElapsedMs(start), 39);
    EXPECT_EQ(pumps.load(), 0);
    EXPECT_FALSE(UiWait(never, 40, true));
    EXPECT_GE(pumps.load(), 3) << "the loop is pumped every few milliseconds";
    Event set(true);
    // With a timeout of 0 the wait is a mere poll, and an event already set still counts as
    // success.
    EXPECT_TRUE(UiWait(set, 0));
}

TEST_F(BusTest, UiWaitWakesWhenAnotherThreadSets) {
    Event ev;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ev.Set();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(UiWait(ev, 5000));
    setter.join();
    EXPECT_LT(ElapsedMs(start), 4000);
}

TEST_F(BusTest, PostsQueuedBeforeBindingWakeTheNewUiThread) {
    // Undoes the binding made by SetUp, so the post below finds no UI thread and no waker.
    Bus().ResetForTests();
    Recorder target;
    Bus().Post(target.Handle(), m_msg, 1);
    std::atomic<int> wakes{0};
    Bus().BindUiThread([&] { ++wakes; });
    // No post follows the binding, so this one wake is for the message that was already queued.
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(Bus().DispatchPending(), 1);
}

TEST_F(BusTest, OnlyTheUiThreadDispatches) {
    Recorder target;
    Bus().Post(target.Handle(), m_msg, 1);
    std::atomic<int> run{-1};
    // The sum is 0 only if both calls did nothing on this thread; the starting -1 shows that they
    // ran at all.
    std::thread other([&] { run = Bus().DispatchPending() + Bus().ServeSends(); });
    other.join();
    EXPECT_EQ(run.load(), 0);
    EXPECT_TRUE(Bus().IsUiThread());
    EXPECT_EQ(Bus().DispatchPending(), 1);
}

TEST(UnboundBus, SendRunsAtOnceOnTheCallersThread) {
    // No UI thread is bound after this, so a queued Send would have nobody to serve it.
    Bus().ResetForTests();
    Recorder target;
    target.handler = [](const Message& msg) { return LResult(msg.wParam) + 1; };
    std::atomic<LResult> result{0};
    // The handler runs on the worker itself and returns 41 + 1; the join comes before the result
    // is read.
    std::thread worker([&] { result = Bus().Send(target.Handle(), 1, 41); });
    worker.join();
    EXPECT_EQ(result.load(), 42);
}

}  // namespace
