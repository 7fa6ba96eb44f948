// The HTML parser of a view and its worker thread: it turns the document text, while the loader is
// still receiving it, into layout elements taken from the view's element pool.
//
// The view's core drives it as its IDocumentParser and the loader feeds it through IParserFeed,
// both on the UI thread; the parse runs on the parser's own thread (or on the UI thread while the
// view prints, with the thread paused). The parser never reads a byte that has not arrived: every
// read of the text goes through a wait that returns only when the bytes are there, the document
// has ended, or the parse must stop.
//
// Events (all manual-reset): start (clear), stop (clear), idle (set), quit (clear), exited
// (clear), pause (clear), data-arrived (set).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/receive_buffer.h"
#include "net/doc_interfaces.h"
#include "platform/event.h"
#include "platform/live_registry.h"
#include "platform/worker.h"
#include "view/document_parser.h"
#include "view/font_style.h"
#include "view/img_list.h"
#include "view/layout_control.h"
#include "view/layout_element.h"
#include "view/parser_host.h"
#include "view/style_sheet.h"

class CHtmlViewCore;
class CHtmlTable;
class CLayoutElement;
class CFormatStack;
class CElementStack;
class CListLevel;
struct CFramesetRequest;
struct FontMetrics;
class IFontService;
struct CFormWindowRequest;

class CHtmlParser : public IDocumentParser, public platform::QorTagged {
public:
    // The pending word: 256 bytes, at most 254 characters.
    static constexpr std::size_t kWordBufferSize = 256;
    static constexpr std::size_t kWordMax = 254;
    // The text of the current tag: 1024 bytes, at most 1022 characters.
    static constexpr std::size_t kTagBufferSize = 1024;
    static constexpr std::size_t kTagMax = 1022;
    // A wait for data or for the layout's idle looks at the stop request this often.
    static constexpr int kWaitStepMs = 500;
    // Heading levels H1-H6 and a seventh entry that is only ever cleared.
    static constexpr int kHeadingCounters = 7;
    // The title: 255 bytes, at most 254 characters.
    static constexpr std::size_t kTitleBufferSize = 255;
    static constexpr std::size_t kTitleMax = 254;
    // Indents that tags add up stay within this magnitude.
    static constexpr int kIndentLimit = 32767;

    // Starts the parser thread. The host must outlive the parser.
    explicit CHtmlParser(IParserHost* host);
    // Ends a running parse and the thread, and joins it. On the UI thread the wait serves the
    // parser's pending Sends, so a parse blocked in one cannot hold it up.
    ~CHtmlParser() override;
    CHtmlParser(const CHtmlParser&) = delete;
    CHtmlParser& operator=(const CHtmlParser&) = delete;

    // IParserFeed (UI thread).
    //
    // Stores the three values and sets data-arrived. A size of 0 or less aborts a running parse.
    // A new parse (start) is requested only when no parse is running or wanted and the values
    // differ from the stored ones: data that arrive during a parse are read by that parse, and a
    // repeated delivery of what was parsed already does not parse the document again. Values that
    // a parse ended without having looked at start a new parse once it is over.
    void SetData(ReceiveBufferPtr buffer, std::size_t available, long total) override;
    // Stores the three values without signalling (the loader then calls Restart).
    void StoreData(ReceiveBufferPtr buffer, std::size_t available, long total) override;
    // Unless the view prints: ends a running parse and starts a new parse of the current data.
    void Restart() override;

    // The parse itself: 0 when a parse is already running (nothing done), else 1 (also when it
    // was stopped early). Runs on the parser thread; the view calls it directly while it prints.
    int Parse() override;
    // Makes sure that the bytes up to offset + 2 (or to the end of the document, when that comes
    // first) can be read, waiting for them. False means the parse must stop (stopped, aborted, or
    // no parse running).
    bool WaitForData(std::size_t offset);
    // Case-insensitive search for text from the current position, waiting for data as needed:
    // the distance from the position to the first match, or 0 when there is none (0 is also the
    // answer for a match right at the position) or the parse must stop.
    std::size_t FindAhead(std::string_view text);

