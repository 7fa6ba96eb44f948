// The engine half of the document view: worker control, the layout thread and its pass, the
// painting of laid-out text and the accumulator of what the UI thread must redraw.
#include "view/html_view_core.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/app_services.h"
#include "base/receive_buffer.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "net/doc_interfaces.h"
#include "net/image_fetch_queue.h"
#include "platform/message_bus.h"
#include "view/dib_image.h"
#include "view/frameset_request.h"
#include "view/img_list_services.h"
#include "view/mul_div.h"
#include "view/rule_info.h"
#include "view/style_sheet.h"
#include "view/tab_record.h"
#include "view/text_export.h"

namespace {

// Colour settings are decimal texts; an unreadable text gives 0, as the C conversion does.
ColorRef ColourSetting(const char* key) {
    return static_cast<ColorRef>(std::atol(SettingString(key).c_str()));
}

unsigned char ByteSetting(const char* key) {
    return static_cast<unsigned char>(SettingInt(key));
}

// Every core of the program, for the holds of all views' workers. Cores are made and destroyed
// on the UI thread; the lock keeps a test's other threads honest.
std::mutex g_coresMutex;
std::vector<CHtmlViewCore*>& Cores() {
    static std::vector<CHtmlViewCore*> cores;
    return cores;
}

}  // namespace

std::vector<CHtmlViewCore*> CHtmlViewCore::LiveCores() {
    std::lock_guard<std::mutex> lock(g_coresMutex);
    return Cores();
}

bool CHtmlViewCore::IsLive(const CHtmlViewCore* core) {
    std::lock_guard<std::mutex> lock(g_coresMutex);
    const auto& cores = Cores();
    return std::find(cores.begin(), cores.end(), core) != cores.end();
}

CEveryViewPaused::CEveryViewPaused() : m_held(CHtmlViewCore::LiveCores()) {
    for (CHtmlViewCore* core : m_held) core->PauseWorkers();
}

CEveryViewPaused::~CEveryViewPaused() {
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        if (CHtmlViewCore::IsLive(*it)) (*it)->ResumeWorkers();
}

CHtmlViewCore::CHtmlViewCore(IFontService* fonts, const DocumentParserFactory& makeParser,
                             CViewStyleTables styles)
    : m_fonts(fonts), m_styles(std::move(styles)) {
    if (!m_styles.para) m_styles.para = std::make_shared<CParaStyleTable>(true);
    if (!m_styles.font) m_styles.font = std::make_shared<CFontStyleTable>(true);
    if (m_fonts) m_styles.font->SetMeasure(m_fonts);
    // The parser records pictures from its first tag on.
    m_images = std::make_unique<CQorImgList>(this);
    // The events and the pool exist before either worker starts, since each worker reaches the
    // other's events from its first step.
    if (makeParser) m_parser = makeParser(this);
    if (m_parser) m_parser->SetMeasure(m_fonts);
    m_layoutThread = platform::StartWorker([this] { LayoutThreadProc(); });
    std::lock_guard<std::mutex> lock(g_coresMutex);
    Cores().push_back(this);
}

CHtmlViewCore::~CHtmlViewCore() {
    {
        std::lock_guard<std::mutex> lock(g_coresMutex);
        auto& cores = Cores();
        cores.erase(std::remove(cores.begin(), cores.end(), this), cores.end());
    }
    Close();
    // The records wait for their decoders, which still report to the core.
    m_images.reset();
    DropFetchQueue();
    m_retiredQueues.clear();
}

// ---------------------------------------------------------------------------------------------
// Pictures

std::shared_ptr<CImageFetchQueue> CHtmlViewCore::FetchQueue() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_fetchQueue;
}

void CHtmlViewCore::EnsureFetchQueue() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_fetchQueue) m_fetchQueue = std::make_shared<CImageFetchQueue>();
}

void CHtmlViewCore::DropFetchQueue() {
    std::shared_ptr<CImageFetchQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        queue.swap(m_fetchQueue);
        // Its loaders go idle now; the object itself waits while the parser holds it, so that
        // it is freed here on the UI thread and not by the parser.
        if (queue) m_retiredQueues.push_back(queue);
    }
    if (queue) queue->Retire();
    FreeRetiredQueues();
}

void CHtmlViewCore::FreeRetiredQueues() {
    std::vector<std::shared_ptr<CImageFetchQueue>> done;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        auto held = std::stable_partition(m_retiredQueues.begin(), m_retiredQueues.end(),
                                          [](const auto& q) { return q.use_count() > 1; });
        done.assign(std::make_move_iterator(held), std::make_move_iterator(m_retiredQueues.end()));
        m_retiredQueues.erase(held, m_retiredQueues.end());
    }
}

void CHtmlViewCore::ClearImageList() {
    FreeRetiredQueues();
    m_images->RemoveAll();
}

void CHtmlViewCore::OnImageConverted(CImgListEl& record, int result) {
    if (!m_images->OnDecodeCompleted(record, result)) return;
    if (record.m_id != kBackgroundImageId || result != 0) return;
    DibPtr dib;
    if (!m_images->LookupDib(record.m_url, &dib) || !dib) return;
    dib->MakeDDB(true);
    SetBackgroundImage(MakeDibImage(dib, false), BackgroundMode());
    InvalidateAll();
}

int CHtmlViewCore::PrintedHeight(int height) const {
    return MulDiv(height, m_printerResY, m_screenResY);
}

