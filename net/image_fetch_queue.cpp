// The image fetch queue: entries newest first, load places shared by every queue of the program,
// and loaders made only on the UI thread (the loader pool is the UI thread's).
#include "net/image_fetch_queue.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/registered_messages.h"
#include "net/doc_loader.h"

namespace {

// The three counters are shared by all queues and are atomic because each queue locks only its own
// mutex. The first queue gets generation 1.
std::atomic<std::uint32_t> g_lastGeneration{0};
std::atomic<int> g_maxLoads{CImageFetchQueue::kDefaultMaxLoads};
std::atomic<int> g_activeLoads{0};

// The atomic increment hands two threads different numbers. After 4294967295 the counter wraps to
// 0, and the loop then moves on to 1.
std::uint32_t NextGeneration() {
    // 0 stands for no queue in a message; a wrap skips it.
    std::uint32_t g = ++g_lastGeneration;
    while (g == 0) g = ++g_lastGeneration;
    return g;
}

// Takes a load place when one is free.
bool ClaimLoadPlace() {
    // A failed exchange reloads the current count into active, so the limit is tested again before
    // each try. With a limit of 4 and 3 places held, two racing threads cannot both get the last
    // one.
    int active = g_activeLoads.load();
    while (active < g_maxLoads.load()) {
        if (g_activeLoads.compare_exchange_weak(active, active + 1)) return true;
    }
    return false;
}

// The count stops at 0. After the limit is lowered it may stand above the limit, and claims then
// fail until enough places have come back here.
void FreeLoadPlace() {
    int active = g_activeLoads.load();
    while (active > 0 && !g_activeLoads.compare_exchange_weak(active, active - 1)) {
    }
}

}  // namespace

// --- The entry -----------------------------------------------------------------------------------

CImageFetchEntry::CImageFetchEntry(std::string url, int imageId, std::mutex* lock)
    : m_url(std::move(url)), m_lock(lock) {
    m_ids.push_back(imageId);
}

CImageFetchEntry::~CImageFetchEntry() {
    m_tag = 0;
    // The queue has normally handed the loader over when it retired.
    HandOverLoader(std::exchange(m_loader, nullptr));
}

std::vector<int> CImageFetchEntry::GetIds() const {
    std::lock_guard<std::mutex> hold(*m_lock);
    return m_ids;
}

int CImageFetchEntry::GetFirstId() const {
    std::lock_guard<std::mutex> hold(*m_lock);
    return m_ids.empty() ? 0 : m_ids.front();
}

CImageFetchEntry::State CImageFetchEntry::GetState() const {
    std::lock_guard<std::mutex> hold(*m_lock);
    return m_state;
}

CQorDocLoader* CImageFetchEntry::GetLoader() const {
    std::lock_guard<std::mutex> hold(*m_lock);
    return m_loader;
}

// --- The queue -----------------------------------------------------------------------------------

CImageFetchQueue::CImageFetchQueue() : m_generation(NextGeneration()) {
    // The constructor always stores an id, so the sentinel's 0 is removed again. The sentinel
    // gives the cursor a fixed end to stand on: cursor at m_end means nothing is pending.
    auto sentinel = std::make_unique<CImageFetchEntry>(std::string(), 0, &m_lock);
    sentinel->m_ids.clear();
    m_entries.push_back(std::move(sentinel));
    m_end = std::prev(m_entries.end());
    m_cursor = m_end;
}

CImageFetchQueue::~CImageFetchQueue() {
    Retire();
    m_tag = 0;
    // The entries' destructors take no lock of the queue's: nobody else can reach it now.
    m_entries.clear();
}

