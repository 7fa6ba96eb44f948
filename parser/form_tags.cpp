// The form tags FORM, INPUT, TEXTAREA, SELECT and OPTION: definitions go into the view's form
// records, each control's window is asked of the view (whose UI thread makes it while this
// thread waits), and the control gets a layout element of its own. Whatever this thread does to
// a window afterwards (its text, its limit, its items) the form records carry to the UI thread.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/registered_messages.h"
#include "parser/attribute_values.h"
#include "parser/entities.h"
#include "parser/html_parser.h"
#include "view/img_list.h"
#include "view/qor_forms.h"

namespace {

constexpr std::string_view kTextAreaEnd = "</TEXTAREA>";

// The INPUT TYPE keywords with their codes; any other word is kFormOther.
int InputType(const char* value) {
    struct Name {
        const char* name;
        int code;
    };
    static const Name kNames[] = {
        {"TEXT", kFormText},   {"PASSWORD", kFormPassword}, {"CHECKBOX", kFormCheckBox},
        {"RADIO", kFormRadio}, {"RANGE", kFormRange},       {"SCRIBBLE", kFormScribble},
        {"FILE", kFormFile},   {"HIDDEN", kFormHidden},     {"SUBMIT", kFormSubmit},
        {"RESET", kFormReset}, {"IMAGE", kFormImage},       {"INT", kFormInt},
        {"FLOAT", kFormFloat}, {"AUTO", kFormAuto},         {"DATE", kFormDate}};
    for (const Name& n : kNames)
        if (EqualsNoCase(value, n.name)) return n.code;
    return kFormOther;
}

// The kinds whose window is a single-line edit.
bool IsEditType(int type) {
    switch (type) {
        case kFormText:
        case kFormPassword:
        case kFormRange:
        case kFormScribble:
        case kFormHidden:
        case kFormInt:
        case kFormFloat:
        case kFormAuto:
        case kFormDate:
            return true;
        default:
            return false;
    }
}

}  // namespace

ControlHandle CHtmlParser::RequestFormWindow(CFormWindowRequest& request) {
    const platform::TargetHandle view = m_host->ViewHandle();
    if (!view || !m_host->Forms()) return 0;
    return static_cast<ControlHandle>(platform::MessageBus::Instance().Send(
        view, WM_QOR_CREATEFORMWINDOW, 0, reinterpret_cast<platform::LParam>(&request)));
}

void CHtmlParser::PlaceFormControl(ControlHandle window, int width, int height) {
    CLayoutElement* e = m_current;
    if (!e) return;
    e->m_props.SetParaStyle(m_curPara);
    e->m_width = width;
    e->m_height = height;
    e->m_props.SetControlWindow(window);
    e->m_props.m_text.clear();
    m_current = NewElement();
}

void CHtmlParser::OnTagForm() {
    std::string action, encrypt, encType, script;
    bool post = false;
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ACTION")) {
            action = GetAttrValue();
        } else if (MatchAttrName("METHOD")) {
            post = EqualsNoCase(GetAttrValue(), "POST");
        } else if (MatchAttrName("ENCRYPT")) {
            encrypt = GetAttrValue();
        } else if (MatchAttrName("ENCTYPE")) {
            encType = GetAttrValue();
        } else if (MatchAttrName("SCRIPT")) {
            script = GetAttrValue();
        } else {
            SkipAttribute();
        }
    }
    if (CQorForms* forms = m_host->Forms()) forms->AddForm(action, post, encrypt, script, encType);
    SkipRestOfTag();
}

void CHtmlParser::OnTagFormEnd() {
    if (CQorForms* forms = m_host->Forms()) forms->NextFormIndex();
    SkipRestOfTag();
}

