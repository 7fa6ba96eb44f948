// The "Mail" page of the options sheet: the sender's address, name and organisation and the mail
// server. The mail dialog made at start-up keeps the address it took then.
#pragma once
#include <string>

#include "platform/wx/property_page.h"

struct COptionsContext;

constexpr unsigned kMailPageTemplate = 227;
constexpr unsigned kMailServerEdit = 273;
constexpr unsigned kMailNameEdit = 274;
constexpr unsigned kMailAddressEdit = 275;
constexpr unsigned kMailOrganisationEdit = 276;

class CQorOptMail : public platform::PropertyPage {
public:
    // Starts from the application's values (the settings when the context has none).
    explicit CQorOptMail(const COptionsContext& context);

    // email, MailServer, MyName and MyOrganisation are written and the application takes them.
    void OnOK() override;

    const std::string& Address() const { return m_email; }
    const std::string& Server() const { return m_mailServer; }
    const std::string& Name() const { return m_myName; }
    const std::string& Organisation() const { return m_myOrganisation; }

protected:
    void DoDataExchange(bool save) override;

private:
    const COptionsContext& m_context;
    std::string m_email;
    std::string m_mailServer;
    std::string m_myName;
    std::string m_myOrganisation;
};
