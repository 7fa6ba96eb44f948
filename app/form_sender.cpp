// The sending of forms: see form_sender.h.
#include "app/form_sender.h"

#include <wx/msgdlg.h>

#include "app/qor_file_input_dlg.h"
#include "base/app_services.h"
#include "base/url.h"
#include "net/doc_interfaces.h"
#include "net/doc_loader.h"
#include "platform/live_registry.h"
#include "platform/wx/wx_text.h"

namespace {

// Looked up afresh on every call, so no document pointer is kept between calls. Null means no
// frame, no document, or one that fails its tag check, and callers must test for it.
IDocument* MainDocument() {
    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    return platform::TagCheck(doc) ? doc : nullptr;
}

}  // namespace

CFormSender::CFormSender(std::function<CUrl*()> base,
                         std::function<wxWindow*(ControlHandle)> window, wxWindow* parent)
    : m_base(std::move(base)), m_window(std::move(window)), m_parent(parent) {}

std::string CFormSender::ResolveAction(const std::string& action) {
    // An unset callback counts as a page without a base: CUrl gets null either way.
    return CUrl(m_base ? m_base() : nullptr, action).m_url;
}

void CFormSender::LoadUrl(const std::string& url) {
    if (IDocument* main = MainDocument()) main->LoadURL(url);
}

void CFormSender::Post(const std::string& url, const std::string& contentType, const char* body,
                       std::size_t length, const std::string& shownBody) {
    IDocument* main = MainDocument();
    // StartPost is called on the concrete loader, hence the cast; with no main document or another
    // kind of loader the post is silently dropped.
    auto* loader = main ? dynamic_cast<CQorDocLoader*>(main->GetLoader()) : nullptr;
    if (loader) loader->StartPost(url, contentType, body, length, main->GetView(), main, shownBody);
}

void CFormSender::ShowMessage(const std::string& text) {
    // Modal: the call returns only once the user has closed the box.
    wxMessageBox(platform::ToWx(text), "Qornet", wxOK | wxICON_STOP, m_parent);
}

std::vector<std::string> CFormSender::FileNames(ControlHandle control) {
    auto* input = m_window ? dynamic_cast<CQorFileInputDlg*>(m_window(control)) : nullptr;
    return input ? input->FileNames() : std::vector<std::string>();
}
