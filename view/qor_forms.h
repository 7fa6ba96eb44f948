// The forms of one view's document: the FORM definitions (where and how each form is sent) and a
// record of every form control made for the document (its window, type, name and defaults), in
// document order. Controls belong to a form through the form index, which counts the FORM end
// tags met so far.
//
// Threads: the parser thread adds definitions and options and reads the form index; the UI
// thread makes the windows (answering WM_QOR_CREATEFORMWINDOW, which the parser sends and waits
// for) and handles the controls' commands. One lock guards the records (Lock()). Whoever holds it
// must not Send to the UI thread or wait for a worker: the parser thread calls the control
// windows without it, then takes it to record what it did.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/live_registry.h"
#include "view/form_controls.h"
#include "view/layout_element.h"

// Form control type codes (INPUT TYPE keywords, then SELECT, OPTION and TEXTAREA).
enum FormType : std::int32_t {
    kFormOther = 0,  // an unknown TYPE: no window, no record
    kFormText = 1,
    kFormPassword = 2,
    kFormCheckBox = 3,
    kFormRadio = 4,
    kFormRange = 5,
    kFormScribble = 6,
    kFormFile = 7,
    kFormHidden = 8,
    kFormSubmit = 9,
    kFormReset = 10,
    kFormImage = 11,  // no window; the image record is marked as a form image
    kFormInt = 12,
    kFormFloat = 13,
    kFormAuto = 14,
    kFormDate = 15,
    kFormSelect = 16,
    kFormOption = 17,
    kFormTextArea = 18,
};

// The child-window id of every form control; the view hands commands of this id to the forms.
constexpr int kFormControlId = 3;
// What a single-line edit and a TEXTAREA hold at most (a TEXTAREA's CR LF counted as two).
constexpr int kFormEditLimit = 254;
constexpr int kFormTextAreaLimit = 1222;
// SIZE, ROWS and COLS above this are taken as this.
constexpr int kFormMaxDimension = 1000;
// The default encoding type of a form.
inline constexpr const char* kFormUrlEncoded = "application/x-www-form-urlencoded";

// One FORM.
class CFormDef : public platform::QorTagged {
public:
    std::int32_t m_formIndex = 0;
    std::string m_action;     // the ACTION URL as written
    std::uint8_t m_post = 0;  // 1 for METHOD=POST
    std::string m_encrypt;    // recorded, not used
    std::string m_script;     // recorded, not used
    std::string m_encType;    // kFormUrlEncoded when none was given
};

// One form control, or one OPTION of a SELECT.
class CFormEl : public platform::QorTagged {
public:
    std::int32_t m_formIndex = 0;
    ControlHandle m_window = 0;  // for an OPTION, the window of its SELECT
    std::int32_t m_type = kFormOther;
    std::string m_name;           // NAME; for an OPTION its text
    std::string m_value;          // VALUE (a TEXTAREA keeps its tag text here for a reset)
    std::string m_extra;          // SRC or ACCEPT of an INPUT
    std::uint8_t m_checked = 0;   // CHECKED, or SELECTED of an option
    std::uint8_t m_disabled = 0;  // DISABLED or ERROR
};

// What the parser asks the view to make, sent with WM_QOR_CREATEFORMWINDOW (wParam 0, lParam the
// record's address); the result is the window's handle, 0 when none was made. The view writes the
// size through width and height.
struct CFormWindowRequest {
    std::int32_t kind = kFormOther;  // 0 to 15 (INPUT), 16 SELECT, 18 TEXTAREA
    const char* name = "";
    const char* value = "";          // INPUT only
    const char* extra = "";          // SRC or ACCEPT, INPUT only
    std::int32_t* width = nullptr;   // in: INPUT's SIZE (0 when none); out: the width
    std::int32_t* height = nullptr;  // out
    std::int32_t disabled = 0;       // only the low byte counts
    std::int32_t checked = 0;        // INPUT CHECKED, SELECT MULTIPLE, TEXTAREA ROWS
    std::int32_t columns = 0;        // TEXTAREA COLS
    // INPUT: once the window is made (and measured), its text is set to the value and, when
    // limit is above 0, held to that many characters: in the same call, so that the parse waits
    // on the UI thread once per control.
    std::int32_t setText = 0;
    std::int32_t limit = 0;
};

