// The engine half of the document view, free of the toolkit: it owns the element pool, the parser
// and the layout thread, the view's colours and settings, the laid-out document size and the
// invalidations that the workers leave for the UI thread. The window (app/html_view.h) forwards
// to it and drains what it accumulates; tests drive it headless.
//
// Threads: the UI thread calls everything marked UI; the parser thread calls the IParserHost
// side; the layout thread runs LayoutThreadProc. Workers never touch a window: what they want
// repainted, resized or scrolled goes into the accumulator, and the wake callback (set by the
// window, typically a post through the message bus) tells the UI thread to come and take it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/url.h"
#include "platform/event.h"
#include "platform/worker.h"
#include "view/anchor_list.h"
#include "view/control_rect_list.h"
#include "view/document_parser.h"
#include "view/element_pool.h"
#include "view/float_list.h"
#include "view/html_table.h"
#include "view/img_list.h"
#include "view/layout_control.h"
#include "view/link_frames.h"
#include "view/painter.h"
#include "view/parser_host.h"
#include "view/qor_forms.h"
#include "view/redraw_list.h"
#include "view/style_tables.h"

class CImageFetchQueue;
class IFontService;

// A change of the shown document that the parser's document-level tags ask for; the UI thread,
// which alone writes the document, carries them out in order.
struct CDocumentChange {
    enum class Kind {
        kTitle,   // TITLE: the title (quoted), recorded in the history and shown in the caption
        kUrl,     // BASE: the document's URL
        kHeader,  // META: text appended to the response header
    };
    Kind kind = Kind::kTitle;
    std::string text;
    unsigned generation = 0;  // the page the parse that asked for it belonged to
    unsigned parse = 0;       // the parse that asked for it, counted over the view's life
};

// What the UI thread has to do for the view since it last looked: the workers' invalidations
// (in document coordinates, so a scroll in between does not shift them) and a new document size.
struct CViewInvalidation {
    bool all = false;            // the whole client area
    bool eraseAll = false;       // ... with the background erased
    bool updateNow = false;      // repaint at once rather than at the next idle time
    std::vector<QorRect> rects;  // changed areas, erased
    bool sizeChanged = false;    // the laid-out size below changed
    bool scrollToSaved = false;  // a pass finished: scroll to the document's saved position
    int docWidth = 0;
    int docHeight = 0;
    // Form-control windows to move to their laid-out rectangles (document coordinates).
    std::vector<CControlRectList::Record> controls;
    // Changes of the document, oldest first.
    std::vector<CDocumentChange> document;

    bool Empty() const {
        return !all && rects.empty() && !sizeChanged && !scrollToSaved && controls.empty() &&
               document.empty();
    }
};

// The style tables that elements point into: the global pair, or a page style sheet's pair.
struct CViewStyleTables {
    std::shared_ptr<CParaStyleTable> para;
    std::shared_ptr<CFontStyleTable> font;
};

class CStyleSheet;
class CHtmlViewCore;

// UI: while it lives, the workers of every view core of the program are held (frame views
// included), so that the global style tables, which all of them use, may change. Views made
// meanwhile are not held; views that go meanwhile are skipped when it ends.
class CEveryViewPaused {
public:
    CEveryViewPaused();
    ~CEveryViewPaused();
    CEveryViewPaused(const CEveryViewPaused&) = delete;
    CEveryViewPaused& operator=(const CEveryViewPaused&) = delete;
    // The cores held.
    const std::vector<CHtmlViewCore*>& Held() const { return m_held; }

private:
    std::vector<CHtmlViewCore*> m_held;
};

// What a print run knows of its devices: the resolutions (pixels per inch) of the screen and
// of the printer, and the printer's printable area in its pixels.
struct CPrintGeometry {
    int screenResX = 96;
    int screenResY = 96;
    int printerResX = 96;
    int printerResY = 96;
    int pageWidth = 0;
    int pageHeight = 0;
};

