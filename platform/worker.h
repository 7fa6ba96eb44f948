// Worker threads and the cooperative pause gate that stands in for thread suspension.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Starts a worker thread running fn. The owner joins it before freeing what it uses.
std::thread StartWorker(std::function<void()> fn);

// A worker calls Check() at the points where it may be held; while the gate is paused it blocks
// there. The owner pauses the gate, then can wait until the worker is parked at a check.
class PauseGate {
public:
    void Pause();
    void Resume();
    bool IsPaused() const;
    // Called by the worker: blocks while paused (returns at once otherwise).
    void Check();
    // Called by the owner: waits until at least one worker is parked in Check() (true), or the
    // time has passed (false).
    bool WaitParked(int timeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_paused = false;
    int m_parked = 0;
};

}  // namespace platform
