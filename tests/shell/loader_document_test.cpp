// Documents loaded through CQorHtmlDoc, CQorDocLoader and the frame's hub: text streamed to the
// view's parser and kept by the document, binary data offered for saving, a type claimed by a
// viewer, redirections through the view, stop and restart; then the same road against real
// servers started here: nginx (page, redirect, large body), a raw HTTP/1.0 peer without length,
// and tinyproxy for the proxy path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/frame_hub.h"
#include "app/html_doc.h"
#include "base/settings.h"
#include "image/img_decode_job.h"
#include "net/content_kind.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/fake_image_services.h"
#include "ui/history_list.h"
#include "ui/temp_file_list.h"
#include "ui/viewer_table.h"
#include "view/element_pool.h"

using namespace loadertest;

namespace {

// The view's bus handle: it loads what a redirection asks for through the document.
class ViewTarget : public platform::MessageTarget {
public:
    explicit ViewTarget(CQorHtmlDoc* doc) : m_doc(doc) {}
    // lParam carries the address as a plain char pointer, and the load starts from inside the
    // message handler. m_loads lets a test tell a redirection that came through the view from one
    // the loader followed by itself.
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_LOADDOCUMENT && msg.lParam) {
            ++m_loads;
            m_doc->LoadURL(reinterpret_cast<const char*>(msg.lParam));
        }
        return 0;
    }
    CQorHtmlDoc* m_doc;
    int m_loads = 0;
};

