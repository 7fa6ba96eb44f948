// The forms' records and the making and measuring of their control windows.
#include "view/qor_forms.h"

#include <algorithm>

namespace {

// Keeps the records of a document's forms and controls, and makes and measures the control windows
// through IFormControls. CreateFormWindow picks a maker by kind; the maker creates the window,
// works out its size and then calls Append, so a window that could not be made leaves no record. A
// SELECT is filled afterwards by AddOption and measured by MeasureSelect once its options are in.
// What ties controls to their form is m_formIndex, stamped on each definition and record when it
// is added and moved on by NextFormIndex. The record lists and the index are changed under the
// recursive lock.
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// Bounds a count taken from the page before it is multiplied by font metrics: -5 becomes 0 and
// 5000 becomes 1000. Zero is let through, so the callers deal with it themselves, by a default of
// 20 characters or by the toolkit's minimum size.
int Clamp(int value) {
    return std::clamp(value, 0, kFormMaxDimension);
}

// A computed size raised to what the toolkit draws at least.
void RaiseTo(FormSize* size, const FormSize& minimum) {
    size->width = std::max(size->width, minimum.width);
    size->height = std::max(size->height, minimum.height);
}

}  // namespace

CQorForms::CQorForms(IFormControls* controls) {
    SetControls(controls);
}

CQorForms::~CQorForms() {
    RemoveAll();
    m_tag = 0;
}

// The check box and radio sizes are worked out once here and reused for every such control, so
// they follow the toolkit only when this is called again. A mark of 13 by 13 gives 17 by 17.
void CQorForms::SetControls(IFormControls* controls) {
    auto lock = Lock();
    m_controls = controls;
    // The check mark with a margin of 2 on every side; radio buttons are as large.
    const FormSize mark = controls ? controls->CheckMarkSize() : FormSize{};
    m_checkSize = FormSize{mark.width + 4, mark.height + 4};
    m_radioSize = m_checkSize;
}

// The index must go back to 0 together with the lists, or the next document's first form would be
// stored behind empty slots. The controls, the sender and the mark sizes are kept for that next
// document.
void CQorForms::RemoveAll() {
    auto lock = Lock();
    m_elements.clear();
    m_forms.clear();
    m_formIndex = 0;
    m_controlCount = 0;
}

void CQorForms::AddForm(const std::string& action, bool post, const std::string& encrypt,
                        const std::string& script, const std::string& encType) {
    auto def = std::make_unique<CFormDef>();
    def->m_action = action;
    def->m_post = post ? 1 : 0;
    def->m_encrypt = encrypt;
    def->m_script = script;
    def->m_encType = encType.empty() ? std::string(kFormUrlEncoded) : encType;
    auto lock = Lock();
    def->m_formIndex = m_formIndex;
    const auto index = static_cast<std::size_t>(m_formIndex);
    // End tags without a FORM before them also move the index, so it can run ahead of the list.
    // With index 2 and an empty list the list grows to 3, slots 0 and 1 stay null, and GetForm
    // returns null for them; FormCount still counts them.
    if (m_forms.size() <= index) m_forms.resize(index + 1);
    m_forms[index] = std::move(def);
}

void CQorForms::NextFormIndex() {
    auto lock = Lock();
    ++m_formIndex;
}

int CQorForms::GetFormIndex() const {
    auto lock = Lock();
    return m_formIndex;
}

// The pointer belongs to m_forms and the lock here ends with the call. The caller has to hold
// Lock() itself for as long as it uses the result, since RemoveAll or another FORM at the same
// index frees the definition.
const CFormDef* CQorForms::GetForm(int formIndex) const {
    auto lock = Lock();
    if (formIndex < 0 || static_cast<std::size_t>(formIndex) >= m_forms.size()) return nullptr;
    return m_forms[static_cast<std::size_t>(formIndex)].get();
}

const CFormEl* CQorForms::FindElement(ControlHandle window) const {
    if (window == 0) return nullptr;
    auto lock = Lock();
    for (const auto& el : m_elements)
        if (el->m_window == window) return el.get();
    return nullptr;
}

// The records are held by unique_ptr, so the returned pointer stays good when the vector grows;
// only RemoveAll ends it. The makers use it to fill in the remaining fields.
CFormEl* CQorForms::Append(int type, ControlHandle window, const char* name) {
    auto el = std::make_unique<CFormEl>();
    el->m_type = type;
    el->m_window = window;
    el->m_name = Text(name);
    auto lock = Lock();
    el->m_formIndex = m_formIndex;
    m_elements.push_back(std::move(el));
    ++m_controlCount;
    return m_elements.back().get();
}

