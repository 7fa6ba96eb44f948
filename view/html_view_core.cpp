// The engine half of the document view: worker control, the layout thread and its pass, the
// painting of laid-out text and the accumulator of what the UI thread must redraw.
#include "view/html_view_core.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/settings.h"
#include "net/receive_buffer.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"

namespace {

// Colour settings are decimal texts; an unreadable text gives 0, as the C conversion does.
ColorRef ColourSetting(const char* key) {
    return static_cast<ColorRef>(std::atol(SettingString(key).c_str()));
}

unsigned char ByteSetting(const char* key) {
    return static_cast<unsigned char>(SettingInt(key));
}

}  // namespace

CHtmlViewCore::CHtmlViewCore(IFontService* fonts, CViewStyleTables styles)
    : m_fonts(fonts), m_styles(std::move(styles)) {
    if (!m_styles.para) m_styles.para = std::make_shared<CParaStyleTable>(true);
    if (!m_styles.font) m_styles.font = std::make_shared<CFontStyleTable>(true);
    if (m_fonts) m_styles.font->SetMeasure(m_fonts);
    // The events and the pool exist before either worker starts, since each worker reaches the
    // other's events from its first step.
    m_parser = std::make_unique<CHtmlParser>(this);
    m_parser->SetMeasure(m_fonts);
    m_layoutThread = platform::StartWorker([this] { LayoutThreadProc(); });
}

CHtmlViewCore::~CHtmlViewCore() {
    Close();
}

void CHtmlViewCore::ReadSettings() {
    m_bkColor = ColourSetting("BKColor");
    m_linkColor = ColourSetting("LinkColor");
    m_vlinkColor = ColourSetting("VLinkColor");
    m_clinkColor = ColourSetting("CLinkColor");
    m_ulChar1 = ByteSetting("UL_Char_1");
    m_ulChar2 = ByteSetting("UL_Char_2");
    m_3dTableBorder = ByteSetting("3DTableBorder");
    m_3dAncBorder = ByteSetting("3DAncBorder");
    m_3dAncIn = ByteSetting("3DAncIn");
    m_3dAncType = ByteSetting("3DAncType");
    m_3dAncColor = ColourSetting("3DAncColor");
    m_bodyTag = ByteSetting("BodyTag");
}

// ---------------------------------------------------------------------------------------------
// Worker control

void CHtmlViewCore::Close() {
    if (m_closed) return;
    m_closed = true;
    // The layout pass waits on the parser's idle event, so the layout thread goes first: it is
    // joined before the parser (and its events) are freed.
    m_evRestart.Set();
    m_evQuit.Set();
    m_evStart.Set();
    m_evPause.Reset();
    m_layoutGate.Resume();
    // The UI thread serves the parser's Sends meanwhile (without running the GUI loop: this may
    // run while windows are being destroyed); once the application quits no Send blocks any
    // more, so a plain wait is safe then.
    if (!platform::UiWait(m_evExited, platform::kInfinite, false)) m_evExited.Wait();
    if (m_layoutThread.joinable()) m_layoutThread.join();
    if (m_parser) {
        m_parser->StopAndWaitIdle();
        m_parser.reset();
    }
}

void CHtmlViewCore::AbortLayout() {
    if (IsPrinting() || m_evIdle.IsSet()) return;
    m_evStart.Reset();
    m_evRestart.Set();
}

void CHtmlViewCore::RequestLayout() {
    if (IsPrinting()) return;
    m_evRestart.Set();
    m_evStart.Set();
}

void CHtmlViewCore::SuspendLayoutThread() {
    if (m_closed) return;
    // The gate is closed before the event is set and opened after it is reset, so a thread that
    // sees the event finds the gate closed.
    m_layoutGate.Pause();
    m_evPause.Set();
    AbortLayout();
    if (!platform::UiWait(m_evIdle, platform::kInfinite, false)) m_evIdle.Wait();
    m_evRestart.Reset();
}

void CHtmlViewCore::ResumeLayoutThread() {
    if (m_closed) return;
    m_evPause.Reset();
    m_layoutGate.Resume();
}

void CHtmlViewCore::SuspendParserThread() {
    if (m_parser) m_parser->Suspend();
}