// Wires one document, view, frame and hub together for each test. A load started by m_doc ends in
// m_frame, whose delivery callback passes the result straight to the hub; the hub then fills the
// document, the view or the save hook. Tests run the message pump themselves, so nothing posted is
// handled until Delivered, PumpUntil or PumpFor is called.
class LoaderDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a string literal. The directory is created for its owner alone, which is why its
        // mode is widened afterwards.
        char tmpl[] = "/tmp/qor_loaddoc_XXXXXX";
        m_dir = mkdtemp(tmpl);
        ::chmod(m_dir.c_str(), 0755);  // nginx's worker may run as another user
        // Settings a test writes land in its own directory and vanish with it, so a viewer or
        // proxy set by one test can't reach the next.
        SetProfilePathForTests(m_dir + "/qornet.INI");
        setenv("TMP", m_dir.c_str(), 1);
        Services().frame = &m_frame;
        Services().history = &m_history;
        m_frame.m_main = &m_doc;
        m_doc.SetView(&m_view);
        m_doc.SetLoader(std::make_unique<CQorDocLoader>());
        CFrameHub::InstallLoaderHooks(
            nullptr, [this](const std::string& t) { m_boxes.push_back(t); }, [] {});
        CFrameHubHooks hooks;
        // The answer is read from m_savePath at the moment of the call, so a test must set it
        // before the data arrive. The proposed name is recorded first, whatever the answer is.
        hooks.saveAs = [this](const std::string& name) {
            m_proposed.push_back(name);
            return m_savePath;
        };
        hooks.activeView = [this] { return &m_view; };
        hooks.frame = &m_frame;
        m_hub = std::make_unique<CFrameHub>(hooks);
        m_frame.m_onDelivery = [this](platform::WParam id, const CLoadResult* r) {
            m_hub->OnGotSockData(id, r);
        };
    }
    // The order matters: pending messages are handled while loader, frame and history are still in
    // place, then the loader goes, and only then the hooks and service pointers it works with. The
    // hooks capture this fixture and must not outlive it.
    void TearDown() override {
        PumpFor(20);
        m_doc.SetLoader(nullptr);
        CFrameHub::ClearLoaderHooks();
        Services().frame = nullptr;
        Services().history = nullptr;
        unsetenv("TMP");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // The cast holds because SetUp installed exactly this type; it gives null once TearDown has
    // taken the loader away.
    CQorDocLoader* Loader() { return static_cast<CQorDocLoader*>(m_doc.GetLoader()); }
    std::string Url(int port, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Counts all deliveries since the list was last cleared. A test that loads twice must clear
    // m_deliveries in between, or the second wait returns at once on the first load's result.
    bool Delivered(std::size_t n = 1, int ms = kWaitMs) {
        return PumpUntil([&] { return m_frame.m_deliveries.size() >= n; }, ms);
    }
    // A file that can't be opened gives an empty string, so a missing file shows up as a content
    // mismatch in the caller.
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are destroyed in reverse order, so the hub goes before the document, view and frame
    // it holds pointers to. Keep m_hub declared after them.
    std::string m_dir;
    FakeFrame m_frame;
    CHistoryList m_history;
    FakeView m_view;
    CQorHtmlDoc m_doc;
    std::unique_ptr<CFrameHub> m_hub;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_proposed;
    std::string m_savePath;
};

// 199 bytes long. The tests cut it at fixed offsets, so a shorter text would break the streaming
// and stop tests.
const std::string kPage =
    "<HTML><HEAD><TITLE>Streamed</TITLE></HEAD><BODY><H1>A page that arrives in parts</H1>"
    "<P>first part of the text, long enough to be sniffed</P><P>second part</P>"
    "<P>third and last part</P></BODY></HTML>";

TEST_F(LoaderDocumentTest, TextIsStreamedToTheParserAndKeptByTheDocument) {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                             std::to_string(kPage.size()) + "\r\n\r\n";
    // The cuts fall 60 and 120 bytes into the body, so the first part is the header with 60 bytes
    // of text, followed by parts of 60 and 79 bytes.
    Reply reply = Split(head + kPage, {head.size() + 60, head.size() + 120}, 30);
    // With the connection left open, the end of the load can only come from Content-Length being
    // reached.
    reply.close = false;
    HttpPeer peer(reply);
    const std::string url = Url(peer.Port(), "/page.html");
    m_doc.LoadURL(url);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_hub->LastOutcome(), CFrameHub::Outcome::Text);
    EXPECT_EQ(m_doc.GetDataText(), kPage);
    // The kept header lacks the blank line that ends it: the last four characters, two line ends,
    // are cut off.
    EXPECT_EQ(m_doc.GetHeader(), head.substr(0, head.size() - 4));
    EXPECT_EQ(m_doc.GetUrl(), url);
    EXPECT_TRUE(m_history.IsVisited(url));
    EXPECT_GE(m_frame.m_loadNextImage, 1);

    // StoreData and Restart once on the first text, SetData with every later arrival, and the
    // whole text last.
    const auto& calls = m_view.m_feed.m_calls;
    // Only a minimum is checked, because the network may join parts that were sent separately. The
    // assertion also guards the indexing below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, 'T');
    EXPECT_EQ(calls[1].kind, 'R');
    // Each call shows the parser the text from its very start up to what is available, not just
    // the new part. With 120 bytes available, bytes must equal the first 120 of the page.
    EXPECT_EQ(calls[0].bytes, kPage.substr(0, calls[0].available));
    for (std::size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, 'S');
        EXPECT_GE(calls[i].available, calls[i - 1].available);
        EXPECT_EQ(calls[i].bytes, kPage.substr(0, calls[i].available));
    }
    // However the parts were joined, the last call must have available and total both at 199; that
    // is how the parser learns that the text is complete.
    EXPECT_EQ(calls.back().available, kPage.size());
    EXPECT_EQ(calls.back().total, static_cast<long>(kPage.size()));
    EXPECT_TRUE(m_frame.HasText(std::to_string(kPage.size()) + " Bytes von " +
                                std::to_string(kPage.size()) + " gelesen"));
    EXPECT_FALSE(Loader()->IsBusy());
}

