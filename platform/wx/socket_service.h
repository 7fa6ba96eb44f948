// The wx half of the asynchronous sockets: the UI thread's event loop services the sockets, so
// that their notifications arrive like every other window event.
#pragma once

namespace platform {

// Called on the UI thread once wx is up: from then on a timer of the event loop runs
// ServiceSockets(0) every 10 ms. A second call changes nothing.
void StartWxSocketService();
// Stops the timer (before the application object goes away).
void StopWxSocketService();

}  // namespace platform
