// The document loader against a scripted HTTP peer on 127.0.0.1 and a fake main frame: response
// fixtures split at every byte, the request lines (direct, proxy, gopher, POST in pieces),
// redirections, file URLs, unsupported schemes and socket errors, the pool and its sweep, and a
// start while busy. Loads here carry no document; documents are in loader_document_test.cpp.
#include "net/doc_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>

#include "base/no_proxy_list.h"
#include "base/settings.h"
#include "tests/shell/loader_test_support.h"

using namespace loadertest;

namespace {

// Gives every test a fresh settings directory, a fake frame and hooks that only record. Loaders
// reach the frame through Services(), so tests read results from m_frame and the three recording
// members instead of from return values alone.
class DocLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        // mkdtemp replaces the X characters in place, which is why the template is a local array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qor_loader_XXXXXX";
        m_dir = mkdtemp(tmpl);
        SetProfilePathForTests(m_dir + "/qornet.INI");
        Services().frame = &m_frame;
        Services().noProxyList = nullptr;
        // Starts from default hooks, so nothing set elsewhere in the same process takes part; the
        // three set below are the only ones these tests rely on.
        LoaderHooks() = CLoaderHooks{};
        LoaderHooks().beep = [this] { ++m_beeps; };
        LoaderHooks().messageBox = [this](const std::string& t) { m_boxes.push_back(t); };
        LoaderHooks().addHistory = [this](const std::string& url, const std::string&) {
            m_history.push_back(url);
        };
    }
    // Messages still queued are run while the frame exists. After that the global pointers and
    // hooks are reset, because the hooks capture this fixture and would otherwise outlive it.
    void TearDown() override {
        PumpFor(20);
        Services().frame = nullptr;
        Services().noProxyList = nullptr;
        LoaderHooks() = CLoaderHooks{};
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string Url(const HttpPeer& peer, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(peer.Port()) + path;
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Counts all deliveries since the list was last cleared, so a test with several loads must
    // clear it between them or ask for a higher n. False means that the wait ran out.
    bool Delivered(std::size_t n = 1) {
        return PumpUntil([&] { return m_frame.m_deliveries.size() >= n; });
    }

    std::string m_dir;
    FakeFrame m_frame;
    int m_beeps = 0;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_history;
};

// One response and what the loader must make of it. The expected header stops before the line end
// that closes its last line, and an empty header means that the whole response is body.
struct Fixture {
    const char* name;
    std::string response;
    bool holdOpen;  // the load must end by its length, not by the close
    std::string body;
    std::string header;
    std::string contentType;
};

TEST_F(DocLoaderTest, ResponsesSplitAtEveryByteDeliverTheSameBody) {
    // Expectations that are easy to miss: a length of 0 or below counts as no length, so the body
    // runs to the close. Mixed line ends come out as LF alone, while uniform ones stay as sent.
    // X-Content-Type must not be taken for Content-Type. The binary body is built with an explicit
    // size, since a plain literal would stop at its first zero byte.
    const Fixture fixtures[] = {
        {"length", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nHello",
         true, "Hello", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5",
         "text/html"},
        {"LF line ends", "HTTP/1.0 200 OK\nContent-Type: text/html\nContent-Length: 5\n\nHello",
         true, "Hello", "HTTP/1.0 200 OK\nContent-Type: text/html\nContent-Length: 5", "text/html"},
        {"mixed line ends", "HTTP/1.0 200 OK\r\nServer: x\r\n\nBody", false, "Body",
         "HTTP/1.0 200 OK\nServer: x", ""},
        {"no status line", "<HTML>\n<HEAD><TITLE>T</TITLE></HEAD></HTML>", false,
         "<HTML>\n<HEAD><TITLE>T</TITLE></HEAD></HTML>", "", ""},
        {"no marker", "<HTML>Hi</HTML>", false, "<HTML>Hi</HTML>", "", ""},
        {"length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nuntil close", false,
         "until close", "HTTP/1.0 200 OK\r\nContent-Length: 0", ""},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nuntil close", false,
         "until close", "HTTP/1.0 200 OK\r\nContent-Length: -3", ""},
        {"binary",
         std::string("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Length: 6\r\n\r\n") +
             std::string("\x00\x01\x02\x03\xff\x7f", 6),
         true, std::string("\x00\x01\x02\x03\xff\x7f", 6),
         "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 6",
         "application/octet-stream"},
        {"names at line starts",
         "HTTP/1.0 200 OK\r\nX-Content-Type: a\r\nContent-Type: b\r\nContent-Length: 2\r\n\r\nok",
         true, "ok", "HTTP/1.0 200 OK\r\nX-Content-Type: a\r\nContent-Type: b\r\nContent-Length: 2",
         "b"},
    };
    for (const Fixture& f : fixtures) {
        // Cut 0 stands for the unsplit response, the others for a break at that position.
        // "<HTML>Hi</HTML>" has 15 bytes and so runs 15 times: once whole and with cuts 1 to 14.
        // Peer and loader are new each time, so no state carries over.
        for (std::size_t cut = 0; cut < f.response.size(); ++cut) {
            Reply reply = cut ? Split(f.response, {cut}, 1) : Split(f.response, {}, 0);
            // Where the peer keeps the connection open, a loader that waited for the close would
            // never deliver, and the wait below would fail.
            reply.close = !f.holdOpen;
            HttpPeer peer(reply);
            m_frame.m_deliveries.clear();
            CQorDocLoader loader;
            ASSERT_EQ(loader.BeginLoad(Url(peer, "/f"), 100), 1);
            ASSERT_TRUE(Delivered()) << f.name << " cut " << cut;
            const Delivery& d = m_frame.m_deliveries[0];
            EXPECT_EQ(d.id, 100);
            EXPECT_EQ(d.data, f.body) << f.name << " cut " << cut;
            EXPECT_EQ(d.header, f.header) << f.name << " cut " << cut;
            EXPECT_EQ(d.contentType, f.contentType) << f.name << " cut " << cut;
            EXPECT_EQ(d.url, Url(peer, "/f"));
            EXPECT_FALSE(loader.IsBusy());
            // The close may reach the loader only after the delivery; this gives a second delivery
            // the chance to show itself.
            PumpFor(2);
            EXPECT_EQ(m_frame.m_deliveries.size(), 1u) << f.name << " delivered twice";
        }
    }
    // Each load has to give back its place in the count. One missed release in the many runs above
    // would leave it above 0.
    EXPECT_EQ(GetActiveLoaderCount(), 0);
}

