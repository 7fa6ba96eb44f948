// The main frame: its bars and their layout, the registered messages of the workers, the timer,
// dropped files, and the menu commands of the frame and the GUI half of the document's commands.
#include "app/main_frame.h"

#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "app/about_dlg.h"
#include "app/bookmark_dlg.h"
#include "app/frame_hub.h"
#include "app/frameset_host.h"
#include "app/html_doc.h"
#include "app/html_printout.h"
#include "app/html_tool_bar.h"
#include "app/html_view.h"
#include "app/open_url_dlg.h"
#include "app/progress_status_bar.h"
#include "app/qornet_app.h"
#include "app/raw_request_dlg.h"
#include "app/search_bar.h"
#include "app/status_line.h"
#include "app/url_tool_bar.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/frame_flags.h"
#include "base/registered_messages.h"
#include "base/url.h"
#include "image/img_decode_job.h"
#include "net/doc_loader.h"
#include "net/image_fetch_queue.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "view/frameset_manager.h"
#include "view/frameset_request.h"
#include "ui/bookmark_list.h"
#include "ui/history_list.h"
#include "view/html_view_core.h"
#include "view/isindex_request.h"
#include "view/style_tables.h"

namespace {

constexpr int kMenuResource = 2;
constexpr int kMinWindowSide = 100;
constexpr int kMaxWindowSide = 16384;
// The help page shipped with the program.
constexpr const char* kHelpPage = "hilfe.htm";
constexpr unsigned kFileExceptionMessageId = 20002;  // "Eine Datei-Ausnahmesituation ..."

// Command ids of the menu, the tool bars and the accelerators.
enum : int {
    ID_LINK_FIRST = 236,
    ID_LINK_LAST = 245,
    ID_LINK_NEXT = 242,
    ID_OPTIONS = 32769,
    ID_FIND = 32771,
    ID_ALL_IMGS = 32772,
    ID_EDIT_COPY = 32773,
    ID_UNKNOWN_TAGS = 32774,
    ID_OPEN_URL = 32776,
    ID_DOC_INFO = 32777,
    ID_RELOAD = 32778,
    ID_HOME = 32780,
    ID_BACK = 32781,
    ID_HISTORY = 32782,
    ID_BOOKMARKS = 32783,
    ID_STOP = 32786,
    ID_PRODUCT_HOME = 32787,
    ID_REFRESH = 32789,
    ID_VIEW_SOURCE = 32791,
    ID_HTTP_INTERACTIVE = 32792,
    ID_TB_NORMAL = 32793,
    ID_TB_BIG = 32794,
    ID_TB_CUSTOM = 32795,
    ID_COPY_URL = 32796,
    ID_PASTE_URL = 32797,
    ID_TEXT_LARGER = 32798,
    ID_TEXT_SMALLER = 32799,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE_AS = 57604,
    ID_PRINT_SETUP = 57606,
    ID_PRINT = 57607,
    ID_PRINT_PREVIEW = 57608,
    ID_MRU_FIRST = 57616,
    ID_ABOUT = 57664,
    ID_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_CONTEXT_HELP = 57668,
    ID_HELP = 57669,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
};

// The commands that have their handler now. Every other command of the menu, the accelerators
// and the tool bars is shown disabled until the part that carries it exists.
const std::set<int>& BuiltCommands() {
    static const std::set<int> ids = [] {
        std::set<int> set = {ID_FILE_OPEN,    ID_OPEN_URL,  ID_DOC_INFO,     ID_EXIT,
                             ID_EDIT_COPY,    ID_COPY_URL,  ID_PASTE_URL,    ID_HOME,
                             ID_BACK,         ID_ABOUT,     ID_VIEW_TOOLBAR, ID_ALL_IMGS,
                             ID_UNKNOWN_TAGS, ID_TB_NORMAL, ID_TB_BIG,       ID_STOP,
                             ID_RELOAD,       ID_FIND,      ID_REFRESH,      ID_HISTORY};
        set.insert({ID_VIEW_SOURCE, ID_TEXT_LARGER, ID_TEXT_SMALLER, ID_PRODUCT_HOME, ID_FILE_NEW});
        set.insert({ID_HELP_INDEX, ID_HELP, ID_CONTEXT_HELP, ID_NEXT_PANE, ID_PREV_PANE});
        for (int id = ID_LINK_FIRST; id <= ID_LINK_LAST; ++id) set.insert(id);
        for (int id : {ID_PRINT_SETUP, ID_PRINT, ID_PRINT_PREVIEW}) set.insert(id);
        set.insert(ID_FILE_SAVE_AS);
        set.insert(ID_BOOKMARKS);
        set.insert(ID_HTTP_INTERACTIVE);
        set.insert(ID_OPTIONS);
        return set;
    }();
    return ids;
}

// Files dropped on the frame open as documents, as File Open does.
class CFrameDropTarget : public wxFileDropTarget {
public:
    explicit CFrameDropTarget(CMainFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        CQorHtmlDoc* doc = m_frame->GetMainDocument();
        if (!doc || files.empty()) return false;
        for (const wxString& f : files) doc->OnOpenDocument(platform::FromWx(f));
        return true;
    }

private:
    CMainFrame* m_frame;
};

// The caption of the frame and of its message boxes: the first line of the document template's
// string, else the application title string, else the program's name.
std::string AppTitle() {
    std::string title = platform::LoadResString(2);
    title = title.substr(0, title.find('\n'));
    if (title.empty()) title = platform::LoadResString(57344);
    return title.empty() ? std::string("Qornet") : title;
}

}  // namespace

