// CBookmarkDlg: the modal bookmark editor "Lesezeichen" (dialog template 203) over a private
// copy of the bookmark list. Its controls mirror a CBookmarkEditor: the edits are copied into it
// before each handler and everything it shows is put back afterwards. OK writes the bookmark
// file and has the frame read it again into the application's list and the menu; Cancel
// discards the copy.
#pragma once
#include <functional>
#include <string>

#include "platform/wx/res_widgets.h"
#include "ui/bookmark_editor.h"

class CMainFrame;
class wxCommandEvent;
class wxFocusEvent;

class CBookmarkDlg : public platform::TemplateDialog {
public:
    static constexpr unsigned kTemplateId = 203;
    static constexpr unsigned kTitleEdit = 214;
    static constexpr unsigned kUrlEdit = 215;
    static constexpr unsigned kList = 216;
    static constexpr unsigned kInsertButton = 217;
    static constexpr unsigned kChangeButton = 218;
    static constexpr unsigned kDeleteButton = 219;
    static constexpr unsigned kUpButton = 220;
    static constexpr unsigned kDownButton = 221;
    static constexpr unsigned kMoveButton = 313;

    // Reads the bookmark file into the editor's own list; title and URL preset the edits.
    CBookmarkDlg(CMainFrame* frame, const std::string& title, const std::string& url);

    CBookmarkEditor& Editor() { return m_editor; }
    // How a failed write is told (a message box unless replaced).
    std::function<void(const std::string&)> m_showMessage;

    // The buttons, the radios and the list box as their events run them (for tests too).
    void RunCommand(unsigned resId);
    void OnOK();

private:
    void OnButton(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    void OnEditLeft(wxFocusEvent& event);
    // The edits' texts into the editor.
    void ReadEdits();
    // The editor's state onto the controls.
    void ShowState();

    CMainFrame* m_frame;
    CBookmarkEditor m_editor;
};