TEST_F(DocLoaderTest, LengthSmallerThanWhatArrivedTakesAllThatArrived) {
    // The reply is sent without cuts and the connection stays open, so the load has to end
    // although the 20 bytes that came never equal the announced 10.
    Reply reply = Split("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234567890123456789", {});
    reply.close = false;
    HttpPeer peer(reply);
    CQorDocLoader loader;
    loader.BeginLoad(Url(peer, "/"), 100);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].data, "01234567890123456789");
    // The total in the status line follows what arrived, so it reads 20 of 20 and not 20 of 10.
    EXPECT_TRUE(m_frame.HasText("20 Bytes von 20 gelesen"));
    EXPECT_FALSE(m_frame.m_gauges.empty());
}

TEST_F(DocLoaderTest, AHugeContentLengthNeverSizesTheBuffer) {
    // Five bytes never reach the announced length, so only the close can end this load. The number
    // also exceeds 32 bits.
    HttpPeer peer(Split("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\nHello", {}));
    CQorDocLoader loader;
    loader.BeginLoad(Url(peer, "/"), 100);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].data, "Hello");
    ASSERT_TRUE(loader.GetBuffer());
    // Room may be reserved ahead of the data only in limited steps: the 5 bytes received plus one
    // step is the most allowed here.
    EXPECT_LE(loader.GetBuffer()->Capacity(), 5 + CQorDocLoader::kMaxPresizeStep);
}

TEST_F(DocLoaderTest, LargeBodiesArriveWholeInABoundedBuffer) {
    std::string body(3 << 20, '\0');
    // The pattern repeats every 23 bytes, which divides no power of two. A block of 4096 bytes
    // lost, doubled or swapped therefore shifts the letters and shows in the comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    for (bool withLength : {false, true}) {
        std::string head = "HTTP/1.0 200 OK\r\n";
        if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        HttpPeer peer(Split(head + "\r\n" + body, {}));
        m_frame.m_deliveries.clear();
        CQorDocLoader loader;
        loader.BeginLoad(Url(peer, "/big"), 100);
        ASSERT_TRUE(Delivered());
        // Compared inside EXPECT_TRUE, so a failure does not print two bodies of 3 MB.
        EXPECT_TRUE(m_frame.m_deliveries[0].data == body) << withLength;
        ASSERT_TRUE(loader.GetBuffer());
        // With a length the buffer ends at exactly 3145728 bytes. Without one it has to grow by
        // guessing, and may hold at most half as much again, 4718592 bytes.
        if (withLength)
            EXPECT_EQ(loader.GetBuffer()->Capacity(), body.size());
        else
            EXPECT_LT(loader.GetBuffer()->Capacity(), body.size() * 3 / 2 + 1);
    }
}

