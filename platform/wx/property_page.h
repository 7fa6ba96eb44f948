// Pages of a tabbed settings sheet, each one made from a dialog template, and a bare sheet that
// hosts them. A page object exists before its window: the sheet makes the window when the page's
// tab is first shown, so a page that was never looked at still takes part in the sheet's OK with
// the values it loaded.
#pragma once
#include <wx/dialog.h>
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <string>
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

    // Checks the page's values before any page's OnOK runs, and when the page is left for another
    // tab. The default takes the controls' values by the data exchange (when the page was shown)
    // and accepts unless an exchange refused a value. A page that refuses returns false with a
    // German text that names the accepted range in *message (and may name the control that holds
    // the value in *controlId); the sheet then shows that page and the text, and writes nothing.
    virtual bool CheckValues(std::string* message, unsigned* controlId);

protected:
    // Fills the controls after the window was made; the default runs the data exchange to the
    // controls.
    virtual void OnInitDialog();
    // Moves values between the page's members and its controls: save true takes them from the
    // controls. Runs only while the window exists; the default has nothing to move.
    virtual void DoDataExchange(bool save);

    // Data exchange of one control by its resource id (nothing when the control is missing).
    // save true reads the control into value, else shows value in it. A text that is not a
    // number, or a number outside min..max, is refused: value stays, and the refusal is kept for
    // CheckValues. Check boxes give 0 or 1.
    void ExchangeText(bool save, unsigned id, std::string& value);
    void ExchangeInt(bool save, unsigned id, int& value, long long min = INT32_MIN,
                     long long max = INT32_MAX);
    void ExchangeUInt(bool save, unsigned id, unsigned& value, long long min = 0,
                      long long max = UINT32_MAX);
    void ExchangeCheck(bool save, unsigned id, int& value);
    // Keeps the first refusal of the running exchange.
    void Refuse(unsigned id, const std::string& message);

private:
    bool ExchangeNumber(bool save, unsigned id, long long& value, long long min, long long max,
                        bool isSigned);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    unsigned m_templateId;
    bool m_shown = false;
    std::string m_refusal;  // empty: nothing refused by the last exchange
    unsigned m_refusedId = 0;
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
    // OnOK of every page, in tab order or in the order given by SetAcceptOrder.
    void Accept();
    // The tab indices in the order in which Accept runs the pages' OnOK; tabs not named run
    // after them in tab order.
    void SetAcceptOrder(std::vector<int> order) { m_acceptOrder = std::move(order); }
    // CheckValues of every page in tab order; at the first refusal that page is shown with its
    // message and false is returned. Then nothing has been accepted.
    bool CheckAll();
    // What the OK button does: CheckAll, then Accept and close with wxID_OK. False (the sheet
    // stays open) when a value was refused.
    bool TryAccept();
    // How a refusal is shown; empty: the toolkit's message box over the sheet.
    void SetMessageHook(std::function<void(const std::string& text)> hook) {
        m_messageHook = std::move(hook);
    }

private:
    void EnsureShown(int n);
    void ShowRefusal(int n, const std::string& message, unsigned controlId);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnOkButton(wxCommandEvent& event);

    wxNotebook* m_book = nullptr;
    std::vector<PropertyPage*> m_pages;
    std::vector<wxPanel*> m_holders;  // one per tab; a page's window becomes its child
    std::vector<int> m_acceptOrder;
    std::function<void(const std::string&)> m_messageHook;
};

}  // namespace platform
