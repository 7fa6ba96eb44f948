// The history window. Its lines mirror the history list by index, so every change is applied on
// the UI thread in the order the list made it: a change from another thread waits in a Send until
// the UI thread has applied it.
#include "ui/history_dlg.h"

#include <wx/app.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <utility>

#include "base/app_services.h"
#include "base/registered_messages.h"
#include "net/doc_interfaces.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/history_page.h"

namespace {

constexpr unsigned kHeadingId = 61222;  // "Qornet Bisher"
constexpr const char* kRectKey = "HistoryWindow";
constexpr const char* kLineMessage = "QornetHistoryLine";
constexpr int kMinListSide = 80;  // pixels

unsigned char FoldCase(unsigned char c) {
    // Windows-1252 letters: ASCII, and the accented capitals of the Latin-1 block (not the
    // multiplication sign).
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

}  // namespace

// The window itself: the dialog of template 202 with a two-column list in place of the list box,
// and the bus target through which list changes reach it.
class CHistoryWindow : public platform::TemplateDialog, public platform::MessageTarget {
public:
    explicit CHistoryWindow(CHistoryDlg& owner)
        : platform::TemplateDialog(nullptr, CHistoryDlg::kTemplateId), m_owner(&owner) {
        m_msgLine = platform::RegisterMessage(kLineMessage);
        // The template's list box shows one column; a report list with the title and the URL
        // takes its place and its id, as the list box's tab stops would show them.
        wxRect place(5, 30, 215, 120);
        if (wxWindow* box = GetControl(CHistoryDlg::kListId)) {
            place = box->GetRect();
            box->Destroy();
        }
        m_list = new wxListCtrl(this, static_cast<int>(CHistoryDlg::kListId), place.GetPosition(),
                                place.GetSize(),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxBORDER_SIMPLE);
        m_list->InsertColumn(0, wxString());
        m_list->InsertColumn(1, wxString());
        SetColumnWidths(place.width);

        using Action = void (*)(CHistoryDlg&);
        const std::pair<unsigned, Action> buttons[] = {
            {CHistoryDlg::kCloseButtonId, [](CHistoryDlg& o) { o.Close(); }},
            {CHistoryDlg::kBackButtonId, [](CHistoryDlg& o) { o.OnBack(); }},
            {CHistoryDlg::kForwardButtonId, [](CHistoryDlg& o) { o.OnForward(); }},
            {CHistoryDlg::kHtmlButtonId, [](CHistoryDlg& o) { o.OnHtml(); }},
        };
        for (const auto& [id, action] : buttons)
            Bind(
                wxEVT_BUTTON, [this, action = action](wxCommandEvent&) { Owner(action); },
                platform::WxIdFromResId(id));
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                     [this](wxListEvent&) { Owner([](CHistoryDlg& o) { o.OpenSelected(); }); });
        // The system menu's Close, and Escape and Enter, which a dialog would take to hide
        // itself: all of them close through the history list, so that the window is gone and
        // its rectangle saved.
        Bind(wxEVT_CLOSE_WINDOW,
             [this](wxCloseEvent&) { Owner([](CHistoryDlg& o) { o.Close(); }); });
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
                Owner([](CHistoryDlg& o) { o.Close(); });
                return;
            }
            event.Skip();
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            const wxSize client = GetClientSize();
            // Below some size the toolkit cannot fit the list's scroll bars in and complains;
            // a list that small shows nothing anyway, so it stays at that size, cut off.
            m_list->SetSize(5, 30, std::max(kMinListSide, client.x - 10),
                            std::max(kMinListSide, client.y - 40));
            SetColumnWidths(m_list->GetClientSize().x);
            m_list->Refresh();
        });
    }
    ~CHistoryWindow() override {
        if (m_owner) m_owner->OnWindowGone(this);
    }

    wxListCtrl* List() const { return m_list; }
    // The window is on its way out (its deletion may come later): it no longer acts for the
    // history window object, which may be gone before it or have opened a new window.
    void Disown() { m_owner = nullptr; }

    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id != m_msgLine) return 0;
        const auto* line = reinterpret_cast<const std::string*>(msg.lParam);
        // The index travels in the upper bits: the operation needs no more than two.
        if (!m_owner) return 0;
        m_owner->ApplyLineOp(static_cast<CHistoryDlg::LineOp>(msg.wParam & 3),
                             static_cast<int>(msg.wParam >> 2), line);
        return 1;
    }
    platform::MsgId LineMessage() const { return m_msgLine; }

