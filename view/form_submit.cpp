// Form commands (radio groups, reset, submit), the URL-encoded query and the multipart body, and
// their sending through the view's IFormSender.
//
// Everything a submission reads of the records and the windows is read under the forms' lock on
// the UI thread; the lock is given up before anything is sent, because a load empties the forms
// (the next parse) and may wait for the parser thread, which takes the lock.
#include "view/form_submit.h"

#include <optional>
#include <vector>

#include "base/url_encode.h"
#include "platform/codepage.h"
#include "platform/resource_store.h"
#include "view/multipart_body.h"
#include "view/qor_forms.h"

namespace {

constexpr char kMultipartType[] = "multipart/form-data";
// The messages of a form that is not sent (the fallbacks in the program's Windows-1252).
constexpr unsigned kUnreadableFileId = 2610;
constexpr unsigned kTooLargeId = 2611;
constexpr unsigned kNoMemoryId = 2612;

// What is sent, with the form's definition copied out of the records.
struct COutgoing {
    std::string action;
    std::string encType;
    bool post = false;
    std::string text;   // query or URL-encoded body
    std::string shown;  // the text as the last-request copy may show it
    std::vector<CMultipartItem> parts;
    bool multipart = false;
};

std::string Message(unsigned id, const char* fallback) {
    std::string text = platform::LoadResString(id);
    return text.empty() ? std::string(fallback) : text;
}

void AddPair(std::string& query, const std::string& name, const std::string& value) {
    query += UrlEncodeField(name);
    query += '=';
    query += UrlEncodeField(value);
    query += '&';
}

COutgoing CopyForm(const CFormDef& form) {
    COutgoing out;
    out.action = form.m_action;
    out.encType = form.m_encType;
    out.post = form.m_post != 0;
    out.multipart = form.m_encType == kMultipartType;
    return out;
}

void StripFinalAmpersand(std::string& text) {
    if (!text.empty() && text.back() == '&') text.pop_back();
}

void Send(IFormSender* sender, COutgoing& out) {
    if (!sender) return;
    if (!out.multipart) {
        if (out.post) {
            sender->Post(sender->ResolveAction(out.action), out.encType, out.text.data(),
                         out.text.size(), out.shown);
        } else {
            // The "?" even when ACTION holds a query of its own.
            sender->LoadUrl(sender->ResolveAction(out.action) + "?" + out.text);
        }
        return;
    }
    // A multipart form without METHOD=POST sends nothing, so its files are not even read.
    if (!out.post) return;
    SeedBoundaries();
    CBodyBuffer buffer;
    const CMultipartResult r = ComposeMultipartBody(
        out.parts, [] { return MakeBoundary(); }, buffer);
    switch (r.error) {
        case MultipartError::kNone:
            sender->Post(sender->ResolveAction(out.action),
                         out.encType + "; boundary=" + r.boundary, buffer.Data(), buffer.Size(),
                         std::string());
            return;
        case MultipartError::kFileUnreadable: {
            std::string text = Message(kUnreadableFileId,
                                       "Die Datei \"%s\" kann nicht gelesen werden. Das Formular "
                                       "wurde nicht gesendet.");
            const std::size_t at = text.find("%s");
            // File names are the file system's bytes (UTF-8); the message is the program's text.
            if (at != std::string::npos) text.replace(at, 2, platform::Utf8ToCp1252(r.failedFile));
            sender->ShowMessage(text);
            return;
        }
        case MultipartError::kTooLarge:
            sender->ShowMessage(Message(kTooLargeId,
                                        "Das Formular ist gr\xF6\xDF"
                                        "er als 256 MB und wurde nicht gesendet."));
            return;
        case MultipartError::kNoMemory:
        case MultipartError::kNoBoundary:
            sender->ShowMessage(
                Message(kNoMemoryId,
                        "F\xFCr das Formular reicht der Speicher nicht. Es wurde nicht gesendet."));
            return;
    }
}

// The records and windows of one form as a submission reads them. The caller holds the lock.
class CFormReader {
public:
    CFormReader(const CQorForms& forms, int formIndex)
        : m_forms(forms), m_controls(forms.Controls()), m_formIndex(formIndex) {}

    std::string Text(const CFormEl& el, std::size_t limit) const {
        return m_controls ? m_controls->GetText(el.m_window, limit) : std::string();
    }
    bool Checked(const CFormEl& el) const {
        return m_controls && m_controls->GetCheck(el.m_window);
    }
    std::vector<int> Selection(ControlHandle window) const {
        return m_controls ? m_controls->Selection(window) : std::vector<int>();
    }
    std::string ItemText(ControlHandle window, int index) const {
        return m_controls ? m_controls->ItemText(window, index) : std::string();
    }
    // The form's records, in document order.
    std::vector<const CFormEl*> Records() const {
        std::vector<const CFormEl*> out;
        for (const auto& el : m_forms.Elements())
            if (el->m_formIndex == m_formIndex) out.push_back(el.get());
        return out;
    }
    std::vector<std::string> FileNames(const CFormEl& el) const {
        // The control windows know the lists, or else whoever sends the form does.
        auto* files = dynamic_cast<IFileInputList*>(m_controls);
        if (!files) files = dynamic_cast<IFileInputList*>(m_forms.Sender());
        return files ? files->FileNames(el.m_window) : std::vector<std::string>();
    }