void CHtmlViewCore::InvalidateImageRect(const QorRect& rect) {
    if (rect.IsEmpty()) return;
    Accumulate([rect](CViewInvalidation& inv) { inv.rects.push_back(rect); });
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

void CHtmlViewCore::SetLinkColors(ColorRef link, ColorRef visited, ColorRef cached) {
    PauseWorkers();
    m_linkColor = link;
    m_vlinkColor = visited;
    m_clinkColor = cached;
    ResumeWorkers();
}

void CHtmlViewCore::SetAnchorFrames(unsigned char on, unsigned char inner, unsigned char type,
                                    ColorRef colour) {
    PauseWorkers();
    m_3dAncBorder = on;
    m_3dAncIn = inner;
    m_3dAncType = type;
    m_3dAncColor = colour;
    ResumeWorkers();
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
        m_parser->Close();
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
    {
        // Painting reads the elements it considers under this lock; after it no one considers
        // any.
        std::lock_guard<std::mutex> lock(m_geometryMutex);
        m_pool.RewindElements();
        m_pool.SetLastLaidOutNode(nullptr);
    }
    m_linkFrames.Reset();
    m_anchors.RemoveAll();
    // A new parse (or a parse held while the UI thread rewinds): the page it belongs to, and
    // no BASE of an earlier parse.
    m_parseGeneration = m_pageGeneration.load();
    ++m_parseSerial;
    m_haveBaseUrl = false;
    // The tags of a new parse follow only the sheets it reads itself.
    m_sheet = nullptr;
    std::lock_guard<std::mutex> lock(m_blinkMutex);
    m_blinkList.clear();
}

void CHtmlViewCore::RewindElementsSafely() {
    PauseWorkers();
    RewindElements();
    ResumeWorkers();
}

bool CHtmlViewCore::ExportText(bool quote, char** buffer, long* length) {
    PauseWorkers();
    const bool ok =
        CTextExport::Render(m_pool.List(), m_pool.UsedCount() - 1, quote, buffer, length);
    ResumeWorkers();
    return ok;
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
                e->m_props.SetParaStyle(nullptr);
                e->m_props.SetFontStyle(nullptr);
            }
        }
    }
    m_pool.RewindElements();
    m_pool.SetLastLaidOutNode(nullptr);
}

bool CHtmlViewCore::HasPageStyles() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_pageStyles.para || m_pageStyles.font || !m_sheets.empty();
}

void CHtmlViewCore::SetPageStyles(CViewStyleTables tables) {
    const bool had = HasPageStyles();
    if (had) {
        PauseWorkers();
        DetachElementsFromStyles();
    }
    {
        std::lock_guard<std::mutex> lock(m_pageMutex);
        m_pageStyles = std::move(tables);
    }
    if (had) ResumeWorkers();
}

void CHtmlViewCore::ResetPageState() {
    if (HasPageStyles()) {
        PauseWorkers();
        DetachElementsFromStyles();
        {
            std::lock_guard<std::mutex> lock(m_pageMutex);
            m_pageStyles = {};
            m_sheets.clear();
        }
        m_sheet = nullptr;
        ResumeWorkers();
        InvalidateAll();
    }
    {
        std::lock_guard<std::mutex> lock(m_pageMutex);
        m_backgroundImage.reset();
        m_backgroundMode = 0;
        m_refreshDeadline = 0;
        m_refreshUrl.clear();
        m_pageStyleText.clear();
    }
    ++m_pageGeneration;
    std::lock_guard<std::mutex> lock(m_accMutex);
    m_acc.document.clear();
}

ImageHandle CHtmlViewCore::BackgroundImage() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_backgroundImage;
}

int CHtmlViewCore::BackgroundMode() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_backgroundMode;
}

void CHtmlViewCore::SetBackgroundImage(ImageHandle image, int mode) {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    m_backgroundImage = std::move(image);
    m_backgroundMode = mode;
}

long long CHtmlViewCore::RefreshDeadline() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_refreshDeadline;
}

std::string CHtmlViewCore::RefreshUrl() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_refreshUrl;
}

void CHtmlViewCore::SetRefresh(long long deadline, const std::string& url) {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    m_refreshDeadline = deadline;
    m_refreshUrl = url;
}

std::string CHtmlViewCore::PageStyleSheetText() const {
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_pageStyleText;
}

void CHtmlViewCore::SetPageStyleSheet(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_pageMutex);
        m_pageStyleText = text;
        // A parse of the same page again (more data, new styles) finds its sheet among those
        // kept, so the list grows only with the page's distinct sheets.
        for (const auto& sheet : m_sheets) {
            if (sheet->Text() == text) {
                m_sheet = sheet.get();
                return;
            }
        }
    }
    // Built outside the lock, which the UI thread takes for the page state: only this thread
    // adds sheets.
    auto sheet = std::make_shared<CStyleSheet>(text.data(), text.size(), m_fonts);
    std::lock_guard<std::mutex> lock(m_pageMutex);
    m_sheets.push_back(sheet);
    m_sheet = sheet.get();
}

bool CHtmlViewCore::GetTagStyle(const std::string& name, CParaStyle** para, CFontStyle** font,
                                int* alignment) {
    return m_sheet && m_sheet->GetTagStyle(name, font, para, alignment);
}

CUrl* CHtmlViewCore::DocumentBaseUrl() {
    if (m_haveBaseUrl) return &m_baseUrl;
    return m_documentUrl ? m_documentUrl() : nullptr;
}

void CHtmlViewCore::AddDocumentChange(CDocumentChange::Kind kind, const std::string& text) {
    const unsigned generation = m_parseGeneration;
    const unsigned parse = m_parseSerial;
    Accumulate([&](CViewInvalidation& inv) {
        inv.document.push_back(CDocumentChange{kind, text, generation, parse});
    });
}

void CHtmlViewCore::SetDocumentTitle(const std::string& title) {
    AddDocumentChange(CDocumentChange::Kind::kTitle, title);
}

void CHtmlViewCore::SetDocumentUrl(const std::string& url) {
    m_baseUrl.m_url = url;
    m_haveBaseUrl = true;
    AddDocumentChange(CDocumentChange::Kind::kUrl, url);
}

void CHtmlViewCore::AppendDocumentHeader(const std::string& text) {
    AddDocumentChange(CDocumentChange::Kind::kHeader, text);
}

IParserHost::ViewColors CHtmlViewCore::ColorsInUse() const {
    return ViewColors{m_bkInUse.load(), m_textInUse.load(), m_linkInUse.load(),
                      m_vlinkInUse.load()};
}

