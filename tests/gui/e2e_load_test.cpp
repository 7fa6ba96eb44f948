// The whole browser against a real web server on 127.0.0.1: an address typed into the URL field
// is fetched by the document's loader (sockets serviced by the wx timer), the status line and the
// caption follow the load, the document ends up holding the page's bytes and the view lays out its
// words; a refused connection and a binary body take their own ways. Pictures: placeholders while
// they load, then the pictures on the screen; a broken one shows its ALT text; a typed picture
// URL shows its image page; at most MaxSockets picture loads at once; a second run of the
// program shows the pictures from the image cache with the server gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "app/frame_hub.h"
#include "app/html_doc.h"
#include "app/html_tool_bar.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/progress_status_bar.h"
#include "app/search_bar.h"
#include "app/url_tool_bar.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "image/icon_set.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "net/doc_loader.h"
#include "net/image_fetch_queue.h"
#include "parser/html_parser.h"
#include "platform/async_socket.h"
#include "platform/message_bus.h"
#include "platform/wx/socket_service.h"
#include "platform/wx/ui_bridge.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/image_peer.h"
#include "tests/support/program_run.h"
#include "tests/support/solid_gif.h"
#include "ui/history_list.h"
#include "ui/temp_file_list.h"
#include "ui/viewer_table.h"
#include "view/html_view_core.h"
#include "view/img_list.h"
#include "view/recording_painter.h"

// Last: the X headers define names (None, Status) that other headers use.
#include "tests/support/screen_pixels.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLoadWaitMs = browsertest::kWaitMs;
constexpr int kCmdNavigateBack = 32781;  // the menu command Back

const char kPage[] =
    "<html><body><p>Anfang zwei drei vier f\xFCnf sechs sieben acht neun Ende</p></body></html>\n";
const std::vector<std::string> kPageWords = {"Anfang", "zwei",   "drei", "vier", "f\xFCnf",
                                             "sechs",  "sieben", "acht", "neun", "Ende"};

using browsertest::Trim;
using browsertest::ReadFile;

struct PlacedWord {
    std::string text;
    QorRect rect;
};

class E2eLoadTest : public browsertest::BrowserTest {
protected:
    E2eLoadTest() : BrowserTest("qornet-e2e-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        m_onMessageBox = [this](const std::string& text) { m_messageBoxes.push_back(text); };
        m_onBeep = [this]() { ++m_beeps; };
        StartBrowser();
        // A Save-As dialog would wait for a click: the hook records the offer and cancels it.
        m_frame->GetHub()->Hooks().saveAs = [this](const std::string& fileName) {
            m_saveOffers.push_back(fileName);
            return std::string();
        };
    }

    // Every new text of pane 0 and of the caption is noted on the way.
    void OnPumpRound() override { Record(); }

    void Record() {
        if (!m_frame) return;
        NotePaneText();
        const std::string title = platform::FromWx(m_frame->GetTitle());
        if (m_titles.empty() || m_titles.back() != title) m_titles.push_back(title);
    }
    // What the sockets wait for and how many descriptors the event loop watches, for a load
    // that stalls.
    static std::string SocketState() {
        std::string s = "sockets wait for";
        const platform::SocketWatchList list = platform::CurrentSocketWatches();
        for (const platform::SocketWatch& w : list.watches)
            s += " fd " + std::to_string(w.fd) + " events " + std::to_string(w.events);
        if (list.due) s += " (a notification is due)";
        s += "; the loop watches " + std::to_string(platform::WxSocketServiceWatchCount()) +
             " descriptors";
        return s;
    }

    // The laid-out elements that carry text, read under the view's geometry lock.
    std::vector<PlacedWord> LaidOutWords() {
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        std::vector<PlacedWord> out;
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (!Trim(e->m_props.m_text.str()).empty())
                out.push_back({Trim(e->m_props.m_text.str()), e->m_rect});
        }
        return out;
    }
    std::vector<std::string> LaidOutTexts() {
        std::vector<std::string> texts;
        for (const PlacedWord& w : LaidOutWords()) texts.push_back(w.text);
        return texts;
    }
    std::vector<std::string> ParsedTexts() {
        std::vector<std::string> texts;
        for (const browsertest::ParsedWord& w : ParsedWords()) texts.push_back(w.text);
        return texts;
    }
    std::string StatusText() const { return m_frame->GetProgressStatusBar()->GetStatusText1252(); }

    std::vector<std::string> m_titles;
    std::vector<std::string> m_saveOffers;
    std::vector<std::string> m_messageBoxes;
    int m_beeps = 0;
};

