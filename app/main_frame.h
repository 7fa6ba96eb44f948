// CMainFrame: the browser's single top-level window. It carries the URL tool bar, the link tool
// bar, the search bar and the status bar, receives the workers' registered messages on the UI
// thread, and runs the frame's menu commands.
#pragma once
#include <wx/frame.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/html_doc.h"
#include "base/settings.h"
#include "net/doc_interfaces.h"
#include "platform/message_bus.h"
#include "platform/wx/loop_timer.h"

class CBookmarkList;
class CHtmlToolBar;
class CQorHtmlView;
struct CViewStyleTables;
namespace platform {
class WxFontService;
}
class CProgressStatusBar;
class CPrintCommands;
class CSearchBar;
class CUrlToolBar;
class CFrameStatusLine;
class CFrameHub;
class CFramesetHost;
class CFramesetManager;
class CFontStyleTable;

class CMainFrame : public wxFrame, public platform::MessageTarget, public IFrameSink {
public:
    static constexpr int kTimerId = 3;
    static constexpr int kTimerIntervalMs = 1000;

    // Reads MainWndRect, AllImgs and UnknownTags; the window is made by Create.
    CMainFrame();
    ~CMainFrame() override;

    // Makes the window with its bars, menu, drop target and timer. False when a part could not
    // be made (the window is destroyed then).
    bool Create();

    // The rectangle read from MainWndRect (left, top, right, bottom).
    const SettingRect& DefaultRect() const { return m_defaultRect; }

    // Set once at start-up.
    void SetMainDocument(CQorHtmlDoc* doc);
    // Makes the document view the frame's client (in place of the empty client window), shows
    // the document in it and makes it the active view. fonts must outlive the view.
    CQorHtmlView* CreateView(platform::WxFontService& fonts, const CViewStyleTables& styles,
                             CQorHtmlDoc* doc);
    CQorHtmlView* GetHtmlView() const { return m_view; }
    // Page set-up, print and preview (57606 to 57608) with the page set-up chosen for the run.
    CPrintCommands& PrintCommands();
    // The window in the client area: the main view, or the outermost frame set in its place.
    void ShowClientPane(wxWindow* pane);
    wxWindow* GetClientPane() const { return m_clientPane; }
    // The frame sets of the main document (null until the view exists).
    CFramesetManager* GetFramesetManager() const { return m_framesets.get(); }
    // WM_QOR_FRAMESET: flag 1 fits the automatic sizes, else the request's kind is carried out.
    void OnFrameSet(platform::WParam flag, platform::LParam request);
    void SetActiveView(IDocView* view);
    IDocView* GetActiveView() const { return m_activeView; }
    // The active view's document (the main document while there is one view).
    CQorHtmlDoc* GetActiveDocument() const { return m_mainDocument; }
    // The document of the pane the user works in; without one the main document. Save As
    // writes it and the mail dialog quotes it.
    CQorHtmlDoc* SaveAsDocument() const;

    // IFrameSink
    platform::TargetHandle FrameHandle() const override { return Handle(); }
    CQorHtmlDoc* GetMainDocument() const override { return m_mainDocument; }
    void ResetFrameSets() override;
    void HideSearchBar() override;
    void ResetLinkToolBar() override;
    void SetUrlFieldText(const std::string& url) override;
    void LoadNextImage(IDocView* view) override;
    bool GetAllImgs() const override;

    platform::LResult OnMessage(const platform::Message& msg) override;

    // The status-line protocol: code 1 text, 5 save, 6 restore, 7 progress.
    void OnDrawStatusLine(platform::WParam code, platform::LParam value);
    void SetProgress(int percent);
    // Action and prompt in Windows-1252; null for none.
    void ShowSearchBar(const char* action, const char* prompt);
    void SetLinkButton(int id, const std::string& url);

    CUrlToolBar* GetUrlToolBar() const { return m_urlToolBar; }
    CHtmlToolBar* GetHtmlToolBar() const { return m_linkToolBar; }
    CSearchBar* GetSearchBar() const { return m_searchBar; }
    CProgressStatusBar* GetProgressStatusBar() const { return m_statusBar; }
    CFrameHub* GetHub() const { return m_hub.get(); }
    wxWindow* GetClientWindow() const { return m_client; }

    // Pane 2's text for the seconds since the first tick: minutes and seconds within the hour.
    static std::string FormatElapsed(long long seconds);
    // One timer tick at the given time (seconds since 1970); the timer calls it with now.
    void OnTimerTick(std::time_t now);