void CHtmlViewCore::RepaintAll() {
    m_redraw.Reset();
    Accumulate([](CViewInvalidation& inv) {
        inv.all = true;
        inv.eraseAll = true;
        inv.updateNow = true;
    });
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
    CViewInvalidation inv = std::exchange(m_acc, CViewInvalidation{});
    const unsigned page = m_pageGeneration.load();
    std::erase_if(inv.document, [page](const CDocumentChange& c) { return c.generation != page; });
    return inv;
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
    m_floats = std::make_unique<CFloatList>();
    m_nestedFloat = false;
    m_passWidth = m_layoutWidth.load();
    POSITION head = list->GetHeadPosition();
    PassState s;
    s.lineStart = head;
    {
        std::lock_guard<std::mutex> lock(m_geometryMutex);
        m_pool.SetLaidOutCount(0);
        m_pool.Index().Reset();
    }
    if (CLayoutElement* first = CElementPool::ElementAt(head)) {
        if (const CParaStyle* para = first->m_props.ParaStyle()) {
            s.x = para->m_leftIndent + para->m_firstIndent;
            s.y += para->m_spaceAbove;
        }
    }
    if (m_printing) {
        // The first page starts with the first element: the head holds the document's first
        // word, which would be lost on paper if the page began after it.
        s.y += TopMargin();
        m_pageBreaks.assign(2, head);
        if (head) m_pageBreaks[1] = head->next;
        m_pageCount = 1;
    }
    {
        std::lock_guard<std::mutex> lock(m_blinkMutex);
        m_blinkList.clear();
    }
    m_controlNodes.clear();

    m_passRunning = true;
    const bool finished = LayoutElements(head, nullptr, s);
    m_passRunning = false;
    {
        // A stopped pass leaves its last line as far as it got.
        std::lock_guard<std::mutex> lock(m_geometryMutex);
        ApplyLineMoves(s);
        m_pool.Index().TakeUpTo(list, m_pool.LaidOutCount());
    }
    if (m_printing) {
        if (static_cast<int>(m_pageBreaks.size()) <= m_pageCount)
            m_pageBreaks.resize(static_cast<std::size_t>(m_pageCount) + 1);
        m_pageBreaks[static_cast<std::size_t>(m_pageCount)] = m_pool.Cursor();
    }
    if (!m_controlNodes.empty()) {
        // The rectangles are read now, after every line of the pass has reached its place.
        std::vector<CControlRectList::Record> moves;
        {
            std::lock_guard<std::mutex> lock(m_geometryMutex);
            CControlRectList rects;
            for (POSITION n : m_controlNodes) {
                const CLayoutElement* e = CElementPool::ElementAt(n);
                if (!e || !e->m_props.ControlWindow()) continue;
                QorRect r = e->m_rect;
                r.bottom += e->m_props.Id();
                rects.SetRect(e->m_props.ControlWindow(), r);
            }
            moves = rects.Records();
        }
        m_controlNodes.clear();
        Accumulate([&](CViewInvalidation& inv) {
            inv.controls.insert(inv.controls.end(), moves.begin(), moves.end());
            inv.all = true;
        });
    }
    m_linkFrames.ComputeRects(m_pool.LaidOutCount());
    InvalidateAfterPass();
    if (finished) ++m_passesFinished;
}

void CHtmlViewCore::RelayoutNow() {
    m_evRestart.Reset();
    Relayout();
}

void CHtmlViewCore::SetPrintLayout(bool printing, int pageHeight, int screenResY, int printerResY) {
    m_pageHeight = pageHeight;
    m_screenResY = screenResY;
    m_printerResY = printerResY;
    m_printing = printing;
    if (!printing) {
        m_pageCount = 0;
        m_pageBreaks.clear();
    }
}

int CHtmlViewCore::TopMargin() const {
    const int margin = MulDiv(60, m_printerResY, m_screenResY);
    return margin < 0 ? 60 : margin;
}

POSITION CHtmlViewCore::PageBreak(int index) const {
    if (index < 0 || index > m_pageCount || index >= static_cast<int>(m_pageBreaks.size()))
        return nullptr;
    return m_pageBreaks[static_cast<std::size_t>(index)];
}

int CHtmlViewCore::AvailableRight(const CLayoutElement& e) const {
    return LimitByRightFloat(e.m_rect, m_passWidth - e.m_rightMargin);
}

int CHtmlViewCore::LimitByRightFloat(const QorRect& band, int limit) const {
    const int edge = m_floats ? m_floats->RightEdgeInBand(band) : 0;
    return edge != 0 && edge < limit ? edge : limit;
}

bool CHtmlViewCore::PushRightOfFloats(QorRect& r) const {
    return m_floats && m_floats->PushRight(r);
}

std::vector<CFloatRect> CHtmlViewCore::FloatsOfLastPass() const {
    std::vector<CFloatRect> out;
    if (!m_floats) return out;
    for (std::size_t i = 0; i < m_floats->Count(); ++i) out.push_back(m_floats->At(i));
    return out;
}

int CHtmlViewCore::MeasureLineRest(POSITION node) const {
    // While the parser runs, the elements past the last complete one may still be being filled.
    const bool parsing = m_parser && !m_parser->IdleEvent().IsSet();
    const int bound = parsing ? m_pool.LastComplete() : m_pool.UsedCount();
    int rest = 0;
    for (POSITION n = node ? node->next : nullptr; n; n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= bound) break;
        const CElementProps& p = e->m_props;
        if (p.IsTab() || p.IsLineBreak() || p.IsParagraphEnd()) break;
        rest += e->m_width;
    }
    return rest;
}

POSITION CHtmlViewCore::FindLayoutStart(POSITION node) const {
    for (POSITION n = node; n; n = n->prev) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (e && e->m_props.IsParagraphEnd()) return n;
        if (!n->prev) return n;
    }
    CQorPtrList* list = m_pool.List();
    return list ? list->GetHeadPosition() : nullptr;
}

