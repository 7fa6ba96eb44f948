// A toolkit timer that calls a function on each tick, for tests that drive or bound a wx loop.
#pragma once

#include <functional>
#include <utility>

#include <wx/timer.h>

namespace qortest {

class FunctionTimer : public wxTimer {
public:
    explicit FunctionTimer(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Notify() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

}  // namespace qortest