// The frame's side of the status-line protocol: the state machine writes into pane 0 and the
// progress bar through this sink.
class CFrameStatusLine : public IStatusLineSink {
public:
    explicit CFrameStatusLine(CMainFrame* frame) : m_frame(frame) {}

    void SetPaneText(const std::string& text) override {
        if (CProgressStatusBar* bar = m_frame->GetProgressStatusBar()) {
            bar->SetStatusText1252(text);
            bar->Update();
        }
    }
    std::string GetPaneText() const override {
        CProgressStatusBar* bar = m_frame->GetProgressStatusBar();
        return bar ? bar->GetStatusText1252() : std::string();
    }
    void SetProgress(int percent) override { m_frame->SetProgress(percent); }

    CStatusLine m_state{this};

private:
    CMainFrame* m_frame;
};

CMainFrame::CMainFrame() : m_timer([this] { OnTimer(); }) {
    m_defaultRect = SettingRectValue("MainWndRect");
    g_allImgs = SettingInt("AllImgs") != 0;
    g_unknownTags = SettingInt("UnknownTags") != 0;
}

CMainFrame::~CMainFrame() {
    m_timer.Stop();
    // The panes stop and go while the windows they live in still exist.
    m_framesets.reset();
    if (CQornetApp* app = TheQornetApp(); app && m_recentMenu)
        app->FileHistory().RemoveMenu(m_recentMenu);
    if (Services().frame == this) Services().frame = nullptr;
    SetMainDocument(nullptr);
}

bool CMainFrame::Create() {
    const SettingRect& r = m_defaultRect;
    // The settings file is outside input: a rectangle that is empty, reversed or absurdly large
    // must not make the toolkit build a window (and its buffers) of any size it names.
    const int width = std::clamp(r.right - r.left, kMinWindowSide, kMaxWindowSide);
    const int height = std::clamp(r.bottom - r.top, kMinWindowSide, kMaxWindowSide);
    if (!wxFrame::Create(nullptr, wxID_ANY, platform::ToWx(AppTitle()), wxPoint(r.left, r.top),
                         wxSize(width, height)))
        return false;
    Services().frame = this;
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        m_defaultAttributes.reset();
        event.Skip();
    });

    // The measuring context of the character styles comes with the view's styles.

    m_statusBar = new CProgressStatusBar(this);
    SetStatusBar(m_statusBar);

    m_urlToolBar = new CUrlToolBar(this);
    if (!m_urlToolBar->Build(SettingString("ToolbarSize") != "normal")) return false;

    m_searchBar = new CSearchBar(this);
    m_searchBar->Hide();
    m_linkToolBar = new CHtmlToolBar(this);
    m_linkToolBar->Hide();
    // The view takes this place when it exists; frame sets are built in it later.
    m_client = new wxWindow(this, wxID_ANY);

    // Docking is not offered: the link tool bar keeps its place at the left. Its rectangle is
    // still read and saved so that the setting survives.
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(m_urlToolBar, 0, wxEXPAND);
    rows->Add(m_searchBar, 0, wxEXPAND);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(m_linkToolBar, 0, wxEXPAND);
    columns->Add(m_client, 1, wxEXPAND);
    rows->Add(columns, 1, wxEXPAND);
    SetSizer(rows);

    if (wxMenuBar* menuBar = platform::BuildMenuBar(
            kMenuResource, {ID_VIEW_TOOLBAR, ID_ALL_IMGS, ID_UNKNOWN_TAGS, ID_VIEW_SOURCE})) {
        SetMenuBar(menuBar);
        if (CQornetApp* app = TheQornetApp()) {
            if (wxMenu* recent = platform::FindRecentFilesMenu(menuBar)) {
                m_recentMenu = recent;
                app->FileHistory().UseMenu(recent);
                app->FileHistory().AddFilesToMenu(recent);
            }
        }
    }
    SetAcceleratorTable(platform::BuildAccelerators(kMenuResource));
    SetIcon(platform::LoadResIcon(2));

    if (SettingInt("ToolBar") == 0) m_urlToolBar->Hide();

    SetDropTarget(new CFrameDropTarget(this));
    m_statusLine = std::make_unique<CFrameStatusLine>(this);

    CFrameHubHooks hooks;
    hooks.saveAs = [this](const std::string& fileName) { return AskSavePath(fileName); };
    hooks.viewers = Services().viewers;
    hooks.activeView = [this]() { return m_activeView; };
    hooks.frame = this;
    // The document cache is both what navigation asks and what the hub stores into.
    hooks.docCache = dynamic_cast<IDocCacheStore*>(Services().docCache);
    m_hub = std::make_unique<CFrameHub>(std::move(hooks));

    BindCommands();
    m_timer.Start(kTimerIntervalMs);
    InstallBookmarks(std::make_unique<CBookmarkList>(BookmarkFile()));
    LayoutBars();
    m_urlToolBar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return true;
}

void CMainFrame::BindCommands() {
    // The toolkit would otherwise send every window an update event, and the frame an idle
    // event, on every round of the event loop, which keeps an idle program busy; the states
    // are brought up to date when something has happened instead (RefreshCommandUi).
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);  // tool bar buttons too (wxEVT_TOOL)
    Bind(wxEVT_BUTTON, &CMainFrame::OnCommand, this, ID_LINK_FIRST, ID_LINK_LAST);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUi, this);
}

