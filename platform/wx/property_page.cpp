/*
 * Builds property pages from the dialog templates of the resource store and shows them as the tabs
 * of one dialog. A page's controls are created when its tab first comes to the front; until then
 * the page has no window and its data exchange is skipped. One exchange routine per page moves
 * values both ways, and a bad entry found while saving is noted as a refusal. The sheet looks for
 * refusals when a tab is left and again on OK, where every page must pass before the pages are
 * told to accept.
 */
#include "platform/wx/property_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace platform {

// Stores the id alone; the panel's window comes later, in CreatePage.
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
    // Must be set before OnInitDialog: while it is false, GetControl returns null and the first
    // exchange is skipped, so the controls would stay unfilled.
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

// True moves values from the controls to the variables, false the other way. The base moves
// nothing, so such a page passes CheckValues.
void PropertyPage::DoDataExchange(bool) {}

// Runs a saving exchange and reports the refusal it left behind. Fields that passed have already
// been written to their variables, even when another field is refused. The outputs are set only on
// failure.
bool PropertyPage::CheckValues(std::string* message, unsigned* controlId) {
    m_refusal.clear();
    m_refusedId = 0;
    if (m_shown) DoDataExchange(true);
    if (m_refusal.empty()) return true;
    if (message) *message = m_refusal;
    if (controlId) *controlId = m_refusedId;
    return false;
}

// The first refusal of an exchange wins, so message and focus belong to the same field. The
// message must not be empty, because an empty one counts as no refusal.
void PropertyPage::Refuse(unsigned id, const std::string& message) {
    if (!m_refusal.empty()) return;
    m_refusal = message;
    m_refusedId = id;
}

void PropertyPage::ExchangeText(bool save, unsigned id, std::string& value) {
    auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(id));
    if (!edit) return;
    // ChangeValue, unlike SetValue, sends no text event, so filling the page does not look like
    // typing.
    if (save)
        value = FromWx(edit->GetValue());
    else
        edit->ChangeValue(ToWx(value));
}

void PropertyPage::ExchangeCheck(bool save, unsigned id, int& value) {
    auto* box = dynamic_cast<wxCheckBox*>(GetControl(id));
    if (!box) return;
    if (save)
        value = box->GetValue() ? 1 : 0;
    else
        box->SetValue(value != 0);
}

// True only when saving has stored a new number. Loading, a missing control and a refusal all give
// false and leave value alone.
bool PropertyPage::ExchangeNumber(bool save, unsigned id, long long& value, long long min,
                                  long long max, bool isSigned) {
    auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(id));
    if (!edit) return false;
    if (!save) {
        edit->ChangeValue(wxString::Format("%lld", value));
        return false;
    }
    const std::string text = FromWx(edit->GetValue());
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    // Trims blanks and tabs: for two blanks, "42" and a tab, b is 2 and e is 3, giving "42". Blank
    // text gives an empty string, which is refused.
    const std::string digits = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    bool ok = !digits.empty();
    long long parsed = 0;
    if (ok) {
        const char* start = digits.c_str();
        // Only the signed kind takes a minus sign; both take a plus.
        ok = isSigned || digits[0] != '-';
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
        // number. The end pointer catches trailing text such as "12a".
        errno = 0;
        parsed = std::strtoll(start, &end, 10);
        ok = ok && end != start && *end == '\0' && errno != ERANGE;
    }
    if (!ok) {
        Refuse(id, isSigned ? "Geben Sie eine ganze Zahl ein."
                            : "Geben Sie eine positive ganze Zahl ein.");
        return false;
    }
    if (parsed < min || parsed > max) {
        Refuse(id, "Geben Sie eine ganze Zahl zwischen " + std::to_string(min) + " und " +
                       std::to_string(max) + " ein.");
        return false;
    }
    value = parsed;
    return true;
}

// The range is checked in long long before narrowing, so min and max must themselves fit an int.
void PropertyPage::ExchangeInt(bool save, unsigned id, int& value, long long min, long long max) {
    long long v = value;
    if (ExchangeNumber(save, id, v, min, max, true)) value = static_cast<int>(v);
}

void PropertyPage::ExchangeUInt(bool save, unsigned id, unsigned& value, long long min,
                                long long max) {
    long long v = value;
    if (ExchangeNumber(save, id, v, min, max, false)) value = static_cast<unsigned>(v);
}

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
    // The program speaks German whatever the toolkit's locale.
    if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->SetLabel("Abbrechen");
    SetSizer(top);
    m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &PropertySheet::OnPageChanging, this);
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

