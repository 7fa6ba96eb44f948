// Manual-reset events: a flag behind a mutex, with waiters woken through a condition variable.
#include "platform/event.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {
// The bus's UI wait sleeps on its own condition variable; it asks to hear of every Set so that it
// wakes at once instead of at the end of its slice.
std::atomic<void (*)()> g_setObserver{nullptr};
}  // namespace

void SetEventSetObserver(void (*observer)()) {
    g_setObserver.store(observer);
}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        // Notified under the lock: a waiter that returns may destroy the event at once.
        m_cv.notify_all();
    }
    if (auto observer = g_setObserver.load()) observer();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const {
    return m_set.load(std::memory_order_acquire);
}

bool Event::Wait(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_set.load(); });
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return m_set.load(); });
}

}  // namespace platform
