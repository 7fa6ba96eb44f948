// The raw-request window: its fields, the raw contact and the typed request on the main
// document's loader.
#include "app/raw_request_dlg.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/html_doc.h"
#include "net/doc_loader.h"
#include "platform/live_registry.h"
#include "platform/wx/wx_text.h"

namespace {
constexpr unsigned kRawTemplate = 232;
constexpr unsigned kServerEdit = 300;
constexpr unsigned kPortEdit = 301;
constexpr unsigned kRequestEdit = 302;
constexpr unsigned kContactButton = 303;
constexpr unsigned kSendButton = 304;
constexpr std::size_t kShownRequestMax = 2048;

CRawRequestDlg* g_current = nullptr;

wxTextCtrl* Edit(const platform::TemplateDialog* dlg, unsigned id) {
    return dynamic_cast<wxTextCtrl*>(dlg->GetControl(id));
}

// The port as typed: a decimal number from 1 to 65535, else 0.
int ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return 0;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : 0;
}
}  // namespace

CRawRequestDlg::CRawRequestDlg(wxWindow* parent, CQorHtmlDoc* mainDocument)
    : platform::TemplateDialog(parent, kRawTemplate), m_document(mainDocument) {
    g_current = this;
    m_request = GetLastDocumentRequest().substr(0, kShownRequestMax);
    if (platform::TagCheck(m_document)) {
        int port = 80;
        m_server = m_document->GetUrlObject()->GetHostPort(&port);
        m_port = std::to_string(port);
    }
    if (wxWindow* b = GetControl(kContactButton))
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnContact(); });
    if (wxWindow* b = GetControl(kSendButton))
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendRequest(); });
    // Escape takes the affirmative button ("Schließen"), as the window has no Cancel button.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnOK(); });
    TransferDataToWindow();
    Show();
}

CRawRequestDlg::~CRawRequestDlg() {
    if (g_current == this) g_current = nullptr;
}

CRawRequestDlg* CRawRequestDlg::Current() {
    return g_current;
}

CQorDocLoader* CRawRequestDlg::Loader() const {
    if (!platform::TagCheck(m_document)) return nullptr;
    auto* loader = dynamic_cast<CQorDocLoader*>(m_document->GetLoader());
    return platform::TagCheck(loader) ? loader : nullptr;
}

bool CRawRequestDlg::TransferDataToWindow() {
    if (wxTextCtrl* e = Edit(this, kRequestEdit)) e->ChangeValue(platform::ToWxEdit(m_request));
    if (wxTextCtrl* e = Edit(this, kServerEdit)) e->ChangeValue(platform::ToWx(m_server));
    if (wxTextCtrl* e = Edit(this, kPortEdit)) e->ChangeValue(platform::ToWx(m_port));
    return true;
}

bool CRawRequestDlg::TransferDataFromWindow() {
    if (wxTextCtrl* e = Edit(this, kRequestEdit)) m_request = platform::FromWxEdit(e->GetValue());
    if (wxTextCtrl* e = Edit(this, kServerEdit)) m_server = platform::FromWx(e->GetValue());
    if (wxTextCtrl* e = Edit(this, kPortEdit)) m_port = platform::FromWx(e->GetValue());
    return true;
}

bool CRawRequestDlg::OnContact() {
    // The server the user typed is the one contacted, not the one the window opened with.
    TransferDataFromWindow();
    const int port = ParsePort(m_port);
    CQorDocLoader* loader = Loader();
    if (port == 0 || m_server.empty() || !loader) {
        wxBell();
        return false;
    }
    // The answer goes into the main document and its view like any load of it. The start ends
    // an earlier load first, and that end switches raw mode off, so raw mode is set after it;
    // the connection is reported only later, from the event loop, and composes nothing then.
    loader->StartDocumentLoad("http://" + m_server + ":" + std::to_string(port) + "/", m_document,
                              m_document->GetView());
    if (!loader->IsBusy()) return false;
    loader->SetRawMode(true);
    return true;
}

void CRawRequestDlg::OnSendRequest() {
    TransferDataFromWindow();
    if (CQorDocLoader* loader = Loader()) loader->SendRaw(m_request);
}

void CRawRequestDlg::OnOK() {
    if (m_closing) return;
    m_closing = true;
    if (CQorDocLoader* loader = Loader()) loader->SetRawMode(false);
    Hide();
    if (g_current == this) g_current = nullptr;
    Destroy();
}
