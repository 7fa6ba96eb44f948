// The message bus: the registry of message names, the table of live targets and the two queues
// (Sends waiting for the UI thread, posts) that the UI thread drains.
#include "platform/message_bus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr MsgId kFirstMessage = 0xC000;
constexpr MsgId kLastMessage = 0xFFFF;
// The UI thread's wait wakes at once for Sends, Set and Shutdown; the slice only bounds how
// often the GUI loop is pumped.
constexpr auto kSlice = std::chrono::milliseconds(5);

struct MessageNames {
    std::mutex mutex;
    std::unordered_map<std::string, MsgId> ids;
    MsgId next = kFirstMessage;
};

MessageNames& Names() {
    static MessageNames* names = new MessageNames;
    return *names;
}

// A Send from another thread; it lives on the sender's stack until `done` is set.
struct SendRequest {
    TargetHandle target = 0;
    Message msg;
    std::uint64_t seq = 0;
    LResult result = 0;
    bool done = false;
};

struct PostItem {
    TargetHandle target = 0;
    Message msg;
    std::uint64_t seq = 0;
};

}  // namespace

MsgId RegisterMessage(const std::string& name) {
    if (name.empty()) return 0;
    MessageNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    auto it = n.ids.find(name);
    if (it != n.ids.end()) return it->second;
    // The number range of registered messages is finite; like the system's own registry we
    // refuse further names rather than hand out numbers that collide.
    if (n.next > kLastMessage) return 0;
    const MsgId id = n.next++;
    n.ids.emplace(name, id);
    return id;
}

MsgId FindMessage(const std::string& name) {
    MessageNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    auto it = n.ids.find(name);
    return it == n.ids.end() ? 0 : it->second;
}

struct MessageBus::Impl {
    std::mutex mutex;
    // The UI thread sleeps on this in UiWait: a Send was queued, an event was set, or shutdown.
    std::condition_variable uiCv;
    // Senders sleep on this until their request is done.
    std::condition_variable doneCv;

    bool bound = false;
    std::thread::id uiThread;
    std::shared_ptr<UiWaker> waker;
    // A wake is on its way to the UI thread; DispatchPending clears it before it looks at the
    // queues, so nothing queued after that can be missed.
    bool wakePending = false;
    // When a wake was last asked for, and whether a lazy post has been held back since.
    std::chrono::steady_clock::time_point lastWake{};
    bool lazyHeld = false;
    bool shutDown = false;

    std::unordered_map<TargetHandle, MessageTarget*> targets;
    TargetHandle nextHandle = 1;  // never reused, not even after ResetForTests
    std::deque<SendRequest*> sends;
    std::deque<PostItem> posts;
    std::uint64_t nextSeq = 1;

    std::shared_ptr<std::function<void()>> pumpHook;
    std::atomic<int> uiWaiters{0};

    bool CanServe() const { return !bound || uiThread == std::this_thread::get_id(); }

    void Complete(SendRequest* req, LResult result) {
        req->result = result;
        req->done = true;
        doneCv.notify_all();
    }

    void ReleaseSends() {
        for (SendRequest* req : sends) Complete(req, 0);
        sends.clear();
    }

    // Asks the UI thread to come and dispatch. Unlocks; the waker runs outside the lock since it
    // may do anything (a test's waker may even dispatch at once).
    void Wake(std::unique_lock<std::mutex>& lock) {
        std::shared_ptr<UiWaker> w;
        if (waker && *waker && !wakePending) {
            wakePending = true;
            lazyHeld = false;
            lastWake = std::chrono::steady_clock::now();
            w = waker;
        }
        lock.unlock();
        if (w) (*w)();
    }
};

struct BusAccess {
    static MessageBus::Impl& Of(MessageBus& bus) { return *bus.m; }

    static void OnEventSet() {
        MessageBus::Impl& m = *MessageBus::Instance().m;
        if (m.uiWaiters.load() == 0) return;
        // Taking the lock orders this notify after the waiter's last look at the event.
        std::lock_guard<std::mutex> lock(m.mutex);
        m.uiCv.notify_all();
    }
};

MessageTarget::MessageTarget() : m_handle(MessageBus::Instance().AddTarget(this)) {}

MessageTarget::~MessageTarget() {
    MessageBus::Instance().RemoveTarget(m_handle);
}

