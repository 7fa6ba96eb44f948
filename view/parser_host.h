// What the parser needs of the view that owns it: the element pool it fills, the style tables it
// takes its formats from, the view's handle for messages, the display modes, the layout control,
// and for links the view's link frames, anchor list, link colours and what it knows of visited
// and cached targets. The view implements it; tests use fakes.
#pragma once
#include <memory>
#include <string>

#include "platform/message_bus.h"
#include "view/layout_control.h"
#include "view/painter.h"

class CElementPool;
class CParaStyleTable;
class CFontStyleTable;
class CLinkFrames;
class CQorAnchorList;
class CTableList;
class CUrl;
class CQorImgList;
class CQorForms;
class CImageFetchQueue;
class CParaStyle;
class CFontStyle;

// How links are marked: 3-D boxes instead of underlining (3DAncBorder), sunken instead of raised
// boxes (3DAncIn), the box type (3DAncType: 1 fills with the colour, 2 inverts) and the fill
// colour (3DAncColor).
struct LinkBoxStyle {
    bool boxes = true;
    bool sunken = false;
    int type = 0;
    ColorRef colour = 0;
};

class IParserHost {
public:
    virtual ~IParserHost() = default;

    // The pool of the view's layout elements. The parser takes elements from it on its own
    // thread (or on the UI thread while printing).
    virtual CElementPool& ElementPool() = 0;
    // Back to the head of the pool for a new document; the view also forgets what it derived
    // from the old elements. Called by the parser at the start of a parse, while no layout pass
    // runs.
    virtual void RewindElements() = 0;
    // The style tables whose style 1000 (STANDARD) is the default format of a parse.
    virtual CParaStyleTable& ParaStyles() = 0;
    virtual CFontStyleTable& FontStyles() = 0;

    // The view's handle on the message bus (WM_QOR_DESTROYCHILDS, WM_QOR_QORPARSED); 0 is none.
    virtual platform::TargetHandle ViewHandle() const = 0;
    // The main frame's handle for the progress of the status line; 0 is none.
    virtual platform::TargetHandle FrameHandle() const { return 0; }

    // While the view prints, a restart does nothing and no layout pass is requested.
    virtual bool IsPrinting() const = 0;
    // text/plain mode and HTML-source mode.
    virtual bool IsPlainText() const = 0;
    virtual bool IsSourceMode() const = 0;

    // The layout thread's control; null when the view has none (then nothing is stopped or
    // requested).
    virtual ILayoutControl* LayoutControl() = 0;

    // Links and anchors. All are called on the parser thread, so what they return must be safe
    // to use there while the UI thread runs.
    //
    // The 3-D link frames the parser opens and closes at each link; without them links are
    // underlined whatever the settings say, so that they stay visible.
    virtual CLinkFrames* LinkFramesToFill() { return nullptr; }
    // The named anchors of the view; null keeps none.
    virtual CQorAnchorList* AnchorList() { return nullptr; }
    // The view's tables, which own what the TABLE handler makes; null: the parser owns its
    // tables itself and frees them at the next parse start.
    virtual CTableList* TableList() { return nullptr; }
    // The link colours in use (BODY LINK and VLINK may replace the settings' LinkColor and
    // VLinkColor) and the colour of links to cached documents (CLinkColor). The defaults read
    // the settings.
    virtual ColorRef PlainLinkColour() const;
    virtual ColorRef VisitedLinkColour() const;
    virtual ColorRef CachedLinkColour() const;
    // The link marking of the settings (3DAncBorder, 3DAncIn, 3DAncType, 3DAncColor); the
    // default reads them.
    virtual LinkBoxStyle LinkMarking() const;
    // The URL of the view's document, against which link targets are resolved to look them up
    // in the history and the cache; it must not change while a parse runs. Null leaves the
    // targets as written.
    virtual CUrl* DocumentBaseUrl() { return nullptr; }
    // Whether the history has an entry of the resolved URL (visited colour).
    virtual bool IsVisitedTarget(const std::string& url) const {
        (void)url;
        return false;
    }
    // Whether the document cache holds the resolved URL (cached colour, which wins over the
    // visited one). No cache yet: false.
    virtual bool IsCachedTarget(const std::string& url) const {
        (void)url;
        return false;
    }

