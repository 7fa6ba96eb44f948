// Start-up and shut-down of the browser, in the order the services depend on each other, and the
// File Open command.
#include "app/qornet_app.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/auth_dialog.h"
#include "app/command_line.h"
#include "app/fade_window.h"
#include "app/frame_hub.h"
#include "app/html_doc.h"
#include "app/mail_dlg.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/splash_dlg.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/registered_messages.h"
#include "base/resource_dll.h"
#include "base/settings.h"
#include "image/icon_set.h"
#include "image/img_cache.h"
#include "image/jpeg_decoder.h"
#include "net/auth_manager.h"
#include "net/doc_cache.h"
#include "net/doc_loader.h"
#include "net/image_fetch_queue.h"
#include "platform/message_bus.h"
#include "platform/paths.h"
#include "platform/resource_store.h"
#include "platform/wx/socket_service.h"
#include "platform/wx/ui_bridge.h"
#include "platform/wx/wx_text.h"
#include "ui/bookmark_list.h"
#include "ui/history_list.h"
#include "ui/options_context.h"
#include "ui/qor_options_sheet.h"
#include "ui/temp_file_list.h"
#include "ui/viewer_table.h"
#include "view/font_name_map.h"

// The toolkit's settings object, reached without its development headers (the program links
// the library that wx's GTK port runs on).
extern "C" {
void* gtk_settings_get_default(void);
void g_object_set(void* object, const char* firstProperty, ...);
}

