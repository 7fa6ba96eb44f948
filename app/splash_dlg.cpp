// The splash window of start-up and shut-down: the splash picture, the program icon and a line of
// status text.
#include "app/splash_dlg.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace {
constexpr unsigned kSplashTemplate = 222;
constexpr unsigned kSplashBitmap = 226;
constexpr unsigned kProgramIcon = 2;
constexpr int kTextX = 10;
constexpr int kTextY = 10;
}  // namespace

CQorSplashDlg::CQorSplashDlg(wxWindow* parent) {
    m_bitmap = platform::LoadResBitmap(kSplashBitmap);
    m_icon = platform::LoadResIcon(kProgramIcon);
    if (m_bitmap.IsOk()) {
        m_width = m_bitmap.GetWidth();
        m_height = m_bitmap.GetHeight();
    }
    const wxRect desk = wxDisplay(0u).GetGeometry();
    const wxPoint pos(desk.x + (desk.width - m_width) / 2, desk.y + (desk.height - m_height) / 2);
    // Painting everything ourselves; an erase would make each status update flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The size goes in at creation: GTK forgets a size set on a borderless window before it is
    // first shown.
    Create(parent, wxID_ANY, wxString(), pos, wxSize(m_width, m_height),
           wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
    SetFont(platform::TemplateFont(kSplashTemplate));
    SetMinClientSize(wxSize(m_width, m_height));
    Bind(wxEVT_PAINT, &CQorSplashDlg::OnPaint, this);
}

wxVisualAttributes CQorSplashDlg::GetDefaultAttributes() const {
    if (!m_defaultAttributes) m_defaultAttributes = wxDialog::GetDefaultAttributes();
    return *m_defaultAttributes;
}

wxRect CQorSplashDlg::StatusTextRect() {
    if (m_statusText.empty()) return wxRect(kTextX, kTextY, 0, 0);
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const wxSize ext = dc.GetTextExtent(platform::ToWx(m_statusText));
    return wxRect(wxPoint(kTextX, kTextY), ext);
}

void CQorSplashDlg::SetStatusText(const std::string& text) {
    m_statusText = text;
    const wxRect rect = StatusTextRect();
    // The old text must go too where the new one is shorter, or its tail would stay on screen.
    wxRect dirty = rect;
    if (!m_lastTextRect.IsEmpty()) dirty.Union(m_lastTextRect);
    m_lastTextRect = rect;
    if (dirty.IsEmpty()) return;
    RefreshRect(dirty, false);
    Update();
}

void CQorSplashDlg::Draw(wxDC& dc) {
    if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, 0, 0, true);
    if (m_icon.IsOk()) dc.DrawIcon(m_icon, 20, 20);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(platform::ToWx(m_statusText), kTextX, kTextY);
}

void CQorSplashDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}