TEST_F(LoaderDocumentTest, BinaryDataAreOfferedForSavingAndLeaveAnEmptyView) {
    std::string body = "text-like start";
    // This control character at offset 15 makes the data binary although the header declares
    // text/html: the content outweighs the declared type. The body is 15 + 1 + 200 = 216 bytes.
    body += '\x01';
    body += std::string(200, 'z');
    const std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    for (bool save : {true, false}) {
        HttpPeer peer(Split(response, {}));
        m_savePath = save ? m_dir + "/saved.bin" : "";
        // Both lists must start empty in each pass: a leftover delivery would end the wait early,
        // and the checks on the parser calls would see the previous pass.
        m_frame.m_deliveries.clear();
        m_view.m_feed.m_calls.clear();
        const int redisplays = m_view.m_redisplays;
        const std::string url = Url(peer.Port(), "/dl/file.bin");
        m_doc.LoadURL(url);
        ASSERT_TRUE(Delivered());
        EXPECT_EQ(m_frame.m_deliveries[0].view, nullptr);  // delivered without a view
        EXPECT_EQ(m_hub->LastOutcome(),
                  save ? CFrameHub::Outcome::Saved : CFrameHub::Outcome::SaveCancelled);
        // The proposal is the last segment of the URL's path, /dl/file.bin, without the directory.
        EXPECT_EQ(m_proposed.back(), "file.bin");
        if (save) {
            EXPECT_EQ(ReadFile(m_savePath), body);
        }
        // Saved or cancelled, the document ends up the same: no data and length 0, but already
        // under the new URL, and the view is shown again so that the old page disappears.
        EXPECT_EQ(m_doc.GetData(), nullptr);
        EXPECT_EQ(m_doc.GetLength(), 0);
        EXPECT_EQ(m_doc.GetUrl(), url);
        EXPECT_GT(m_view.m_redisplays, redisplays);
        // The parser never started on it and was stopped at the end.
        for (const auto& c : m_view.m_feed.m_calls) EXPECT_NE(c.kind, 'R');
        ASSERT_FALSE(m_view.m_feed.m_calls.empty());
        EXPECT_EQ(m_view.m_feed.m_calls.back().total, 0);
    }
}

