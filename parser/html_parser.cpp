// The parser object, its thread, the feed from the loader and the waits for arriving text. The
// parse itself is in tokenizer.cpp.
#include "parser/html_parser.h"

#include <algorithm>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/format_stack.h"
#include "platform/message_bus.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/html_table.h"
#include "view/html_view_core.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

CHtmlParser::CHtmlParser(IParserHost* host) : m_host(host) {
    m_headingNumbering = GetProfileInt(kSettingsSection, "HeaderCounting", 0) != 0;
    m_elementsComplete = true;
    m_streaming = true;
    m_formatStack = std::make_unique<CFormatStack>(&m_host->ElementPool(), this);
    m_elementStack = std::make_unique<CElementStack>(&m_host->ElementPool());
    m_thread = platform::StartWorker([this] { ThreadProc(); });
}

std::unique_ptr<IDocumentParser> MakeHtmlParser(IParserHost* host) {
    return std::make_unique<CHtmlParser>(host);
}

CHtmlParser* HtmlParserOf(const CHtmlViewCore& core) {
    return dynamic_cast<CHtmlParser*>(core.Parser());
}

CHtmlParser::~CHtmlParser() {
    // Whoever still holds a pointer to the parser must no longer take it for a live one.
    m_tag = 0;
    m_evDataArrived.Set();
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_evPause.Reset();
        m_gate.Resume();
    }
    SetStop();
    m_evQuit.Set();
    m_evStart.Set();
    // A parse may be blocked in a message sent to the UI thread; when this is the UI thread, the
    // wait must serve it.
    platform::MessageBus& bus = platform::MessageBus::Instance();
    while (!m_evExited.IsSet()) {
        if (bus.IsUiThread() && !bus.IsShutDown())
            platform::UiWait(m_evExited, kWaitStepMs);
        else
            m_evExited.Wait(kWaitStepMs);
    }
    if (m_thread.joinable()) m_thread.join();
    m_current = nullptr;
    m_lastText = nullptr;
    m_listLevels.clear();
    m_table = nullptr;
    m_openTables.clear();
    ForgetTables();
}

void CHtmlParser::ThreadProc() {
    for (;;) {
        // Held here while the view has paused the parser.
        m_gate.Check();
        if (!m_evStart.Wait(platform::kInfinite)) continue;
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            if (m_evQuit.IsSet()) {
                m_evExited.Set();
                return;
            }
            // Suspend pauses under the same lock, so a parse either has begun (idle is reset
            // and Suspend waits for it) or sees the pause and does not begin.
            if (m_gate.IsPaused()) continue;
            m_evStart.Reset();
            // After the view's close nothing is parsed; its stop stays set.
            if (m_closed) continue;
            if (m_parsing.exchange(1) != 0) continue;  // a print parse is running
            m_evIdle.Reset();
            ResetStop();
        }
        RunParse();
        {
            // Data stored while the parse was running but after it last looked (during its start,
            // while it waited for the view, or as its loop ended) asked for no parse of their
            // own, since one was running: without this they would never be shown. An abort (no
            // text) keeps what was shown.
            std::lock_guard<std::mutex> lock(m_dataMutex);
            if (!m_closed && m_feedSerial != m_readSerial && m_total > 0) m_evStart.Set();
        }
        m_evIdle.Set();
    }
}

void CHtmlParser::SetData(ReceiveBufferPtr buffer, std::size_t available, long total) {
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        const bool changed = buffer != m_buffer || available != m_available || total != m_total;
        if (changed) ++m_feedSerial;
        // A parse that runs (or is about to) reads the new bytes through its waits; only when
        // none does are the data a reason for a parse of their own.
        wanted = changed && !m_closed && m_parsing.load() == 0 && !m_evStart.IsSet();
        m_buffer = std::move(buffer);
        m_available = available;
        m_total = total;
        if (total <= 0) m_parsing = 0;
        m_evDataArrived.Set();
        if (wanted) m_evStart.Set();
    }
}

void CHtmlParser::StoreData(ReceiveBufferPtr buffer, std::size_t available, long total) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    if (buffer != m_buffer || available != m_available || total != m_total) ++m_feedSerial;
    m_buffer = std::move(buffer);
    m_available = available;
    m_total = total;
}

void CHtmlParser::Restart() {
    if (m_host && m_host->IsPrinting()) return;
    std::lock_guard<std::mutex> lock(m_dataMutex);
    if (m_closed) return;
    SetStop();
    m_evDataArrived.Set();
    m_evStart.Set();
}

