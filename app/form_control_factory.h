// The view's form-control windows as toolkit controls: text fields, check boxes, radio buttons
// each in a toolkit group of its own, push buttons that never become the frame's default, list
// boxes and drop-down lists that keep their items in order themselves, all children of the view
// with the form-control id, made hidden at (0, 0) with no size.
//
// Every call may come from any thread: one from a worker (the parser filling a control) is sent
// to the UI thread and waits there, so the controls are only ever touched on the UI thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/message_bus.h"
#include "view/form_controls.h"

class wxWindow;

class CFormControlFactory : public IFormControls, public platform::MessageTarget {
public:
    // UI thread. The controls become children of parent (the view).
    explicit CFormControlFactory(wxWindow* parent);
    // The controls still alive stay with their parent; they are only forgotten here.
    ~CFormControlFactory() override;

    // How the file-input control is made (the file-input dialog sets it); without one a
    // read-only field stands in. Set on the UI thread before any document is parsed.
    using FileInputMaker = std::function<wxWindow*(wxWindow* parent, bool disabled)>;
    static void SetFileInputMaker(FileInputMaker maker);

    // UI thread: the window of a handle (null when gone) and the handle of a window (0 when it
    // is none of these controls).
    wxWindow* WindowOf(ControlHandle control) const;
    ControlHandle HandleOf(const wxWindow* window) const;
    // UI thread: every control goes (the start of a new document). Other children of the
    // parent stay.
    void DestroyAll();
    // UI thread: every live control's handle, in the order made.
    std::vector<ControlHandle> Handles() const;

    ControlHandle Create(FormControlKind kind, bool disabled, bool checked) override;
    bool Exists(ControlHandle control) override;
    void Destroy(ControlHandle control) override;
    void Place(ControlHandle control, const QorRect& client) override;
    void SetText(ControlHandle control, const std::string& text) override;
    std::string GetText(ControlHandle control, std::size_t maxBytes) override;
    void SetLimit(ControlHandle control, int chars) override;
    bool GetCheck(ControlHandle control) override;
    void SetCheck(ControlHandle control, bool checked) override;
    int AddItem(ControlHandle control, const std::string& text) override;
    int ItemCount(ControlHandle control) override;
    std::string ItemText(ControlHandle control, int index) override;
    int FindItemExact(ControlHandle control, const std::string& text) override;
    std::vector<int> Selection(ControlHandle control) override;
    void Select(ControlHandle control, int index) override;
    void ClearSelection(ControlHandle control) override;
    bool IsListBox(ControlHandle control) override;
    FormTextMetrics Metrics(ControlHandle control) override;
    int TextWidth(ControlHandle control, const std::string& text) override;
    int ItemHeight(ControlHandle control) override;
    int FieldHeight(ControlHandle control) override;
    int ScrollBarWidth() override;
    FormSize MinimumSize(ControlHandle control) override;
    FormSize WindowSize(ControlHandle control) override;
    FormSize CheckMarkSize() override;
    void ResetFileInput(ControlHandle control) override;

    platform::LResult OnMessage(const platform::Message& msg) override;

private:
    struct Entry {
        wxWindow* window = nullptr;
        wxWindow* partner = nullptr;  // a radio button's invisible group leader
        FormControlKind kind = FormControlKind::kEdit;
        int limit = 0;  // a multi-line edit's limit in bytes with CR LF line ends; 0 none
    };
    // Shared with the controls' destroy handlers, which may run after the factory is gone.
    using EntryMap = std::map<ControlHandle, Entry>;

    // Runs the call on the UI thread and returns its result (a default one when the bus is shut
    // down and nothing ran).
    template <class F>
    auto OnUi(F&& f) -> decltype(f());
    Entry* Find(ControlHandle control);
    const Entry* Find(ControlHandle control) const;
    void KeepWithinLimit(ControlHandle control);
    // Focus to the next shown and enabled control after (or before) this one, round the end;
    // false when there is none.
    bool MoveFocus(ControlHandle from, bool forward);

    wxWindow* m_parent;
    std::shared_ptr<EntryMap> m_entries = std::make_shared<EntryMap>();
    ControlHandle m_next = 0;
    platform::MsgId m_msgCall = 0;
    // The text metrics of each font the controls have used, by its description: the toolkit
    // lays out a sample text of the font for each of them. UI thread only.
    std::map<std::string, FormTextMetrics> m_metrics;
};
