// How the forms of a view leave the program: a GET through the main document's navigation, a
// POST on the main document's loader, and the message box of a form that is not sent. ACTION is
// relative to the page that holds the form (its BASE, else its own address), which in a frame is
// not the main document's.
#pragma once
#include <functional>
#include <string>

#include "view/form_submit.h"

class CUrl;
class wxWindow;

class CFormSender : public IFormSender, public IFileInputList {
public:
    // base gives the form's page's base address (null when there is none); window gives the
    // window of a form control (null when gone); parent owns the message box.
    CFormSender(std::function<CUrl*()> base, std::function<wxWindow*(ControlHandle)> window,
                wxWindow* parent);

    std::string ResolveAction(const std::string& action) override;
    void LoadUrl(const std::string& url) override;
    void Post(const std::string& url, const std::string& contentType, const char* body,
              std::size_t length, const std::string& shownBody) override;
    void ShowMessage(const std::string& text) override;
    // The list of a file-input control (CQorFileInputDlg).
    std::vector<std::string> FileNames(ControlHandle control) override;

private:
    std::function<CUrl*()> m_base;
    std::function<wxWindow*(ControlHandle)> m_window;
    wxWindow* m_parent;
};
