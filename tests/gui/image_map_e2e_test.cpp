// Clicks on pictures in the whole browser against a capture server on 127.0.0.1 that stores every
// request: an area of a figure's map, a server-side map (ISMAP) and a form's image button each
// send the request the click asks for, with the point measured from the picture's corner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/progress_status_bar.h"
#include "tests/gui/browser_test.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/solid_gif.h"
#include "view/html_view_core.h"
#include "view/img_list.h"

namespace {

namespace fs = std::filesystem;

class ImageMapE2eTest : public browsertest::BrowserTest {
protected:
    ImageMapE2eTest() : BrowserTest("qornet-imgmap-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        StartBrowser();
        if (HasFatalFailure()) return;
        StartCapture();
    }
    void TearDown() override {
        BrowserTest::TearDown();
        if (m_capture) m_capture->Stop();
    }

    // The capture server on a free port of 127.0.0.1, serving www/.
    void StartCapture() {
        const fs::path portFile = m_dir / "capture.port";
        m_logDir = m_dir / "capture";
        m_capture = std::make_unique<loadertest::ChildProcess>(
            std::vector<std::string>{
                "python3", std::string(QOR_SOURCE_DIR) + "/tests/support/capture_server.py",
                (m_dir / "www").string(), m_logDir.string(), portFile.string(), "120"},
            (m_dir / "capture.out").string());
        ASSERT_TRUE(m_capture->Started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(portFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(portFile))
            << "no port from the capture server: " << browsertest::ReadFile(m_dir / "capture.out");
        m_port = std::stoi(browsertest::ReadFile(portFile));
    }
    // Every stored request, whole, in the order they came.
    std::vector<std::string> Requests() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_logDir, ec))
            if (entry.path().extension() == ".raw") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> requests;
        for (const fs::path& file : files) requests.push_back(browsertest::ReadFile(file));
        return requests;
    }
    // Their request lines, one a line.
    std::string RequestLines() const {
        std::string lines;
        for (const std::string& raw : Requests()) lines += raw.substr(0, raw.find("\r\n")) + "\n";
        return lines;
    }

    // The page is shown and its one picture laid out: its element's rectangle.
    QorRect ShowPage(const std::string& name, const std::string& page) {
        Serve(name, page);
        Serve("pic.gif", testsupport::SolidGif(160, 120, 0x3060C0));
        TypeUrl(Url("/" + name));
        QorRect rect;
        const bool shown = PumpUntil([&] {
            if (!ParserIdle()) return false;
            rect = LaidOutRect([](const CLayoutElement& e) {
                return e.m_props.IsImage() && e.m_rect.Width() >= 100;
            });
            return !rect.IsEmpty();
        });
        EXPECT_TRUE(shown) << "the picture of " << name << " was not laid out; requests:\n"
                           << RequestLines();
        return rect;
    }

    // Mouse events at (dx, dy) of the picture's element, in the view's client coordinates.
    void MouseAt(const QorRect& picture, int dx, int dy, std::vector<wxEventType> types,
                 bool ctrl = false) {
        int x = 0, y = 0;
        m_view->CalcScrolledPosition(picture.left + dx, picture.top + dy, &x, &y);
        for (wxEventType type : types) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.SetControlDown(ctrl);
            event.SetEventObject(m_view);
            m_view->GetEventHandler()->ProcessEvent(event);
        }
    }
    void ClickAt(const QorRect& picture, int dx, int dy, bool ctrl = false) {
        MouseAt(picture, dx, dy, {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}, ctrl);
    }
    std::string StatusText() const { return m_frame->GetProgressStatusBar()->GetStatusText1252(); }
    int CountOf(const std::string& line) const {
        const std::string log = RequestLines();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }

    // Waits (bounded) for the capture log to hold the request line.
    void ExpectRequest(const std::string& line) {
        const bool seen =
            PumpUntil([&] { return RequestLines().find(line + " HTTP/1.0") != std::string::npos; });
        EXPECT_TRUE(seen) << "waited for \"" << line << "\"; requests:\n" << RequestLines();
    }

    std::unique_ptr<loadertest::ChildProcess> m_capture;
    fs::path m_logDir;
};

