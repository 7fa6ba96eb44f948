// The credentials dialog, built from its dialog template, and the store's prompts on the toolkit.
#include "app/auth_dialog.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "platform/wx/wx_text.h"

CAuthDialog::CAuthDialog(wxWindow* parent) : platform::TemplateDialog(parent, kTemplateId) {}

CAuthDialog::~CAuthDialog() {
    std::fill(m_password.begin(), m_password.end(), '\0');
}

bool CAuthDialog::TransferDataToWindow() {
    if (wxWindow* prompt = GetControl(kPromptId)) prompt->SetLabel(platform::ToWx(m_prompt));
    // ChangeValue, unlike SetValue, sends no text event. A control that is missing or of another
    // type is passed over, since dynamic_cast of a null pointer gives null.
    if (auto* user = dynamic_cast<wxTextCtrl*>(GetControl(kUserId)))
        user->ChangeValue(platform::ToWx(m_user));
    if (auto* password = dynamic_cast<wxTextCtrl*>(GetControl(kPasswordId)))
        password->ChangeValue(platform::ToWx(m_password));
    return platform::TemplateDialog::TransferDataToWindow();
}

// Replaces m_user and m_password with what was typed; a member whose field is not found keeps its
// value.
bool CAuthDialog::TransferDataFromWindow() {
    if (auto* user = dynamic_cast<wxTextCtrl*>(GetControl(kUserId)))
        m_user = platform::FromWx(user->GetValue());
    if (auto* password = dynamic_cast<wxTextCtrl*>(GetControl(kPasswordId)))
        m_password = platform::FromWx(password->GetValue());
    return platform::TemplateDialog::TransferDataFromWindow();
}

namespace {
// The window the boxes belong to is looked up when they open: the main frame may have gone.
wxWindow* Owner() {
    // Without an application object the boxes open with no parent.
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}
}  // namespace

CAuthPrompts ToolkitAuthPrompts() {
    CAuthPrompts prompts;
    prompts.askCredentials = [](const std::string& prompt, std::string& user,
                                std::string& password) {
        // Just the prompt is handed in, so the name and password fields open empty whatever the
        // caller's strings hold.
        CAuthDialog dialog(Owner());
        dialog.m_prompt = prompt;
        // On any result but OK the caller's strings stay untouched; after OK they are taken from
        // the members that TransferDataFromWindow filled.
        if (dialog.ShowModal() != wxID_OK) return false;
        user = dialog.m_user;
        password = dialog.m_password;
        return true;
    };
    prompts.message = [](const std::string& text) {
        wxMessageBox(platform::ToWx(text), "Qornet", wxOK | wxICON_EXCLAMATION, Owner());
    };
    prompts.askYesNo = [](const std::string& text) {
        // Any answer but Yes, including a closed box, counts as No.
        return wxMessageBox(platform::ToWx(text), "Qornet", wxYES_NO | wxICON_QUESTION, Owner()) ==
               wxYES;
    };
    return prompts;
}
