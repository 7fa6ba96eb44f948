// The history list. The list-box mirror is kept by queueing each line change under the lock and
// handing the queue to the observer after the lock is released: the observer may have to wait
// for the UI thread, and the UI thread itself may be adding to the history at that moment.
#include "ui/history_list.h"

#include <new>

#include "platform/resource_store.h"
#include "ui/history_dlg.h"

namespace {

constexpr unsigned kUnknownTitleId = 61221;  // "Unbekannter Titel"

}  // namespace

// The visit time starts as the moment of creation, so AddHistory stamps it only when it updates a
// known entry.
CHistoryEntry::CHistoryEntry() : m_lastVisit(std::time(nullptr)) {}

// m_window is the last member declared, so the mutex and the containers already exist when the
// dialog gets its reference to the list.
CHistoryList::CHistoryList() : m_window(std::make_unique<CHistoryDlg>(*this)) {}

CHistoryList::~CHistoryList() {
    // The dialog was given a reference to this list, so it goes first, while the mutex and the
    // entries still exist. The lock is taken only afterwards, because SetObserver locks the same
    // non-recursive mutex and a window detaching itself would block on it.
    m_window.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = nullptr;
    m_pendingOps.clear();
    m_urlMap.clear();
    m_entries.clear();
}

int CHistoryList::ShowHistoryWindow() {
    return m_window->Show();
}

int CHistoryList::CloseHistoryWindow() {
    return m_window->Close();
}

void CHistoryList::DestroyHistoryWindow() {
    m_window->DestroyWindow();
}

std::string CHistoryList::LineText(const CHistoryEntry& entry) {
    return entry.m_title + '\t' + entry.m_url;
}

CHistoryList::EntryList::iterator CHistoryList::FindLocked(const std::string& url, int* index) {
    // A walk rather than the map, because the list-box line is the entry's index.
    int i = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it, ++i) {
        if ((*it)->m_url == url) {
            *index = i;
            return it;
        }
    }
    *index = -1;
    return m_entries.end();
}

void CHistoryList::QueueLocked(LineOp::Kind kind, int index, std::string text) {
    if (!m_observer) return;
    m_pendingOps.push_back(LineOp{kind, index, std::move(text)});
}

// Changes that other threads queue during a call to the observer are picked up by the same loop,
// because its condition is tested again with the lock held.
void CHistoryList::DeliverLineOps() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_delivering) return;  // the thread that delivers now takes our changes along
    m_delivering = true;
    while (!m_pendingOps.empty() && m_observer) {
        LineOp op = std::move(m_pendingOps.front());
        m_pendingOps.pop_front();
        IHistoryObserver* observer = m_observer;
        lock.unlock();
        switch (op.kind) {
            case LineOp::Insert:
                observer->InsertLine(op.index, op.text);
                break;
            case LineOp::Delete:
                observer->DeleteLine(op.index);
                break;
            case LineOp::Select:
                observer->SelectLine(op.index);
                break;
        }
        lock.lock();
    }
    m_pendingOps.clear();
    // Cleared in the same lock hold that ended the loop, so a thread that queues a change
    // afterwards finds false and delivers it itself.
    m_delivering = false;
}

int CHistoryList::AddHistory(const std::string& url, std::string title, const ScrollPos* scroll) {
    if (title.empty()) title = platform::LoadResString(kUnknownTitleId);
    const ScrollPos pos = scroll ? *scroll : ScrollPos{};
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int index = -1;
        auto it = FindLocked(url, &index);
        if (it != m_entries.end()) {
            CHistoryEntry& entry = **it;
            // A known URL makes its own chain position current and keeps its place in the list.
            // With A 1, B 2, C 3, a visit to A sets the position to 1, and the next new page gets
            // 2, as B has.
            m_chainPos = entry.m_chainPos;
            entry.m_scroll = pos;
            if (entry.m_title != title) {
                // The observer has no call to change a line, so a new title is a delete and an
                // insert at one index. The text is built before the title is moved from.
                QueueLocked(LineOp::Delete, index);
                QueueLocked(LineOp::Insert, index, title + '\t' + entry.m_url);
            }
            entry.m_title = std::move(title);
            entry.m_lastVisit = std::time(nullptr);
            QueueLocked(LineOp::Select, index);
        } else {
            ++m_chainPos;
            try {
                auto entry = std::make_unique<CHistoryEntry>();
                entry->m_url = url;
                entry->m_title = std::move(title);
                entry->m_scroll = pos;
                entry->m_chainPos = m_chainPos;
                // The raw pointer stays good after the move into the list, because the unique_ptr
                // moves and the entry does not.
                CHistoryEntry* raw = entry.get();
                m_entries.push_front(std::move(entry));
                try {
                    m_urlMap[url] = raw;
                } catch (const std::bad_alloc&) {
                    // Undone so that the list and the map hold the same URLs.
                    m_entries.pop_front();
                    throw;
                }
                QueueLocked(LineOp::Insert, 0, LineText(*raw));
                QueueLocked(LineOp::Select, 0);
                result = 1;
            } catch (const std::bad_alloc&) {
                // No entry; the position stays incremented, as it always has.
            }
        }
    }
    DeliverLineOps();
    return result;
}

int CHistoryList::RemoveHistory(const std::string& url) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int index = -1;
        auto it = FindLocked(url, &index);
        if (it == m_entries.end()) return 0;
        // This comes before the list erase, which destroys the entry that supplies the key.
        m_urlMap.erase((*it)->m_url);
        m_entries.erase(it);
        QueueLocked(LineOp::Delete, index);
        --m_chainPos;
    }
    DeliverLineOps();
    return 1;
}

int CHistoryList::GoBack(std::string& url, std::string& title, ScrollPos* scroll) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_chainPos <= 0) return 0;
        const int wanted = m_chainPos - 1;
        int i = 0;
        auto it = m_entries.begin();
        // Positions can repeat after a return to an older page. The walk starts at the newest
        // entry, so the latest one with the wanted position wins.
        for (; it != m_entries.end(); ++it, ++i)
            if ((*it)->m_chainPos == wanted) break;
        if (it == m_entries.end()) return 0;
        url = (*it)->m_url;
        title = (*it)->m_title;
        if (scroll) *scroll = (*it)->m_scroll;
        QueueLocked(LineOp::Select, i);
        --m_chainPos;
    }
    DeliverLineOps();
    return 1;
}

int CHistoryList::GetChainPosition() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chainPos;
}

bool CHistoryList::IsVisited(const std::string& url) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_urlMap.count(url) != 0;
}

std::vector<CHistoryEntry> CHistoryList::Entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CHistoryEntry> out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries) out.push_back(*e);
    return out;
}

std::size_t CHistoryList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// The swap, the emptied queue and the copied lines share one lock hold, so a visit recorded by
// another thread lands either in lines or in the queue for the new observer.
void CHistoryList::SetObserver(IHistoryObserver* observer, std::vector<std::string>* lines) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Changes queued for the previous observer are already part of the lines handed out now.
    m_pendingOps.clear();
    m_observer = observer;
    if (lines) {
        lines->clear();
        lines->reserve(m_entries.size());
        for (const auto& e : m_entries) lines->push_back(LineText(*e));
    }
}