void CMainFrame::SetMainDocument(CQorHtmlDoc* doc) {
    if (platform::TagCheck(m_mainDocument)) m_mainDocument->SetTitleHook(nullptr);
    m_mainDocument = doc;
    if (doc) {
        CUrl::SetMainDocumentUrlHook([this]() -> CUrl* {
            return platform::TagCheck(m_mainDocument) ? m_mainDocument->GetUrlObject() : nullptr;
        });
        doc->SetTitleHook([this](const std::string& title) { ShowTitleOf(title); });
    } else {
        CUrl::SetMainDocumentUrlHook(nullptr);
    }
    RefreshCommandUi();
}

void CMainFrame::SetActiveView(IDocView* view) {
    m_activeView = view;
    RefreshCommandUi();
}

CQorHtmlView* CMainFrame::CreateView(platform::WxFontService& fonts, const CViewStyleTables& styles,
                                     CQorHtmlDoc* doc) {
    // The frame sets of the old view's document go before the view they may hold.
    if (m_framesets) m_framesets->RemoveAll();
    auto* view = new CQorHtmlView(this, fonts, wxID_ANY, styles);
    view->Core().SetFrameHandle(Handle());
    if (m_client) {
        GetSizer()->Replace(m_client, view, true);
        m_client->Destroy();
    }
    m_client = view;
    m_clientPane = view;
    m_view = view;
    m_fonts = &fonts;
    m_fontStyles = styles.font;
    if (!m_framesets) {
        m_framesetHost = std::make_unique<CFramesetHost>(*this, fonts, styles);
        m_framesets = std::make_unique<CFramesetManager>(*m_framesetHost);
    }
    m_timerAlignedView = nullptr;
    if (doc) {
        view->SetDocument(doc);
        doc->SetView(view);
    }
    SetActiveView(view);
    Layout();
    view->SetFocus();
    return view;
}

wxVisualAttributes CMainFrame::GetDefaultAttributes() const {
    if (!m_defaultAttributes) m_defaultAttributes = wxFrame::GetDefaultAttributes();
    return *m_defaultAttributes;
}

void CMainFrame::LayoutBars() {
    Layout();
    SendSizeEvent();
}

// --- IFrameSink -------------------------------------------------------------------------------

void CMainFrame::ResetFrameSets() {
    if (m_framesets) m_framesets->RemoveAll();
    Layout();
}

void CMainFrame::ShowClientPane(wxWindow* pane) {
    if (!pane) return;
    wxWindow* old = m_clientPane;
    // The keys stay with the document: a hidden window keeps the focus and takes every key.
    wxWindow* focus = wxWindow::FindFocus();
    const bool documentHadFocus =
        !focus || focus == this || (old && (focus == old || old->IsDescendant(focus)));
    if (pane != old && old && GetSizer() && GetSizer()->Replace(old, pane, true)) {
        old->Hide();
        m_clientPane = pane;
    }
    // Shown even when it was the pane already: a view that a frame set held comes back hidden.
    if (pane == m_clientPane) pane->Show();
    Layout();
    if (documentHadFocus && pane == m_clientPane && pane != old) {
        const std::vector<CQorHtmlView*> views = ShownViews();
        if (!views.empty()) views.front()->SetFocus();
    }
}

void CMainFrame::OnFrameSet(platform::WParam flag, platform::LParam request) {
    if (m_framesets)
        m_framesets->OnFrameSet(flag, reinterpret_cast<const CFramesetRequest*>(request));
}

void CMainFrame::HideSearchBar() {
    if (m_searchBar && m_searchBar->IsShown()) {
        m_searchBar->Hide();
        LayoutBars();
    }
}

void CMainFrame::ResetLinkToolBar() {
    if (m_linkToolBar && m_linkToolBar->Reset()) LayoutBars();
}

void CMainFrame::SetUrlFieldText(const std::string& url) {
    if (m_urlToolBar) m_urlToolBar->SetUrlText(url);
}

void CMainFrame::LoadNextImage(IDocView* view) {
    auto* htmlView = dynamic_cast<CQorHtmlView*>(view);
    if (!htmlView) return;
    // At most one start, and only while a load place is free. The loader reports to this view,
    // so that its picture grows while it arrives as the parser's starts do.
    if (const std::shared_ptr<CImageFetchQueue> queue = htmlView->Core().CurrentFetchQueue())
        queue->StartNextLoad(htmlView);
}

bool CMainFrame::GetAllImgs() const {
    return g_allImgs;
}

// --- The message hub ----------------------------------------------------------------------------

platform::LResult CMainFrame::OnMessage(const platform::Message& msg) {
    const platform::LResult result = HandleMessage(msg);
    // Loads start, end and move the history through these messages.
    RefreshCommandUi();
    return result;
}