void CImageFetchQueue::Add(const std::string& url, int imageId) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The search covers taken and ended entries too, so a URL seen before only gains an id and is
    // not queued for a second load. The new id goes to the back, which leaves the first id, the
    // one tickets carry, unchanged.
    for (auto& entry : m_entries) {
        if (entry->m_url == url) {
            entry->m_ids.push_back(imageId);
            return;
        }
    }
    // Entries before the cursor are taken, those from the cursor up to the sentinel are pending.
    // Adding A, then B gives B A with the cursor on B; after B is taken, adding C gives B C A with
    // the cursor on C.
    m_cursor =
        m_entries.insert(m_cursor, std::make_unique<CImageFetchEntry>(url, imageId, &m_lock));
    ++m_pending;
}

// The caller holds m_lock. A refusal for want of a place changes nothing, so the same entry is
// offered again next time.
CImageFetchEntry* CImageFetchQueue::TakeLocked(bool ignoreLimit) {
    if (m_cursor == m_end) return nullptr;
    CImageFetchEntry* entry = m_cursor->get();
    const bool exempt = entry->m_ids.front() == kBackgroundId;
    bool counted = false;
    if (!exempt) {
        // With ignoreLimit the entry is taken even when no place is free, but stays uncounted: at
        // 4 of 4 the total remains 4, and its end later gives nothing back.
        counted = ClaimLoadPlace();
        if (!counted && !ignoreLimit) return nullptr;
    }
    ++m_cursor;
    --m_pending;
    entry->m_state = CImageFetchEntry::State::kTaken;
    entry->m_counted = counted;
    // After Retire nothing will start this entry, so its place is returned at once instead of
    // staying held.
    if (m_retired) EndLocked(*entry);
    return entry;
}

void CImageFetchQueue::EndLocked(CImageFetchEntry& entry) {
    entry.m_state = CImageFetchEntry::State::kEnded;
    // Clearing the flag makes a second call harmless. That happens when Retire ends an entry while
    // its start is still under way and StartEntry then ends it again.
    if (entry.m_counted) {
        entry.m_counted = false;
        FreeLoadPlace();
    }
}

CImageFetchEntry* CImageFetchQueue::PopNext() {
    std::lock_guard<std::mutex> hold(m_lock);
    return TakeLocked(true);
}

bool CImageFetchQueue::PopNextForLoad(CImageFetchTicket* ticket, bool ignoreLimit) {
    std::lock_guard<std::mutex> hold(m_lock);
    CImageFetchEntry* entry = TakeLocked(ignoreLimit);
    if (!entry) return false;
    if (ticket) *ticket = CImageFetchTicket{m_generation, entry->m_ids.front()};
    return true;
}

bool CImageFetchQueue::PostGetImg(platform::TargetHandle view, const CImageFetchTicket& ticket) {
    return platform::MessageBus::Instance().Post(view, WM_QOR_GETIMG, ticket.generation,
                                                 static_cast<platform::LParam>(ticket.requestId));
}

CImageFetchTicket CImageFetchQueue::TicketFromMessage(platform::WParam wParam,
                                                      platform::LParam lParam) {
    return CImageFetchTicket{static_cast<std::uint32_t>(wParam), static_cast<int>(lParam)};
}

int CImageFetchQueue::StartEntry(CImageFetchEntry* entry, IDocView* view, bool withView) {
    // Tested twice, because the lock is released while the loader is constructed and the queue may
    // be retired in between. If the second test fails, the unique_ptr destroys the unused loader.
    auto startable = [this, entry] {
        return !m_retired && entry->m_state == CImageFetchEntry::State::kTaken && !entry->m_loader;
    };
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!startable()) return 0;
    }
    // An entry is started once, so it has no loader yet. The loader is made here, on the UI
    // thread (the loader pool is not shared with the parser), and outside the lock.
    auto made = std::make_unique<CQorDocLoader>();
    CQorDocLoader* loader = made.get();
    std::string url;
    int requestId = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!startable()) return 0;
        // From here the entry owns the raw pointer, until Retire or the entry's destructor hands
        // it over.
        entry->m_loader = made.release();
        entry->m_state = CImageFetchEntry::State::kLoading;
        url = entry->m_url;
        requestId = entry->m_ids.front();
    }
    // No lock while the loader runs: it sends status texts, and a file is delivered at once.
    const int started = withView ? loader->StartLoadForView(url, requestId, view)
                                 : loader->BeginLoad(url, requestId);
    std::lock_guard<std::mutex> hold(m_lock);
    // A load that failed to start or was delivered at once gives its place back here, without
    // waiting for the next ReapEndedLoads. The return value can still be 1 in that case.
    if (!started || !loader->IsBusy()) EndLocked(*entry);
    return started;
}