    // The view's suspend (UI thread), for printing and for rebuilding the text styles: no parse
    // starts until Resume, a running parse is stopped, and the call waits (serving Sends, pumping
    // when the pump hook is installed) until the thread is idle. False when the time ran out.
    bool Suspend(int timeoutMs = platform::kInfinite) override;
    void Resume() override;
    // Ends a running parse and waits (UI thread), serving Sends, until the thread is idle. False
    // when the time ran out.
    bool StopAndWaitIdle(int timeoutMs = platform::kInfinite);
    // The view's close: as StopAndWaitIdle, and from then on no parse begins, whatever is fed or
    // restarted (the UI thread keeps serving events while it waits, so a loader may still feed).
    bool Close(int timeoutMs = platform::kInfinite) override;

    // The service in which words are measured: the screen's, set by the view before it restarts
    // the parser, or the printer's before it parses for printing. Null measures with each
    // format's own service.
    void SetMeasure(IFontService* measure) override { m_measure.store(measure); }
    IFontService* GetMeasure() const { return m_measure.load(); }

    // For the view's layout thread, which waits for the parser near the end of the elements.
    const platform::Event& IdleEvent() const override { return m_evIdle; }
    const platform::Event& ExitedEvent() const { return m_evExited; }
    bool IsParsing() const { return m_parsing.load() != 0; }
    bool IsPaused() const { return m_gate.IsPaused(); }
    // The number of parses begun since construction.
    int ParseCount() const { return m_parseCount.load(); }

    // The stored feed values.
    std::size_t Available() const;
    long TotalSize() const;
    // Parser-side state (read on the parsing thread, or after the parse).
    std::size_t Position() const { return m_position; }
    void SetPosition(std::size_t position) { m_position = position; }
    bool HeadingNumbering() const { return m_headingNumbering; }
    int HeadingCounter(int index) const {
        return index >= 0 && index < kHeadingCounters ? m_headingCounters[index] : 0;
    }
    CLayoutElement* CurrentElement() const { return m_current; }
    CLayoutElement* LastTextElement() const { return m_lastText; }
    CParaStyle* CurrentParaStyle() const { return m_curPara; }
    CFontStyle* CurrentFontStyle() const { return m_curFont; }
    bool ElementsComplete() const { return m_elementsComplete; }
    void SetElementsComplete(bool on) { m_elementsComplete = on; }

    // The formats that stand in for a null format (style 1000 of the global tables, set at the
    // start of each parse).
    CParaStyle* DefaultParaStyle() const { return m_defaultPara; }
    CFontStyle* DefaultFontStyle() const { return m_defaultFont; }
    int Alignment() const { return m_alignment; }
    std::uint16_t NoBreakCount() const { return m_noBreak; }
    const std::string& CurrentId() const { return m_id; }
    const std::string& CurrentLang() const { return m_lang; }
    const std::string& CurrentClass() const { return m_class; }

    // One row of the tag table: the upper-case name, its length, the handlers of the open and the
    // close tag, and a field that is always 0.
    using TagHandler = void (CHtmlParser::*)();
    struct TagEntry {
        const char* name;
        int length;
        TagHandler open;
        TagHandler close;
        std::int32_t reserved;
    };
    static constexpr int kTagCount = 90;

private:
    // Tests drive the waits, the search and the routines of the tag handlers directly, as a
    // parse would.
    friend class CHtmlParserTestAccess;

    // The 90 tags sorted by name in ASCII order, followed by a row with a null name.
    static const TagEntry* TagTable();

    // Attribute reading for the tag handlers, over the tag buffer (see tag_dispatch.cpp).
    //
    // Skips blanks at the cursor; true (and the cursor past the name) when the name follows,
    // compared without regard to case and ended by a blank, "=" or the end of the tag.
    bool MatchAttrName(const char* name, std::size_t length);
    template <std::size_t N>
    bool MatchAttrName(const char (&name)[N]) {
        return MatchAttrName(name, N - 1);
    }
    // The value of the attribute just matched, decoded, NUL-terminated in the tag buffer; never
    // null (empty when the attribute has no value).
    char* GetAttrValue();
    // Steps over an attribute that the handler does not know, with its value.
    void SkipAttribute();
    // True while the cursor has not reached the end of the tag text.
    bool HasMoreAttributes() const { return m_attrCursor && *m_attrCursor != '\0'; }
    // Reads the tag text from the position into the tag buffer again: its length, 0 when the
    // text has no ">" (the buffer then is empty).
    int ReadTagAttributes();

