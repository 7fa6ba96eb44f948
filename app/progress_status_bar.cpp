// The status bar of the main frame: pane 0 stretches over the free width, pane 1 holds the
// progress bar, pane 2 the elapsed time.
#include "app/progress_status_bar.h"

#include <algorithm>

#include "platform/wx/wx_text.h"

CProgressStatusBar::CProgressStatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE) {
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
