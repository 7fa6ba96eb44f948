// CQornetApp: the application object. It reads the command line and the settings, creates and
// owns the long-lived services, opens the document and the main frame and loads the start URL;
// at the end it destroys the services in a fixed order. It also runs File Open.
#pragma once
#include <wx/app.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

#include "view/html_view_core.h"

class CAuthManager;
class CBookmarkList;
class CFontNameMap;
class CHistoryList;
class CIconSet;
class CMailDlg;
class CMainFrame;
class CQorDocCache;
class CQorHtmlDoc;
class CQorNoProxyList;
class CQorImgCache;
class CQorSplashDlg;
struct COptionsAppValues;

namespace platform {
class WxFontService;
}

class CTempFileList;
class CViewerTable;

class CQornetApp : public wxApp {
public:
    // Option flag bits.
    static constexpr unsigned kImgBorder = 1;
    static constexpr unsigned kUseMetaTag = 2;
    static constexpr unsigned kImagesWhileLoading = 4;

    CQornetApp();
    ~CQornetApp() override;

    bool OnInit() override;  // InitInstance
    int OnExit() override;   // ExitInstance
    // The direction of the windows' layout: always left to right.
    wxLayoutDirection GetLayoutDirection() const override;

    // The start-up and shut-down sequences; the command line is the text behind the program
    // name.
    bool InitInstance(const std::string& commandLine);
    int ExitInstance();

    // A setter sets its bit for a non-zero argument and clears it otherwise; a getter returns
    // the masked bit.
    void SetImgBorder(int on) { SetFlag(kImgBorder, on); }
    unsigned GetImgBorder() const { return m_optionFlags & kImgBorder; }
    void SetUseMetaTag(int on) { SetFlag(kUseMetaTag, on); }
    unsigned GetUseMetaTag() const { return m_optionFlags & kUseMetaTag; }
    void SetImagesWhileLoading(int on) { SetFlag(kImagesWhileLoading, on); }
    unsigned GetImagesWhileLoading() const { return m_optionFlags & kImagesWhileLoading; }

    // File Open: the open-file dialog with the filter of string 61217; the chosen file goes to
    // the document's OnOpenDocument.
    static void OnFileOpen(wxWindow* parent, CQorHtmlDoc* doc);
    // The program's filter text "desc|patterns|...||" in wx's form "desc|patterns|...", blanks
    // around the patterns removed.
    static std::string ConvertFileFilter(const std::string& filter);
    // Joins the program arguments as the original command line had them: blank-separated.
    static std::string JoinArguments(int argc, const char* const* argv);

    // The options sheet "Optionen" over the main frame: on OK every page's accept action, the
    // application's values taken back, the active view's styles rebuilt and the caches resized;
    // Cancel applies nothing.
    void OnOptions();

    // The recent-file list (four entries), shown in the frame's file menu.
    wxFileHistory& FileHistory() { return m_fileHistory; }
    void AddRecentFile(const std::string& path);

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    // The bookmarks of the menu: made by the main frame's creation, replaced after the
    // editor's OK, deleted at exit.
    CBookmarkList* GetBookmarkList() const { return m_bookmarks.get(); }
    void SetBookmarkList(std::unique_ptr<CBookmarkList> list);
    CQorHtmlDoc* GetDocument() const { return m_document.get(); }
    bool ResourcesSkipped() const { return m_skipResources; }
    // The font-family name map the style sheets ask; the options page replaces it whole.
    std::unique_ptr<CFontNameMap>& FontNameMapHolder() { return m_fontNameMap; }

    // 1 while a resource bundle lies over the program's resources, else 0.
    long ResourceLibrary() const { return m_resourceLibrary; }

    // Step 8 of the start: when Defy reads 0, writes Defy = 1 and shows the fade banner. True
    // when the banner was due.
    static bool ShowFirstRunBanner();
    // The bundle's version question (Yes/No); tests answer it in place of the user.
    static bool AskResourceQuestion(const std::string& text);
    static std::function<bool(const std::string&)> s_askResourceQuestion;

    // Settings read at start-up.
    std::string m_proxyHttp;
    int m_proxyHttpPort = 0;
    std::string m_proxyFtp;
    int m_proxyFtpPort = 0;
    std::string m_proxyGopher;
    int m_proxyGopherPort = 0;
    int m_maxSockets = 0;
    unsigned char m_jpg2Pass = 0;
    unsigned char m_jpgGrey = 0;
    unsigned char m_jpgSmooth = 0;
    int m_jpgDct = 0;
    int m_jpgDither = 0;
    std::string m_email;
    std::string m_myName;
    std::string m_mailServer;
    std::string m_myOrganisation;

private:
    void SetFlag(unsigned bit, int on) {
        if (on)
            m_optionFlags |= bit;
        else
            m_optionFlags &= ~bit;
    }
    void SetSplashStatus(unsigned stringId);
    void SetSplashText(const std::string& text);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void OnRecentFile(wxCommandEvent& event);
    void StartAutoClose();
    // Copies the values the options sheet edits into values, or (take) takes them from there.
    void ExchangeOptionValues(COptionsAppValues& values, bool take);

    std::unique_ptr<CHistoryList> m_history;
    std::unique_ptr<CAuthManager> m_auth;
    std::unique_ptr<CQorDocCache> m_docCache;
    std::unique_ptr<CQorNoProxyList> m_noProxyList;
    std::unique_ptr<CQorImgCache> m_imgCache;
    std::unique_ptr<CQorHtmlDoc> m_document;
    // Measures and draws text for every view; made on the UI thread, lives longer than the views.
    std::unique_ptr<platform::WxFontService> m_fonts;
    // The global paragraph- and character-style tables.
    CViewStyleTables m_styles;
    std::unique_ptr<CTempFileList> m_tempFiles;
    std::unique_ptr<CViewerTable> m_viewers;
    std::unique_ptr<CFontNameMap> m_fontNameMap;
    std::unique_ptr<CIconSet> m_icons;
    std::unique_ptr<CBookmarkList> m_bookmarks;
    wxWeakRef<CMainFrame> m_frame;      // owned by wx as a top-level window
    CQorSplashDlg* m_splash = nullptr;  // a top-level window; destroyed at exit
    // The mail dialog with its SMTP client, for the whole run.
    std::unique_ptr<CMailDlg> m_mailDlg;
    wxFileHistory m_fileHistory;
    wxTimer m_autoCloseTimer;
    bool m_skipResources = false;
    long m_resourceLibrary = 0;
    unsigned m_optionFlags = 0;
};

// The application object while the program runs as itself; null elsewhere (in tests).
CQornetApp* TheQornetApp();