TEST_F(E2eLoadTest, ATypedUrlIsFetchedHeldByTheDocumentAndLaidOutByTheView) {
    StartNginx();
    Serve("page.html", kPage);
    TypeUrl(Url("/page.html"));
    // The connection text is shown while Enter is handled, before any answer.
    Record();
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(kPage); }))
        << "held " << m_doc->GetLength() << " bytes; status " << PaneTexts();

    const std::string connecting =
        "Kontakt zum Rechner '127.0.0.1' auf  Port: " + std::to_string(m_port);
    EXPECT_TRUE(SawPaneText(connecting)) << PaneTexts();
    EXPECT_EQ(m_doc->GetUrl(), Url("/page.html"));
    EXPECT_NE(m_doc->GetHeader().find("200 OK"), std::string::npos) << m_doc->GetHeader();
    bool unknownTitle = false;
    for (const std::string& t : m_titles) unknownTitle |= t.rfind("Unbekannter Titel", 0) == 0;
    EXPECT_TRUE(unknownTitle) << "captions: " << (m_titles.empty() ? "" : m_titles.back());
    EXPECT_EQ(m_frame->GetHub()->LastOutcome(), CFrameHub::Outcome::Text);
    EXPECT_TRUE(m_saveOffers.empty());
    EXPECT_EQ(m_beeps, 0);

    // The view laid the words out in reading order, each in a real rectangle within its width.
    ASSERT_TRUE(PumpUntil([&] { return LaidOutTexts() == kPageWords; }))
        << "laid out " << LaidOutTexts().size() << " words";
    const std::vector<PlacedWord> words = LaidOutWords();
    const int width = m_view->Core().LayoutWidth();
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i].text);
        EXPECT_FALSE(words[i].rect.IsEmpty());
        EXPECT_LE(words[i].rect.right, width);
        if (i == 0) continue;
        const QorRect& p = words[i - 1].rect;
        const QorRect& r = words[i].rect;
        EXPECT_TRUE((r.top == p.top && r.left >= p.right) || r.top >= p.bottom);
    }
    // The load is over: the loader is idle and the status line no longer shows the connection.
    EXPECT_FALSE(m_doc->GetLoader()->IsBusy());

    // The page is painted: inside the first word's rectangle there are pixels of the text
    // colour (black), around the words the configured background (light grey 0xC0C0C0).
    const wxSize client = m_view->GetClientSize();
    ASSERT_GT(client.x, 0);
    ASSERT_GT(client.y, 0);
    wxBitmap bitmap(client.x, client.y, 24);
    {
        wxMemoryDC dc(bitmap);
        m_view->PaintTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const QorRect first = words.front().rect;
    int dark = 0;
    for (int y = std::max(0, first.top); y < std::min(first.bottom, client.y); ++y)
        for (int x = std::max(0, first.left); x < std::min(first.right, client.x); ++x)
            if (image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80)
                ++dark;
    EXPECT_GT(dark, 5) << "first word at " << first.left << "," << first.top;
    const int bx = std::min(client.x - 1, first.right + 300), by = std::min(client.y - 1, 2);
    EXPECT_EQ(image.GetRed(bx, by), 0xC0);
    EXPECT_EQ(image.GetGreen(bx, by), 0xC0);
    EXPECT_EQ(image.GetBlue(bx, by), 0xC0);
}

TEST_F(E2eLoadTest, ARefusedPortShowsTheSocketErrorWithItsPlace) {
    // A port that nothing listens on.
    m_port = loadertest::FreePort();
    TypeUrl(Url("/page.html"));
    ASSERT_TRUE(PumpUntil([&] { return SawPaneText("[10061]"); }, 5000)) << PaneTexts();
    EXPECT_TRUE(SawPaneText("528 : [10061] Connection refused | OnConnect")) << PaneTexts();
    EXPECT_GE(m_beeps, 1);
    ASSERT_TRUE(PumpUntil([&] { return !m_doc->GetLoader()->IsBusy(); }, 3000));
    EXPECT_EQ(m_doc->GetLength(), 0);
    EXPECT_TRUE(LaidOutTexts().empty());
}

TEST_F(E2eLoadTest, ABinaryBodyIsOfferedForSavingAndLeavesTheViewEmpty) {
    StartNginx();
    // Printable text with one control byte early on: the sniffing must call it binary.
    std::string body(3000, 'x');
    for (std::size_t i = 0; i < body.size(); i += 7) body[i] = ' ';
    body[200] = '\x01';
    Serve("data.bin", body);
    TypeUrl(Url("/data.bin"));
    ASSERT_TRUE(PumpUntil([&] { return !m_saveOffers.empty(); })) << PaneTexts();
    EXPECT_EQ(m_saveOffers, std::vector<std::string>{"data.bin"});
    EXPECT_EQ(m_frame->GetHub()->LastOutcome(), CFrameHub::Outcome::SaveCancelled);
    // Nothing of it reaches the view, even once the loop has run a while longer.
    PumpFor(300);
    EXPECT_TRUE(LaidOutTexts().empty()) << LaidOutTexts().size() << " words laid out";
    EXPECT_EQ(m_doc->GetLength(), 0);
    EXPECT_EQ(m_doc->GetUrl(), Url("/data.bin"));
    EXPECT_FALSE(m_doc->GetLoader()->IsBusy());
    EXPECT_EQ(m_saveOffers.size(), 1u);
}

// A body of n bytes: words of two letters, each followed by a blank.
std::string ShortBody(std::size_t n) {
    std::string body;
    for (std::size_t i = 0; i < n; ++i) body += i % 3 == 2 ? ' ' : char('a' + (i / 3) % 26);
    return body;
}

std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string Head(std::size_t bodyLength, bool withLength) {
    std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
    if (withLength && bodyLength > 0)
        head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    return head + "\r\n";
}

