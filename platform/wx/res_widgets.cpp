// Turns the resources of the store into wx objects. Everything here runs on the UI thread.
#include "platform/wx/res_widgets.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/resource_store.h"
#include "platform/wx/wx_text.h"

namespace platform {

namespace {

// A set of style words of a template, where "NOT X" takes X out again.
class Styles {
public:
    // NOT covers just the word after it. {"NOT", "WS_VISIBLE", "WS_TABSTOP"} puts WS_VISIBLE in
    // m_removed and WS_TABSTOP in m_words. A word given both plain and negated lands in both
    // lists, and Has and Removed are then both true.
    explicit Styles(const std::vector<std::string>& words) {
        bool negate = false;
        for (const std::string& w : words) {
            if (w == "NOT") {
                negate = true;
                continue;
            }
            if (negate)
                m_removed.push_back(w);
            else
                m_words.push_back(w);
            negate = false;
        }
    }
    bool Has(const char* word) const {
        return std::find(m_words.begin(), m_words.end(), word) != m_words.end();
    }
    // This is not the opposite of Has: a word the template never mentions is neither present nor
    // removed. Callers ask this for styles that are on by default, where silence must not count as
    // off.
    bool Removed(const char* word) const {
        return std::find(m_removed.begin(), m_removed.end(), word) != m_removed.end();
    }

private:
    std::vector<std::string> m_words;
    std::vector<std::string> m_removed;
};

// The PNG handler stands for the whole set: when it is registered already, nothing is added. The
// plain static flag is enough because the code runs on one thread.
void EnsureImageHandlers() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
}

// An absent, empty or undecodable resource gives an invalid image, so callers test IsOk before
// they convert the result.
wxImage LoadImage(BinaryKind kind, unsigned id) {
    auto item = ResourceStore::Instance().GetBinary(kind, id);
    if (!item || item->bytes.empty()) return wxImage();
    EnsureImageHandlers();
    // A broken picture is a missing picture, not a message box for the user.
    wxLogNull quiet;
    // The stream reads the bytes in place and makes no copy, so item has to stay alive until
    // LoadFile is done.
    wxMemoryInputStream in(item->bytes.data(), item->bytes.size());
    wxImage img;
    // The format is detected from the data itself, not from the resource kind.
    if (!img.LoadFile(in, wxBITMAP_TYPE_ANY)) return wxImage();
    return img;
}

// The status bar help of a command is the first line of the string of the same id.
wxString HelpFor(unsigned id) {
    // "Opens a file\nOpen" gives "Opens a file"; a string without a line break is used whole.
    std::string s = LoadResString(id);
    const auto nl = s.find('\n');
    if (nl != std::string::npos) s.resize(nl);
    return ToWx(s);
}

// Appends the items in resource order and calls itself for each pop-up, so nesting can be of any
// depth. A submenu belongs to its parent menu once appended, so only the outermost menu needs an
// owner.
void FillMenu(wxMenu* menu, const std::vector<MenuItem>& items,
              const std::vector<unsigned>& checkable) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                menu->AppendSeparator();
                break;
            case MenuItem::Kind::Popup: {
                auto* sub = new wxMenu;
                FillMenu(sub, item.items, checkable);
                wxMenuItem* mi = menu->AppendSubMenu(sub, ToWx(item.text));
                // The resource knows two states, grayed and inactive; wx has a single disabled
                // state, so both end there.
                if (item.grayed || item.inactive) mi->Enable(false);
                break;
            }
            case MenuItem::Kind::Command: {
                wxMenuItem* mi = nullptr;
                if (item.id == static_cast<unsigned>(kRecentFilesMenuId)) {
                    // wxFileHistory wants a menu of its own to keep its items in.
                    mi = menu->Append(kRecentFilesMenuId, ToWx(item.text), new wxMenu);
                } else {
                    // The kind of an item is fixed when it is appended, and wx asserts when a
                    // normal item is checked. An item that code will check later must therefore be
                    // named in checkable, even if it starts unchecked.
                    const bool check = item.checked || std::find(checkable.begin(), checkable.end(),
                                                                 item.id) != checkable.end();
                    mi = menu->Append(static_cast<int>(item.id), ToWx(item.text), HelpFor(item.id),
                                      check ? wxITEM_CHECK : wxITEM_NORMAL);
                    if (item.checked) mi->Check(true);
                }
                if (item.grayed || item.inactive) mi->Enable(false);
                break;
            }
        }
    }
}

