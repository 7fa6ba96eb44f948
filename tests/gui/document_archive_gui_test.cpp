// A page with two pictures, served by nginx and shown by the whole browser, saved as a document
// archive; in a new run with nginx stopped and empty caches the archive opens and the screen
// shows both pictures, and the caches write nothing of it to their files at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser_test.h"
#include "image/icon_set.h"
#include "image/img_cache.h"
#include "tests/support/solid_gif.h"
// Last: the X headers define names (None, Status) that other headers use.
#include "tests/support/screen_pixels.h"

namespace {

constexpr unsigned long kMagenta = 0xFF00FF;
constexpr unsigned long kCyan = 0x00FFFF;

class DocumentArchiveGuiTest : public browsertest::BrowserTest {
protected:
    DocumentArchiveGuiTest() : BrowserTest("qornet-archive-") {}

    // A run with the program's icons and an empty image cache, as at a start without files.
    void StartRun() {
        m_icons = std::make_unique<CIconSet>();
        Services().icons = m_icons.get();
        m_images = std::make_unique<CQorImgCache>(10);
        Services().imgCache = m_images.get();
        StartBrowser(true);
    }
    void EndRun() {
        EndBrowser();
        Services().imgCache = nullptr;
        m_images.reset();
        Services().icons = nullptr;
        m_icons.reset();
    }
    void TearDown() override {
        EndRun();
        BrowserTest::TearDown();
    }

    std::vector<unsigned long> ViewPixels() {
        m_view->Refresh();
        m_view->Update();
        PumpFor(20);
        const wxPoint at = m_view->ClientToScreen(wxPoint(0, 0));
        const wxSize size = m_view->GetClientSize();
        return testsupport::RootPixels(at.x, at.y, size.x, size.y);
    }
    static int Count(const std::vector<unsigned long>& px, unsigned long colour) {
        int n = 0;
        for (unsigned long p : px) n += (p & 0xFFFFFF) == colour;
        return n;
    }
    // Both pictures whole on the screen.
    bool PicturesShown(std::vector<unsigned long>* px) {
        *px = ViewPixels();
        return Count(*px, kMagenta) >= 40 * 30 && Count(*px, kCyan) >= 30 * 20;
    }

    std::unique_ptr<CIconSet> m_icons;
    std::unique_ptr<CQorImgCache> m_images;
};

TEST_F(DocumentArchiveGuiTest, ArchiveOpensWithItsPicturesWhileTheServerIsDown) {
    StartRun();
    StartNginx();
    Serve("seite.html",
          "<html><head><title>Archivseite</title></head><body><p>Bilder: "
          "<img src=a.gif border=0> und <img src=b.gif border=0></p></body></html>\n");
    Serve("a.gif", testsupport::SolidGif(40, 30, kMagenta));
    Serve("b.gif", testsupport::SolidGif(30, 20, kCyan));
    const std::string pageUrl = Url("/seite.html");
    TypeUrl(pageUrl);
    std::vector<unsigned long> px;
    ASSERT_TRUE(PumpUntil([&] { return PicturesShown(&px); }))
        << Count(px, kMagenta) << " magenta and " << Count(px, kCyan)
        << " cyan pixels while the page loaded from nginx";

    const std::string archive = (m_dir / "seite.qor").string();
    ASSERT_EQ(m_doc->SaveDocumentArchive(archive), 1);
    EndRun();
    m_nginx->Stop();
    // A new run knows nothing of the page: its caches start without files.
    std::filesystem::remove(m_dir / "qorcadoc.qor");
    std::filesystem::remove(m_dir / "qorcaimg.qor");

    StartRun();
    m_doc->OnOpenDocument(archive);
    EXPECT_EQ(m_doc->GetUrl(), pageUrl);
    EXPECT_EQ(m_doc->GetTitle(), "Archivseite");
    EXPECT_TRUE(PumpUntil([&] { return PicturesShown(&px); }))
        << Count(px, kMagenta) << " magenta and " << Count(px, kCyan)
        << " cyan pixels from the archive with nginx stopped";
    EndRun();
    // The archive's page served that run only: the cache file has nothing under its URL.
    EXPECT_EQ(browsertest::ReadFile(m_dir / "qorcadoc.qor").find("seite.html"), std::string::npos);
}

}  // namespace
