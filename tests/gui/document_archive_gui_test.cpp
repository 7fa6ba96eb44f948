// A page with two pictures, served by nginx and shown by the whole browser, saved as a document
// archive; in a new run with nginx stopped and empty caches the archive opens and the screen
// shows both pictures, and the caches write nothing of it to their files at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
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
    // Both pictures on the screen (at least half of each, the rest may lie under the page's
    // text or the view's edge), the same in two reads: their counts.
    bool PicturesShown(std::pair<int, int>* counts) {
        const std::vector<unsigned long> px = ViewPixels();
        const std::pair<int, int> now{Count(px, kMagenta), Count(px, kCyan)};
        const bool settled = now == *counts;
        *counts = now;
        return settled && now.first >= 40 * 30 / 2 && now.second >= 30 * 20 / 2;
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
    std::pair<int, int> online{-1, -1};
    ASSERT_TRUE(PumpUntil([&] { return PicturesShown(&online); }))
        << online.first << " magenta and " << online.second
        << " cyan pixels while the page loaded from nginx";

    const std::string title = m_doc->GetTitle();
    EXPECT_NE(title.find("Archivseite"), std::string::npos) << title;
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
    EXPECT_EQ(m_doc->GetTitle(), title);
    std::pair<int, int> offline{-1, -1};
    EXPECT_TRUE(PumpUntil([&] { return PicturesShown(&offline) && offline == online; }))
        << offline.first << " magenta and " << offline.second
        << " cyan pixels from the archive with nginx stopped, " << online.first << " and "
        << online.second << " from nginx";
    EndRun();
    // The archive's page served that run only: the cache file has nothing under its URL.
    EXPECT_EQ(browsertest::ReadFile(m_dir / "qorcadoc.qor").find("seite.html"), std::string::npos);
}

}  // namespace
