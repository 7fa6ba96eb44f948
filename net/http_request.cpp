// Composing the loader's HTTP/1.0 request and choosing its route. The date names are written
// from our own tables: strftime would follow the user's locale, and servers expect English.
#include "net/http_request.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/no_proxy_list.h"
#include "base/settings.h"
#include "base/url.h"

namespace {

// FormatHttpDate indexes these tables with tm_wday, where 0 is Sunday, and tm_mon, where 0 is
// January, so the order of the names must stay.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two digits of a tm field, whatever lies in it (a wild value must not overrun anything).
std::string Two(int v) {
    // "%02d" sets a least width, not a limit: 7 gives "07", but 1234 gives all four digits. The
    // buffer has room for any 32-bit int with its sign.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

// Takes a fresh snapshot of the settings at each call. An empty host means that RouteRequest uses
// no proxy for that scheme.
CProxySettings CProxySettings::FromSettings() {
    CProxySettings p;
    p.httpHost = SettingString("Proxy_HTTP");
    p.httpPort = SettingInt("Proxy_HTTP_Port");
    p.ftpHost = SettingString("Proxy_FTP");
    p.ftpPort = SettingInt("Proxy_FTP_Port");
    p.gopherHost = SettingString("Proxy_Gopher");
    p.gopherPort = SettingInt("Proxy_Gopher_Port");
    return p;
}

CRequestRoute RouteRequest(const CUrl& url, const CProxySettings& proxies,
                           const CQorNoProxyList* noProxy) {
    CRequestRoute r;
    r.scheme = url.GetScheme();
    r.urlPort = 80;
    r.urlHost = url.GetHostPort(&r.urlPort);
    // The connection goes to the URL's own host unless a branch below puts a proxy in its place.
    // urlHost and urlPort keep the origin in either case.
    r.connectHost = r.urlHost;
    r.connectPort = r.urlPort;
    if (r.scheme == "http") {
        r.supported = true;
        // Only http consults the exception list, and a null list exempts no host. ftp and gopher
        // have no direct route here, so without a proxy host they match no branch.
        const bool listed = noProxy && noProxy->Lookup(r.urlHost, r.urlPort);
        if (!proxies.httpHost.empty() && !listed) {
            r.viaProxy = true;
            r.connectHost = proxies.httpHost;
            r.connectPort = proxies.httpPort;
        }
    } else if (r.scheme == "ftp" && !proxies.ftpHost.empty()) {
        r.supported = true;
        r.viaProxy = true;
        r.connectHost = proxies.ftpHost;
        r.connectPort = proxies.ftpPort;
    } else if (r.scheme == "gopher" && !proxies.gopherHost.empty()) {
        r.supported = true;
        r.viaProxy = true;
        r.connectHost = proxies.gopherHost;
        r.connectPort = proxies.gopherPort;
    }
    return r;
}

std::string FormatHttpDate(const std::tm& gmt) {
    // A day or month outside its table falls back to index 0, so a wild tm yields a wrong name
    // instead of a read past the array. For example, wday 2, mday 5, mon 2, year 96 and 07:08:09
    // give "Tue, 05 Mar 1996 07:08:09 GMT".
    const int wday = gmt.tm_wday >= 0 && gmt.tm_wday < 7 ? gmt.tm_wday : 0;
    const int mon = gmt.tm_mon >= 0 && gmt.tm_mon < 12 ? gmt.tm_mon : 0;
    return std::string(kDayNames[wday]) + ", " + Two(gmt.tm_mday) + " " + kMonthNames[mon] + " " +
           std::to_string(gmt.tm_year + 1900) + " " + Two(gmt.tm_hour) + ":" + Two(gmt.tm_min) +
           ":" + Two(gmt.tm_sec) + " GMT";
}

std::string ComposeHttpRequest(const CHttpRequestParams& params, const std::tm& gmt,
                               const std::tm& local) {
    // The content type alone selects the method: when it is empty the request is a GET, whatever
    // bodyLength says. ComposeHttpSendBytes makes the same test, so the two must change together.
    const bool post = !params.contentType.empty();
    std::string r;
    r += post ? "POST " : "GET ";
    r += params.target;
    r += " HTTP/1.0\r\n";
    r += "Date:" + FormatHttpDate(gmt) + "\r\n";
    // Year, month, day, hour and second, but no minutes: the program always wrote it so.
    r += "MessageID: <" + Two(local.tm_year % 100) + Two(local.tm_mon + 1) + Two(local.tm_mday) +
         Two(local.tm_hour) + Two(local.tm_sec) + std::to_string(kMessageIdInstance) + ">\r\n";
    r += "MIME-Version: 1.0\r\n";
    r += std::string("User-Agent: Qornet/") + kQornetVersion + "\r\n";
    if (post && !params.email.empty()) r += "From: " + params.email + "\r\n";
    // Appended as it stands, so a line that is not empty must bring its own CRLF, or the next
    // header would run into it.
    r += params.authorizationLine;
    if (!post) {
        r += "Accept: image/gif, image/xbm, image/jpg, image/fig, image/png\r\n";
        r += "Accept: text/html;version=3.0\r\n";
    } else {
        if (params.hasReferer) r += "Referer: " + params.referer + "\r\n";
        r += "Content-type: " + params.contentType + "\r\n";
        // The length comes from the parameters, not from a body seen here; the caller must keep it
        // equal to the size of the body it sends.
        r += "Content-length: " + std::to_string(params.bodyLength) + "\r\n";
    }
    r += "\r\n";
    return r;
}

std::string ComposeHttpRequest(const CHttpRequestParams& params, std::time_t now) {
    std::tm gmt{};
    std::tm local{};
    gmtime_r(&now, &gmt);
    localtime_r(&now, &local);
    return ComposeHttpRequest(params, gmt, local);
}

std::string ComposeHttpSendBytes(const CHttpRequestParams& params, const std::string& body,
                                 std::time_t now) {
    std::string bytes = ComposeHttpRequest(params, now);
    if (!params.contentType.empty()) {
        // The CRLF after the body is not part of Content-length, which announces only
        // params.bodyLength.
        bytes += body;
        bytes += "\r\n";
    }
    return bytes;
}

std::string MaskedRequestCopy(const char* bytes, std::size_t length) {
    // The copy ends at kLastRequestMax bytes or at the first zero byte, whichever comes first.
    // Null bytes give an empty text.
    std::size_t n = length < kLastRequestMax ? length : kLastRequestMax;
    if (const void* zero = bytes ? std::memchr(bytes, 0, n) : nullptr)
        n = static_cast<const char*>(zero) - bytes;
    std::string text(bytes ? bytes : "", bytes ? n : 0);
    // The raw-request dialog shows this text: user name and password must not stand in it.
    static const char kKey[] = "authorization:";
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        // The length test comes first so that the comparison stays inside the line. The key is in
        // lower case because each character is lowered before it is compared; sizeof less 1 leaves
        // out the terminating zero.
        bool match = lineEnd - lineStart >= sizeof kKey - 1;
        for (std::size_t i = 0; match && i < sizeof kKey - 1; ++i)
            match = std::tolower(static_cast<unsigned char>(text[lineStart + i])) == kKey[i];
        if (match) {
            std::size_t v = lineStart + sizeof kKey - 1;
            while (v < lineEnd && text[v] == ' ') ++v;
            while (v < lineEnd && text[v] != ' ' && text[v] != '\r') ++v;  // the scheme word
            // The CR before the line feed is kept out of the replaced range, so the line ending
            // survives the masking.
            std::size_t end = lineEnd;
            if (end > v && text[end - 1] == '\r') --end;
            if (end > v) {
                text.replace(v, end - v, " ********");
                // The replacement is 9 characters long and shifts the line's end. In
                // "Authorization: Basic abc\r\n" v is 20, end 24 and lineEnd 25; the new lineEnd
                // is 20 + 9 + 1 = 30, again the line feed.
                lineEnd = v + 9 + (lineEnd - end);
            }
        }
        lineStart = lineEnd + 1;
    }
    return text;
}
