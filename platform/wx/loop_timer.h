// A repeating timer of the UI thread's event loop that calls its handler and nothing else. The
// toolkit's own timer asks for an idle round after every tick, in which every window of the
// program gets its idle handling; an idle program ticking once a second paid for that round each
// time although a tick changes nothing that needs it (whatever a handler queues asks for its own
// round). Ticks come as the toolkit's timers come: a timer (re)started during a tick is timed from
// the start of that round of the loop, so timers restarted there come due together.
#pragma once

#include <functional>

namespace platform {

class LoopTimer {
public:
    explicit LoopTimer(std::function<void()> onTick);
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Ticks every interval from now on; a running timer starts its interval anew.
    void Start(int intervalMs);
    void Stop();
    bool IsRunning() const { return m_source != 0; }
    int Interval() const { return m_intervalMs; }

private:
    static int Dispatch(void* self);

    std::function<void()> m_onTick;
    unsigned int m_source = 0;
    int m_intervalMs = 0;
};

}  // namespace platform