platform::LResult CMainFrame::HandleMessage(const platform::Message& msg) {
    const platform::MsgId id = msg.id;
    if (id == WM_QOR_DRAWSTATUSLINE) {
        OnDrawStatusLine(msg.wParam, msg.lParam);
    } else if (id == WM_QOR_SETTITLE) {
        // The document comes as an IDocument, from its loader as from itself.
        auto* doc = reinterpret_cast<IDocument*>(msg.lParam);
        if (platform::TagCheck(doc)) OnSetTitle(static_cast<CQorHtmlDoc*>(doc));
    } else if (id == WM_QOR_SETISINDEX) {
        if (auto* req = reinterpret_cast<const CIsIndexRequest*>(msg.lParam))
            ShowSearchBar(req->action, req->prompt);
    } else if (id == WM_QOR_SETTOOLBAR) {
        SetLinkButton(static_cast<int>(msg.wParam),
                      msg.lParam ? reinterpret_cast<const char*>(msg.lParam) : "");
    } else if (id == WM_QOR_STARTPARSER) {
        return 0;
    } else if (id == WM_QOR_GOTSOCKDATA) {
        // The whole data of a load: a document's, or an image's for the view's records.
        if (m_hub)
            m_hub->OnGotSockData(msg.wParam, reinterpret_cast<const CLoadResult*>(msg.lParam));
    } else if (id == WM_QOR_SOCKET_SEND) {
        CFrameHub::OnSocketSend(msg.wParam, msg.lParam);
    } else if (id == WM_QOR_IMGCONVERTED) {
        // A decoded image for the image cache and the view's records.
        if (m_hub) m_hub->OnImgConverted(reinterpret_cast<CImgDecodeJob*>(msg.lParam));
    } else if (id == WM_QOR_FRAMESET) {
        OnFrameSet(msg.wParam, msg.lParam);
    }
    return 0;
}

void CMainFrame::OnDrawStatusLine(platform::WParam code, platform::LParam value) {
    if (m_statusLine) m_statusLine->m_state.Handle(code, value);
}

void CMainFrame::SetProgress(int percent) {
    if (m_statusBar) m_statusBar->SetProgress(percent);
}

void CMainFrame::OnSetTitle(CQorHtmlDoc* doc) {
    if (!platform::TagCheck(doc)) return;
    // The document's title hook brings the caption along.
    doc->SetTitle(doc->GetTitle());
}

void CMainFrame::ShowTitleOf(const std::string& title) {
    const std::string app = AppTitle();
    SetTitle(platform::ToWx(title.empty() ? app : title + " - " + app));
}

void CMainFrame::ShowSearchBar(const char* action, const char* prompt) {
    if (!m_searchBar) return;
    CUrl* docUrl = m_mainDocument ? m_mainDocument->GetUrlObject() : nullptr;
    CUrl url(docUrl);
    if (action)
        url.Resolve(action);
    else
        url.Resolve(docUrl ? docUrl->m_url : std::string());
    m_searchBar->SetSearchUrl(url.m_url);
    // A page's ISINDEX without PROMPT sends an empty text.
    m_searchBar->SetPrompt(prompt && *prompt ? prompt : CSearchBar::kDefaultPrompt);
    m_searchBar->Show();
    m_searchBar->LayoutControls();
    LayoutBars();
}

void CMainFrame::SetLinkButton(int id, const std::string& url) {
    if (id == 0 || !m_linkToolBar) return;
    if (m_linkToolBar->SetLinkUrl(id, url) && !m_linkToolBar->IsShown()) {
        m_linkToolBar->Show();
        LayoutBars();
    }
}

// --- Timer and closing
// ----------------------------------------------------------------------------

std::string CMainFrame::FormatElapsed(long long seconds) {
    if (seconds < 0) seconds = 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d - %02d", static_cast<int>((seconds / 60) % 60),
                  static_cast<int>(seconds % 60));
    return buf;
}

void CMainFrame::OnTimerTick(std::time_t now) {
    // The main document's loader finishes a load whose server has closed, and idle loaders of
    // earlier seconds are destroyed.
    CFrameHub::OnTimerTick(platform::TagCheck(m_mainDocument) ? m_mainDocument : nullptr, now);
    // A picture whose load ended without data (refused, or a scheme the loader does not
    // fetch) is never converted, and nothing else would start the pictures queued behind it.
    if (g_allImgs && m_activeView) LoadNextImage(m_activeView);
    if (!m_ticked) {
        m_ticked = true;
        m_startTime = now;
    }
    if (m_statusBar)
        m_statusBar->SetStatusText(platform::ToWx(FormatElapsed(now - m_startTime)),
                                   CProgressStatusBar::kTimePane);
    // The sweep may have ended loads; anything else a message did not bring is caught here.
    RefreshCommandUi();
}

void CMainFrame::OnTimer() {
    // The event loop times the next tick of a timer from the start of the round in which it
    // fired: a view timer restarted here, first thing, comes due together with this one from
    // now on, and an idle program wakes once a second instead of twice.
    if (m_view && m_view != m_timerAlignedView) {
        m_view->RestartViewTimer();
        m_timerAlignedView = m_view;
    }
    OnTimerTick(std::time(nullptr));
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    if (!IsIconized()) {
        const wxRect r = GetRect();
        WriteProfileString(kSettingsSection, "MainWndRect",
                           FormatRect({r.x, r.y, r.x + r.width, r.y + r.height}));
    }
    // The link tool bar writes its rectangle while its window still exists.
    if (m_linkToolBar) {
        m_linkToolBar->SaveRect();
    }
    SetDropTarget(nullptr);
    m_timer.Stop();
    // The loader goes first: while the workers stop, the UI thread goes on serving events, and a
    // download still arriving would keep feeding the parser.
    if (platform::TagCheck(m_mainDocument)) {
        if (IDocLoader* loader = m_mainDocument->GetLoader()) loader->AbandonLoad();
    }
    // The panes of frame sets go first: their loads and workers stop, and the main view, which
    // a pane may hold, comes back to the frame.
    if (m_framesets) m_framesets->RemoveAll();
    // The view's workers stop before any window goes; the document forgets the view.
    if (m_view) {
        m_view->CloseWorkers();
        if (platform::TagCheck(m_mainDocument) && m_mainDocument->GetView() == m_view)
            m_mainDocument->SetView(nullptr);
        SetActiveView(nullptr);
    }
    Services().frame = nullptr;
    Destroy();
}

