// The whole browser inside a test: the services in the order the application makes them (the
// document cache when asked for), the main frame with its view and document, a real nginx on
// 127.0.0.1 serving the test's files, and a bounded pump of the wx loop and the bus. Each test
// gets its own settings directory; one browser may be started and ended more than once in a
// test, as two runs of the program would.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/app.h>

#include "app/frame_hub.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/progress_status_bar.h"
#include "app/url_tool_bar.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "net/doc_cache.h"
#include "net/doc_loader.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "platform/wx/socket_service.h"
#include "platform/wx/ui_bridge.h"
#include "platform/wx/wx_text.h"
#include "tests/shell/loader_test_support.h"
#include "ui/history_list.h"
#include "ui/temp_file_list.h"
#include "ui/viewer_table.h"
#include "view/html_view_core.h"

namespace browsertest {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;  // the bound of every wait for a load

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A word the parser made, with the colour of its character format (-1 without one).
struct ParsedWord {
    std::string text;
    int colour = -1;
};

class BrowserTest : public ::testing::Test {
protected:
    explicit BrowserTest(std::string dirPrefix) : m_dirPrefix(std::move(dirPrefix)) {}

    // The test's directory (with www/ for nginx) and its settings file.
    void SetUp() override {
        auto& bus = platform::MessageBus::Instance();
        if (bus.IsShutDown()) bus.ResetForTests();
        RegisterQorMessages();
        platform::BindWxUiThread();
        m_dir = fs::temp_directory_path() /
                (m_dirPrefix + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "www");
        // nginx's worker may run as another user: it must reach the files.
        ::chmod(m_dir.c_str(), 0755);
        ::chmod((m_dir / "www").c_str(), 0755);
        setenv("QORNET_HOME", m_dir.c_str(), 1);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }

