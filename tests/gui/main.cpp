// Entry point of the GUI tests: brings wx up on a display (Xvfb in CI), binds the message bus to
// the wx loop and runs the tests. A test that resets the bus binds it again with BindWxUiThread.
#include <gtest/gtest.h>

#include <cstdio>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

#include "platform/message_bus.h"
#include "platform/wx/toolkit_environment.h"
#include "platform/wx/ui_bridge.h"

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override {
        platform::BindWxUiThread();
        return true;
    }
};

// A failed wx assertion would open a message box and wait for a click that never comes under
// Xvfb; it fails the running test instead.
void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion \"" << cond.utf8_str().data() << "\" failed in " << func.utf8_str().data()
        << ": " << msg.utf8_str().data();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it to discover them) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    platform::PrepareToolkitEnvironment();
    wxSetAssertHandler(&FailOnWxAssert);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wx could not start (no display? run under xvfb-run -a)\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    platform::MessageBus::Instance().Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