ControlHandle CQorForms::CreateFormWindow(const CFormWindowRequest* request) {
    if (!request) return 0;
    const CFormWindowRequest& r = *request;
    // Bits above the low byte are ignored: 0x100 counts as enabled, 0x101 as disabled.
    const bool disabled = (r.disabled & 0xFF) != 0;
    if (r.kind >= kFormOther && r.kind <= kFormDate) {
        const ControlHandle window = CreateInputControl(r.kind, r.name, r.value, r.width, r.height,
                                                        r.checked != 0, disabled, r.extra);
        // The text goes in after CreateInputControl has measured the window, so it has no part in
        // the size. The limit counts only along with setText; a limit of 10 with setText 0 does
        // nothing.
        if (window != 0 && r.setText != 0) {
            SetControlText(window, Text(r.value));
            if (r.limit > 0) LimitControlText(window, r.limit);
        }
        return window;
    }
    if (r.kind == kFormSelect) return CreateSelect(r.name, r.checked != 0, disabled);
    if (r.kind == kFormTextArea)
        return CreateTextArea(r.name, r.checked, r.columns, r.width, r.height, disabled);
    return 0;
}

// Types without a window kind of their own, such as RANGE, INT or DATE, become plain edits. So
// would kFormOther and kFormImage, which CreateInputControl turns away before it asks.
FormControlKind InputWindowKind(int type) {
    switch (type) {
        case kFormPassword:
            return FormControlKind::kPassword;
        case kFormCheckBox:
            return FormControlKind::kCheckBox;
        case kFormRadio:
            return FormControlKind::kRadio;
        case kFormFile:
            return FormControlKind::kFileInput;
        case kFormHidden:
            return FormControlKind::kHiddenEdit;
        case kFormSubmit:
        case kFormReset:
            return FormControlKind::kPushButton;
        default:
            return FormControlKind::kEdit;
    }
}

ControlHandle CQorForms::CreateInputControl(int kind, const char* name, const char* value,
                                            std::int32_t* width, std::int32_t* height, bool checked,
                                            bool disabled, const char* extra) {
    if (kind == kFormOther || kind == kFormImage || !m_controls) return 0;
    const FormControlKind windowKind = InputWindowKind(kind);
    const ControlHandle window = m_controls->Create(windowKind, disabled, checked);
    if (window == 0) return 0;

    FormSize size;
    switch (kind) {
        case kFormCheckBox:
            size = m_checkSize;
            break;
        case kFormRadio:
            size = m_radioSize;
            break;
        case kFormFile:
            size = m_controls->WindowSize(window);
            break;
        // The size stays as FormSize starts out, and the raise to the toolkit's minimum below is
        // skipped, so that minimum gives a hidden field no room.
        case kFormHidden:
            break;
        case kFormSubmit:
        case kFormReset: {
            // The caption first, so that the toolkit's smallest size is that of the button with
            // its caption.
            m_controls->SetText(window, Text(value));
            const FormTextMetrics tm = m_controls->Metrics(window);
            // A caption 40 wide in a font 13 high without external leading gives a button of 50 by
            // 23, before the toolkit's minimum is applied.
            size.width = m_controls->TextWidth(window, Text(value)) + 10;
            size.height = tm.height + tm.externalLeading + 10;
            break;
        }
        default: {
            const FormTextMetrics tm = m_controls->Metrics(window);
            // On entry width holds the SIZE in characters; the same variable receives pixels
            // further down, so it must be read before that. A missing, zero or negative SIZE gives
            // 20 characters: with an average width of 7 that is 20 * 7 + 8 = 148.
            int chars = width ? Clamp(*width) : 0;
            if (chars < 1) chars = 20;
            size.width = chars * tm.averageWidth + 8;
            size.height = tm.height + tm.externalLeading + 8;
            break;
        }
    }
    if (kind != kFormHidden) RaiseTo(&size, m_controls->MinimumSize(window));
    if (width) *width = size.width;
    if (height) *height = size.height;

    CFormEl* el = Append(kind, window, name);
    auto lock = Lock();
    // A page must not choose which local file is sent: a FILE control starts without one.
    if (kind != kFormFile) el->m_value = Text(value);
    el->m_extra = Text(extra);
    el->m_checked = checked ? 1 : 0;
    el->m_disabled = disabled ? 1 : 0;
    return window;
}

// No size is worked out here because it depends on the options; MeasureSelect gives it later. The
// record is appended at once, so it stands before those of its options and FindElement finds it
// first.
ControlHandle CQorForms::CreateSelect(const char* name, bool multiple, bool disabled) {
    if (!m_controls) return 0;
    const ControlHandle window = m_controls->Create(
        multiple ? FormControlKind::kListBox : FormControlKind::kDropDown, disabled, false);
    if (window == 0) return 0;
    CFormEl* el = Append(kFormSelect, window, name);
    auto lock = Lock();
    el->m_disabled = disabled ? 1 : 0;
    return window;
}

