// The About box: program and file version, maker, build date and mail address over the About
// picture, with a button that writes a mail to the authors.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "image/dib_types.h"

#include "platform/wx/res_widgets.h"

class CAboutDlg : public platform::TemplateDialog {
public:
    using MailHook = std::function<void(const std::string& addr)>;

    explicit CAboutDlg(wxWindow* parent);

    // Runs the application's mail dialog for the given recipient. Set once by the application;
    // while it is not set, "Mail an Author" is disabled.
    static void SetMailHook(MailHook hook);

    bool TransferDataToWindow() override;

    // The About picture stretched over a client area of that size through the masked drawing,
    // as the dialog paints it; an invalid bitmap when there is no picture.
    wxBitmap RenderBackground(const wxSize& size) const;

    // Windows-1252 texts of the fields 229 to 233.
    std::string m_version = "1.0.009";
    std::string m_fileVersion = "1.0.001";
    std::string m_maker = "Qornet-Team";
    std::string m_date = "Oct 27 1995";
    std::string m_mail = "qornet@localhost";

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMailToAuthor(wxCommandEvent& event);

    static MailHook& Hook();

    // Bitmap 230 as the device bitmap the masked drawing takes, and its last stretch.
    DeviceBitmapPtr m_background;
    wxBitmap m_scaled;
};
