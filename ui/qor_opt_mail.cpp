/*
 * Carries four mail strings between their store, the page's members and its edit fields. The
 * constructor fills the members, DoDataExchange moves them to or from the controls depending on
 * save, and OnOK copies them to the settings and to the application's values if there are any.
 */
#include "ui/qor_opt_mail.h"

#include "base/settings.h"
#include "ui/options_context.h"

CQorOptMail::CQorOptMail(const COptionsContext& context)
    : PropertyPage(kMailPageTemplate), m_context(context) {
    // With application values present the settings are not read, so the page shows what the
    // running program holds even where the stored text differs.
    if (const COptionsAppValues* app = context.app) {
        m_email = app->email;
        m_mailServer = app->mailServer;
        m_myName = app->myName;
        m_myOrganisation = app->myOrganisation;
    } else {
        m_email = SettingString("email");
        m_mailServer = SettingString("MailServer");
        m_myName = SettingString("MyName");
        m_myOrganisation = SettingString("MyOrganisation");
    }
}

void CQorOptMail::DoDataExchange(bool save) {
    ExchangeText(save, kMailAddressEdit, m_email);
    ExchangeText(save, kMailServerEdit, m_mailServer);
    ExchangeText(save, kMailNameEdit, m_myName);
    ExchangeText(save, kMailOrganisationEdit, m_myOrganisation);
}

void CQorOptMail::OnOK() {
    PropertyPage::OnOK();
    WriteProfileString(kSettingsSection, "email", m_email);
    WriteProfileString(kSettingsSection, "MailServer", m_mailServer);
    WriteProfileString(kSettingsSection, "MyName", m_myName);
    WriteProfileString(kSettingsSection, "MyOrganisation", m_myOrganisation);
    // m_context is a reference, so the context given to the constructor must still exist here.
    if (COptionsAppValues* app = m_context.app) {
        app->email = m_email;
        app->mailServer = m_mailServer;
        app->myName = m_myName;
        app->myOrganisation = m_myOrganisation;
    }
}
