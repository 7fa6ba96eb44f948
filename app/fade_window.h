// The start-up fade banner's window: a borderless window at 20, 20 that shows the banner picture,
// driven by a timer (one tick a second, a step every 150 ms while it fades), with every other
// top-level window disabled while it shows. ShowFadeWindow returns when the window has gone.
#pragma once
#include <functional>

class CFadeBanner;
class wxWindow;

// Shows the banner and returns when it is gone; nothing when the screen can neither animate a
// palette nor emulate it, or while a banner is already showing.
void ShowFadeWindow();
// Closes a banner that is showing (the program is ending); its ShowFadeWindow returns.
void EndFadeWindow();
bool FadeWindowShowing();

// For tests: the clock runs this many times faster; after each paint of a step (and after the
// picture is loaded) onPainted is called with the window and the banner.
struct FadeWindowTestHooks {
    int clockDivisor = 1;
    std::function<void(wxWindow* window, const CFadeBanner& banner)> onPainted;
    std::function<void()> onShown;  // once the window is up, before the first tick
};
void SetFadeWindowTestHooks(FadeWindowTestHooks hooks);
