#include "ui/qor_opt_cache.h"

#include <wx/button.h>

#include <filesystem>

#include "base/settings.h"
#include "image/img_cache.h"
#include "net/doc_cache.h"
#include "platform/paths.h"
#include "platform/wx/res_widgets.h"

namespace {

// Only a plain file goes: a name that points at a directory or anything else must not make the
// page delete it.
void RemoveCacheFile(const std::string& name) {
    const std::string path = platform::ResolveSettingsPath(name);
    std::error_code ec;
    if (!path.empty() &&
        std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

}  // namespace

CQorOptCache::CQorOptCache(const COptionsContext& context)
    : PropertyPage(kCachePageTemplate),
      m_context(context),
      m_imgCacheSize(GetProfileInt(kSettingsSection, "ImgCache", kImgCacheSlotsOptions)),
      m_docCacheSize(SettingInt("DocCache")),
      m_docCacheFile(SettingString("DocCacheFile")),
      m_imgCacheFile(SettingString("ImgCacheFile")),
      m_clearOnExit(SettingInt("ClearCacheOnExit")) {}

void CQorOptCache::OnInitDialog() {
    PropertyPage::OnInitDialog();
    if (wxWindow* b = GetControl(kCacheClearDocButton))
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearDocCache(); });
    if (wxWindow* b = GetControl(kCacheClearImgButton))
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearImgCache(); });
}

void CQorOptCache::DoDataExchange(bool save) {
    ExchangeInt(save, kCacheImgSizeEdit, m_imgCacheSize, 0, 1000);
    ExchangeInt(save, kCacheDocSizeEdit, m_docCacheSize, 0, 100);
    ExchangeText(save, kCacheDocFileEdit, m_docCacheFile);
    ExchangeText(save, kCacheImgFileEdit, m_imgCacheFile);
    ExchangeCheck(save, kCacheClearOnExitCheck, m_clearOnExit);
}

void CQorOptCache::OnOK() {
    PropertyPage::OnOK();
    WriteProfileInt(kSettingsSection, "ImgCache", m_imgCacheSize);
    WriteProfileInt(kSettingsSection, "DocCache", m_docCacheSize);
    WriteProfileString(kSettingsSection, "DocCacheFile", m_docCacheFile);
    WriteProfileString(kSettingsSection, "ImgCacheFile", m_imgCacheFile);
    WriteProfileInt(kSettingsSection, "ClearCacheOnExit", m_clearOnExit);
}

// Both caches are cleared in place under their own locks: the parser threads and the decoders
// that ask them meanwhile find the old or the new contents, and every pointer to the cache that
// the program handed out stays good.
void CQorOptCache::OnClearDocCache() {
    WriteProfileInt(kSettingsSection, "DocCache", m_docCacheSize);
    if (m_context.docCache) m_context.docCache->Close();
    RemoveCacheFile(m_docCacheFile);
    if (m_context.docCache) m_context.docCache->Reload();
}

void CQorOptCache::OnClearImgCache() {
    WriteProfileInt(kSettingsSection, "ImgCache", m_imgCacheSize);
    if (m_context.imgCache) m_context.imgCache->SaveToSettings(m_context.cacheProgress);
    RemoveCacheFile(m_imgCacheFile);
    if (m_context.imgCache) m_context.imgCache->LoadFromSettings(m_context.cacheProgress);
    if (CHtmlViewCore* view = m_context.view) {
        // A pass reads the records it finds; none may run while they go.
        view->PauseWorkers();
        view->ClearImageList();
        view->ResumeWorkers();
        view->InvalidateAll();
    }
}