MessageBus::MessageBus() : m(std::make_unique<Impl>()) {
    SetEventSetObserver(&BusAccess::OnEventSet);
}

MessageBus& MessageBus::Instance() {
    // Never destroyed: targets with static storage may unregister after every other static is
    // gone.
    static MessageBus* bus = new MessageBus;
    return *bus;
}

void MessageBus::BindUiThread(UiWaker waker) {
    std::unique_lock<std::mutex> lock(m->mutex);
    m->bound = true;
    m->uiThread = std::this_thread::get_id();
    m->waker = std::make_shared<UiWaker>(std::move(waker));
    m->wakePending = false;
    // Posts made before the loop existed (during start-up) are dispatched once it runs.
    if (!m->posts.empty() || !m->sends.empty()) m->Wake(lock);
}

bool MessageBus::IsUiThread() const {
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->bound && m->uiThread == std::this_thread::get_id();
}

bool MessageBus::Post(TargetHandle target, MsgId id, WParam wParam, LParam lParam,
                      std::shared_ptr<void> payload) {
    std::unique_lock<std::mutex> lock(m->mutex);
    if (m->shutDown || m->targets.find(target) == m->targets.end()) {
        lock.unlock();
        // Freed outside the lock: a payload's destructor may itself post.
        payload.reset();
        return false;
    }
    m->posts.push_back(
        PostItem{target, Message{id, wParam, lParam, std::move(payload)}, m->nextSeq++});
    m->Wake(lock);
    return true;
}

bool MessageBus::PostLazily(TargetHandle target, MsgId id, WParam wParam, LParam lParam) {
    std::unique_lock<std::mutex> lock(m->mutex);
    if (m->shutDown || m->targets.find(target) == m->targets.end()) return false;
    m->posts.push_back(PostItem{target, Message{id, wParam, lParam, {}}, m->nextSeq++});
    if (!m->wakePending && m->waker && *m->waker &&
        std::chrono::steady_clock::now() - m->lastWake < std::chrono::milliseconds(kLazyWakeMs)) {
        m->lazyHeld = true;
        return true;
    }
    m->Wake(lock);
    return true;
}

void MessageBus::FlushLazy() {
    std::unique_lock<std::mutex> lock(m->mutex);
    if (m->lazyHeld && !m->posts.empty()) m->Wake(lock);
}

LResult MessageBus::Send(TargetHandle target, MsgId id, WParam wParam, LParam lParam) {
    std::unique_lock<std::mutex> lock(m->mutex);
    if (m->shutDown) return 0;
    auto it = m->targets.find(target);
    if (it == m->targets.end()) return 0;
    if (m->CanServe()) {
        MessageTarget* t = it->second;
        lock.unlock();
        const Message msg{id, wParam, lParam, {}};
        return t->OnMessage(msg);
    }
    SendRequest req;
    req.target = target;
    req.msg = Message{id, wParam, lParam, {}};
    req.seq = m->nextSeq++;
    m->sends.push_back(&req);
    m->uiCv.notify_all();
    m->Wake(lock);
    lock.lock();
    m->doneCv.wait(lock, [&req] { return req.done; });
    return req.result;
}

int MessageBus::ServeSends() {
    std::unique_lock<std::mutex> lock(m->mutex);
    if (!m->CanServe()) return 0;
    // Only what is queued now: a worker that Sends again at once must not keep us here forever.
    const std::uint64_t limit = m->nextSeq;
    int served = 0;
    while (!m->sends.empty() && m->sends.front()->seq < limit) {
        SendRequest* req = m->sends.front();
        m->sends.pop_front();
        auto it = m->targets.find(req->target);
        if (it == m->targets.end()) {
            m->Complete(req, 0);
            continue;
        }
        MessageTarget* t = it->second;
        lock.unlock();
        LResult result = 0;
        try {
            result = t->OnMessage(req->msg);
        } catch (...) {
            // The sender must not be left blocked by a handler that failed.
            lock.lock();
            m->Complete(req, 0);
            throw;
        }
        lock.lock();
        m->Complete(req, result);
        ++served;
    }
    return served;
}

