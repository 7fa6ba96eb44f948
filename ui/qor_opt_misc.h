// The "Sonstiges" page of the options sheet: home page, bookmark file, resource bundle, the
// number of sockets and the META switch. Everything but the restart notice takes effect later
// (the next Home command, the next bookmark read, the next start).
#pragma once
#include <string>

#include "platform/wx/property_page.h"
#include "ui/options_context.h"

constexpr unsigned kMiscPageTemplate = 221;
constexpr unsigned kMiscSocketsEdit = 252;
constexpr unsigned kMiscHomePageEdit = 253;
constexpr unsigned kMiscBookmarkEdit = 254;
constexpr unsigned kMiscResourcesEdit = 319;
constexpr unsigned kMiscMetaTagCheck = 335;
// "Sie müssen das Program erneut starten, um die neuen Resourcen zu laden"
constexpr unsigned kRestartForResourcesId = 61239;

class CQorOptMisc : public platform::PropertyPage {
public:
    // Reads BookmarkFile, HomePage, MaxSockets, Resources (as start-up reads it: "qorwre01.dll"
    // when missing) and UseMetaTag.
    explicit CQorOptMisc(const COptionsContext& context);

    // Writes the settings; a bundle name that differs from the stored one (as start-up reads it)
    // shows the restart notice first.
    void OnOK() override;

    const std::string& GetBookmarkFile() const { return m_bookmarkFile; }
    const std::string& GetHomePage() const { return m_homePage; }
    unsigned GetSockets() const { return m_sockets; }
    const std::string& GetResources() const { return m_resources; }
    int GetUseMetaTag() const { return m_useMetaTag; }

protected:
    void DoDataExchange(bool save) override;

private:
    static std::string StoredResources();

    COptionsContext m_context;
    std::string m_bookmarkFile;
    std::string m_homePage;
    unsigned m_sockets;
    std::string m_resources;
    int m_useMetaTag;
};
