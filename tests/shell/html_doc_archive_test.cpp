// The document's archive commands on real caches: a page saved with its pictures opens again
// with no network (by File Open and through the loader's file load), a damaged or cut file
// changes nothing and says so, and a document cache without slots still shows the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_hub.h"
#include "app/html_doc.h"
#include "base/app_services.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "net/doc_cache.h"
#include "net/doc_loader.h"
#include "platform/archive.h"
#include "platform/message_bus.h"
#include "platform/resource_store.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_dir.h"
#include "view/img_list.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison in the test that reads it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The old content is dropped, so a file written again in a loop holds just the new bytes. Binary
// mode keeps zero bytes and line ends as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A view with a real image list.
class ListView : public loadertest::FakeView {
public:
    // The real list is written together with the image cache that Services() points to, so that
    // pointer must be set while a document with this view is saved.
    bool SerializeImages(platform::ArchiveWriter& out) override {
        m_list.Serialize(out, Services().imgCache);
        return true;
    }
    CQorImgList m_list{nullptr};
};

// Counts the loads that navigation starts: an archive must need none.
class CountingLoader : public IDocLoader {
public:
    // The list belongs to the caller and must outlive the loader; CountedDocument ensures this by
    // the order of its members.
    explicit CountingLoader(std::vector<std::string>* starts) : m_starts(starts) {}
    void StartDocumentLoad(const std::string& url, IDocument*, IDocView*) override {
        m_starts->push_back(url);
    }
    // Picture loads go into the same list as document loads, so an empty list rules out both.
    void StartLoad(const std::string& url, int) override { m_starts->push_back(url); }
    void StopLoad() override {}
    bool IsBusy() const override { return false; }
    std::vector<std::string>* m_starts;
};

// A document with its view that counts the loads it starts.
struct CountedDocument {
    CountedDocument() {
        doc.SetView(&view);
        doc.SetLoader(std::make_unique<CountingLoader>(&starts));
    }
    std::vector<std::string> starts;
    ListView view;
    // Declared last and so destroyed first: the document and the loader it owns go while the view
    // and the list they point to still exist.
    CQorHtmlDoc doc;
};

// The third byte tells the pictures apart; the fixed 1 and 2 before it would expose a mix-up of
// the colour order.
DibPtr OnePixel(std::uint8_t red) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(1, 1, 24);
    {
        // The writer's life ends with this block, before the picture is handed out.
        CQorDib::RowWriter rows(*dib);
        std::uint8_t* row = rows.Row(0);
        row[0] = 1;
        row[1] = 2;
        row[2] = red;
    }
    return dib;
}

const std::string kPage = "<TITLE>Offline</TITLE><IMG SRC=a.gif><IMG SRC=b.gif><IMG SRC=c.gif>";

class HtmlDocArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-docarchive-doc");
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        // State left by an earlier test is dropped and the bus bound to this thread before the
        // messages are registered on it.
        platform::MessageBus::Instance().ResetForTests();
        platform::MessageBus::Instance().BindUiThread({});
        RegisterQorMessages();
        LoaderHooks() = CLoaderHooks{};
        // Message boxes end up in m_boxes, so a test can check the text of a refusal and also that
        // none came.
        LoaderHooks().messageBox = [this](const std::string& t) { m_boxes.push_back(t); };
        NewCaches(10, 10);
    }
    // The global pointers and hooks go first, because they refer to the caches and to this
    // fixture. Messages still waiting are delivered with the services already empty, and the bus
    // is reset after that.
    void TearDown() override {
        Services() = QorServices{};
        LoaderHooks() = CLoaderHooks{};
        m_docCache.reset();
        m_imgCache.reset();
        platform::MessageBus::Instance().DispatchPending();
        platform::MessageBus::Instance().ResetForTests();
        fs::remove_all(m_dir);
    }

    // Caches as a new run has them (empty; nothing is read or written).
    void NewCaches(int docSlots, int imgSlots) {
        // Assigning to the unique pointers below destroys the old caches, so the global pointers
        // are cleared first and set again once the new caches exist.
        Services().docCache = nullptr;
        Services().imgCache = nullptr;
        CDocCacheConfig config;
        config.path = (m_dir / "nie-da" / "qorcadoc.qor").string();
        config.defaultSlots = docSlots;
        config.clearOnExit = 1;
        m_docCache = std::make_unique<CQorDocCache>(std::move(config));
        m_imgCache = std::make_unique<CQorImgCache>(imgSlots);
        Services().docCache = m_docCache.get();
        Services().imgCache = m_imgCache.get();
    }

    // Saves the page with three pictures; the archive's path.
    std::string SaveArchive() {
        // Document and view live only in this function. What a test opens later therefore comes
        // from the file, or from caches it did not replace with NewCaches.
        CQorHtmlDoc doc;
        ListView view;
        doc.SetView(&view);
        doc.SetUrlFromBase("http://127.0.0.1:9/dir/seite.html");
        EXPECT_TRUE(doc.SetData(kPage.data(), kPage.size()));
        doc.SetTitleText("Offline");
        // Values other than zero and different from each other, so that a place that was lost or
        // swapped shows in ExpectShown.
        doc.SetScroll(3, 40);
        const std::uint8_t reds[] = {0x11, 0x22, 0x33};
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            // The pictures are put into the list by hand under their absolute addresses, as a.gif
            // of the page resolves against /dir/; no loader takes part.
            const ImageId id =
                view.m_list.FindOrAdd(std::string("http://127.0.0.1:9/dir/") + names[i] + ".gif",
                                      "", nullptr, "", 1, 0, 0, 0, 0);
            view.m_list.SetDib(id, OnePixel(reds[i]));
        }
        const std::string path = (m_dir / "seite.qor").string();
        // EXPECT and not ASSERT, since the fatal form cannot be used in a function that returns a
        // value.
        EXPECT_EQ(doc.SaveDocumentArchive(path), 1);
        return path;
    }

    std::vector<std::string> ImageUrls() const {
        std::vector<std::string> urls;
        for (const CImgCacheEl& el : m_imgCache->Snapshot()) urls.push_back(el.m_url);
        return urls;
    }

    // The address, text, title and place must be those SaveArchive set, with exactly one
    // redisplay, so the view has to be fresh when the archive is opened.
    void ExpectShown(const CQorHtmlDoc& doc, const ListView& view) {
        EXPECT_EQ(doc.GetUrl(), "http://127.0.0.1:9/dir/seite.html");
        EXPECT_EQ(doc.GetDataText(), kPage);
        EXPECT_EQ(doc.GetTitle(), "Offline");
        EXPECT_EQ(doc.Scroll().x, 3);
        EXPECT_EQ(doc.Scroll().y, 40);
        EXPECT_EQ(view.m_redisplays, 1);
        DibPtr dib;
        // A fatal check: without a hit the function ends here and the picture pointer is not
        // followed.
        ASSERT_EQ(m_imgCache->Lookup("http://127.0.0.1:9/dir/c.gif", &dib), 1);
        // c.gif was saved with the third red value, 0x33. Its row holds 1, 2, 0x33, and ToRgb
        // gives the red byte first, hence 0x33, 2, 1.
        EXPECT_EQ(dib->ToRgb(false).rgb, (std::vector<std::uint8_t>{0x33, 2, 1}));
    }

    fs::path m_dir;
    std::vector<std::string> m_boxes;
    // The fixture owns both caches; Services() holds plain pointers to them that NewCaches and
    // TearDown keep in step.
    std::unique_ptr<CQorDocCache> m_docCache;
    std::unique_ptr<CQorImgCache> m_imgCache;
};