// --- Commands
// -------------------------------------------------------------------------------------

CPrintCommands& CMainFrame::PrintCommands() {
    if (!m_printCommands) m_printCommands = std::make_unique<CPrintCommands>(this);
    return *m_printCommands;
}

bool CMainFrame::IsBuiltCommand(int id) {
    return BuiltCommands().count(id) != 0;
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
    // The bookmarks' items are offered every command first.
    CBookmarkList* bookmarks = GetBookmarkList();
    const int command = CBookmarkList::CommandOfMenuId(event.GetId());
    if (!bookmarks || !bookmarks->HandleCommand(command, m_mainDocument)) DoCommand(event);
    // A command that closed the frame has left nothing to update.
    if (!IsBeingDeleted()) RefreshCommandUi();
}

void CMainFrame::DoCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    switch (id) {
        case ID_ALL_IMGS:
            OnAllImages();
            return;
        case ID_UNKNOWN_TAGS:
            OnUnknownTags();
            return;
        case ID_HOME:
            OnNavigateHome();
            return;
        case ID_BACK:
            OnNavigateBack();
            return;
        case ID_HISTORY:
            if (CHistoryList* history = Services().history) history->ShowHistoryWindow();
            return;
        case ID_BOOKMARKS:
            OnBookmarks();
            return;
        case ID_VIEW_TOOLBAR:
            OnBarCheck();
            return;
        case ID_TB_NORMAL:
            OnToolBarSize(false);
            return;
        case ID_TB_BIG:
            OnToolBarSize(true);
            return;
        case ID_ABOUT:
            OnAppAbout();
            return;
        case ID_HTTP_INTERACTIVE:
            OnHttpInteractive();
            return;
        case ID_EXIT:
            Close();
            return;
        case ID_STOP:
            StopLoading();
            return;
        case ID_RELOAD:
            if (platform::TagCheck(m_mainDocument)) m_mainDocument->OnReload();
            return;
        case ID_EDIT_COPY:
            OnEditCopy();
            return;
        // The view's own commands go to the active view.
        case ID_FIND:
            if (auto* view = dynamic_cast<CQorHtmlView*>(m_activeView)) view->OnEditFind();
            return;
        case ID_REFRESH:
            if (auto* view = dynamic_cast<CQorHtmlView*>(m_activeView)) view->OnRefresh();
            return;
        case ID_COPY_URL:
            OnCopyUrl();
            return;
        case ID_PASTE_URL:
            OnPasteUrl();
            return;
        case ID_OPEN_URL:
            OnOpenUrl();
            return;
        case ID_DOC_INFO:
            OnDocumentInfo();
            return;
        case ID_FILE_OPEN:
            OnFileOpen();
            return;
        case ID_VIEW_SOURCE:
            OnViewSource();
            return;
        case ID_TEXT_LARGER:
        case ID_TEXT_SMALLER:
            OnTextSize(id == ID_TEXT_LARGER);
            return;
        case ID_PRODUCT_HOME:
            OnProductHomePage();
            return;
        case ID_FILE_NEW:
            OnFileNew();
            return;
        case ID_FILE_SAVE_AS:
            OnFileSaveAs();
            return;
        // The help file is a page of its own; context help opens it too.
        case ID_HELP_INDEX:
        case ID_HELP:
        case ID_CONTEXT_HELP:
            OnHelp();
            return;
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
            OnNextPane(id == ID_NEXT_PANE);
            return;
        case ID_PRINT_SETUP:
            PrintCommands().PageSetup();
            return;
        case ID_PRINT:
            PrintCommands().Print(dynamic_cast<CQorHtmlView*>(m_activeView));
            return;
        case ID_PRINT_PREVIEW:
            PrintCommands().Preview(dynamic_cast<CQorHtmlView*>(m_activeView));
            return;
        case ID_OPTIONS:
            if (CQornetApp* app = TheQornetApp()) app->OnOptions();
            return;
        default:
            break;
    }
    if (id >= ID_LINK_FIRST && id <= ID_LINK_LAST) {
        OnLink(id);
        return;
    }
    if (id >= wxID_FILE1 && id <= wxID_FILE9) {
        OnRecentFile(id - wxID_FILE1);
        return;
    }
    event.Skip();
}

