// CQorNoProxyList: parsing of Proxy_No and the lookup.
#include "base/no_proxy_list.h"

#include <climits>

#include "base/settings.h"

namespace {

// Leading decimal digits, 0 when there are none; saturates instead of overflowing.
int LeadingNumber(const std::string& s, std::size_t from) {
    long long v = 0;
    for (std::size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so v stays below ten times INT_MAX plus ten and cannot
        // overflow; "99999999999" gives INT_MAX.
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

}  // namespace

CQorNoProxyList::CQorNoProxyList() {
    Build(SettingString("Proxy_No"));
}

CQorNoProxyList::CQorNoProxyList(const std::string& proxyNo) {
    Build(proxyNo);
}

CQorNoProxyList::~CQorNoProxyList() {
    m_tag = 0;
    for (auto& entry : m_entries) {
        // Clearing the tag before the entry is freed makes a stale pointer to it fail TagCheck, as
        // for the list itself.
        if (platform::TagCheck(entry.get())) entry->m_tag = 0;
        entry.reset();
    }
    m_entries.clear();
}

void CQorNoProxyList::Build(std::string text) {
    if (text.empty()) return;
    // The added blank ends the last entry too, so the loop needs no special case for it.
    if (text.back() != ' ') text += ' ';
    std::size_t from = 0;
    for (;;) {
        std::size_t blank = text.find(' ', from);
        if (blank == std::string::npos) break;
        std::string entry = text.substr(from, blank - from);
        from = blank + 1;
        // "a:80  b:x c" gives (a, 80) and (b, 0): the doubled blank yields an empty entry, skipped
        // like "c" for want of a colon.
        std::size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        m_entries.push_back(std::make_unique<CNoProxyEntry>(entry.substr(0, colon),
                                                            LeadingNumber(entry, colon + 1)));
    }
}

// An entry stored without a number has port 0 and so matches only a lookup for port 0.
int CQorNoProxyList::Lookup(const std::string& host, int port) const {
    for (const auto& entry : m_entries)
        if (platform::TagCheck(entry.get()) && entry->m_host == host && entry->m_port == port)
            return 1;
    return 0;
}
