// Form controls on wx: made, filled, read and measured on the UI thread, by handle.
#include "app/form_control_factory.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <type_traits>

#include "base/registered_messages.h"
#include "platform/codepage.h"
#include "view/qor_forms.h"

// The toolkit's own measure of a widget, reached without its development headers (the program
// links the library that wx's GTK port runs on).
extern "C" {
void gtk_widget_get_preferred_width(void* widget, int* minimum, int* natural);
void gtk_widget_get_preferred_height(void* widget, int* minimum, int* natural);
int gtk_widget_get_visible(void* widget);
void gtk_widget_show(void* widget);
void gtk_widget_hide(void* widget);
}

namespace {

// The name of the factory's own message: a call that a worker hands to the UI thread.
constexpr const char* kCallMessage = "QornetFormControlCall";

// Made at the first call, so a maker can be set however early the program does it. Until one is
// set the slot is empty and tests false, and Create then makes a plain read-only text field for a
// file input.
CFormControlFactory::FileInputMaker& FileInputMakerSlot() {
    static CFormControlFactory::FileInputMaker maker;
    return maker;
}

// The callers' strings are in code page 1252 and the toolkit's are Unicode. Text going into a
// widget passes through here, and text read from one goes back through FromWx.
wxString ToWx(const std::string& cp1252) {
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

std::string FromWx(const wxString& text) {
    return platform::Utf8ToCp1252(text.utf8_string());
}

// The control holds LF line ends; the document and the forms see CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only an LF without a CR before it gets one: "a\nb" becomes "a\r\nb", while text that
        // already has CR LF comes out unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Drops a CR only when an LF follows: "a\r\nb\rc" becomes "a\nb\rc", with the lone CR kept.
std::string WithoutCr(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The order a sorted drop-down list keeps: letters without regard to case.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            // Only A to Z are folded; other bytes, accented letters included, compare by their
            // code. Texts that differ only in case are therefore not less than each other either
            // way, which AddItem relies on to keep equal items in the order they came.
            const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            return lower(x) < lower(y);
        });
}

// The toolkit's smallest size of the widget, or the size it asks for to show all of itself.
FormSize ToolkitSize(wxWindow* window, bool natural) {
    FormSize size;
    void* widget = window ? window->GetHandle() : nullptr;
    if (!widget) return size;
    // The toolkit measures a hidden widget as nothing: it is shown for the measure only, and
    // hidden again before the loop could draw it.
    const bool hidden = !gtk_widget_get_visible(widget);
    if (hidden) gtk_widget_show(widget);
    FormSize smallest;
    // One query gives both measures: the minimum goes to smallest, the natural size to size, and
    // the flag picks which is returned.
    gtk_widget_get_preferred_width(widget, &smallest.width, &size.width);
    gtk_widget_get_preferred_height(widget, &smallest.height, &size.height);
    if (hidden) gtk_widget_hide(widget);
    return natural ? size : smallest;
}

FormSize ToolkitMinimum(wxWindow* window) {
    return ToolkitSize(window, false);
}

// Takes a window that is constructed but not yet created; the caller must still call its Create
// with the parent.
template <class W>
W* MakeHidden(W* window) {
    // Hidden before it is made, so that it never shows at (0, 0) before the layout places it.
    window->Hide();
    return window;
}

}  // namespace

// The message is registered here because OnUi sends its calls from workers under this id. With a
// null parent Create makes nothing and gives 0.
CFormControlFactory::CFormControlFactory(wxWindow* parent) : m_parent(parent) {
    m_msgCall = platform::RegisterMessage(kCallMessage);
}

// Destroys no windows, as they belong to their parent. Their handlers hold the entry map only
// weakly, so a handler that runs after the factory is gone finds no map and leaves the factory
// alone.
CFormControlFactory::~CFormControlFactory() = default;

// One maker serves all factories. It is read at each Create, so setting it changes only the file
// inputs made afterwards.
void CFormControlFactory::SetFileInputMaker(FileInputMaker maker) {
    FileInputMakerSlot() = std::move(maker);
}

