// The status bar of the main frame: pane 0 stretches over the free width, pane 1 holds the
// progress bar, pane 2 the elapsed time.
#include "app/progress_status_bar.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <string_view>

#include "app/cairo_api.h"
#include "app/cairo_canvas.h"
#include "platform/wx/wx_text.h"

CProgressStatusBar::CProgressStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE) {
    // Without a font and colour of its own the bar asks the toolkit's style for the defaults
    // on every paint, and pane 2 is painted every second.
    SetFont(GetFont());
    SetForegroundColour(GetForegroundColour());
    SetBackgroundColour(GetBackgroundColour());
    // The fixed panes are as wide as the texts that were made to fit them, with room for the
    // pane borders.
    const int margin = 20;
    int widths[3] = {-1, GetTextExtent("========= ").GetWidth() + margin,
                     GetTextExtent(" 00 - 00 ").GetWidth() + margin};
    SetFieldsCount(3, widths);
    SetStatusText(wxString(), kProgressPane);

    m_progress = new wxGauge(this, kGaugeId, 100, wxDefaultPosition, wxDefaultSize,
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_progress->SetValue(0);
    PlaceGauge();
    Bind(wxEVT_SIZE, &CProgressStatusBar::OnSize, this);
}

void CProgressStatusBar::SetProgress(int percent) {
    if (m_progress) m_progress->SetValue(std::clamp(percent, 0, 100));
}

int CProgressStatusBar::GetProgress() const {
    return m_progress ? m_progress->GetValue() : 0;
}

void CProgressStatusBar::SetStatusText1252(const std::string& text) {
    SetStatusText(platform::ToWx(text), 0);
}

std::string CProgressStatusBar::GetStatusText1252() const {
    return platform::FromWx(GetStatusText(0));
}

void CProgressStatusBar::DoUpdateStatusText(int number) {
    // Pane 2 changes every second. The toolkit's bar repaints a changed pane through a whole
    // frame of the window and waits for the display; the new time is drawn straight into the
    // pane instead, the way the bar's own painting places the text (which still paints it on
    // every expose). Its few characters are shaped once: a tick of an idle program then draws
    // glyphs and no more, and most of its cost was in the libraries a text layout runs through.
    if (number != kTimePane || !IsShownOnScreen()) {
        wxStatusBar::DoUpdateStatusText(number);
        return;
    }
    wxRect rect;
    if (!GetFieldRect(number, rect) || rect.width <= 0 || rect.height <= 0) return;
    GdkWindow* window = GTKGetDrawingWindow();
    cairo_t* cr = window ? gdk_cairo_create(window) : nullptr;
    if (!cr) {
        wxStatusBar::DoUpdateStatusText(number);
        return;
    }
    const wxFont& font = GetFont();
    if (m_timeSlot.x == 0) {
        // The pane shows "MM - SS" only; its widest form bounds every text it gets.
        wxClientDC dc(this);
        dc.SetFont(font);
        dc.GetTextExtent("88 - 88", &m_timeSlot.x, nullptr);
        m_timeSlot.x += 2;
        m_timeSlot.y = dc.GetCharHeight();
    }
    if (!m_timeGlyphsFont.IsOk() || m_timeGlyphsFont != font) {
        m_timeGlyphsFont = font;
        m_timeGlyphs.Prepare(cr, font, "0123456789 -");
    }
    const int x = rect.x + kTextMargin;
    const int y = rect.y + (rect.height - m_timeSlot.y + 1) / 2;
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    platform::CairoCanvas canvas(cr);
    canvas.Fill(x, y, std::min(m_timeSlot.x, rect.GetRight() + 1 - x), m_timeSlot.y,
                GetBackgroundColour());
    const wxString shown = GetStatusText(number);
    const wxScopedCharBuffer text = shown.utf8_str();
    const std::string_view utf8(text.data(), text.length());
    if (!m_timeGlyphs.Draw(cr, utf8, x, y, GetForegroundColour()))
        canvas.DrawText(font, utf8, x, y, GetForegroundColour());
    cairo_destroy(cr);
}

void CProgressStatusBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceGauge();
}

void CProgressStatusBar::PlaceGauge() {
    if (!m_progress) return;
    wxRect rect;
    if (!GetFieldRect(kProgressPane, rect)) return;
    rect.Deflate(1);
    m_progress->SetSize(rect);
}