TEST_F(E2eLoadTest, ShortDocumentsAreShownWhateverTheirSizeAndHowTheyArrive) {
    // How the answer reaches the browser; the peer picks it by the request's path.
    enum Pattern { kWhole, kWholeNoLength, kHeadThenBody, kByteByByte };
    struct Arrival {
        const char* name;
        Pattern pattern;
        std::size_t step;  // every step-th body size up to 100
        // The UI thread serves the sockets but not yet the parser's Sends until the load has
        // ended, as when the wake-up of the bus comes late (at start-up, on a busy loop).
        bool sendsLate;
    };
    const std::vector<Arrival> arrivals = {
        {"in one piece with its length", kWhole, 1, false},
        {"in one piece, ended by the close", kWholeNoLength, 1, false},
        {"the header, then the body after a pause", kHeadThenBody, 1, false},
        {"byte by byte", kByteByByte, 7, false},
        {"in one piece, the parser's Sends served late", kWhole, 1, true},
        {"the header, then the body, the parser's Sends served late", kHeadThenBody, 3, true},
    };
    loadertest::HttpPeer peer([](const std::string& request, int) {
        unsigned pattern = 0, size = 0;
        std::sscanf(request.c_str(), "GET /%u/%u", &pattern, &size);
        const std::string body = ShortBody(size);
        switch (pattern) {
            case kWhole:
                return loadertest::Split(Head(body.size(), true) + body, {});
            case kWholeNoLength:
                return loadertest::Split(Head(body.size(), false) + body, {});
            case kHeadThenBody: {
                const std::string head = Head(body.size(), false);
                return loadertest::Split(head + body, {head.size()}, 30);
            }
            default: {
                const std::string all = Head(body.size(), true) + body;
                std::vector<std::size_t> cuts;
                for (std::size_t i = Head(body.size(), true).size(); i < all.size(); ++i)
                    cuts.push_back(i);
                return loadertest::Split(all, cuts, 2);
            }
        }
    });
    m_port = peer.Port();
    for (const Arrival& a : arrivals) {
        for (std::size_t size = 0; size <= 100; size += a.step) {
            SCOPED_TRACE(std::string(a.name) + ", " + std::to_string(size) + " bytes");
            const std::string body = ShortBody(size);
            const std::vector<std::string> words = WordsOf(body);
            TypeUrl(Url("/" + std::to_string(int(a.pattern)) + "/" + std::to_string(size)));
            if (a.sendsLate) {
                const auto until = Clock::now() + std::chrono::milliseconds(kLoadWaitMs);
                while (m_doc->GetLoader()->IsBusy() && Clock::now() < until)
                    platform::ServiceSockets(5);
            }
            const bool shown = PumpUntil([&] {
                return DocumentHolds(body) && !m_doc->GetLoader()->IsBusy() &&
                       ParsedTexts() == words;
            });
            ASSERT_TRUE(shown) << "the document holds " << m_doc->GetLength()
                               << " bytes, the parser made " << ParsedTexts().size() << " of "
                               << words.size() << " words; status " << PaneTexts();
            // A page of two words or more has enough elements to be laid out.
            if (words.size() >= 2) {
                ASSERT_TRUE(PumpUntil([&] { return LaidOutTexts() == words; }))
                    << "laid out " << LaidOutTexts().size() << " of " << words.size() << " words";
            }
            EXPECT_EQ(m_beeps, 0);
        }
    }
}

TEST_F(E2eLoadTest, AnEmptyOrCutAnswerEndsWithAnErrorLineInTheStatusLine) {
    const std::string body = "eins zwei drei vier fuenf sechs sieben acht neun zehn elf";
    struct Case {
        const char* name;
        loadertest::Reply reply;
        std::string shown;       // the words the page shows
        std::string statusPart;  // what the status line shows at the end
    };
    loadertest::Reply cutByReset = loadertest::Split(Head(0, false) + body.substr(0, 24), {});
    // The reset comes once the bytes before it have been read (a reset drops what the
    // receiver has not read yet).
    cutByReset.parts.push_back("");
    cutByReset.gapMs = 300;
    cutByReset.resetAfter = true;
    const std::string dropped = "725 : [10052] Net dropped connection or reset | OnReceive2";
    const std::vector<Case> cases = {
        {"nothing at all", loadertest::Split("", {}), "", dropped},
        // Without the end of a header the bytes are the page; "/" and "." end words.
        {"a status line alone", loadertest::Split("HTTP/1.0 200 OK\r\n", {}), "HTTP/ 1. 0 200 OK",
         dropped},
        {"a body shorter than its length",
         loadertest::Split(Head(body.size(), true) + body.substr(0, 24), {}), body.substr(0, 24),
         dropped},
        {"a connection reset in the body", cutByReset, body.substr(0, 24),
         "[10054] Connection reset by peer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadertest::HttpPeer peer(c.reply);
        m_port = peer.Port();
        const int beeps = m_beeps;
        TypeUrl(Url("/cut.html"));
        const std::vector<std::string> words = WordsOf(c.shown);
        const bool ended = PumpUntil([&] {
            return !m_doc->GetLoader()->IsBusy() && ParsedTexts() == words &&
                   StatusText().find(c.statusPart) != std::string::npos;
        });
        EXPECT_TRUE(ended) << "status now [" << StatusText() << "], seen " << PaneTexts()
                           << "; the loader is " << (m_doc->GetLoader()->IsBusy() ? "" : "not ")
                           << "busy, the document holds " << m_doc->GetLength()
                           << " bytes, the parser made " << ParsedTexts().size() << " of "
                           << words.size() << " words";
        // The line stays: nothing that follows the delivery clears it.
        PumpFor(200);
        EXPECT_NE(StatusText().find(c.statusPart), std::string::npos) << StatusText();
        EXPECT_GT(m_beeps, beeps);
    }
}

TEST_F(E2eLoadTest, ClosingTheWindowDuringADownloadEndsAtOnce) {
    // A download without a length that would go on for far longer than the test. The gaps let
    // the test's pump return between pieces: a yield serves events for as long as any are
    // pending, so a stream that always has a piece waiting would run to its end inside one.
    loadertest::Reply endless;
    endless.parts.push_back(Head(0, false));
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += "<p>viele Worte in einem langen Strom von Text ";
    for (int i = 0; i < 4000; ++i) endless.parts.push_back(chunk);
    endless.gapMs = 60;
    loadertest::HttpPeer peer(endless);
    m_port = peer.Port();
    TypeUrl(Url("/stream.html"));
    auto* loader = static_cast<CQorDocLoader*>(m_doc->GetLoader());
    ASSERT_TRUE(PumpUntil([&] { return loader->GetHeld() > 512 * 1024; }))
        << "held " << loader->GetHeld() << " bytes; status " << PaneTexts();

    const auto t0 = Clock::now();
    m_frame->Close(true);
    const long ms =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    m_frame = nullptr;
    EXPECT_LT(ms, 1000) << "closing took " << ms << " ms";
    EXPECT_FALSE(loader->IsBusy());
    wxTheApp->ProcessIdle();
}

TEST_F(E2eLoadTest, BackToAPageWhoseLoadALinkCutShortShowsIt) {
    // The first page streams slowly; the reader follows a link before it has all arrived, then
    // goes back, and this time the page arrives whole.
    std::string first;
    for (int i = 0; i < 400; ++i) first += "Wort" + std::to_string(i) + " ";
    const std::string second = "Zweite Seite mit einigen Worten darauf";
    loadertest::HttpPeer peer([&](const std::string& request, int index) {
        if (request.find("GET /second") == 0) return loadertest::Split(Head(0, false) + second, {});
        const std::string all = Head(0, false) + first;
        std::vector<std::size_t> cuts;
        for (std::size_t at = 200; at < all.size(); at += 200) cuts.push_back(at);
        // The peer's first look at a connection (before it reads the request) has a negative
        // index and only asks for resets.
        if (index != 0) return loadertest::Split(all, cuts, 1);
        // The first time the rest never comes, so the link always cuts the load short: a slow
        // stream could still end within one round of a busy machine's event loop.
        loadertest::Reply r = loadertest::Split(all.substr(0, 1000), {200, 400, 600, 800}, 1);
        r.close = false;
        return r;
    });
    m_port = peer.Port();
    TypeUrl(Url("/first"));
    auto* loader = static_cast<CQorDocLoader*>(m_doc->GetLoader());
    ASSERT_TRUE(PumpUntil([&] { return loader->GetHeld() > 600; }))
        << "held " << loader->GetHeld() << ", busy " << loader->IsBusy() << ", at "
        << m_doc->GetUrl() << ", " << peer.Requests().size() << " requests; status " << PaneTexts()
        << "; " << SocketState();
    ASSERT_TRUE(loader->IsBusy());
    m_doc->LoadURL(Url("/second"));
    ASSERT_TRUE(PumpUntil([&] { return ParsedTexts() == WordsOf(second); }))
        << "the second page shows " << ParsedTexts().size() << " words";

    wxCommandEvent back(wxEVT_MENU, kCmdNavigateBack);
    m_frame->ProcessWindowEvent(back);
    const std::vector<std::string> words = WordsOf(first);
    const bool shown = PumpUntil([&] {
        return m_doc->GetUrl() == Url("/first") && !loader->IsBusy() && ParsedTexts() == words &&
               LaidOutTexts() == words;
    });
    EXPECT_TRUE(shown) << "at " << m_doc->GetUrl() << ": parsed " << ParsedTexts().size()
                       << ", laid out " << LaidOutTexts().size() << " of " << words.size()
                       << " words; status " << PaneTexts();
}

// --- Pictures ------------------------------------------------------------------------------------

using testsupport::SolidGif;

int CountColour(const std::vector<unsigned long>& pixels, unsigned long rgb) {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), rgb));
}

