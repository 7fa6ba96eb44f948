// The HTTP/1.0 request of the document loader, composed byte for byte from plain values so that
// it can be checked exactly, and the choice of where a URL's request goes (direct, or through
// the proxy of its scheme).
#pragma once
#include <cstddef>
#include <ctime>
#include <string>

class CQorNoProxyList;
class CUrl;

// The program's version as it appears in the User-Agent line.
constexpr const char* kQornetVersion = "1.0.009";
// Stands in the MessageID where the program wrote its instance handle, which Linux does not
// have: the usual load address of a 32-bit program, so the line keeps its familiar shape.
constexpr long kMessageIdInstance = 4194304;
// The last document request keeps at most this many bytes.
constexpr std::size_t kLastRequestMax = 2048;

// The proxies of the settings: host names (empty for none) and ports.
struct CProxySettings {
    std::string httpHost;
    int httpPort = 0;
    std::string ftpHost;
    int ftpPort = 0;
    std::string gopherHost;
    int gopherPort = 0;

    // Proxy_HTTP, Proxy_HTTP_Port, Proxy_FTP, Proxy_FTP_Port, Proxy_Gopher, Proxy_Gopher_Port.
    static CProxySettings FromSettings();
};

// Where the request for a URL goes.
struct CRequestRoute {
    bool supported = false;  // false: a scheme the loader does not fetch (or ftp/gopher without
                             // their proxy)
    bool viaProxy = false;   // the request line then names the whole URL
    std::string scheme;      // lower case
    std::string urlHost;     // host and port of the URL itself
    int urlPort = 80;
    std::string connectHost;  // where to connect
    int connectPort = 80;
};

// http goes to the HTTP proxy unless the no-proxy list holds the URL's host and port (or no proxy
// is set); ftp and gopher go only through their own proxies; nothing else is fetched.
CRequestRoute RouteRequest(const CUrl& url, const CProxySettings& proxies,
                           const CQorNoProxyList* noProxy);

struct CHttpRequestParams {
    std::string target;             // the path (direct) or the whole URL text (proxy, ftp, gopher)
    std::string contentType;        // the POST content type; empty for GET
    std::string email;              // sent as From only with a POST
    std::string authorizationLine;  // "Authorization: ...\r\n" or empty
    bool hasReferer = false;        // a POST from a document names it as Referer
    std::string referer;
    std::size_t bodyLength = 0;  // the POST body's length (for Content-length)
};

// The request text (request line to the empty line, without a POST body) for the given times:
// gmt for the Date line, local for the MessageID. English names whatever the locale.
std::string ComposeHttpRequest(const CHttpRequestParams& params, const std::tm& gmt,
                               const std::tm& local);
// The same for a clock value (gmtime / localtime of it).
std::string ComposeHttpRequest(const CHttpRequestParams& params, std::time_t now);
// What goes on the wire: the request text, then for a POST the body and CR LF.
std::string ComposeHttpSendBytes(const CHttpRequestParams& params, const std::string& body,
                                 std::time_t now);

// "%a, %d %b %Y %H:%M:%S GMT" with English names.
std::string FormatHttpDate(const std::tm& gmt);

// The text kept as the last document request: the first bytes up to kLastRequestMax, cut at the
// first zero byte, with the credentials of every Authorization line replaced by asterisks (the
// scheme word is kept).
std::string MaskedRequestCopy(const char* bytes, std::size_t length);