// Windows virtual-key codes to wx key codes; letters and digits are the same in both.
int WxKeyFromVirtKey(unsigned vk) {
    // A result of 0 means that wx has no matching key; BuildAcceleratorEntries drops such an
    // entry.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<int>(vk);
    // Both key ranges are contiguous, so the offset carries over: 0x74 is 4 above F1 and gives
    // WXK_F5, and 0x87 gives F24. The number pad digits below work in the same way.
    if (vk >= 0x70 && vk <= 0x87) return WXK_F1 + static_cast<int>(vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69) return WXK_NUMPAD0 + static_cast<int>(vk - 0x60);
    switch (vk) {
        case 0x03:
            return WXK_CANCEL;
        case 0x08:
            return WXK_BACK;
        case 0x09:
            return WXK_TAB;
        case 0x0C:
            return WXK_CLEAR;
        case 0x0D:
            return WXK_RETURN;
        case 0x13:
            return WXK_PAUSE;
        case 0x14:
            return WXK_CAPITAL;
        case 0x1B:
            return WXK_ESCAPE;
        case 0x20:
            return WXK_SPACE;
        case 0x21:
            return WXK_PAGEUP;
        case 0x22:
            return WXK_PAGEDOWN;
        case 0x23:
            return WXK_END;
        case 0x24:
            return WXK_HOME;
        case 0x25:
            return WXK_LEFT;
        case 0x26:
            return WXK_UP;
        case 0x27:
            return WXK_RIGHT;
        case 0x28:
            return WXK_DOWN;
        case 0x29:
            return WXK_SELECT;
        case 0x2A:
            return WXK_PRINT;
        case 0x2B:
            return WXK_EXECUTE;
        case 0x2C:
            return WXK_SNAPSHOT;
        case 0x2D:
            return WXK_INSERT;
        case 0x2E:
            return WXK_DELETE;
        case 0x2F:
            return WXK_HELP;
        case 0x6A:
            return WXK_MULTIPLY;
        case 0x6B:
            return WXK_ADD;
        case 0x6C:
            return WXK_SEPARATOR;
        case 0x6D:
            return WXK_SUBTRACT;
        case 0x6E:
            return WXK_DECIMAL;
        case 0x6F:
            return WXK_DIVIDE;
        case 0x90:
            return WXK_NUMLOCK;
        case 0x91:
            return WXK_SCROLL;
        case 0xBA:
            // From here on the codes are punctuation keys, whose characters depend on the keyboard
            // layout. Each is mapped to the unshifted character it has on a US keyboard.
            return ';';
        case 0xBB:
            return '=';  // the key that carries '+' on a US keyboard
        case 0xBC:
            return ',';
        case 0xBD:
            return '-';
        case 0xBE:
            return '.';
        case 0xBF:
            return '/';
        case 0xC0:
            return '`';
        case 0xDB:
            return '[';
        case 0xDC:
            return '\\';
        case 0xDD:
            return ']';
        case 0xDE:
            return '\'';
        default:
            return 0;
    }
}

