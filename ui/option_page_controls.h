// Small helpers the option pages share for their template controls, each looked up on its own
// page (the same id may stand for different controls on two pages).
#pragma once
#include <functional>

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "platform/wx/property_page.h"
#include "platform/wx/res_widgets.h"

namespace optpage {

// Checks the radio button id of page (wx unchecks the others of its group).
inline void CheckRadio(const platform::PropertyPage& page, unsigned id) {
    if (auto* radio = dynamic_cast<wxRadioButton*>(page.GetControl(id))) radio->SetValue(true);
}

inline bool IsRadioChecked(const platform::PropertyPage& page, unsigned id) {
    const auto* radio = dynamic_cast<const wxRadioButton*>(page.GetControl(id));
    return radio && radio->GetValue();
}

// Runs handler when the control id of page is clicked (button, check box or radio button).
inline void OnClick(const platform::PropertyPage& page, unsigned id,
                    std::function<void()> handler) {
    wxWindow* control = page.GetControl(id);
    if (!control) return;
    const auto run = [handler](wxCommandEvent&) { handler(); };
    if (dynamic_cast<wxRadioButton*>(control))
        control->Bind(wxEVT_RADIOBUTTON, run);
    else if (control->IsKindOf(wxCLASSINFO(wxCheckBox)))
        control->Bind(wxEVT_CHECKBOX, run);
    else
        control->Bind(wxEVT_BUTTON, run);
}

}  // namespace optpage
