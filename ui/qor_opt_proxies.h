// The "Proxies" page of the options sheet: the proxy of each scheme and the servers reached
// without one, shown one per line.
#pragma once
#include <string>

#include "platform/wx/property_page.h"
#include "ui/options_context.h"

constexpr unsigned kProxiesPageTemplate = 224;
constexpr unsigned kProxyHttpHostEdit = 257;
constexpr unsigned kProxyHttpPortEdit = 258;
constexpr unsigned kProxyFtpHostEdit = 259;
constexpr unsigned kProxyFtpPortEdit = 260;
constexpr unsigned kProxyGopherHostEdit = 261;
constexpr unsigned kProxyGopherPortEdit = 262;
constexpr unsigned kProxyNoEdit = 318;

class CQorOptProxies : public platform::PropertyPage {
public:
    // The hosts and ports from the application's values; the no-proxy text from Proxy_No with
    // every blank made a line break (CR LF).
    explicit CQorOptProxies(const COptionsContext& context);

    // Writes Proxy_No (line breaks made blanks again), builds the no-proxy list anew from it,
    // writes the hosts and ports and hands them to the application's values.
    void OnOK() override;

    // The setting's text as the field holds it, and back.
    static std::string ToFieldText(const std::string& setting);
    static std::string ToSettingText(const std::string& field);

    const std::string& GetNoProxyText() const { return m_noProxy; }

protected:
    void DoDataExchange(bool save) override;

private:
    COptionsContext m_context;
    int m_ftpPort = 0;
    std::string m_ftpHost;
    int m_gopherPort = 0;
    std::string m_gopherHost;
    int m_httpPort = 0;
    std::string m_httpHost;
    std::string m_noProxy;  // entries separated by CR LF
};