// Runs f on the UI thread and gives back its result. A worker packs the call into a job on its own
// stack and sends the job's address, which holds only because Send returns after OnMessage has run
// it; a posted message would leave the references dangling. The result type must be default
// constructible, since the result exists before the job fills it.
template <class F>
auto CFormControlFactory::OnUi(F&& f) -> decltype(f()) {
    using Result = decltype(f());
    platform::MessageBus& bus = platform::MessageBus::Instance();
    if (bus.IsUiThread()) return f();
    if constexpr (std::is_void_v<Result>) {
        std::function<void()> job = [&] { f(); };
        bus.Send(Handle(), m_msgCall, 0, reinterpret_cast<platform::LParam>(&job));
    } else {
        Result result{};
        std::function<void()> job = [&] { result = f(); };
        bus.Send(Handle(), m_msgCall, 0, reinterpret_cast<platform::LParam>(&job));
        return result;
    }
}

// lParam is the address of the job in OnUi, still owned by the waiting sender. The cast must name
// exactly the type used there, std::function<void()>.
platform::LResult CFormControlFactory::OnMessage(const platform::Message& msg) {
    if (msg.id == m_msgCall && msg.lParam)
        (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
    return 0;
}

// The pointer leads into the map and is good only while the entry stays there: destroying the
// control's window erases the entry through the handler bound in Create.
CFormControlFactory::Entry* CFormControlFactory::Find(ControlHandle control) {
    auto it = m_entries->find(control);
    return it == m_entries->end() ? nullptr : &it->second;
}

const CFormControlFactory::Entry* CFormControlFactory::Find(ControlHandle control) const {
    auto it = m_entries->find(control);
    return it == m_entries->end() ? nullptr : &it->second;
}

// Reads the map directly and not through OnUi, as HandleOf, Handles and DestroyAll do too, so
// these are calls for the UI thread.
wxWindow* CFormControlFactory::WindowOf(ControlHandle control) const {
    const Entry* e = Find(control);
    return e ? e->window : nullptr;
}

// Searches all entries, as the map is keyed by handle. 0 means that the window is none of the
// factory's controls.
ControlHandle CFormControlFactory::HandleOf(const wxWindow* window) const {
    if (!window) return 0;
    for (const auto& [handle, entry] : *m_entries)
        if (entry.window == window) return handle;
    return 0;
}

// MoveFocus takes the order of this list as the tab order.
std::vector<ControlHandle> CFormControlFactory::Handles() const {
    std::vector<ControlHandle> handles;
    for (const auto& [handle, entry] : *m_entries) handles.push_back(handle);
    return handles;
}

void CFormControlFactory::DestroyAll() {
    // Each destroy takes its entry out of the map.
    const EntryMap entries = *m_entries;
    for (const auto& [handle, entry] : entries) {
        // A radio button's hidden partner is its sibling, not its child, so destroying the control
        // would leave it behind in the parent.
        if (entry.partner) entry.partner->Destroy();
        entry.window->Destroy();
    }
    // Leaves no handle valid even if a destroy event is still to come; erasing a handle that is no
    // longer there does nothing.
    m_entries->clear();
}

// Makes the widget hidden and without a size, records it and binds its handlers; Place later gives
// it its rectangle and shows it. The checked flag counts only for check boxes and radio buttons.
// The result is 0 when there is no parent or no window came about.
ControlHandle CFormControlFactory::Create(FormControlKind kind, bool disabled, bool checked) {
    return OnUi([&]() -> ControlHandle {
        if (!m_parent) return 0;
        const wxPoint at(0, 0);
        const wxSize none(0, 0);
        wxWindow* window = nullptr;
        wxWindow* partner = nullptr;
        switch (kind) {
            // The hidden edit is an ordinary text field that Place never shows.
            case FormControlKind::kEdit:
            case FormControlKind::kPassword:
            case FormControlKind::kHiddenEdit:
            case FormControlKind::kMultiLineEdit: {
                long style = 0;
                if (kind == FormControlKind::kPassword) style |= wxTE_PASSWORD;
                if (kind == FormControlKind::kMultiLineEdit) style |= wxTE_MULTILINE;
                auto* edit = MakeHidden(new wxTextCtrl());
                edit->Create(m_parent, kFormControlId, wxString(), at, none, style);
                window = edit;
                break;
            }
            case FormControlKind::kCheckBox: {
                auto* box = MakeHidden(new wxCheckBox());
                box->Create(m_parent, kFormControlId, wxString(), at, none);
                box->SetValue(checked);
                window = box;
                break;
            }
            case FormControlKind::kRadio: {
                // A group of its own, the forms keep the page's groups. A radio button alone
                // in its group cannot be unchecked, so an invisible one leads the group and is
                // checked in its place.
                partner = MakeHidden(new wxRadioButton());
                static_cast<wxRadioButton*>(partner)->Create(m_parent, wxID_ANY, wxString(), at,
                                                             none, wxRB_GROUP);
                partner->Disable();
                // Made without wxRB_GROUP, the button joins the group that the partner has just
                // opened, so no other radio button may be created between the two.
                auto* radio = MakeHidden(new wxRadioButton());
                radio->Create(m_parent, kFormControlId, wxString(), at, none);
                if (checked)
                    radio->SetValue(true);
                else
                    static_cast<wxRadioButton*>(partner)->SetValue(true);
                window = radio;
                break;
            }
            case FormControlKind::kPushButton: {
                // Never the default button: Enter elsewhere in the frame must not submit a form.
                auto* button = MakeHidden(new wxButton());
                button->Create(m_parent, kFormControlId, wxString(), at, none);
                window = button;
                break;
            }
            case FormControlKind::kListBox: {
                auto* list = MakeHidden(new wxListBox());
                // Every list box allows several selected items, so Select adds to the selection
                // here and does not replace it.
                list->Create(m_parent, kFormControlId, at, none, 0, nullptr,
                             wxLB_MULTIPLE | wxLB_HSCROLL | wxLB_ALWAYS_SB);
                window = list;
                break;
            }
            case FormControlKind::kDropDown: {
                // Sorted by the factory itself (AddItem), so the order is the same everywhere.
                auto* choice = MakeHidden(new wxChoice());
                choice->Create(m_parent, kFormControlId, at, none);
                window = choice;
                break;
            }
            case FormControlKind::kFileInput: {
                // The maker returns a window already created, so it can be hidden only afterwards.
                // If it returns null, Create gives 0.
                if (const FileInputMaker& maker = FileInputMakerSlot()) {
                    window = maker(m_parent, disabled);
                    if (window) window->Hide();
                } else {
                    auto* edit = MakeHidden(new wxTextCtrl());
                    edit->Create(m_parent, kFormControlId, wxString(), at, none, wxTE_READONLY);
                    window = edit;
                }
                break;
            }
        }
        if (!window) return 0;
        if (disabled) window->Disable();
        // Handles count up and are not taken back when a control goes, so an old handle finds
        // nothing instead of a newer control.
        const ControlHandle handle = ++m_next;
        (*m_entries)[handle] = Entry{window, partner, kind, 0};
        // The view destroys its children at the start of a parse; the handle goes with them.
        std::weak_ptr<EntryMap> entries = m_entries;
        // The destroy event of a window inside the control climbs up to this handler as well,
        // hence the check: only the control's own end may take the entry out.
        window->Bind(wxEVT_DESTROY, [entries, handle, window](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == window)
                if (std::shared_ptr<EntryMap> map = entries.lock()) map->erase(handle);
            event.Skip();
        });
        // Tab goes to the next control of the document (Shift+Tab to the one before), in the
        // order they were made, whatever the toolkit's own order of the view's children.
        window->Bind(wxEVT_KEY_DOWN, [this, entries, handle](wxKeyEvent& event) {
            // The map is locked before MoveFocus is called, since a lock that fails means the
            // factory behind this is gone. When no other control can take the focus, the key is
            // skipped and the toolkit handles Tab itself.
            if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() && !event.AltDown() &&
                entries.lock() && MoveFocus(handle, !event.ShiftDown()))
                return;
            event.Skip();
        });
        // The single-line fields get their limit from the toolkit in SetLimit; this one is checked
        // after every change.
        if (kind == FormControlKind::kMultiLineEdit)
            window->Bind(wxEVT_TEXT, [this, entries, handle, window](wxCommandEvent& event) {
                // Not within the toolkit's change of the text, whose positions a change of
                // ours would invalidate: once it is over.
                window->CallAfter([this, entries, handle] {
                    if (entries.lock()) KeepWithinLimit(handle);
                });
                event.Skip();
            });
        return handle;
    });
}