TEST_F(DocLoaderTest, RequestLinesDirectThroughProxyAndForGopher) {
    Reply ok = Split("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", {});
    // The length ends these loads, so the peer need not close.
    ok.close = false;
    // Set before the GET on purpose: without an address in the settings, a missing From line would
    // prove nothing.
    WriteProfileString("Settings", "email", "me@example.org");

    {  // Direct: path and query, no fragment, no From with a GET.
        HttpPeer peer(ok);
        CQorDocLoader loader;
        loader.BeginLoad(Url(peer, "/dir/page.html?x=1#top"), 0);
        ASSERT_TRUE(Delivered());
        const std::string req = peer.Requests().at(0);
        EXPECT_EQ(req.substr(0, req.find("\r\n")), "GET /dir/page.html?x=1 HTTP/1.0");
        EXPECT_EQ(req.find("From:"), std::string::npos);
        EXPECT_NE(req.find("\r\nUser-Agent: Qornet/1.0.009\r\n"), std::string::npos);
        // The pattern runs into the blank line, so it also requires Accept to be the last header.
        EXPECT_NE(req.find("\r\nAccept: text/html;version=3.0\r\n\r\n"), std::string::npos);
        const std::string port = std::to_string(peer.Port());
        EXPECT_TRUE(m_frame.HasText("Kontakt zum Rechner '127.0.0.1' auf  Port: " + port +
                                    " wird hergestellt"));
        EXPECT_TRUE(m_frame.HasText("Kontakt zum Rechner '127.0.0.1' auf  Port: " + port +
                                    " ist hergestellt"));
        // A load with id 0 is a document load, and its request is kept exactly as it went over the
        // wire.
        EXPECT_EQ(GetLastDocumentRequest(), req);
    }
    m_frame.m_deliveries.clear();
    {  // Through the HTTP proxy: the whole URL, fragment included.
        HttpPeer proxy(ok);
        WriteProfileString("Settings", "Proxy_HTTP", "127.0.0.1");
        WriteProfileInt("Settings", "Proxy_HTTP_Port", proxy.Port());
        CQorDocLoader loader;
        // Names under .invalid never resolve, so a request that arrives at all must have gone to
        // the proxy, and the loader cannot have needed the address of the host itself.
        loader.BeginLoad("http://www.example.invalid/dir/page.html?x=1#top", 100);
        ASSERT_TRUE(Delivered());
        const std::string req = proxy.Requests().at(0);
        EXPECT_EQ(req.substr(0, req.find("\r\n")),
                  "GET http://www.example.invalid/dir/page.html?x=1#top HTTP/1.0");
        EXPECT_EQ(m_frame.m_deliveries[0].url, "http://www.example.invalid/dir/page.html?x=1#top");

        // Listed in the no-proxy list: direct, although the proxy is set.
        HttpPeer direct(ok);
        CQorNoProxyList noProxy("127.0.0.1:" + std::to_string(direct.Port()));
        Services().noProxyList = &noProxy;
        m_frame.m_deliveries.clear();
        loader.BeginLoad(Url(direct, "/listed"), 100);
        ASSERT_TRUE(Delivered());
        EXPECT_EQ(direct.Requests().at(0).substr(0, 22), "GET /listed HTTP/1.0\r\n");
        // The count is still that of the load before, so the listed request did not pass through
        // the proxy as well.
        EXPECT_EQ(proxy.Requests().size(), 1u);
        // The list is a local object, so the global pointer has to be dropped before the block
        // ends.
        Services().noProxyList = nullptr;
        WriteProfileString("Settings", "Proxy_HTTP", "");
    }
    m_frame.m_deliveries.clear();
    {  // Gopher only through its proxy, with the whole URL and the Accept lines.
        HttpPeer proxy(ok);
        WriteProfileString("Settings", "Proxy_Gopher", "127.0.0.1");
        WriteProfileInt("Settings", "Proxy_Gopher_Port", proxy.Port());
        CQorDocLoader loader;
        loader.BeginLoad("gopher://gopher.example.invalid/1/", 100);
        ASSERT_TRUE(Delivered());
        const std::string req = proxy.Requests().at(0);
        EXPECT_EQ(req.substr(0, req.find("\r\n")),
                  "GET gopher://gopher.example.invalid/1/ HTTP/1.0");
        EXPECT_NE(req.find("Accept: image/gif, image/xbm, image/jpg, image/fig, image/png\r\n"),
                  std::string::npos);
        // The connected text names the URL's host for gopher.
        EXPECT_TRUE(m_frame.HasText(
            "Kontakt zum Rechner 'gopher.example.invalid' auf  Port: 80 ist hergestellt"));
    }
}