void CHtmlViewCore::ApplyClear(int& y, const CLayoutElement& e) {
    const CClearSpec& c = e.m_props.m_clear;
    // A probe one pixel square at the margin goes down until no float meets it; it always
    // moves at least one pixel.
    auto clearSide = [&](bool right) {
        for (;;) {
            const int left = right ? m_passWidth - e.m_rightMargin - 1 : e.m_leftMargin;
            QorRect probe{left, y, left + 1, y + 1};
            ++y;
            if (!PushRightOfFloats(probe)) break;
            // Every row down to the bottom of a float holding the probe meets it as well: the
            // probe goes on from the last of them rather than one row at a time.
            if (m_floats) y = std::max(y, m_floats->BottomAt(left, probe.top) - 1);
        }
    };
    switch (c.m_kind) {
        case CClearSpec::kLeft:
            clearSide(false);
            break;
        case CClearSpec::kRight:
            clearSide(true);
            break;
        case CClearSpec::kAll:
            clearSide(false);
            clearSide(true);
            break;
        case CClearSpec::kEns:
        case CClearSpec::kPixels:
            // The amount comes from the page; a wild one must not run y over.
            y += std::clamp(c.m_amount, 0, 32767);
            break;
        default:
            break;
    }
}

void CHtmlViewCore::ApplyLineMoves(PassState& s) {
    if (s.moves.empty()) return;
    int off = s.moved;
    std::size_t k = 0;
    POSITION p = s.lineStart;
    for (int i = 0; i < s.linePlaced && p; ++i, p = p->next) {
        // An element placed after a move has been placed below it already.
        while (k < s.moves.size() && s.moves[k].placed <= i) off -= s.moves[k++].dy;
        if (off == 0) continue;
        if (CLayoutElement* e = CElementPool::ElementAt(p)) e->m_rect.Offset(0, off);
    }
    s.moves.clear();
    s.moved = 0;
}

bool CHtmlViewCore::FloatsReachLine(const PassState& s) const {
    return m_floats && m_floats->Count() > 0 && m_floats->LowestBottom() >= s.y - s.lineAscent;
}

void CHtmlViewCore::LowerLine(PassState& s, POSITION last, int dy) {
    if (dy == 0) return;
    // Lower down the line may meet floats it did not meet before: then it is laid out again
    // there. Away from floats moving it gives the same result for less.
    if (last && s.linePlaced > 0 && !m_inShiftedDown && FloatsReachLine(s)) {
        RelayoutShiftedDown(s, s.lineStart, last, dy);
        return;
    }
    if (s.linePlaced > 0) {
        s.moves.push_back(PassState::Move{s.linePlaced, dy});
        s.moved += dy;
    }
    s.y += dy;
}

void CHtmlViewCore::StartLine(PassState& s, POSITION node, int ascent) {
    ApplyLineMoves(s);
    // The lines before this one keep their places for the rest of the pass.
    const CLayoutElement* e = CElementPool::ElementAt(node);
    if (e && m_tableDepth == 0 && m_rangeDepth == 0)
        m_pool.Index().TakeUpTo(m_pool.List(), e->m_seq);
    s.lineStart = node;
    s.lineAscent = ascent;
    s.linePlaced = 0;
}

void CHtmlViewCore::CloseLine(PassState& s, POSITION last) {
    ApplyLineMoves(s);
    const CLayoutElement* e = CElementPool::ElementAt(last);
    if (!e) return;
    if (e->m_props.m_align == kAlignCenter)
        CenterLine(s, last);
    else if (e->m_props.m_align == kAlignRight)
        RightAlignLine(s, last);
}

void CHtmlViewCore::CenterLine(PassState& s, POSITION last) {
    const CLayoutElement* e = CElementPool::ElementAt(last);
    s.x = e->m_rect.right;
    RelayoutShiftedRight(s, s.lineStart, last, (AvailableRight(*e) - s.x) / 2);
}

void CHtmlViewCore::RightAlignLine(PassState& s, POSITION last) {
    const CLayoutElement* e = CElementPool::ElementAt(last);
    RelayoutShiftedRight(s, s.lineStart, last, AvailableRight(*e) - s.x);
}

void CHtmlViewCore::RelayoutShiftedRight(PassState& s, POSITION first, POSITION last, int shift) {
    // Without floats the line laid out again further right is the same line moved: a move
    // keeps percentage rules and TAB stops as wide as they were placed. A line wider than its
    // room is not moved left, where its start would be cut off at the document's left edge.
    const CLayoutElement* e = CElementPool::ElementAt(last);
    const CLayoutElement* f = CElementPool::ElementAt(first);
    if (shift > 0 && f && !m_inShiftedRight && FloatsReachLine(s)) {
        m_inShiftedRight = true;
        RelayoutLine(s, first, last, f->m_rect.left + shift, f->m_rect.bottom - f->m_descent,
                     s.lineAscent);
        m_inShiftedRight = false;
        return;
    }
    if (shift > 0) {
        POSITION p = first;
        for (int i = 0; i < s.linePlaced && p; ++i, p = p->next) {
            if (CLayoutElement* m = CElementPool::ElementAt(p)) m->m_rect.Offset(shift, 0);
            if (p == last) break;
        }
    }
    s.x = e->m_rect.right;
    s.y = e->m_rect.bottom - e->m_descent;
}

void CHtmlViewCore::PageBreakCheck(PassState& s, POSITION last) {
    if (!m_printing || m_nestedRelayout || m_pageHeight <= 0 || s.y <= m_pageHeight) return;
    // The line goes to the top of the next page, whose coordinates start at the top margin
    // again. A line taller than a page is already at its top and stays there: moving it again
    // would only open an empty page for every element.
    const int shift = TopMargin() + s.lineAscent - s.y;
    if (shift >= 0) return;
    LowerLine(s, last, shift);
    if (static_cast<int>(m_pageBreaks.size()) <= m_pageCount + 1)
        m_pageBreaks.resize(static_cast<std::size_t>(m_pageCount) + 2);
    m_pageBreaks[static_cast<std::size_t>(m_pageCount)] = s.lineStart;
    ++m_pageCount;
}

