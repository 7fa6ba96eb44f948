// CHistoryDlg: the history window "Bisher" (dialog template 202), modeless and resizable. It
// lists the history newest first, one line per entry (title and URL in two columns), opens an
// entry, steps back and forward along the chain positions and shows the history as a page in the
// main document. The object belongs to the history list and outlives every window it opens; the
// list keeps its lines in step through IHistoryObserver, whose calls may come from any thread and
// are carried to the UI thread by the message bus.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "base/settings.h"
#include "platform/message_bus.h"
#include "ui/history_list.h"

class wxDialog;
class wxListCtrl;
class CHistoryWindow;

class CHistoryDlg : public IHistoryObserver {
public:
    // The dialog template and its controls.
    static constexpr unsigned kTemplateId = 202;
    static constexpr unsigned kCloseButtonId = 293;
    static constexpr unsigned kBackButtonId = 294;
    static constexpr unsigned kForwardButtonId = 295;
    static constexpr unsigned kHtmlButtonId = 289;
    static constexpr unsigned kListId = 213;

    explicit CHistoryDlg(CHistoryList& list);
    // A window still open is destroyed without its rectangle being saved.
    ~CHistoryDlg() override;
    CHistoryDlg(const CHistoryDlg&) = delete;
    CHistoryDlg& operator=(const CHistoryDlg&) = delete;

    // CHistoryList::ShowHistoryWindow: raises an open window, else makes and fills one. 1 when
    // the window is shown, 0 when it could not be made.
    int Show();
    // CHistoryList::CloseHistoryWindow: writes the rectangle to HistoryWindow and destroys the
    // window. 0 when none was open, else 1.
    int Close();
    // The end of the run: the window goes without its rectangle being saved.
    void DestroyWindow();

    bool IsOpen() const { return m_window != nullptr; }
    wxDialog* GetWindow() const;
    wxListCtrl* GetList() const;
    // The lines shown ("title<TAB>URL") and the selected one (-1: none).
    std::vector<std::string> Lines() const;
    int GetSelection() const;
    void SelectLine(int index) override;

    // The buttons and the double click.
    void OpenSelected();
    void OnBack();
    void OnForward();
    void OnHtml();

    // IHistoryObserver
    void InsertLine(int index, const std::string& line) override;
    void DeleteLine(int index) override;

    // The window's rectangle as HistoryWindow gives it, corrected in this order: a negative left
    // or top becomes 0, a right left of the left becomes left + 100, a bottom above the top
    // becomes the top. A value of fewer than four numbers gives the default rectangle.
    static SettingRect CorrectRect(SettingRect rect);
    static SettingRect ReadRect();
    // The line Back opens: the newest entry one chain position below current; -1 for none.
    static int FindBackLine(const std::vector<CHistoryEntry>& entries, int current);
    // The line Forward opens: from the selected line towards the newest, the first entry one
    // chain position above current; -1 for none.
    static int FindForwardLine(const std::vector<CHistoryEntry>& entries, int current,
                               int selected);
    // The first line that begins with prefix, letter case aside (the list box's own search);
    // -1 for none.
    static int FindPrefixLine(const std::vector<std::string>& lines, const std::string& prefix);

private:
    friend class CHistoryWindow;
    enum LineOp : platform::WParam { kInsert, kDelete, kSelect };
    // Carries a list change to the UI thread (a direct call there) and waits for it.
    void Deliver(LineOp op, int index, const std::string* line);
    // On the UI thread, to the window shown now.
    void ApplyLineOp(LineOp op, int index, const std::string* line);
    void OpenLine(int index);
    void OnWindowGone(CHistoryWindow* window);

    CHistoryList& m_list;
    CHistoryWindow* m_window = nullptr;  // null while the window is closed
    // The window's handle on the bus, read by the threads that deliver list changes.
    std::atomic<platform::TargetHandle> m_target{0};
};