class CHtmlViewCore : public IParserHost, public ILayoutControl, public IImgListOwner {
public:
    // Default settings colours and bytes (also what a fresh settings file yields).
    static constexpr ColorRef kDefaultBkColor = 12632256;
    static constexpr ColorRef kDefaultLinkColor = 8388608;
    // A pass waits for the parser in steps of this length and looks at restart between them.
    static constexpr int kParserWaitStepMs = 500;
    // While the parser runs, the pass stays this many elements behind the last complete one.
    static constexpr int kParserLag = 5;
    // While the parser runs and the pass keeps up without waiting, the laid-out part is shown
    // at most this often; the clock is read at every this many elements.
    static constexpr int kInterimIntervalMs = 250;
    static constexpr int kInterimCheckElements = 512;
    // The pass holds the geometry lock over at most this many elements at a time.
    static constexpr int kElementsPerLock = 32;
    // The grey of the rules' shadow edge.
    static constexpr ColorRef kRuleGrey = 8421504;
    // The gap after a form control (and beside a float).
    static constexpr int kGap = 10;

    // UI. fonts measures the text (not owned; outlives the core). makeParser makes the core's
    // parser, with the core as its host (an empty factory: none). Style tables that are not given
    // are made from the settings. Starts the parser and the layout thread.
    CHtmlViewCore(IFontService* fonts, const DocumentParserFactory& makeParser,
                  CViewStyleTables styles = {});
    // Close(), then frees the rest.
    ~CHtmlViewCore() override;
    CHtmlViewCore(const CHtmlViewCore&) = delete;
    CHtmlViewCore& operator=(const CHtmlViewCore&) = delete;

    // UI: reads BKColor, LinkColor, VLinkColor, CLinkColor, UL_Char_1/2, 3DTableBorder,
    // 3DAncBorder, 3DAncIn, 3DAncType, 3DAncColor and BodyTag from the section "Settings".
    void ReadSettings();

    // Worker control (UI). Close stops the layout thread and joins it, then stops the parse and
    // deletes the parser (whose destructor joins its thread); later calls find nothing to stop.
    void Close();
    bool IsClosed() const { return m_closed; }
    // Stops a running pass and drops a pending request (not while printing, not when idle).
    void AbortLayout();
    // Restart, then start; nothing while printing.
    void RequestLayout();
    // Both workers held: the layout thread, then the parser. Nested calls count; only the
    // outermost pair pauses and resumes. While held no parse and no pass runs.
    void SuspendLayoutThread();
    void ResumeLayoutThread();
    void SuspendParserThread();
    void ResumeParserThread();
    void PauseWorkers();
    void ResumeWorkers();
    bool WorkersPaused() const { return m_pauseDepth > 0; }
    // UI: the cores that exist now, in the order they were made.
    static std::vector<CHtmlViewCore*> LiveCores();
    static bool IsLive(const CHtmlViewCore* core);

    // The document (UI). SetDocumentText gives the parser the whole text (a copy) as the view
    // does when it shows a document again; RestartParser starts a parse of the current data.
    void SetHasDocument(bool on) { m_hasDocument = on; }
    void SetDocumentText(const char* data, long length);
    void RestartParser();
    // The parser as the loader feeds it (null after Close, and in a core built without one).
    IDocumentParser* Parser() const { return m_parser.get(); }

    // UI: rewinds the pool from outside a parse: both workers are held meanwhile, since the
    // parser may be filling the elements and a pass reading them.
    void RewindElementsSafely();
    // UI: the elements as plain text (CTextExport), walked with both workers held, since the
    // parser may be appending and a pass reading. The element the parser is filling is left
    // out. False when there are no elements or memory ran out.
    bool ExportText(bool quote, char** buffer, long* length);
    // UI: the redraw list forgets the last paint and the whole view is repainted with erasing.
    void InvalidateAll();

    // The colours in use. Any thread (the BODY handler runs on the parser thread): when the
    // background changes the whole view is erased and repainted at once.
    void SetColors(ColorRef background, ColorRef text, ColorRef link, ColorRef visited) override;
    // Back to the settings' colours (text black).
    void ResetColors();
    ColorRef BackgroundColor() const { return m_bkInUse.load(); }
    ColorRef TextColor() const { return m_textInUse.load(); }
    ColorRef LinkColorInUse() const override { return m_linkInUse.load(); }
    ColorRef VisitedColorInUse() const { return m_vlinkInUse.load(); }