bool CHtmlViewCore::LayoutElements(POSITION node, POSITION end, PassState& s) {
    const int width = m_passWidth;
    const bool topLevel = end == nullptr;
    if (topLevel) m_rightExtent = width;
    int lineCount = 0;
    int maxDescent = 0;
    POSITION prev = nullptr;
    POSITION lastPlaced = nullptr;
    bool tableOpen = false;   // a table the parser has not closed yet ends the pass
    bool afterTable = false;  // the element before was a table's end
    const IDocumentParser* parser = m_parser.get();
    // The geometry lock is held over a few elements at a time rather than taken for each: a
    // paint waits no longer for it, and the pass spends less on it. It is let go before every
    // wait, interim display and observer call. A nested run gives its caller the lock back as
    // the caller held it.
    auto letGo = [&] {
        if (m_geometry.owns_lock()) m_geometry.unlock();
        m_placedUnderLock = 0;
    };
    struct Restore {
        CHtmlViewCore* core;
        bool held;
        ~Restore() {
            if (held && !core->m_geometry.owns_lock()) core->m_geometry.lock();
            if (!held && core->m_geometry.owns_lock()) core->m_geometry.unlock();
        }
    } restore{this, m_geometry.owns_lock()};
    // Only a top-level pass shows interim states (a cell's run does not read the clock).
    auto lastShown =
        topLevel ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    auto showInterim = [&] {
        letGo();
        {
            std::lock_guard<std::mutex> lock(m_geometryMutex);
            ApplyLineMoves(s);
        }
        ShowInterim(s.y);
        lastShown = std::chrono::steady_clock::now();
    };

    for (POSITION n = node; n;) {
        CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= m_pool.UsedCount()) break;
        int seq = e->m_seq;
        m_pool.SetLaidOutCount(seq);
        m_pool.SetLastLaidOutNode(n);
        if (m_evRestart.IsSet()) return false;

        // Near the end of what the parser has completed, wait for it (or for its end). What
        // is laid out so far is shown once in each wait.
        if (parser && seq >= m_pool.LastComplete() - kParserLag) {
            letGo();
            bool shownInterim = false;
            while (!parser->IdleEvent().Wait(kParserWaitStepMs)) {
                if (m_evRestart.IsSet()) return false;
                if (seq < m_pool.LastComplete() - kParserLag) break;
                if (!shownInterim) {
                    showInterim();
                    shownInterim = true;
                }
            }
            if (m_evRestart.IsSet()) return false;
        } else if (topLevel && parser && seq % kInterimCheckElements == 0 &&
                   std::chrono::steady_clock::now() - lastShown >=
                       std::chrono::milliseconds(kInterimIntervalMs) &&
                   !parser->IdleEvent().IsSet()) {
            // A long document that streams in without the pass ever catching up with the
            // parser: the document grows (and can be scrolled) while it arrives.
            showInterim();
        }

        // A line laid out again passes over the figures placed as floats on it: they keep
        // their places, and their captions with them. (The end of a line flowed again around
        // a new float is such a figure too; the end of a lowered line is not placed yet.)
        if (m_nestedRelayout && end && (n != end || m_nestedFloat) && e->m_props.IsImage() &&
            seq < m_pool.LastComplete()) {
            if (CImgLayoutInfo rec; FloatImageInfo(*e, &rec)) {
                POSITION last = rec.figureEnd;
                const CLayoutElement* le = CElementPool::ElementAt(last);
                if (!le || le->m_seq < seq || le->m_seq >= m_pool.UsedCount()) {
                    last = n;
                    le = e;
                }
                ++lineCount;
                prev = lastPlaced = last;
                if (n == end || EndWithin(end, seq, le->m_seq)) {
                    HoldGeometry();
                    ApplyLineMoves(s);
                    return true;
                }
                if (le->m_seq + 1 >= m_pool.UsedCount()) break;
                n = last->next;
                continue;
            }
        }

        HoldGeometry();
        {
            CElementProps& props = e->m_props;
            const CParaStyle* para = props.ParaStyle();
            const CLayoutElement* pe = CElementPool::ElementAt(prev);
            int ascent = e->Ascent();

            // What follows a table starts a line of its own: below the table, or at its
            // content top beside it when it floats.
            if (afterTable) {
                afterTable = false;
                lineCount = 0;
                if (props.IsParagraphEnd() && para) s.y += para->m_spaceAbove;
                if (props.IsParagraphEnd() || props.IsLineBreak()) ApplyClear(s.y, *e);
                s.y += ascent;
                maxDescent = 0;
                StartLine(s, n, ascent);
                s.x = e->m_leftMargin + (props.IsParagraphEnd() && para ? para->m_firstIndent : 0);
            }

            // A new paragraph or a forced break closes the line before the element. Without a
            // paragraph format the new line still moves down by the element's ascent, or it
            // would be drawn over the old one.
            if (props.IsParagraphEnd() && lineCount > 0) {
                CloseLine(s, prev);
                lineCount = 0;
                if (pe && pe->m_props.ParaStyle()) s.y += pe->m_props.ParaStyle()->m_spaceBelow;
                if (para) s.y += para->m_spaceAbove;
                ApplyClear(s.y, *e);
                s.y += ascent + maxDescent;
                maxDescent = 0;
                StartLine(s, n, ascent);
                PageBreakCheck(s, n);
                s.x = e->m_leftMargin + (para ? para->m_firstIndent : 0);
            } else if (props.IsLineBreak() && lineCount > 0) {
                CloseLine(s, prev);
                lineCount = 0;
                // The clear moves the closed line's base line below the floats before the
                // new line adds its ascent, so that the new line's top is below them too.
                s.y += para ? para->m_leading : 0;
                ApplyClear(s.y, *e);
                s.y += ascent + maxDescent;
                maxDescent = 0;
                StartLine(s, n, ascent);
                PageBreakCheck(s, n);
                s.x = e->m_leftMargin;
            }

            // A table is laid out whole; the walk goes on after its end.
            if (props.IsTable()) {
                POSITION at = n;
                const TableResult r = LayoutTable(at, s);
                HoldGeometry();
                if (r == TableResult::kRestart) return false;
                if (r == TableResult::kOpen) {
                    if (!topLevel) return true;
                    tableOpen = true;
                    goto next_node;
                }
                if (r == TableResult::kDone) {
                    CLayoutElement* te = CElementPool::ElementAt(at);
                    if (EndWithin(end, seq, te->m_seq)) end = at;
                    n = at;
                    e = te;
                    seq = te->m_seq;
                    m_pool.SetLaidOutCount(seq);
                    m_pool.SetLastLaidOutNode(n);
                    maxDescent = 0;
                    afterTable = true;
                    if (n == end) {
                        ApplyLineMoves(s);
                        m_pool.SetLaidOutCount(seq + 1);
                    }
                    goto next_node;
                }
            }

            if (props.IsRule()) {
                const CRuleInfo* rule = platform::TagCheck(props.Object())
                                            ? dynamic_cast<const CRuleInfo*>(props.Object())
                                            : nullptr;
                if (rule) {
                    const int size = std::clamp(rule->m_size, 0, 32766);
                    QorRect band{s.x, s.y - size - 1, s.x + 1, s.y};
                    if (PushRightOfFloats(band)) s.x = band.left;
                    const int limit = LimitByRightFloat(band, width - e->m_rightMargin);
                    const int w = rule->m_percent
                                      ? static_cast<int>(rule->m_width / 100.0 * (limit - s.x))
                                      : rule->m_width;
                    e->m_width = w < 0 ? 0 : w;
                    e->m_height = size + 1;
                    ascent = e->Ascent();
                }
            }

            if (props.IsDefinition()) {
                // The definition stays on its term's line when the term ends left of the
                // margin; otherwise (and unless the list is compact) it starts a new line.
                if (para && s.x < e->m_leftMargin) {
                    s.x = e->m_leftMargin;
                } else if (!props.IsCompactDefinition() && lineCount > 0) {
                    ApplyLineMoves(s);
                    lineCount = 0;
                    s.y += (para ? para->m_leading : 0) + ascent + maxDescent;
                    maxDescent = 0;
                    StartLine(s, n, ascent);
                    PageBreakCheck(s, n);
                    s.x = e->m_leftMargin;
                }
            }

            e->m_rect = QorRect{s.x, s.y + e->m_descent - e->m_height, s.x + e->m_width,
                                s.y + e->m_descent};

            if (props.IsTab()) {
                const CTabRecord* tab = platform::TagCheck(props.Object())
                                            ? dynamic_cast<const CTabRecord*>(props.Object())
                                            : nullptr;
                int w = e->m_width;
                if (tab && tab->m_target) {
                    w = tab->m_target->m_rect.right - s.x;
                } else if (!tab && props.m_align == kAlignRight) {
                    // The text after a right stop ends at the stop.
                    w = width - e->m_rightMargin - s.x;
                    const int rest = MeasureLineRest(n);
                    if (rest < w) s.x -= rest;
                } else if (!tab && props.m_align == kAlignCenter) {
                    w = width / 2 - s.x;
                    const int rest = MeasureLineRest(n);
                    if (rest < w) s.x -= rest / 2;
                }
                // A stop already passed takes no room (and never a negative width).
                e->m_width = w < 0 ? 0 : w;
                e->m_rect.right = e->m_rect.left + e->m_width;
            }

            // Fitting at the right limit.
            int limit = AvailableRight(*e);
            if (limit == 0) limit = width - e->m_rightMargin;
            if (PushRightOfFloats(e->m_rect)) s.x = e->m_rect.left;
            if (s.x + e->m_width > limit) {
                if (lineCount == 0 || props.IsNoBreak()) {
                    m_rightExtent = std::max(m_rightExtent, s.x + e->m_width);
                } else {
                    CloseLine(s, prev);
                    // The closed line's descent does not include this element's: it belongs
                    // to the new line.
                    s.y += (para ? para->m_leading : 0) + ascent + maxDescent;
                    maxDescent = 0;
                    StartLine(s, n, ascent);
                    PageBreakCheck(s, n);
                    s.x = e->m_leftMargin;
                    e->m_rect = QorRect{s.x, s.y + e->m_descent - e->m_height, s.x + e->m_width,
                                        s.y + e->m_descent};
                    if (PushRightOfFloats(e->m_rect)) s.x = e->m_rect.left;
                    m_rightExtent = std::max(m_rightExtent, s.x + e->m_width);
                    lineCount = 0;
                }
            }
            if (!props.IsImage() && e->m_descent > maxDescent) maxDescent = e->m_descent;

            if (props.IsBlink()) {
                std::lock_guard<std::mutex> blink(m_blinkMutex);
                m_blinkList.push_back(n);
            }

            s.x += e->m_width;
            ++s.linePlaced;

            // A taller element lowers the whole line so that all share one base line.
            if (ascent > s.lineAscent) {
                LowerLine(s, n, ascent - s.lineAscent);
                s.lineAscent = ascent;
            }

            if (props.ControlWindow()) {
                s.x += kGap;
                m_controlNodes.push_back(n);
            }

            if (props.IsImage() && n != end) {
                POSITION at = n;
                if (LayoutFloat(at, s, maxDescent)) {
                    // The walk goes on after the figure's end.
                    HoldGeometry();
                    CLayoutElement* fe = CElementPool::ElementAt(at);
                    const bool endInside = EndWithin(end, seq, fe->m_seq);
                    n = at;
                    e = fe;
                    seq = fe->m_seq;
                    m_pool.SetLaidOutCount(seq);
                    m_pool.SetLastLaidOutNode(n);
                    if (endInside) end = n;
                }
                HoldGeometry();
            }

            PageBreakCheck(s, n);
            if (n == end) {
                ApplyLineMoves(s);
                m_pool.SetLaidOutCount(seq + 1);
            }
        }
    next_node:
        if (tableOpen) break;
        if (m_passObserverCopy) {
            letGo();
            m_passObserverCopy(*e);
        } else if (++m_placedUnderLock >= kElementsPerLock) {
            letGo();
        }
        if (n == end) return true;

        ++lineCount;
        prev = n;
        lastPlaced = n;
        // The next node is linked before the used count grows, so it is read only below it.
        if (seq + 1 >= m_pool.UsedCount()) break;
        n = n->next;
    }
    letGo();
    if (!topLevel) return true;

    int docHeight = 0;
    {
        std::lock_guard<std::mutex> lock(m_geometryMutex);
        ApplyLineMoves(s);
        // Every element up to the last one handed out is placed.
        if (CLayoutElement* last = CElementPool::ElementAt(lastPlaced))
            m_pool.SetLaidOutCount(last->m_seq + 1);
        // The document reaches down to the bottom of its last line, not only to its base line.
        docHeight = s.y + maxDescent;
    }
    const int docWidth = m_rightExtent < 0 ? 32767 : m_rightExtent;
    if (docHeight < 0) docHeight = 32767;
    m_docWidth = docWidth;
    m_docHeight = docHeight;
    Accumulate([&](CViewInvalidation& inv) {
        inv.sizeChanged = true;
        inv.scrollToSaved = true;
        inv.docWidth = docWidth;
        inv.docHeight = docHeight;
    });
    // The frame's sets may fit their automatic rows and columns to what was laid out.
    if (const platform::TargetHandle frame = m_frameHandle.load())
        platform::MessageBus::Instance().Post(frame, WM_QOR_FRAMESET,
                                              CFramesetRequest::kFitToContent, 0);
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
    m_linkFrames.ComputeRects(m_pool.LaidOutCount());
    InvalidateAfterPass();
}

