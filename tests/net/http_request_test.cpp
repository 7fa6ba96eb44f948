// The HTTP/1.0 request byte for byte, the date without locale, the masked copy of the last
// request, and the route of a URL (direct, proxy, no-proxy list, ftp and gopher proxies).
#include "net/http_request.h"

#include <gtest/gtest.h>

#include <clocale>

#include "base/no_proxy_list.h"
#include "base/url.h"

namespace {

// Thursday 7 December 1995, 14:05:09: tm_year counts from 1900 and tm_mon from 0, hence 95 and 11.
// tm_wday has to be set by hand, because the date text takes its day name from that field.
std::tm FixedGmt() {
    std::tm t{};
    t.tm_year = 95;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_wday = 4;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// Differs from FixedGmt only in the hour, so a mix-up of the two times shows: the Date line in
// kHead must say 14, while the digits of the MessageID start with 95120715, the date and the local
// hour.
std::tm FixedLocal() {
    std::tm t = FixedGmt();
    t.tm_hour = 15;  // one hour east of Greenwich
    return t;
}

// The lines common to all requests, in the order they are sent. The comparison is exact, so
// details such as the missing blank after "Date:" are part of the expectation.
const std::string kHead =
    "Date:Thu, 07 Dec 1995 14:05:09 GMT\r\n"
    "MessageID: <95120715094194304>\r\n"
    "MIME-Version: 1.0\r\n"
    "User-Agent: Qornet/1.0.009\r\n";
// Expected in the GET cases only, as the last lines before the blank one; the POST cases have no
// Accept lines.
const std::string kAccept =
    "Accept: image/gif, image/xbm, image/jpg, image/fig, image/png\r\n"
    "Accept: text/html;version=3.0\r\n";

struct RequestCase {
    const char* name;
    CHttpRequestParams params;
    std::string expected;
};

// Both times are passed in, so the result depends neither on the clock nor on the time zone of the
// machine.
TEST(HttpRequest, ComposesEveryKindOfRequestByteForByte) {
    CHttpRequestParams directGet;
    directGet.target = "/dir/page.html?x=1";
    directGet.email = "me@example.org";  // never sent with a GET

    // For a proxy the target is the absolute URL, and it reaches the request line unchanged,
    // fragment included.
    CHttpRequestParams proxyGet;
    proxyGet.target = "http://host/dir/page.html?x=1#top";

    CHttpRequestParams gopher;
    gopher.target = "gopher://gopher.example.org/1/";

    // No field names the method: the cases that give a content type and a body length come out as
    // POST, the others as GET.
    CHttpRequestParams post;
    post.target = "/cgi-bin/form";
    post.contentType = "application/x-www-form-urlencoded";
    post.email = "me@example.org";
    post.hasReferer = true;
    post.referer = "http://host/form.html";
    post.bodyLength = 11;

    CHttpRequestParams withAuth;
    withAuth.target = "/secret/";
    // A complete line with its own CR LF, inserted as it stands between the common lines and the
    // Accept lines.
    withAuth.authorizationLine = "Authorization: Basic dXNlcjpwYXNz\r\n";

    CHttpRequestParams postNoEmail = post;
    postNoEmail.email.clear();
    // The copy still holds the referer text, so this flag alone must suppress the Referer line.
    postNoEmail.hasReferer = false;

    const RequestCase cases[] = {
        {"direct GET", directGet, "GET /dir/page.html?x=1 HTTP/1.0\r\n" + kHead + kAccept + "\r\n"},
        {"proxy GET", proxyGet,
         "GET http://host/dir/page.html?x=1#top HTTP/1.0\r\n" + kHead + kAccept + "\r\n"},
        {"gopher", gopher,
         "GET gopher://gopher.example.org/1/ HTTP/1.0\r\n" + kHead + kAccept + "\r\n"},
        {"POST", post,
         "POST /cgi-bin/form HTTP/1.0\r\n" + kHead +
             "From: me@example.org\r\n"
             "Referer: http://host/form.html\r\n"
             "Content-type: application/x-www-form-urlencoded\r\n"
             "Content-length: 11\r\n\r\n"},
        {"authorization", withAuth,
         "GET /secret/ HTTP/1.0\r\n" + kHead + "Authorization: Basic dXNlcjpwYXNz\r\n" + kAccept +
             "\r\n"},
        {"POST without email or document", postNoEmail,
         "POST /cgi-bin/form HTTP/1.0\r\n" + kHead +
             "Content-type: application/x-www-form-urlencoded\r\n"
             "Content-length: 11\r\n\r\n"},
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(ComposeHttpRequest(c.params, FixedGmt(), FixedLocal()), c.expected) << c.name;
}

// Both functions get the same time, so the head inside the sent bytes can be compared with one
// composed separately.
TEST(HttpRequest, PostBodyFollowsWithCrLfAndGetHasNone) {
    CHttpRequestParams post;
    post.target = "/f";
    post.contentType = "text/plain";
    // The length of "a=1&b=hello": 3 + 1 + 7. The CR LF sent after the body is not counted here,
    // which is why the bytes below exceed the head by 13 and not by 11.
    post.bodyLength = 11;
    const std::time_t now = 818345109;  // 1995-12-07 14:05:09 GMT
    const std::string head = ComposeHttpRequest(post, now);
    const std::string bytes = ComposeHttpSendBytes(post, "a=1&b=hello", now);
    EXPECT_EQ(bytes.size(), head.size() + 13);
    EXPECT_EQ(bytes, head + "a=1&b=hello\r\n");
    EXPECT_NE(head.find("Date:Thu, 07 Dec 1995 14:05:09 GMT\r\n"), std::string::npos);

    CHttpRequestParams get;
    get.target = "/";
    // Without the POST fields the body argument is dropped, and the sent bytes are the head alone.
    EXPECT_EQ(ComposeHttpSendBytes(get, "ignored", now), ComposeHttpRequest(get, now));
}

TEST(HttpRequest, DateNamesAreEnglishWhateverTheLocale) {
    // A German locale, when the system has one, would make strftime write "Do" and "Dez".
    const char* old = std::setlocale(LC_TIME, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that old points to.
    const std::string saved = old ? old : "C";
    // If the system lacks this locale, the call fails and leaves the current one in place; the
    // checks then still hold but prove less.
    std::setlocale(LC_TIME, "de_DE.UTF-8");
    std::tm t = FixedGmt();
    EXPECT_EQ(FormatHttpDate(t), "Thu, 07 Dec 1995 14:05:09 GMT");
    // 31 May 2024 was really a Friday. Expecting "Sun" shows that the names come straight from
    // tm_wday and tm_mon, with no recalculation from the date.
    t.tm_wday = 0;
    t.tm_mon = 4;
    t.tm_mday = 31;
    t.tm_year = 124;
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    EXPECT_EQ(FormatHttpDate(t), "Sun, 31 May 2024 00:00:00 GMT");
    // The locale belongs to the whole process, so it must be put back for later tests. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when one fails.
    std::setlocale(LC_TIME, saved.c_str());
}

TEST(HttpRequest, LastRequestCopyIsCutAndMasksCredentials) {
    const std::string req =
        "GET / HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\nAccept: */*\r\n\r\n";
    // The scheme word stays readable and the rest of the line becomes eight asterisks, whatever
    // its length. The lines after it are kept.
    EXPECT_EQ(MaskedRequestCopy(req.data(), req.size()),
              "GET / HTTP/1.0\r\nAuthorization: Basic ********\r\nAccept: */*\r\n\r\n");
    // The header name matches in any case and keeps its spelling; the mask runs to the line end,
    // past the comma and the second parameter.
    const std::string lower = "GET / HTTP/1.0\r\nauthorization: Digest a=b, c=d\r\n";
    EXPECT_EQ(MaskedRequestCopy(lower.data(), lower.size()),
              "GET / HTTP/1.0\r\nauthorization: Digest ********\r\n");

    const std::string big(5000, 'x');
    EXPECT_EQ(MaskedRequestCopy(big.data(), big.size()).size(), kLastRequestMax);
    // The explicit length keeps the zero byte and what follows it in the string; the copy must end
    // before that zero.
    const std::string zero("POST / HTTP/1.0\r\n\r\nab\0cd", 23);
    EXPECT_EQ(MaskedRequestCopy(zero.data(), zero.size()), "POST / HTTP/1.0\r\n\r\nab");
    EXPECT_EQ(MaskedRequestCopy(nullptr, 0), "");
}

// The proxy flag, host and port are compared only in rows where supported is true.
struct RouteCase {
    const char* url;
    bool supported;
    bool viaProxy;
    const char* host;
    int port;
};

TEST(HttpRequest, RoutesBySchemeProxyAndNoProxyList) {
    CProxySettings proxies;
    proxies.httpHost = "proxy";
    proxies.httpPort = 8080;
    proxies.gopherHost = "gproxy";
    proxies.gopherPort = 70;
    CQorNoProxyList noProxy("intra:80 local:8000");
    const RouteCase cases[] = {
        {"http://www.example.org/a.html", true, true, "proxy", 8080},
        {"http://intra/a.html", true, false, "intra", 80},      // listed: direct
        {"http://intra:81/a.html", true, true, "proxy", 8080},  // other port: proxy
        {"http://local:8000/", true, false, "local", 8000},
        {"gopher://g.example.org/1/", true, true, "gproxy", 70},
        {"ftp://ftp.example.org/pub/", false, false, "ftp.example.org", 80},  // no ftp proxy
        {"news:comp.infosystems", false, false, "", 80},
    };
    for (const RouteCase& c : cases) {
        CUrl url(nullptr);
        url.m_url = c.url;
        const CRequestRoute r = RouteRequest(url, proxies, &noProxy);
        EXPECT_EQ(r.supported, c.supported) << c.url;
        // An unsupported route has no connection to check.
        if (!c.supported) continue;
        EXPECT_EQ(r.viaProxy, c.viaProxy) << c.url;
        EXPECT_EQ(r.connectHost, c.host) << c.url;
        EXPECT_EQ(r.connectPort, c.port) << c.url;
    }

    CProxySettings none;
    none.ftpHost = "fproxy";
    none.ftpPort = 2121;
    CUrl http(nullptr);
    http.m_url = "http://www.example.org:8081/";
    // With no http proxy set and a null list, the request goes to the URL's own host and port,
    // 8081.
    CRequestRoute direct = RouteRequest(http, none, nullptr);
    EXPECT_TRUE(direct.supported);
    EXPECT_FALSE(direct.viaProxy);
    EXPECT_EQ(direct.connectHost, "www.example.org");
    EXPECT_EQ(direct.connectPort, 8081);
    CUrl ftp(nullptr);
    ftp.m_url = "ftp://ftp.example.org/pub/";
    const CRequestRoute viaFtp = RouteRequest(ftp, none, nullptr);
    EXPECT_TRUE(viaFtp.viaProxy);
    EXPECT_EQ(viaFtp.connectHost, "fproxy");
    EXPECT_EQ(viaFtp.connectPort, 2121);
    // The proxy is only the place to connect to; the server named in the URL stays available
    // separately.
    EXPECT_EQ(viaFtp.urlHost, "ftp.example.org");
}

}  // namespace
