// The wx half of the message bus: ties the bus to the wx event loop of the UI thread.
#pragma once

namespace platform {

// Called on the UI thread once wx is up (the application's OnInit): makes it the bus's UI thread,
// wakes it through the wx event loop when messages are queued, and lets UiWait keep windows
// alive by running pending wx events.
void BindWxUiThread();

}  // namespace platform