// The colour that most of a bitmap's visible pixels have, other than the view's grey.
unsigned long MainColour(const CQorDib& dib) {
    const DibRgb rgb = dib.ToRgb();
    std::map<unsigned long, int> seen;
    for (int i = 0; i < rgb.width * rgb.height; ++i) {
        if (!rgb.alpha.empty() && rgb.alpha[static_cast<std::size_t>(i)] == 0) continue;
        const unsigned long c = (static_cast<unsigned long>(rgb.rgb[3 * i]) << 16) |
                                (static_cast<unsigned long>(rgb.rgb[3 * i + 1]) << 8) |
                                rgb.rgb[3 * i + 2];
        if (c != 0xC0C0C0) ++seen[c];
    }
    unsigned long best = 0;
    int most = -1;
    for (const auto& [c, n] : seen)
        if (n > most) {
            best = c;
            most = n;
        }
    return best;
}

// The area of a picture of w x h pixels on the screen once drawn into an element without
// border, less a tenth for a busy screen's half-drawn edge.
int Area(int w, int h) {
    return (w - 3) * (h - 3) * 9 / 10;
}

constexpr unsigned long kMagenta = 0xFF00FF;
constexpr unsigned long kCyan = 0x00FFFF;
constexpr unsigned long kOrange = 0xFF8000;

class E2eImagesTest : public E2eLoadTest {
protected:
    void SetUp() override {
        E2eLoadTest::SetUp();
        if (HasFatalFailure()) return;
        // The program-wide icons and image cache as the application makes them.
        m_icons = std::make_unique<CIconSet>();
        Services().icons = m_icons.get();
        m_cache = std::make_unique<CQorImgCache>(10);
        Services().imgCache = m_cache.get();
        CImageFetchQueue::SetMaxLoads(4);
    }
    void TearDown() override {
        // Held pictures go on, so that no load waits for the gate while the frame closes.
        m_peer.Release();
        E2eLoadTest::TearDown();
        m_peer.Stop();
        Services().imgCache = nullptr;
        m_cache.reset();
        Services().icons = nullptr;
        m_icons.reset();
        CImageFetchQueue::SetMaxLoads(4);
    }
    // The view's client area as the screen shows it.
    std::vector<unsigned long> ViewPixels() {
        m_view->Refresh();
        m_view->Update();
        PumpFor(20);
        const wxPoint at = m_view->ClientToScreen(wxPoint(0, 0));
        const wxSize size = m_view->GetClientSize();
        return testsupport::RootPixels(at.x, at.y, size.x, size.y);
    }
    // What a paint of the view draws, through the recording painter.
    std::vector<std::string> PaintLines() {
        RecordingPainter painter;
        const wxSize size = m_view->GetClientSize();
        m_view->Core().Paint(painter, QorRect{0, 0, size.x, size.y}, QorRect{0, 0, size.x, size.y});
        return painter.Lines();
    }
    // The ids of the picture elements the parser made.
    std::vector<ImageId> PictureIds() {
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        std::vector<ImageId> ids;
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e->m_props.IsImage()) ids.push_back(static_cast<ImageId>(e->m_props.Id()));
        }
        return ids;
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<CIconSet> m_icons;
    std::unique_ptr<CQorImgCache> m_cache;
    testsupport::ImagePeer m_peer;
};

