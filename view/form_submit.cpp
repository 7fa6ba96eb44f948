// Form commands, queries and sending. Placeholders until submission is built: a command is
// taken when its sender has a record in a defined form, and nothing is sent.
#include "view/qor_forms.h"

bool CQorForms::OnFormCommand(std::uint32_t command, ControlHandle sender) {
    if ((command & 0xFFFF) != static_cast<std::uint32_t>(kFormControlId)) return false;
    auto lock = Lock();
    const CFormEl* el = FindElement(sender);
    return el && GetForm(el->m_formIndex);
}

std::string CQorForms::BuildFormQuery(ControlHandle clicked, int formIndex) {
    (void)clicked;
    (void)formIndex;
    return std::string();
}

void CQorForms::SubmitForm(const std::string& text, int formIndex) {
    (void)text;
    (void)formIndex;
}
