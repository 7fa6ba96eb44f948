// What the pages of the options sheet work on. The application (or a test) fills one of these in
// before the sheet is built and hands it to every page's constructor; a page reads its starting
// values from the settings file (base/settings.h) and from here, and its OnOK writes the settings
// and updates what it points to. No page includes an app/ header: everything of the application
// that a page touches is reached through this record.
//
// Every pointer may be null (a test sheet, a start without a view); a page then leaves that part
// alone. The record and everything it points to outlive the sheet.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <wx/font.h>
#include <wx/string.h>

#include "view/html_view_core.h"

class CFontNameMap;
class CQorDocCache;
class CQorImgCache;
class CQorNoProxyList;
class CViewerTable;

// The values the application object keeps from the settings (its members of the same meaning).
// The sheet's pages change this copy; the application takes it back after all pages' OnOK (and
// passes the JPEG values to the decoder), so Cancel leaves the application as it was.
struct COptionsAppValues {
    std::string proxyHttp;
    int proxyHttpPort = 0;
    std::string proxyFtp;
    int proxyFtpPort = 0;
    std::string proxyGopher;
    int proxyGopherPort = 0;
    int maxSockets = 0;
    unsigned char jpg2Pass = 0;
    unsigned char jpgGrey = 0;
    unsigned char jpgSmooth = 0;
    int jpgDct = 0;
    int jpgDither = 0;
    std::string email;
    std::string myName;
    std::string mailServer;
    std::string myOrganisation;
    // The option flags: 1 ImgBorder, 2 UseMetaTag, 4 ImagesWhileLoading.
    unsigned optionFlags = 0;

    static constexpr unsigned kImgBorder = 1;
    static constexpr unsigned kUseMetaTag = 2;
    static constexpr unsigned kImagesWhileLoading = 4;
    void SetFlag(unsigned bit, int on) {
        if (on)
            optionFlags |= bit;
        else
            optionFlags &= ~bit;
    }
    unsigned GetFlag(unsigned bit) const { return optionFlags & bit; }
};

struct COptionsContext {
    // The application's values (see above).
    COptionsAppValues* app = nullptr;
    // The frame's active view: its colours, link frames and image list.
    CHtmlViewCore* view = nullptr;
    // The global style tables every view uses.
    CViewStyleTables* styles = nullptr;

    // The caches, cleared in place by the Cache page (their own locks guard every reader).
    CQorDocCache* docCache = nullptr;
    CQorImgCache* imgCache = nullptr;
    // Shows a cache's progress texts while it saves (the splash window's status line); may be
    // empty.
    std::function<void(const std::string& text)> cacheProgress;

    // Services the application owns, by their holders, so that a page can replace one whole.
    // Whoever replaces one also updates its entry in Services() (base/app_services.h), and does it
    // only where no worker can be reading the old one (the no-proxy list is read on the UI
    // thread only), or holds the readers first (CEveryViewPaused).
    std::unique_ptr<CQorNoProxyList>* noProxyList = nullptr;
    std::unique_ptr<CFontNameMap>* fontMap = nullptr;
    CViewerTable* viewers = nullptr;

    // Runs after every page's OnOK and before the view rebuilds its styles: the application
    // takes `app` back (and hands on what others read of it). Empty: nothing to take.
    std::function<void()> takeAppValues;

    // How a page shows a message box with an OK button (the restart notice, ...). Empty: the
    // toolkit's message box over the sheet. Tests record the texts here.
    std::function<void(const std::string& text)> showMessage;

    // Pages add fields of their own below, each in a block named after the page.

    // Display: how the page makes the font of a logical font, and the text a font shows for its
    // character codes (a symbol font's codes stand for other characters); the application gives
    // its font service's. Empty: a font made here, and the codes as Windows-1252 text.
    std::function<wxFont(const FontDesc& font)> makeFont;
    std::function<wxString(const FontDesc& font, std::string_view text)> displayText;
};