    // The settings as read.
    ColorRef BKColor() const { return m_bkColor; }
    ColorRef LinkColor() const { return m_linkColor; }
    ColorRef VLinkColor() const { return m_vlinkColor; }
    ColorRef CLinkColor() const { return m_clinkColor; }
    unsigned char BulletChar1() const { return m_ulChar1; }
    unsigned char BulletChar2() const { return m_ulChar2; }
    bool TableBorder3D() const { return m_3dTableBorder != 0; }
    bool HonourBodyTag() const override { return m_bodyTag != 0; }
    // Display options: the bullet characters, the background colour and the 3-D table border
    // and BODY tag switches as the options page sets them (UI; the workers, which read them,
    // are held meanwhile). They count for the next parse and pass.
    void SetDisplayOptions(unsigned char bullet1, unsigned char bullet2, ColorRef background,
                           bool tableBorder3D, bool honourBodyTag);
    bool AnchorBorder() const { return m_3dAncBorder != 0; }
    unsigned char AnchorInner() const { return m_3dAncIn; }
    unsigned char AnchorType() const { return m_3dAncType; }
    ColorRef AnchorColor() const { return m_3dAncColor; }

    // Links options page (UI): the link colours and the link-frame settings it changed. Both
    // workers are held while they change, as the parser reads them for every link.
    void SetLinkColors(ColorRef link, ColorRef visited, ColorRef cached);
    void SetAnchorFrames(unsigned char on, unsigned char inner, unsigned char type,
                         ColorRef colour);

    // UI: the page's own state goes: its style sheet (both workers are held while the records
    // the elements point to are freed), background image and mode, the timed refresh, the text
    // of its STYLE elements, and what its parse asked of the document but the UI thread has not
    // carried out yet.
    void ResetPageState();
    // The style tables of the page's style sheet (its owner hands them over here; null for
    // none). The elements of the page may point into them until ResetPageState.
    void SetPageStyles(CViewStyleTables tables);
    bool HasPageStyles() const;
    // The sheet the tags of the running parse ask (parser thread; null when the page has none
    // so far).
    const CStyleSheet* CurrentStyleSheet() const { return m_sheet; }
    // The page state below is set by the parser thread (BODY, META, STYLE) and read by the UI
    // thread; each access takes the page lock.
    ImageHandle BackgroundImage() const;
    void SetBackgroundImage(ImageHandle image, int mode) override;
    int BackgroundMode() const;
    long long RefreshDeadline() const;
    std::string RefreshUrl() const;
    void SetRefresh(long long deadline, const std::string& url) override;
    // The text of the page's last STYLE element (empty: none), for the page style sheet.
    std::string PageStyleSheetText() const;
    // UI: whether the view shows the main frame's main document (a frame's view does not).
    void SetShowsMainDocument(bool on) { m_showsMainDocument = on; }

    // UI: new global style tables from the settings (both workers held; the old records are
    // freed only after no element points to them any more), the settings' colours, a new parse
    // and pass.
    void ReloadStyles();

    // Display modes (the parser reads them).
    void SetSourceMode(bool on);
    void SetPlainText(bool on);

    // Layout size (the client size) and the laid-out document size.
    void SetLayoutSize(int width, int height);
    int LayoutWidth() const { return m_layoutWidth.load(); }
    int LayoutHeight() const { return m_layoutHeight.load(); }
    int DocumentWidth() const { return m_docWidth.load(); }
    int DocumentHeight() const { return m_docHeight.load(); }
    bool IsPrinting() const override { return m_printing.load(); }

    // UI: paints the link frames and the laid-out elements that meet the clip box. visible is
    // the client area and clip the area to repaint, both in document coordinates (the
    // painter's). Nothing is painted while printing, nor for a list of fewer than four elements.
    void Paint(Painter& painter, const QorRect& visible, const QorRect& clip);
    // UI: the background of the clip box (document coordinates) at the scroll position: the
    // colour, or the background picture centred (mode 1) or stretched (2) over the client area,
    // which do not scroll, or tiled (any other mode) on the document's grid.
    void PaintBackground(Painter& painter, const QorRect& clip, QorPoint scroll);
    // Printing: the elements of page index (0 for the first), text in black.
    void PaintPage(Painter& painter, int page);

    // Blinking text shows on odd counts. UI: the timer advances the count and gets back the
    // rectangles (document coordinates) of the blinking laid-out elements to repaint.
    int BlinkCount() const { return m_blinkCount.load(); }
    void SetBlinkCount(int count) { m_blinkCount = count; }
    std::vector<QorRect> AdvanceBlink();

    // The link frames (the parser's A handler opens and closes their areas).
    CLinkFrames& LinkFrames() { return m_linkFrames; }