    // Tag handlers: entered with the position just after the tag name and the attribute cursor
    // after the name in the tag buffer; they leave the position just after the tag's ">".
    void SkipTag();
    void IgnoreEndTag();
    void OnBlockEnd();
    void OnTagH1();
    void OnTagH2();
    void OnTagH3();
    void OnTagH4();
    void OnTagH5();
    void OnTagH6();
    // Anchors and links (anchor_tags.cpp); phrase tags (phrase_tags.cpp); font changes
    // (font_tags.cpp); P, BR and HR (paragraph_tags.cpp); lists (list_tags.cpp); blocks
    // (block_tags.cpp); TITLE, BASE, BODY, META and STYLE (document_tags.cpp); TAB
    // (tab_tag.cpp); FRAMESET, FRAME, NOFRAMES, BANNER, LINK, ISINDEX and BGSOUND
    // (frameset_tags.cpp); FORM, INPUT, TEXTAREA, SELECT and OPTION (form_tags.cpp); TABLE, TR,
    // TD, TH and CAPTION (table_tags.cpp).
    void OnTagA();
    void OnTagAEnd();
    void OnTagEm();
    void OnTagPhraseEnd();
    void OnTagAddress();
    void OnTagAu();
    void OnTagB();
    void OnTagBEnd();
    void OnTagBanner();
    void OnTagBase();
    void OnTagBgSound();
    void OnTagBig();
    void OnTagFontEnd();
    void OnTagBlink();
    void OnTagBlinkEnd();
    void OnTagBlockquote();
    void OnTagBody();
    void OnTagBr();
    void OnTagCaption();
    void OnTagCaptionEnd();
    void OnTagCenter();
    void OnTagCenterEnd();
    void OnTagCite();
    void OnTagCode();
    void OnTagDd();
    void OnTagStrike();
    void OnTagStrikeEnd();
    void OnTagDfn();
    void OnTagUl();
    void OnTagUlEnd();
    void OnTagDiv();
    void OnTagDl();
    void OnTagDlEnd();
    void OnTagDt();
    void OnTagImg();
    void OnTagFigEnd();
    void OnTagFn();
    void OnTagFont();
    void OnTagForm();
    void OnTagFormEnd();
    void OnTagFrame();
    void OnTagFrameset();
    void OnTagFramesetEnd();
    void OnTagHr();
    void OnTagI();
    void OnTagIEnd();
    void OnTagInput();
    void OnTagIsIndex();
    void OnTagKbd();
    void OnTagLh();
    void OnTagLi();
    void OnTagLink();
    void OnTagPre();
    void OnTagPreEnd();
    void OnTagMeta();
    void OnTagNoBr();
    void OnTagNoFrames();
    void OnTagNote();
    void OnTagOl();
    void OnTagOlEnd();
    void OnTagOption();
    void OnTagOverlay();
    void OnTagP();
    void OnTagPlainText();
    void OnTagQ();
    void OnTagQEnd();
    void OnTagSamp();
    void OnTagSelect();
    void OnTagSelectEnd();
    void OnTagSmall();
    void OnTagStrong();
    void OnTagStyle();
    void OnTagSub();
    void OnTagSup();
    void OnTagTab();
    void OnTagTable();
    void OnTagTableEnd();
    void OnTagTd();
    void OnTagTextArea();
    void OnTagTh();
    void OnTagTitle();
    void OnTagTr();
    void OnTagU();
    void OnTagUEnd();
    void OnTagVar();
    void OnTagWbr();

