// The About box, built from its dialog template; the background picture is stretched over the
// whole client area and the static texts are drawn white on it.
#include "app/about_dlg.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include "platform/wx/wx_text.h"

namespace {
constexpr unsigned kAboutTemplate = 200;
constexpr unsigned kAboutBitmap = 230;
constexpr unsigned kMailButton = 285;
constexpr unsigned kFirstField = 229;
}  // namespace

CAboutDlg::MailHook& CAboutDlg::Hook() {
    static MailHook hook;
    return hook;
}

void CAboutDlg::SetMailHook(MailHook hook) {
    Hook() = std::move(hook);
}

CAboutDlg::CAboutDlg(wxWindow* parent) : platform::TemplateDialog(parent, kAboutTemplate) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxBitmap bmp = platform::LoadResBitmap(kAboutBitmap);
    if (bmp.IsOk()) m_background = bmp.ConvertToImage();
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child)) child->SetForegroundColour(*wxWHITE);
    }
    if (wxWindow* mail = FindWindow(kMailButton)) {
        mail->Enable(static_cast<bool>(Hook()));
        mail->Bind(wxEVT_BUTTON, &CAboutDlg::OnMailToAuthor, this);
    }
    Bind(wxEVT_PAINT, &CAboutDlg::OnPaint, this);
    Bind(wxEVT_SIZE, &CAboutDlg::OnSize, this);
}

bool CAboutDlg::TransferDataToWindow() {
    const std::string* texts[] = {&m_version, &m_fileVersion, &m_maker, &m_date, &m_mail};
    for (unsigned i = 0; i < 5; ++i) {
        if (wxWindow* w = FindWindow(kFirstField + i)) w->SetLabel(platform::ToWx(*texts[i]));
    }
    return platform::TemplateDialog::TransferDataToWindow();
}

void CAboutDlg::OnSize(wxSizeEvent& event) {
    m_scaled = wxBitmap();
    Refresh(false);
    event.Skip();
}

void CAboutDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (!m_background.IsOk() || size.x <= 0 || size.y <= 0) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        return;
    }
    if (!m_scaled.IsOk() || m_scaled.GetSize() != size)
        m_scaled = wxBitmap(m_background.Scale(size.x, size.y, wxIMAGE_QUALITY_BILINEAR));
    dc.DrawBitmap(m_scaled, 0, 0, false);
}

void CAboutDlg::OnMailToAuthor(wxCommandEvent&) {
    if (Hook()) Hook()(m_mail);
}