    // Printing layout (UI thread, both workers held): the printing flag with the page height in
    // printer pixels and the two vertical resolutions that scale the top margin. RelayoutNow
    // runs one pass on the calling thread; while printing it cuts the document into pages.
    void SetPrintLayout(bool printing, int pageHeight, int screenResY, int printerResY);
    void RelayoutNow();
    int PageCount() const { return m_pageCount; }
    // The node at which page index starts (index page count: where the last page ends).
    POSITION PageBreak(int index) const;
    int TopMargin() const;

    // Printing of the whole view (UI thread). BeginPrinting holds both workers, scales the
    // style tables the elements use (the global pair and the page's sheets) to the printer,
    // parses the document at once on this thread measured by printerFonts, and lays it out at
    // the printable width into pages. EndPrinting undoes all of it whatever BeginPrinting
    // found (also a view without elements) and leaves the screen's refresh to the caller.
    // Calls pair; a second BeginPrinting before EndPrinting does nothing. data and length are
    // the document as the parser gets it again (null: what it holds).
    void BeginPrinting(const CPrintGeometry& geometry, IFontService* printerFonts,
                       const char* data = nullptr, long length = 0);
    void EndPrinting();
    bool PrintBegun() const { return m_printBegun; }
    // Whether there is anything to print: the view has elements.
    bool HasElements() const;
    // The margins and the header's base line below the top of the drawing area, in printer
    // pixels (each a screen length scaled by the resolutions).
    int LeftMargin() const;
    int HeaderOffset() const;
    // The page header's font at the printer's resolution.
    FontDesc HeaderFont() const;
    // The header of page index: the title (at most 256 characters) at the left, "n - count" at
    // the right and a rule under both, on the header's base line in area (printer pixels).
    void PaintPageHeader(Painter& painter, IFontService& fonts, const QorRect& area,
                         const std::string& title, int page);
    // The pen of the page's lines: black, one screen pixel thick at the printer's resolution.
    PenDesc PrintPen() const;
    // On paper, a form control as its window shows it (the control's outline is drawn first).
    void DrawFormControlForPrint(Painter& painter, const CLayoutElement& e);

    // The accumulator. wake is called (from any thread, once until the next Take) when there is
    // something to do; it must not block and must not touch windows.
    void SetWake(std::function<void()> wake);
    CViewInvalidation TakeInvalidation();

    // Where messages for the view go (the window's handle) and the main frame's handle.
    void SetViewHandle(platform::TargetHandle handle) { m_viewHandle = handle; }
    void SetFrameHandle(platform::TargetHandle handle) { m_frameHandle = handle; }

    // The layout thread's six events (tests watch them).
    const platform::Event& StartEvent() const { return m_evStart; }
    const platform::Event& RestartEvent() const { return m_evRestart; }
    const platform::Event& IdleEvent() const { return m_evIdle; }
    const platform::Event& ExitedEvent() const { return m_evExited; }
    // Passes begun and passes that ran to their end.
    int PassesStarted() const { return m_passesStarted.load(); }
    int PassesFinished() const { return m_passesFinished.load(); }
    // Called on the layout thread after each element is placed (tests hold a pass with it).
    void SetPassObserver(std::function<void(const CLayoutElement&)> observer);

    // The element geometry lock: the pass writes rectangles under it, painting and the pool's
    // rewind hold it; anyone else reading rectangles on the UI thread takes it too.
    std::mutex& GeometryMutex() override { return m_geometryMutex; }

