// The mail compose dialog: its fields, "Zitieren" and the start of a send.
#include "app/mail_dlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/about_dlg.h"
#include "app/html_doc.h"
#include "app/main_frame.h"
#include "base/app_services.h"
#include "base/mem.h"
#include "base/settings.h"
#include "platform/live_registry.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace {
// These ids must match the dialog template. Where a control id does not, Control() yields null and
// that field is silently left out of both transfers.
constexpr unsigned kMailTemplate = 228;
constexpr unsigned kFromText = 277;
constexpr unsigned kToEdit = 278;
constexpr unsigned kSubjectEdit = 279;
constexpr unsigned kAttachmentEdit = 280;
constexpr unsigned kQuoteButton = 281;
constexpr unsigned kBodyEdit = 284;
constexpr unsigned kHostText = 290;

// Null when no window runs, the id is missing or the control has another type, so callers need one
// test for all three cases.
template <class T>
T* Control(const platform::TemplateDialog* window, unsigned id) {
    return window ? dynamic_cast<T*>(window->GetControl(id)) : nullptr;
}
}  // namespace

CMailDlg::CMailDlg(std::string from)
    : m_from(std::move(from)), m_socket(std::make_unique<CSmtpSocket>(this)) {}

CMailDlg::~CMailDlg() {
    // The socket reports to this object: it goes first.
    m_socket.reset();
}

void CMailDlg::ToWindow() {
    if (auto* t = Control<wxStaticText>(m_window, kFromText)) t->SetLabel(platform::ToWx(m_from));
    if (auto* t = Control<wxStaticText>(m_window, kHostText))
        t->SetLabel(platform::ToWx(m_ownHostName));
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing.
    if (auto* e = Control<wxTextCtrl>(m_window, kToEdit)) e->ChangeValue(platform::ToWx(m_to));
    if (auto* e = Control<wxTextCtrl>(m_window, kSubjectEdit))
        e->ChangeValue(platform::ToWx(m_subject));
    if (auto* e = Control<wxTextCtrl>(m_window, kAttachmentEdit))
        e->ChangeValue(platform::ToWx(m_attachment));
    if (auto* e = Control<wxTextCtrl>(m_window, kBodyEdit))
        e->ChangeValue(platform::ToWxEdit(m_body));
}

// Sender and host name are display only and are not read back. A field whose control is missing
// keeps its old text.
void CMailDlg::FromWindow() {
    if (auto* e = Control<wxTextCtrl>(m_window, kToEdit)) m_to = platform::FromWx(e->GetValue());
    if (auto* e = Control<wxTextCtrl>(m_window, kSubjectEdit))
        m_subject = platform::FromWx(e->GetValue());
    if (auto* e = Control<wxTextCtrl>(m_window, kAttachmentEdit))
        m_attachment = platform::FromWx(e->GetValue());
    if (auto* e = Control<wxTextCtrl>(m_window, kBodyEdit))
        m_body = platform::FromWx(e->GetValue());
}

bool CMailDlg::DoModal(wxWindow* parent) {
    // A second window would overwrite m_window while the first still runs. The caller sees the
    // same false as for Cancel and sends nothing.
    if (m_window) return false;  // already running
    platform::TemplateDialog window(parent, kMailTemplate);
    // Set before ToWindow, which finds the controls through this pointer.
    m_window = &window;
    if (wxWindow* quote = window.GetControl(kQuoteButton))
        quote->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnQuote(); });
    ToWindow();
    if (auto* e = Control<wxTextCtrl>(m_window, kToEdit)) e->SetFocus();
    const bool ok = window.ShowModal() == wxID_OK;
    if (ok) FromWindow();
    // The window is a local that dies on return. Cleared after FromWindow, which still needs it,
    // so that a later host name or quote does not touch a dead window.
    m_window = nullptr;
    return ok;
}

// For example, an export of "a", CR LF, ">b" becomes ">a", CR LF, ">b" in m_body.
bool CMailDlg::OnQuote() {
    auto* frame = dynamic_cast<CMainFrame*>(Services().frame);
    CQorHtmlDoc* doc = frame ? frame->SaveAsDocument() : nullptr;
    if (!platform::TagCheck(doc)) return false;
    char* text = nullptr;
    long length = 0;
    if (!doc->ExportDocumentText(&text, &length, true)) return false;
    // The export quotes the lines after each break; the first line is quoted here.
    m_body = ">" + std::string(text, static_cast<std::size_t>(length));
    // The exported buffer belongs to the caller; the string above has already copied it.
    MemFree(text);
    if (auto* e = Control<wxTextCtrl>(m_window, kBodyEdit))
        e->ChangeValue(platform::ToWxEdit(m_body));
    return true;
}

// Works from the members, not the controls, so FromWindow must have run first. The result says
// nothing about delivery.
int CMailDlg::SendMail() {
    CSmtpMail mail;
    mail.server = SettingString("MailServer");
    mail.from = m_from;
    mail.to = m_to;
    mail.subject = m_subject;
    mail.body = m_body;
    mail.myName = SettingString("MyName");
    // Must come before StartMail, so that the name is in place when the sending begins.
    if (!m_ownHostName.empty()) m_socket->SetOwnHostName(m_ownHostName);
    m_socket->StartMail(mail);
    return 0;
}

void CMailDlg::OwnHostNameFound(const std::string& name) {
    m_ownHostName = name;
    if (auto* t = Control<wxStaticText>(m_window, kHostText)) t->SetLabel(platform::ToWx(name));
}

int CMailDlg::ComposeTo(const std::string& to, wxWindow* parent) {
    // A page's mailto: link may hold line breaks; they must not reach the field, nor the wire.
    m_to = CleanMailField(to, true);
    // On Cancel the new recipient stays in m_to until the next call replaces it.
    if (!DoModal(parent)) return 0;
    SendMail();
    return 1;
}

// Both hooks capture this object, so they must be removed before it is destroyed. The parent is
// asked for at each use, not now.
void CMailDlg::InstallHooks(std::function<wxWindow*()> parent) {
    CQorHtmlDoc::SetMailHook([this, parent](const std::string& to) {
        return ComposeTo(to, parent ? parent() : nullptr);
    });
    CAboutDlg::SetMailHook(
        [this, parent](const std::string& to) { ComposeTo(to, parent ? parent() : nullptr); });
}

void CMailDlg::RemoveHooks() {
    CQorHtmlDoc::SetMailHook(nullptr);
    CAboutDlg::SetMailHook(nullptr);
}