void CHtmlViewCore::InvalidateAfterPass() {
    Accumulate([](CViewInvalidation& inv) { inv.all = true; });
    CRedrawList::ViewHooks hooks;
    hooks.unionLinkFrames = [this](QorRect& u) {
        QorRect visible;
        {
            std::lock_guard<std::mutex> lock(m_accMutex);
            visible = m_lastVisible;
        }
        m_linkFrames.UnionChanged(u, visible);
    };
    // Rectangles stay in document coordinates (no scroll offset); the UI thread moves them to
    // the client area when it takes them.
    hooks.invalidate = [this](const QorRect& r) {
        Accumulate([&](CViewInvalidation& inv) { inv.rects.push_back(r); });
    };
    m_redraw.InvalidateChanged(m_pool.LaidOutCount(), QorPoint{0, 0}, hooks);
}

// ---------------------------------------------------------------------------------------------
// Painting

struct CHtmlViewCore::PaintCache {
    const FontMetrics* font = nullptr;
    const CFontStyle* style = nullptr;
    ColorRef colour = 0;
};

void CHtmlViewCore::Paint(Painter& painter, const QorRect& visible, const QorRect& clip) {
    // While the document is laid out for the printer, its rectangles are the pages'.
    if (IsPrinting()) return;
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    CQorPtrList* list = m_pool.List();
    if (!list || list->GetCount() < 4 || !list->GetHeadPosition()) return;
    {
        std::lock_guard<std::mutex> acc(m_accMutex);
        m_lastVisible = visible;
    }
    painter.SetBkMode(BkMode::Transparent);
    painter.SetTextAlign(TextAlign::Bottom);
    PaintCache cache;
    painter.SetTextColour(0);

    const int laidOut = m_pool.LaidOutCount();
    POSITION lastNode = m_pool.LastLaidOutNode();
    POSITION end = lastNode ? lastNode->next : nullptr;
    POSITION head = list->GetHeadPosition();
    m_redraw.Begin(visible, clip, head, end);
    m_linkFrames.Draw(painter, clip);
    // Only the elements that reach into the visible area or the clip box can be recorded or
    // drawn; the index finds them without walking the document.
    const int lo = std::min(visible.top, clip.top);
    const int hi = std::max(visible.bottom, clip.bottom);
    m_pool.Index().ForEachInBand(list, lo, hi, laidOut, end, [&](POSITION n) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) return;
        m_redraw.Add(n);
        if (e->m_rect.top < clip.bottom && e->m_rect.bottom >= clip.top) {
            DrawElement(painter, *e, cache, false);
            m_redraw.MarkElement(n, 1);
        }
    });
    m_redraw.ClearRest();
}