// Walks round the controls from the given one until one takes the focus. With three controls,
// going back from the first gives (0 + 3 - 1) % 3 = 2, the last, and then 1. At most n - 1 steps
// are made, so the walk never comes back to its start, and false means that the focus did not
// move.
bool CFormControlFactory::MoveFocus(ControlHandle from, bool forward) {
    const std::vector<ControlHandle> order = Handles();
    const auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end() || order.size() < 2) return false;
    const std::size_t n = order.size();
    std::size_t i = static_cast<std::size_t>(at - order.begin());
    for (std::size_t step = 1; step < n; ++step) {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        const Entry* e = Find(order[i]);
        // Controls not yet placed, hidden edits and disabled ones are passed over.
        if (e && e->window->IsShown() && e->window->IsEnabled() &&
            e->window->AcceptsFocusFromKeyboard()) {
            e->window->SetFocus();
            return true;
        }
    }
    return false;
}

void CFormControlFactory::KeepWithinLimit(ControlHandle control) {
    Entry* e = Find(control);
    auto* edit = e ? dynamic_cast<wxTextCtrl*>(e->window) : nullptr;
    if (!edit || e->limit <= 0) return;
    // The limit counts CR LF line ends as two, as the text is sent.
    const std::string text = WithCrLf(FromWx(edit->GetValue()));
    // The size is in code page 1252, one byte per character. With a limit of 5, "ab\ncd" counts as
    // 6 bytes and is cut to "ab\r\nc", shown as "ab\nc".
    if (text.size() <= std::size_t(e->limit)) return;
    std::string cut = text.substr(0, std::size_t(e->limit));
    // A cut between CR and LF would leave a lone CR, which WithoutCr keeps. With a limit of 3,
    // "ab\ncd" is cut to "ab\r" and then to "ab".
    if (!cut.empty() && cut.back() == '\r') cut.pop_back();
    // ChangeValue sends no wxEVT_TEXT, so the cut does not set off another check. The insertion
    // point is put at the end afterwards, because replacing the text loses its place.
    edit->ChangeValue(ToWx(WithoutCr(cut)));
    edit->SetInsertionPointEnd();
    wxBell();
}