// Windows' base units of a font: the average width of the ASCII letters (rounded as Windows
// does) and the character height.
wxSize BaseUnits(wxWindow* window, const wxFont& font) {
    // The text is measured on the window's own device context, so the window must have been
    // created already. An invalid font is replaced by the GUI font.
    wxClientDC dc(window);
    dc.SetFont(font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    // The sample holds 52 letters; dividing by 26 and then halving with +1 rounds the average. A
    // width of 338 gives 13, then 14 / 2 = 7 for a true average of 6.5. The lower bound of 1 keeps
    // ToPixels from collapsing every position and size to zero.
    return wxSize(std::max(1, (w / 26 + 1) / 2), std::max(1, dc.GetCharHeight()));
}

// Rounds to nearest, with halves away from zero, so negative coordinates mirror positive ones: 5 *
// 7 / 4 gives (35 + 2) / 4 = 9, and -5 gives -9. The product is formed in 64 bits so that it
// cannot overflow. div must be positive.
int MulDivRound(int v, int mul, int div) {
    const long long p = static_cast<long long>(v) * mul;
    return static_cast<int>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. With a base of 7 x 16, x = 10 becomes 18 and y = 10 becomes 20. Position and size are
// rounded separately, so x = 3, w = 3 ends at pixel 10, while 6 units converted at once give 11.
wxRect ToPixels(const wxSize& base, int x, int y, int w, int h) {
    return wxRect(MulDivRound(x, base.x, 4), MulDivRound(y, base.y, 8), MulDivRound(w, base.x, 4),
                  MulDivRound(h, base.y, 8));
}

// Adds the wx flags to those already in style and never clears one.
long TextStyle(const Styles& st, long style) {
    if (st.Has("ES_MULTILINE")) style |= wxTE_MULTILINE;
    if (st.Has("ES_READONLY")) style |= wxTE_READONLY;
    if (st.Has("ES_PASSWORD")) style |= wxTE_PASSWORD;
    if (st.Has("ES_CENTER")) style |= wxTE_CENTRE;
    if (st.Has("ES_RIGHT")) style |= wxTE_RIGHT;
    if (st.Has("ES_WANTRETURN")) style |= wxTE_PROCESS_ENTER;
    // A single-line field cannot scroll vertically in wx, so either of these words makes the field
    // multi-line even without ES_MULTILINE.
    if (st.Has("ES_AUTOVSCROLL") || st.Has("WS_VSCROLL")) style |= wxTE_MULTILINE;
    return style;
}

// A picture that loaded sets the control's size and the template's size is ignored. Otherwise a 1
// x 1 bitmap stands in at the template's size, so the control still exists under its id and can be
// given a picture later.
wxWindow* MakeStaticPicture(wxWindow* parent, int id, const wxBitmap& bmp, const wxRect& r) {
    const wxSize size = bmp.IsOk() ? bmp.GetSize() : r.GetSize();
    return new wxStaticBitmap(parent, id, bmp.IsOk() ? bmp : wxBitmap(1, 1), r.GetPosition(), size);
}

// Accepts a text only when the whole of it is a decimal number up to 65535: "128" gives 128, while
// "12a", "70000" and an empty text all give 0.
unsigned ResIdOfText(const std::string& text) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    return (end && *end == '\0' && v <= 0xFFFF) ? static_cast<unsigned>(v) : 0;
}

// One control of a template. Kinds the builder does not know become an empty window with the
// control's id and place, so that the owning code can find it and put its own control there.
// The theme's check and radio indicators have a smallest height that some template heights are
// below (GTK warns at every layout of such a control); the control grows to it about its middle
// and keeps its place and width.
template <class Control>
Control* FitIndicator(Control* control) {
    const wxRect r = control->GetRect();
    const int best = control->GetBestSize().GetHeight();
    // With y = 20, height 10 and a best height of 17, the control moves up by 3 to y = 17 and
    // becomes 17 high. A control that is tall enough is left alone.
    if (best > r.height) control->SetSize(r.x, r.y - (best - r.height) / 2, r.width, best);
    return control;
}

// Works in two steps: a generic control is first resolved by its window class to a concrete kind,
// then that kind is built, so both spellings of a control give the same result. The new window
// belongs to parent. isRadio is set only for radio buttons, so the caller must pass it in as
// false.
wxWindow* MakeControl(wxWindow* parent, const DialogControl& c, const wxRect& r, bool prevRadio,
                      bool& isRadio) {
    const Styles st(c.styles);
    // Controls with kStaticControlId let wx pick an id, so that they do not all share one.
    const int id = c.id == kStaticControlId ? wxID_ANY : WxIdFromResId(c.id);
    const wxString text = ToWx(c.text);
    const wxPoint pos = r.GetPosition();
    const wxSize size = r.GetSize();
    long border = st.Has("WS_BORDER") ? wxBORDER_SIMPLE : 0;

    ControlKind kind = c.kind;
    bool picture = false, bitmap = false, frame = false;
    if (kind == ControlKind::Control) {
        std::string cls = c.className;
        // Windows compares class names without regard to case. The unsigned char parameter matters
        // because std::tolower is undefined for negative values.
        std::transform(cls.begin(), cls.end(), cls.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (cls == "button") {
            // The automatic and the plain variants are merged, as the switch below treats them
            // alike. A button with none of these words is a push button.
            if (st.Has("BS_AUTOCHECKBOX") || st.Has("BS_CHECKBOX") || st.Has("BS_AUTO3STATE") ||
                st.Has("BS_3STATE"))
                kind = ControlKind::AutoCheckBox;
            else if (st.Has("BS_AUTORADIOBUTTON") || st.Has("BS_RADIOBUTTON"))
                kind = ControlKind::AutoRadioButton;
            else if (st.Has("BS_GROUPBOX"))
                kind = ControlKind::GroupBox;
            else if (st.Has("BS_DEFPUSHBUTTON"))
                kind = ControlKind::DefPushButton;
            else
                kind = ControlKind::PushButton;
        } else if (cls == "static") {
            // Pictures and frames are marked by flags and built before the switch. The kind set
            // after these tests then matters only for a static control that shows text.
            if (st.Has("SS_ICON"))
                picture = true;
            else if (st.Has("SS_BITMAP"))
                bitmap = true;
            else if (st.Has("SS_BLACKFRAME") || st.Has("SS_GRAYFRAME") || st.Has("SS_WHITEFRAME") ||
                     st.Has("SS_ETCHEDFRAME") || st.Has("SS_ETCHEDHORZ") || st.Has("SS_ETCHEDVERT"))
                frame = true;
            kind = st.Has("SS_CENTER")  ? ControlKind::CText
                   : st.Has("SS_RIGHT") ? ControlKind::RText
                                        : ControlKind::LText;
        } else if (cls == "edit") {
            kind = ControlKind::EditText;
        } else if (cls == "listbox") {
            kind = ControlKind::ListBox;
        } else if (cls == "combobox") {
            kind = ControlKind::ComboBox;
        } else if (cls == "scrollbar") {
            kind = ControlKind::ScrollBar;
        } else if (cls == "msctls_progress32") {
            // The range is fixed at 100; the template has no word for it, so code that needs
            // another range sets it on the gauge.
            return new wxGauge(parent, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
        } else {
            return new wxPanel(parent, id, pos, size, border);
        }
    }
    // For an icon the control's text is the resource number of the picture. The icon is converted
    // because the static control is built from a bitmap; a missing icon leaves bmp invalid and
    // MakeStaticPicture puts in its placeholder.
    if (picture || kind == ControlKind::Icon) {
        const unsigned iconId = ResIdOfText(c.text);
        wxBitmap bmp;
        const wxIcon icon = LoadResIcon(iconId);
        if (icon.IsOk()) bmp.CopyFromIcon(icon);
        return MakeStaticPicture(parent, id, bmp, r);
    }
    if (bitmap) return MakeStaticPicture(parent, id, LoadResBitmap(ResIdOfText(c.text)), r);
    if (frame) {
        // Only the etched lines become a line control. The other frame words give a panel with a
        // thin border.
        if (st.Has("SS_ETCHEDHORZ") || st.Has("SS_ETCHEDVERT"))
            return new wxStaticLine(parent, id, pos, size,
                                    st.Has("SS_ETCHEDVERT") ? wxLI_VERTICAL : wxLI_HORIZONTAL);
        return new wxPanel(parent, id, pos, size, wxBORDER_SIMPLE);
    }

    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* b = new wxButton(parent, id, text, pos, size, border);
            if (kind == ControlKind::DefPushButton) b->SetDefault();
            return b;
        }
        case ControlKind::LText:
        case ControlKind::CText:
        case ControlKind::RText: {
            long align = kind == ControlKind::CText   ? wxALIGN_CENTRE_HORIZONTAL
                         : kind == ControlKind::RText ? wxALIGN_RIGHT
                                                      : wxALIGN_LEFT;
            // Without wxST_NO_AUTORESIZE a later SetLabel would shrink or grow the control to its
            // text, and centred or right-aligned text would lose the width it is aligned in.
            return new wxStaticText(parent, id, text, pos, size,
                                    align | wxST_NO_AUTORESIZE | border);
        }
        case ControlKind::EditText: {
            long style = TextStyle(st, 0);
            if (!border && !st.Removed("WS_BORDER")) border = wxBORDER_DEFAULT;
            return new wxTextCtrl(parent, id, text, pos, size, style | border);
        }
        case ControlKind::CheckBox:
        case ControlKind::AutoCheckBox: {
            // The second flag lets the user reach the third state by clicking; with wxCHK_3STATE
            // alone only code could set it.
            const bool three = st.Has("BS_3STATE") || st.Has("BS_AUTO3STATE");
            return FitIndicator(new wxCheckBox(
                parent, id, text, pos, size,
                three ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0));
        }
        case ControlKind::RadioButton:
        case ControlKind::AutoRadioButton: {
            // Told to the caller, which passes it as prevRadio for the next control. The sequence
            // radio, radio, label, radio thus gives two groups, the second starting after the
            // label.
            isRadio = true;
            // A run of radio buttons is one group, as in the dialog manager; WS_GROUP or any
            // other control before it starts a new one.
            const long style = (!prevRadio || st.Has("WS_GROUP")) ? wxRB_GROUP : 0;
            return FitIndicator(new wxRadioButton(parent, id, text, pos, size, style));
        }
        case ControlKind::GroupBox:
            return new wxStaticBox(parent, id, text, pos, size);
        case ControlKind::ListBox: {
            long style = 0;
            // LBS_STANDARD is a Windows combination that includes sorting, so it counts as
            // LBS_SORT.
            if (st.Has("LBS_SORT") || st.Has("LBS_STANDARD")) style |= wxLB_SORT;
            if (st.Has("LBS_MULTIPLESEL")) style |= wxLB_MULTIPLE;
            if (st.Has("LBS_EXTENDEDSEL")) style |= wxLB_EXTENDED;
            if (st.Has("WS_HSCROLL")) style |= wxLB_HSCROLL;
            return new wxListBox(parent, id, pos, size, 0, nullptr, style);
        }
        case ControlKind::ComboBox: {
            long style = wxCB_DROPDOWN;
            // The drop-down list is tested first and replaces the default style, as the three
            // combo forms exclude one another; sorting can be added to each.
            if (st.Has("CBS_DROPDOWNLIST"))
                style = wxCB_READONLY;
            else if (st.Has("CBS_SIMPLE"))
                style = wxCB_SIMPLE;
            if (st.Has("CBS_SORT")) style |= wxCB_SORT;
            // The template's height includes the dropped-down list; the field keeps its own.
            const wxSize sz(size.x, style & wxCB_SIMPLE ? size.y : -1);
            return new wxComboBox(parent, id, text, pos, sz, 0, nullptr, style);
        }
        case ControlKind::ScrollBar:
            return new wxScrollBar(parent, id, pos, size,
                                   st.Has("SBS_VERT") ? wxSB_VERTICAL : wxSB_HORIZONTAL);
        default:
            return new wxPanel(parent, id, pos, size, border);
    }
}

// Null until AllowResourceCommandIds has stored the handler it replaced.
wxAssertHandler_t g_previousAssertHandler = nullptr;

void FilterLargeIdAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    // Recognised by wx's exact message text and part of the source file name. If a wx release
    // words it differently, the assertion simply reaches the previous handler again.
    if (msg == "invalid itemid value" && file.Contains("menucmn")) return;
    if (g_previousAssertHandler) g_previousAssertHandler(file, line, func, cond, msg);
}

}  // namespace