    void TearDown() override {
        EndBrowser();
        if (m_nginx) m_nginx->Stop();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // One run of the browser. With the cache, it loads its file from the settings directory and
    // refills the history, as at the program's start.
    void StartBrowser(bool withCache = false) {
        m_history = std::make_unique<CHistoryList>();
        Services().history = m_history.get();
        if (withCache) {
            m_cache = std::make_unique<CQorDocCache>();
            m_cache->FillHistory(
                [this](const std::string& url, const std::string& title, const ScrollPos& s) {
                    m_history->AddHistory(url, title, &s);
                });
            Services().docCache = m_cache.get();
        }
        m_noProxy = std::make_unique<CQorNoProxyList>();
        Services().noProxyList = m_noProxy.get();
        platform::StartWxSocketService();
        m_fonts = std::make_unique<platform::WxFontService>();
        m_styles.para = std::make_shared<CParaStyleTable>(true);
        m_styles.font = std::make_shared<CFontStyleTable>(true);
        m_styles.font->SetMeasure(m_fonts.get());
        m_tempFiles = std::make_unique<CTempFileList>();
        Services().tempFiles = m_tempFiles.get();
        m_viewers = std::make_unique<CViewerTable>(m_tempFiles.get());
        Services().viewers = m_viewers.get();
        m_doc = std::make_unique<CQorHtmlDoc>();
        m_doc->SetLoader(std::make_unique<CQorDocLoader>());

        m_frame = new CMainFrame();
        ASSERT_TRUE(m_frame->Create());
        CFrameHub::InstallLoaderHooks(
            m_viewers.get(),
            [this](const std::string& text) {
                if (m_onMessageBox) m_onMessageBox(text);
            },
            [this]() {
                if (m_onBeep) m_onBeep();
            });
        m_frame->Show();
        m_frame->SetMainDocument(m_doc.get());
        m_view = m_frame->CreateView(*m_fonts, m_styles, m_doc.get());
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return m_view->Core().LayoutWidth() > 100; }, 3000));
    }

    // The end of a run in the application's order: the history window, the frame, the document
    // and its loaders, then the caches (which save their file) and the other services.
    void EndBrowser() {
        if (m_history) m_history->DestroyHistoryWindow();
        if (m_doc) m_doc->StopLoading();
        if (m_frame) {
            m_frame->Close(true);
            m_frame = nullptr;
            wxTheApp->ProcessIdle();
            PumpFor(20);
        }
        m_view = nullptr;
        if (m_doc) m_doc->SetView(nullptr);
        m_doc.reset();
        // Loaders left in the pool by a load (none should be) go with the document.
        SweepLoaderPool(-1);
        CFrameHub::ClearLoaderHooks();
        platform::StopWxSocketService();
        Services().docCache = nullptr;
        m_cache.reset();
        Services().viewers = nullptr;
        m_viewers.reset();
        Services().tempFiles = nullptr;
        m_tempFiles.reset();
        m_styles = {};
        m_fonts.reset();
        Services().noProxyList = nullptr;
        m_noProxy.reset();
        Services().history = nullptr;
        m_history.reset();
    }

    // Called on every round of PumpUntil, before done is asked.
    virtual void OnPumpRound() {}

    // Notes the text of the status line's pane 0 when it differs from the last one noted; a test
    // that watches the status line calls it on every pump round.
    void NotePaneText() {
        if (!m_frame) return;
        const std::string pane = m_frame->GetProgressStatusBar()->GetStatusText1252();
        if (m_paneTexts.empty() || m_paneTexts.back() != pane) m_paneTexts.push_back(pane);
    }
    bool SawPaneText(const std::string& part) const {
        for (const std::string& t : m_paneTexts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    std::string PaneTexts() const {
        std::string all;
        for (const std::string& t : m_paneTexts) all += "[" + t + "] ";
        return all;
    }

    // Runs the wx loop (with its sockets) and the bus until done holds or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            OnPumpRound();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            platform::MessageBus::Instance().DispatchPending();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // nginx on a free port of 127.0.0.1, serving www/ and logging every request; serverExtra
    // goes into its server block.
    void StartNginx(const std::string& serverExtra = std::string()) {
        m_port = loadertest::FreePort();
        std::ofstream(m_dir / "nginx.conf")
            << "worker_processes 1;\nevents { worker_connections 64; }\nhttp {\n  access_log "
            << (m_dir / "access.log").string()
            << ";\n  default_type application/octet-stream;\n"
               "  types { text/html html; }\n  server {\n    listen 127.0.0.1:"
            << m_port << ";\n    root " << (m_dir / "www").string() << ";\n"
            << serverExtra << "  }\n}\n";
        const std::string dir = m_dir.string();
        m_nginx = std::make_unique<loadertest::ChildProcess>(
            std::vector<std::string>{"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-g",
                                     "daemon off; pid " + dir + "/nginx.pid; error_log stderr;"},
            dir + "/nginx.log");
        ASSERT_TRUE(m_nginx->Started());
        ASSERT_TRUE(loadertest::WaitForPort(m_port)) << ReadFile(dir + "/nginx.log");
    }
    void Serve(const std::string& name, const std::string& bytes) {
        const fs::path path = m_dir / "www" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), 0644);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // What the user does: the address into the field, then Enter.
    void TypeUrl(const std::string& url) {
        CUrlEdit* edit = m_frame->GetUrlToolBar()->GetUrlEdit();
        ASSERT_NE(edit, nullptr);
        edit->SetValue(platform::ToWx(url));
        edit->LoadTypedUrl();
    }
    bool DocumentHolds(const std::string& bytes) const {
        return m_doc->GetData() && m_doc->GetLength() == static_cast<long>(bytes.size()) &&
               std::string(m_doc->GetData(), static_cast<std::size_t>(m_doc->GetLength())) == bytes;
    }
    bool ParserIdle() {
        CHtmlParser* parser = HtmlParserOf(m_view->Core());
        return parser && parser->IdleEvent().IsSet() && !parser->IsParsing();
    }
    // The words of the elements that the view's parser has made, once no parse runs (empty
    // while one does).
    std::vector<ParsedWord> ParsedWords() {
        if (!ParserIdle()) return {};
        std::vector<ParsedWord> out;
        {
            CHtmlViewCore& core = m_view->Core();
            std::lock_guard<std::mutex> lock(core.GeometryMutex());
            CElementPool& pool = core.ElementPool();
            int n = 0;
            for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
                 p = p->next, ++n) {
                const CLayoutElement* e = CElementPool::ElementAt(p);
                const std::string text = Trim(e->m_props.m_text.str());
                const auto* font = e->m_props.FontStyle();
                if (!text.empty()) out.push_back({text, font ? font->GetColour() : -1});
            }
        }
        return ParserIdle() ? out : std::vector<ParsedWord>{};
    }

    // A run of the browser beside nginx, in a frame with room enough for the panes of frame
    // sets to be measured.
    void StartBrowserAndServer() {
        StartBrowser();
        StartNginx();
        m_frame->SetSize(100, 50, 800, 640);
        PumpFor(50);
    }

    // How many requests for the path nginx has logged.
    int NginxRequests(const std::string& path) const {
        const std::string log = ReadFile(m_dir / "access.log");
        const std::string needle = "\"GET " + path + " ";
        int n = 0;
        for (std::size_t at = log.find(needle); at != std::string::npos;
             at = log.find(needle, at + 1))
            ++n;
        return n;
    }

    // A left click in the middle of a rectangle of the view's layout, as the mouse makes it.
    static void ClickRect(CQorHtmlView* view, const QorRect& r) {
        int x = 0, y = 0;
        view->CalcScrolledPosition((r.left + r.right) / 2, (r.top + r.bottom) / 2, &x, &y);
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.SetEventObject(view);
            view->GetEventHandler()->ProcessEvent(event);
        }
    }

    // The rectangle of the first laid-out element that accept takes (all zero when none does).
    QorRect LaidOutRect(const std::function<bool(const CLayoutElement&)>& accept) {
        return LaidOutRectIn(m_view, accept);
    }
    // The same in any view (a frame's pane).
    static QorRect LaidOutRectIn(CQorHtmlView* view,
                                 const std::function<bool(const CLayoutElement&)>& accept) {
        CHtmlViewCore& core = view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e && accept(*e)) return e->m_rect;
        }
        return QorRect{};
    }

    std::string m_dirPrefix;
    fs::path m_dir;
    std::unique_ptr<CHistoryList> m_history;
    std::unique_ptr<CQorDocCache> m_cache;
    std::unique_ptr<CQorNoProxyList> m_noProxy;
    std::unique_ptr<platform::WxFontService> m_fonts;
    CViewStyleTables m_styles;
    std::unique_ptr<CTempFileList> m_tempFiles;
    std::unique_ptr<CViewerTable> m_viewers;
    std::unique_ptr<CQorHtmlDoc> m_doc;
    CMainFrame* m_frame = nullptr;
    CQorHtmlView* m_view = nullptr;
    std::unique_ptr<loadertest::ChildProcess> m_nginx;
    int m_port = 0;
    // What the loader's stop-icon message box and beep would do.
    std::function<void(const std::string&)> m_onMessageBox;
    std::function<void()> m_onBeep;
    std::vector<std::string> m_paneTexts;  // what NotePaneText saw, in order
};

}  // namespace browsertest