    // The single font attributes that I, B, U and the strike-out family switch.
    enum class FontAttribute { kItalic, kWeight, kUnderline, kStrikeOut };
    // The open tag: saves the current element, flushes, and turns the attribute on.
    void OpenFontAttribute(FontAttribute which);
    // The end tag: flushes and gives back only that attribute, as the saved element had it.
    void CloseFontAttribute(FontAttribute which);
    // BIG, SMALL, SUB and SUP: saves the formats, flushes, and applies the size step.
    void OpenSizeStep(int step);
    // SUB and SUP: a smaller font and the descent shifted down or up.
    void OpenSubSup(bool sup);
    // The phrase tags: the style of the id, in the colour of the surrounding text.
    void OpenPhrase(int styleId);
    // Names the pool's current node in the view's anchor list (ID and NAME).
    void SetNamedAnchor(const std::string& name);
    // The attributes every block and phrase tag knows: ID (also a named anchor at the current
    // element), LANG and CLASS. True when the attribute at the position was one of them.
    bool ReadCommonAttribute();
    // The current character format, or the default one where it is null.
    CFontStyle* CurrentOrDefaultFont() const { return m_curFont ? m_curFont : m_defaultFont; }
    // The interned font a tag derives from `from`: the scratch format is a copy of it that
    // `apply` changes, interned. The same change of the same font gives the same interned record
    // for the rest of the parse (interned formats do not change while a parse runs), so a repeated
    // change skips the copy and the table's search. `with` is a second font the change reads (null
    // when none), `change` says what is changed and how.
    template <class Apply>
    CFontStyle* DeriveFont(CFontStyle* from, const CFontStyle* with, std::uint64_t change,
                           Apply apply) {
        if (CFontStyle* known = FindDerivedFont(from, with, change)) return known;
        m_scratchFont.CopyFrom(from);
        apply(m_scratchFont);
        return InternDerivedFont(from, with, change);
    }
    CFontStyle* FindDerivedFont(const CFontStyle* from, const CFontStyle* with,
                                std::uint64_t change) const;
    // Interns the scratch format and remembers it as the change of `from`.
    CFontStyle* InternDerivedFont(const CFontStyle* from, const CFontStyle* with,
                                  std::uint64_t change);
    // The changes: the kind in the top byte, its values below.
    enum DerivedFontKind : std::uint64_t {
        kDeriveOpenAttribute = 1,
        kDeriveCloseAttribute,
        kDeriveLink,
        kDerivePhrase,
        kDeriveFontTag,
    };
    static std::uint64_t DerivedChange(DerivedFontKind kind, std::uint64_t values) {
        return (static_cast<std::uint64_t>(kind) << 56) | (values & ((1ULL << 56) - 1));
    }

    // Words and elements (words.cpp).
    void AppendChar(char c);
    // Applies the character format's case transforms and emits the word; always closes the
    // current element, also when the word is empty.
    void FlushWord();
    void EmitWord();
    // A new element from the pool with the current formats; the caller makes it current.
    CLayoutElement* NewElement();
    void BreakLine(bool resetClear);
    // Tables (table_tags.cpp). The cell break: the paragraph ends with no space above, 6 below
    // and CLEAR ALL, in an element of its own (returned: the cell-start element of a cell that
    // begins here); the paragraph format stays.
    CLayoutElement* CellBreak();
    // Makes the element the cell start at the position (TableCellId) of the table, with the
    // current paragraph format when setPara is set; it shares the record of the table's last
    // cell start when their formats are the same.
    void MarkCellStart(CLayoutElement* start, CHtmlTable* table, std::int32_t position,
                       bool setPara);
    // A TD or TH (header). Without attributes the tag is not read and the position stays: the
    // implicit cell that a TABLE right inside a table opens.
    void DoTableCell(bool header, bool withAttributes = true);
    // A placeholder or filler cell at row, column (1-based) whose cell-start element gets the
    // position id; false when the table has made as many as it may.
    bool AddPlaceholder(int row, int column, std::int32_t cellId, bool spanned);
    // Fillers for the places of the open table's current row that hold no cell when the row
    // ends (at the next TR and at the table's end): a short row is completed, and no filler is
    // made for a place that a cell of the row takes.
    void CompleteTableRow();
    // The steps of the TABLE end tag for the innermost open table.
    void EndTable();
    // Closes every table still open at the end of the document.
    void CloseOpenTable();
    // The tables of a host without a table list; freed at the next parse start.
    void ForgetTables();
    // Heading level 0-5 (H1-H6).
    void DoHeading(int level);
    // Makes the current element an icon element of a built-in icon and opens the next one;
    // returns the icon's width (0 for no icon).
    int InsertIcon(int slot);
    // The current element becomes an inline picture of the URL (resolved against the document)
    // and the next element is opened; size, when given, receives the bitmap's size (0, 0 for
    // none). Headings' SRC uses it.
    void AddInlineImage(const std::string& src, QorPoint* size);

    // Frame sets, banners, LINK and ISINDEX (frameset_tags.cpp).
    //
    // Sends the record to the main frame and clears its tag.
    void SendFrameset(CFramesetRequest& request);
    // The banner's frame set: an automatic row above the document's view, its pane loading the
    // source, or filled with the text when one is given.
    void SendBannerSet(const std::string& source, const std::string* text);
    // TAB (tab_tag.cpp): the stop named by TO among the anchors so far, or null.
    CLayoutElement* FindTabStop(const std::string& name) const;