// A SELECT's measures once its options are known.
struct CSelectMeasure {
    int width = 0;
    int height = 0;         // the window (a drop-down with its list opened)
    int elementHeight = 0;  // the element in the text (a drop-down: its selection field)
};

// The kind of window an INPUT of the type gets.
FormControlKind InputWindowKind(int type);

class IFormSender;  // how a form is sent (view/form_submit.h)

class CQorForms : public platform::QorTagged {
public:
    // The control windows the forms make and read (not owned; the view's). Without any, no
    // window is made and the sizes stay as formulas of zero metrics.
    explicit CQorForms(IFormControls* controls = nullptr);
    ~CQorForms();
    CQorForms(const CQorForms&) = delete;
    CQorForms& operator=(const CQorForms&) = delete;

    void SetControls(IFormControls* controls);
    IFormControls* Controls() const { return m_controls; }
    // How submissions leave (not owned); null sends nothing.
    void SetSender(IFormSender* sender) { m_sender = sender; }
    IFormSender* Sender() const { return m_sender; }

    // Holds the records.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(m_lock);
    }

    // Every definition and record goes; the form index and the count go back to 0. The windows
    // stay (the view destroys its children at the start of a parse).
    void RemoveAll();
    // A FORM: a definition at the current form index (replacing one there before). An empty
    // encoding type becomes kFormUrlEncoded.
    void AddForm(const std::string& action, bool post, const std::string& encrypt,
                 const std::string& script, const std::string& encType);
    // A FORM end tag.
    void NextFormIndex();
    int GetFormIndex() const;

    // UI thread: the window a request asks for (null request or unknown kind: 0).
    ControlHandle CreateFormWindow(const CFormWindowRequest* request);
    ControlHandle CreateInputControl(int kind, const char* name, const char* value,
                                     std::int32_t* width, std::int32_t* height, bool checked,
                                     bool disabled, const char* extra);
    ControlHandle CreateSelect(const char* name, bool multiple, bool disabled);
    ControlHandle CreateTextArea(const char* name, int rows, int columns, std::int32_t* width,
                                 std::int32_t* height, bool disabled);

    // Parser thread (the window calls go to the UI thread). An OPTION of the SELECT window: true
    // when the item was added (a record of type OPTION follows).
    bool AddOption(ControlHandle select, const std::string& text, const std::string& value,
                   bool selected, bool disabled);
    // The SELECT's sizes; false for no window.
    bool MeasureSelect(ControlHandle select, CSelectMeasure* out);
    bool IsListBoxWindow(ControlHandle window);
    // The text a control shows; an edit's typing limit; a drop-down's first item selected.
    void SetControlText(ControlHandle window, const std::string& text);
    void LimitControlText(ControlHandle window, int chars);
    void SelectFirstItem(ControlHandle select);
    // A TEXTAREA's tag text, kept in its record for a reset.
    void SetDefaultText(ControlHandle window, const std::string& text);

    // Submission (view/form_submit.cpp). OnFormCommand acts when the low 16 bits of the command
    // word are kFormControlId and returns true when the sender has a record in a defined form.
    bool OnFormCommand(std::uint32_t command, ControlHandle sender);
    std::string BuildFormQuery(ControlHandle clicked, int formIndex);
    void SubmitForm(const std::string& text, int formIndex);

    // Reading the records (hold Lock() while using them).
    const std::vector<std::unique_ptr<CFormEl>>& Elements() const { return m_elements; }
    // The definition of a form index, null when there is none.
    const CFormDef* GetForm(int formIndex) const;
    int FormCount() const { return static_cast<int>(m_forms.size()); }
    int ControlCount() const { return m_controlCount; }
    // The first record of a window (a SELECT's own before its options), null when none.
    const CFormEl* FindElement(ControlHandle window) const;
    FormSize RadioSize() const { return m_radioSize; }
    FormSize CheckBoxSize() const { return m_checkSize; }

private:
    CFormEl* Append(int type, ControlHandle window, const char* name);

    mutable std::recursive_mutex m_lock;
    IFormControls* m_controls = nullptr;
    IFormSender* m_sender = nullptr;
    std::vector<std::unique_ptr<CFormEl>> m_elements;
    std::vector<std::unique_ptr<CFormDef>> m_forms;
    std::int32_t m_formIndex = 0;
    std::int32_t m_controlCount = 0;
    FormSize m_radioSize;
    FormSize m_checkSize;
};