namespace {

// The toolkit's transitions (above all the fade of the overlay scroll bars, which repaints the
// whole page view on every frame for a quarter of a second whenever the document's size
// changes) cost more than laying out and painting a large page; the resting look is the same
// without them.
void TurnOffToolkitAnimations() {
    if (void* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-enable-animations", 0, static_cast<const char*>(nullptr));
}

CQornetApp* g_theApp = nullptr;

constexpr const char* kRecentFileSection = "Recent File List";
constexpr int kRecentFileCount = 4;

// Removes a cache file named by a setting. Only a plain file is removed: a setting that names a
// directory or something else must not make the program delete it.
void DeleteCacheFile(const std::string& settingKey) {
    const std::string path = platform::ResolveSettingsPath(SettingString(settingKey));
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

CQornetApp* TheQornetApp() {
    return g_theApp;
}

CQornetApp::CQornetApp() : m_fileHistory(kRecentFileCount) {
    g_theApp = this;
    m_history = std::make_unique<CHistoryList>();
    Services().history = m_history.get();
    m_auth = std::make_unique<CAuthManager>();
    Services().auth = m_auth.get();
    m_auth->SetPrompts(ToolkitAuthPrompts());
}

CQornetApp::~CQornetApp() {
    // A start that ended early never ran ExitInstance; no service may outlive its owner.
    if (Services().noProxyList == m_noProxyList.get()) Services().noProxyList = nullptr;
    if (m_mailDlg) CMailDlg::RemoveHooks();
    if (Services().imgCache == m_imgCache.get()) Services().imgCache = nullptr;
    if (Services().docCache == m_docCache.get()) Services().docCache = nullptr;
    // The toolkit has taken its windows down by now: a cache still saving here shows no step.
    m_splash = nullptr;
    Services().history = nullptr;
    m_history.reset();
    Services().auth = nullptr;
    m_auth.reset();
    if (g_theApp == this) g_theApp = nullptr;
}

void CQornetApp::SetBookmarkList(std::unique_ptr<CBookmarkList> list) {
    m_bookmarks = std::move(list);
}

std::string CQornetApp::JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

bool CQornetApp::OnInit() {
    std::vector<std::string> args;
    std::vector<const char*> argp;
    for (int i = 0; i < argc; ++i) args.push_back(platform::FromWx(argv[i]));
    for (const std::string& a : args) argp.push_back(a.c_str());
    return InitInstance(JoinArguments(static_cast<int>(argp.size()), argp.data()));
}

int CQornetApp::OnExit() {
    return ExitInstance();
}

wxLayoutDirection CQornetApp::GetLayoutDirection() const {
    // The program sets no wx locale, so wx answers for its C locale, left to right, but finds
    // that out by building and searching its whole table of languages, twice for every
    // top-level window.
    return wxLayout_LeftToRight;
}

void CQornetApp::SetSplashStatus(unsigned stringId) {
    SetSplashText(platform::LoadResString(stringId));
}

void CQornetApp::SetSplashText(const std::string& text) {
    if (m_splash) m_splash->SetStatusText(text);
}

bool CQornetApp::InitInstance(const std::string& commandLine) {
    // The messages get their numbers, and the bus its UI thread, before anything can post.
    RegisterQorMessages();
    platform::BindWxUiThread();
    TurnOffToolkitAnimations();

    // 1. The command line.
    const CommandLine cmd = ParseCommandLine(commandLine);

    // 2. Clearing the caches deletes both cache files.
    if (cmd.clearCaches) {
        DeleteCacheFile("ImgCacheFile");
        DeleteCacheFile("DocCacheFile");
    }

    // 3. The resource bundle, laid over the program's own resources.
    m_skipResources = cmd.skipResources;
    if (!m_skipResources) {
        ResourceDllHooks hooks;
        hooks.askYesNo = s_askResourceQuestion ? s_askResourceQuestion : AskResourceQuestion;
        m_resourceLibrary =
            LoadResourceDll(GetProfileString(kSettingsSection, "Resources", kResourcesAtStartup),
                            platform::ProgramFileName(), hooks);
    }

    // 4. The no-proxy list.
    m_noProxyList = std::make_unique<CQorNoProxyList>();
    Services().noProxyList = m_noProxyList.get();

    // 5. The settings the application keeps.
    m_proxyHttp = SettingString("Proxy_HTTP");
    m_proxyHttpPort = SettingInt("Proxy_HTTP_Port");
    m_proxyFtp = SettingString("Proxy_FTP");
    m_proxyFtpPort = SettingInt("Proxy_FTP_Port");
    m_proxyGopher = SettingString("Proxy_Gopher");
    m_proxyGopherPort = SettingInt("Proxy_Gopher_Port");
    m_jpg2Pass = static_cast<unsigned char>(SettingInt("JPG_2Pass"));
    m_jpgGrey = static_cast<unsigned char>(SettingInt("JPG_Grey"));
    m_jpgSmooth = static_cast<unsigned char>(SettingInt("JPG_Smooth"));
    m_jpgDct = SettingInt("JPG_DCT");
    m_jpgDither = SettingInt("JPG_Dither");
    // The decode threads read them from the decoder's own record.
    SetJpegSettings({m_jpgDct, m_jpgDither, m_jpgSmooth != 0, m_jpg2Pass != 0, m_jpgGrey != 0});
    SetImgBorder(SettingInt("ImgBorder"));
    m_email = SettingString("email");
    m_myName = SettingString("MyName");
    m_mailServer = SettingString("MailServer");
    m_myOrganisation = SettingString("MyOrganisation");
    SetImagesWhileLoading(SettingInt("ImagesWhileLoading"));
    SetUseMetaTag(SettingInt("UseMetaTag"));

    // 6. The sockets are serviced by the event loop; 7. the toolkit draws its own 3-D
    //    controls.
    platform::StartWxSocketService();

    // 8. The first run is marked before anything else can fail, then greeted by the banner.
    ShowFirstRunBanner();

    // 9. The splash window, hidden for now.
    m_splash = new CQorSplashDlg(nullptr);

    // 10. The recent-file list.
    LoadRecentFiles();

    // 11.
    SetSplashStatus(61210);
    m_splash->Show();
    m_splash->Update();

    // 12. The two global style tables (measured by the font service), the font-name map of the
    //     style sheets, the viewer table and the temporary-file list of the external viewers.
    m_fonts = std::make_unique<platform::WxFontService>();
    m_styles.para = std::make_shared<CParaStyleTable>(true);
    m_styles.font = std::make_shared<CFontStyleTable>(true);
    m_styles.font->SetMeasure(m_fonts.get());
    m_fontNameMap = std::make_unique<CFontNameMap>();
    InstallFontNameMap(m_fontNameMap.get());
    m_tempFiles = std::make_unique<CTempFileList>();
    Services().tempFiles = m_tempFiles.get();
    m_viewers = std::make_unique<CViewerTable>(m_tempFiles.get());
    Services().viewers = m_viewers.get();

    // 13. The single document (the view comes with its own part).
    m_document = std::make_unique<CQorHtmlDoc>();
    m_document->SetLoader(std::make_unique<CQorDocLoader>());

    // 14. The image cache, from its file.
    SetSplashStatus(61209);
    m_imgCache = std::make_unique<CQorImgCache>(kImgCacheSlotsImageCache);
    m_imgCache->LoadFromSettings([this](const std::string& text) { SetSplashText(text); });
    Services().imgCache = m_imgCache.get();
    // 15. The document cache, which loads its file; its documents refill the history.
    SetSplashStatus(61208);
    {
        CDocCacheConfig config;
        config.showStatus = [this](const std::string& text) {
            if (m_splash) m_splash->SetStatusText(text);
        };
        m_docCache = std::make_unique<CQorDocCache>(std::move(config));
        m_docCache->FillHistory(
            [this](const std::string& url, const std::string& title, const ScrollPos& scroll) {
                m_history->AddHistory(url, title, &scroll);
            });
        Services().docCache = m_docCache.get();
    }
    // 16.
    SetSplashStatus(61211);
    m_maxSockets = SettingInt("MaxSockets");
    CImageFetchQueue::SetMaxLoads(m_maxSockets);
    m_splash->Hide();

    // 17. The view's pop-up menu for images is made by the view each time it opens, in its own
    //     commands; a copy made here would never be shown.

    // 18. The mail dialog, with the sender as the settings give it now; mailto: links and the
    //     About box run it over the main frame.
    m_mailDlg = std::make_unique<CMailDlg>(m_email);
    m_mailDlg->InstallHooks([this]() -> wxWindow* { return m_frame.get(); });

    // 19. The main frame with its bars.
    m_frame = new CMainFrame();
    if (!m_frame->Create()) {
        m_frame->Destroy();
        m_frame = nullptr;
        return false;
    }
    SetTopWindow(m_frame);
    CFrameHub::InstallLoaderHooks(
        m_viewers.get(),
        [this](const std::string& text) {
            wxMessageBox(platform::ToWx(text), "Qornet", wxOK | wxICON_STOP, m_frame.get());
        },
        []() { wxBell(); });
    // Closing the main frame ends the program, whatever other top-level windows (the hidden
    // splash) the toolkit still counts as shown.
    m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != m_frame.get()) return;
        // A banner that shows has its own loop; it ends with the program.
        EndFadeWindow();
        ExitMainLoop();
    });
    m_frame->Show();

