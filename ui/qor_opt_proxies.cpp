/*
 * Holds the proxy hosts and ports and the no-proxy text while the page is edited. The hosts and
 * ports start from the application's values, while the no-proxy text comes from the settings,
 * where blanks separate the entries. That text has three forms: blanks in the setting, CR LF in
 * m_noProxy and LF in the control. OnOK writes everything back and replaces the no-proxy list the
 * program is using.
 */
#include "ui/qor_opt_proxies.h"

#include <wx/textctrl.h>

#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/settings.h"
#include "platform/wx/wx_text.h"

namespace {

constexpr int kPortMin = 0;
constexpr int kPortMax = 65535;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    // The search text must not be empty: an empty string is found at every position, so the loop
    // would not end.
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text so that it is not searched again. Turning LF into CR LF in
        // "a\nb" finds the LF at 1 and goes on at 3; without the step the same LF would be found
        // forever.
        at += to.size();
    }
    return text;
}

}  // namespace

std::string CQorOptProxies::ToFieldText(const std::string& setting) {
    return ReplaceAll(setting, " ", "\r\n");
}

// Only CR LF pairs become blanks; a lone LF would stay in the setting, so the field text must
// already use CR LF.
std::string CQorOptProxies::ToSettingText(const std::string& field) {
    return ReplaceAll(field, "\r\n", " ");
}

CQorOptProxies::CQorOptProxies(const COptionsContext& context)
    : PropertyPage(kProxiesPageTemplate),
      m_context(context),
      m_noProxy(ToFieldText(SettingString("Proxy_No"))) {
    if (const COptionsAppValues* app = m_context.app) {
        m_ftpPort = app->proxyFtpPort;
        m_ftpHost = app->proxyFtp;
        m_gopherPort = app->proxyGopherPort;
        m_gopherHost = app->proxyGopher;
        m_httpPort = app->proxyHttpPort;
        m_httpHost = app->proxyHttp;
    }
}

void CQorOptProxies::DoDataExchange(bool save) {
    ExchangeInt(save, kProxyFtpPortEdit, m_ftpPort, kPortMin, kPortMax);
    ExchangeText(save, kProxyFtpHostEdit, m_ftpHost);
    ExchangeInt(save, kProxyGopherPortEdit, m_gopherPort, kPortMin, kPortMax);
    ExchangeText(save, kProxyGopherHostEdit, m_gopherHost);
    ExchangeInt(save, kProxyHttpPortEdit, m_httpPort, kPortMin, kPortMax);
    ExchangeText(save, kProxyHttpHostEdit, m_httpHost);
    // The toolkit's multi-line field breaks its lines with LF alone; the page keeps CR LF.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(kProxyNoEdit))) {
        if (save) {
            // The inner call first reduces CR LF to LF. Without it an existing CR LF would come
            // out of the outer call as CR CR LF.
            m_noProxy = ReplaceAll(ReplaceAll(platform::FromWx(edit->GetValue()), "\r\n", "\n"),
                                   "\n", "\r\n");
        } else {
            edit->ChangeValue(platform::ToWx(ReplaceAll(m_noProxy, "\r\n", "\n")));
        }
    }
}

void CQorOptProxies::OnOK() {
    PropertyPage::OnOK();
    // Must be written before the list is rebuilt below, because the new list takes its entries
    // from this setting.
    WriteProfileString(kSettingsSection, "Proxy_No", ToSettingText(m_noProxy));
    // The loaders ask the list on the UI thread only, where this runs too.
    if (m_context.noProxyList) {
        // Services() holds a plain pointer while the context's unique_ptr owns the list. The
        // pointer is cleared before the old list is destroyed and set again once the new one
        // exists, so it does not point at a deleted list in between.
        Services().noProxyList = nullptr;
        m_context.noProxyList->reset();
        *m_context.noProxyList = std::make_unique<CQorNoProxyList>();
        Services().noProxyList = m_context.noProxyList->get();
    }
    WriteProfileString(kSettingsSection, "Proxy_HTTP", m_httpHost);
    WriteProfileInt(kSettingsSection, "Proxy_HTTP_Port", m_httpPort);
    WriteProfileString(kSettingsSection, "Proxy_FTP", m_ftpHost);
    WriteProfileInt(kSettingsSection, "Proxy_FTP_Port", m_ftpPort);
    WriteProfileString(kSettingsSection, "Proxy_Gopher", m_gopherHost);
    WriteProfileInt(kSettingsSection, "Proxy_Gopher_Port", m_gopherPort);
    if (COptionsAppValues* app = m_context.app) {
        app->proxyHttp = m_httpHost;
        app->proxyHttpPort = m_httpPort;
        app->proxyFtp = m_ftpHost;
        app->proxyFtpPort = m_ftpPort;
        app->proxyGopher = m_gopherHost;
        app->proxyGopherPort = m_gopherPort;
    }
}
