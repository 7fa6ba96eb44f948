// The Open-URL dialog, built from its dialog template; its one field is exchanged with m_url.
#include "app/open_url_dlg.h"

#include <wx/textctrl.h>

#include "platform/wx/wx_text.h"

namespace {
constexpr unsigned kOpenUrlTemplate = 204;
constexpr unsigned kUrlEdit = 225;
}  // namespace

COpenUrlDlg::COpenUrlDlg(wxWindow* parent) : platform::TemplateDialog(parent, kOpenUrlTemplate) {}

bool COpenUrlDlg::TransferDataToWindow() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kUrlEdit)))
        edit->ChangeValue(platform::ToWx(m_url));
    return platform::TemplateDialog::TransferDataToWindow();
}

bool COpenUrlDlg::TransferDataFromWindow() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kUrlEdit)))
        m_url = platform::FromWx(edit->GetValue());
    return platform::TemplateDialog::TransferDataFromWindow();
}