TEST_F(DocLoaderTest, PostSendsHeadBodyAndCrLfInPiecesContinuedByTheFrame) {
    // Large enough that the body is not sent in a single piece; the & signs only make it look like
    // form data.
    std::string body(10240, 'x');
    for (std::size_t i = 0; i < body.size(); i += 100) body[i] = '&';
    WriteProfileString("Settings", "email", "me@example.org");
    Reply ok = Split("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone", {});
    ok.close = false;
    HttpPeer peer(ok);
    CQorDocLoader loader;
    ASSERT_EQ(loader.StartPost(Url(peer, "/cgi"), "application/x-www-form-urlencoded", body.data(),
                               body.size(), nullptr, nullptr),
              1);
    ASSERT_TRUE(Delivered());
    const std::string req = peer.Requests().at(0);
    // Steps over the four bytes of the blank line, so headEnd is the offset of the first body
    // byte.
    const std::size_t headEnd = req.find("\r\n\r\n") + 4;
    EXPECT_EQ(req.substr(0, 22), "POST /cgi HTTP/1.0\r\nDa");
    EXPECT_NE(req.find("\r\nFrom: me@example.org\r\n"), std::string::npos);
    EXPECT_NE(req.find("\r\nContent-type: application/x-www-form-urlencoded\r\n"
                       "Content-length: 10240\r\n\r\n"),
              std::string::npos);
    // The CRLF behind the body is not part of the announced length: the head says 10240, while
    // 10242 bytes follow it.
    EXPECT_EQ(req.size(), headEnd + body.size() + 2);
    EXPECT_TRUE(req.substr(headEnd) == body + "\r\n");
    // Each further piece is triggered by a message posted through the frame. Fewer than two would
    // mean that the body went out without being continued that way.
    EXPECT_GE(m_frame.m_sendPosts, 2);
    // A post enters the history once and puts its URL into the address field, with no document
    // involved.
    EXPECT_EQ(m_history, std::vector<std::string>{Url(peer, "/cgi")});
    EXPECT_EQ(m_frame.m_urlField, Url(peer, "/cgi"));
    EXPECT_EQ(m_frame.m_deliveries[0].data, "done");
}

// The wire gets the body; the kept copy of the request shows the masked one in its place.
TEST_F(DocLoaderTest, APostsKeptCopyShowsTheShownBodyAndTheWireTheRealOne) {
    // An empty shown body stands for "nothing to hide", so the copy then carries the body as sent.
    struct Case {
        const char* what;
        std::string shown;
        std::string copyTail;
    } cases[] = {
        {"masked", "user=me&pw=********", "\r\n\r\nuser=me&pw=********\r\n"},
        {"none given: the body itself", "", "\r\n\r\nuser=me&pw=s3cret\r\n"},
    };
    for (const Case& c : cases) {
        const std::string body = "user=me&pw=s3cret";
        Reply ok = Split("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", {});
        HttpPeer peer(ok);
        CQorDocLoader loader;
        ASSERT_EQ(loader.StartPost(Url(peer, "/login"), "application/x-www-form-urlencoded",
                                   body.data(), body.size(), nullptr, nullptr, c.shown),
                  1)
            << c.what;
        ASSERT_TRUE(Delivered()) << c.what;
        const std::string req = peer.Requests().at(0);
        // Everything behind the head is compared from the end of the request: the real 17 bytes
        // and the closing CRLF.
        EXPECT_EQ(req.substr(req.size() - body.size() - 2), body + "\r\n") << c.what;
        // The length counts the real body, 17 bytes, and not the masked one, which has 19.
        EXPECT_NE(req.find("Content-length: 17\r\n"), std::string::npos) << c.what;
        const std::string& copy = GetLastDocumentRequest();
        ASSERT_GE(copy.size(), c.copyTail.size()) << c.what;
        EXPECT_EQ(copy.substr(copy.size() - c.copyTail.size()), c.copyTail) << c.what;
        // Only the body is exchanged in the copy. Its head stays that of the wire, so beside the
        // masked 19 characters it still says 17.
        EXPECT_EQ(copy.substr(0, copy.find("\r\n\r\n")), req.substr(0, req.find("\r\n\r\n")))
            << c.what;
        m_frame.m_deliveries.clear();
    }
}

