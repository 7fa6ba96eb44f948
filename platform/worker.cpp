// Worker threads and the pause gate with which an owner holds a worker at a safe point.
#include "platform/worker.h"

#include <chrono>

namespace platform {

std::thread StartWorker(std::function<void()> fn) {
    return std::thread(std::move(fn));
}

void PauseGate::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
}

void PauseGate::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = false;
    m_cv.notify_all();
}

bool PauseGate::IsPaused() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

void PauseGate::Check() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_paused) return;
    ++m_parked;
    // The owner may be waiting in WaitParked on the same condition variable.
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return !m_paused; });
    --m_parked;
}

bool PauseGate::WaitParked(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto parked = [this] { return m_parked > 0; };
    if (timeoutMs < 0) {
        m_cv.wait(lock, parked);
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), parked);
}

}  // namespace platform