    // IParserHost
    CElementPool& ElementPool() override { return m_pool; }
    void RewindElements() override;
    CParaStyleTable& ParaStyles() override { return *m_styles.para; }
    CFontStyleTable& FontStyles() override { return *m_styles.font; }
    platform::TargetHandle ViewHandle() const override { return m_viewHandle.load(); }
    platform::TargetHandle FrameHandle() const override { return m_frameHandle.load(); }
    bool IsPlainText() const override { return (m_displayMode.load() & 2) != 0; }
    bool IsSourceMode() const override { return (m_displayMode.load() & 1) != 0; }
    ILayoutControl* LayoutControl() override { return this; }
    CLinkFrames* LinkFramesToFill() override { return &m_linkFrames; }
    CQorAnchorList* AnchorList() override { return &m_anchors; }
    CTableList* TableList() override { return &m_tables; }
    ColorRef PlainLinkColour() const override { return LinkColorInUse(); }
    ColorRef VisitedLinkColour() const override { return VisitedColorInUse(); }
    ColorRef CachedLinkColour() const override { return CLinkColor(); }
    LinkBoxStyle LinkMarking() const override {
        return LinkBoxStyle{AnchorBorder(), AnchorInner() != 0, AnchorType(), AnchorColor()};
    }
    // After a BASE tag, its URL for the rest of the parse; else the document's.
    CUrl* DocumentBaseUrl() override;
    CQorImgList* ImageList() override { return m_images.get(); }
    CQorForms* Forms() override { return m_forms.get(); }
    std::shared_ptr<CImageFetchQueue> FetchQueue() override;
    void EnsureFetchQueue() override;
    int PrintedHeight(int height) const override;
    bool IsVisitedTarget(const std::string& url) const override {
        return m_isVisited && m_isVisited(url);
    }
    // Asks the document cache of the program (Services().docCache), which takes its own lock.
    bool IsCachedTarget(const std::string& url) const override;
    unsigned char BulletChar(int which) const override {
        return which == 1 ? m_ulChar1 : m_ulChar2;
    }
    bool ShowsMainDocument() const override { return m_showsMainDocument.load(); }
    void SetDocumentTitle(const std::string& title) override;
    void SetDocumentUrl(const std::string& url) override;
    void AppendDocumentHeader(const std::string& text) override;
    // STYLE: the text becomes the page's sheet for the tags that follow; an earlier sheet of the
    // page stays alive, since elements point into it.
    void SetPageStyleSheet(const std::string& text) override;
    bool HasStyleSheet() const override { return m_sheet != nullptr; }
    bool GetTagStyle(const std::string& name, CParaStyle** para, CFontStyle** font,
                     int* alignment) override;
    ViewColors ColorsInUse() const override;
    void RepaintAll() override;

    // IImgListOwner
    CQorPtrList* ImageElementList() override { return m_pool.List(); }
    void InvalidateImageRect(const QorRect& rect) override;
    void RequestImageLayout() override { RequestLayout(); }

    // The pictures of the document (UI). ClearImageList empties the image list for a new
    // document; DropFetchQueue takes the fetch queue away (its loaders go idle) and a later parse
    // makes a new one. The queue is freed on the UI thread once the parser no longer holds it.
    CQorImgList& Images() { return *m_images; }
    void ClearImageList();
    void DropFetchQueue();
    // A decoder's completion for one of the records (the frame's WM_QOR_IMGCONVERTED): the
    // list stores the picture; the background's becomes the view's background and the whole
    // view is repainted.
    void OnImageConverted(CImgListEl& record, int result);
    // The queue as the view's WM_QOR_GETIMG and the frame's next image reach it (null: none).
    std::shared_ptr<CImageFetchQueue> CurrentFetchQueue() { return FetchQueue(); }

    // The view's named anchors (filled by the parser, emptied at each parse start).
    CQorAnchorList& Anchors() { return m_anchors; }
    // The tables of the document (filled by the parser; those not in use are purged at each
    // parse start). The layout marks a table with Use/Release while it works on it.
    CTableList& Tables() { return m_tables; }
    // UI, before the first parse: the document's URL for resolving link targets, and the
    // history's visited test. Both are called on the parser thread.
    void SetLinkLookups(std::function<CUrl*()> documentUrl,
                        std::function<bool(const std::string&)> isVisited) {
        m_documentUrl = std::move(documentUrl);
        m_isVisited = std::move(isVisited);
    }

    // ILayoutControl
    void RequestStop() override { m_evRestart.Set(); }
    bool WaitIdle(int timeoutMs = platform::kInfinite) override { return m_evIdle.Wait(timeoutMs); }
    void RequestPass() override { RequestLayout(); }