int CImageFetchQueue::StartLoadForView(const CImageFetchTicket& ticket, IDocView* view) {
    // A ticket posted for another queue, such as one the view has since dropped, ends here, even
    // if its request id also occurs in this queue.
    if (ticket.generation != m_generation) return 0;
    ReapEndedLoads();
    CImageFetchEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only entries before the cursor can be taken. The kTaken test skips those already
        // started, so a repeated message starts nothing. The pointer stays good after the lock is
        // released, because entries are removed only in the queue's destructor.
        for (auto it = m_entries.begin(); it != m_cursor; ++it) {
            CImageFetchEntry& e = **it;
            if (e.m_state == CImageFetchEntry::State::kTaken && !e.m_ids.empty() &&
                e.m_ids.front() == ticket.requestId) {
                entry = &e;
                break;
            }
        }
    }
    return entry ? StartEntry(entry, view, true) : 0;
}

int CImageFetchQueue::StartNextLoad(IDocView* view) {
    // Reaping comes first so that places of finished loads are free when TakeLocked asks for one.
    ReapEndedLoads();
    CImageFetchEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Without this test a retired queue would use up a pending entry that StartEntry then
        // refuses.
        if (m_retired) return 0;
        entry = TakeLocked(false);
    }
    if (!entry) return 0;
    return StartEntry(entry, view, view != nullptr);
}

void CImageFetchQueue::ReapEndedLoads() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_entries.begin(); it != m_cursor; ++it) {
        CImageFetchEntry& e = **it;
        if (e.m_state != CImageFetchEntry::State::kLoading) continue;
        // A loader that fails the tag check is not asked whether it is busy; its load counts as
        // over.
        if (!platform::TagCheck(e.m_loader) || !e.m_loader->IsBusy()) EndLocked(e);
    }
}

void CImageFetchQueue::Retire() {
    std::vector<CQorDocLoader*> loaders;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The destructor calls Retire again, so a second call must do nothing.
        if (m_retired) return;
        m_retired = true;
        for (auto& e : m_entries) {
            if (e->m_state == CImageFetchEntry::State::kTaken ||
                e->m_state == CImageFetchEntry::State::kLoading)
                EndLocked(*e);
            // Loaders are only collected under the lock and handed over after it is released. The
            // exchange leaves null behind, so the entry's destructor does not hand over the same
            // loader again.
            if (e->m_loader) loaders.push_back(std::exchange(e->m_loader, nullptr));
        }
    }
    for (CQorDocLoader* loader : loaders) HandOverLoader(loader);
}

int CImageFetchQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending;
}

int CImageFetchQueue::GetActiveCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts the entries that hold a place, not those loading: a taken entry still waiting for its
    // message is included, the background's and those taken past the limit are not.
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const auto& e) { return e->m_counted; }));
}

std::vector<int> CImageFetchQueue::FindIds(const std::string& url) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& entry : m_entries)
        if (entry->m_url == url) return entry->m_ids;
    return {};
}

void CImageFetchQueue::SetMaxLoads(int n) {
    // Clamped, so 0 becomes 1 and 500 becomes 100. Raising the limit starts nothing by itself; the
    // next claim sees the new value.
    g_maxLoads = std::clamp(n, kMinMaxLoads, kMaxMaxLoads);
}

int CImageFetchQueue::GetMaxLoads() {
    return g_maxLoads;
}

int CImageFetchQueue::GetActiveLoads() {
    return g_activeLoads;
}
