// Binds the message bus to the wx event loop: queued messages reach the UI thread by CallAfter,
// and the UI thread's waits pump the loop through a non-blocking yield.
#include "platform/wx/ui_bridge.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/message_bus.h"

namespace platform {

namespace {

void DispatchOnUiThread() {
    MessageBus::Instance().DispatchPending();
}

// Runs the wx events that are already waiting. A wait inside a handler that was itself run by
// this pump must not yield again: wx does not allow a nested yield, and the outer one still runs.
void PumpWxEvents() {
    static bool s_pumping = false;  // UI thread only
    if (s_pumping || !wxTheApp) return;
    struct Guard {
        Guard() { s_pumping = true; }
        ~Guard() { s_pumping = false; }
    } guard;
    wxTheApp->Yield(true);
}

}  // namespace

void BindWxUiThread() {
    // CallAfter queues the call on the application object, which is safe from any thread.
    MessageBus::Instance().BindUiThread([] {
        if (wxAppConsole* app = wxAppConsole::GetInstance()) app->CallAfter(&DispatchOnUiThread);
    });
    SetUiPumpHook(&PumpWxEvents);
}

}  // namespace platform
