// The dialog in which the user types an address to open.
#pragma once
#include <string>

#include "platform/wx/res_widgets.h"

class COpenUrlDlg : public platform::TemplateDialog {
public:
    explicit COpenUrlDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The address, Windows-1252; taken over from the field when the dialog closes with OK.
    std::string m_url;
};