    // 20. The palettes (from the display's capabilities) and the built-in icons.
    InitDibPalettes();
    m_icons = std::make_unique<CIconSet>();
    Services().icons = m_icons.get();

    // 21. The frame's view and main document.
    m_frame->SetMainDocument(m_document.get());
    m_frame->CreateView(*m_fonts, m_styles, m_document.get());

    // 22. The start URL, else Home.
    if (!cmd.startUrl.empty())
        m_document->LoadURL(cmd.startUrl);
    else if (const std::string home = SettingString("HomePage"); !home.empty())
        m_document->LoadURL(home);

    StartAutoClose();
    // 23.
    return true;
}

int CQornetApp::ExitInstance() {
    m_autoCloseTimer.Stop();
    // The document closes with its frame.
    m_frame = nullptr;
    m_document.reset();

    // The history window goes while the toolkit is up, without saving its rectangle.
    if (m_history) m_history->DestroyHistoryWindow();

    // 1. The no-proxy list and the font-name map.
    Services().noProxyList = nullptr;
    m_noProxyList.reset();
    InstallFontNameMap(nullptr);
    m_fontNameMap.reset();
    // 2. Every pooled loader (the documents, with their own loaders, are gone already);
    //    3. no 3-D controls to unregister.
    SweepLoaderPool(-1);
    CFrameHub::ClearLoaderHooks();
    platform::StopWxSocketService();

    // 4. The splash window shows the saving of the caches.
    if (m_splash) {
        m_splash->Show();
        m_splash->Update();
    }
    // 5. The image cache and the document cache write their files (or delete them with
    //    ClearCacheOnExit), their steps shown in the splash window.
    if (m_imgCache) {
        m_imgCache->SaveToSettings([this](const std::string& text) { SetSplashText(text); });
        Services().imgCache = nullptr;
        m_imgCache.reset();
    }
    Services().docCache = nullptr;
    m_docCache.reset();

    // 6. The style tables and the font service (the views are gone with the frame); the
    //    bookmark list comes later; the icon set, the splash window and the mail dialog go here.
    Services().icons = nullptr;
    m_icons.reset();
    m_styles = {};
    m_fonts.reset();
    Services().viewers = nullptr;
    m_viewers.reset();
    // The bookmark list holds nothing of the menu it filled.
    m_bookmarks.reset();
    if (m_splash) {
        m_splash->Destroy();
        m_splash = nullptr;
    }
    // The mail dialog follows the splash window; a connection still open closes with it.
    CMailDlg::RemoveHooks();
    m_mailDlg.reset();
    // 7. The temporary viewer files are deleted from the disk.
    Services().tempFiles = nullptr;
    if (m_tempFiles) m_tempFiles->DeleteAll();
    m_tempFiles.reset();

    // 8. The image pop-up menu is the view's own, made and dropped each time it opens.
    // 9. The bundle's resources go; what still asks for one gets the program's own.
    if (m_resourceLibrary) {
        platform::ResourceStore::Instance().UseEmbedded();
        m_resourceLibrary = 0;
    }

    SaveRecentFiles();
    // 10. The workers are gone; nothing may wait for the UI thread any more.
    const int code = wxApp::OnExit();
    platform::MessageBus::Instance().Shutdown();
    return code;
}