private:
    template <typename F>
    void Owner(F&& f) {
        if (m_owner) f(*m_owner);
    }
    void SetColumnWidths(int width) {
        const int title = std::max(20, width * 2 / 5);
        m_list->SetColumnWidth(0, title);
        m_list->SetColumnWidth(1, std::max(20, width - title - 4));
    }

    CHistoryDlg* m_owner;
    wxListCtrl* m_list = nullptr;
    platform::MsgId m_msgLine = 0;
};

CHistoryDlg::CHistoryDlg(CHistoryList& list) : m_list(list) {}

CHistoryDlg::~CHistoryDlg() {
    DestroyWindow();
}

wxDialog* CHistoryDlg::GetWindow() const {
    return m_window;
}

wxListCtrl* CHistoryDlg::GetList() const {
    return m_window ? m_window->List() : nullptr;
}

// --- Opening and closing -----------------------------------------------------------------------

SettingRect CHistoryDlg::CorrectRect(SettingRect r) {
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right < r.left) r.right = r.left + 100;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

SettingRect CHistoryDlg::ReadRect() {
    return CorrectRect(SettingRectValue(kRectKey));
}

int CHistoryDlg::Show() {
    if (m_window) {
        m_window->Raise();
        return 1;
    }
    auto* window = new CHistoryWindow(*this);
    if (!window->IsBuilt()) {
        window->Destroy();
        return 0;
    }
    m_window = window;
    m_target = window->Handle();
    const SettingRect r = ReadRect();

    // The lines of the moment of attaching; later changes come through the observer calls.
    std::vector<std::string> lines;
    m_list.SetObserver(this, &lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ApplyLineOp(kInsert, static_cast<int>(i), &lines[i]);

    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    if (platform::TagCheck(doc)) {
        const int found = FindPrefixLine(lines, doc->GetTitle());
        if (found >= 0) ApplyLineOp(kSelect, found, nullptr);
    }
    window->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    window->Show();
    return 1;
}

int CHistoryDlg::Close() {
    if (!m_window) return 0;
    const wxRect r = m_window->GetScreenRect();
    WriteProfileString(kSettingsSection, kRectKey,
                       FormatRect({r.x, r.y, r.x + r.width, r.y + r.height}));
    DestroyWindow();
    return 1;
}

void CHistoryDlg::DestroyWindow() {
    if (!m_window) return;
    CHistoryWindow* window = m_window;
    OnWindowGone(window);
    window->Disown();
    // Without the toolkit (a test's end) the window cannot be asked to go any more.
    if (wxTheApp) window->Destroy();
}

void CHistoryDlg::OnWindowGone(CHistoryWindow* window) {
    if (!m_window || window != m_window) return;
    m_list.SetObserver(nullptr);
    m_target = 0;
    m_window = nullptr;
}

// --- The lines ---------------------------------------------------------------------------------

void CHistoryDlg::Deliver(LineOp op, int index, const std::string* line) {
    const platform::TargetHandle target = m_target.load();
    if (target == 0 || index < 0) return;  // shut: calls of a thread that was late go nowhere
    const platform::WParam w = (static_cast<platform::WParam>(index) << 2) | op;
    platform::MessageBus::Instance().Send(target, platform::RegisterMessage(kLineMessage), w,
                                          reinterpret_cast<platform::LParam>(line));
}

void CHistoryDlg::InsertLine(int index, const std::string& line) {
    Deliver(kInsert, index, &line);
}

void CHistoryDlg::DeleteLine(int index) {
    Deliver(kDelete, index, nullptr);
}

void CHistoryDlg::SelectLine(int index) {
    Deliver(kSelect, index, nullptr);
}

void CHistoryDlg::ApplyLineOp(LineOp op, int index, const std::string* line) {
    wxListCtrl* list = GetList();
    if (!list || index < 0) return;
    const long count = list->GetItemCount();
    switch (op) {
        case kInsert: {
            if (index > count || !line) return;
            const std::size_t tab = line->find('\t');
            const std::string title = tab == std::string::npos ? *line : line->substr(0, tab);
            const std::string url =
                tab == std::string::npos ? std::string() : line->substr(tab + 1);
            const long item = list->InsertItem(index, platform::ToWx(title));
            list->SetItem(item, 1, platform::ToWx(url));
            break;
        }
        case kDelete:
            if (index < count) list->DeleteItem(index);
            break;
        case kSelect:
            if (index < count) {
                list->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                list->EnsureVisible(index);
            }
            break;
    }
}

std::vector<std::string> CHistoryDlg::Lines() const {
    std::vector<std::string> out;
    wxListCtrl* list = GetList();
    if (!list) return out;
    for (long i = 0; i < list->GetItemCount(); ++i)
        out.push_back(platform::FromWx(list->GetItemText(i, 0)) + '\t' +
                      platform::FromWx(list->GetItemText(i, 1)));
    return out;
}

int CHistoryDlg::GetSelection() const {
    wxListCtrl* list = GetList();
    if (!list) return -1;
    return static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

int CHistoryDlg::FindPrefixLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.size() < prefix.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < prefix.size() && same; ++k)
            same = FoldCase(static_cast<unsigned char>(l[k])) ==
                   FoldCase(static_cast<unsigned char>(prefix[k]));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// --- Opening an entry, Back, Forward, the page -------------------------------------------------

int CHistoryDlg::FindBackLine(const std::vector<CHistoryEntry>& entries, int current) {
    if (current <= 0) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].m_chainPos == current - 1) return static_cast<int>(i);
    return -1;
}