void CHtmlViewCore::ResumeParserThread() {
    if (m_parser) m_parser->Resume();
}

void CHtmlViewCore::PauseWorkers() {
    if (m_pauseDepth++ > 0) return;
    SuspendLayoutThread();
    SuspendParserThread();
}

void CHtmlViewCore::ResumeWorkers() {
    if (m_pauseDepth == 0 || --m_pauseDepth > 0) return;
    ResumeParserThread();
    ResumeLayoutThread();
}

void CHtmlViewCore::LayoutThreadProc() {
    for (;;) {
        while (m_evPause.IsSet()) m_layoutGate.Check();
        m_evStart.Wait();
        m_evStart.Reset();
        m_evRestart.Set();
        m_evIdle.Wait();
        if (m_evQuit.IsSet()) break;
        m_evIdle.Reset();
        // Paused after this thread passed the gate: the request stays pending for the resume,
        // and the suspender, which waits for idle, finds it set again.
        if (m_layoutGate.IsPaused() && !m_evQuit.IsSet()) {
            m_evStart.Set();
            m_evIdle.Set();
            continue;
        }
        m_evRestart.Reset();
        Relayout();
        m_evIdle.Set();
    }
    m_evExited.Set();
}

// ---------------------------------------------------------------------------------------------
// Document, pool and page state

void CHtmlViewCore::SetDocumentText(const char* data, long length) {
    if (!m_parser) return;
    if (!data || length <= 0) {
        m_parser->StoreData(nullptr, 0, 0);
        return;
    }
    auto buffer = std::make_shared<CReceiveBuffer>(static_cast<std::size_t>(length));
    std::memcpy(buffer->WritableTail(), data, static_cast<std::size_t>(length));
    buffer->Publish(static_cast<std::size_t>(length));
    m_parser->StoreData(std::move(buffer), static_cast<std::size_t>(length), length);
}

void CHtmlViewCore::RestartParser() {
    if (m_parser) m_parser->Restart();
}

void CHtmlViewCore::RewindElements() {
    // Painting reads the elements it considers under this lock; after it no one considers any.
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    m_pool.RewindElements();
    m_pool.SetLastLaidOutNode(nullptr);
}

void CHtmlViewCore::RewindElementsSafely() {
    PauseWorkers();
    RewindElements();
    ResumeWorkers();
}

void CHtmlViewCore::InvalidateAll() {
    m_redraw.Reset();
    Accumulate([](CViewInvalidation& inv) {
        inv.all = true;
        inv.eraseAll = true;
    });
}

void CHtmlViewCore::SetColors(ColorRef background, ColorRef text, ColorRef link, ColorRef visited) {
    // The screen shows every colour (true colour), so the nearest colour is the colour itself.
    m_textInUse = text;
    m_linkInUse = link;
    m_vlinkInUse = visited;
    if (m_bkInUse.exchange(background) != background) {
        Accumulate([](CViewInvalidation& inv) {
            inv.all = true;
            inv.eraseAll = true;
            inv.updateNow = true;
        });
    }
}

void CHtmlViewCore::ResetColors() {
    SetColors(m_bkColor, 0, m_linkColor, m_vlinkColor);
}

void CHtmlViewCore::DetachElementsFromStyles() {
    // Elements past the used count keep stale pointers too; every element is cleared, and the
    // pool is rewound so that nothing is painted from it until the next parse.
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    if (CQorPtrList* list = m_pool.List()) {
        for (POSITION pos = list->GetHeadPosition(); pos; pos = pos->next) {
            if (CLayoutElement* e = CElementPool::ElementAt(pos)) {
                e->m_props.m_paraStyle = nullptr;
                e->m_props.m_fontStyle = nullptr;
            }
        }
    }
    m_pool.RewindElements();
    m_pool.SetLastLaidOutNode(nullptr);
}

void CHtmlViewCore::SetPageStyles(CViewStyleTables tables) {
    if (HasPageStyles()) {
        PauseWorkers();
        DetachElementsFromStyles();
        m_pageStyles = std::move(tables);
        ResumeWorkers();
    } else {
        m_pageStyles = std::move(tables);
    }
}