TEST_F(HtmlDocArchiveTest, SavedPageOpensInANewRunWithoutLoading) {
    const std::string path = SaveArchive();
    // The saved file must not be readable by other users of the machine.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);
    NewCaches(10, 10);

    CountedDocument opened;
    CQorHtmlDoc& doc = opened.doc;
    ListView& view = opened.view;
    std::vector<std::string>& starts = opened.starts;
    EXPECT_TRUE(doc.OnOpenDocument(path));
    ExpectShown(doc, view);
    // front() is evaluated only when the check fails, that is when the list has an entry.
    EXPECT_TRUE(starts.empty()) << starts.front();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_docCache->IsArchiveEntry("http://127.0.0.1:9/dir/seite.html"));

    // A file that is no archive is loaded as a file URL.
    WriteFile(m_dir / "seite.htm", "<p>kein Archiv");
    EXPECT_TRUE(doc.OnOpenDocument((m_dir / "seite.htm").string()));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], "file://" + (m_dir / "seite.htm").string());
    // Without a view there is nothing to show it in.
    CQorHtmlDoc bare;
    // Both directions answer 0 without a view, and the save must not leave even an empty file.
    EXPECT_EQ(bare.LoadDocumentArchive(path), 0);
    EXPECT_EQ(bare.SaveDocumentArchive((m_dir / "ohne.qor").string()), 0);
    EXPECT_FALSE(fs::exists(m_dir / "ohne.qor"));
}