bool CMainFrame::IsCommandEnabled(int id) const {
    if (!IsBuiltCommand(id)) return false;
    switch (id) {
        case ID_HOME:
            return !SettingString("HomePage").empty();
        case ID_BACK: {
            CHistoryList* history = Services().history;
            return m_mainDocument && history && history->GetChainPosition() > 1;
        }
        case ID_STOP:
            return GetActiveLoaderCount() > 0 || (m_mainDocument && m_mainDocument->GetLoader() &&
                                                  m_mainDocument->GetLoader()->IsBusy());
        case ID_RELOAD:
            return m_mainDocument != nullptr;
        case ID_HISTORY:
            return Services().history != nullptr;
        case ID_FIND:
        case ID_REFRESH:
            return dynamic_cast<CQorHtmlView*>(m_activeView) != nullptr;
        case ID_PRINT:
        case ID_PRINT_PREVIEW: {
            // A view without elements has no page to print.
            auto* view = dynamic_cast<CQorHtmlView*>(m_activeView);
            return view && view->CanPrint() && !view->InPrintSession();
        }
        case ID_EDIT_COPY:
            // Copying takes the text of the shown document, which needs the view.
            return m_activeView != nullptr && m_mainDocument != nullptr;
        case ID_HTTP_INTERACTIVE:
            // The window works on the main document's loader.
            return m_mainDocument != nullptr && m_mainDocument->GetLoader() != nullptr;
        case ID_COPY_URL:
        case ID_OPEN_URL:
        case ID_DOC_INFO:
        case ID_FILE_OPEN:
            return m_mainDocument != nullptr;
        case ID_PASTE_URL:
            return m_mainDocument != nullptr && wxTheClipboard->IsSupported(wxDF_TEXT);
        case ID_VIEW_SOURCE:
            return dynamic_cast<CQorHtmlView*>(m_activeView) != nullptr;
        case ID_TEXT_LARGER:
        case ID_TEXT_SMALLER:
            return m_fontStyles != nullptr;
        case ID_PRODUCT_HOME:
            return m_mainDocument != nullptr && !ProductHomePageUrl().empty();
        case ID_FILE_NEW:
            return m_mainDocument != nullptr;
        case ID_OPTIONS:
            // The sheet works on the application's services.
            return TheQornetApp() != nullptr;
        case ID_FILE_SAVE_AS: {
            // Only a page that has arrived can be written.
            CQorHtmlDoc* doc = SaveAsDocument();
            return doc && doc->GetData() && doc->GetLength() > 0;
        }
        case ID_HELP_INDEX:
        case ID_HELP:
        case ID_CONTEXT_HELP:
            return m_mainDocument != nullptr && !BundledPageUrl(kHelpPage).empty();
        default:
            if (id >= ID_LINK_FIRST && id <= ID_LINK_LAST)
                return m_mainDocument && m_linkToolBar && !m_linkToolBar->GetLinkUrl(id).empty();
            return true;
    }
}

bool CMainFrame::IsCommandChecked(int id) const {
    switch (id) {
        case ID_ALL_IMGS:
            return g_allImgs;
        case ID_UNKNOWN_TAGS:
            return g_unknownTags;
        case ID_VIEW_TOOLBAR:
            return m_urlToolBar && m_urlToolBar->IsShown();
        case ID_TB_NORMAL:
            return m_urlToolBar && !m_urlToolBar->IsBig();
        case ID_TB_BIG:
            return m_urlToolBar && m_urlToolBar->IsBig();
        case ID_VIEW_SOURCE: {
            auto* view = dynamic_cast<CQorHtmlView*>(m_activeView);
            return view && view->Core().IsSourceMode();
        }
        default:
            return false;
    }
}

void CMainFrame::OnUpdateUi(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    if (!IsBuiltCommand(id)) {
        // Only the program's own commands are judged here; windows of the toolkit (the URL
        // field, dialogs) keep their own state.
        if ((id >= ID_LINK_FIRST && id <= ID_LINK_LAST) || (id >= 32768 && id < 65536))
            event.Enable(false);
        else
            event.Skip();
        return;
    }
    switch (id) {
        case ID_ALL_IMGS:
        case ID_UNKNOWN_TAGS:
        case ID_VIEW_TOOLBAR:
        case ID_TB_NORMAL:
        case ID_TB_BIG:
            event.Check(IsCommandChecked(id));
            break;
        case ID_VIEW_SOURCE:
            // Without an active view the mark stays as it is.
            event.Enable(IsCommandEnabled(id));
            if (m_activeView) event.Check(IsCommandChecked(id));
            break;
        default:
            event.Enable(IsCommandEnabled(id));
            break;
    }
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
    // With updates limited to the windows that ask for them, the frame brings an opening menu
    // up to date itself.
    event.Skip();
    if (wxMenu* menu = event.GetMenu()) menu->UpdateUI(this);
}

void CMainFrame::RefreshCommandUi() {
    if (m_urlToolBar) {
        for (int place = 0; place < CUrlToolBar::kButtonCount; ++place) {
            const int id = CUrlToolBar::ButtonIds()[place];
            if (id != 0 && m_urlToolBar->GetToolEnabled(id) != IsCommandEnabled(id)) {
                m_urlToolBar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                break;
            }
        }
    }
    if (m_linkToolBar && m_linkToolBar->IsShown()) {
        for (int id = ID_LINK_FIRST; id <= ID_LINK_LAST; ++id) {
            const wxWindow* button = m_linkToolBar->GetButton(id);
            if (button && button->IsEnabled() != IsCommandEnabled(id)) {
                m_linkToolBar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                break;
            }
        }
    }
}

void CMainFrame::StopLoading() {
    if (!m_mainDocument) return;
    if (IDocLoader* loader = m_mainDocument->GetLoader()) {
        loader->StopLoad();
        if (m_activeView) m_activeView->DropFetchQueue();
    }
    if (m_framesets) m_framesets->StopAllLoads();
}

void CMainFrame::OnAllImages() {
    g_allImgs = !g_allImgs;
    WriteProfileInt(kSettingsSection, "AllImgs", g_allImgs ? 1 : 0);
}

void CMainFrame::OnUnknownTags() {
    g_unknownTags = !g_unknownTags;
    WriteProfileInt(kSettingsSection, "UnknownTags", g_unknownTags ? 1 : 0);
    if (m_activeView) m_activeView->Redisplay();
}

void CMainFrame::OnNavigateHome() {
    const std::string home = SettingString("HomePage");
    if (!home.empty() && m_mainDocument) m_mainDocument->LoadURL(home);
}