TEST_F(DocLoaderTest, AStaleSendMessageFindsNothing) {
    // Takes the request and answers nothing, so the loader is still busy when the stale messages
    // arrive.
    HttpPeer peer(Reply{{}, 0, false, false, true});
    CQorDocLoader loader;
    loader.BeginLoad(Url(peer, "/"), 100);
    ASSERT_TRUE(PumpUntil([&] { return peer.Requests().size() == 1; }));
    // A serial of another load (or a deleted loader) does nothing.
    CQorDocLoader::OnSocketSendMessage(12345, reinterpret_cast<platform::LParam>(&loader));
    auto* gone = new CQorDocLoader;
    // The address is used below only as a message parameter. The handler has to find out that no
    // loader lives there before it touches it, since a queued message can outlast its loader.
    delete gone;
    CQorDocLoader::OnSocketSendMessage(1, reinterpret_cast<platform::LParam>(gone));
    EXPECT_TRUE(loader.IsBusy());
}

TEST_F(DocLoaderTest, AHardSendErrorEndsTheChainAndTheLoad) {
    Reply reset;
    reset.reset = true;
    HttpPeer peer(reset);
    // 4 MB cannot be handed over at once, so the peer's reset hits while pieces are still being
    // sent.
    const std::string body(4 << 20, 'y');
    CQorDocLoader loader;
    loader.StartPost(Url(peer, "/up"), "text/plain", body.data(), body.size(), nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !loader.IsBusy(); }));
    // Noted once the loader is idle. If the error did not break the chain, the pumping below would
    // raise the count with every further piece.
    const int posts = m_frame.m_sendPosts;
    PumpFor(50);
    EXPECT_EQ(m_frame.m_sendPosts, posts);
    // An upper bound on the pieces, so an ending reached only after working through the whole body
    // in small steps does not pass.
    EXPECT_LT(posts, 1024);
    EXPECT_EQ(GetActiveLoaderCount(), 0);
    EXPECT_GE(m_beeps, 1);
}

TEST_F(DocLoaderTest, UnsupportedSchemesAreRefusedAndDeliverNothing) {
    CQorDocLoader loader;
    // Refused inside the call itself: the result is 0 and the box has already been shown, with no
    // pumping in between.
    EXPECT_EQ(loader.BeginLoad("news:comp.infosystems.www", 0), 0);
    // The fresh profile names no proxy for ftp, and the loader has no direct way for that scheme.
    EXPECT_EQ(loader.BeginLoad("ftp://ftp.example.invalid/pub/", 0), 0);  // no ftp proxy
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0], "'news' wird nicht unterst\xFCtzt!");
    EXPECT_EQ(m_boxes[1], "'ftp' wird nicht unterst\xFCtzt!");
    EXPECT_TRUE(m_frame.HasText("Konnte Kontakt zum angegebenen Rechner nicht herstellen"));
    // Lets anything still queued run, so the empty list below means that nothing was delivered
    // late either.
    PumpFor(20);
    EXPECT_TRUE(m_frame.m_deliveries.empty());
}

TEST_F(DocLoaderTest, SocketErrorsGiveTheirLinesAndBeep) {
    CQorDocLoader loader;
    // The name lookup fails within the call, so BeginLoad returns 0 and the error line is there at
    // once.
    EXPECT_EQ(loader.BeginLoad("http://nonexistent.invalid/", 0), 0);
    EXPECT_TRUE(m_frame.HasText("369 : [11001] Host not found | Connect\n"));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_EQ(GetActiveLoaderCount(), 0);

    // The number is borrowed from a peer that is destroyed at the end of the block, after which
    // nothing listens on that port.
    int port = 0;
    {
        HttpPeer closed(Reply{});
        port = closed.Port();
    }
    // Unlike a failed lookup, a refused connection becomes known only after the start. The call
    // returns 1, the loader counts as active, and the error arrives while messages are pumped.
    EXPECT_EQ(loader.BeginLoad("http://127.0.0.1:" + std::to_string(port) + "/", 100), 1);
    EXPECT_EQ(GetActiveLoaderCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !loader.IsBusy(); }));
    EXPECT_TRUE(m_frame.HasText("528 : [10061] Connection refused | OnConnect\n"));
    // The counter runs on from the first error, so two means one beep for each.
    EXPECT_EQ(m_beeps, 2);
    EXPECT_EQ(GetActiveLoaderCount(), 0);
    EXPECT_TRUE(m_frame.m_deliveries.empty());
}

