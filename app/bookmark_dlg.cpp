/*
 * Connects the controls of the bookmark dialog to a CBookmarkEditor, which holds the list and
 * carries out the operations. A command or a list selection copies the edits into the editor, runs
 * one editor operation and then redraws the controls from the result, so the editor's state is the
 * one that counts. Buttons and radios share one handler that dispatches by resource id; OK saves
 * and has the frame reload, while Cancel is left to the toolkit.
 */
#include "app/bookmark_dlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "app/main_frame.h"
#include "platform/resource_store.h"
#include "platform/wx/wx_text.h"

namespace {
constexpr unsigned kFileExceptionMessageId = 20002;  // "Eine Datei-Ausnahmesituation ..."
}  // namespace

CBookmarkDlg::CBookmarkDlg(CMainFrame* frame, const std::string& title, const std::string& url)
    : platform::TemplateDialog(frame, kTemplateId),
      m_frame(frame),
      m_editor(std::make_unique<CBookmarkList>(BookmarkFile())) {
    m_showMessage = [this](const std::string& text) {
        wxMessageBox(platform::ToWx(text), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
    };
    // Command events travel up from the child controls to the dialog, so one binding here serves
    // all buttons, and one more the radios.
    Bind(wxEVT_BUTTON, &CBookmarkDlg::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &CBookmarkDlg::OnButton, this);
    Bind(wxEVT_LISTBOX, &CBookmarkDlg::OnListSelect, this, platform::WxIdFromResId(kList));
    // Focus events do not travel up to the parent, so they are bound on the edits themselves.
    for (unsigned id : {kTitleEdit, kUrlEdit})
        if (wxWindow* edit = GetControl(id))
            edit->Bind(wxEVT_KILL_FOCUS, &CBookmarkDlg::OnEditLeft, this);
    // The template's radios are smaller than the toolkit's smallest radio button with its
    // label; they grow (in height about their middle) so that the theme can lay them out.
    for (int id : {CBookmarkEditor::kRadioLink, CBookmarkEditor::kRadioFolder,
                   CBookmarkEditor::kRadioSeparator}) {
        if (wxWindow* radio = GetControl(static_cast<unsigned>(id))) {
            const wxRect r = radio->GetRect();
            const wxSize best = radio->GetBestSize();
            const int height = std::max(r.height, best.GetHeight());
            // With a height of 10 and a best height of 16 the radio becomes 16 high and moves up
            // by 3, which keeps its middle in place.
            radio->SetSize(r.x, r.y - (height - r.height) / 2, std::max(r.width, best.GetWidth()),
                           height);
        }
    }
    // The presets go straight into the editor and ShowState puts them into the edits. ReadEdits
    // must not run before that: it would replace them with the text the template's fields hold.
    m_editor.m_title = title;
    m_editor.m_url = url;
    m_editor.Init();
    ShowState();
}

void CBookmarkDlg::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == wxID_OK) {
        // Not skipped, so the toolkit's own OK handling does not run as well; OnOK closes the
        // dialog.
        OnOK();
    } else if (id == wxID_CANCEL) {
        // Skipped so that the toolkit's default handling of Cancel ends the dialog.
        event.Skip();
    } else {
        RunCommand(platform::ResIdFromWxId(id));
    }
}

void CBookmarkDlg::OnListSelect(wxCommandEvent& event) {
    // Typed text is taken over before the selection changes, because ShowState afterwards
    // overwrites edits that differ from the editor.
    ReadEdits();
    m_editor.OnSelChange(event.GetSelection());
    ShowState();
}

void CBookmarkDlg::OnEditLeft(wxFocusEvent& event) {
    ReadEdits();
    // The native control needs the focus event too, so it is passed on.
    event.Skip();
}

void CBookmarkDlg::RunCommand(unsigned resId) {
    ReadEdits();
    switch (resId) {
        case kInsertButton:
            m_editor.OnInsert();
            break;
        case kChangeButton:
            m_editor.OnChange();
            break;
        case kDeleteButton:
            m_editor.OnDelete();
            break;
        case kUpButton:
            m_editor.OnUp();
            break;
        case kDownButton:
            m_editor.OnDown();
            break;
        case kMoveButton:
            m_editor.OnMove();
            break;
        case CBookmarkEditor::kRadioLink:
        case CBookmarkEditor::kRadioFolder:
        case CBookmarkEditor::kRadioSeparator:
            m_editor.OnRadio(static_cast<int>(resId));
            break;
        default:
            // An unknown id changes nothing in the editor, so the controls are left as they are.
            return;
    }
    ShowState();
}

void CBookmarkDlg::OnOK() {
    ReadEdits();
    // The menu is rebuilt from the file as it now is, also when the write failed.
    if (!m_editor.Save(BookmarkFile()) && m_showMessage)
        m_showMessage(platform::LoadResString(kFileExceptionMessageId));
    if (m_frame) m_frame->ReloadBookmarks();
    // EndModal is valid only while the dialog runs modally; when OnOK is called directly, just the
    // return code is set. A failed save does not keep the dialog open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

void CBookmarkDlg::ReadEdits() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(kTitleEdit)))
        m_editor.m_title = platform::FromWx(edit->GetValue());
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(kUrlEdit)))
        m_editor.m_url = platform::FromWx(edit->GetValue());
}

void CBookmarkDlg::ShowState() {
    if (auto* list = dynamic_cast<wxListBox*>(GetControl(kList))) {
        const std::vector<std::string> lines = m_editor.Lines();
        // Surplus rows go from the end, then the rest is compared by index. With 2 rows shown and
        // 4 lines, rows 0 and 1 are compared and 2 and 3 appended; rows whose text is unchanged
        // are not touched.
        const auto count = static_cast<unsigned>(lines.size());
        while (list->GetCount() > count) list->Delete(list->GetCount() - 1);
        for (unsigned i = 0; i < count; ++i) {
            const wxString text = platform::ToWx(lines[i]);
            if (i >= list->GetCount())
                list->Append(text);
            else if (list->GetString(i) != text)
                list->SetString(i, text);
        }
        // A negative index means no selection. Setting the selection from code sends no list box
        // event, so this does not lead back into OnListSelect.
        const int sel = m_editor.GetSelection();
        if (sel >= 0)
            list->SetSelection(sel);
        else if (list->GetSelection() != wxNOT_FOUND)
            list->DeselectAll();
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(kTitleEdit))) {
        // Written only when different, since setting the text would put the caret back to the
        // start while the user is typing.
        if (platform::FromWx(edit->GetValue()) != m_editor.m_title)
            edit->ChangeValue(platform::ToWx(m_editor.m_title));
        edit->Show(m_editor.IsTitleShown());
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(kUrlEdit))) {
        if (platform::FromWx(edit->GetValue()) != m_editor.m_url)
            edit->ChangeValue(platform::ToWx(m_editor.m_url));
        edit->Show(m_editor.IsUrlShown());
    }
    // Checking one radio clears the others of its group and sends no event, so RunCommand is not
    // entered again.
    if (auto* radio = dynamic_cast<wxRadioButton*>(
            GetControl(static_cast<unsigned>(m_editor.GetCheckedRadio()))))
        radio->SetValue(true);
    if (wxWindow* up = GetControl(kUpButton)) up->Show(m_editor.IsUpShown());
    if (wxWindow* down = GetControl(kDownButton)) down->Show(m_editor.IsDownShown());
    if (wxWindow* move = GetControl(kMoveButton))
        move->SetLabel(platform::ToWx(platform::LoadResString(m_editor.MoveTextId())));
}
