// The dialog that asks for the user name and password of a protected realm.
#pragma once
#include <string>

#include "platform/wx/res_widgets.h"

#include "net/auth_manager.h"

class CAuthDialog : public platform::TemplateDialog {
public:
    static constexpr unsigned kTemplateId = 247;
    static constexpr unsigned kPromptId = 308;
    static constexpr unsigned kUserId = 309;
    static constexpr unsigned kPasswordId = 310;

    explicit CAuthDialog(wxWindow* parent);
    ~CAuthDialog() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Windows-1252, exchanged with the fields when the dialog opens and when it closes with OK.
    std::string m_prompt;
    std::string m_user;
    std::string m_password;
};

// The store's questions through this dialog and the toolkit's message boxes, owned by the
// application's top window.
CAuthPrompts ToolkitAuthPrompts();