// The sheet takes charge of the page from here on.
void PropertySheet::AddPage(PropertyPage* page) {
    if (!page) return;
    auto* holder = new wxPanel(m_book, wxID_ANY);
    holder->SetSizer(new wxBoxSizer(wxVERTICAL));
    // Every tab is as large as its template from the start, so that the sheet has room for its
    // largest page before that page was ever shown.
    if (ResourceStore::Instance().GetDialog(page->GetTemplateId())) {
        holder->SetFont(TemplateFont(page->GetTemplateId()));
        holder->SetMinSize(TemplateSizeInPixels(holder, page->GetTemplateId()));
    }
    // Page, holder and tab share one index, so they are added together and in the same order.
    m_pages.push_back(page);
    m_holders.push_back(holder);
    m_book->AddPage(holder, page->GetCaption(), false);
    if (m_pages.size() == 1) EnsureShown(0);
    Fit();
}

PropertyPage* PropertySheet::GetPage(int n) const {
    return n >= 0 && n < GetPageCount() ? m_pages[static_cast<std::size_t>(n)] : nullptr;
}

// ChangeSelection sends no page events: the page being left is not checked, and the new one has to
// be created here first.
void PropertySheet::SetActivePage(int n) {
    if (!GetPage(n)) return;
    EnsureShown(n);
    m_book->ChangeSelection(static_cast<std::size_t>(n));
}

// Does nothing for a bad index or an existing page. If creation fails, the next visit tries again.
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

// Pages in m_acceptOrder go first, the rest follow in tab order, each once. With three pages and
// the order 2, 0, 2, 7, the calls go to 2, 0, 1.
void PropertySheet::Accept() {
    std::vector<bool> done(m_pages.size(), false);
    for (int n : m_acceptOrder) {
        PropertyPage* page = GetPage(n);
        if (!page || done[static_cast<std::size_t>(n)]) continue;
        done[static_cast<std::size_t>(n)] = true;
        page->OnOK();
    }
    for (std::size_t n = 0; n < m_pages.size(); ++n) {
        if (!done[n]) m_pages[n]->OnOK();
    }
}

bool PropertySheet::CheckAll() {
    for (int n = 0; n < GetPageCount(); ++n) {
        std::string message;
        unsigned controlId = 0;
        if (!m_pages[static_cast<std::size_t>(n)]->CheckValues(&message, &controlId)) {
            ShowRefusal(n, message, controlId);
            return false;
        }
    }
    return true;
}

bool PropertySheet::TryAccept() {
    if (!CheckAll()) return false;
    Accept();
    // EndModal is valid only under ShowModal; a modeless sheet is hidden and continues to exist.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    return true;
}

void PropertySheet::ShowRefusal(int n, const std::string& message, unsigned controlId) {
    if (m_book->GetSelection() != n) SetActivePage(n);
    if (m_messageHook)
        m_messageHook(message);
    else
        wxMessageBox(ToWx(message), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
    // Focus is set after the message, since a message box takes it while open. Selecting the text
    // lets new typing replace the refused entry.
    if (wxWindow* control = GetPage(n)->GetControl(controlId)) {
        control->SetFocus();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) edit->SelectAll();
    }
}

void PropertySheet::OnPageChanging(wxBookCtrlEvent& event) {
    // Leaving a page takes its values; a refused one keeps the page in front.
    const int old = event.GetOldSelection();
    // Null when no tab was selected before (-1); the change then goes ahead unchecked.
    PropertyPage* page = GetPage(old);
    std::string message;
    unsigned controlId = 0;
    if (page && !page->CheckValues(&message, &controlId)) {
        event.Veto();
        // GTK's notebook switches even so; the page comes back in front as soon as it has.
        CallAfter([this, old]() {
            if (m_book->GetSelection() != old)
                m_book->ChangeSelection(static_cast<std::size_t>(old));
        });
        ShowRefusal(old, message, controlId);
        return;
    }
    event.Skip();
}

void PropertySheet::OnPageChanged(wxBookCtrlEvent& event) {
    EnsureShown(event.GetSelection());
    event.Skip();
}

// Without Skip, wxDialog's own OK handling does not run, so a refusal keeps the sheet open.
void PropertySheet::OnOkButton(wxCommandEvent&) {
    TryAccept();
}

}  // namespace platform