// --- The resource bundle and the first-run banner ---------------------------------------------

std::function<bool(const std::string&)> CQornetApp::s_askResourceQuestion;

bool CQornetApp::AskResourceQuestion(const std::string& text) {
    return wxMessageBox(platform::ToWx(text), "Qornet", wxYES_NO | wxICON_QUESTION) == wxYES;
}

bool CQornetApp::ShowFirstRunBanner() {
    if (SettingInt("Defy") != 0) return false;
    WriteProfileInt(kSettingsSection, "Defy", 1);
    ShowFadeWindow();
    return true;
}

// --- Recent files and the automatic close of smoke tests -----------------------------------------

void CQornetApp::LoadRecentFiles() {
    // wxFileHistory adds at the top, so the oldest entry goes first.
    for (int i = kRecentFileCount; i >= 1; --i) {
        const std::string path =
            GetProfileString(kRecentFileSection, "File" + std::to_string(i), "");
        if (!path.empty()) m_fileHistory.AddFileToHistory(platform::ToWx(path));
    }
}

void CQornetApp::SaveRecentFiles() {
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string key = "File" + std::to_string(i + 1);
        if (static_cast<size_t>(i) < m_fileHistory.GetCount())
            WriteProfileString(kRecentFileSection, key,
                               platform::FromWx(m_fileHistory.GetHistoryFile(i)));
        else
            QorProfile().DeleteKey(kRecentFileSection, key);
    }
}

void CQornetApp::AddRecentFile(const std::string& path) {
    m_fileHistory.AddFileToHistory(platform::ToWx(path));
}

void CQornetApp::StartAutoClose() {
    // Smoke tests start the program and let it close its frame by itself after a while.
    const char* env = std::getenv("QORNET_AUTOCLOSE_MS");
    if (!env || !*env) return;
    char* end = nullptr;
    const long ms = std::strtol(env, &end, 10);
    if (*end != '\0' || ms <= 0 || ms > 3600 * 1000) return;
    m_autoCloseTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (CMainFrame* frame = m_frame.get()) frame->Close();
    });
    m_autoCloseTimer.StartOnce(static_cast<int>(ms));
}

// --- File Open ---------------------------------------------------------------------------------