    // The layout's questions about a line (layout thread; public for the float and table
    // layouts that join later, and for tests).
    //
    // The right limit of a line at the element: the layout width less its right margin, or less
    // where a right float overlaps the element.
    int AvailableRight(const CLayoutElement& e) const;
    // The smaller of limit and the edge of a right float in the band.
    int LimitByRightFloat(const QorRect& band, int limit) const;
    // The width of the elements after node up to the next TAB stop, line break or paragraph end.
    int MeasureLineRest(POSITION node) const;
    // The nearest node at or before node that ends a paragraph, else the list head.
    POSITION FindLayoutStart(POSITION node) const;
    // Gives the elements from first up to end (end excluded, unless includeEnd) the margins left
    // and right, moved in by the indent of their own paragraph beyond the first element's, and
    // an alignment (1 centre, 2 right, else left). A range laid out through its end includes it:
    // else the end keeps the margins the last pass gave it, and a second pass over the same
    // page could break its line elsewhere.
    void ApplyRunMargins(POSITION first, POSITION end, int left, int right, int align,
                         bool includeEnd = false);
    // The floats the last pass placed (read them only while no pass runs).
    std::vector<CFloatRect> FloatsOfLastPass() const;

private:
    // The state of a pass that every step continues; passed by reference to nested calls.
    struct PassState {
        int x = 0;
        int y = 0;           // base line of the current line
        int lineAscent = 0;  // largest ascent on the current line
        POSITION lineStart = nullptr;
        // Lowering a line moves every element placed on it so far. The moves are collected
        // here and carried out once when the line is done, so that a long line that keeps
        // growing taller costs one walk instead of one per growth.
        struct Move {
            int placed;  // the first this many elements of the line move
            int dy;
        };
        std::vector<Move> moves;
        int moved = 0;       // the sum of the pending moves
        int linePlaced = 0;  // elements placed on the current line
    };

    void LayoutThreadProc();
    // One pass over the pool.
    void Relayout();
    // The element loop from node through end (null: to the end of what exists, finishing the
    // pass); false when a new pass was requested meanwhile.
    bool LayoutElements(POSITION node, POSITION end, PassState& s);
    // Carries out the pending moves of the current line.
    void ApplyLineMoves(PassState& s);
    // Moves the elements placed on the current line (its last element is last), and the base
    // line, down by dy; beside floats the line is laid out again there instead.
    void LowerLine(PassState& s, POSITION last, int dy);
    // Lays the line from first through end out again shifted down, its floats with it; false
    // when entered from itself.
    bool RelayoutShiftedDown(PassState& s, POSITION first, POSITION end, int shift);
    // Lays first through last out again as a line of its own from (x, y), with the nested
    // relayout byte set; s continues from where that line ends.
    void RelayoutLine(PassState& s, POSITION first, POSITION last, int x, int y, int ascent);
    // Whether a float reaches down into the current line.
    bool FloatsReachLine(const PassState& s) const;
    // Lays the range first through last out on its own from (x, y); returns the lowest bottom
    // it reached less y (0 when nothing reached below y, and when measure is off). False in ok
    // when a new pass was requested meanwhile.
    int LayoutRange(POSITION first, POSITION last, int x, int y, bool* ok = nullptr,
                    bool measure = true);
    // The float layout of an image element: places a picture aligned to a side as a float and
    // a figure's caption; true when node was a figure, node then being its end.
    bool LayoutFloat(POSITION& node, PassState& s, int& maxDescent);
    // Whether the element is a picture aligned to a side (a float); its record's layout fields
    // are copied to info.
    bool FloatImageInfo(const CLayoutElement& e, CImgLayoutInfo* info) const;
    // Whether the range end lies after the element numbered from and at or before the one
    // numbered to.
    static bool EndWithin(POSITION end, int from, int to) {
        const CLayoutElement* e = CElementPool::ElementAt(end);
        return e && e->m_seq > from && e->m_seq <= to;
    }
    // Waits (the geometry lock let go) until the parser has completed the element numbered seq
    // and the few after it, as the pass does before it places an element, or has gone idle; the
    // lock is held again afterwards. False when a new pass was requested.
    bool AwaitParsed(int seq);
    // The table layout of a table element: kNotTable when the element has no table (it is
    // placed as any other), kDone with node on the table's end, kOpen when the parser has not
    // closed the table yet (the range ends there), kRestart when a new pass was requested.
    enum class TableResult { kNotTable, kDone, kOpen, kRestart };
    TableResult LayoutTable(POSITION& node, PassState& s);
    // Takes the geometry lock for the pass when it is not held.
    void HoldGeometry() {
        if (!m_geometry.owns_lock()) m_geometry.lock();
    }
    // Closes the current line (its last element is last): pending moves, then the alignment of
    // the last element (CenterLine, RightAlignLine).
    void CloseLine(PassState& s, POSITION last);
    void CenterLine(PassState& s, POSITION last);
    void RightAlignLine(PassState& s, POSITION last);
    // Moves the line from first through last right by shift; beside floats it is laid out
    // again there.
    void RelayoutShiftedRight(PassState& s, POSITION first, POSITION last, int shift);
    // Starts a new line at node.
    void StartLine(PassState& s, POSITION node, int ascent);
    // While printing: a line whose base line passed the page height moves to the next page.
    void PageBreakCheck(PassState& s, POSITION last);
    // Moves y below the floats, or down by the amount, as the element's clear request says.
    void ApplyClear(int& y, const CLayoutElement& e);
    // Whether a float overlaps the rectangle, moving it right of left floats.
    bool PushRightOfFloats(QorRect& r) const;
    // The interim result while the pass waits for the parser, and the invalidation after a pass.
    void ShowInterim(int y);
    void InvalidateAfterPass();
    // One element of a paint.
    struct PaintCache;
    void DrawElement(Painter& painter, const CLayoutElement& e, PaintCache& cache, bool printing);
    void DrawRule(Painter& painter, const CLayoutElement& e);
    // The frame of a table element or a cell start (and the cell's background).
    void DrawTableFrame(Painter& painter, const CLayoutElement& e, bool printing);

