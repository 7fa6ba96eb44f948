#include "ui/qor_options_sheet.h"

#include <vector>

#include "base/settings.h"
#include "image/img_cache.h"
#include "net/doc_cache.h"
#include "platform/resource_store.h"
#include "platform/wx/wx_text.h"
#include "ui/qor_opt_cache.h"
#include "ui/qor_opt_display.h"
#include "ui/qor_opt_jpeg.h"
#include "ui/qor_opt_links.h"
#include "ui/qor_opt_mail.h"
#include "ui/qor_opt_misc.h"
#include "ui/qor_opt_proxies.h"
#include "ui/qor_st_sh_map.h"
#include "ui/qor_viewers_dlg.h"

CQorOptionsSheet::CQorOptionsSheet(wxWindow* parent, const COptionsContext& context)
    : m_context(context),
      m_storedImgCache(GetProfileInt(kSettingsSection, "ImgCache", kImgCacheSlotsOptions)),
      m_storedDocCache(SettingInt("DocCache")) {
    m_sheet = new platform::PropertySheet(
        parent, platform::ToWx(platform::LoadResString(kOptionsCaptionId)));

    // The tabs in their order: Anzeige, Links, Cache, Proxies, Jpeg, Mail, Sonstiges,
    // style-sheet names, Viewer.
    m_display = new CQorOptDisplay(&m_context);
    m_links = new CQorOptLinks(m_context);
    m_cache = new CQorOptCache(m_context);
    m_proxies = new CQorOptProxies(m_context);
    m_jpeg = new CQorOptJpeg(m_context);
    m_mail = new CQorOptMail(m_context);
    m_misc = new CQorOptMisc(m_context);
    m_styleNames = new CQorStShMap(&m_context);
    m_viewers = new CQorViewersDlg;
    for (platform::PropertyPage* page :
         std::vector<platform::PropertyPage*>{m_display, m_links, m_cache, m_proxies, m_jpeg,
                                              m_mail, m_misc, m_styleNames, m_viewers})
        m_sheet->AddPage(page);

    // The accept order: the links page's colours go to the view after the display page and the
    // style-sheet names have been taken.
    std::vector<int> order;
    for (const platform::PropertyPage* page :
         std::vector<const platform::PropertyPage*>{m_display, m_cache, m_misc, m_proxies, m_jpeg,
                                                    m_mail, m_styleNames, m_links, m_viewers})
        order.push_back(TabOf(page));
    m_sheet->SetAcceptOrder(std::move(order));
    if (m_context.showMessage) m_sheet->SetMessageHook(m_context.showMessage);
}

CQorOptionsSheet::~CQorOptionsSheet() {
    // The pages go with the sheet (those never shown are deleted by it).
    delete m_sheet.get();
}

int CQorOptionsSheet::TabOf(const platform::PropertyPage* page) const {
    for (int n = 0; n < m_sheet->GetPageCount(); ++n)
        if (m_sheet->GetPage(n) == page) return n;
    return -1;
}

bool CQorOptionsSheet::Run() {
    // The frame may take the sheet with it while it runs (the program was told to quit).
    if (m_sheet->ShowModal() != wxID_OK || !m_sheet) return false;
    ApplyAfterAccept();
    return true;
}

void CQorOptionsSheet::ApplyAfterAccept() {
    if (m_context.takeAppValues) m_context.takeAppValues();
    if (m_context.view) m_context.view->ReloadStyles();
    if (m_cache) {
        if (m_cache->GetImgCacheSize() != m_storedImgCache && m_context.imgCache)
            m_context.imgCache->SetCapacity(m_cache->GetImgCacheSize());
        if (m_cache->GetDocCacheSize() != m_storedDocCache && m_context.docCache)
            m_context.docCache->SetCapacity(m_cache->GetDocCacheSize());
    }
}