int MessageBus::DispatchPending() {
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (!m->CanServe()) return 0;
        m->wakePending = false;
    }
    int run = ServeSends();
    std::unique_lock<std::mutex> lock(m->mutex);
    const std::uint64_t limit = m->nextSeq;
    // One post at a time from the shared queue, so that a handler that dispatches re-entrantly
    // takes the next posts in order instead of overtaking the rest of a batch taken earlier.
    while (!m->posts.empty() && m->posts.front().seq < limit) {
        {
            PostItem item = std::move(m->posts.front());
            m->posts.pop_front();
            auto it = m->targets.find(item.target);
            MessageTarget* t = it == m->targets.end() ? nullptr : it->second;
            lock.unlock();
            if (t) {
                t->OnMessage(item.msg);
                ++run;
            }
        }  // the payload is freed here, outside the lock
        lock.lock();
    }
    return run;
}

void MessageBus::Shutdown() {
    std::deque<PostItem> dropped;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->shutDown = true;
        m->ReleaseSends();
        dropped.swap(m->posts);
        m->uiCv.notify_all();
    }
}

bool MessageBus::IsShutDown() const {
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->shutDown;
}

void MessageBus::ResetForTests() {
    std::deque<PostItem> dropped;
    std::shared_ptr<UiWaker> waker;
    std::shared_ptr<std::function<void()>> hook;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->ReleaseSends();
        dropped.swap(m->posts);
        m->shutDown = false;
        m->bound = false;
        m->uiThread = std::thread::id();
        waker.swap(m->waker);
        hook.swap(m->pumpHook);
        m->wakePending = false;
        m->lazyHeld = false;
        m->uiCv.notify_all();
    }
}

TargetHandle MessageBus::AddTarget(MessageTarget* target) {
    std::lock_guard<std::mutex> lock(m->mutex);
    const TargetHandle handle = m->nextHandle++;
    m->targets.emplace(handle, target);
    return handle;
}

void MessageBus::RemoveTarget(TargetHandle handle) {
    std::deque<PostItem> dropped;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->targets.erase(handle) == 0) return;
        // Posts waiting for this target are freed now rather than when their turn comes.
        std::deque<PostItem> kept;
        for (PostItem& item : m->posts)
            (item.target == handle ? dropped : kept).push_back(std::move(item));
        m->posts.swap(kept);
        auto gone = std::stable_partition(m->sends.begin(), m->sends.end(),
                                          [handle](SendRequest* r) { return r->target != handle; });
        for (auto it = gone; it != m->sends.end(); ++it) m->Complete(*it, 0);
        m->sends.erase(gone, m->sends.end());
    }
}

namespace {

struct WaiterCount {
    explicit WaiterCount(std::atomic<int>& n) : m_n(n) { ++m_n; }
    ~WaiterCount() { --m_n; }
    std::atomic<int>& m_n;
};

}  // namespace

bool UiWait(const Event& event, int timeoutMs, bool pumpLoop) {
    using Clock = std::chrono::steady_clock;
    if (event.IsSet()) return true;
    MessageBus& bus = MessageBus::Instance();
    auto& m = BusAccess::Of(bus);
    const bool infinite = timeoutMs < 0;
    const Clock::time_point deadline =
        infinite ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);

    if (!bus.IsUiThread()) {
        // Not the UI thread: nothing to serve, but still give up when the application quits.
        for (;;) {
            if (event.Wait(static_cast<int>(kSlice.count()))) return true;
            if (bus.IsShutDown()) return false;
            if (Clock::now() >= deadline) return event.IsSet();
        }
    }

    WaiterCount waiting(m.uiWaiters);
    for (;;) {
        bus.ServeSends();
        if (pumpLoop) {
            std::shared_ptr<std::function<void()>> hook;
            {
                std::lock_guard<std::mutex> lock(m.mutex);
                hook = m.pumpHook;
            }
            if (hook && *hook) (*hook)();
        }
        if (event.IsSet()) return true;
        std::unique_lock<std::mutex> lock(m.mutex);
        if (m.shutDown) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        const Clock::time_point until =
            infinite || deadline - now > kSlice ? now + kSlice : deadline;
        m.uiCv.wait_until(lock, until,
                          [&] { return m.shutDown || !m.sends.empty() || event.IsSet(); });
    }
}

void SetUiPumpHook(std::function<void()> hook) {
    auto& m = BusAccess::Of(MessageBus::Instance());
    auto h = std::make_shared<std::function<void()>>(std::move(hook));
    std::lock_guard<std::mutex> lock(m.mutex);
    m.pumpHook.swap(h);
}

}  // namespace platform
