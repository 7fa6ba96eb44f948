// URL resolution. The rules, including the way dot segments collapse, are kept exactly as the
// program has always applied them, because documents, caches and history hold URLs made by them.
#include "base/url.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>

#include "base/text_utils.h"

namespace {

std::mutex g_hookMutex;
std::function<CUrl*()> g_mainDocumentUrlHook;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading decimal digits, 0 when there are none; a number too large for an int saturates.
int LeadingNumber(const std::string& s, std::size_t from) {
    long long v = 0;
    for (std::size_t i = from; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

}  // namespace

CUrl::CUrl(CUrl* base) : m_base(base) {}

CUrl::CUrl(CUrl* base, const std::string& text) : m_base(base) {
    Resolve(text);
}

std::string CUrl::ResolvedText(CUrl* base, const std::string& text) {
    CUrl url(base, Unlisted{});
    url.Resolve(text);
    return std::move(url.m_url);
}

void CUrl::SetMainDocumentUrlHook(std::function<CUrl*()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_mainDocumentUrlHook = std::move(hook);
}

CUrl* CUrl::CheckedBase() const {
    if (platform::TagCheck(m_base)) return m_base;
    std::function<CUrl*()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_mainDocumentUrlHook;
    }
    CUrl* main = hook ? hook() : nullptr;
    m_base = platform::TagCheck(main) ? main : nullptr;
    return m_base;
}

bool CUrl::HasScheme(const std::string& text) {
    if (text.empty() || text[0] == '.' || text[0] == '/') return false;
    std::size_t colon = text.find(':');
    return colon != std::string::npos && colon + 1 < text.size() && !IsDigit(text[colon + 1]);
}

std::string CUrl::GetScheme() const {
    if (m_recursionGuard) return "";
    if (HasScheme(m_url)) return Lower(m_url.substr(0, m_url.find(':')));
    CUrl* base = CheckedBase();
    if (!base) return "";
    m_recursionGuard = true;
    std::string scheme = base->GetScheme();
    m_recursionGuard = false;
    return Lower(scheme);
}

std::string CUrl::GetHostPort(int* port) const {
    std::size_t sep = m_url.find("://");
    if (sep == std::string::npos) return "";
    *port = 80;
    std::string rest = m_url.substr(sep + 3);
    std::size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.erase(slash);
    // The port is split off even when no '/' follows the host: "http://O:80" must not keep its
    // ":80" through resolution, and "http://O:8080" must give O and 8080 to the loader.
    std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        *port = LeadingNumber(rest, colon + 1);
        rest.erase(colon);
    }
    return rest;
}

std::string CUrl::GetPath() const {
    std::string path;
    // A URL of the form scheme://host without a path has an empty path of its own; it must not
    // take the base's path, or "http://O" typed on a page of H would name H's page on O.
    bool hasAuthority = false;
    std::size_t colon = m_url.find(':');
    if (colon != std::string::npos && m_url[0] != '.' && m_url[0] != '/') {
        std::string rest = m_url.substr(colon + 1);
        std::size_t slashes = rest.find("//");
        if (slashes != std::string::npos) {
            hasAuthority = true;
            std::size_t slash = rest.find('/', slashes + 2);
            if (slash != std::string::npos) path = rest.substr(slash);
        } else {
            std::size_t start = rest.find_first_not_of(' ');
            path = start == std::string::npos ? "" : rest.substr(start);
            // host:port/path
            if (!path.empty() && IsDigit(path[0])) {
                std::size_t slash = path.find('/');
                if (slash != std::string::npos) path.erase(0, slash);
            }
        }
    } else {
        path = m_url;
    }

    std::size_t hash = path.rfind('#');
    if (hash != std::string::npos) path.erase(hash);
    if (path.empty() && !hasAuthority && !m_recursionGuard) {
        if (CUrl* base = CheckedBase()) {
            m_recursionGuard = true;
            path = base->GetPath();
            m_recursionGuard = false;
        }
    }
    return path;
}

std::string CUrl::GetFragment() const {
    std::size_t hash = m_url.rfind('#');
    return hash == std::string::npos ? "" : m_url.substr(hash + 1);
}

std::string CUrl::GetUrlWithoutFragment() const {
    std::size_t hash = m_url.rfind('#');
    return hash == std::string::npos ? m_url : m_url.substr(0, hash);
}

CUrl& CUrl::Resolve(const std::string& text) {
    std::string clean = text;
    RemoveChar(clean, ' ');
    RemoveChar(clean, '\n');
    RemoveChar(clean, '\r');

    // The reference as written, against the same base; it holds the cleaned text unresolved.
    // Never a base of another URL, so it is not listed.
    CUrl ref(m_base, Unlisted{});
    ref.m_url = clean;
    int port = 80;
    bool ownHost = true;

    std::string scheme = ref.GetScheme();
    // The temporary may have replaced a stale base by the main document's URL; share that.
    m_base = ref.m_base;
    const bool isFile = scheme == "file";

    if (scheme == "mailto") {
        // The text stays as given, blanks and case included, but line breaks would end up in the
        // SMTP commands, so they go.
        m_url = text;
        RemoveChar(m_url, '\n');
        RemoveChar(m_url, '\r');
        return *this;
    }

    std::string url = scheme + "://";
    std::string host = ref.GetHostPort(&port);
    CUrl* base = nullptr;
    if (host.empty() && clean.find(":///") == std::string::npos) {
        ownHost = false;
        base = CheckedBase();
        if (base) url += base->GetHostPort(&port);
    } else {
        url += host;
    }
    if (port != 80) url += ":" + std::to_string(port);
    url += '/';

    std::string path = ref.GetPath();
    std::string fragment = ref.GetFragment();

    if (!path.empty() && path[0] == '/') {
        url += path.substr(1);
        if (!fragment.empty()) url += "#" + fragment;
    } else if (!ownHost || isFile) {
        if (!base) base = CheckedBase();
        std::string dir = base ? base->GetPath() : "";
        std::size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
        if (!dir.empty() && dir[0] == '/') dir.erase(0, 1);
        url += dir;
        url += path;
        if (!fragment.empty()) url += "#" + fragment;
    }
    CollapseDotSegments(url);
    m_url = std::move(url);
    return *this;
}

void CUrl::CollapseDotSegments(std::string& url) {
    std::size_t i = 2;
    while (i < url.size()) {
        if (url[i] != '/' || i + 1 >= url.size() || url[i + 1] != '.') {
            ++i;
            continue;
        }
        const bool twoDots =
            i + 2 < url.size() && url[i + 2] == '.' && (i + 3 == url.size() || url[i + 3] == '/');
        const bool oneDot = i + 2 == url.size() || url[i + 2] == '/';
        if (twoDots) {
            std::size_t prev = std::string::npos;
            for (std::size_t j = i; j-- > 0;) {
                if (url[j] == '/') {
                    prev = j;
                    break;
                }
            }
            if (prev != std::string::npos) {
                url.erase(prev, i + 3 - prev);
                if (url.empty()) url = "/";
                i = prev;
            } else {
                url.erase(0, std::min(i + 4, url.size()));
                i = 2;
            }
        } else if (oneDot) {
            url.erase(i, 2);
            i += 1;
        } else {
            ++i;
        }
    }
}