TEST_F(E2eImagesTest, APageOfGifsShowsPlaceholdersFirstThenThePictures) {
    const std::string page =
        "<html><body><p>Bilder <img src=a.gif border=0> <img src=b.gif border=0> "
        "<img src=c.gif border=0 width=50 height=20> Ende</p></body></html>";
    m_peer.Add("/gifs.html", {"text/html", page});
    m_peer.Add("/a.gif", {"image/gif", SolidGif(40, 30, kMagenta), true});
    m_peer.Add("/b.gif", {"image/gif", SolidGif(30, 30, kCyan), true});
    m_peer.Add("/c.gif", {"image/gif", SolidGif(10, 10, kOrange), true});
    const unsigned long placeholder = MainColour(*m_icons->GetIcon(CIconSet::kPlaceholder));
    TypeUrl(m_peer.Url("/gifs.html"));

    // The pictures are on their way (their first bytes have come): the placeholders stand in.
    std::vector<unsigned long> pixels;
    const bool placeholders = PumpUntil([&] {
        if (m_peer.Requests().size() < 4 || m_view->Core().Images().RecordCount() < 3) return false;
        pixels = ViewPixels();
        return CountColour(pixels, placeholder) >= 100;
    });
    ASSERT_TRUE(placeholders) << m_peer.Requests().size() << " requests, "
                              << m_view->Core().Images().RecordCount() << " records, "
                              << CountColour(pixels, placeholder) << " placeholder pixels; status "
                              << PaneTexts();
    EXPECT_EQ(
        CountColour(pixels, kMagenta) + CountColour(pixels, kCyan) + CountColour(pixels, kOrange),
        0);

    m_peer.Release();
    const bool pictures = PumpUntil([&] {
        pixels = ViewPixels();
        return CountColour(pixels, kMagenta) >= Area(40, 30) &&
               CountColour(pixels, kCyan) >= Area(30, 30) &&
               CountColour(pixels, kOrange) >= Area(50, 20) &&
               CountColour(pixels, placeholder) == 0;
    });
    EXPECT_TRUE(pictures) << CountColour(pixels, kMagenta) << " magenta, "
                          << CountColour(pixels, kCyan) << " cyan, " << CountColour(pixels, kOrange)
                          << " orange, " << CountColour(pixels, placeholder)
                          << " placeholder pixels; status " << PaneTexts();
    // The pictures came from one load each and are in the image cache now.
    for (const char* path : {"/a.gif", "/b.gif", "/c.gif"}) {
        EXPECT_EQ(m_peer.Requested(path), 1) << path;
        DibPtr dib;
        EXPECT_TRUE(m_cache->Lookup(m_peer.Url(path), &dib)) << path;
    }
}

TEST_F(E2eImagesTest, ABrokenGifShowsItsAltTextAndTheDecodersText) {
    // A screen descriptor and a colour table, and then the data end.
    std::string broken = SolidGif(16, 16, kMagenta).substr(0, 19);
    m_peer.Add(
        "/broken.html",
        {"text/html", "<p>Vorher <img src=broken.gif border=0 alt=\"Kaputtes Bild\"> nachher</p>"});
    m_peer.Add("/broken.gif", {"image/gif", broken});
    // The loader's blank may follow the decoder's text at once: the texts are noted as they go
    // to the status line.
    std::vector<std::string> texts;
    CFrameHubHooks& hooks = m_frame->GetHub()->Hooks();
    hooks.statusText = [&texts, frame = m_frame->FrameHandle()](const std::string& text) {
        texts.push_back(text);
        platform::MessageBus::Instance().Send(frame, WM_QOR_DRAWSTATUSLINE, 1,
                                              reinterpret_cast<platform::LParam>(text.c_str()));
    };
    TypeUrl(m_peer.Url("/broken.html"));
    std::vector<std::string> lines;
    const bool alt = PumpUntil([&] {
        lines = PaintLines();
        return HasLine(lines, "\"Kaputtes Bild\"") && !texts.empty();
    });
    hooks.statusText = nullptr;
    // The text as the string table has it, placeholder included.
    EXPECT_EQ(texts, (std::vector<std::string>{"Unerwartetes Dateiende bei %s"}));
    EXPECT_TRUE(alt) << "status " << PaneTexts() << "; requests " << m_peer.Requests().size()
                     << ", records " << m_view->Core().Images().RecordCount() << ", "
                     << lines.size() << " lines drawn";
    // The placeholder is drawn under the text and cached for the URL.
    EXPECT_TRUE(HasLine(lines, "StretchImage dib 34x34x8")) << lines.size() << " lines";
    DibPtr cached;
    ASSERT_TRUE(m_cache->Lookup(m_peer.Url("/broken.gif"), &cached));
    EXPECT_TRUE(m_icons->IsBuiltin(cached.get()));
}

TEST_F(E2eImagesTest, ATypedGifUrlShowsTheImagePage) {
    m_peer.Add("/pic.gif", {"image/gif", SolidGif(40, 30, kMagenta)});
    const std::string url = m_peer.Url("/pic.gif");
    TypeUrl(url);
    const std::string imagePage =
        "<TITLE>Img: " + url + "</TITLE>\n<IMG src=\"" + url + "\"><P clear=all> ";
    ASSERT_TRUE(PumpUntil([&] { return DocumentHolds(imagePage); }))
        << "held " << m_doc->GetLength() << " bytes; status " << PaneTexts();
    std::vector<unsigned long> pixels;
    // The page's IMG has the default border of 1: the whole picture shows inside its frame.
    const bool shown = PumpUntil([&] {
        pixels = ViewPixels();
        return CountColour(pixels, kMagenta) == 40 * 30;
    });
    EXPECT_TRUE(shown) << CountColour(pixels, kMagenta) << " magenta pixels; status "
                       << PaneTexts();
}

