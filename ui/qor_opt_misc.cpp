/*
 * Edits five values that are held in the settings, with no copy in the application's values. The
 * constructor reads them into members, DoDataExchange moves those to or from the controls, and
 * OnOK writes them back, comparing the bundle name with the stored one on the way.
 */
#include "ui/qor_opt_misc.h"

#include <wx/msgdlg.h>

#include "base/settings.h"
#include "platform/resource_store.h"
#include "platform/wx/wx_text.h"

// The field and the comparison both take a missing Resources as start-up does: accepting the
// sheet untouched must neither turn the bundle off nor ask for a restart.
std::string CQorOptMisc::StoredResources() {
    return GetProfileString(kSettingsSection, "Resources", kResourcesAtStartup);
}

CQorOptMisc::CQorOptMisc(const COptionsContext& context)
    : PropertyPage(kMiscPageTemplate),
      m_context(context),
      m_bookmarkFile(SettingString("BookmarkFile")),
      m_homePage(SettingString("HomePage")),
      m_sockets(static_cast<unsigned>(SettingInt("MaxSockets"))),
      m_resources(StoredResources()),
      m_useMetaTag(SettingInt("UseMetaTag")) {}

void CQorOptMisc::DoDataExchange(bool save) {
    ExchangeText(save, kMiscBookmarkEdit, m_bookmarkFile);
    ExchangeText(save, kMiscHomePageEdit, m_homePage);
    // The limits are 1 and 100, so an accepted count fits the int that OnOK casts it to.
    ExchangeUInt(save, kMiscSocketsEdit, m_sockets, 1, 100);
    ExchangeText(save, kMiscResourcesEdit, m_resources);
    ExchangeCheck(save, kMiscMetaTagCheck, m_useMetaTag);
}

void CQorOptMisc::OnOK() {
    PropertyPage::OnOK();
    WriteProfileString(kSettingsSection, "BookmarkFile", m_bookmarkFile);
    WriteProfileString(kSettingsSection, "HomePage", m_homePage);
    WriteProfileInt(kSettingsSection, "MaxSockets", static_cast<int>(m_sockets));
    WriteProfileInt(kSettingsSection, "UseMetaTag", m_useMetaTag);
    // Has to come before Resources is written: StoredResources reads the setting afresh, so after
    // the write both sides would be equal and the notice would not appear.
    if (StoredResources() != m_resources) {
        const std::string text = platform::LoadResString(kRestartForResourcesId);
        // A showMessage hook takes the place of the message box, so no modal window opens here
        // when one is set.
        if (m_context.showMessage)
            m_context.showMessage(text);
        else
            wxMessageBox(platform::ToWx(text), "Qornet", wxOK | wxICON_INFORMATION,
                         wxGetTopLevelParent(this));
    }
    WriteProfileString(kSettingsSection, "Resources", m_resources);
}