    // Pictures (image_tags.cpp).
    //
    // The source resolved against the document's URL.
    std::string ResolveImageUrl(const std::string& src) const;
    // The bitmap of the URL from the view's image list, else from the image cache (found set),
    // else the placeholder.
    DibPtr FindPicture(const std::string& url, bool* found);
    // Queues the download of a picture that was not found and, when pictures load by
    // themselves (always: whatever the settings say) and a load place is free, asks the view to
    // start the next one.
    void QueuePicture(const std::string& url, ImageId id, bool always);
    // The ascent of the line so far: of the last element before the current one that has a
    // height, within the paragraph and line; else the default font's height.
    int LineAscentBefore() const;
    // A link's 3-D box ends before a picture and a new one begins after it, so the picture is
    // not framed with the text.
    void CloseLinkBoxBeforePicture();
    void ReopenLinkBox();

    // Forms (form_tags.cpp: FORM, INPUT, TEXTAREA, SELECT and OPTION).
    //
    // Asks the view for a control window (WM_QOR_CREATEFORMWINDOW, waiting for the answer); 0
    // when none was made or the view keeps no forms.
    ControlHandle RequestFormWindow(CFormWindowRequest& request);
    // The current element becomes the element of a control of this size (window 0: none), and
    // the next element opens.
    void PlaceFormControl(ControlHandle window, int width, int height);
    // The n bytes at the position with their character references decoded, handed to take one
    // by one until it answers false (defined and used in form_tags.cpp).
    template <class Take>
    void ReadDecodedText(std::size_t n, Take take);

    // Advances the position by the rest of the tag, so that it ends after the tag's ">".
    void SkipRestOfTag();

    // Lists (list_tags.cpp).
    //
    // The level object of a depth, made when the array has none there yet.
    CListLevel& ListLevelAt(int depth);
    // DL (kind 2), UL, DIR and MENU (0), OL (1).
    void OpenList(int kind);
    void CloseList();
    // The bullet character of a UL at the depth (0 for the outermost list).
    int BulletCharFor(int depth) const;
    // The marker of an OL item: the number in the outdent of the style OL.
    void PutNumberMarker(CListLevel& level);
    // The marker of any other item: picture, icon or bullet character in the outdent of UL.
    void PutBulletMarker(CListLevel& level, const std::string& src, int dingbat);

    // Block tags (block_tags.cpp).
    //
    // The start of a block that its end tag closes: both stacks, flush, common values emptied,
    // the current element's clear record reset.
    void BeginBlock();
    // The end of such a block: the element stack popped, and the saved element's alignment and
    // no-break state current again (left and off when none was saved).
    void RestoreSavedElementState();
    // LANG, CLASS and ID become empty strings.
    void ClearCommonValues();
    // The current element's clear record (a scratch record while there is no current element).
    CClearSpec& CurrentClear();
    // Reads ID, LANG and CLASS and skips every other attribute.
    void ReadCommonAttributes();
    // The same with CLEAR, which holds only while nothing but ID, LANG or CLASS follows it.
    void ReadCommonAndClear();
    // ADDRESS and BLOCKQUOTE: the sheet's formats for the name, else those of the style.
    void OpenQuoteBlock(const char* sheetName, int styleId, bool readAlign);
    // The tokenizer's plain-text loop over the rest of the document (plain-text mode and
    // PLAINTEXT).
    void PlainTextLoop();

    // The page style sheet's formats for the tag name, with "." and the CLASS value in upper
    // case appended when CLASS is not empty; null for what the sheet does not give. The sheet's
    // alignment becomes the parser's.
    void LookupSheet(const char* name, CParaStyle** para, CFontStyle** font);
    // The paragraph format interned and made current.
    void SetCurrentPara(CParaStyle& para);
    // A's left indent plus b, held within the indent limit.
    static int AddIndent(int a, int b);
    // Gives the current element the width and the current alignment and opens the next one
    // (an element that holds no text: an outdent or a gap).
    void CloseSpacer(int width);
    // Whether the text at the offset is the end tag, compared without regard to case (waiting
    // for it to arrive).
    bool EndTagAt(std::size_t offset, std::string_view endTag);
    // The distance from the position to the end tag (searched as FindAhead does), or false
    // when it does not come.
    bool FindEndTag(std::string_view endTag, std::size_t* distance);
    // Document-level tags (document_tags.cpp): the title text of n bytes at the position,
    // references decoded, into the title buffer.
    void GatherTitle(std::size_t n);