    // Pictures. All are called on the parser thread.
    //
    // The view's image list; null records no pictures (their elements still take their room).
    virtual CQorImgList* ImageList() { return nullptr; }
    // The view's image fetch queue, held for the caller's use; null when the view has none.
    virtual std::shared_ptr<CImageFetchQueue> FetchQueue() { return nullptr; }
    // At the start of a parse: a new queue when the view has none.
    virtual void EnsureFetchQueue() {}
    // Whether inline pictures are fetched by themselves (AllImgs; the frame's when there is
    // one).
    virtual bool AutoLoadImages() const;
    // A height on paper while the view prints: scaled by the printer's over the screen's
    // vertical resolution.
    virtual int PrintedHeight(int height) const { return height; }

    // Forms. The view's form records, which the parser fills on its thread (null: the
    // document's forms are not recorded and no control windows are asked for).
    virtual CQorForms* Forms() { return nullptr; }

    // Lists: the bullet characters UL_Char_1 (which 1) and UL_Char_2 (which 2); the defaults read
    // the settings.
    virtual unsigned char BulletChar(int which) const;
    // The page style sheet's formats for a tag name ("UL", "PRE.CLASS" ...): false when the view
    // has no sheet or the sheet says nothing of that name. Each result may stay null (or, for
    // the alignment, unchanged) when the sheet gives none.
    // Whether the page has a style sheet in force for the tags being read.
    virtual bool HasStyleSheet() const { return false; }
    virtual bool GetTagStyle(const std::string& name, CParaStyle** para, CFontStyle** font,
                             int* alignment) {
        (void)name;
        (void)para;
        (void)font;
        (void)alignment;
        return false;
    }

    // The document-level tags. All are called on the parser thread; what they change of the
    // document the host hands over to the UI thread, which alone writes the document.
    //
    // Whether the view shows the main frame's main document (not a frame's).
    virtual bool ShowsMainDocument() const { return true; }
    // TITLE: the document's new title; the document takes it, the history records it with the
    // document's URL and scroll position, and the main frame shows it (WM_QOR_SETTITLE).
    virtual void SetDocumentTitle(const std::string& title) { (void)title; }
    // BASE: the document's URL becomes the resolved URL; DocumentBaseUrl resolves against it for
    // the rest of the parse.
    virtual void SetDocumentUrl(const std::string& url) { (void)url; }
    // META: text appended to the document's response header.
    virtual void AppendDocumentHeader(const std::string& text) { (void)text; }
    // STYLE: the text of the page's style sheet, which replaces the one before.
    virtual void SetPageStyleSheet(const std::string& text) { (void)text; }
    // META REFRESH: the tick count (CMetaRefresh::TickCount) after which the view's timer loads
    // the URL, 0 for none.
    virtual void SetRefresh(long long deadline, const std::string& url) {
        (void)deadline;
        (void)url;
    }

    // BODY. Whether BODY is honoured (BodyTag; the default reads the settings).
    virtual bool HonourBodyTag() const;
    // The colours in use (background, text, link, visited link) and their replacement; a new
    // background colour repaints the whole view.
    struct ViewColors {
        ColorRef background = 0;
        ColorRef text = 0;
        ColorRef link = 0;
        ColorRef visited = 0;
    };
    virtual ViewColors ColorsInUse() const { return {}; }
    virtual void SetColors(ColorRef background, ColorRef text, ColorRef link, ColorRef visited) {
        (void)background;
        (void)text;
        (void)link;
        (void)visited;
    }
    // The background picture (null: none) and its mode: 0 tile, 1 centre, 2 stretch.
    virtual void SetBackgroundImage(ImageHandle image, int mode) {
        (void)image;
        (void)mode;
    }
    // The whole view is erased and repainted at once (through the UI thread).
    virtual void RepaintAll() {}
};
