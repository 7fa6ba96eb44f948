// CQorNoProxyList: the servers reached directly although a proxy is configured for their scheme,
// built from the setting Proxy_No; the document loader asks it before it uses a proxy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/live_registry.h"

class CNoProxyEntry : public platform::QorTagged {
public:
    CNoProxyEntry(std::string host, int port) : m_host(std::move(host)), m_port(port) {}

    std::string m_host;
    int m_port;
};

class CQorNoProxyList : public platform::QorTagged {
public:
    // From the setting Proxy_No.
    CQorNoProxyList();
    // From a text of blank-separated entries "host:port"; an entry without ':' is skipped.
    explicit CQorNoProxyList(const std::string& proxyNo);
    ~CQorNoProxyList();
    CQorNoProxyList(const CQorNoProxyList&) = delete;
    CQorNoProxyList& operator=(const CQorNoProxyList&) = delete;

    // 1 when an entry has exactly this host (case counts) and this port, else 0.
    int Lookup(const std::string& host, int port) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const CNoProxyEntry* GetAt(int i) const { return m_entries.at(i).get(); }

private:
    void Build(std::string text);

    std::vector<std::unique_ptr<CNoProxyEntry>> m_entries;
};
