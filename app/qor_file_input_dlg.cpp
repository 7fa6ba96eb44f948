// The file-input control: see qor_file_input_dlg.h. File names are kept as the file system's
// bytes (UTF-8), as they are opened and sent.
#include "app/qor_file_input_dlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>

#include "base/registered_messages.h"
#include "platform/wx/res_widgets.h"

namespace {

// The result is UTF-8, so PathText turns it back into the same text.
std::string PathBytes(const wxString& text) {
    return std::string(text.utf8_str());
}

wxString PathText(const std::string& bytes) {
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

// Hands dropped names on to the panel as UTF-8 bytes. The panel owns this object through
// SetDropTarget, so the plain owner pointer lasts as long as it is needed.
class CFileInputDropTarget : public wxFileDropTarget {
public:
    explicit CFileInputDropTarget(CQorFileInputDlg* owner) : m_owner(owner) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> files;
        for (const wxString& n : names) files.push_back(PathBytes(n));
        m_owner->OnDropFiles(files);
        return true;
    }

private:
    CQorFileInputDlg* m_owner;
};

}  // namespace

CQorFileInputDlg::CQorFileInputDlg(wxWindow* parent, int id)
    : wxPanel(parent, id, wxPoint(0, 0), wxSize(0, 0), wxBORDER_SIMPLE | wxTAB_TRAVERSAL) {
    Hide();
    // The font is set before the controls are made, because wx children take over their parent's
    // font when they are created.
    SetFont(platform::TemplateFont(kTemplateId));
    platform::CreateTemplateControls(this, kTemplateId);
    // Stays null when the template yields no combo box under this id, so the methods that use
    // m_combo test it first.
    m_combo = dynamic_cast<wxComboBox*>(FindWindow(platform::WxIdFromResId(kComboId)));
    const wxSize size = platform::TemplateSizeInPixels(this, kTemplateId);
    if (size != wxDefaultSize) SetSize(size);
    Bind(wxEVT_BUTTON, &CQorFileInputDlg::OnBrowse, this, platform::WxIdFromResId(kBrowseId));
    if (m_combo) {
        m_combo->Bind(wxEVT_COMBOBOX, &CQorFileInputDlg::OnSelEndOk, this);
        m_combo->Bind(wxEVT_COMBOBOX_DROPDOWN, &CQorFileInputDlg::OnDropDown, this);
        // Leaving the field also takes the typed name into the list. Skip() is needed because the
        // toolkit does its own work on a focus change.
        m_combo->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            TakeTypedText();
            e.Skip();
        });
    }
    SetDropTarget(new CFileInputDropTarget(this));
}

// Walks from the top and stops at an equal name or the first greater one, comparing
// case-sensitively. With "a.txt" and "c.txt" listed, "b.txt" stops at index 1 and goes in there.
// Returns -1 without a combo box.
int CQorFileInputDlg::InsertSorted(const std::string& name) {
    if (!m_combo) return -1;
    const wxString text = PathText(name);
    const unsigned count = m_combo->GetCount();
    unsigned at = 0;
    while (at < count) {
        const int cmp = m_combo->GetString(at).Cmp(text);
        if (cmp == 0) return static_cast<int>(at);
        if (cmp > 0) break;
        ++at;
    }
    return m_combo->Insert(text, at);
}

void CQorFileInputDlg::AddFileName(const std::string& name) {
    if (!m_combo || name.empty()) return;
    InsertSorted(name);
    // Selects the top item, which need not be the name just added: adding "b.txt" to a list with
    // "a.txt" shows "a.txt".
    m_combo->SetSelection(0);
}

std::vector<std::string> CQorFileInputDlg::FileNames() const {
    std::vector<std::string> names;
    if (!m_combo) return names;
    for (unsigned i = 0; i < m_combo->GetCount(); ++i)
        names.push_back(PathBytes(m_combo->GetString(i)));
    return names;
}

std::string CQorFileInputDlg::Text() const {
    return m_combo ? PathBytes(m_combo->GetValue()) : std::string();
}

void CQorFileInputDlg::OnFromFileReset() {
    if (!m_combo) return;
    m_combo->Clear();
    m_combo->SetValue(wxString());
}

wxString CQorFileInputDlg::GetLabel() const {
    return m_combo ? m_combo->GetValue() : wxString();
}

platform::LResult CQorFileInputDlg::OnMessage(const platform::Message& msg) {
    if (msg.id == WM_QOR_FROMFILE_RESET) OnFromFileReset();
    return 0;
}

void CQorFileInputDlg::TakeTypedText() {
    if (!m_combo) return;
    const wxString typed = m_combo->GetValue();
    // The exact-case search covers the whole list, so it also finds a name that Browse put out of
    // order at the top. "A.txt" and "a.txt" count as two names.
    if (typed.empty() || m_combo->FindString(typed, true) != wxNOT_FOUND) return;
    InsertSorted(PathBytes(typed));
}

void CQorFileInputDlg::OnBrowse(wxCommandEvent&) {
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, "*.*", "*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK || !m_combo) return;
    const wxString path = dialog.GetPath();
    // A path already listed changes neither the list nor the field.
    if (m_combo->FindString(path, true) != wxNOT_FOUND) return;
    // Browse puts its file first, where the user sees it; typed and dropped names sort in.
    m_combo->Insert(path, 0);
    m_combo->SetValue(path);
}

void CQorFileInputDlg::OnSelEndOk(wxCommandEvent& event) {
    TakeTypedText();
    event.Skip();
}

void CQorFileInputDlg::OnDropDown(wxCommandEvent& event) {
    TakeTypedText();
    event.Skip();
}

void CQorFileInputDlg::OnDropFiles(const std::vector<std::string>& files) {
    if (!m_combo) return;
    for (const std::string& f : files) {
        if (!f.empty()) InsertSorted(f);
    }
    // Index 0 exists only if the list has an item; a drop of nothing but empty names can leave it
    // empty.
    if (m_combo->GetCount() > 0) m_combo->SetSelection(0);
}