    // True for the commands that have a handler now; the others are shown disabled.
    static bool IsBuiltCommand(int id);
    // The largest character height (pixels, either sign) that Größer leads to: a step that
    // would pass it is not taken.
    static constexpr int kMaxTextHeight = 500;
    // The settings key of the program's own home page (Help, "Zuhause von Qornet"); empty or
    // missing: the sample page shipped with the program.
    static constexpr const char* kProductHomeKey = "ProductHomePage";
    // The file: URL of a page shipped with the program ("index.htm" the sample page,
    // "hilfe.htm" the help page): beside the program, one folder above it, or in the source
    // tree it was built from. Empty when none of them has it.
    static std::string BundledPageUrl(const std::string& name);
    // The address command 32787 loads.
    static std::string ProductHomePageUrl();
    // The state that the command's menu item and button show now: false for a command that is
    // not built or whose part is not ready; checked applies to the check items.
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // Brings the buttons of the two tool bars to the state of their commands when it has
    // changed. Called after every message, command and tick, in place of the toolkit's update
    // on every idle round; menus take their state when they open.
    void RefreshCommandUi();

    // The bookmark list shown in the menu: the application's, or the frame's own without one.
    CBookmarkList* GetBookmarkList() const;
    // The bookmark file read again into the list and the menu (the editor's OK).
    void ReloadBookmarks();

    // The toolkit's colours and font for the frame, asked once and again only when the
    // desktop's colours change: every paint of the frame starts its device context from them,
    // and the toolkit makes a window of its own each time to find them.
    wxVisualAttributes GetDefaultAttributes() const override;

private:
    void BindCommands();
    void OnClose(wxCloseEvent& event);
    void OnTimer();
    void OnCommand(wxCommandEvent& event);
    void DoCommand(wxCommandEvent& event);
    platform::LResult HandleMessage(const platform::Message& msg);
    void OnUpdateUi(wxUpdateUIEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void LayoutBars();

    void OnSetTitle(CQorHtmlDoc* doc);
    void ShowTitleOf(const std::string& title);

    // Commands of the frame.
    void OnAllImages();
    void OnUnknownTags();
    void OnNavigateHome();
    void OnNavigateBack();
    void OnViewSource();
    // Größer (6/5) and Kleiner (5/6): the global character styles, with every view's workers
    // held meanwhile; the active view is shown again and every other one laid out again.
    void OnTextSize(bool larger);
    void OnProductHomePage();
    // Ctrl+N: loads stop, frame sets go, and the main document is empty as at start-up.
    void OnFileNew();
    void OnHelp();
    // F6 and Shift+F6: the keyboard focus to the next or previous document view on screen.
    void OnNextPane(bool forward);
    // The document views on screen in the order of the window tree: the main view alone, or
    // the panes of the frame sets row by row.
    std::vector<CQorHtmlView*> ShownViews() const;
    // Stops the main document's load and drops the view's queued pictures.
    void StopLoading();
    void OnBarCheck();
    void OnToolBarSize(bool big);
    void OnLink(int id);
    void OnAppAbout();
    // The bookmark editor, preset with the active document's title and URL.
    void OnBookmarks();
    // Puts the list into the bookmarks menu and hands it to its holder.
    void InstallBookmarks(std::unique_ptr<CBookmarkList> list);
    void OnHttpInteractive();
    // Commands of the document whose GUI half lives here.
    void OnEditCopy();
    void OnCopyUrl();
    void OnPasteUrl();
    void OnOpenUrl();
    void OnDocumentInfo();
    void OnFileOpen();
    void OnFileSaveAs();
    void OnRecentFile(int index);
    // The Save-As dialog for binary data: the chosen path, or empty.
    std::string AskSavePath(const std::string& fileName);

    SettingRect m_defaultRect;
    mutable std::optional<wxVisualAttributes> m_defaultAttributes;
    CProgressStatusBar* m_statusBar = nullptr;
    CUrlToolBar* m_urlToolBar = nullptr;
    CSearchBar* m_searchBar = nullptr;
    CHtmlToolBar* m_linkToolBar = nullptr;
    wxWindow* m_client = nullptr;    // the client area: the view once it exists
    CQorHtmlView* m_view = nullptr;
    // The font service and the global character styles the view was made with.
    platform::WxFontService* m_fonts = nullptr;
    std::shared_ptr<CFontStyleTable> m_fontStyles;
    // The view whose timer was last brought in step with the frame's.
    CQorHtmlView* m_timerAlignedView = nullptr;
    wxMenu* m_recentMenu = nullptr;  // the recent-file list's submenu, filled by the application
    IDocView* m_activeView = nullptr;
    CQorHtmlDoc* m_mainDocument = nullptr;
    std::unique_ptr<CFrameStatusLine> m_statusLine;
    std::unique_ptr<CFrameHub> m_hub;
    wxWindow* m_clientPane = nullptr;  // what the client area shows now
    std::unique_ptr<CFramesetHost> m_framesetHost;
    std::unique_ptr<CFramesetManager> m_framesets;
    platform::LoopTimer m_timer;  // timer 3
    std::time_t m_startTime = 0;
    bool m_ticked = false;
    std::unique_ptr<CPrintCommands> m_printCommands;
    std::unique_ptr<CBookmarkList> m_ownBookmarks;  // only while there is no application object
};