void CMainFrame::OnNavigateBack() {
    CHistoryList* history = Services().history;
    if (!m_mainDocument || !history) return;
    ResetFrameSets();
    StopLoading();
    std::string url;
    std::string title;
    ScrollPos scroll;
    if (!history->GoBack(url, title, &scroll)) return;
    m_mainDocument->SetScroll(scroll.x, scroll.y);
    m_mainDocument->LoadURL(url);
    if (m_activeView) m_activeView->Redisplay();
}

void CMainFrame::OnViewSource() {
    auto* view = dynamic_cast<CQorHtmlView*>(m_activeView);
    if (!view) return;
    CHtmlViewCore& core = view->Core();
    core.SetSourceMode(!core.IsSourceMode());
    // The source shows on the view's own colours, without the page's background picture.
    core.SetBackgroundImage(nullptr, core.BackgroundMode());
    core.ResetColors();
    view->Redisplay();
}

void CMainFrame::OnTextSize(bool larger) {
    if (!m_fontStyles) return;
    const int num = larger ? 6 : 5;
    const int den = larger ? 5 : 6;
    if (larger && m_fontStyles->LargestScaledHeight(num, den) > kMaxTextHeight) return;
    {
        // Every view lays text out in these records, frame views too.
        CEveryViewPaused held;
        m_fontStyles->Rescale(m_fonts, num, den, num, den);
    }
    // The parser measures the words in their fonts, so each view shown is parsed again.
    if (m_activeView) m_activeView->Redisplay();
    for (CQorHtmlView* view : ShownViews())
        if (view != m_activeView) view->Redisplay();
}

std::vector<CQorHtmlView*> CMainFrame::ShownViews() const {
    std::vector<CQorHtmlView*> views;
    std::vector<wxWindow*> pending;
    if (m_clientPane) pending.push_back(m_clientPane);
    while (!pending.empty()) {
        wxWindow* window = pending.back();
        pending.pop_back();
        if (!window->IsShown()) continue;
        if (auto* view = dynamic_cast<CQorHtmlView*>(window)) {
            views.push_back(view);
            continue;
        }
        const wxWindowList& children = window->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return views;
}

std::string CMainFrame::BundledPageUrl(const std::string& name) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    const fs::path program = platform::FromWx(wxStandardPaths::Get().GetExecutablePath());
    if (!program.empty()) {
        folders.push_back(program.parent_path() / "sample");
        folders.push_back(program.parent_path().parent_path() / "sample");
    }
#ifdef QOR_SAMPLE_DIR
    folders.emplace_back(QOR_SAMPLE_DIR);
#endif
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path page = folder / name;
        if (fs::is_regular_file(page, ec))
            return CQorHtmlDoc::FilePathToUrl(fs::weakly_canonical(page, ec).string());
    }
    return std::string();
}

std::string CMainFrame::ProductHomePageUrl() {
    const std::string configured = GetProfileString(kSettingsSection, kProductHomeKey, "");
    return configured.empty() ? BundledPageUrl("index.htm") : configured;
}

void CMainFrame::OnProductHomePage() {
    const std::string url = ProductHomePageUrl();
    if (!url.empty() && m_mainDocument) m_mainDocument->LoadURL(url);
}

void CMainFrame::OnHelp() {
    const std::string url = BundledPageUrl(kHelpPage);
    if (!url.empty() && m_mainDocument) m_mainDocument->LoadURL(url);
}

void CMainFrame::OnFileNew() {
    if (!platform::TagCheck(m_mainDocument)) return;
    ResetFrameSets();
    StopLoading();
    HideSearchBar();
    ResetLinkToolBar();
    if (IDocLoader* loader = m_mainDocument->GetLoader()) loader->AbandonLoad();
    if (IDocView* view = m_mainDocument->GetView()) {
        view->DropFetchQueue();
        view->ResetColors();
        view->ResetPageState();
        view->ClearImageList();
        view->SetPlainText(false);
        view->SetSourceMode(false);
    }
    m_mainDocument->Clear();
    SetUrlFieldText(std::string());
    if (IDocView* view = m_mainDocument->GetView()) view->Redisplay();
}

void CMainFrame::OnNextPane(bool forward) {
    const std::vector<CQorHtmlView*> views = ShownViews();
    if (views.empty()) return;
    std::size_t current = views.size();
    for (wxWindow* w = wxWindow::FindFocus(); w && current == views.size(); w = w->GetParent()) {
        auto found = std::find(views.begin(), views.end(), w);
        if (found != views.end()) current = static_cast<std::size_t>(found - views.begin());
    }
    std::size_t next = 0;
    if (current < views.size())
        next = forward ? (current + 1) % views.size() : (current + views.size() - 1) % views.size();
    else if (!forward)
        next = views.size() - 1;
    views[next]->SetFocus();
}

void CMainFrame::OnBarCheck() {
    if (!m_urlToolBar) return;
    const bool show = !m_urlToolBar->IsShown();
    m_urlToolBar->Show(show);
    LayoutBars();
    WriteProfileInt(kSettingsSection, "ToolBar", show ? 1 : 0);
}

void CMainFrame::OnToolBarSize(bool big) {
    if (!m_urlToolBar) return;
    m_urlToolBar->SetBig(big);
    LayoutBars();
    WriteProfileString(kSettingsSection, "ToolbarSize", big ? "big" : "normal");
}

void CMainFrame::OnLink(int id) {
    if (!m_mainDocument || !m_linkToolBar) return;
    const std::string url = m_linkToolBar->GetLinkUrl(id);
    if (url.empty()) return;
    // "Next" leaves the frame set that the current page may be showing.
    if (id == ID_LINK_NEXT) ResetFrameSets();
    m_mainDocument->LoadURL(url);
}