void CHtmlViewCore::ResetPageState() {
    if (HasPageStyles()) {
        PauseWorkers();
        DetachElementsFromStyles();
        m_pageStyles = {};
        ResumeWorkers();
        InvalidateAll();
    }
    m_backgroundImage.reset();
    m_backgroundMode = 0;
    m_refreshDeadline = 0;
    m_refreshUrl.clear();
}

void CHtmlViewCore::SetBackgroundImage(ImageHandle image, int mode) {
    m_backgroundImage = std::move(image);
    m_backgroundMode = mode;
}

void CHtmlViewCore::SetRefresh(long long deadline, const std::string& url) {
    m_refreshDeadline = deadline;
    m_refreshUrl = url;
}

void CHtmlViewCore::ReloadStyles() {
    PauseWorkers();
    CViewStyleTables fresh;
    fresh.para = std::make_shared<CParaStyleTable>(true);
    fresh.font = std::make_shared<CFontStyleTable>(true);
    if (m_fonts) fresh.font->SetMeasure(m_fonts);
    DetachElementsFromStyles();
    // The old tables go here, after no element points into them and with both workers held.
    m_styles = std::move(fresh);
    ReadSettings();
    SetColors(m_bkColor, 0, m_linkColor, m_vlinkColor);
    ResumeWorkers();
    InvalidateAll();
    RestartParser();
    RequestLayout();
}

void CHtmlViewCore::SetSourceMode(bool on) {
    if (on)
        m_displayMode.fetch_or(1);
    else
        m_displayMode.fetch_and(~1);
}

void CHtmlViewCore::SetPlainText(bool on) {
    if (on)
        m_displayMode.fetch_or(2);
    else
        m_displayMode.fetch_and(~2);
}

void CHtmlViewCore::SetLayoutSize(int width, int height) {
    m_layoutWidth = width;
    m_layoutHeight = height;
}

void CHtmlViewCore::SetPassObserver(std::function<void(const CLayoutElement&)> observer) {
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_passObserver = std::move(observer);
}

// ---------------------------------------------------------------------------------------------
// The accumulator

void CHtmlViewCore::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_accMutex);
    m_wake = std::move(wake);
    m_wakePending = false;
}

void CHtmlViewCore::Accumulate(const std::function<void(CViewInvalidation&)>& change) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_accMutex);
        change(m_acc);
        if (!m_wakePending && m_wake) {
            m_wakePending = true;
            wake = m_wake;
        }
    }
    if (wake) wake();
}

CViewInvalidation CHtmlViewCore::TakeInvalidation() {
    std::lock_guard<std::mutex> lock(m_accMutex);
    m_wakePending = false;
    return std::exchange(m_acc, CViewInvalidation{});
}

// ---------------------------------------------------------------------------------------------
// The layout pass

void CHtmlViewCore::Relayout() {
    CQorPtrList* list = m_pool.List();
    if (!m_hasDocument || !list || m_pool.UsedCount() <= 3) return;
    ++m_passesStarted;
    {
        std::lock_guard<std::mutex> lock(m_observerMutex);
        m_passObserverCopy = m_passObserver;
    }
    POSITION head = list->GetHeadPosition();
    PassState s;
    s.lineStart = head;
    m_pool.SetLaidOutCount(0);
    if (CLayoutElement* first = CElementPool::ElementAt(head)) {
        if (const CParaStyle* para = first->m_props.m_paraStyle) {
            s.x = para->m_leftIndent + para->m_firstIndent;
            s.y += para->m_spaceAbove;
        }
    }
    const bool finished = LayoutElements(head, s);
    InvalidateAfterPass();
    if (finished) ++m_passesFinished;
}

int CHtmlViewCore::AvailableRight(const CLayoutElement& e) const {
    // FIXME: a right float overlapping the element lowers the limit, once floats are laid out.
    return m_layoutWidth.load() - e.m_rightMargin;
}

void CHtmlViewCore::ShiftRange(POSITION first, POSITION last, int dx, int dy) {
    for (POSITION p = first; p; p = p->next) {
        if (CLayoutElement* e = CElementPool::ElementAt(p)) e->m_rect.Offset(dx, dy);
        if (p == last) break;
    }
}