TEST_F(ImageMapE2eTest, AClickOnAnAreaOfAFiguresMapLoadsTheAreasLink) {
    const QorRect picture =
        ShowPage("fig.html",
                 "<HTML><BODY><FIG SRC=pic.gif BORDER=0>"
                 "<A SHAPE=\"rect 0,0,60,40\" HREF=/area-hit>Feld</A>"
                 "<A SHAPE=default HREF=/area-rest>Rest</A></FIG></BODY></HTML>");
    ASSERT_FALSE(HasFailure());
    // Over the area the status line names its link, over the rest of the picture the default
    // area's, and beside the picture the text from before comes back.
    const std::string before = StatusText();
    MouseAt(picture, 30, 20, {wxEVT_MOTION});
    EXPECT_EQ(StatusText(), Url("/area-hit"));
    MouseAt(picture, 100, 80, {wxEVT_MOTION});
    EXPECT_EQ(StatusText(), Url("/area-rest"));
    MouseAt(picture, 100, 400, {wxEVT_MOTION});
    EXPECT_EQ(StatusText(), before);

    ClickAt(picture, 30, 20);
    ExpectRequest("GET /area-hit");
    EXPECT_EQ(RequestLines().find("/area-rest"), std::string::npos) << RequestLines();
}

TEST_F(ImageMapE2eTest, AClickOnAServerSideMapSendsThePointRelativeToThePicture) {
    const QorRect picture =
        ShowPage("ismap.html",
                 "<HTML><BODY><P>Karte:<BR><A HREF=/map><IMG SRC=pic.gif ISMAP></A></BODY></HTML>");
    ASSERT_FALSE(HasFailure());
    ClickAt(picture, 30, 20);
    ExpectRequest("GET /map?30,20");
}

TEST_F(ImageMapE2eTest, ACtrlClickFetchesThePictureAgainAndLeavesTheDocumentAlone) {
    const QorRect picture = ShowPage("linked.html",
                                     "<HTML><BODY><A HREF=/target><IMG SRC=pic.gif></A>"
                                     "</BODY></HTML>");
    ASSERT_FALSE(HasFailure());
    const bool pictureCame = PumpUntil([&] { return CountOf("GET /pic.gif ") == 1; });
    ASSERT_TRUE(pictureCame) << RequestLines();
    auto* documentLoader = dynamic_cast<CQorDocLoader*>(m_doc->GetLoader());
    ASSERT_NE(documentLoader, nullptr);
    const std::string documentUrl = documentLoader->GetUrl();

    ClickAt(picture, 30, 20, true);
    const bool fetched = PumpUntil([&] { return CountOf("GET /pic.gif ") == 2; });
    EXPECT_TRUE(fetched) << RequestLines();
    // The picture came on a loader of its own: the document's still names the page, and the
    // link was not followed.
    EXPECT_EQ(documentLoader->GetUrl(), documentUrl);
    EXPECT_EQ(m_doc->GetUrl(), Url("/linked.html"));
    PumpFor(200);
    EXPECT_EQ(RequestLines().find("/target"), std::string::npos) << RequestLines();
}

TEST_F(ImageMapE2eTest, AnImageButtonSendsItsFormWithThePointAsNameXAndNameY) {
    struct Case {
        const char* form;     // the FORM tag
        std::string request;  // the request line
        std::string body;     // a part of the body that must be there ("" for a GET)
    };
    const std::vector<Case> cases = {
        {"<FORM ACTION=/img>", "GET /img?q=x+y&btn.x=30&btn.y=20", ""},
        {"<FORM METHOD=POST ACTION=/img-post>", "POST /img-post",
         "\r\n\r\nq=x+y&btn.x=30&btn.y=20"},
        {"<FORM METHOD=POST ENCTYPE=multipart/form-data ACTION=/img-multi>", "POST /img-multi",
         "name=\"btn.x\"\r\n\r\n30\r\n--"},
    };
    for (const Case& c : cases) {
        const QorRect picture =
            ShowPage("button.html", std::string("<HTML><BODY>") + c.form +
                                        "<INPUT NAME=q VALUE=\"x y\"> <INPUT TYPE=IMAGE NAME=btn "
                                        "SRC=pic.gif></FORM></BODY></HTML>");
        ASSERT_FALSE(HasFailure()) << c.form;
        ClickAt(picture, 30, 20);
        ExpectRequest(c.request);
        if (c.body.empty()) continue;
        std::string raw;
        for (const std::string& r : Requests())
            if (r.rfind(c.request + " ", 0) == 0) raw = r;
        EXPECT_NE(raw.find(c.body), std::string::npos) << c.form << ":\n" << raw;
        if (std::string(c.form).find("multipart") != std::string::npos) {
            EXPECT_NE(raw.find("name=\"btn.y\"\r\n\r\n20\r\n--"), std::string::npos) << raw;
            EXPECT_NE(raw.find("name=\"q\"\r\n\r\nx y"), std::string::npos) << raw;
        }
    }
}

}  // namespace
