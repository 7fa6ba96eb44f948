// The file-input control of a form (INPUT TYPE=FILE): a small child panel of the view, made from
// dialog template 250, with a combo box holding the files to send (typed, chosen with "Browse ..",
// or dropped on it) and the browse button. A form reset empties the list.
#pragma once
#include <wx/panel.h>

#include <string>
#include <vector>

#include "platform/message_bus.h"

class wxComboBox;
class wxCommandEvent;

class CQorFileInputDlg : public wxPanel, public platform::MessageTarget {
public:
    // Dialog template and the ids of its controls.
    static constexpr unsigned kTemplateId = 250;
    static constexpr unsigned kBrowseId = 311;
    static constexpr unsigned kComboId = 312;

    // A hidden child of parent with the given window id; it accepts dropped files.
    CQorFileInputDlg(wxWindow* parent, int id);

    // Sorts the name into the list (an equal name is not added twice) and makes the first item
    // the current one.
    void AddFileName(const std::string& name);
    // The file names in list order (the typed text too, once it is in the list).
    std::vector<std::string> FileNames() const;
    // The text of the combo box's field.
    std::string Text() const;
    // The form was reset: the list and the field are emptied.
    void OnFromFileReset();
    // The field's text, as a form reads a control's text.
    wxString GetLabel() const override;
    // WM_QOR_FROMFILE_RESET.
    platform::LResult OnMessage(const platform::Message& msg) override;

    // The handlers, public for the tests that drive them as the toolkit would.
    void OnBrowse(wxCommandEvent& event);
    void OnSelEndOk(wxCommandEvent& event);
    void OnDropDown(wxCommandEvent& event);
    void OnDropFiles(const std::vector<std::string>& files);

private:
    // The typed text joins the list when it is not empty and not yet there.
    void TakeTypedText();
    // Sorted insertion (wx refuses inserts into a sorted combo box, so the list is kept unsorted
    // and ordered here); the index the name went to, or its index when it was there.
    int InsertSorted(const std::string& name);

    wxComboBox* m_combo = nullptr;
};