void CHtmlViewCore::AlignLine(const PassState& s, POSITION last, int align) {
    const CLayoutElement* e = CElementPool::ElementAt(last);
    if (!e || !s.lineStart || (align != kAlignCenter && align != kAlignRight)) return;
    const int room = AvailableRight(*e) - e->m_rect.right;
    const int shift = align == kAlignCenter ? room / 2 : room;
    if (shift != 0) ShiftRange(s.lineStart, last, shift, 0);
}

bool CHtmlViewCore::LayoutElements(POSITION node, PassState& s) {
    const int width = m_layoutWidth.load();
    m_rightExtent = width;
    int lineCount = 0;
    int maxDescent = 0;
    POSITION prev = nullptr;
    POSITION lastPlaced = nullptr;
    bool shownInterim = false;
    const auto* parser = m_parser.get();

    for (POSITION n = node; n;) {
        CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= m_pool.UsedCount()) break;
        const int seq = e->m_seq;
        m_pool.SetLaidOutCount(seq);
        m_pool.SetLastLaidOutNode(n);
        if (m_evRestart.IsSet()) return false;

        // Near the end of what the parser has completed, wait for it (or for its end).
        if (parser && seq >= m_pool.LastComplete() - kParserLag) {
            while (!parser->IdleEvent().Wait(kParserWaitStepMs)) {
                if (m_evRestart.IsSet()) return false;
                if (seq < m_pool.LastComplete() - kParserLag) break;
                if (!shownInterim) {
                    ShowInterim(s.y);
                    shownInterim = true;
                }
            }
            if (m_evRestart.IsSet()) return false;
        }

        {
            std::lock_guard<std::mutex> lock(m_geometryMutex);
            const CElementProps& props = e->m_props;
            const CParaStyle* para = props.m_paraStyle;
            const CLayoutElement* pe = CElementPool::ElementAt(prev);
            const int ascent = e->Ascent();

            if (props.IsParagraphEnd() && lineCount > 0) {
                if (pe) AlignLine(s, prev, pe->m_props.m_align);
                lineCount = 0;
                if (pe && pe->m_props.m_paraStyle) s.y += pe->m_props.m_paraStyle->m_spaceBelow;
                if (para) s.y += para->m_spaceAbove;
                s.y += ascent + maxDescent;
                maxDescent = 0;
                s.lineStart = n;
                s.lineAscent = ascent;
                s.x = e->m_leftMargin + (para ? para->m_firstIndent : 0);
            } else if (props.IsLineBreak() && lineCount > 0) {
                if (pe) AlignLine(s, prev, pe->m_props.m_align);
                lineCount = 0;
                // Without a paragraph format the line still moves down by the element's ascent,
                // or the new line would be drawn over the old one.
                s.y += (para ? para->m_leading : 0) + ascent + maxDescent;
                maxDescent = 0;
                s.lineStart = n;
                s.lineAscent = ascent;
                s.x = e->m_leftMargin;
            }

            e->m_rect = QorRect{s.x, s.y + e->m_descent - e->m_height, s.x + e->m_width,
                                s.y + e->m_descent};

            // Fitting at the right limit.
            const int limit = AvailableRight(*e);
            if (s.x + e->m_width > limit) {
                if (lineCount == 0 || props.IsNoBreak()) {
                    if (s.x + e->m_width > m_rightExtent) m_rightExtent = s.x + e->m_width;
                } else {
                    if (pe) AlignLine(s, prev, pe->m_props.m_align);
                    // The closed line's descent does not yet include this element's: it
                    // belongs to the new line.
                    s.y += (para ? para->m_leading : 0) + ascent + maxDescent;
                    maxDescent = 0;
                    s.lineStart = n;
                    s.x = e->m_leftMargin;
                    e->m_rect = QorRect{s.x, s.y + e->m_descent - e->m_height, s.x + e->m_width,
                                        s.y + e->m_descent};
                    if (s.x + e->m_width > m_rightExtent) m_rightExtent = s.x + e->m_width;
                    lineCount = 0;
                    s.lineAscent = ascent;
                }
            }
            if (!props.IsImage() && e->m_descent > maxDescent) maxDescent = e->m_descent;

            s.x += e->m_width;

            // A taller element lowers the whole line so that all share one base line.
            if (ascent > s.lineAscent) {
                const int lower = ascent - s.lineAscent;
                ShiftRange(s.lineStart, n, 0, lower);
                s.y += lower;
                s.lineAscent = ascent;
            }
        }
        if (m_passObserverCopy) m_passObserverCopy(*e);

        ++lineCount;
        prev = n;
        lastPlaced = n;
        // The next node is linked before the used count grows, so it is read only below it.
        if (seq + 1 >= m_pool.UsedCount()) break;
        n = n->next;
    }

    // Every element up to the last one handed out is placed.
    if (CLayoutElement* last = CElementPool::ElementAt(lastPlaced))
        m_pool.SetLaidOutCount(last->m_seq + 1);
    const int docWidth = m_rightExtent < 0 ? 32767 : m_rightExtent;
    // The document reaches down to the bottom of its last line, not only to its base line.
    int docHeight = s.y + maxDescent;
    if (docHeight < 0) docHeight = 32767;
    m_docWidth = docWidth;
    m_docHeight = docHeight;
    Accumulate([&](CViewInvalidation& inv) {
        inv.sizeChanged = true;
        inv.scrollToSaved = true;
        inv.docWidth = docWidth;
        inv.docHeight = docHeight;
    });
    return true;
}

