// Manual-reset events with timed waits, the stand-in for the program's event objects.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {

constexpr int kInfinite = -1;

class Event {
public:
    explicit Event(bool initiallySet = false) : m_set(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the time (ms; kInfinite for no limit) has passed.
    // Returns true when the event is set.
    bool Wait(int timeoutMs = kInfinite) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    // Written under the mutex (the waiters read it there); IsSet, which the layout asks at every
    // element, reads it without.
    std::atomic<bool> m_set;
};

// Internal: the message bus hears of every Set through this, so that the UI thread's wait wakes
// at once. One observer for the whole program; it must not block.
void SetEventSetObserver(void (*observer)());

}  // namespace platform