    // The pairs of the form, each followed by "&".
    std::string Query(ControlHandle clicked) const {
        std::string query;
        std::string selectName;
        std::vector<std::string> selectedTexts;
        for (const CFormEl* record : Records()) {
            const CFormEl& el = *record;
            switch (el.m_type) {
                case kFormCheckBox:
                case kFormRadio:
                    if (Checked(el)) AddPair(query, el.m_name, el.m_value);
                    continue;
                case kFormSelect:
                    selectName = el.m_name;
                    selectedTexts.clear();
                    for (int i : Selection(el.m_window))
                        selectedTexts.push_back(ItemText(el.m_window, i));
                    continue;
                case kFormOption:
                    // Options are known by their text: two of the same text go together.
                    if (selectName.empty()) continue;
                    for (const std::string& t : selectedTexts)
                        if (t == el.m_name) AddPair(query, selectName, el.m_value);
                    continue;
                case kFormTextArea:
                    AddPair(query, el.m_name, Text(el, kFormTextAreaLimit));
                    continue;
                case kFormImage:
                    continue;
                case kFormSubmit:
                    if (el.m_window != clicked || el.m_value.empty()) continue;
                    break;
                case kFormReset:
                    if (el.m_value.empty()) continue;
                    break;
                default:
                    break;
            }
            std::string name = el.m_name;
            if (name.empty()) {
                if (el.m_type != kFormSubmit || el.m_value == "Submit") continue;
                name = "Submit";
            }
            const bool fromRecord =
                el.m_type == kFormHidden || el.m_type == kFormSubmit || el.m_type == kFormReset;
            AddPair(query, name, fromRecord ? el.m_value : Text(el, kFormEditLimit));
        }
        return query;
    }

    // The parts of the form's multipart body. A password and the buttons are not sent, and a
    // SELECT sends its item texts.
    std::vector<CMultipartItem> Parts() const {
        std::vector<CMultipartItem> parts;
        auto text = [&parts](const std::string& name, std::string value) {
            CMultipartItem item;
            item.name = name;
            item.value = std::move(value);
            parts.push_back(std::move(item));
        };
        for (const CFormEl* record : Records()) {
            const CFormEl& el = *record;
            switch (el.m_type) {
                case kFormCheckBox:
                case kFormRadio:
                    if (Checked(el)) text(el.m_name, el.m_value);
                    break;
                case kFormFile: {
                    CMultipartItem item;
                    item.name = el.m_name;
                    item.files = FileNames(el);
                    item.isFiles = true;
                    parts.push_back(std::move(item));
                    break;
                }
                case kFormSelect:
                    for (int i : Selection(el.m_window)) text(el.m_name, ItemText(el.m_window, i));
                    break;
                case kFormTextArea:
                    text(el.m_name, Text(el, kFormTextAreaLimit));
                    break;
                case kFormPassword:
                case kFormSubmit:
                case kFormReset:
                case kFormImage:
                case kFormOption:
                    break;
                default:
                    if (el.m_name.empty()) break;
                    text(el.m_name,
                         el.m_type == kFormHidden ? el.m_value : Text(el, kFormEditLimit));
                    break;
            }
        }
        return parts;
    }

    // Every control of the form back to what the page gave it.
    void Reset() const {
        if (!m_controls) return;
        for (const CFormEl* record : Records()) {
            const CFormEl& el = *record;
            switch (el.m_type) {
                case kFormCheckBox:
                case kFormRadio:
                    m_controls->SetCheck(el.m_window, el.m_checked != 0);
                    break;
                case kFormFile:
                    m_controls->ResetFileInput(el.m_window);
                    break;
                case kFormSelect:
                    // Before its options, which select themselves again.
                    m_controls->ClearSelection(el.m_window);
                    break;
                case kFormOption:
                    if (el.m_checked) {
                        const int i = m_controls->FindItemExact(el.m_window, el.m_name);
                        if (i >= 0) m_controls->Select(el.m_window, i);
                    }
                    break;
                case kFormPassword:
                case kFormHidden:
                case kFormSubmit:
                case kFormReset:
                case kFormImage:
                    break;
                default:
                    m_controls->SetText(el.m_window, el.m_value);
                    break;
            }
        }
    }