bool CFormControlFactory::Exists(ControlHandle control) {
    return OnUi([&] { return Find(control) != nullptr; });
}

void CFormControlFactory::Destroy(ControlHandle control) {
    OnUi([&] {
        if (Entry* e = Find(control)) {
            // The partner must go first: the destroy event of the control's window erases the
            // entry that e points to, and e->partner could not be read after that.
            if (e->partner) e->partner->Destroy();
            e->window->Destroy();
        }
    });
}

void CFormControlFactory::Place(ControlHandle control, const QorRect& client) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e) return;
        // A drop-down given 200 pixels whose field needs 30 becomes 30 high, and one given 20
        // stays at 20. The lower bound of 1 keeps a field that measures as nothing from vanishing.
        int height = client.Height();
        // A drop-down's rectangle counts its opened list; on screen it is its field.
        if (e->kind == FormControlKind::kDropDown)
            height = std::min(height, std::max(ToolkitMinimum(e->window).height, 1));
        const wxRect target(client.left, client.top, client.Width(), height);
        // A control already in its place is not resized, which spares the toolkit a new layout
        // each time the page is laid out the same.
        if (e->window->GetRect() != target) e->window->SetSize(target);
        // The first Place is what brings a new control on screen. A hidden edit gets its rectangle
        // but stays invisible.
        if (e->kind != FormControlKind::kHiddenEdit && !e->window->IsShown()) e->window->Show();
    });
}

