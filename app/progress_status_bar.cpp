// The status bar of the main frame: pane 0 stretches over the free width, pane 1 holds the
// progress bar, pane 2 the elapsed time.
#include "app/progress_status_bar.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>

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
    // every expose).
    if (number != kTimePane || !IsShownOnScreen()) {
        wxStatusBar::DoUpdateStatusText(number);
        return;
    }
    wxRect rect;
    if (!GetFieldRect(number, rect) || rect.width <= 0 || rect.height <= 0) return;
    // A graphics context of its own, with the font and brush made once, spares the device
    // context's set-up on every tick; the text goes through the same call the bar's painting
    // ends in.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(this));
    if (!gc) {
        wxStatusBar::DoUpdateStatusText(number);
        return;
    }
    if (m_timeSlot.x == 0) {
        // The pane shows "MM - SS" only; its widest form bounds every text it gets.
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        dc.GetTextExtent("88 - 88", &m_timeSlot.x, nullptr);
        m_timeSlot.x += 2;
        m_timeSlot.y = dc.GetCharHeight();
    }
    if (m_timeFont.IsNull()) {
        m_timeFont = gc->CreateFont(GetFont(), GetForegroundColour());
        m_timeBrush = gc->CreateBrush(wxBrush(GetBackgroundColour()));
    }
    const int x = rect.x + kTextMargin;
    const int y = rect.y + (rect.height - m_timeSlot.y + 1) / 2;
    gc->Clip(rect.x, rect.y, rect.width, rect.height);
    gc->SetBrush(m_timeBrush);
    gc->DrawRectangle(x, y, std::min(m_timeSlot.x, rect.GetRight() + 1 - x), m_timeSlot.y);
    gc->SetFont(m_timeFont);
    gc->DrawText(GetStatusText(number), x, y);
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
