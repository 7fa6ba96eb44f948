// The options sheet "Optionen" with its pages in their tab order. The OK button checks every
// page's values first (a refused value keeps the sheet open on its page), then runs the pages'
// OnOK in the order their effects depend on, rebuilds the active view's styles and resizes a
// cache whose size the Cache page changed. Cancel applies nothing.
#pragma once
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <string>

#include "platform/wx/property_page.h"
#include "ui/options_context.h"

class CQorOptCache;
class CQorOptDisplay;
class CQorOptJpeg;
class CQorOptLinks;
class CQorOptMail;
class CQorOptMisc;
class CQorOptProxies;
class CQorStShMap;
class CQorViewersDlg;

// "Optionen"
constexpr unsigned kOptionsCaptionId = 61231;

class CQorOptionsSheet {
public:
    // Reads the stored cache sizes (ImgCache 20, DocCache 10 when missing), then makes the
    // sheet and its pages; the first page gets its window at once.
    CQorOptionsSheet(wxWindow* parent, const COptionsContext& context);
    ~CQorOptionsSheet();
    CQorOptionsSheet(const CQorOptionsSheet&) = delete;
    CQorOptionsSheet& operator=(const CQorOptionsSheet&) = delete;

    // Runs the sheet modally; true when it ended with OK (everything is applied then).
    bool Run();
    // What follows the pages' OnOK: the application takes its values back, the active view rebuilds
    // its styles and shows the document again, and the caches whose size changed against the stored
    // one are resized.
    void ApplyAfterAccept();

    platform::PropertySheet& Sheet() { return *m_sheet; }
    // The pages this sheet made (null for a page it does not have).
    CQorOptDisplay* DisplayPage() const { return m_display; }
    CQorOptLinks* LinksPage() const { return m_links; }
    CQorOptCache* CachePage() const { return m_cache; }
    CQorOptJpeg* JpegPage() const { return m_jpeg; }
    CQorOptMail* MailPage() const { return m_mail; }
    CQorOptMisc* MiscPage() const { return m_misc; }
    CQorOptProxies* ProxiesPage() const { return m_proxies; }
    CQorStShMap* StyleNamesPage() const { return m_styleNames; }
    CQorViewersDlg* ViewersPage() const { return m_viewers; }
    // The tab index of a page, -1 when the sheet does not have it.
    int TabOf(const platform::PropertyPage* page) const;

    int StoredImgCacheSize() const { return m_storedImgCache; }
    int StoredDocCacheSize() const { return m_storedDocCache; }

private:
    COptionsContext m_context;
    int m_storedImgCache;
    int m_storedDocCache;
    // A window of its parent's: gone already when the parent went first.
    wxWeakRef<platform::PropertySheet> m_sheet;
    CQorOptDisplay* m_display = nullptr;
    CQorOptLinks* m_links = nullptr;
    CQorOptCache* m_cache = nullptr;
    CQorOptJpeg* m_jpeg = nullptr;
    CQorOptMail* m_mail = nullptr;
    CQorOptMisc* m_misc = nullptr;
    CQorOptProxies* m_proxies = nullptr;
    CQorStShMap* m_styleNames = nullptr;
    CQorViewersDlg* m_viewers = nullptr;
};