TEST_F(HtmlDocArchiveTest, FileLoadOfTheLoaderShowsTheArchive) {
    const std::string path = SaveArchive();
    NewCaches(10, 10);
    CFrameHub::InstallLoaderHooks(nullptr, nullptr, nullptr);
    // Set again after the hooks were installed, so that the recording box is the one in place for
    // the load.
    LoaderHooks().messageBox = [this](const std::string& t) { m_boxes.push_back(t); };

    CQorHtmlDoc doc;
    ListView view;
    doc.SetView(&view);
    doc.SetLoader(std::make_unique<CQorDocLoader>());
    doc.LoadURL("file://" + path);
    // Whatever the load posted to the bus is delivered here, before the results are checked.
    platform::MessageBus::Instance().DispatchPending();
    // The archive's navigation keeps its address: the file load that found it sets none.
    EXPECT_EQ(doc.GetUrl(), "http://127.0.0.1:9/dir/seite.html");
    EXPECT_EQ(doc.GetDataText(), kPage);
    EXPECT_EQ(m_imgCache->Lookup("http://127.0.0.1:9/dir/a.gif", nullptr), 1);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(HtmlDocArchiveTest, FileCutAtEveryOffsetChangesNoCache) {
    const std::string whole = ReadFile(SaveArchive());
    NewCaches(10, 10);
    // One entry in each cache beforehand: an archive taken in part would show as an addition, a
    // cache cleared too early as a loss.
    m_docCache->Add("http://h/da.html", 0, 0, "da", "", "da", 2);
    m_imgCache->Add("http://h/da.gif", OnePixel(9));
    const std::vector<std::string> slots = m_docCache->SlotUrls();
    const std::vector<std::string> images = ImageUrls();
    const std::string damaged = platform::LoadResString(20002);
    ASSERT_FALSE(damaged.empty());

    CountedDocument opened;
    CQorHtmlDoc& doc = opened.doc;
    ListView& view = opened.view;
    std::vector<std::string>& starts = opened.starts;
    doc.SetUrlFromBase("http://h/vorher.html");
    const fs::path cutPath = m_dir / "cut.qor";
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        WriteFile(cutPath, whole.substr(0, cut));
        m_boxes.clear();
        // The tags take 20 bytes, 16 for the first and 4 for "Doc" with its zero. A cut at 19
        // gives 0 and no box; a cut at 20 gives 1 and one box, because the file is recognised but
        // its content is missing.
        const int got = doc.LoadDocumentArchive(cutPath.string());
        // Shorter than its tags it is no archive; else a damaged one, refused with the message.
        ASSERT_EQ(got, cut < 20 ? 0 : 1) << "cut at " << cut;
        ASSERT_EQ(m_boxes,
                  cut < 20 ? std::vector<std::string>{} : std::vector<std::string>{damaged})
            << "cut at " << cut;
        ASSERT_EQ(m_docCache->SlotUrls(), slots) << "cut at " << cut;
        ASSERT_EQ(ImageUrls(), images) << "cut at " << cut;
        ASSERT_EQ(doc.GetUrl(), "http://h/vorher.html") << "cut at " << cut;
        ASSERT_EQ(view.m_redisplays, 0) << "cut at " << cut;
    }
    EXPECT_TRUE(starts.empty());
    // A wrong "Doc" tag is no archive, and no message.
    std::string wrongTag = whole;
    // Offset 16 is the first byte behind the 16-byte first tag, the 'D' of "Doc"; the change of
    // case alone is enough for a refusal.
    wrongTag[16] = 'd';
    WriteFile(cutPath, wrongTag);
    m_boxes.clear();
    EXPECT_EQ(doc.LoadDocumentArchive(cutPath.string()), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(doc.LoadDocumentArchive((m_dir / "fehlt.qor").string()), 0);
}

TEST_F(HtmlDocArchiveTest, DocumentCacheWithoutSlotsStillSavesAndShowsThePage) {
    // The image cache gets 0 as well, yet ExpectShown must find c.gif in it after the load.
    NewCaches(0, 0);
    const std::string path = SaveArchive();
    NewCaches(0, 0);
    CountedDocument opened;
    CQorHtmlDoc& doc = opened.doc;
    ListView& view = opened.view;
    std::vector<std::string>& starts = opened.starts;
    EXPECT_EQ(doc.LoadDocumentArchive(path), 1);
    ExpectShown(doc, view);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(m_docCache->GetSlotCount(), 0);
}

TEST_F(HtmlDocArchiveTest, SaveAsOffersTheArchiveTypeAndAddsItsExtension) {
    CQorHtmlDoc doc;
    ListView view;
    doc.SetView(&view);
    doc.SetUrlFromBase("http://h/dir/seite.html");
    ASSERT_TRUE(doc.SetData(kPage.data(), kPage.size()));
    std::vector<std::string> recent;
    doc.SetRecentFileHook([&](const std::string& p) { recent.push_back(p); });
    std::string filter;
    const std::string chosen = (m_dir / "gespeichert").string();
    // The lambda plays the dialog: it receives the proposed name, the filter and the default
    // extension, and returns a path without extension.
    ASSERT_TRUE(doc.OnFileSaveAs([&](const std::string&, const std::string& f, const std::string&) {
        filter = f;
        // The third type of the dialog, as the frame maps the index the dialog reports.
        return CQorHtmlDoc::SaveChoice{chosen, CQorHtmlDoc::SaveTypeOfFilterIndex(2)};
    }));
    EXPECT_NE(filter.find("Qornet Datei (*.qor)|*.qor"), std::string::npos) << filter;
    EXPECT_EQ(recent, std::vector<std::string>{chosen + ".qor"});
    const std::string bytes = ReadFile(chosen + ".qor");
    // The length 20 is given because the tags contain zero bytes. The literal is split before
    // "Doc", since 'D' is a hex digit and would otherwise be read as part of \x00.
    EXPECT_EQ(bytes.compare(0, 20,
                            std::string("QorHtmlDoc V03\x04\x00"
                                        "Doc\0",
                                        20)),
              0);

    NewCaches(10, 10);
    CountedDocument opened;
    EXPECT_EQ(opened.doc.LoadDocumentArchive(chosen + ".qor"), 1);
    EXPECT_EQ(opened.doc.GetUrl(), "http://h/dir/seite.html");
    EXPECT_EQ(opened.doc.GetDataText(), kPage);
}

TEST_F(HtmlDocArchiveTest, WriteFailingHalfWayKeepsTheChosenFile) {
    WriteFile(m_dir / "alt.qor", "alter Inhalt");
    CQorHtmlDoc doc;
    ListView view;
    doc.SetView(&view);
    doc.SetUrlFromBase("http://h/a.html");
    // 256 KiB of data against a limit of 64 KiB: the save can begin but cannot finish.
    const std::string big(256 * 1024, 'x');
    ASSERT_TRUE(doc.SetData(big.data(), big.size()));
    const auto entries = [this] {
        return std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
    };
    // Counted with alt.qor already there, so an equal count afterwards means that nothing was
    // added.
    const auto before = entries();
    // Neither of the answers 0 and 1, so a save that was not run would be noticed.
    int got = -1;
    testsupport::WithFileSizeLimit(
        64 * 1024, [&] { got = doc.SaveDocumentArchive((m_dir / "alt.qor").string()); });
    EXPECT_EQ(got, 0);
    EXPECT_EQ(ReadFile(m_dir / "alt.qor"), "alter Inhalt");
    EXPECT_EQ(entries(), before) << "no temporary file is left behind";
}

}  // namespace
