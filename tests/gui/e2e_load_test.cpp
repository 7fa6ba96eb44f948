// The whole browser against a real web server on 127.0.0.1: an address typed into the URL field
// is fetched by the document's loader (sockets serviced by the wx timer), the status line and the
// caption follow the load, the document ends up holding the page's bytes and the view lays out its
// words; a refused connection and a binary body take their own ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "app/html_view.h"
#include "app/main_frame.h"
#include "app/progress_status_bar.h"
#include "app/url_tool_bar.h"
#include "app/wx_font_service.h"
#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "net/doc_loader.h"
#include "parser/html_parser.h"
#include "platform/async_socket.h"
#include "platform/message_bus.h"
#include "platform/wx/socket_service.h"
#include "platform/wx/ui_bridge.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"
#include "tests/shell/loader_test_support.h"
#include "ui/history_list.h"
#include "ui/temp_file_list.h"
#include "ui/viewer_table.h"
#include "view/html_view_core.h"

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
        const std::string pane = m_frame->GetProgressStatusBar()->GetStatusText1252();
        if (m_paneTexts.empty() || m_paneTexts.back() != pane) m_paneTexts.push_back(pane);
        const std::string title = platform::FromWx(m_frame->GetTitle());
        if (m_titles.empty() || m_titles.back() != title) m_titles.push_back(title);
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

    std::vector<std::string> m_paneTexts;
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

}  // namespace