std::string CQornetApp::ConvertFileFilter(const std::string& filter) {
    // The parts alternate between a description and its patterns; an empty part ends the list.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::string part = filter.substr(start, bar == std::string::npos ? bar : bar - start);
        if (part.empty()) break;
        parts.push_back(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (parts.size() % 2) parts.pop_back();
    std::string out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::string patterns;
        std::size_t p = 0;
        const std::string& raw = parts[i + 1];
        while (p <= raw.size()) {
            const std::size_t semi = raw.find(';', p);
            const std::string one =
                Trim(raw.substr(p, semi == std::string::npos ? semi : semi - p));
            if (!one.empty()) {
                if (!patterns.empty()) patterns += ';';
                patterns += one;
            }
            if (semi == std::string::npos) break;
            p = semi + 1;
        }
        if (!out.empty()) out += '|';
        out += parts[i] + '|' + patterns;
    }
    return out;
}

void CQornetApp::OnFileOpen(wxWindow* parent, CQorHtmlDoc* doc) {
    if (!doc) return;
    wxFileDialog dlg(parent, wxString(), wxString(), wxString(),
                     platform::ToWx(ConvertFileFilter(platform::LoadResString(61217))), wxFD_OPEN);
    if (dlg.ShowModal() != wxID_OK) return;
    const std::string path = platform::FromWx(dlg.GetPath());
    if (CQornetApp* app = TheQornetApp()) app->AddRecentFile(path);
    doc->OnOpenDocument(path);
}

namespace {

template <typename T>
void ExchangeValue(bool take, T& member, T& value) {
    if (take)
        member = value;
    else
        value = member;
}

}  // namespace

void CQornetApp::ExchangeOptionValues(COptionsAppValues& values, bool take) {
    ExchangeValue(take, m_proxyHttp, values.proxyHttp);
    ExchangeValue(take, m_proxyHttpPort, values.proxyHttpPort);
    ExchangeValue(take, m_proxyFtp, values.proxyFtp);
    ExchangeValue(take, m_proxyFtpPort, values.proxyFtpPort);
    ExchangeValue(take, m_proxyGopher, values.proxyGopher);
    ExchangeValue(take, m_proxyGopherPort, values.proxyGopherPort);
    ExchangeValue(take, m_maxSockets, values.maxSockets);
    ExchangeValue(take, m_jpg2Pass, values.jpg2Pass);
    ExchangeValue(take, m_jpgGrey, values.jpgGrey);
    ExchangeValue(take, m_jpgSmooth, values.jpgSmooth);
    ExchangeValue(take, m_jpgDct, values.jpgDct);
    ExchangeValue(take, m_jpgDither, values.jpgDither);
    ExchangeValue(take, m_email, values.email);
    ExchangeValue(take, m_myName, values.myName);
    ExchangeValue(take, m_mailServer, values.mailServer);
    ExchangeValue(take, m_myOrganisation, values.myOrganisation);
    ExchangeValue(take, m_optionFlags, values.optionFlags);
}

void CQornetApp::OnOptions() {
    COptionsAppValues values;
    ExchangeOptionValues(values, false);

    COptionsContext context;
    context.app = &values;
    if (m_frame) {
        if (auto* view = dynamic_cast<CQorHtmlView*>(m_frame->GetActiveView()))
            context.view = &view->Core();
    }
    context.styles = &m_styles;
    context.docCache = m_docCache.get();
    context.imgCache = m_imgCache.get();
    context.noProxyList = &m_noProxyList;
    context.fontMap = &m_fontNameMap;
    context.viewers = m_viewers.get();
    context.makeFont = &platform::WxFontService::MakeFont;
    context.displayText = &platform::WxFontService::DisplayText;
    context.takeAppValues = [this, &values]() {
        ExchangeOptionValues(values, true);
        // The decode threads read the JPEG values from the decoder's own record.
        SetJpegSettings({m_jpgDct, m_jpgDither, m_jpgSmooth != 0, m_jpg2Pass != 0, m_jpgGrey != 0});
    };

    CQorOptionsSheet sheet(m_frame.get(), context);
    sheet.Run();
}
