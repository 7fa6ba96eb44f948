// The search bar: the prompt at the left, the input field over the rest of the width; Enter sends
// the encoded text to the search URL through the main document.
#include "app/search_bar.h"

#include <algorithm>

#include "app/html_doc.h"
#include "base/app_services.h"
#include "base/url_encode.h"
#include "net/doc_interfaces.h"
#include "platform/wx/font_pixel_height.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

CSearchEdit::CSearchEdit(wxWindow* parent, const wxFont& font)
    : wxTextCtrl(parent, kId, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_ENTER | wxBORDER_SUNKEN) {
    SetFont(font);
    Bind(wxEVT_TEXT_ENTER, &CSearchEdit::OnEnter, this);
}

// Enter acts only while the parent is a CSearchBar; under another parent the cast gives null and
// nothing is sent.
void CSearchEdit::OnEnter(wxCommandEvent&) {
    if (auto* bar = dynamic_cast<CSearchBar*>(GetParent())) bar->Submit();
}

CSearchBar::CSearchBar(wxWindow* parent) : wxPanel(parent, kTemplateId) {
    SetFont(platform::TemplateFont(kTemplateId));
    Bind(wxEVT_SIZE, &CSearchBar::OnSize, this);
}

// Builds the children on first need; m_edit is the marker, so later calls return at once. Show,
// SetPrompt and the two control getters all come through here.
void CSearchBar::EnsureControls() {
    if (m_edit) return;
    m_font = wxFont(wxFontInfo().FaceName("Arial").Family(wxFONTFAMILY_SWISS));
    platform::FitPixelHeight(m_font, 12);
    platform::CreateTemplateControls(this, kTemplateId);
    m_edit = new CSearchEdit(this, m_font);
    m_label = new wxStaticText(this, kLabelId, platform::ToWx(kDefaultPrompt));
    m_label->SetFont(m_font);
    // The template's height is too low for a toolkit text field; the bar grows to fit it.
    wxSize size = platform::TemplateSizeInPixels(this, kTemplateId);
    // Without a template size the height starts at 0, so the field's own height decides below.
    if (size == wxDefaultSize) size = wxSize(-1, 0);
    // The 8 extra pixels are the 4 above and 4 below the field that LayoutControls leaves.
    size.SetHeight(std::max(size.GetHeight(), m_edit->GetBestSize().GetHeight() + 8));
    SetMinSize(wxSize(-1, size.GetHeight()));
}

bool CSearchBar::Show(bool show) {
    if (show) EnsureControls();
    return wxPanel::Show(show);
}

// Never null: the const_cast lets a const getter create the controls on demand.
CSearchEdit* CSearchBar::GetEdit() const {
    const_cast<CSearchBar*>(this)->EnsureControls();
    return m_edit;
}

wxStaticText* CSearchBar::GetPromptLabel() const {
    const_cast<CSearchBar*>(this)->EnsureControls();
    return m_label;
}

void CSearchBar::SetPrompt(const std::string& prompt) {
    EnsureControls();
    m_label->SetLabelText(platform::ToWx(prompt));
    // The field starts where the prompt ends, so a new text moves it.
    LayoutControls();
}

// Creates nothing; before the label exists it returns the same default text the label will start
// with.
std::string CSearchBar::GetPrompt() const {
    return m_label ? platform::FromWx(m_label->GetLabelText()) : std::string(kDefaultPrompt);
}

std::string CSearchBar::BuildQueryUrl() const {
    const std::string text = m_edit ? platform::FromWx(m_edit->GetValue()) : std::string();
    return m_searchUrl + "?" + UrlEncodeField(text);
}

// Does nothing while there is no frame or no main document.
void CSearchBar::Submit() {
    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    if (doc) doc->LoadURL(BuildQueryUrl());
}

void CSearchBar::LayoutControls() {
    if (!m_edit) return;
    const wxSize client = GetClientSize();
    const int w = client.GetWidth();
    const int h = client.GetHeight();
    // With a prompt 60 wide in a 400 by 30 client area, the label spans x 10 to 74 and the field
    // 84 to 380, both 22 high. The clamps to 0 keep a tiny bar from giving negative sizes.
    const int cx = m_label->GetTextExtent(m_label->GetLabelText()).GetWidth();
    m_label->SetSize(10, 4, cx + 4, std::max(0, h - 8));
    m_edit->SetSize(cx + 24, 4, std::max(0, w - cx - 44), std::max(0, h - 8));
}

void CSearchBar::OnSize(wxSizeEvent& event) {
    // Lets wx's own size handling run as well.
    event.Skip();
    LayoutControls();
}
