// The "Cache" page of the options sheet: the sizes and files of the document and image caches,
// clearing either cache at once, and clearing both at exit.
#pragma once
#include <string>

#include "platform/wx/property_page.h"
#include "ui/options_context.h"

constexpr unsigned kCachePageTemplate = 201;
constexpr unsigned kCacheDocSizeEdit = 211;
constexpr unsigned kCacheImgSizeEdit = 212;
constexpr unsigned kCacheImgFileEdit = 250;
constexpr unsigned kCacheDocFileEdit = 251;
constexpr unsigned kCacheClearDocButton = 246;
constexpr unsigned kCacheClearImgButton = 247;
constexpr unsigned kCacheClearOnExitCheck = 292;

class CQorOptCache : public platform::PropertyPage {
public:
    // Reads ImgCache (20 when missing), DocCache, DocCacheFile, ImgCacheFile and
    // ClearCacheOnExit.
    explicit CQorOptCache(const COptionsContext& context);

    // Writes the five settings; the sizes take effect by the sheet's resize after all pages.
    void OnOK() override;
    // Stores the page's document cache size as DocCache, ends the document cache as the exit
    // would (saved, or deleted with ClearCacheOnExit), deletes the page's file and starts the
    // cache anew from the settings: it finds no file and is empty with the stored size.
    void OnClearDocCache();
    // The same with ImgCache and the image cache; then the active view's image list empties.
    void OnClearImgCache();

    int GetImgCacheSize() const { return m_imgCacheSize; }
    int GetDocCacheSize() const { return m_docCacheSize; }
    const std::string& GetDocCacheFile() const { return m_docCacheFile; }
    const std::string& GetImgCacheFile() const { return m_imgCacheFile; }
    int GetClearOnExit() const { return m_clearOnExit; }

protected:
    void OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    COptionsContext m_context;
    int m_imgCacheSize;
    int m_docCacheSize;
    std::string m_docCacheFile;
    std::string m_imgCacheFile;
    int m_clearOnExit;
};