void CFormControlFactory::SetText(ControlHandle control, const std::string& text) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e) return;
        switch (e->kind) {
            case FormControlKind::kCheckBox:
            case FormControlKind::kRadio:
            case FormControlKind::kListBox:
            case FormControlKind::kDropDown:
                // Only the mark shows; the VALUE is what is sent.
                break;
            case FormControlKind::kPushButton: {
                // The toolkit lays a button out anew for every label it is given; an INPUT's
                // caption is set before the button is measured and again as its text.
                const wxString label = ToWx(text);
                if (e->window->GetLabel() != label) e->window->SetLabel(label);
                break;
            }
            case FormControlKind::kMultiLineEdit:
                // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so text set by the program
                // does not count as typing.
                static_cast<wxTextCtrl*>(e->window)->ChangeValue(ToWx(WithoutCr(text)));
                break;
            default:
                // Covers the single-line fields and the read-only field that stands in for a file
                // input; a file input from the maker that is no text control takes the text as its
                // label.
                if (auto* edit = dynamic_cast<wxTextCtrl*>(e->window))
                    edit->ChangeValue(ToWx(text));
                else
                    e->window->SetLabel(ToWx(text));
                break;
        }
    });
}

std::string CFormControlFactory::GetText(ControlHandle control, std::size_t maxBytes) {
    return OnUi([&]() -> std::string {
        Entry* e = Find(control);
        if (!e) return std::string();
        std::string text;
        if (auto* edit = dynamic_cast<wxTextCtrl*>(e->window)) {
            text = FromWx(edit->GetValue());
            if (e->kind == FormControlKind::kMultiLineEdit) text = WithCrLf(text);
        } else {
            text = FromWx(e->window->GetLabel());
        }
        // The cut comes after the line ends are widened, so maxBytes counts what the caller
        // receives: "a\nb" in a multi-line field is 4 bytes.
        if (text.size() > maxBytes) text.resize(maxBytes);
        return text;
    });
}

void CFormControlFactory::SetLimit(ControlHandle control, int chars) {
    OnUi([&] {
        Entry* e = Find(control);
        // Zero or less does not lift a limit; one set earlier stays in force.
        if (!e || chars <= 0) return;
        // The multi-line limit counts a line end as two, which the toolkit's own limit would not,
        // so the factory keeps the number itself and applies it at once to the text already there.
        if (e->kind == FormControlKind::kMultiLineEdit) {
            e->limit = chars;
            KeepWithinLimit(control);
        } else if (auto* edit = dynamic_cast<wxTextCtrl*>(e->window)) {
            edit->SetMaxLength(static_cast<unsigned long>(chars));
        }
    });
}

bool CFormControlFactory::GetCheck(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        if (!e) return false;
        if (auto* box = dynamic_cast<wxCheckBox*>(e->window)) return box->GetValue();
        if (auto* radio = dynamic_cast<wxRadioButton*>(e->window)) return radio->GetValue();
        return false;
    });
}

// To uncheck a radio button its hidden partner is checked instead, and the toolkit then clears the
// button as the other member of the group. Other kinds of control are left as they are.
void CFormControlFactory::SetCheck(ControlHandle control, bool checked) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e) return;
        if (auto* box = dynamic_cast<wxCheckBox*>(e->window)) box->SetValue(checked);
        if (auto* radio = dynamic_cast<wxRadioButton*>(e->window)) {
            if (checked)
                radio->SetValue(true);
            else if (auto* leader = dynamic_cast<wxRadioButton*>(e->partner))
                leader->SetValue(true);
        }
    });
}

