#include "platform/wx/property_page.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace platform {

PropertyPage::PropertyPage(unsigned templateId) : m_templateId(templateId) {}

wxString PropertyPage::GetCaption() const {
    auto t = ResourceStore::Instance().GetDialog(m_templateId);
    return t ? ToWx(t->caption) : wxString();
}

bool PropertyPage::CreatePage(wxWindow* parent) {
    if (m_shown || !ResourceStore::Instance().GetDialog(m_templateId)) return false;
    if (!wxPanel::Create(parent, wxID_ANY)) return false;
    SetFont(TemplateFont(m_templateId));
    CreateTemplateControls(this, m_templateId);
    const wxSize size = TemplateSizeInPixels(this, m_templateId);
    SetMinSize(size);
    SetSize(size);
    m_shown = true;
    OnInitDialog();
    return true;
}

wxWindow* PropertyPage::GetControl(unsigned resId) const {
    return m_shown ? FindWindow(WxIdFromResId(resId)) : nullptr;
}

void PropertyPage::OnOK() {
    if (m_shown) DoDataExchange(true);
}

void PropertyPage::OnInitDialog() {
    if (m_shown) DoDataExchange(false);
}

void PropertyPage::DoDataExchange(bool) {}

bool PropertyPage::TransferDataToWindow() {
    if (m_shown) DoDataExchange(false);
    return true;
}

bool PropertyPage::TransferDataFromWindow() {
    if (m_shown) DoDataExchange(true);
    return true;
}

PropertySheet::PropertySheet(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_book = new wxNotebook(this, wxID_ANY);
    top->Add(m_book, 1, wxEXPAND | wxALL, 6);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizer(top);
    m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &PropertySheet::OnPageChanged, this);
    Bind(wxEVT_BUTTON, &PropertySheet::OnOkButton, this, wxID_OK);
}

PropertySheet::~PropertySheet() {
    // A page with a window is a child of its tab and goes with the sheet's windows; the others
    // are plain objects that the sheet owns.
    for (PropertyPage* page : m_pages) {
        if (!page->WasShown()) delete page;
    }
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page) return;
    auto* holder = new wxPanel(m_book, wxID_ANY);
    holder->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pages.push_back(page);
    m_holders.push_back(holder);
    m_book->AddPage(holder, page->GetCaption(), false);
    if (m_pages.size() == 1) EnsureShown(0);
    Fit();
}

PropertyPage* PropertySheet::GetPage(int n) const {
    return n >= 0 && n < GetPageCount() ? m_pages[static_cast<std::size_t>(n)] : nullptr;
}

void PropertySheet::SetActivePage(int n) {
    if (!GetPage(n)) return;
    EnsureShown(n);
    m_book->ChangeSelection(static_cast<std::size_t>(n));
}

void PropertySheet::EnsureShown(int n) {
    PropertyPage* page = GetPage(n);
    if (!page || page->WasShown()) return;
    wxPanel* holder = m_holders[static_cast<std::size_t>(n)];
    if (page->CreatePage(holder)) {
        holder->GetSizer()->Add(page, 1, wxEXPAND);
        holder->Layout();
        Fit();
    }
}

void PropertySheet::Accept() {
    for (PropertyPage* page : m_pages) page->OnOK();
}

void PropertySheet::OnPageChanged(wxBookCtrlEvent& event) {
    EnsureShown(event.GetSelection());
    event.Skip();
}

void PropertySheet::OnOkButton(wxCommandEvent&) {
    Accept();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

}  // namespace platform
