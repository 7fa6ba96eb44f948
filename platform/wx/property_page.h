// Pages of a tabbed settings sheet, each one made from a dialog template, and a bare sheet that
// hosts them. A page object exists before its window: the sheet makes the window when the page's
// tab is first shown, so a page that was never looked at still takes part in the sheet's OK with
// the values it loaded.
#pragma once
#include <wx/dialog.h>
#include <wx/panel.h>

#include <vector>

class wxNotebook;
class wxBookCtrlEvent;

namespace platform {

class PropertyPage : public wxPanel {
public:
    explicit PropertyPage(unsigned templateId);
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    unsigned GetTemplateId() const { return m_templateId; }
    // The template's caption: the text of the page's tab.
    wxString GetCaption() const;

    // Makes the page's window as a child of parent from the template (the template's font and
    // size), then runs OnInitDialog. False when the template is missing or the window exists.
    bool CreatePage(wxWindow* parent);
    // True once the window was made: only then do the controls hold anything to take over.
    bool WasShown() const { return m_shown; }
    // The control with the given resource id, or null (also before the window exists).
    wxWindow* GetControl(unsigned resId) const;

    // The sheet's OK, for every page whether shown or not. The default takes the controls' values
    // by the data exchange when the page was shown.
    virtual void OnOK();

protected:
    // Fills the controls after the window was made; the default runs the data exchange to the
    // controls.
    virtual void OnInitDialog();
    // Moves values between the page's members and its controls: save true takes them from the
    // controls. Runs only while the window exists; the default has nothing to move.
    virtual void DoDataExchange(bool save);

private:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    unsigned m_templateId;
    bool m_shown = false;
};

// A dialog with one tab per page and OK and Cancel. The sheet owns the pages added to it.
class PropertySheet : public wxDialog {
public:
    PropertySheet(wxWindow* parent, const wxString& caption);
    ~PropertySheet() override;

    // Adds a tab for the page; the first page added gets its window at once, the others when
    // their tab is selected.
    void AddPage(PropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* GetPage(int n) const;
    // Selects tab n, making its page's window when it has none.
    void SetActivePage(int n);
    // OnOK of every page in tab order (what the OK button does before it closes the sheet).
    void Accept();

private:
    void EnsureShown(int n);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnOkButton(wxCommandEvent& event);

    wxNotebook* m_book = nullptr;
    std::vector<PropertyPage*> m_pages;
    std::vector<wxPanel*> m_holders;  // one per tab; a page's window becomes its child
};

}  // namespace platform
