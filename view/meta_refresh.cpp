// The timed refresh's clock and its rules.
#include "view/meta_refresh.h"

#include <chrono>

#include "base/url.h"

long long CMetaRefresh::TickCount() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    // Counted from a little before the first call, so that a tick count is never 0 (no deadline).
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() +
           1000;
}

std::string CMetaRefresh::SchemeOf(const std::string& url) {
    if (!CUrl::HasScheme(url)) return {};
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return scheme;
}

bool CMetaRefresh::MayFollow(const std::string& documentUrl, const std::string& target,
                             bool useMetaTag) {
    if (!useMetaTag || target.empty()) return false;
    const std::string from = SchemeOf(documentUrl);
    // A local page (or one without an address) is the user's own: it may go anywhere.
    if (from.empty() || from == "file") return true;
    const std::string to = SchemeOf(target);
    return to == "http" || to == "ftp" || to == "gopher";
}
