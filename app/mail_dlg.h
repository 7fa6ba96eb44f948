// CMailDlg: the mail compose dialog "Mail senden" and the SMTP client it owns. One object is made
// at start-up and lives until exit; its window exists only while it runs, and its texts stay from
// one use to the next. mailto: links and the About box's "Mail an Author" fill in the recipient,
// run it, and send on OK.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "net/smtp_socket.h"

class wxWindow;
namespace platform {
class TemplateDialog;
}

class CMailDlg : public CSmtpStatusReporter {
public:
    // The sender is `email` as the caller read it at start-up; it stays for the whole run.
    explicit CMailDlg(std::string from);
    ~CMailDlg() override;
    CMailDlg(const CMailDlg&) = delete;
    CMailDlg& operator=(const CMailDlg&) = delete;

    // Runs the window modally over parent with the texts held; on OK takes the fields over and
    // returns true, on Cancel keeps the texts as they were and returns false.
    bool DoModal(wxWindow* parent);
    // The window while it runs, else null.
    platform::TemplateDialog* GetWindow() const { return m_window; }

    // "Zitieren": the text of the page the user works in, every line quoted with '>', replaces
    // the body (in the window when it runs). False, and nothing changes, when there is no text.
    bool OnQuote();
    // Starts sending the mail held to the MailServer setting's host; the dialogue goes on in the
    // socket's notifications. Returns 0.
    int SendMail();
    // The recipient filled in (control characters, '<' and '>' removed), the window run, and on
    // OK the mail sent: 1; 0 on Cancel.
    int ComposeTo(const std::string& to, wxWindow* parent);

    // Makes this dialog the one that mailto: links and the About box run, over the window that
    // parent gives when it runs; RemoveHooks undoes it.
    void InstallHooks(std::function<wxWindow*()> parent);
    static void RemoveHooks();

    CSmtpSocket& Socket() { return *m_socket; }

    // The own host name is shown in the dialog once it is known.
    void OwnHostNameFound(const std::string& name) override;

    // Windows-1252 texts of the fields; the body with the edit's LF line ends, or the CR LF of
    // a quoted page not yet shown.
    std::string m_body;
    std::string m_attachment;
    std::string m_from;
    std::string m_subject;
    std::string m_to;
    std::string m_ownHostName;

private:
    void ToWindow();
    void FromWindow();

    std::unique_ptr<CSmtpSocket> m_socket;
    platform::TemplateDialog* m_window = nullptr;
};
