#include "platform/wx/loop_timer.h"

#include <utility>

// The two entry points of the toolkit's main loop library used here; it comes with wx.
extern "C" {
unsigned int g_timeout_add_full(int priority, unsigned int interval, int (*function)(void*),
                                void* data, void (*notify)(void*));
int g_source_remove(unsigned int tag);
}

namespace platform {

namespace {

constexpr int kDefaultPriority = 0;  // the priority of the toolkit's timers

}  // namespace

LoopTimer::LoopTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}

LoopTimer::~LoopTimer() {
    Stop();
}

void LoopTimer::Start(int intervalMs) {
    Stop();
    m_intervalMs = intervalMs < 0 ? 0 : intervalMs;
    m_source = g_timeout_add_full(kDefaultPriority, static_cast<unsigned int>(m_intervalMs),
                                  &LoopTimer::Dispatch, this, nullptr);
}

void LoopTimer::Stop() {
    if (m_source == 0) return;
    g_source_remove(m_source);
    m_source = 0;
}

int LoopTimer::Dispatch(void* self) {
    auto* timer = static_cast<LoopTimer*>(self);
    // The handler may stop, restart or destroy the timer; each removes this source, which the
    // loop then drops whatever is returned, and nothing of the object is touched after the call
    // (the handler runs from a copy of its own).
    if (timer->m_onTick) {
        const std::function<void()> onTick = timer->m_onTick;
        onTick();
    }
    return 1;  // tick again
}

}  // namespace platform
