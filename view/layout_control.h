// What the parser needs of its view's layout thread: a pass must not run while the parser rewinds
// the element pool, and while the parser waits for text it asks for a pass over what has arrived.
#pragma once

#include "platform/event.h"

class ILayoutControl {
public:
    virtual ~ILayoutControl() = default;
    // Asks a running pass to end at its next check (sets the layout's restart event, not start).
    virtual void RequestStop() = 0;
    // Waits until no pass runs (the layout's idle event). True when idle, false when the time
    // (ms; platform::kInfinite for no limit) ran out. The parser waits in short steps so that it
    // can still notice its own stop.
    virtual bool WaitIdle(int timeoutMs = platform::kInfinite) = 0;
    // Requests a pass over the elements that exist (restart, then start).
    virtual void RequestPass() = 0;
};