TEST_F(LoaderDocumentTest, ATypeAViewerClaimsGoesToTheViewer) {
    WriteProfileString("Viewers", "application/x-qor-test", "/bin/true %s");
    WriteProfileString("Suffixes", "application/x-qor-test", ".tst");
    // Declared before the viewer table, which keeps a pointer to it, so the list is destroyed
    // after the table.
    CTempFileList temps;
    CViewerTable viewers(&temps);
    CFrameHub::InstallLoaderHooks(&viewers, nullptr, nullptr);
    // The table is needed in two places, the loader's hooks and the hub's own. It is local to this
    // test, so the hub's pointer is reset at the end.
    m_hub->Hooks().viewers = &viewers;
    const std::string body =
        "viewer data, long enough to be looked at by the sniffer of the loader";
    HttpPeer peer(
        Split("HTTP/1.0 200 OK\r\nContent-Type: application/x-qor-test\r\n\r\n" + body, {}));
    m_doc.LoadURL(Url(peer.Port(), "/v"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_hub->LastOutcome(), CFrameHub::Outcome::Viewer);
    EXPECT_EQ(m_doc.GetData(), nullptr);  // neither shown nor kept
    ASSERT_EQ(temps.GetCount(), 1);
    // The viewer command /bin/true exits without touching its argument, so the temporary file
    // still holds exactly what was downloaded.
    EXPECT_EQ(ReadFile(temps.GetNames()[0]), body);
    // The URL ends in /v and has no suffix of its own, so .tst can only come from the Suffixes
    // entry.
    EXPECT_NE(temps.GetNames()[0].find(".tst"), std::string::npos);
    temps.DeleteAll();
    m_hub->Hooks().viewers = nullptr;
}

TEST_F(LoaderDocumentTest, ARedirectionGoesThroughTheViewAndTheDocument) {
    int port = 0;
    HttpPeer peer([&port](const std::string& req, int) {
        // The space after the path makes the match exact, so /old alone is redirected and any
        // other request gets the page.
        if (req.find("GET /old ") == 0)
            return Split("HTTP/1.0 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved",
                         {});
        return Split("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kPage.size()) +
                         "\r\n\r\n" + kPage,
                     {});
    });
    port = peer.Port();
    ViewTarget target(&m_doc);
    // With a handle set, the loader sends the new address to the view instead of following it, and
    // ViewTarget passes it to LoadURL. The relative Location /new has become a full URL by then.
    m_view.m_handle = target.Handle();
    m_doc.LoadURL(Url(port, "/old"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(target.m_loads, 1);
    // The 302's own body, "moved", must not be delivered, and only the address that gave the page
    // counts as visited.
    EXPECT_EQ(m_frame.m_deliveries.size(), 1u);
    EXPECT_EQ(m_doc.GetUrl(), Url(port, "/new"));
    EXPECT_EQ(m_doc.GetDataText(), kPage);
    EXPECT_FALSE(m_history.IsVisited(Url(port, "/old")));
    EXPECT_TRUE(m_history.IsVisited(Url(port, "/new")));

    // Without a view handle the loader restarts itself; the document follows the final URL.
    m_view.m_handle = 0;
    m_frame.m_deliveries.clear();
    m_doc.LoadURL(Url(port, "/old"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].url, Url(port, "/new"));
    EXPECT_EQ(m_doc.GetUrl(), Url(port, "/new"));
    EXPECT_EQ(m_doc.GetDataText(), kPage);
}

TEST_F(LoaderDocumentTest, StopDeliversWhatArrivedAndANewLoadDropsTheOldOne) {
    // 1000 bytes are announced but 80 sent, and the connection stays open, so this load can't
    // finish by itself.
    Reply partial =
        Split("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + kPage.substr(0, 80), {});
    partial.close = false;
    HttpPeer slow(partial);
    m_doc.LoadURL(Url(slow.Port(), "/slow"));
    // Stopping before all 80 bytes are held would deliver less and make the comparison below
    // depend on timing.
    ASSERT_TRUE(PumpUntil([&] { return Loader()->GetHeld() == 80; }));
    m_doc.StopLoading();
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_doc.GetDataText(), kPage.substr(0, 80));

    m_frame.m_deliveries.clear();
    HttpPeer slow2(partial);
    Reply whole = Split("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew", {});
    HttpPeer quick(whole);
    m_doc.LoadURL(Url(slow2.Port(), "/slow"));
    ASSERT_TRUE(PumpUntil([&] { return Loader()->GetHeld() == 80; }));
    m_doc.LoadURL(Url(quick.Port(), "/quick"));
    ASSERT_TRUE(Delivered());
    // Leaves time for a late delivery of the dropped load to turn up; without it the count of one
    // would prove little.
    PumpFor(30);
    ASSERT_EQ(m_frame.m_deliveries.size(), 1u);
    EXPECT_EQ(m_frame.m_deliveries[0].url, Url(quick.Port(), "/quick"));
    EXPECT_EQ(m_doc.GetDataText(), "new");
    EXPECT_EQ(m_doc.GetUrl(), Url(quick.Port(), "/quick"));
    // Neither the finished loads nor the one dropped halfway may stay counted as active.
    EXPECT_EQ(GetActiveLoaderCount(), 0);
}

TEST_F(LoaderDocumentTest, AnImageFileOpenedAsTheDocumentIsItsPage) {
    const std::string path = m_dir + "/pic.png";
    // The length is given because the bytes contain zeros: built from the bare literal, the string
    // would end at the first of them, after 8 of the 16 bytes.
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string url = "file://" + path;
    m_doc.LoadURL(url);
    PumpFor(5);
    // The text is a small page made from the URL alone; none of the file's bytes reach the
    // document.
    EXPECT_EQ(m_doc.GetDataText(),
              "<TITLE>Img: " + url + "</TITLE>\n<IMG src=\"" + url + "\">\n<P clear=all> ");
}

// Image data go to the view's image records, never into the document nor to the save dialog;
// id 2 is nothing at all.
TEST_F(LoaderDocumentTest, TheHubGivesImageDataToTheViewAndDropsIdTwo) {
    // A marker: it must still be there after all cases, which shows that none of them wrote to the
    // document, although the result points to it.
    m_doc.SetData("kept", 4);
    CLoadResult r;
    // Control bytes like these would count as binary in a document load and open the save dialog,
    // so the empty m_proposed at the end shows that the id alone decides the route.
    r.data = "\x01\x02";
    r.length = 2;
    r.url = "http://h/a.gif";
    r.document = &m_doc;
    struct Case {
        platform::WParam id;
        CFrameHub::Outcome outcome;
        std::vector<std::string> images;
    };
    const std::vector<Case> cases = {
        {2, CFrameHub::Outcome::Dropped, {}},
        {1, CFrameHub::Outcome::Image, {"data 1 http://h/a.gif 2"}},
        {100, CFrameHub::Outcome::Image, {"data 100 http://h/a.gif 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_view.m_images.clear();
        m_hub->OnGotSockData(c.id, &r);
        EXPECT_EQ(m_hub->LastOutcome(), c.outcome);
        EXPECT_EQ(m_view.m_images, c.images);
    }
    EXPECT_EQ(m_doc.GetDataText(), "kept");
    EXPECT_TRUE(m_proposed.empty());
}

// A decode thread's completion: a failure's text goes to the status line and the placeholder to
// the record, a picture to the records of its URL; each starts the next image. An interim
// report of a decoder that still runs starts nothing, and a job without a live record is left
// alone.
TEST_F(LoaderDocumentTest, TheHubStoresDecodedPicturesAndStartsTheNextImage) {
    imagetest::FakeServices services;
    SetImageServices(&services);
    CElementPool pool;
    CLayoutElement* e = pool.NewElement(true);
    {
        // The inner scope destroys the list, its records and the jobs while the image services and
        // the element pool still exist; the services are uninstalled only afterwards.
        CQorImgList list(nullptr);
        const ImageId id =
            list.FindOrAdd("http://h/a.gif", "", pool.Cursor(), "", 0, -10, -10, 0, 0);
        CImgListEl* r = list.FindById(id);
        ASSERT_NE(r, nullptr);
        CImgDecodeJob job(r);
        job.m_result = 9003;
        m_hub->OnImgConverted(&job);
        EXPECT_TRUE(m_frame.HasText("Datei ist kein Gif Bild"));
        EXPECT_EQ(r->m_image, services.m_placeholder);
        // The record's m_image now points to the placeholder, yet the list reports no image: a
        // placeholder doesn't count as a loaded picture.
        EXPECT_FALSE(list.HasImage(id));
        EXPECT_EQ(m_frame.m_loadNextImage, 1);

        // Plays the decode thread's part: the picture is put into the record first, then the job
        // reports success. The hub passes the size on to the layout element, whose width becomes
        // 20, and files the same picture in the cache under its URL.
        r->m_image = imagetest::MakeDib(20, 10);
        job.m_result = 0;
        m_hub->OnImgConverted(&job);
        EXPECT_TRUE(list.HasImage(id));
        EXPECT_EQ(e->m_width, 20);
        EXPECT_EQ(services.m_cache["http://h/a.gif"], r->m_image);
        EXPECT_EQ(m_frame.m_loadNextImage, 2);

        // Marks the decoder as still running, so this report is an interim one and the counter
        // stays at 2. The flag must be cleared again for the completion tested next.
        r->m_threadStarted = true;
        m_hub->OnImgConverted(&job);
        EXPECT_EQ(m_frame.m_loadNextImage, 2);
        r->m_threadStarted = false;

        // A JPEG failure's code is the library's own: no text of ours is looked up for it (the
        // library's message is in the status line already), the placeholder still goes in.
        // 9003 is a text of ours, so looking it up would show "Datei ist kein Gif Bild".
        m_frame.m_texts.clear();
        r->m_contentKind = CONTENT_JPEG;
        job.m_result = 9003;
        m_hub->OnImgConverted(&job);
        EXPECT_TRUE(m_frame.m_texts.empty());
        EXPECT_EQ(r->m_image, services.m_placeholder);
        EXPECT_EQ(m_frame.m_loadNextImage, 3);
        r->m_contentKind = CONTENT_GIF89A;

        // Neither a job without a record nor a null job may crash the hub or start another image,
        // so the counter stays at 3.
        CImgDecodeJob orphan(nullptr);
        m_hub->OnImgConverted(&orphan);
        m_hub->OnImgConverted(nullptr);
        EXPECT_EQ(m_frame.m_loadNextImage, 3);
    }
    SetImageServices(nullptr);
}

// The view's image records follow an image's download while it arrives (not the background's,
// which is decoded only when whole), learn of an end without data, and get the whole data with
// the delivery; a file is reported whole at once.
TEST_F(LoaderDocumentTest, ImageLoadsReportTheirProgressToTheView) {
    const std::string body(300, 'G');
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 300\r\n\r\n";
    struct Case {
        int id;
        bool progress;
    };
    for (const Case c : {Case{100, true}, Case{1, false}}) {
        SCOPED_TRACE(c.id);
        m_view.m_images.clear();
        m_frame.m_deliveries.clear();
        HttpPeer peer(Split(head + body, {head.size() + 100, head.size() + 200}, 30));
        // A loader of its own, not the document's: the image is started directly for the view, and
        // its result still reaches the view through frame and hub.
        CQorDocLoader loader;
        const std::string url = Url(peer.Port(), "/a.gif");
        ASSERT_EQ(loader.StartLoadForView(url, c.id, &m_view), 1);
        ASSERT_TRUE(Delivered());
        const std::vector<std::string>& got = m_view.m_images;
        ASSERT_FALSE(got.empty());
        // The whole data must be the last entry, so everything before it is checked as progress in
        // the loop below.
        EXPECT_EQ(got.back(), "data " + std::to_string(c.id) + " " + url + " 300");
        const std::string prefix = "progress " + std::to_string(c.id) + " ";
        long last = 0;
        int reports = 0;
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            ASSERT_EQ(got[i].compare(0, prefix.size(), prefix), 0) << got[i];
            // An entry reads like "progress 100 200/300". After the prefix "200/300" is left, and
            // stol stops at the slash and gives 200.
            const long received = std::stol(got[i].substr(prefix.size()));
            EXPECT_GE(received, last);
            EXPECT_NE(got[i].find("/300"), std::string::npos) << got[i];
            last = received;
            ++reports;
        }
        // At least one report, not an exact number, because parts may arrive joined. For id 1, the
        // background, there must be none.
        if (c.progress)
            EXPECT_GE(reports, 1);
        else
            EXPECT_EQ(reports, 0);
    }

    m_view.m_images.clear();
    const std::string path = m_dir + "/pic.gif";
    // 6 + 30 = 36 bytes; std::string keeps the zeros, so all of them reach the file.
    std::ofstream(path, std::ios::binary) << "GIF89a" + std::string(30, '\0');
    CQorDocLoader fileLoader;
    const int redisplays = m_view.m_redisplays;
    ASSERT_EQ(fileLoader.StartLoadForView("file://" + path, 101, &m_view), 1);
    // Checked without running the pump: a file is read and delivered before StartLoadForView
    // returns.
    EXPECT_EQ(m_view.m_images,
              (std::vector<std::string>{"progress 101 36/36", "data 101 file://" + path + " 36"}));
    // The image list shows the picture; the page is not parsed again for it (which would drop
    // what was typed into its forms), as for a picture from the network.
    EXPECT_EQ(m_view.m_redisplays, redisplays);
    // A page read from a file is shown by showing the view again.
    const std::string page = m_dir + "/page.html";
    std::ofstream(page) << "<TITLE>t</TITLE>text";
    // Id 0 is the document itself, so unlike the image before it this load must show the view
    // again, exactly once.
    ASSERT_EQ(fileLoader.StartLoadForView("file://" + page, 0, &m_view), 1);
    EXPECT_EQ(m_view.m_redisplays, redisplays + 1);
}

// --- Real servers ------------------------------------------------------------------------------

class RealServers : public LoaderDocumentTest {
protected:
    // The base part comes first because the web root, the configuration and the logs all live in
    // the directory it creates.
    void SetUp() override {
        LoaderDocumentTest::SetUp();
        ::mkdir((m_dir + "/www").c_str(), 0755);
        std::ofstream(m_dir + "/www/page.html") << kPage;
        // 6 MB of repeating letters: it stays plain text for the content check, and a lost or
        // misplaced piece shifts the pattern unless its length is a multiple of 26.
        m_big.resize(6 << 20);
        for (std::size_t i = 0; i < m_big.size(); ++i) m_big[i] = static_cast<char>('A' + i % 26);
        std::ofstream(m_dir + "/www/big.html", std::ios::binary) << m_big;
        ::chmod((m_dir + "/www/page.html").c_str(), 0644);
        ::chmod((m_dir + "/www/big.html").c_str(), 0644);
        m_nginxPort = FreePort();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before nginx reads it.
        std::ofstream(m_dir + "/nginx.conf")
            << "worker_processes 1;\nevents { worker_connections 64; }\nhttp {\n"
               "  access_log off;\n  default_type application/octet-stream;\n"
               "  types { text/html html; }\n  server {\n    listen 127.0.0.1:"
            << m_nginxPort << ";\n    root " << m_dir
            << "/www;\n    location = /old { return 302 /page.html; }\n  }\n}\n";
        // "daemon off" keeps nginx a direct child, so that Stop reaches it. Its pid file and log
        // stay in the test's directory.
        m_nginx = std::make_unique<ChildProcess>(
            std::vector<std::string>{"nginx", "-p", m_dir, "-c", m_dir + "/nginx.conf", "-g",
                                     "daemon off; pid " + m_dir + "/nginx.pid; error_log stderr;"},
            m_dir + "/nginx.log");
        ASSERT_TRUE(m_nginx->Started());
        // A started process isn't listening yet, so the port is awaited before any test connects;
        // if that fails, nginx's log is printed as the reason.
        ASSERT_TRUE(WaitForPort(m_nginxPort)) << ReadFile(m_dir + "/nginx.log");
    }
    // Runs even when SetUp failed halfway, so either process may be null. Both are stopped before
    // the base removes the directory they work in.
    void TearDown() override {
        if (m_proxy) m_proxy->Stop();
        if (m_nginx) m_nginx->Stop();
        LoaderDocumentTest::TearDown();
    }
    std::string m_big;
    int m_nginxPort = 0;
    std::unique_ptr<ChildProcess> m_nginx;
    std::unique_ptr<ChildProcess> m_proxy;
};

TEST_F(RealServers, NginxServesAPageARedirectAndALargeBody) {
    m_doc.LoadURL(Url(m_nginxPort, "/page.html"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_doc.GetDataText(), kPage);
    EXPECT_NE(m_doc.GetHeader().find("Content-Type: text/html"), std::string::npos);

    m_frame.m_deliveries.clear();
    m_doc.LoadURL(Url(m_nginxPort, "/old"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_doc.GetUrl(), Url(m_nginxPort, "/page.html"));
    EXPECT_EQ(m_doc.GetDataText(), kPage);

    m_frame.m_deliveries.clear();
    m_doc.LoadURL(Url(m_nginxPort, "/big.html"));
    // The large body gets 20 seconds instead of the usual wait.
    ASSERT_TRUE(Delivered(1, 20000));
    EXPECT_EQ(m_doc.GetLength(), static_cast<long>(m_big.size()));
    // Compared inside EXPECT_TRUE so that a failure doesn't print two 6 MB strings.
    EXPECT_TRUE(m_doc.GetDataText() == m_big);
    EXPECT_EQ(Loader()->GetBuffer()->Capacity(), m_big.size());  // its exact size
}

TEST_F(RealServers, ABodyWithoutLengthEndsAtTheClose) {
    // No Content-Length, and the peer closes after sending, so the close is the only sign of the
    // end. The buffer has to grow without knowing the final size.
    HttpPeer raw(Split("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + m_big, {}));
    m_doc.LoadURL(Url(raw.Port(), "/nolength"));
    ASSERT_TRUE(Delivered(1, 20000));
    EXPECT_TRUE(m_doc.GetDataText() == m_big);
}

TEST_F(RealServers, TinyproxyCarriesTheRequest) {
    const int proxyPort = FreePort();
    std::ofstream(m_dir + "/tinyproxy.conf")
        << "Port " << proxyPort << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
        << "Allow 127.0.0.1\n"
        << (::getuid() == 0 ? "User nobody\nGroup nogroup\n" : "");
    m_proxy = std::make_unique<ChildProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", m_dir + "/tinyproxy.conf"},
        m_dir + "/tinyproxy.log");
    ASSERT_TRUE(m_proxy->Started());
    ASSERT_TRUE(WaitForPort(proxyPort)) << ReadFile(m_dir + "/tinyproxy.log");
    // Set only now, with the proxy listening; the load below is the first that has to go through
    // it.
    WriteProfileString("Settings", "Proxy_HTTP", "127.0.0.1");
    WriteProfileInt("Settings", "Proxy_HTTP_Port", proxyPort);
    m_doc.LoadURL(Url(m_nginxPort, "/page.html#frag"));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_doc.GetDataText(), kPage);
    EXPECT_TRUE(m_frame.HasText("Kontakt zum Rechner '127.0.0.1' auf  Port: " +
                                std::to_string(proxyPort) + " ist hergestellt"));
    // Through a proxy the request line names the full URL with host and port, where a direct
    // request names just the path, as in "GET /old ".
    EXPECT_NE(GetLastDocumentRequest().find("GET " + Url(m_nginxPort, "/page.html#frag") +
                                            " HTTP/1.0\r\n"),
              std::string::npos);
    WriteProfileString("Settings", "Proxy_HTTP", "");
}

}  // namespace
