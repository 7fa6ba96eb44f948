// The display-capabilities record, guarded so that a test may change it while workers read it.
#include "platform/display_caps.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& CapsMutex() {
    static std::mutex m;
    return m;
}
DisplayCaps& Caps() {
    static DisplayCaps caps;
    return caps;
}
}  // namespace

DisplayCaps GetDisplayCaps() {
    std::lock_guard<std::mutex> lock(CapsMutex());
    return Caps();
}

void SetDisplayCaps(const DisplayCaps& caps) {
    std::lock_guard<std::mutex> lock(CapsMutex());
    Caps() = caps;
}

}  // namespace platform