void CHtmlParser::OnTagInput() {
    int type = kFormText;
    std::string name, value, extra;
    int size = 0;
    int maxLength = 0;
    bool checked = false;
    bool disabled = false;
    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("TYPE")) {
            type = InputType(GetAttrValue());
        } else if (MatchAttrName("NAME")) {
            name = GetAttrValue();
        } else if (MatchAttrName("VALUE")) {
            value = GetAttrValue();
        } else if (MatchAttrName("SIZE")) {
            size = std::clamp(ParseNumber(GetAttrValue()), 0, kFormMaxDimension);
        } else if (MatchAttrName("MAXLENGTH")) {
            maxLength = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("CHECKED")) {
            GetAttrValue();
            checked = true;
        } else if (MatchAttrName("ERROR") || MatchAttrName("DISABLED")) {
            GetAttrValue();
            disabled = true;
        } else if (MatchAttrName("ACCEPT") || MatchAttrName("SRC")) {
            extra = GetAttrValue();
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else {
            // MIN and MAX are read and ignored like any unknown attribute.
            SkipAttribute();
        }
    }
    FlushWord();

    if (type == kFormImage && !extra.empty()) {
        CLayoutElement* e = m_current;
        AddInlineImage(extra, nullptr);
        CQorImgList* list = m_host->ImageList();
        if (e && list) {
            const CQorForms* forms = m_host->Forms();
            list->SetFormImage(static_cast<ImageId>(e->m_props.Id()),
                               forms ? forms->GetFormIndex() : 0, name);
        }
        SkipRestOfTag();
        return;
    }

    // The value is decoded once, as every attribute is. A page must not choose which local file
    // is sent, so a FILE control starts empty.
    if (type == kFormSubmit && value.empty()) value = "Submit";
    if (type == kFormReset && value.empty()) value = "Reset";
    if (type == kFormFile) value.clear();
    // What an edit shows is what is sent: no more than it holds.
    if (IsEditType(type) && value.size() > std::size_t(kFormEditLimit))
        value.resize(std::size_t(kFormEditLimit));

    std::int32_t width = size;
    std::int32_t height = 0;
    CFormWindowRequest request;
    request.kind = type;
    request.name = name.c_str();
    request.value = value.c_str();
    request.extra = extra.c_str();
    request.width = &width;
    request.height = &height;
    request.disabled = disabled ? 1 : 0;
    request.checked = checked ? 1 : 0;
    request.setText = 1;
    if (IsEditType(type)) {
        request.limit = kFormEditLimit;
        if (type == kFormText && maxLength > 0) request.limit = std::min(maxLength, kFormEditLimit);
    }
    const ControlHandle window = RequestFormWindow(request);
    PlaceFormControl(window, width, height);
    SkipRestOfTag();
}

template <class Take>
void CHtmlParser::ReadDecodedText(std::size_t n, Take take) {
    const std::size_t end = m_position + n;
    std::size_t i = m_position;
    while (i < end && i < m_readAvail) {
        char c = ByteAt(i);
        std::size_t step = 1;
        if (c == '&') {
            // Icons have no place in a control: their entities give their character.
            const EntityMatch match = MatchEntity(m_readData + i + 1, end - (i + 1), true, false);
            if (match.kind == EntityKind::Char) {
                c = char(match.value);
                step = 1 + match.consumed;
            }
        }
        if (!take(c)) return;
        i += step;
    }
}

