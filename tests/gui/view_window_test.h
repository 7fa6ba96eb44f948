// A document view of its own in a frame of its own, for the tests that drive one view window
// without the main frame: a settings directory for the test, the font service, the frame, the
// view and its document. PumpUntil serves the toolkit and the message bus until a condition
// holds or the time is up.
#pragma once
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/wx_font_service.h"
#include "base/settings.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"
#include "tests/support/test_dir.h"

namespace viewtest {

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        platform::MessageBus::Instance().DispatchPending();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ViewWindowTest : public ::testing::Test {
protected:
    // Makes the window; beforeShow runs once the view exists, before it is tied to its document
    // and shown. Returns once the view has its width.
    void OpenView(const std::string& dirPrefix, const char* title, wxSize size,
                  const std::function<void()>& beforeShow = {}) {
        auto& bus = platform::MessageBus::Instance();
        if (bus.IsShutDown()) bus.ResetForTests();
        platform::BindWxUiThread();
        m_dir = testsupport::MakeTestDir(dirPrefix);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        m_fonts = std::make_unique<platform::WxFontService>();
        m_frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size);
        m_view = new CQorHtmlView(m_frame, *m_fonts);
        if (beforeShow) beforeShow();
        m_view->SetDocument(&m_doc);
        m_doc.SetView(m_view);
        m_frame->Show();
        PumpUntil([&] { return m_view->Core().LayoutWidth() > 100; });
    }
    void CloseView() {
        delete m_frame;  // the view stops its workers as it goes
        m_frame = nullptr;
        m_view = nullptr;
        m_doc.SetView(nullptr);
        m_fonts.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<platform::WxFontService> m_fonts;
    wxFrame* m_frame = nullptr;
    CQorHtmlView* m_view = nullptr;
    CQorHtmlDoc m_doc;
};

}  // namespace viewtest