    void ThreadProc();
    // Parse without the running check; the caller has claimed the parsing flag.
    int RunParse();
    // Waits until min(need, total) bytes have arrived; false when the parse must stop.
    bool WaitForBytes(std::size_t need);
    // The same, without a call or a lock when the bytes are there already.
    bool HaveBytes(std::size_t need) {
        const std::size_t total = SnapshotTotal();
        if (m_readData && m_parsing.load(std::memory_order_relaxed) != 0 &&
            m_readAvail >= (need < total ? need : total))
            return true;
        return WaitForBytes(need);
    }
    // The end of the text as the parse last saw it was reached: true when more has arrived
    // meanwhile and the parse, still wanted in the same display mode, goes on reading it.
    bool MoreTextArrived(bool plainMode);
    // Notes that a wait gave up, so that the loops end even when the bytes they look at next
    // have arrived.
    bool WaitFailed() {
        m_waitFailed = true;
        return false;
    }
    // Takes the stored feed values into the parse's own copy.
    void RefreshSnapshot();
    // The byte at index i of the parse's copy; i must be below the copy's available count.
    char ByteAt(std::size_t i) const;
    std::size_t SnapshotTotal() const { return m_readTotal > 0 ? std::size_t(m_readTotal) : 0; }
    // Sets or clears the stop request; the parse loops read the flag without a lock.
    void SetStop();
    void ResetStop();
    bool StopRequested() const { return m_stopFlag.load(std::memory_order_relaxed); }

    // The tokenizer (tokenizer.cpp).
    void BeginDocument();
    void EndDocument();
    void ParsePlainText();
    void ParseHtml();
    void ReportProgress();
    // Reads the tag text from the position into the tag buffer and sets the rest of tag;
    // returns the length of the text before ">", or -1 when there is no ">" before the end.
    long ReadTagText();
    // A character reference; the position is on the "&".
    void ParseEntity();
    // Appends, first splitting the word into a closed element of its own when it is full.
    void AppendSplitting(char c);
    void AddBlankToLastText();
    // The metrics of a format, from the last few measured; the reference holds until the next
    // call (copy it to keep it longer).
    const std::shared_ptr<const FontMetrics>& MetricsOf(CFontStyle* style);
    void PostProgress(int percent);

    // The dispatcher (tag_dispatch.cpp): 1 when a comment, declaration or known tag was
    // handled, 0 otherwise.
    int DispatchTag(const TagEntry* table, int count);
    void ShowUnknownTag(bool closeTag);

    IParserHost* m_host;

    // The feed, written by the UI thread under m_dataMutex.
    mutable std::mutex m_dataMutex;
    ReceiveBufferPtr m_buffer;
    std::size_t m_available = 0;
    long m_total = 0;
    // Counts the changes of the feed; the parse notes the count it last took, so that the thread
    // can tell at the end of a parse whether it missed a change.
    std::uint64_t m_feedSerial = 0;
    std::uint64_t m_readSerial = 0;
    // Set by the view's close: no parse begins any more.
    bool m_closed = false;

    // The parse's own copy of the feed: a growing buffer is replaced under the lock, and the copy
    // keeps the buffer it reads alive.
    ReceiveBufferPtr m_readBuf;
    const char* m_readData = nullptr;
    std::size_t m_readAvail = 0;
    long m_readTotal = 0;

    std::size_t m_position = 0;
    bool m_waitFailed = false;
    std::atomic<int> m_parsing{0};
    std::atomic<int> m_parseCount{0};
    std::atomic<IFontService*> m_measure{nullptr};
    std::atomic<bool> m_stopFlag{false};

    platform::Event m_evStart{false};
    platform::Event m_evStop{false};
    platform::Event m_evIdle{true};
    platform::Event m_evQuit{false};
    platform::Event m_evExited{false};
    platform::Event m_evPause{false};
    platform::Event m_evDataArrived{true};
    platform::PauseGate m_gate;
    std::thread m_thread;