void CHtmlViewCore::PaintPage(Painter& painter, int page) {
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    if (page < 0 || page >= m_pageCount || page + 1 >= static_cast<int>(m_pageBreaks.size()))
        return;
    painter.SetBkMode(BkMode::Transparent);
    painter.SetTextAlign(TextAlign::Bottom);
    PaintCache cache;
    painter.SetTextColour(0);
    POSITION stop = m_pageBreaks[static_cast<std::size_t>(page) + 1];
    const int used = m_pool.UsedCount();
    for (POSITION n = m_pageBreaks[static_cast<std::size_t>(page)]; n && n != stop; n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= used) break;
        DrawElement(painter, *e, cache, true);
    }
}

void CHtmlViewCore::DrawRule(Painter& painter, const CLayoutElement& e) {
    const QorRect& r = e.m_rect;
    const CRuleInfo* rule = platform::TagCheck(e.m_props.Object())
                                ? dynamic_cast<const CRuleInfo*>(e.m_props.Object())
                                : nullptr;
    painter.SetPen(kNullPen);
    if (rule && rule->m_noShade)
        painter.FillRect(r, kDarkGrayBrush);
    else
        painter.InvertRect(r);
    painter.SetPen(kWhitePen);
    painter.MoveTo(r.left, r.bottom);
    painter.LineTo(r.left, r.top);
    painter.LineTo(r.right, r.top);
    painter.SetPen(PenDesc{PenStyle::Solid, 1, kRuleGrey});
    painter.MoveTo(r.left, r.bottom);
    painter.LineTo(r.right - 1, r.bottom);
    painter.LineTo(r.right - 1, r.top - 1);
    painter.SetPen(kBlackPen);
    painter.MoveTo(r.left + 1, r.bottom - 1);
    painter.LineTo(r.right - 2, r.bottom - 1);
    painter.LineTo(r.right - 2, r.top);
}