// The pop-up menu's commands on a picture of the page: saved as a Windows bitmap file at the
// screen's depth under the name the URL proposes, and fetched again with its own id.
TEST_F(E2eImagesTest, TheImageMenuSavesAndReloadsAPicture) {
    m_peer.Add("/menu.html", {"text/html", "<p>Bild <img src=pic.gif border=0></p>"});
    m_peer.Add("/pic.gif", {"image/gif", SolidGif(40, 30, kMagenta)});
    TypeUrl(m_peer.Url("/menu.html"));
    std::vector<ImageId> ids;
    ASSERT_TRUE(PumpUntil([&] {
        ids = PictureIds();
        return ids.size() == 1 && m_view->Core().Images().HasImage(ids[0]);
    })) << "status "
        << PaneTexts();

    // Without a pop-up image the commands do nothing.
    std::vector<std::string> proposed;
    const std::string path = (m_dir / "saved.bmp").string();
    m_view->SetSavePathPrompt([&](const std::string& name) {
        proposed.push_back(name);
        return path;
    });
    m_view->OnImageCommand(CQorHtmlView::kCmdImageSave);
    EXPECT_TRUE(proposed.empty());

    m_view->SetPopupImage(ids[0]);
    m_view->OnImageCommand(CQorHtmlView::kCmdImageSave);
    EXPECT_EQ(proposed, (std::vector<std::string>{"pic.gif"}));
    EXPECT_EQ(m_view->GetPopupImage(), 0u);
    const std::string bmp = ReadFile(path);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // 24 bits on this screen: the pixels follow the two headers at once; rows of 120 bytes.
    EXPECT_EQ(static_cast<unsigned char>(bmp[10]), 54);
    EXPECT_EQ(bmp.size(), 54u + 120u * 30u);

    m_view->SetPopupImage(ids[0]);
    m_view->OnImageCommand(CQorHtmlView::kCmdImageReload);
    EXPECT_EQ(m_view->GetPopupImage(), ids[0]);
    const bool again = PumpUntil([&] {
        return m_peer.Requested("/pic.gif") == 2 && m_view->Core().Images().HasImage(ids[0]);
    });
    EXPECT_TRUE(again) << m_peer.Requested("/pic.gif") << " requests of the picture; status "
                       << PaneTexts();
}

TEST_F(E2eImagesTest, AnIconEntityDrawsItsIcon) {
    m_peer.Add("/icon.html", {"text/html", "<p>Ordner &folder; hier</p>"});
    TypeUrl(m_peer.Url("/icon.html"));
    const unsigned long folder = MainColour(*m_icons->GetIcon(10));
    std::vector<std::string> lines;
    std::vector<unsigned long> pixels;
    const bool drawn = PumpUntil([&] {
        lines = PaintLines();
        if (!HasLine(lines, "StretchImage dib 24x24x8 masked")) return false;
        pixels = ViewPixels();
        return CountColour(pixels, folder) >= 20;
    });
    EXPECT_TRUE(drawn) << lines.size() << " lines, " << CountColour(pixels, folder)
                       << " pixels of the icon's colour; status " << PaneTexts();
}

TEST_F(E2eImagesTest, AtMostMaxSocketsPictureLoadsRunAtOnce) {
    constexpr int kPictures = 8;
    CImageFetchQueue::SetMaxLoads(2);
    std::string page = "<p>Viele";
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "/p" + std::to_string(i) + ".gif";
        page += " <img src=" + name.substr(1) + " border=0>";
        // Each answer takes a while, so that loads that were allowed to overlap would.
        testsupport::ImagePeer::File gif{"image/gif", SolidGif(12, 12, kCyan)};
        gif.delayMs = 150;
        m_peer.Add(name, gif);
    }
    m_peer.Add("/many.html", {"text/html", page + "</p>"});
    TypeUrl(m_peer.Url("/many.html"));
    const bool all = PumpUntil(
        [&] {
            if (m_peer.PicturesServed() < kPictures) return false;
            const std::vector<ImageId> ids = PictureIds();
            if (ids.size() != kPictures) return false;
            for (ImageId id : ids)
                if (!m_view->Core().Images().HasImage(id)) return false;
            return true;
        },
        30000);
    EXPECT_TRUE(all) << m_peer.PicturesServed() << " of " << kPictures
                     << " pictures served; status " << PaneTexts();
    EXPECT_LE(m_peer.MostPicturesAtOnce(), 2);
    EXPECT_GE(m_peer.MostPicturesAtOnce(), 1);
    for (int i = 0; i < kPictures; ++i)
        EXPECT_EQ(m_peer.Requested("/p" + std::to_string(i) + ".gif"), 1) << i;
}

// A picture whose load ends without any data is never converted: the frame's timer starts the
// pictures queued behind it. One load at a time; the newest queued picture is taken first.
TEST_F(E2eImagesTest, APictureThatFetchesNothingDoesNotHoldUpTheRest) {
    CImageFetchQueue::SetMaxLoads(1);
    m_peer.Add("/stall.html", {"text/html",
                               "<p><img src=slow.gif border=0> <img src=ok.gif border=0> "
                               "<img src=\"news://nowhere/no.gif\" border=0></p>"});
    m_peer.Add("/slow.gif", {"image/gif", SolidGif(20, 20, kCyan), true});
    m_peer.Add("/ok.gif", {"image/gif", SolidGif(20, 20, kMagenta)});
    TypeUrl(m_peer.Url("/stall.html"));
    ASSERT_TRUE(PumpUntil([&] { return m_peer.Requested("/slow.gif") == 1 && ParserIdle(); }))
        << "status " << PaneTexts();
    // The held picture's conversion starts the news picture, which fails at once.
    m_peer.Release();
    const bool loaded = PumpUntil([&] { return m_peer.Requested("/ok.gif") == 1; }, 15000);
    EXPECT_TRUE(loaded) << "requests:" <<
        [&] {
            std::string all;
            for (const std::string& r : m_peer.Requests()) all += " " + r;
            return all;
        }() << "; message boxes "
                        << m_messageBoxes.size();
}