ControlHandle CQorForms::CreateTextArea(const char* name, int rows, int columns,
                                        std::int32_t* width, std::int32_t* height, bool disabled) {
    if (!m_controls) return 0;
    const ControlHandle window =
        m_controls->Create(FormControlKind::kMultiLineEdit, disabled, false);
    if (window == 0) return 0;
    const FormTextMetrics tm = m_controls->Metrics(window);
    FormSize size{Clamp(columns) * tm.averageWidth + 4,
                  Clamp(rows) * (tm.height + tm.externalLeading) + 10};
    RaiseTo(&size, m_controls->MinimumSize(window));
    if (width) *width = size.width;
    if (height) *height = size.height;
    CFormEl* el = Append(kFormTextArea, window, name);
    auto lock = Lock();
    el->m_disabled = disabled ? 1 : 0;
    return window;
}

bool CQorForms::AddOption(ControlHandle select, const std::string& text, const std::string& value,
                          bool selected, bool disabled) {
    if (select == 0 || !m_controls) return false;
    // The window calls go to the UI thread; no lock is held across them.
    const int index = m_controls->AddItem(select, text);
    if (index < 0) return false;
    if (selected) m_controls->Select(select, index);
    auto el = std::make_unique<CFormEl>();
    el->m_type = kFormOption;
    el->m_window = select;
    el->m_name = text;
    el->m_value = value;
    el->m_checked = selected ? 1 : 0;
    el->m_disabled = disabled ? 1 : 0;
    auto lock = Lock();
    el->m_formIndex = m_formIndex;
    m_elements.push_back(std::move(el));
    // Options count as controls too: a SELECT with three options adds four to the count.
    ++m_controlCount;
    return true;
}

// Reads the items from the window and not from the records, so it needs no lock and must run after
// the last AddOption.
bool CQorForms::MeasureSelect(ControlHandle select, CSelectMeasure* out) {
    if (select == 0 || !m_controls || !out) return false;
    const int count = m_controls->ItemCount(select);
    int widest = 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, m_controls->TextWidth(select, m_controls->ItemText(select, i)));
    // A widest item of 80 and a scroll bar of 17 give 105. An empty list still gets the scroll bar
    // and the 8.
    out->width = widest + m_controls->ScrollBarWidth() + 8;
    const int item = m_controls->ItemHeight(select);
    const FormSize minimum = m_controls->MinimumSize(select);
    out->width = std::max(out->width, minimum.width);
    if (m_controls->IsListBox(select)) {
        // With items 16 high, 3 options give 48 and 10 options are held to 60. The minimum is
        // applied last, so it wins even when it is above 60.
        out->height = std::max(std::min(item * count, 60), minimum.height);
        out->elementHeight = out->height;
    } else {
        // The window's height counts the opened list; on screen it keeps its field's height.
        out->elementHeight = std::max(m_controls->FieldHeight(select), minimum.height);
        // Two items are added to the count: 3 options of 16 give a window of 80 while the element
        // keeps its field height of, say, 24. The window is never lower than its field, even
        // without options.
        out->height = std::max(item * (count + 2), out->elementHeight);
    }
    return true;
}

bool CQorForms::IsListBoxWindow(ControlHandle window) {
    return window != 0 && m_controls && m_controls->IsListBox(window);
}

void CQorForms::SetControlText(ControlHandle window, const std::string& text) {
    if (window != 0 && m_controls) m_controls->SetText(window, text);
}

void CQorForms::LimitControlText(ControlHandle window, int chars) {
    if (window != 0 && m_controls) m_controls->SetLimit(window, chars);
}

// Does not look at the present selection and would replace it, so it is for a drop-down in which
// no option was marked as selected. List boxes and empty drop-downs are left as they are.
void CQorForms::SelectFirstItem(ControlHandle select) {
    if (select != 0 && m_controls && !m_controls->IsListBox(select) &&
        m_controls->ItemCount(select) > 0)
        m_controls->Select(select, 0);
}

// Changes the record only; the text on screen is set by SetControlText. A window without a
// TEXTAREA record is passed over silently.
void CQorForms::SetDefaultText(ControlHandle window, const std::string& text) {
    auto lock = Lock();
    for (auto& el : m_elements)
        if (el->m_window == window && el->m_type == kFormTextArea) {
            el->m_value = text;
            return;
        }
}
