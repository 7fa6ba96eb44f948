/*
 * Keeps the combo box and m_table in step: line i of one is entry i of the other, so insertions
 * and removals are made in both. OnInitDialog fills the box and connects the controls,
 * OnSelChangeType shows an entry, and OnSet and OnDelete change the table. The application's own
 * table is not touched until OnOK has written m_table and calls Reload.
 */
#include "ui/qor_viewers_dlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include "base/app_services.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

CQorViewersDlg::CQorViewersDlg() : PropertyPage(kViewersPageTemplate) {}

wxComboBox* CQorViewersDlg::Combo() const {
    return dynamic_cast<wxComboBox*>(GetControl(kViewerTypeCombo));
}

wxTextCtrl* CQorViewersDlg::Edit(unsigned id) const {
    return dynamic_cast<wxTextCtrl*>(GetControl(id));
}

// Gives 0 for an empty box too, so the result need not be the index of an existing entry.
int CQorViewersDlg::SelectionOrFirst() const {
    const wxComboBox* combo = Combo();
    const int sel = combo ? combo->GetSelection() : wxNOT_FOUND;
    return sel == wxNOT_FOUND ? 0 : sel;
}

void CQorViewersDlg::OnInitDialog() {
    PropertyPage::OnInitDialog();
    wxComboBox* combo = Combo();
    if (!combo) return;
    for (int i = 0; i < m_table.GetCount(); ++i) combo->Append(platform::ToWx(m_table.GetType(i)));
    if (combo->GetCount() > 0) combo->SetSelection(0);
    // SetSelection sends no event, so the first entry has to be shown by a direct call.
    OnSelChangeType();

    combo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelChangeType(); });
    const auto bindButton = [this](unsigned id, void (CQorViewersDlg::*handler)()) {
        if (wxWindow* b = GetControl(id))
            b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    bindButton(kViewerBrowseButton, &CQorViewersDlg::OnBrowse);
    bindButton(kViewerSetButton, &CQorViewersDlg::OnSet);
    bindButton(kViewerDeleteButton, &CQorViewersDlg::OnDelete);
}

void CQorViewersDlg::OnSelChangeType() {
    wxComboBox* combo = Combo();
    wxTextCtrl* suffix = Edit(kViewerSuffixEdit);
    wxTextCtrl* command = Edit(kViewerCommandEdit);
    if (!combo || !suffix || !command) return;
    const int i = SelectionOrFirst();
    // ChangeValue sets the texts without sending change events, unlike SetValue.
    combo->ChangeValue(platform::ToWx(m_table.GetType(i)));
    suffix->ChangeValue(platform::ToWx(m_table.GetSuffix(i)));
    command->ChangeValue(platform::ToWx(m_table.GetCommand(i)));
}

std::string CQorViewersDlg::QuoteProgramPath(const std::string& path) {
    // A path without blank, tab or quote is returned unchanged, such as /opt/view. /opt/my app
    // becomes "/opt/my app", and /opt/a"b becomes "/opt/a\"b".
    if (path.find_first_of(" \t\"") == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

void CQorViewersDlg::OnBrowse() {
    wxTextCtrl* command = Edit(kViewerCommandEdit);
    if (!command) return;
    // Programs on this system carry no suffix of their own, so every file is offered.
    wxFileDialog dlg(this, wxString(), wxString(), wxString(), "*",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    command->ChangeValue(platform::ToWx(QuoteProgramPath(platform::FromWx(dlg.GetPath()))));
}

void CQorViewersDlg::OnSet() {
    wxComboBox* combo = Combo();
    wxTextCtrl* suffix = Edit(kViewerSuffixEdit);
    wxTextCtrl* command = Edit(kViewerCommandEdit);
    if (!combo || !suffix || !command) return;
    const wxString text = combo->GetValue();
    // An entry without a type would be written as an empty key that claims every load without
    // a content type.
    if (text.empty()) return;
    int i = combo->FindString(text, false);
    if (i == wxNOT_FOUND) {
        i = std::min(SelectionOrFirst(), m_table.GetCount());
        combo->Insert(text, static_cast<unsigned>(i));
        m_table.InsertAt(i);
    } else {
        // The search ignores letter case, so the line is rewritten to show the type as it was
        // typed now.
        combo->SetString(static_cast<unsigned>(i), text);
    }
    m_table.SetType(i, platform::FromWx(text));
    m_table.SetSuffix(i, platform::FromWx(suffix->GetValue()));
    m_table.SetCommand(i, platform::FromWx(command->GetValue()));
    combo->SetSelection(i);
}

void CQorViewersDlg::OnDelete() {
    wxComboBox* combo = Combo();
    if (!combo) return;
    // Reads the selection directly instead of through SelectionOrFirst, so that nothing is removed
    // when no line is selected.
    const int i = combo->GetSelection();
    if (i == wxNOT_FOUND) return;
    combo->Delete(static_cast<unsigned>(i));
    m_table.RemoveAt(i);
    if (combo->GetCount() > 0) combo->SetSelection(0);
    // Refreshes all three fields, which would otherwise still show the removed entry.
    OnSelChangeType();
}

void CQorViewersDlg::OnOK() {
    PropertyPage::OnOK();
    // Saves texts that were typed without pressing the set button. A page that was never shown
    // skips this and its table is written as loaded.
    if (WasShown()) OnSet();
    m_written = m_table.WriteAll();
    // Must follow WriteAll, because Reload reads the entries back from the settings file.
    if (CViewerTable* app = Services().viewers) app->Reload();
}