int CHistoryDlg::FindForwardLine(const std::vector<CHistoryEntry>& entries, int current,
                                 int selected) {
    if (current <= 0 || selected < 0 || selected >= static_cast<int>(entries.size())) return -1;
    for (int i = selected; i >= 0; --i)
        if (entries[static_cast<std::size_t>(i)].m_chainPos == current + 1) return i;
    return -1;
}

void CHistoryDlg::OpenSelected() {
    OpenLine(GetSelection());
}

void CHistoryDlg::OpenLine(int index) {
    const std::vector<CHistoryEntry> entries = m_list.Entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    const CHistoryEntry& entry = entries[static_cast<std::size_t>(index)];
    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    if (!platform::TagCheck(doc)) return;
    // The page being left is recorded by LoadURL under its own title; only then does the target's
    // title take its place. The stored scroll position is not used.
    if (doc->LoadURL(entry.m_url) == 0 && platform::TagCheck(doc)) {
        doc->SetTitleText(entry.m_title);
        platform::MessageBus::Instance().Post(frame->FrameHandle(), WM_QOR_SETTITLE, 0,
                                              reinterpret_cast<platform::LParam>(doc));
    }
}

void CHistoryDlg::OnBack() {
    const int line = FindBackLine(m_list.Entries(), m_list.GetChainPosition());
    if (line < 0) return;
    ApplyLineOp(kSelect, line, nullptr);
    OpenLine(line);
}

void CHistoryDlg::OnForward() {
    const int line = FindForwardLine(m_list.Entries(), m_list.GetChainPosition(), GetSelection());
    if (line < 0) return;
    ApplyLineOp(kSelect, line, nullptr);
    OpenLine(line);
}

void CHistoryDlg::OnHtml() {
    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    if (!platform::TagCheck(doc)) return;
    const std::string heading = platform::LoadResString(kHeadingId);
    if (!doc->TakeGeneratedPage(heading, BuildHistoryPage(m_list.Entries(), heading))) return;
    platform::MessageBus::Instance().Post(frame->FrameHandle(), WM_QOR_SETTITLE, 0,
                                          reinterpret_cast<platform::LParam>(doc));
    if (IDocView* view = doc->GetView()) view->Redisplay();
}