int CFormControlFactory::AddItem(ControlHandle control, const std::string& text) {
    return OnUi([&] {
        Entry* e = Find(control);
        // wxItemContainer is a base of both wxListBox and wxChoice but is not itself a window, so
        // only a dynamic cast gets there from wxWindow. It gives null for controls without items,
        // and the result is then -1.
        auto* items = e ? dynamic_cast<wxItemContainer*>(e->window) : nullptr;
        if (!items) return -1;
        if (e->kind != FormControlKind::kDropDown) return items->Append(ToWx(text));
        // After the items that sort before or equal to it, as the list has kept them.
        unsigned at = 0;
        // With "Apple" and "pear" in the list, "Banana" passes the first, stops at the second and
        // is inserted at 1. The items behind it move up by one, so positions returned earlier for
        // a drop-down may no longer hold.
        const unsigned count = items->GetCount();
        while (at < count && !LessNoCase(text, FromWx(items->GetString(at)))) ++at;
        return items->Insert(ToWx(text), at);
    });
}

int CFormControlFactory::ItemCount(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        auto* items = e ? dynamic_cast<wxItemContainer*>(e->window) : nullptr;
        return items ? static_cast<int>(items->GetCount()) : 0;
    });
}

std::string CFormControlFactory::ItemText(ControlHandle control, int index) {
    return OnUi([&]() -> std::string {
        Entry* e = Find(control);
        auto* items = e ? dynamic_cast<wxItemContainer*>(e->window) : nullptr;
        // The negative index is ruled out before the conversion to unsigned, which would turn it
        // into a huge number.
        if (!items || index < 0 || unsigned(index) >= items->GetCount()) return std::string();
        return FromWx(items->GetString(unsigned(index)));
    });
}

int CFormControlFactory::FindItemExact(ControlHandle control, const std::string& text) {
    return OnUi([&] {
        Entry* e = Find(control);
        auto* items = e ? dynamic_cast<wxItemContainer*>(e->window) : nullptr;
        if (!items) return -1;
        // Compares whole texts in code page 1252, case included, unlike the sort order. Of several
        // equal items the first is found.
        for (unsigned i = 0; i < items->GetCount(); ++i)
            if (FromWx(items->GetString(i)) == text) return static_cast<int>(i);
        return -1;
    });
}

std::vector<int> CFormControlFactory::Selection(ControlHandle control) {
    return OnUi([&] {
        std::vector<int> selected;
        Entry* e = Find(control);
        if (!e) return selected;
        if (auto* list = dynamic_cast<wxListBox*>(e->window)) {
            wxArrayInt indices;
            list->GetSelections(indices);
            for (int i : indices) selected.push_back(i);
            // Callers get the positions in rising order, whatever order the toolkit reports them
            // in.
            std::sort(selected.begin(), selected.end());
        } else if (auto* choice = dynamic_cast<wxChoice*>(e->window)) {
            if (choice->GetSelection() != wxNOT_FOUND) selected.push_back(choice->GetSelection());
        }
        return selected;
    });
}

void CFormControlFactory::Select(ControlHandle control, int index) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e || index < 0) return;
        if (auto* list = dynamic_cast<wxListBox*>(e->window)) {
            // In a list with multiple selection this adds the item and leaves the others selected;
            // a drop-down replaces its one choice. An index past the end is ignored.
            if (unsigned(index) < list->GetCount()) list->SetSelection(index, true);
        } else if (auto* choice = dynamic_cast<wxChoice*>(e->window)) {
            if (unsigned(index) < choice->GetCount()) choice->SetSelection(index);
        }
    });
}

// Leaves a drop-down with no item chosen, for which Selection then gives an empty list.
void CFormControlFactory::ClearSelection(ControlHandle control) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e) return;
        if (auto* list = dynamic_cast<wxListBox*>(e->window))
            list->DeselectAll();
        else if (auto* choice = dynamic_cast<wxChoice*>(e->window))
            choice->SetSelection(wxNOT_FOUND);
    });
}

bool CFormControlFactory::IsListBox(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        return e && e->kind == FormControlKind::kListBox;
    });
}