// The real program twice with one settings directory: the first run fetches a picture and keeps
// it in the image cache's file at exit; the second, with the server gone, shows it from there.
TEST(E2eImageCacheRunTest, ASecondRunShowsThePicturesFromTheImageCache) {
    const fs::path home =
        fs::temp_directory_path() / ("qornet-e2e-imgcache-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    auto peer = std::make_unique<testsupport::ImagePeer>();
    peer->Add("/m.gif", {"image/gif", SolidGif(40, 30, kMagenta)});
    const fs::path page = home / "page.html";
    std::ofstream(page) << "<p>Aus dem Cache <img src=\"" << peer->Url("/m.gif")
                        << "\" border=0> Ende</p>";
    const std::string url = "file://" + page.string();

    // Runs the program on the page until it closes itself, watching the screen meanwhile.
    auto runAndWatch = [&](const char* name, int autoCloseMs, int* seenPixels) {
        testsupport::ProgramRun result;
        std::thread run([&] {
            result = testsupport::RunProgram(QORNET_BINARY, {url}, home,
                                             home / (std::string(name) + ".err"), autoCloseMs, 60);
        });
        const auto deadline = Clock::now() + std::chrono::milliseconds(autoCloseMs);
        *seenPixels = 0;
        while (Clock::now() < deadline && *seenPixels < Area(40, 30)) {
            *seenPixels = std::max(*seenPixels, CountColour(testsupport::ScreenPixels(), kMagenta));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        run.join();
        return result;
    };
    int seen = 0;
    const testsupport::ProgramRun first = runAndWatch("first", 12000, &seen);
    EXPECT_TRUE(first.ExitedCleanly()) << first.err;
    EXPECT_GE(seen, Area(40, 30)) << "the first run never showed the picture";
    EXPECT_EQ(peer->Requested("/m.gif"), 1);
    ASSERT_TRUE(fs::exists(home / "qorcaimg.qor")) << first.err;

    peer.reset();
    const testsupport::ProgramRun second = runAndWatch("second", 8000, &seen);
    EXPECT_TRUE(second.ExitedCleanly()) << second.err;
    EXPECT_GE(seen, Area(40, 30)) << "the second run did not show the cached picture";
    std::error_code ec;
    fs::remove_all(home, ec);
}

// --- Document-level tags, lists and blocks ---------------------------------------------------

// Pixels whose every channel is at least (light) or below (dark) the bound: the edges of
// smoothed text are mixed with the background.
int CountLight(const std::vector<unsigned long>& pixels, unsigned bound) {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [bound](unsigned long c) {
        return (c >> 16 & 0xFF) >= bound && (c >> 8 & 0xFF) >= bound && (c & 0xFF) >= bound;
    }));
}
bool IsDark(unsigned long c, unsigned bound) {
    return (c >> 16 & 0xFF) < bound && (c >> 8 & 0xFF) < bound && (c & 0xFF) < bound;
}

class E2ePageTest : public E2eImagesTest {
protected:
    // Shows the page and waits until it is parsed and laid out.
    void ShowPage(const std::string& path, const std::string& html) {
        m_peer.Add(path, {"text/html", html});
        TypeUrl(m_peer.Url(path));
        ASSERT_TRUE(PumpUntil([&] {
            return DocumentHolds(html) && ParserIdle() && !LaidOutTexts().empty() &&
                   m_view->Core().IdleEvent().IsSet();
        })) << "the page "
            << path << " was not shown; status " << PaneTexts();
    }
    // The laid-out rectangle of the first element whose text is exactly the text.
    QorRect RectOf(const std::string& text) {
        for (const PlacedWord& w : LaidOutWords())
            if (w.text == text) return w.rect;
        return QorRect{};
    }
};

TEST_F(E2ePageTest, TheTitleGoesToTheCaptionAndTheHistoryNotIntoThePage) {
    ShowPage("/titled.html",
             "<HTML><HEAD><TITLE>Titel</TITLE></HEAD><BODY>Seite mit Text</BODY></HTML>");
    ASSERT_TRUE(PumpUntil([&] {
        return platform::FromWx(m_frame->GetTitle()).find("'Titel'") != std::string::npos;
    })) << "caption "
        << platform::FromWx(m_frame->GetTitle());
    EXPECT_EQ(m_doc->GetTitle(), "'Titel'");
    EXPECT_EQ(LaidOutTexts(), (std::vector<std::string>{"Seite", "mit", "Text"}));
    std::string recorded;
    for (const CHistoryEntry& e : m_history->Entries())
        if (e.m_url == m_peer.Url("/titled.html")) recorded = e.m_title;
    EXPECT_EQ(recorded, "'Titel'");
}

TEST_F(E2ePageTest, BodyColoursPaintTheViewRedWithWhiteText) {
    ShowPage("/red.html",
             "<BODY BGCOLOR=#FF0000 TEXT=#FFFFFF>WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW</BODY>");
    std::vector<unsigned long> pixels;
    const bool painted = PumpUntil([&] {
        pixels = ViewPixels();
        return CountColour(pixels, 0xFF0000) > static_cast<int>(pixels.size()) / 2 &&
               CountLight(pixels, 0xC0) >= 100;
    });
    EXPECT_TRUE(painted) << CountColour(pixels, 0xFF0000) << " red and " << CountLight(pixels, 0xC0)
                         << " white of " << pixels.size() << " pixels";
    // The link colours stay as configured.
    EXPECT_EQ(m_view->Core().LinkColorInUse(), m_view->Core().LinkColor());
}