TEST_F(DocLoaderTest, RedirectionsAreFollowedCappedAndRefusedForOtherSchemes) {
    int port = 0;
    // The script needs the port for an absolute Location, but the peer gets its port only when it
    // is built. It therefore holds a reference, which is filled in before the first load starts.
    HttpPeer peer([&port](const std::string& req, int) {
        auto line = req.substr(0, req.find("\r\n"));
        auto reply = [](const std::string& head, const std::string& body) {
            return Split(
                head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, {});
        };
        // The blanks on both sides match the whole path in a line such as "GET /a HTTP/1.0", so /a
        // does not also catch longer paths that begin with it.
        if (line.find(" /a ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: /b\r\n", "moved");
        if (line.find(" /b ") != std::string::npos)
            return reply("HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:" +
                             std::to_string(port) + "/dir/c\r\n",
                         "moved");
        if (line.find(" /dir/c ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: d\r\n", "relative");
        if (line.find(" /dir/d ") != std::string::npos)
            return reply("HTTP/1.0 200 OK\r\n", "final");
        if (line.find(" /loop") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: /loop\r\n", "loop body");
        if (line.find(" /file ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n", "no file");
        if (line.find(" /mail ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: mailto:a@b.c\r\n", "no mail");
        if (line.find(" /cl ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nContent-Location: /a\r\n", "not a location");
        if (line.find(" /empty ") != std::string::npos)
            return reply("HTTP/1.0 302 Found\r\nLocation: \r\n", "empty location");
        return reply("HTTP/1.0 404 Not Found\r\n", "?");
    });
    port = peer.Port();
    CQorDocLoader loader;

    loader.BeginLoad(Url(peer, "/a"), 100);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].url, Url(peer, "/dir/d"));
    EXPECT_EQ(m_frame.m_deliveries[0].data, "final");
    // Four requests for one load: /a names a path on the same server, /b a full URL, and /dir/c
    // the relative "d", which resolves against its own directory to /dir/d.
    EXPECT_EQ(peer.Connections(), 4);

    m_frame.m_deliveries.clear();
    loader.BeginLoad(Url(peer, "/loop"), 100);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].data, "loop body");
    // Four from the chain before, one for /loop itself and then one for each redirection allowed.
    // The answer that would exceed the cap is delivered as an ordinary page.
    EXPECT_EQ(peer.Connections(), 4 + 1 + CQorDocLoader::kMaxRedirects);
    PumpFor(20);
    EXPECT_EQ(m_frame.m_deliveries.size(), 1u);

    struct Refused {
        const char* path;
        const char* body;
    };
    // In each case the redirection is not followed: one connection, the body of the 302 itself and
    // the URL that was asked for. /cl points to /a, so taking Content-Location for Location would
    // end in "final" instead.
    for (const Refused& r :
         {Refused{"/file", "no file"}, Refused{"/mail", "no mail"},
          Refused{"/cl", "not a location"}, Refused{"/empty", "empty location"}}) {
        m_frame.m_deliveries.clear();
        const int before = peer.Connections();
        loader.BeginLoad(Url(peer, r.path), 100);
        ASSERT_TRUE(Delivered()) << r.path;
        EXPECT_EQ(m_frame.m_deliveries[0].data, r.body);
        EXPECT_EQ(m_frame.m_deliveries[0].url, Url(peer, r.path));
        EXPECT_EQ(peer.Connections(), before + 1) << r.path;
    }
    EXPECT_TRUE(m_frame.HasText("Umleitung nach 'file:///etc/passwd' wird nicht verfolgt"));
}

TEST_F(DocLoaderTest, FileUrlsAreReadAtOnce) {
    const std::string page = WriteFile("page.htm", "<H1>local</H1>");
    CQorDocLoader loader;
    struct Case {
        std::string url;
        int result;
    };
    const Case cases[] = {
        {"file://" + page, 1},
        {"file:///C|" + page, 1},  // the drive form names the path after the drive
        {"file:///", 0},
        {"file://" + m_dir + "/missing.htm", 0},
        {"file://" + m_dir, 0},  // a directory
    };
    for (const Case& c : cases) {
        m_frame.m_deliveries.clear();
        m_frame.m_texts.clear();
        // The result is known when the call returns: 1 for a file that was read, 0 for an empty
        // path, a missing file or a directory.
        EXPECT_EQ(loader.BeginLoad(c.url, 0), c.result) << c.url;
        PumpFor(2);
        if (c.result) {
            ASSERT_EQ(m_frame.m_deliveries.size(), 1u) << c.url;
            EXPECT_EQ(m_frame.m_deliveries[0].data, "<H1>local</H1>");
            // The delivered URL is the one passed in, drive form included, and not the path that
            // was opened.
            EXPECT_EQ(m_frame.m_deliveries[0].url, c.url);
            EXPECT_EQ(m_frame.m_deliveries[0].header, "");
        } else {
            EXPECT_TRUE(m_frame.m_deliveries.empty()) << c.url;
            EXPECT_TRUE(m_frame.m_texts.empty()) << c.url;  // no message
        }
    }
    EXPECT_FALSE(loader.IsBusy());
}

TEST_F(DocLoaderTest, AnImageFileIsAPageAsDocumentAndBytesAsImage) {
    // The size is given because the data contains zero bytes: 6 for the signature and 7 behind it
    // make 13.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    const std::string url = "file://" + WriteFile("pic.gif", gif);
    CQorDocLoader loader;
    // With id 0 the loader hands over a small page whose IMG names the same URL. With an id of 100
    // it hands over the bytes; wrapped again, that IMG would never get its picture.
    ASSERT_EQ(loader.BeginLoad(url, 0), 1);
    // No pumping is needed, since a file is delivered before BeginLoad returns.
    ASSERT_EQ(m_frame.m_deliveries.size(), 1u);
    EXPECT_EQ(m_frame.m_deliveries[0].data,
              "<TITLE>Img: " + url + "</TITLE>\n<IMG src=\"" + url + "\">\n<P clear=all> ");
    EXPECT_EQ(loader.GetContentKind(), 6);
    ASSERT_EQ(loader.BeginLoad(url, 100), 1);
    ASSERT_EQ(m_frame.m_deliveries.size(), 2u);
    EXPECT_EQ(m_frame.m_deliveries[1].data, gif);
}

TEST_F(DocLoaderTest, ContentTypeAndHeaderAreClearedAtEveryStart) {
    Reply plain =
        Split("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\nx", {});
    plain.close = false;
    HttpPeer peer(plain);
    CQorDocLoader loader;
    loader.BeginLoad(Url(peer, "/"), 100);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(m_frame.m_deliveries[0].contentType, "text/plain");
    // The same loader goes on with a file, which has no header of its own. Anything left from the
    // HTTP answer would show up in this delivery.
    loader.BeginLoad("file://" + WriteFile("a.htm", "<P>"), 0);
    ASSERT_EQ(m_frame.m_deliveries.size(), 2u);
    EXPECT_EQ(m_frame.m_deliveries[1].contentType, "");
    EXPECT_EQ(loader.GetResponseHeader(), "");
}

TEST_F(DocLoaderTest, ANewStartEndsTheRunningLoadWithoutDeliveringIt) {
    HttpPeer silent(Reply{{}, 0, false, false, true});
    Reply fresh = Split("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew", {});
    fresh.close = false;
    HttpPeer answering(fresh);
    CQorDocLoader loader;
    loader.BeginLoad(Url(silent, "/old"), 100);
    // Waits until the old request has reached its peer, so the second start really interrupts a
    // running load.
    ASSERT_TRUE(PumpUntil([&] { return silent.Requests().size() == 1; }));
    EXPECT_EQ(GetActiveLoaderCount(), 1);
    loader.BeginLoad(Url(answering, "/new"), 101);
    // The old load gives up its place before the new one takes its own: the count stays at 1 and
    // does not climb to 2.
    EXPECT_EQ(GetActiveLoaderCount(), 1);
    ASSERT_TRUE(Delivered());
    // Leaves time for a late delivery of the old load, which would carry id 100.
    PumpFor(20);
    ASSERT_EQ(m_frame.m_deliveries.size(), 1u);
    EXPECT_EQ(m_frame.m_deliveries[0].id, 101);
    EXPECT_EQ(m_frame.m_deliveries[0].data, "new");
    EXPECT_EQ(GetActiveLoaderCount(), 0);
    // Closing again and again never takes the count below the busy loaders.
    loader.Close();
    loader.Close();
    EXPECT_EQ(GetActiveLoaderCount(), 0);
}

TEST_F(DocLoaderTest, DestroyingABusyLoaderDeliversNothing) {
    HttpPeer silent(Reply{{}, 0, false, false, true});
    {
        // The inner block destroys the loader while its request is unanswered. The pumping
        // afterwards would run into any message still addressed to it.
        CQorDocLoader loader;
        loader.BeginLoad(Url(silent, "/"), 0);
        ASSERT_TRUE(PumpUntil([&] { return silent.Requests().size() == 1; }));
    }
    PumpFor(20);
    EXPECT_TRUE(m_frame.m_deliveries.empty());
    EXPECT_EQ(GetActiveLoaderCount(), 0);
}

TEST_F(DocLoaderTest, TheSweepDestroysIdleLoadersOfEarlierSeconds) {
    // The pool is shared by the whole process, so the entry numbers used below hold only if it
    // starts empty.
    ASSERT_EQ(GetLoaderPoolCount(), 0);
    // Raw pointers, because the sweep itself deletes the loaders. Construction puts each one into
    // the pool marked busy, which is why the fourth counts without being marked.
    auto* a = new CQorDocLoader;
    auto* b = new CQorDocLoader;
    auto* c = new CQorDocLoader;
    auto* busy = new CQorDocLoader;
    const std::time_t s = 1000000;
    MarkLoaderIdle(a, s);
    // Removing a moves the later entries down, so b takes its place. A sweep that then stepped on
    // to the next index would miss it.
    MarkLoaderIdle(b, s);      // a neighbour of a
    MarkLoaderIdle(c, s + 1);  // went idle a second later
    ASSERT_EQ(GetLoaderPoolCount(), 4);

    // Nothing goes yet: a and b went idle in this very second, and only entries with an earlier
    // time are removed. One second later their s lies below s + 1, while the time of c equals it.
    SweepLoaderPool(s);
    EXPECT_EQ(GetLoaderPoolCount(), 4);
    SweepLoaderPool(s + 1);
    // Asks whether a live object is registered at this address, without reading through the
    // deleted pointer.
    EXPECT_FALSE(platform::TagCheck(a));
    EXPECT_FALSE(platform::TagCheck(b));
    ASSERT_EQ(GetLoaderPoolCount(), 2);
    // The entry that moved down keeps its own mark and time.
    EXPECT_EQ(GetLoaderPoolEntry(0)->loader, c);
    EXPECT_EQ(GetLoaderPoolEntry(0)->busy, 0);
    EXPECT_EQ(GetLoaderPoolEntry(0)->idleTime, s + 1);
    // The busy loader is passed over whatever the time is, and moves down to entry 1 behind c.
    EXPECT_EQ(GetLoaderPoolEntry(1)->busy, 1);

    SweepLoaderPool(-1);  // at exit: busy ones too
    EXPECT_EQ(GetLoaderPoolCount(), 0);
    EXPECT_FALSE(platform::TagCheck(busy));
    EXPECT_FALSE(platform::TagCheck(c));
}

TEST_F(DocLoaderTest, APoolThatIsFullLeavesFurtherLoadersUnpooled) {
    std::vector<std::unique_ptr<CQorDocLoader>> loaders;
    // Two more than the pool holds, so the last two are the unpooled ones.
    for (int i = 0; i < kLoaderPoolSize + 2; ++i)
        loaders.push_back(std::make_unique<CQorDocLoader>());
    EXPECT_EQ(GetLoaderPoolCount(), kLoaderPoolSize);
    EXPECT_TRUE(loaders[kLoaderPoolSize - 1]->IsPooled());
    EXPECT_FALSE(loaders[kLoaderPoolSize]->IsPooled());
    // An unpooled loader still loads.
    const std::string url = "file://" + WriteFile("u.htm", "unpooled");
    EXPECT_EQ(loaders.back()->BeginLoad(url, 0), 1);
    ASSERT_EQ(m_frame.m_deliveries.size(), 1u);
    EXPECT_EQ(m_frame.m_deliveries[0].data, "unpooled");
    // Deleting a loader takes its entry out of the pool.
    loaders.erase(loaders.begin());
    // The first loader was pooled, so its entry goes. The two left out earlier do not move up into
    // the gap, or the count would still be kLoaderPoolSize.
    EXPECT_EQ(GetLoaderPoolCount(), kLoaderPoolSize - 1);
    loaders.clear();
    // Destroying the rest, pooled and unpooled alike, leaves no entries behind for tests that
    // expect an empty pool.
    EXPECT_EQ(GetLoaderPoolCount(), 0);
}

}  // namespace
