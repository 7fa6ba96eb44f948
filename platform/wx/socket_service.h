// The wx half of the asynchronous sockets: the UI thread's event loop services the sockets, so
// that their notifications arrive like every other window event.
#pragma once

namespace platform {

// Called on the UI thread once wx is up: from then on the event loop watches the sockets'
// descriptors and runs ServiceSockets(0) when one of them is ready (or a notification is due).
// Nothing runs while no socket waits for anything. A second call changes nothing.
void StartWxSocketService();
// Stops watching (before the application object goes away).
void StopWxSocketService();
// Whether the service runs, and how many descriptors it watches now (for tests).
bool IsWxSocketServiceRunning();
int WxSocketServiceWatchCount();

}  // namespace platform