    // Elements and formats.
    CLayoutElement* m_current = nullptr;
    CLayoutElement* m_lastText = nullptr;
    // The metrics of the font last measured with; a different one sets the descent anew.
    std::shared_ptr<const FontMetrics> m_selectedFont;
    // The formats measured last and their metrics, so that words in the few fonts a passage
    // switches between are measured without asking the font service each time.
    struct MeasuredFormat {
        CFontStyle* style = nullptr;
        std::shared_ptr<const FontMetrics> metrics;
    };
    std::array<MeasuredFormat, 8> m_measured;
    std::size_t m_measuredNext = 0;
    IFontService* m_measuredService = nullptr;
    void ForgetMeasuredFormats();
    std::string m_linkUrl;
    // The open link was given a 3-D box (so its end closes one).
    bool m_linkBoxOpen = false;
    int m_alignment = 0;
    int m_lineHeight = 0;
    int m_descent = 0;
    std::uint16_t m_noBreak = 0;
    bool m_blink = false;
    int m_headingCounters[kHeadingCounters] = {};
    bool m_headingNumbering = false;
    bool m_elementsComplete = true;
    bool m_streaming = true;
    bool m_preformatted = false;
    bool m_listItemBegun = false;
    // The open figure's image id; 0 while no figure is open.
    ImageId m_figureImage = 0;
    // The innermost open table (null outside tables), the open tables from the outermost on,
    // the TABLEs ignored beyond the nesting limit, and the tables made for a host that keeps
    // none.
    CHtmlTable* m_table = nullptr;
    std::vector<CHtmlTable*> m_openTables;
    int m_ignoredTables = 0;
    std::vector<CHtmlTable*> m_ownTables;
    // The formats that cells ask for again and again, interned once per parse: the cell break's
    // paragraph format of a paragraph format, and a cell's font of a font in its weight.
    struct CellParaMemo {
        CParaStyle* from = nullptr;
        CParaStyle* to = nullptr;
    };
    struct CellFontMemo {
        CFontStyle* from = nullptr;
        int weight = 0;
        CFontStyle* to = nullptr;
    };
    CellParaMemo m_cellBreakPara;
    CellFontMemo m_cellFonts[2];
    // The last cell start marked in this parse: the next one of its table takes its record.
    CLayoutElement* m_lastCellStart = nullptr;
    struct DerivedFont {
        const CFontStyle* from = nullptr;
        const CFontStyle* with = nullptr;
        std::uint64_t change = 0;
        CFontStyle* to = nullptr;
    };
    std::array<DerivedFont, 16> m_derivedFonts{};
    std::size_t m_derivedNext = 0;

    std::unique_ptr<CFormatStack> m_formatStack;
    std::unique_ptr<CElementStack> m_elementStack;
    std::vector<std::unique_ptr<CListLevel>> m_listLevels;
    int m_listDepth = 0;

    std::string m_lang;
    std::string m_class;
    std::string m_id;
    // The window of the SELECT being read (0 outside one), and whether one of its options was
    // SELECTED.
    ControlHandle m_selectWindow = 0;
    bool m_optionSelected = false;

    char m_word[kWordBufferSize] = {};
    std::size_t m_wordLen = 0;
    char m_tagBuf[kTagBufferSize] = {};
    std::size_t m_tagLen = 0;
    char* m_attrCursor = m_tagBuf;
    // The value of an attribute given without one.
    char m_emptyValue[1] = {};
    // Bytes from the position up to and including the tag's ">".
    std::size_t m_restOfTag = 0;
    // The tag text had no ">" before the end of the document.
    bool m_tagUnfinished = false;
    int m_tagIndex = 0;

    CClearSpec m_scratchClear;
    // The title as TITLE gathers it.
    char m_title[kTitleBufferSize] = {};
    std::size_t m_titleLen = 0;

    // Plain-text and source mode.
    bool m_sourceMode = false;
    char m_plainPrev = 0;

    CParaStyle* m_curPara = nullptr;
    CParaStyle* m_pendingPara = nullptr;
    CParaStyle* m_defaultPara = nullptr;
    CParaStyle m_scratchPara;
    CFontStyle* m_defaultFont = nullptr;
    CFontStyle* m_curFont = nullptr;
    CFontStyle* m_pendingFont = nullptr;
    CFontStyle m_scratchFont;

    int m_lastProgress = 0;
    // The position at which the percentage next grows.
    std::size_t m_nextProgressAt = 0;
    int m_spaceWidth = 0;
    int m_wordWidth = 0;
    int m_ascent = 0;
};

// The factory a view's core is built with: an HTML parser whose host is the core.
std::unique_ptr<IDocumentParser> MakeHtmlParser(IParserHost* host);
// The HTML parser of a core, for those who feed or watch it beyond what the core needs; null when
// the core has none (after Close) or has another kind of parser.
CHtmlParser* HtmlParserOf(const CHtmlViewCore& core);