void CHtmlViewCore::DrawTableFrame(Painter& painter, const CLayoutElement& e, bool printing) {
    const CHtmlTable* table = TableOf(e.m_props);
    // Tables without a border have neither frames nor cell backgrounds; the table's own frame
    // is not printed.
    if (!table || table->GetBorder() == 0) return;
    const QorRect& r = e.m_rect;
    const bool threeD = m_3dTableBorder != 0;
    if (e.m_props.IsTable()) {
        if (!printing) table->DrawBorder(painter, r.left, r.top, r.right, r.bottom, threeD);
    } else {
        const std::int32_t id = e.m_cellPos;
        table->DrawCell(painter, r.left, r.top, r.right, r.bottom, threeD, TableCellRow(id),
                        TableCellColumn(id));
    }
}

void CHtmlViewCore::DrawElement(Painter& painter, const CLayoutElement& e, PaintCache& cache,
                                bool printing) {
    const CElementProps& props = e.m_props;
    // Blinking text shows for one second and hides for the next; never on paper.
    if (!printing && props.IsBlink() && m_blinkCount.load() % 2 == 0) return;
    if (props.IsRule()) DrawRule(painter, e);
    if (props.IsTable() || props.IsTableCell()) DrawTableFrame(painter, e, printing);
    if (props.IsImage()) {
        m_images->DrawImage(static_cast<ImageId>(props.Id()), painter);
        // The image may have changed font, alignment and background mode for its numbers.
        painter.SetBkMode(BkMode::Transparent);
        painter.SetTextAlign(TextAlign::Bottom);
        cache.font = nullptr;
        cache.style = nullptr;
    }
    if (props.IsIcon()) ImageServices().DrawIcon(painter, props.Id(), e.m_rect);

    // Font and colour are selected only when they change from one element to the next.
    const CFontStyle* style = props.FontStyle();
    if (style) {
        // Formats of one font share its handle; formats whose font is not made yet (the
        // parser measures with the view's service) are told apart by the format itself.
        const FontMetrics* handle = style->GetFontHandle();
        const bool same = handle ? handle == cache.font : style == cache.style && !cache.font;
        if (!same) {
            painter.SetFont(style->LogFont());
            cache.font = handle;
            cache.style = style;
        }
    }
    if (printing) {
        // Paper gets black text.
        if (cache.colour != 0) {
            painter.SetTextColour(0);
            cache.colour = 0;
        }
    } else {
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
    }
    // On paper a control window is not drawn by the toolkit: its outline and state are.
    if (printing && props.ControlWindow()) {
        CQorForms* forms = Forms();
        IFormControls* controls = forms ? forms->Controls() : nullptr;
        if (controls && controls->Exists(props.ControlWindow())) {
            painter.SetPen(PrintPen());
            painter.Rectangle(e.m_rect);
            DrawFormControlForPrint(painter, e);
        }
    }
    if (!props.m_text.empty()) painter.TextOut(e.m_rect.left, e.m_rect.bottom, props.m_text);
}

void CHtmlViewCore::PaintBackground(Painter& painter, const QorRect& clip, QorPoint scroll) {
    const BrushDesc colour{BrushStyle::Solid, m_bkInUse.load()};
    const ImageHandle image = BackgroundImage();
    const int mode = BackgroundMode();
    // The placeholder of a picture that failed to load counts as none.
    const CQorDib* dib = DibOfImage(image);
    const bool builtin = dib && ImageServices().IsBuiltin(dib);
    const int w = image && !builtin ? image->Width() : 0;
    const int h = image && !builtin ? image->Height() : 0;
    // The colour goes under the picture too, so that its transparent pixels show the
    // background rather than what the window held before.
    painter.FillRect(clip, colour);
    if (!image || w <= 0 || h <= 0) return;
    const int lw = m_layoutWidth.load();
    const int lh = m_layoutHeight.load();
    switch (mode) {
        case 1:
            // Centred in the client area: it does not scroll with the text.
            painter.DrawImage(image, scroll.x + (lw - w) / 2, scroll.y + (lh - h) / 2);
            break;
        case 2:
            painter.StretchImage(image, QorRect{scroll.x, scroll.y, scroll.x + lw, scroll.y + lh});
            break;
        default: {
            // Tiles on the document's grid scroll with the text; a pattern fill costs the same
            // for a one-pixel picture as for a large one.
            int ox = scroll.x % w;
            int oy = scroll.y % h;
            if (ox < 0) ox += w;
            if (oy < 0) oy += h;
            painter.TileImage(image, clip, QorPoint{scroll.x - ox, scroll.y - oy});
            break;
        }
    }
}

std::vector<QorRect> CHtmlViewCore::AdvanceBlink() {
    ++m_blinkCount;
    std::vector<POSITION> nodes;
    {
        std::lock_guard<std::mutex> lock(m_blinkMutex);
        nodes = m_blinkList;
    }
    std::vector<QorRect> rects;
    if (nodes.empty()) return rects;
    std::lock_guard<std::mutex> lock(m_geometryMutex);
    const int laidOut = m_pool.LaidOutCount();
    for (POSITION n : nodes) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (e && e->m_seq < laidOut && e->m_props.IsBlink()) rects.push_back(e->m_rect);
    }
    return rects;
}

bool CHtmlViewCore::IsCachedTarget(const std::string& url) const {
    IDocCache* cache = Services().docCache;
    return cache && cache->Contains(url);
}

void CHtmlViewCore::SetDisplayOptions(unsigned char bullet1, unsigned char bullet2,
                                      ColorRef background, bool tableBorder3D, bool honourBodyTag) {
    PauseWorkers();
    m_ulChar1 = bullet1;
    m_ulChar2 = bullet2;
    m_bkColor = background;
    m_3dTableBorder = tableBorder3D ? 1 : 0;
    m_bodyTag = honourBodyTag ? 1 : 0;
    ResumeWorkers();
}