bool CHtmlParser::Suspend(int timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_evPause.Set();
        m_gate.Pause();
    }
    SetStop();
    m_evDataArrived.Set();
    const bool idle = platform::UiWait(m_evIdle, timeoutMs, true);
    if (idle) ResetStop();
    return idle;
}

void CHtmlParser::Resume() {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_evPause.Reset();
    m_gate.Resume();
}

bool CHtmlParser::Close(int timeoutMs) {
    {
        // Under the lock on which the thread decides to begin a parse: either the parse has begun
        // and sees the stop below, or it never begins.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_closed = true;
    }
    return StopAndWaitIdle(timeoutMs);
}

bool CHtmlParser::StopAndWaitIdle(int timeoutMs) {
    SetStop();
    m_evDataArrived.Set();
    return platform::UiWait(m_evIdle, timeoutMs, true);
}

std::size_t CHtmlParser::Available() const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_available;
}

long CHtmlParser::TotalSize() const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_total;
}

void CHtmlParser::SetStop() {
    m_stopFlag = true;
    m_evStop.Set();
}

void CHtmlParser::ResetStop() {
    m_evStop.Reset();
    m_stopFlag = false;
}

void CHtmlParser::RefreshSnapshot() {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_readBuf = m_buffer;
    m_readTotal = m_total;
    m_readSerial = m_feedSerial;
    // Never trust the count beyond what the buffer has published.
    m_readAvail = m_readBuf ? std::min(m_available, m_readBuf->Size()) : 0;
    m_readData = m_readBuf ? m_readBuf->Data() : nullptr;
}

char CHtmlParser::ByteAt(std::size_t i) const {
    return m_readBuf && i < m_readAvail ? m_readBuf->Data()[i] : '\0';
}

bool CHtmlParser::WaitForBytes(std::size_t need) {
    for (;;) {
        if (m_parsing.load() == 0) return WaitFailed();
        // The copy only grows during a parse, so a read that it covers needs no lock.
        if (m_readBuf && m_readTotal > 0 && m_readAvail >= std::min(need, SnapshotTotal()))
            return true;
        RefreshSnapshot();
        if (m_readTotal <= 0) return WaitFailed();
        const std::size_t want = std::min(need, SnapshotTotal());
        if (m_readBuf && m_readAvail >= want) return true;

        // Show what has arrived so far while the rest is on its way.
        if (m_host && !m_host->IsPrinting()) {
            if (ILayoutControl* layout = m_host->LayoutControl()) layout->RequestPass();
        }
        m_evDataArrived.Reset();
        // Bytes stored between the look above and the reset would otherwise be missed.
        RefreshSnapshot();
        if (m_readBuf && m_readAvail >= std::min(need, SnapshotTotal()) && m_readTotal > 0)
            continue;
        // Progress held for the UI thread's next wake is shown before this thread sleeps.
        platform::MessageBus::Instance().FlushLazy();
        while (!m_evDataArrived.Wait(kWaitStepMs)) {
            if (m_evStop.IsSet()) return WaitFailed();
        }
        if (m_evStop.IsSet()) return WaitFailed();
        // Data-arrived: look again; fewer bytes than needed keep the wait going.
    }
}

bool CHtmlParser::MoreTextArrived(bool plainMode) {
    if (m_waitFailed || StopRequested() || m_parsing.load() == 0) return false;
    // A changed display mode needs a parse of its own (the thread starts it).
    if ((m_host->IsPlainText() || m_host->IsSourceMode()) != plainMode) return false;
    RefreshSnapshot();
    return m_position < SnapshotTotal();
}

bool CHtmlParser::WaitForData(std::size_t offset) {
    return WaitForBytes(offset + 3);
}

std::size_t CHtmlParser::FindAhead(std::string_view text) {
    const std::size_t len = text.size();
    if (len == 0) return 0;
    // A match may end right at the end of the document.
    for (std::size_t i = 0;; ++i) {
        const std::size_t start = m_position + i;
        if (start + len > SnapshotTotal()) {
            // The total may still change while the text arrives; look once more before giving up.
            RefreshSnapshot();
            if (start + len > SnapshotTotal()) return 0;
        }
        if (!WaitForBytes(start + len + 3)) return 0;
        if (start + len > m_readAvail) return 0;
        std::size_t k = 0;
        while (k < len && m_parsing.load() != 0 &&
               AsciiUpper(ByteAt(start + k)) == AsciiUpper(text[k]))
            ++k;
        if (m_parsing.load() == 0) return 0;
        if (k == len) return i;
    }
}