    // Accumulator side.
    void Accumulate(const std::function<void(CViewInvalidation&)>& change);
    // Frees style tables once no element points into them (both workers are held).
    void DetachElementsFromStyles();

    IFontService* m_fonts;
    CViewStyleTables m_styles;
    CViewStyleTables m_pageStyles;

    // Settings.
    ColorRef m_bkColor = kDefaultBkColor;
    ColorRef m_linkColor = kDefaultLinkColor;
    ColorRef m_vlinkColor = kDefaultLinkColor;
    ColorRef m_clinkColor = kDefaultLinkColor;
    unsigned char m_ulChar1 = 109;
    unsigned char m_ulChar2 = 108;
    unsigned char m_3dTableBorder = 1;
    unsigned char m_bodyTag = 1;
    unsigned char m_3dAncBorder = 1;
    unsigned char m_3dAncIn = 0;
    unsigned char m_3dAncType = 0;
    ColorRef m_3dAncColor = 0;

    // Colours in use.
    std::atomic<ColorRef> m_textInUse{0};
    std::atomic<ColorRef> m_bkInUse{kDefaultBkColor};
    std::atomic<ColorRef> m_linkInUse{12582912};
    std::atomic<ColorRef> m_vlinkInUse{32896};

    // Page state, under m_pageMutex.
    mutable std::mutex m_pageMutex;
    ImageHandle m_backgroundImage;
    int m_backgroundMode = 0;
    long long m_refreshDeadline = 0;
    std::string m_refreshUrl;
    std::string m_pageStyleText;
    // The page's sheets, kept until the page is reset; the parser thread adds to the list, the
    // UI thread empties it with both workers held.
    std::vector<std::shared_ptr<CStyleSheet>> m_sheets;
    // Parser thread: the sheet of the running parse (one of m_sheets).
    CStyleSheet* m_sheet = nullptr;
    // The document changes of a parse carry the page's number; ResetPageState counts it up, so
    // that what an old page's parse asked for is dropped rather than done to the next page.
    std::atomic<unsigned> m_pageGeneration{0};
    unsigned m_parseGeneration = 0;  // parser thread: the page of the running parse
    unsigned m_parseSerial = 0;      // parser thread: the running parse's number
    std::atomic<bool> m_showsMainDocument{true};
    // Parser thread: the URL of a BASE tag for the rest of the parse.
    CUrl m_baseUrl;
    bool m_haveBaseUrl = false;
    // Queues a document change of the running parse.
    void AddDocumentChange(CDocumentChange::Kind kind, const std::string& text);

    std::atomic<bool> m_printing{false};
    std::atomic<int> m_displayMode{0};
    std::atomic<bool> m_hasDocument{true};
    std::atomic<platform::TargetHandle> m_viewHandle{0};
    std::atomic<platform::TargetHandle> m_frameHandle{0};

    std::atomic<int> m_layoutWidth{0};
    std::atomic<int> m_layoutHeight{0};
    std::atomic<int> m_docWidth{0};
    std::atomic<int> m_docHeight{0};
    int m_rightExtent = 0;  // layout thread
    int m_passWidth = 0;    // the layout width of the running pass
    bool m_nestedRelayout = false;
    bool m_passRunning = false;
    std::vector<POSITION> m_controlNodes;  // layout thread: the pass's form controls

