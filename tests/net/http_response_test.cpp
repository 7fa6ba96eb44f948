// The response header reader: the end markers in their order and the body offset after CR
// removal, the line-start matching of header names, the status code and Content-Length.
#include "net/http_response.h"

#include <gtest/gtest.h>

namespace {

// The header is compared as the reader returns it, but the body is cut from the original bytes.
struct HeadCase {
    const char* name;
    std::string bytes;
    CResponseHead::State state;
    std::string header;
    std::string body;  // the bytes from the body offset
};

TEST(HttpResponse, FindsTheHeaderEndByItsMarkers) {
    // A CR LF CR LF marker leaves the header text as received, CRs included. The other complete
    // cases show CR LF and a lone CR turned into LF first. A blank line wins over an earlier tag,
    // and a tag that ends the header is consumed, so the body starts after it.
    const HeadCase cases[] = {
        {"CR LF", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nHello",
         CResponseHead::kComplete,
         "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5", "Hello"},
        {"LF", "HTTP/1.0 200 OK\nContent-Type: text/html\n\nHello", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nContent-Type: text/html", "Hello"},
        {"mixed", "HTTP/1.0 200 OK\r\nServer: x\r\n\nBody", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nServer: x", "Body"},
        // The CR sits between the two line feeds of the marker.
        {"LF CR LF", "HTTP/1.0 200 OK\nServer: x\n\r\nBody", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nServer: x", "Body"},
        {"lone CR", "HTTP/1.0 200 OK\rServer: x\r\rBody", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nServer: x", "Body"},
        {"HTML tag ends it", "HTTP/1.0 200 OK\r\nServer: x\r\n<HTML>rest", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nServer: x", "rest"},
        {"HEAD tag ends it", "HTTP/1.0 200 OK\nServer: x\n<HEAD><TITLE>", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\nServer: x", "<TITLE>"},
        {"blank line before tags", "HTTP/1.0 200 OK\n<HTML>\n\nx", CResponseHead::kComplete,
         "HTTP/1.0 200 OK\n<HTML>", "x"},
        {"no status line", "<HTML>\n<HEAD><TITLE>x", CResponseHead::kNoHeader, "",
         "<HTML>\n<HEAD><TITLE>x"},
        {"no marker yet", "<HTML>Hi</HTML>", CResponseHead::kIncomplete, "", ""},
        {"header not finished", "HTTP/1.0 200 OK\r\nServer: x\r\n", CResponseHead::kIncomplete, "",
         ""},
        {"empty", "", CResponseHead::kIncomplete, "", ""},
        // Cut between the CR and the LF of the blank line: not yet a header end.
        {"CR of the blank line only", "HTTP/1.0 200 OK\r\nServer: x\r\n\r",
         CResponseHead::kIncomplete, "", ""},
    };
    for (const HeadCase& c : cases) {
        const CResponseHead h = FindResponseHead(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(h.state, c.state) << c.name;
        // Until an end is found there is no header text or offset to rely on.
        if (h.state == CResponseHead::kIncomplete) continue;
        EXPECT_EQ(h.headerText, c.header) << c.name;
        // The offset must count the removed CRs. In "mixed" the body starts at raw byte 15 + 2 + 9
        // + 2 + 1 = 29, though the text without CRs has only 27 characters before it. For
        // kNoHeader the offset is 0, so all bytes are body.
        EXPECT_EQ(c.bytes.substr(h.bodyOffset), c.body) << c.name;
    }
}

TEST(HttpResponse, SearchesOnlyTheFirst1024Bytes) {
    // The first 20 bytes and 1100 fill bytes put the marker at offset 1120, beyond the searched
    // range.
    std::string late = "HTTP/1.0 200 OK\r\nX: " + std::string(1100, 'a') + "\r\n\r\nbody";
    EXPECT_EQ(FindResponseHead(late.data(), late.size()).state, CResponseHead::kIncomplete);
    // A marker that ends exactly at byte 1024 is still found.
    std::string edge = "HTTP/1.0 200 OK\r\nX: ";
    // The start is 20 bytes long, so 1000 fill bytes follow and the marker takes bytes 1020 to
    // 1023. The body therefore starts at 1024.
    edge += std::string(1024 - edge.size() - 4, 'b') + "\r\n\r\nbody";
    const CResponseHead h = FindResponseHead(edge.data(), edge.size());
    ASSERT_EQ(h.state, CResponseHead::kComplete);
    EXPECT_EQ(h.bodyOffset, 1024u);
}

// X-Content-Type and Content-Location contain the wanted names away from a line start or stand
// before the real fields, so a plain substring search would return the wrong value.
TEST(HttpResponse, HeaderNamesMatchOnlyAtLineStarts) {
    const std::string header =
        "HTTP/1.0 302 Found\r\nX-Content-Type: a\r\nContent-Location: /wrong\r\n"
        "content-type: b\r\nLocation: /right\r\nContent-Length:12";
    // The value is everything between the colon and the LF, so the leading blank and the CR remain
    // for the caller to handle.
    EXPECT_EQ(FindHeaderField(header, "Content-Type"), " b\r");
    EXPECT_EQ(FindHeaderField(header, "Location"), " /right\r");
    EXPECT_EQ(FindHeaderField(header, "Content-Length"), "12");
    EXPECT_EQ(FindHeaderField(header, "Server"), "");
    // A name without a colon is not a field and gives the same empty result as an absent one.
    EXPECT_EQ(FindHeaderField("HTTP/1.0 200 OK\nLocation", "Location"), "");
    EXPECT_EQ(CleanContentType(" text/html; charset=x\r"), "text/html;charset=x");
}

TEST(HttpResponse, ReadsStatusCodesAndContentLengths) {
    EXPECT_EQ(ParseStatusCode("HTTP/1.0 200 OK\r\nX: y"), 200);
    EXPECT_EQ(ParseStatusCode("http/1.1   302 Found"), 302);
    // A code too large for the number gives 0, the same result as a line that is no status line.
    EXPECT_EQ(ParseStatusCode("HTTP/1.0 99999999999 Huge"), 0);
    EXPECT_EQ(ParseStatusCode("HTTP/x 200"), 0);
    EXPECT_EQ(ParseStatusCode("<HTML>"), 0);

    EXPECT_EQ(ParseContentLength(" 5\r"), 5);
    EXPECT_EQ(ParseContentLength("0"), 0);
    // The sign is kept, so callers can receive a negative length.
    EXPECT_EQ(ParseContentLength(" -17"), -17);
    EXPECT_EQ(ParseContentLength("abc"), 0);
    // Unlike the status code, an overflowing length is clamped to the maximum and not turned into
    // 0.
    EXPECT_EQ(ParseContentLength("99999999999999999999999999"), kMaxContentLength);
    EXPECT_EQ(ParseContentLength("12abc"), 12);
}

}  // namespace