CBookmarkList* CMainFrame::GetBookmarkList() const {
    if (CQornetApp* app = TheQornetApp()) return app->GetBookmarkList();
    return m_ownBookmarks.get();
}

void CMainFrame::InstallBookmarks(std::unique_ptr<CBookmarkList> list) {
    list->InsertIntoMenu(this, kBookmarkMenuIndex, kBookmarkMenuPosition);
    // The application holds the list until the end of the run; without one (a frame of its
    // own) the frame does.
    if (CQornetApp* app = TheQornetApp())
        app->SetBookmarkList(std::move(list));
    else
        m_ownBookmarks = std::move(list);
}

void CMainFrame::ReloadBookmarks() {
    DeleteBookmarkMenuItems(this, kBookmarkMenuIndex, kBookmarkMenuPosition);
    InstallBookmarks(std::make_unique<CBookmarkList>(BookmarkFile()));
}

void CMainFrame::OnBookmarks() {
    CQorHtmlDoc* doc = GetActiveDocument();
    CBookmarkDlg dlg(this, doc ? doc->GetTitle() : std::string(),
                     doc ? doc->GetUrl() : std::string());
    dlg.ShowModal();
}

void CMainFrame::OnHttpInteractive() {
    // One window at a time; it destroys itself when closed.
    if (CRawRequestDlg::Current() || !m_mainDocument) return;
    new CRawRequestDlg(this, m_mainDocument);
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dlg(this);
    dlg.ShowModal();
}

void CMainFrame::OnEditCopy() {
    if (!m_activeView || !m_mainDocument) return;
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(platform::ToWx(m_mainDocument->GetDataText())));
    wxTheClipboard->Close();
}

void CMainFrame::OnCopyUrl() {
    if (!m_mainDocument) return;
    const std::string url = m_mainDocument->GetUrl();
    if (url.empty() || !wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(platform::ToWx(url)));
    wxTheClipboard->Close();
}

void CMainFrame::OnPasteUrl() {
    if (!m_mainDocument || !wxTheClipboard->Open()) return;
    std::string text;
    if (wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = platform::FromWx(data.GetText());
    }
    // Closed before loading, so that other programs have the clipboard while the page loads.
    wxTheClipboard->Close();
    if (!text.empty()) m_mainDocument->LoadURL(text);
}

void CMainFrame::OnOpenUrl() {
    if (!m_mainDocument) return;
    COpenUrlDlg dlg(this);
    if (dlg.ShowModal() == wxID_OK) m_mainDocument->LoadURL(dlg.m_url);
}

void CMainFrame::OnDocumentInfo() {
    if (!m_mainDocument) return;
    wxMessageBox(platform::ToWx(m_mainDocument->GetHeader()), platform::ToWx(AppTitle()), wxOK,
                 this);
}

void CMainFrame::OnRecentFile(int index) {
    CQornetApp* app = TheQornetApp();
    if (!app || !m_mainDocument || index < 0 ||
        static_cast<size_t>(index) >= app->FileHistory().GetCount())
        return;
    const std::string path = platform::FromWx(app->FileHistory().GetHistoryFile(index));
    app->AddRecentFile(path);
    m_mainDocument->OnOpenDocument(path);
}

CQorHtmlDoc* CMainFrame::SaveAsDocument() const {
    // The pane the user works in is the page to save; without one it is the main document.
    if (auto* view = dynamic_cast<CQorHtmlView*>(m_activeView))
        if (view->GetDocument()) return view->GetDocument();
    return m_mainDocument;
}

void CMainFrame::OnFileSaveAs() {
    CQorHtmlDoc* doc = SaveAsDocument();
    if (!doc) return;
    doc->SetRecentFileHook([](const std::string& path) {
        if (CQornetApp* app = TheQornetApp()) app->AddRecentFile(path);
    });
    bool busy = false;
    const bool ok =
        doc->OnFileSaveAs([this, &busy](const std::string& proposed, const std::string& filter,
                                        const std::string& extension) {
            CQorHtmlDoc::SaveChoice choice;
            wxFileDialog dialog(this, wxEmptyString, wxEmptyString, platform::ToWx(proposed),
                                platform::ToWx(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            (void)extension;  // added by the document, by the chosen type
            if (dialog.ShowModal() != wxID_OK) return choice;
            choice.path = platform::FromWx(dialog.GetPath());
            choice.type = CQorHtmlDoc::SaveTypeOfFilterIndex(dialog.GetFilterIndex());
            // The wait cursor stands while the document is written.
            wxBeginBusyCursor();
            busy = true;
            return choice;
        });
    if (busy) wxEndBusyCursor();
    if (!ok)
        wxMessageBox(platform::ToWx(platform::LoadResString(kFileExceptionMessageId)),
                     platform::ToWx(AppTitle()), wxOK | wxICON_EXCLAMATION, this);
}

void CMainFrame::OnFileOpen() {
    if (m_mainDocument) CQornetApp::OnFileOpen(this, m_mainDocument);
}

std::string CMainFrame::AskSavePath(const std::string& fileName) {
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, platform::ToWx(fileName), "*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::string();
    std::string path = platform::FromWx(dialog.GetPath());
    // The dialog's default extension: a name without one gets ".bin".
    const std::size_t slash = path.find_last_of('/');
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        path += ".bin";
    return path;
}