    // Printing state (the printing layout runs on the UI thread with the workers held).
    int m_pageHeight = 0;
    int m_screenResY = 96;
    int m_printerResY = 96;
    int m_pageCount = 0;
    std::vector<POSITION> m_pageBreaks;
    CPrintGeometry m_printGeometry;
    bool m_printBegun = false;
    std::unique_ptr<CEveryViewPaused> m_printHold;  // every view held while printing
    int m_savedLayoutWidth = 0;
    IFontService* m_printFonts = nullptr;
    // The tables scaled for the printer with their records' values before (kept alive until
    // EndPrinting restores them).
    struct PrintScaledTables {
        CViewStyleTables tables;
        std::vector<std::array<int, 6>> paras;  // indents, leading, space above and below
        std::vector<FontDesc> fonts;
    };
    std::vector<PrintScaledTables> m_printScaled;
    void ScalePrintTables(bool toPrinter);

    // Blinking: the count the timer advances, and the blinking elements of the last pass.
    std::atomic<int> m_blinkCount{0};
    std::mutex m_blinkMutex;
    std::vector<POSITION> m_blinkList;

    CLinkFrames m_linkFrames;
    CQorAnchorList m_anchors;
    std::function<CUrl*()> m_documentUrl;
    std::function<bool(const std::string&)> m_isVisited;
    QorRect m_lastVisible;  // the visible area of the last paint (under m_accMutex)

    // Before the pool, so that it goes after the elements that point to its tables.
    CTableList m_tables;
    CElementPool m_pool;
    CRedrawList m_redraw;
    std::mutex m_geometryMutex;
    // The pass's hold on the geometry lock, shared by the nested runs of the element loop so
    // that a nested run neither takes it twice nor leaves its caller without it (layout
    // thread, or the UI thread while it lays out for printing).
    std::unique_lock<std::mutex> m_geometry{m_geometryMutex, std::defer_lock};
    int m_placedUnderLock = 0;

    // The floats of the running pass, and the byte set while a line is laid out again around
    // a float just placed (no float is placed twice meanwhile).
    std::unique_ptr<CFloatList> m_floats = std::make_unique<CFloatList>();
    bool m_nestedFloat = false;
    // Tables being laid out, the outermost included: their cells' lines are not taken into
    // the painting index while their rectangles may still move.
    int m_tableDepth = 0;
    // Ranges being laid out by LayoutRange (a cell, a caption, a float's re-flow): the caller may
    // still move what lies before and in them, so their lines are not taken in either.
    int m_rangeDepth = 0;
    // Re-entrancy guards of the two shifted relayouts.
    bool m_inShiftedRight = false;
    bool m_inShiftedDown = false;

    // The accumulator.
    std::mutex m_accMutex;
    CViewInvalidation m_acc;
    bool m_wakePending = false;
    std::function<void()> m_wake;

    // The layout thread and its six manual-reset events.
    platform::Event m_evStart{false};
    platform::Event m_evRestart{false};
    platform::Event m_evIdle{true};
    platform::Event m_evQuit{false};
    platform::Event m_evExited{false};
    platform::Event m_evPause{false};
    platform::PauseGate m_layoutGate;
    std::thread m_layoutThread;
    std::atomic<int> m_passesStarted{0};
    std::atomic<int> m_passesFinished{0};
    std::mutex m_observerMutex;
    std::function<void(const CLayoutElement&)> m_passObserver;      // copied by each pass
    std::function<void(const CLayoutElement&)> m_passObserverCopy;  // layout thread

    // The pictures. The list goes before the workers' state: its records wait for their
    // decoders, which still reach the core.
    std::unique_ptr<CQorImgList> m_images;
    // The document's forms; made with the core, emptied at the start of every parse.
    std::unique_ptr<CQorForms> m_forms = std::make_unique<CQorForms>();
    std::mutex m_queueMutex;
    std::shared_ptr<CImageFetchQueue> m_fetchQueue;
    // Queues taken away while the parser still held them; freed on the UI thread later.
    std::vector<std::shared_ptr<CImageFetchQueue>> m_retiredQueues;
    void FreeRetiredQueues();

    // The parser; deleted by Close after the layout thread has been joined.
    std::unique_ptr<IDocumentParser> m_parser;
    bool m_closed = false;
    int m_pauseDepth = 0;  // UI
};