// Takes effect once per process. A handler that other code installs later replaces the filter, and
// calling this again does not put it back.
void AllowResourceCommandIds() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // With assertions switched off there is nothing to filter, and installing a handler would
    // switch them on again.
    wxAssertHandler_t previous = wxSetAssertHandler(FilterLargeIdAssert);
    if (!previous) {
        wxSetAssertHandler(nullptr);
        return;
    }
    g_previousAssertHandler = previous;
}

int WxIdFromResId(unsigned id) {
    if (id == kResIdOk) return wxID_OK;
    if (id == kResIdCancel) return wxID_CANCEL;
    return static_cast<int>(id);
}

// Undoes WxIdFromResId for OK, Cancel and ordinary ids. The ids wx generates itself are negative
// and all come back as kStaticControlId, so those cannot be told apart afterwards.
unsigned ResIdFromWxId(int id) {
    if (id == wxID_OK) return kResIdOk;
    if (id == wxID_CANCEL) return kResIdCancel;
    return id < 0 ? kStaticControlId : static_cast<unsigned>(id);
}

wxMenuBar* BuildMenuBar(unsigned menuId, std::initializer_list<unsigned> checkable) {
    auto menu = ResourceStore::Instance().GetMenu(menuId);
    if (!menu) return nullptr;
    // Has to come before the first item is appended, since the assertion is raised while an item
    // is being made.
    AllowResourceCommandIds();
    const std::vector<unsigned> checks(checkable);
    auto* bar = new wxMenuBar;
    for (const MenuItem& top : menu->items) {
        if (top.kind != MenuItem::Kind::Popup) continue;  // a bar holds pop-ups only
        auto* sub = new wxMenu;
        FillMenu(sub, top.items, checks);
        bar->Append(sub, ToWx(top.text));
        // The position is counted in the bar, not in the resource, because skipped entries shift
        // it. With pop-up, command, pop-up in the resource, the last has index 2 there but 1 in
        // the bar.
        if (top.grayed || top.inactive) bar->EnableTop(bar->GetMenuCount() - 1, false);
    }
    return bar;
}