TEST_F(E2ePageTest, BulletsAreDrawnShapesInTheOutdent) {
    ShowPage("/list.html", "<UL><LI>eins<UL><LI>zwei</UL></UL>");
    const QorRect eins = RectOf("eins");
    ASSERT_FALSE(eins.IsEmpty()) << "no item text laid out";
    std::vector<QorRect> bullets;
    for (const PlacedWord& w : LaidOutWords())
        if (w.text == "l" || w.text == "m") bullets.push_back(w.rect);
    ASSERT_EQ(bullets.size(), 2u);
    // The bullet hangs left of its text.
    EXPECT_LT(bullets[0].right, eins.left + 1);
    const std::vector<unsigned long> pixels = ViewPixels();
    const wxSize size = m_view->GetClientSize();
    for (const QorRect& b : bullets) {
        int ink = 0;
        for (int y = std::max(0, b.top); y < std::min(size.y, b.bottom); ++y)
            for (int x = std::max(0, b.left); x < std::min(size.x, b.right); ++x)
                if (IsDark(pixels[static_cast<std::size_t>(y * size.x + x)], 0x60)) ++ink;
        EXPECT_GE(ink, 4) << "bullet at " << b.left << "," << b.top << " holds no drawn shape";
    }
}

TEST_F(E2ePageTest, ARelativeLinkUnderBaseRequestsTheBasesPath) {
    m_peer.Add("/other/next.html", {"text/html", "<P>Weiter"});
    ShowPage("/based.html",
             "<BASE HREF=\"" + m_peer.Url("/other/") + "\"><A HREF=next.html>Link</A>");
    ASSERT_TRUE(PumpUntil([&] { return m_doc->GetUrl() == m_peer.Url("/other/"); }))
        << "the document's URL is " << m_doc->GetUrl();
    m_view->FollowLink("next.html");
    EXPECT_TRUE(PumpUntil([&] { return m_peer.Requested("/other/next.html") == 1; }))
        << "requests: " << m_peer.Requests().size();
}

TEST_F(E2ePageTest, AMetaRefreshLoadsItsTargetWhenUseMetaTagIsOn) {
    WriteProfileInt(kSettingsSection, "UseMetaTag", 1);
    m_peer.Add("/target.html", {"text/html", "<P>Ziel"});
    ShowPage("/refresh.html", "<META HTTP-EQUIV=Refresh CONTENT=\"1; URL=" +
                                  m_peer.Url("/target.html") + "\"><P>Gleich geht es weiter");
    EXPECT_TRUE(PumpUntil([&] { return m_peer.Requested("/target.html") == 1; }))
        << "requests: " << m_peer.Requests().size();
}

TEST_F(E2ePageTest, ABackgroundPictureTilesBehindTheText) {
    m_peer.Add("/bg.gif", {"image/gif", SolidGif(16, 16, kMagenta)});
    ShowPage("/tiled.html", "<BODY BACKGROUND=bg.gif>Text auf dem Muster");
    std::vector<unsigned long> pixels;
    const bool tiled = PumpUntil([&] {
        pixels = ViewPixels();
        return CountColour(pixels, kMagenta) > static_cast<int>(pixels.size()) * 3 / 4;
    });
    EXPECT_TRUE(tiled) << CountColour(pixels, kMagenta) << " magenta of " << pixels.size()
                       << " pixels; requests " << m_peer.Requested("/bg.gif");
}

}  // namespace

// --- Style sheets, ISINDEX and LINK ----------------------------------------------------------

// Pixels near the sheet's dark blue (0, 0, 128); smoothed edges are mixed with the background.
int CountDarkBlue(const std::vector<unsigned long>& pixels) {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](unsigned long c) {
        const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r < 0x30 && g < 0x30 && b >= 0x60 && b <= 0xA0;
    }));
}

TEST_F(E2ePageTest, AStyleLineColoursTheHeadingsDarkBlue) {
    const std::string heads = "<H1>WWWWWWWW WWWWWWWW</H1><H2>WWWWWWWW WWWWWWWW</H2>";
    ShowPage("/plain.html", heads);
    std::vector<unsigned long> pixels = ViewPixels();
    EXPECT_LT(CountDarkBlue(pixels), 10) << "dark blue without a sheet";

    ShowPage("/styled.html", "<STYLE>\nH1, H2: text-color=dark-blue\n</STYLE>" + heads);
    const bool blue = PumpUntil([&] {
        pixels = ViewPixels();
        return CountDarkBlue(pixels) >= 400;
    });
    EXPECT_TRUE(blue) << CountDarkBlue(pixels) << " dark blue of " << pixels.size() << " pixels";
}

TEST_F(E2ePageTest, IsIndexShowsTheSearchBarWhoseEnterRequestsTheEncodedText) {
    m_peer.Add("/find.html?a+b%26c", {"text/html", "<P>Gefunden"});
    ShowPage("/find.html", "<ISINDEX>Suche hier");
    CSearchBar* search = m_frame->GetSearchBar();
    ASSERT_TRUE(PumpUntil([&] { return search->IsShown(); })) << "no search bar";
    EXPECT_EQ(search->GetPrompt(), "Suchen: ");
    EXPECT_EQ(search->GetSearchUrl(), m_peer.Url("/find.html"));
    search->GetEdit()->ChangeValue("a b&c");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, search->GetEdit()->GetId());
    search->GetEdit()->ProcessWindowEvent(enter);
    EXPECT_TRUE(PumpUntil([&] { return m_peer.Requested("/find.html?a+b%26c") == 1; }))
        << "requests: " << m_peer.Requests().size();
}

TEST_F(E2ePageTest, ALinkRelationFillsItsButtonWhichRequestsTheTarget) {
    m_peer.Add("/next.html", {"text/html", "<P>Weiter"});
    // The button keeps the HREF as written; the document resolves it when it loads.
    ShowPage("/dir/linked.html",
             "<LINK REL=Next HREF=../next.html><LINK REL=stylesheet HREF=s.css>Text auf der Seite");
    CHtmlToolBar* links = m_frame->GetHtmlToolBar();
    ASSERT_TRUE(PumpUntil([&] { return links->IsShown(); })) << "no link tool bar";
    EXPECT_EQ(links->GetLinkUrl(242), "../next.html");
    wxWindow* next = links->GetButton(242);
    ASSERT_NE(next, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, 242);
    click.SetEventObject(next);
    next->ProcessWindowEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return m_peer.Requested("/next.html") == 1; }))
        << "requests: " << m_peer.Requests().size();
}
