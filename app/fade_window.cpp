// The fade banner's window. The picture and its colours are CFadeBanner's; this window only asks
// it at every tick and draws what it renders. Instead of a message loop of its own that would
// dispatch everything (and let the view that asked for the banner be destroyed under it), a
// nested event loop runs while every other top-level window is disabled.
#include "app/fade_window.h"

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "image/fade_banner.h"
#include "platform/display_caps.h"
#include "platform/resource_store.h"

namespace {

FadeWindowTestHooks g_hooks;

class CFadeWindow;
CFadeWindow* g_window = nullptr;

int Metric(wxSystemMetric which, wxWindow* window) {
    // GTK knows some measures only for a realised window, and some not at all (-1).
    return std::max(0, wxSystemSettings::GetMetric(which, window));
}

class CFadeWindow : public wxFrame {
public:
    explicit CFadeWindow(wxEventLoopBase* loop)
        : wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(20, 20), wxSize(1, 1),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
          m_loop(loop),
          m_timer(this) {
        SetName("QornetFade");
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        if (auto item = platform::ResourceStore::Instance().GetCustom("QornetFade", "Files"))
            m_resource = item->bytes;
        Bind(wxEVT_PAINT, &CFadeWindow::OnPaint, this);
        Bind(wxEVT_TIMER, &CFadeWindow::OnTimer, this);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(); });
        g_window = this;
    }

    ~CFadeWindow() override {
        m_timer.Stop();
        if (g_window == this) g_window = nullptr;
        if (m_loop && m_loop->IsRunning()) m_loop->Exit(0);
    }

    void Start() { m_timer.StartOnce(Scaled(kFadeTickMs)); }

    void End() {
        if (m_closing) return;
        m_closing = true;
        m_timer.Stop();
        Destroy();
    }

private:
    static int Scaled(int ms) { return std::max(1, ms / std::max(1, g_hooks.clockDivisor)); }

    void OnTimer(wxTimerEvent&) {
        if (m_closing) return;
        const CFadeBanner::Tick tick = m_banner.OnTimer(m_resource);
        if (tick.destroy) {
            End();
            return;
        }
        if (tick.loaded) Size();
        if (tick.painted) {
            Render();
            Refresh(false);
            Update();
            if (g_hooks.onPainted) g_hooks.onPainted(this, m_banner);
        }
        if (!m_closing) m_timer.StartOnce(Scaled(tick.nextMs));
    }

    void Size() {
        FadeMetrics m;
        m.frameX = Metric(wxSYS_FRAMESIZE_X, this);
        m.frameY = Metric(wxSYS_FRAMESIZE_Y, this);
        m.vscrollX = Metric(wxSYS_VSCROLL_X, this);
        m.menuY = Metric(wxSYS_MENU_Y, this);
        m.captionY = Metric(wxSYS_CAPTION_Y, this);
        m.screenX = Metric(wxSYS_SCREEN_X, this);
        m.screenY = Metric(wxSYS_SCREEN_Y, this);
        int w = 0, h = 0;
        SizeFadeWindow(m_banner.Width(), m_banner.Height(), m, &w, &h);
        SetSize(w, h);
    }

    void Render() {
        const std::vector<std::uint8_t> rgb = m_banner.RenderRgb();
        if (rgb.empty()) return;
        wxImage image(m_banner.Width(), m_banner.Height(), false);
        if (!image.IsOk()) return;
        std::memcpy(image.GetData(), rgb.data(), rgb.size());
        m_bitmap = wxBitmap(image);
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, 0, 0);
    }

    wxEventLoopBase* m_loop;
    wxTimer m_timer;
    std::string m_resource;
    CFadeBanner m_banner;
    wxBitmap m_bitmap;
    bool m_closing = false;
};

}  // namespace

void SetFadeWindowTestHooks(FadeWindowTestHooks hooks) {
    g_hooks = std::move(hooks);
}

bool FadeWindowShowing() {
    return g_window != nullptr;
}

void EndFadeWindow() {
    if (g_window) g_window->End();
}

void ShowFadeWindow() {
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    if (!caps.hasPalette && !caps.emulatesPaletteAnimation) return;
    if (g_window) return;
    wxGUIEventLoop loop;
    auto* window = new CFadeWindow(&loop);
    {
        // Nothing else takes input while the banner shows.
        wxWindowDisabler disabler(window);
        window->Show();
        if (g_hooks.onShown) g_hooks.onShown();
        window->Start();
        loop.Run();
    }
}