wxMenu* BuildPopupMenu(unsigned menuId, std::size_t index,
                       std::initializer_list<unsigned> checkable) {
    auto menu = ResourceStore::Instance().GetMenu(menuId);
    // index counts every top-level entry, including separators and commands; if it lands on one of
    // those, the result is null as well.
    if (!menu || index >= menu->items.size()) return nullptr;
    const MenuItem& pop = menu->items[index];
    if (pop.kind != MenuItem::Kind::Popup) return nullptr;
    AllowResourceCommandIds();
    auto* m = new wxMenu;
    FillMenu(m, pop.items, std::vector<unsigned>(checkable));
    return m;
}

// The command ids go in unchanged, without the OK and Cancel mapping used for controls, so the
// handler receives the number given here. The caller owns the menu.
wxMenu* BuildStringMenu(std::initializer_list<std::pair<int, unsigned>> items) {
    AllowResourceCommandIds();
    auto* m = new wxMenu;
    for (const auto& [command, stringId] : items) m->Append(command, ToWx(LoadResString(stringId)));
    return m;
}

wxMenu* FindRecentFilesMenu(wxMenuBar* bar) {
    if (!bar) return nullptr;
    // FindItem also searches submenus, so the list may sit at any depth. The menu returned still
    // belongs to the bar.
    wxMenuItem* item = bar->FindItem(kRecentFilesMenuId);
    return item ? item->GetSubMenu() : nullptr;
}