FormTextMetrics CFormControlFactory::Metrics(ControlHandle control) {
    return OnUi([&] {
        FormTextMetrics m;
        Entry* e = Find(control);
        // An unknown handle is measured in the parent's font, so a measure can be had before any
        // control exists.
        wxWindow* w = e ? e->window : m_parent;
        if (!w) return m;
        const std::string font = w->GetFont().GetNativeFontInfoDesc().utf8_string();
        // Measures are kept by font description, so controls that share a font are measured once
        // for as long as the factory lives.
        if (auto it = m_metrics.find(font); it != m_metrics.end()) return it->second;
        int width = 0, height = 0, descent = 0, leading = 0;
        // Only the leading is taken from this call; height and average width come from the font's
        // own character measures, so the text measured matters little.
        w->GetTextExtent("x", &width, &height, &descent, &leading);
        m.height = w->GetCharHeight();
        m.externalLeading = leading;
        m.averageWidth = w->GetCharWidth();
        m_metrics.emplace(font, m);
        return m;
    });
}

int CFormControlFactory::TextWidth(ControlHandle control, const std::string& text) {
    return OnUi([&] {
        Entry* e = Find(control);
        wxWindow* w = e ? e->window : m_parent;
        // Empty text has no width and needs no measuring; an unknown handle is measured in the
        // parent's font, as in Metrics.
        if (!w || text.empty()) return 0;
        int width = 0, height = 0;
        w->GetTextExtent(ToWx(text), &width, &height);
        return width;
    });
}

int CFormControlFactory::ItemHeight(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        wxWindow* w = e ? e->window : m_parent;
        // A row of the toolkit's lists: the text with a padding of 2 above and below.
        return w ? w->GetCharHeight() + 4 : 0;
    });
}

// The same minimum that Place uses to cap a drop-down's height, so a layout based on it agrees
// with what is shown.
int CFormControlFactory::FieldHeight(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        return e ? ToolkitMinimum(e->window).height : 0;
    });
}

int CFormControlFactory::ScrollBarWidth() {
    // wx gives -1 for a measure it does not know, and that value passes through unchanged.
    return OnUi([&] { return wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_parent); });
}

FormSize CFormControlFactory::MinimumSize(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        if (!e) return FormSize{};
        // A drop-down shrinks by cutting its text short: it gets the room to show its items.
        if (e->kind == FormControlKind::kDropDown) {
            const FormSize natural = ToolkitSize(e->window, true);
            // The natural width is paired with the minimum height, which is also the height Place
            // allows a drop-down.
            return FormSize{natural.width, ToolkitMinimum(e->window).height};
        }
        return ToolkitMinimum(e->window);
    });
}

FormSize CFormControlFactory::WindowSize(ControlHandle control) {
    return OnUi([&] {
        Entry* e = Find(control);
        if (!e) return FormSize{};
        // A window made hidden has no size yet; it needs what it asks for.
        const wxSize size = e->window->GetSize();
        // The larger of the two counts in each direction: a new control of 0 by 0 that asks for 80
        // by 30 gives 80 by 30, and one placed at 120 by 24 gives 120 by 30.
        const wxSize best = e->window->GetBestSize();
        return FormSize{std::max(size.x, best.x), std::max(size.y, best.y)};
    });
}

// Asks the renderer for the mark alone, without any label, so no check box has to exist yet.
FormSize CFormControlFactory::CheckMarkSize() {
    return OnUi([&] {
        if (!m_parent) return FormSize{};
        const wxSize mark = wxRendererNative::Get().GetCheckBoxSize(m_parent);
        return FormSize{mark.x, mark.y};
    });
}

// A file input made by the maker clears itself when it gets the reset message, provided it is a
// message target; the plain field made without a maker is emptied directly. Other kinds of control
// are not touched.
void CFormControlFactory::ResetFileInput(ControlHandle control) {
    OnUi([&] {
        Entry* e = Find(control);
        if (!e || e->kind != FormControlKind::kFileInput) return;
        if (auto* target = dynamic_cast<platform::MessageTarget*>(e->window))
            platform::MessageBus::Instance().Send(target->Handle(), WM_QOR_FROMFILE_RESET, 0, 0);
        else if (auto* edit = dynamic_cast<wxTextCtrl*>(e->window))
            edit->ChangeValue(wxString());
    });
}
