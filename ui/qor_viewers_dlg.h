// The "Viewer" page of the options sheet: edits a copy of the viewer table; the sheet's OK writes
// it to the settings file and reloads the application's table from there.
#pragma once
#include <string>

#include "platform/wx/property_page.h"
#include "ui/viewer_table.h"

class wxComboBox;
class wxTextCtrl;

constexpr unsigned kViewersPageTemplate = 257;
constexpr unsigned kViewerTypeCombo = 328;
constexpr unsigned kViewerSuffixEdit = 329;
constexpr unsigned kViewerCommandEdit = 330;
constexpr unsigned kViewerBrowseButton = 331;
constexpr unsigned kViewerSetButton = 332;
constexpr unsigned kViewerDeleteButton = 333;

class CQorViewersDlg : public platform::PropertyPage {
public:
    // Loads the page's own table from the settings file.
    CQorViewersDlg();

    // Shows the entry of the combo box's selected line (the first when none) in the controls.
    void OnSelChangeType();
    // Asks for a program and puts its path into the command field.
    void OnBrowse();
    // Takes the controls' texts into the entry of the typed type: the line that already names
    // it (letter case ignored), else a new line and entry at the selection (0 when none). An
    // empty type is not taken.
    void OnSet();
    // Removes the selected line and its entry, then shows the first line.
    void OnDelete();
    // Takes the controls' texts when the page was shown, rewrites both settings sections from
    // the page's table and reloads the application's table in place.
    void OnOK() override;

    const CViewerTable& GetTable() const { return m_table; }
    // False when a write of the last OnOK failed.
    bool LastWriteSucceeded() const { return m_written; }

    // The command-field text for a chosen program: quoted (with \" for a quote in it) when it
    // holds a blank, tab or quote, so that the viewer start keeps it as one argument.
    static std::string QuoteProgramPath(const std::string& path);

protected:
    void OnInitDialog() override;

private:
    wxComboBox* Combo() const;
    wxTextCtrl* Edit(unsigned id) const;
    int SelectionOrFirst() const;

    CViewerTable m_table;
    bool m_written = true;
};