    // The radio buttons of the sender's group all go off, then the sender on.
    void CheckRadio(const CFormEl& sender) const {
        if (!m_controls) return;
        for (const CFormEl* el : Records())
            if (el->m_type == kFormRadio && el->m_name == sender.m_name)
                m_controls->SetCheck(el->m_window, false);
        m_controls->SetCheck(sender.m_window, !m_controls->GetCheck(sender.m_window));
    }

private:
    const CQorForms& m_forms;
    IFormControls* m_controls;
    int m_formIndex;
};

// The form's multipart body, with extra parts after its own, built and sent.
void SendMultipart(CQorForms& forms, int formIndex, std::vector<CMultipartItem> extra) {
    std::optional<COutgoing> out;
    {
        auto lock = forms.Lock();
        const CFormDef* form = forms.GetForm(formIndex);
        if (!form) return;
        out = CopyForm(*form);
        out->parts = CFormReader(forms, formIndex).Parts();
        for (CMultipartItem& item : extra) out->parts.push_back(std::move(item));
    }
    Send(forms.Sender(), *out);
}

}  // namespace

bool CQorForms::OnFormCommand(std::uint32_t command, ControlHandle sender) {
    if ((command & 0xFFFF) != static_cast<std::uint32_t>(kFormControlId)) return false;
    bool multipart = false;
    std::optional<std::string> query;
    int formIndex = 0;
    {
        auto lock = Lock();
        const CFormEl* el = FindElement(sender);
        const CFormDef* form = el ? GetForm(el->m_formIndex) : nullptr;
        if (!form) return false;
        formIndex = el->m_formIndex;
        const CFormReader reader(*this, formIndex);
        switch (el->m_type) {
            case kFormRadio:
                reader.CheckRadio(*el);
                break;
            case kFormReset:
                reader.Reset();
                break;
            case kFormSubmit:
                if (form->m_encType == kMultipartType) {
                    multipart = true;
                } else {
                    query = reader.Query(sender);
                    StripFinalAmpersand(*query);
                }
                break;
            default:
                break;
        }
    }
    if (multipart) BuildMultipartBody(*this, sender, formIndex);
    if (query) SubmitForm(*query, formIndex);
    return true;
}

std::string CQorForms::BuildFormQuery(ControlHandle clicked, int formIndex) {
    auto lock = Lock();
    if (!GetForm(formIndex)) return std::string();
    return CFormReader(*this, formIndex).Query(clicked);
}

void CQorForms::SubmitForm(const std::string& text, int formIndex) {
    std::optional<COutgoing> out;
    {
        auto lock = Lock();
        const CFormDef* form = GetForm(formIndex);
        if (!form) return;
        out = CopyForm(*form);
        out->multipart = false;  // the text is sent as it is, under the form's type
        out->text = text;
        // The same text with the passwords' values masked: each password's own pair is found
        // in it by its encoded name and value, between "&"s.
        const CFormReader reader(*this, formIndex);
        std::string shown = "&" + text + "&";
        for (const CFormEl* record : reader.Records()) {
            const CFormEl& el = *record;
            if (el.m_type != kFormPassword || el.m_name.empty()) continue;
            std::string pair = "&";
            AddPair(pair, el.m_name, reader.Text(el, kFormEditLimit));
            const std::string masked =
                "&" + UrlEncodeField(el.m_name) + "=" + kMaskedPassword + "&";
            for (std::size_t at = shown.find(pair); at != std::string::npos;
                 at = shown.find(pair, at + masked.size() - 1))
                shown.replace(at, pair.size(), masked);
        }
        out->shown = shown.substr(1, shown.size() - 2);
    }
    Send(Sender(), *out);
}

void BuildMultipartBody(CQorForms& forms, ControlHandle clicked, int formIndex) {
    (void)clicked;  // a multipart body carries no button
    SendMultipart(forms, formIndex, {});
}

void SubmitFormImage(CQorForms& forms, int formIndex, const std::string& name, int x, int y) {
    std::string query;
    {
        auto lock = forms.Lock();
        const CFormDef* form = forms.GetForm(formIndex);
        if (!form) return;
        if (form->m_encType != kMultipartType)
            query = CFormReader(forms, formIndex).Query(0) + UrlEncodeField(name + ".x") + "=" +
                    std::to_string(x) + "&" + UrlEncodeField(name + ".y") + "=" + std::to_string(y);
    }
    if (!query.empty()) {
        forms.SubmitForm(query, formIndex);
        return;
    }
    std::vector<CMultipartItem> coordinates(2);
    coordinates[0].name = name + ".x";
    coordinates[0].value = std::to_string(x);
    coordinates[1].name = name + ".y";
    coordinates[1].value = std::to_string(y);
    SendMultipart(forms, formIndex, std::move(coordinates));
}