// An entry's key is either a virtual-key code or a character. Virtual key 0x74 with control gives
// Ctrl+F5, character 3 gives 'A' + 2 = 'C' with Ctrl, and '+' stays as it is. Character 0 and
// characters from 0x80 up leave key at 0 and are skipped.
std::vector<wxAcceleratorEntry> BuildAcceleratorEntries(unsigned id) {
    std::vector<wxAcceleratorEntry> out;
    auto table = ResourceStore::Instance().GetAccelerators(id);
    if (!table) return out;
    for (const AcceleratorEntry& e : table->entries) {
        int flags = wxACCEL_NORMAL;
        if (e.control) flags |= wxACCEL_CTRL;
        if (e.shift) flags |= wxACCEL_SHIFT;
        if (e.alt) flags |= wxACCEL_ALT;
        int key = 0;
        if (e.virtKey) {
            key = WxKeyFromVirtKey(e.key);
        } else if (e.key > 0 && e.key < 0x20) {
            // A control character ("^C") is that letter with Ctrl.
            key = static_cast<int>('A' + e.key - 1);
            flags |= wxACCEL_CTRL;
        } else if (e.key < 0x80) {
            key = static_cast<int>(e.key);
        }
        if (key == 0) continue;  // no wx counterpart: leave the entry out rather than misfire
        out.emplace_back(flags, key, static_cast<int>(e.command));
    }
    return out;
}