void CHtmlViewCore::ShowInterim(int y) {
    if (m_docHeight.load() < y) m_docHeight = y;
    const int w = m_docWidth.load();
    const int h = m_docHeight.load();
    Accumulate([&](CViewInvalidation& inv) {
        inv.sizeChanged = true;
        inv.docWidth = w;
        inv.docHeight = h;
    });
    InvalidateAfterPass();
}

void CHtmlViewCore::InvalidateAfterPass() {
    Accumulate([](CViewInvalidation& inv) { inv.all = true; });
    CRedrawList::ViewHooks hooks;
    // Rectangles stay in document coordinates (no scroll offset); the UI thread moves them to
    // the client area when it takes them.
    hooks.invalidate = [this](const QorRect& r) {
        Accumulate([&](CViewInvalidation& inv) { inv.rects.push_back(r); });
    };
    m_redraw.InvalidateChanged(m_pool.LaidOutCount(), QorPoint{0, 0}, hooks);
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

struct PaintCache {
    const FontMetrics* font = nullptr;
    const CFontStyle* style = nullptr;
    ColorRef colour = 0;
};

}  // namespace

void CHtmlViewCore::Paint(Painter& painter, const QorRect& visible, const QorRect& clip) {
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    CQorPtrList* list = m_pool.List();
    if (!list || list->GetCount() < 4 || !list->GetHeadPosition()) return;
    painter.SetBkMode(BkMode::Transparent);
    painter.SetTextAlign(TextAlign::Bottom);
    painter.SetTextColour(0);

    const int laidOut = m_pool.LaidOutCount();
    POSITION lastNode = m_pool.LastLaidOutNode();
    POSITION end = lastNode ? lastNode->next : nullptr;
    POSITION head = list->GetHeadPosition();
    m_redraw.Begin(visible, clip, head, end);
    PaintCache cache;
    int visited = 0;
    for (POSITION n = head; n && n != end && visited < laidOut; n = n->next, ++visited) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) continue;
        m_redraw.Add(n);
        if (e->m_rect.top < clip.bottom && e->m_rect.bottom >= clip.top) {
            // Font and colour are selected only when they change from one element to the next.
            const CFontStyle* style = e->m_props.m_fontStyle;
            if (style) {
                const FontMetrics* handle = style->GetFontHandle();
                if (!handle || handle != cache.font || style != cache.style) {
                    painter.SetFont(style->LogFont());
                    cache.font = handle;
                    cache.style = style;
                }
            }
            const ColorRef text = m_textInUse.load();
            if (text != cache.colour) {
                painter.SetTextColour(text);
                cache.colour = text;
            }
            if (style && style->GetColour() != kNoColour &&
                static_cast<ColorRef>(style->GetColour()) != cache.colour) {
                cache.colour = static_cast<ColorRef>(style->GetColour());
                painter.SetTextColour(cache.colour);
            }
            if (!e->m_props.m_text.empty())
                painter.TextOut(e->m_rect.left, e->m_rect.bottom, e->m_props.m_text);
            m_redraw.MarkElement(n, 1);
        }
    }
    m_redraw.ClearRest();
}