void CHtmlParser::OnTagTextArea() {
    std::string name;
    int rows = 2;
    int columns = 40;
    bool disabled = false;
    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else if (MatchAttrName("NAME")) {
            name = GetAttrValue();
        } else if (MatchAttrName("ROWS")) {
            rows = std::clamp(ParseNumber(GetAttrValue()), 0, kFormMaxDimension);
        } else if (MatchAttrName("COLS")) {
            columns = std::clamp(ParseNumber(GetAttrValue()), 0, kFormMaxDimension);
        } else if (MatchAttrName("DISABLED") || MatchAttrName("ERROR")) {
            GetAttrValue();
            disabled = true;
        } else {
            SkipAttribute();
        }
    }
    FlushWord();

    std::int32_t width = 0;
    std::int32_t height = 0;
    CFormWindowRequest request;
    request.kind = kFormTextArea;
    request.name = name.c_str();
    request.width = &width;
    request.height = &height;
    request.disabled = disabled ? 1 : 0;
    request.checked = rows;
    request.columns = columns;
    const ControlHandle window = RequestFormWindow(request);
    if (!m_linkUrl.empty() && m_current) {
        m_current->m_props.SetLinkTarget(m_linkUrl);
        m_current->m_props.SetLink();
    }
    PlaceFormControl(window, width, height);

    SkipRestOfTag();
    std::size_t n = 0;
    // Without its end tag the area stays empty and the parse goes on after the start tag.
    if (!FindEndTag(kTextAreaEnd, &n)) return;
    // At most the tag buffer's length, counting what the control gets: a CR added before a LF
    // included, so that no CR LF is cut in two.
    std::string text;
    ReadDecodedText(n, [&text](char c) {
        const bool lineEnd = c == '\n' && (text.empty() || text.back() != '\r');
        if (text.size() + (lineEnd ? 2 : 1) > kTagMax) return false;
        text += lineEnd ? "\r\n" : std::string(1, c);
        return true;
    });
    if (window) {
        CQorForms* forms = m_host->Forms();
        forms->LimitControlText(window, kFormTextAreaLimit);
        forms->SetControlText(window, text);
        forms->SetDefaultText(window, text);
    }
    m_position += n + kTextAreaEnd.size();
    m_wordLen = 0;
}

void CHtmlParser::OnTagSelect() {
    std::string name;
    bool multiple = false;
    bool disabled = false;
    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else if (MatchAttrName("MULTIPLE")) {
            GetAttrValue();
            multiple = true;
        } else if (MatchAttrName("NAME")) {
            name = GetAttrValue();
        } else if (MatchAttrName("DISABLED") || MatchAttrName("ERROR")) {
            GetAttrValue();
            disabled = true;
        } else {
            // SRC is read and ignored.
            SkipAttribute();
        }
    }
    // A word before the list stands before it, not after it.
    FlushWord();
    CFormWindowRequest request;
    request.kind = kFormSelect;
    request.name = name.c_str();
    request.disabled = disabled ? 1 : 0;
    request.checked = multiple ? 1 : 0;
    m_selectWindow = RequestFormWindow(request);
    m_optionSelected = false;
    SkipRestOfTag();
}

void CHtmlParser::OnTagOption() {
    std::string value;
    bool haveValue = false;
    bool selected = false;
    bool disabled = false;
    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (MatchAttrName("DISABLED") || MatchAttrName("ERROR")) {
            GetAttrValue();
            disabled = true;
        } else if (MatchAttrName("VALUE")) {
            value = GetAttrValue();
            haveValue = true;
        } else if (MatchAttrName("SELECTED")) {
            GetAttrValue();
            selected = true;
        } else {
            SkipAttribute();
        }
    }
    SkipRestOfTag();

    // The text runs to the next "<", where the position stays; line ends are left out.
    const std::size_t n = FindAhead("<");
    std::string text;
    ReadDecodedText(n, [&text](char c) {
        if (c != '\r' && c != '\n' && text.size() < kTagMax) text += c;
        return true;
    });
    m_position += n;
    if (!haveValue) value = text;

    if (m_selectWindow) {
        if (CQorForms* forms = m_host->Forms())
            forms->AddOption(m_selectWindow, text, value, selected, disabled);
        if (selected) m_optionSelected = true;
    }
}

void CHtmlParser::OnTagSelectEnd() {
    CSelectMeasure measure{50, 50, 0};
    CQorForms* forms = m_host->Forms();
    if (m_selectWindow && forms) forms->MeasureSelect(m_selectWindow, &measure);
    // Text between the options is no part of the page.
    m_wordLen = 0;
    if (!m_linkUrl.empty() && m_current) {
        m_current->m_props.SetLinkTarget(m_linkUrl);
        m_current->m_props.SetLink();
    }
    if (m_current) m_current->m_props.SetId(measure.height - measure.elementHeight);
    PlaceFormControl(m_selectWindow, measure.width, measure.elementHeight);
    if (!m_optionSelected && m_selectWindow && forms) forms->SelectFirstItem(m_selectWindow);
    m_selectWindow = 0;
    m_optionSelected = false;
    SkipRestOfTag();
}
