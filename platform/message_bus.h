// The message bus: the stand-in for registered window messages sent and posted across threads.
//
// Messages are registered by name; the same name always gives the same number within a run.
// Targets (the main frame, the view, dialogs) are addressed by handles that are never reused, so a
// message for a target that has been destroyed finds nothing: it is dropped and its payload freed.
//
// Post queues a message for the UI thread (in order). Send on the UI thread calls the handler
// directly; Send from any other thread queues the message, blocks until the UI thread has run the
// handler and returns its result. The UI thread serves pending Sends in every wait (UiWait) and
// whenever the bus is pumped, so a worker that Sends while the UI thread waits for it never
// deadlocks. After Shutdown every Send returns 0 at once and posts are dropped.
//
// Until a UI thread is bound (BindUiThread) a Send runs the handler at once on the caller's
// thread and anyone may dispatch: that keeps single-threaded users and tests free of a UI loop.
// Handlers are never run with the bus's lock held, so they may Post and Send freely.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/event.h"

namespace platform {

using MsgId = unsigned;
using TargetHandle = std::uint64_t;  // 0 is no target
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Message {
    MsgId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // Owned data travelling with a posted message; freed when the message is handled or dropped.
    std::shared_ptr<void> payload;
};

// Registers a message name (case-sensitive) and returns its number; numbers start at 0xC000.
MsgId RegisterMessage(const std::string& name);
// The number of a registered name, or 0 when it was never registered.
MsgId FindMessage(const std::string& name);

// Something that receives messages. Constructing it registers it with the bus; destroying it
// (on the UI thread) unregisters it, after which messages for its handle are dropped.
class MessageTarget {
public:
    MessageTarget();
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetHandle Handle() const { return m_handle; }
    // Runs on the UI thread. Returns the message's result.
    virtual LResult OnMessage(const Message& msg) = 0;

private:
    TargetHandle m_handle;
};

// How the bus asks the UI thread to come and dispatch: the wx half installs a waker that queues a
// call into the wx event loop; tests install their own.
using UiWaker = std::function<void()>;

class MessageBus {
public:
    static MessageBus& Instance();

    // Makes the calling thread the UI thread and installs the waker (may be empty).
    void BindUiThread(UiWaker waker);
    bool IsUiThread() const;

    // Queues a message for the target on the UI thread. Returns false when it was dropped
    // (unknown target, or the bus is shut down); the payload is freed then.
    bool Post(TargetHandle target, MsgId id, WParam wParam = 0, LParam lParam = 0,
              std::shared_ptr<void> payload = {});
    // Like Post, for a message that may wait a little (a progress report): it wakes the UI
    // thread only when no wake was asked for in the last kLazyWakeMs, and otherwise goes with
    // the next wake. A thread that posts lazily calls FlushLazy before it blocks, so that what
    // it posted is not held while it sleeps.
    static constexpr int kLazyWakeMs = 20;
    bool PostLazily(TargetHandle target, MsgId id, WParam wParam = 0, LParam lParam = 0);
    // Wakes the UI thread for lazy posts still held.
    void FlushLazy();
    // Calls the target's handler on the UI thread and returns its result (0 when the target is
    // gone or the bus is shut down).
    LResult Send(TargetHandle target, MsgId id, WParam wParam = 0, LParam lParam = 0);

    // UI thread: runs the pending Sends (not the posts). Returns the number served.
    int ServeSends();
    // UI thread: runs pending Sends and then the posts queued so far. Returns the number run.
    int DispatchPending();

    // Marks the application as quitting: waiting Sends are released with result 0, later
    // Sends return 0, posts are dropped, and UiWait gives up.
    void Shutdown();
    bool IsShutDown() const;
    // Back to a fresh state (tests only).
    void ResetForTests();

    // Internal: used by MessageTarget.
    TargetHandle AddTarget(MessageTarget* target);
    void RemoveTarget(TargetHandle handle);

private:
    MessageBus();
    struct Impl;
    friend struct BusAccess;
    std::unique_ptr<Impl> m;
};

// The UI thread's wait for a worker: waits until the event is set, serving pending Sends while
// it waits (and, when pumpLoop is true, the pump hook below, for waits that must keep windows
// alive). Returns true when the event was set, false when the time ran out or the application
// quits.
bool UiWait(const Event& event, int timeoutMs = kInfinite, bool pumpLoop = false);

// Installed by the wx half: runs one round of the GUI event loop without blocking.
void SetUiPumpHook(std::function<void()> hook);

}  // namespace platform
