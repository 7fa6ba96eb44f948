// The form-control windows as the engine sees them: a small factory interface that creates,
// fills, reads and measures the view's child controls by handle. The view's window implements it
// with toolkit controls (app/form_control_factory.h); headless tests use a fake with fixed
// metrics (tests/support/fake_form_controls.h).
//
// Threads: the controls belong to the UI thread. The window's implementation may be called from
// any thread: a call from a worker is carried to the UI thread by a Send and waits for it, so a
// caller must hold no lock that the UI thread may want meanwhile (the forms' lock among them).
#pragma once
#include <string>
#include <vector>

#include "view/layout_element.h"
#include "view/qor_rect.h"

// What kind of window a form control gets.
enum class FormControlKind {
    kEdit,           // single-line edit with a border
    kPassword,       // single-line edit showing no characters
    kHiddenEdit,     // edit that is never shown (holds a HIDDEN value)
    kCheckBox,       // check box that toggles by itself
    kRadio,          // radio button outside any toolkit group (the forms keep the groups)
    kPushButton,     // push button (never the frame's default button)
    kMultiLineEdit,  // multi-line edit with a vertical scroll bar
    kListBox,        // list box with multiple selection
    kDropDown,       // drop-down list that keeps its items sorted
    kFileInput,      // the file-input control (a list of local files and a browse button)
};

// The font measures of a control's own default font, in pixels.
struct FormTextMetrics {
    int height = 0;           // character height (ascent + descent)
    int externalLeading = 0;  // extra room between lines
    int averageWidth = 0;     // average character width
};

struct FormSize {
    int width = 0;
    int height = 0;
    bool operator==(const FormSize&) const = default;
};

class IFormControls {
public:
    virtual ~IFormControls() = default;

    // A new child of the view with the form-control id, at (0, 0), 0 x 0, hidden; disabled when
    // asked; check boxes and radio buttons checked when asked. 0 when no window could be made.
    // Windows are made in document order, which is also the order Tab moves through them.
    virtual ControlHandle Create(FormControlKind kind, bool disabled, bool checked) = 0;
    // Whether the handle names a window that still exists.
    virtual bool Exists(ControlHandle control) = 0;
    virtual void Destroy(ControlHandle control) = 0;
    // Moves the window to a rectangle in the view's client coordinates and shows it (a hidden
    // edit stays hidden).
    virtual void Place(ControlHandle control, const QorRect& client) = 0;

    // Text in the document's bytes (Windows-1252). A multi-line edit takes and gives CR LF line
    // ends. GetText returns at most maxBytes bytes.
    virtual void SetText(ControlHandle control, const std::string& text) = 0;
    virtual std::string GetText(ControlHandle control, std::size_t maxBytes) = 0;
    // The most characters the user may type into an edit.
    virtual void SetLimit(ControlHandle control, int chars) = 0;

    virtual bool GetCheck(ControlHandle control) = 0;
    virtual void SetCheck(ControlHandle control, bool checked) = 0;

    // Lists (list box or drop-down). AddItem returns the index the item went to (a drop-down
    // sorts it in), -1 when it could not be added.
    virtual int AddItem(ControlHandle control, const std::string& text) = 0;
    virtual int ItemCount(ControlHandle control) = 0;
    virtual std::string ItemText(ControlHandle control, int index) = 0;
    // The index of the item whose text is exactly this (case counts), -1 when none.
    virtual int FindItemExact(ControlHandle control, const std::string& text) = 0;
    // The selected indices: all of a list box, the current item of a drop-down (none: empty).
    virtual std::vector<int> Selection(ControlHandle control) = 0;
    // A list box adds the item to its selection; a drop-down makes it the current item.
    virtual void Select(ControlHandle control, int index) = 0;
    // No item selected (a drop-down has no current item).
    virtual void ClearSelection(ControlHandle control) = 0;
    virtual bool IsListBox(ControlHandle control) = 0;

    // Measures, in the control's own font.
    virtual FormTextMetrics Metrics(ControlHandle control) = 0;
    virtual int TextWidth(ControlHandle control, const std::string& text) = 0;
    // The height of one list item, and of a drop-down's selection field.
    virtual int ItemHeight(ControlHandle control) = 0;
    virtual int FieldHeight(ControlHandle control) = 0;
    virtual int ScrollBarWidth() = 0;
    // The smallest size the toolkit draws the control in; a computed size is raised to it.
    virtual FormSize MinimumSize(ControlHandle control) = 0;
    // The size of the window as made (the file-input control has one of its own).
    virtual FormSize WindowSize(ControlHandle control) = 0;
    // The size of the toolkit's check-box mark.
    virtual FormSize CheckMarkSize() = 0;

    // A form reset: the file-input control forgets its files (WM_QOR_FROMFILE_RESET).
    virtual void ResetFileInput(ControlHandle control) = 0;
};