wxAcceleratorTable BuildAccelerators(unsigned id) {
    const std::vector<wxAcceleratorEntry> entries = BuildAcceleratorEntries(id);
    if (entries.empty()) return wxAcceleratorTable();
    // The table takes copies of the entries, so the local vector may go away afterwards.
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

wxFont TemplateFont(unsigned templateId) {
    wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    auto t = ResourceStore::Instance().GetDialog(templateId);
    // A missing template and one without a usable point size both fall back to the GUI font.
    if (!t || t->fontSize <= 0) return gui;
    std::string face = t->fontFace;
    std::transform(face.begin(), face.end(), face.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // Keeps an odd size in the resource from giving unreadable or huge text, and with it a dialog
    // scaled to match, since dialog units follow the font.
    const int points = std::clamp(t->fontSize, 4, 72);
    // These are Windows system faces and aliases that other platforms usually lack, so a
    // sans-serif family is asked for instead. The comparison ignores case; any other face is
    // requested with its original spelling.
    if (face.empty() || face == "ms sans serif" || face == "helv" || face == "ms shell dlg" ||
        face == "ms shell dlg 2" || face == "system")
        return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
    wxFont f(wxFontInfo(points).FaceName(ToWx(t->fontFace)));
    return f.IsOk() ? f : wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
}

wxRect DialogUnitsToPixels(wxWindow* window, int x, int y, int w, int h) {
    return ToPixels(BaseUnits(window, window->GetFont()), x, y, w, h);
}

// The base units are measured once and used for every control, so a font set on parent afterwards
// does not move anything. Controls are created in template order, which is also the order in which
// Tab visits them. A template without controls still returns true.
bool CreateTemplateControls(wxWindow* parent, unsigned templateId) {
    auto t = ResourceStore::Instance().GetDialog(templateId);
    if (!t) return false;
    const wxSize base = BaseUnits(parent, parent->GetFont());
    bool prevRadio = false;
    for (const DialogControl& c : t->controls) {
        const wxRect r = ToPixels(base, c.x, c.y, c.w, c.h);
        bool isRadio = false;
        wxWindow* w = MakeControl(parent, c, r, prevRadio, isRadio);
        prevRadio = isRadio;
        if (!w) continue;
        const Styles st(c.styles);
        if (st.Has("WS_DISABLED")) w->Disable();
        // Controls are visible unless the template says NOT WS_VISIBLE; testing for a missing
        // WS_VISIBLE would hide those that simply don't mention it.
        if (st.Removed("WS_VISIBLE")) w->Hide();
    }
    return true;
}

// Uses the same font and rounding as the controls, so the window must already have the font they
// were placed with, or they would not fit the size.
wxSize TemplateSizeInPixels(wxWindow* window, unsigned templateId) {
    auto t = ResourceStore::Instance().GetDialog(templateId);
    if (!t) return wxDefaultSize;
    return DialogUnitsToPixels(window, 0, 0, t->w, t->h).GetSize();
}

namespace {
// Without a caption or dialog frame word the window has no border at all. Otherwise each extra is
// added only when named: WS_CAPTION alone gives a title bar without a close box, and WS_SYSMENU
// brings the box.
long DialogStyle(unsigned templateId) {
    auto t = ResourceStore::Instance().GetDialog(templateId);
    if (!t) return wxDEFAULT_DIALOG_STYLE;
    const Styles st(t->styles);
    if (!st.Has("WS_CAPTION") && !st.Has("WS_DLGFRAME") && !st.Has("DS_MODALFRAME"))
        return wxBORDER_NONE;
    long style = wxCAPTION;
    if (st.Has("WS_SYSMENU")) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (st.Has("WS_THICKFRAME")) style |= wxRESIZE_BORDER;
    if (st.Has("WS_MINIMIZEBOX")) style |= wxMINIMIZE_BOX;
    if (st.Has("WS_MAXIMIZEBOX")) style |= wxMAXIMIZE_BOX;
    // Extended styles are kept in a list of their own and are searched directly, with no handling
    // of NOT.
    if (std::find(t->exStyles.begin(), t->exStyles.end(), "WS_EX_TOPMOST") != t->exStyles.end())
        style |= wxSTAY_ON_TOP;
    return style;
}

// A free function, like DialogStyle, because both results are needed for the base class before the
// dialog object exists.
wxString DialogCaption(unsigned templateId) {
    auto t = ResourceStore::Instance().GetDialog(templateId);
    return t ? ToWx(t->caption) : wxString();
}
}  // namespace

TemplateDialog::TemplateDialog(wxWindow* parent, unsigned templateId)
    : wxDialog(parent, wxID_ANY, DialogCaption(templateId), wxDefaultPosition, wxDefaultSize,
               DialogStyle(templateId)),
      m_templateId(templateId) {
    // The font must be set first: the controls and the client size below are both computed from
    // it.
    SetFont(TemplateFont(templateId));
    m_built = CreateTemplateControls(this, templateId);
    if (m_built) {
        // A template's size excludes the title bar and border, hence the client size. Centring
        // comes last because it depends on the final size.
        SetClientSize(TemplateSizeInPixels(this, templateId));
        CentreOnParent();
    }
}

wxWindow* TemplateDialog::GetControl(unsigned resId) const {
    // The search goes down through nested children too, and gives null when nothing has the id.
    return FindWindow(WxIdFromResId(resId));
}

wxBitmap LoadResBitmap(unsigned id) {
    const wxImage img = LoadImage(BinaryKind::Bitmap, id);
    // The check comes first because wx asserts when a bitmap is made from an invalid image.
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

wxIcon LoadResIcon(unsigned id) {
    const wxImage img = LoadImage(BinaryKind::Icon, id);
    if (!img.IsOk()) return wxIcon();
    wxIcon icon;
    // The icon is made by way of a bitmap, as the decoder delivers a wxImage.
    icon.CopyFromBitmap(wxBitmap(img));
    return icon;
}

}  // namespace platform
