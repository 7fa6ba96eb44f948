// CImageFetchQueue: the inline pictures a view still has to fetch, one entry per distinct URL
// with the ids of every image that shows it and a loader of its own. Entries are taken newest
// first; at most a program-wide number of image loads run at once (the background picture does
// not count). The parser adds and takes entries on its thread; loaders are made and started on
// the UI thread only, which a taken entry reaches through a ticket (generation and request id)
// carried by WM_QOR_GETIMG, never through a pointer.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/live_registry.h"
#include "platform/message_bus.h"

class CQorDocLoader;
class IDocView;

class CImageFetchEntry : public platform::QorTagged {
public:
    // Pending: not yet taken. Taken: popped, its start not yet made. Loading: its loader was
    // started. Ended: its load is over (or could not start).
    enum class State { kPending, kTaken, kLoading, kEnded };

    CImageFetchEntry(std::string url, int imageId, std::mutex* lock);
    // Marks the loader idle in the loader pool (which destroys it at its next sweep), or
    // destroys it when the pool had no room for it. UI thread.
    ~CImageFetchEntry();
    CImageFetchEntry(const CImageFetchEntry&) = delete;
    CImageFetchEntry& operator=(const CImageFetchEntry&) = delete;

    const std::string& GetUrl() const { return m_url; }  // never changes
    // The ids in the order of the requests (a copy, taken under the queue's lock).
    std::vector<int> GetIds() const;
    // The first id, the one a load uses as its request id (0 when there is none).
    int GetFirstId() const;
    State GetState() const;
    CQorDocLoader* GetLoader() const;

private:
    friend class CImageFetchQueue;
    std::string m_url;
    std::vector<int> m_ids;
    CQorDocLoader* m_loader = nullptr;  // made when the entry's load is started (UI thread)
    State m_state = State::kPending;
    bool m_counted = false;  // holds one of the program-wide image load places
    std::mutex* m_lock;      // the queue's
};

// What WM_QOR_GETIMG carries: wParam the queue's generation, lParam the request id.
struct CImageFetchTicket {
    std::uint32_t generation = 0;
    int requestId = 0;
};

class CImageFetchQueue : public platform::QorTagged {
public:
    // The background picture's request id: its entry is taken and started whatever the limit.
    static constexpr int kBackgroundId = 1;
    static constexpr int kDefaultMaxLoads = 4;  // MaxSockets
    static constexpr int kMinMaxLoads = 1;
    static constexpr int kMaxMaxLoads = 100;

    // An empty queue (the sentinel alone) with a generation that no other queue of the run has.
    CImageFetchQueue();
    // Retire(), then the entries go (the sentinel too). UI thread.
    ~CImageFetchQueue();
    CImageFetchQueue(const CImageFetchQueue&) = delete;
    CImageFetchQueue& operator=(const CImageFetchQueue&) = delete;

    // Records a request: the id joins the entry of exactly that URL (taken entries and the
    // sentinel included; an empty URL joins the sentinel and is never loaded); else a new entry
    // goes right before the cursor and becomes the next one taken. Any thread.
    void Add(const std::string& url, int imageId);
    // The next pending entry, or null; it counts as an active load until its load ends (unless
    // it is the background's). Takes no notice of the limit. Any thread.
    CImageFetchEntry* PopNext();
    // Takes the next pending entry for a load when a load place is free (or, with ignoreLimit,
    // or for the background's entry, always) and fills the ticket to post. False when nothing
    // was taken. Any thread.
    bool PopNextForLoad(CImageFetchTicket* ticket, bool ignoreLimit = false);
    // Posts WM_QOR_GETIMG with the ticket to the view's handle.
    static bool PostGetImg(platform::TargetHandle view, const CImageFetchTicket& ticket);
    static CImageFetchTicket TicketFromMessage(platform::WParam wParam, platform::LParam lParam);

    // The view's WM_QOR_GETIMG: when the ticket is this queue's, makes the loader of the taken
    // entry whose first id is the request id and starts it for the view. Returns the loader's
    // start result (1 started or delivered), 0 when nothing was started. UI thread.
    int StartLoadForView(const CImageFetchTicket& ticket, IDocView* view);
    // The frame's start of the next image: takes the next pending entry when a load place is
    // free and starts its loader (for view; null lets its data go to the active view). 1 when
    // a load was started. UI thread.
    int StartNextLoad(IDocView* view);
    // Frees the load places of entries whose loaders have finished. The starts above do this
    // first; the frame's timer may call it too. UI thread.
    void ReapEndedLoads();
    // Marks every loader idle and frees the load places; no load is started afterwards (taking
    // and adding still work). The view calls it when it drops the queue. UI thread.
    void Retire();

    std::uint32_t GetGeneration() const { return m_generation; }
    int GetPendingCount() const;
    // Entries of this queue that hold a load place.
    int GetActiveCount() const;
    // The ids recorded for exactly that URL ("" gives the sentinel's); empty when unknown.
    std::vector<int> FindIds(const std::string& url) const;

    // The program-wide number of image loads at once (MaxSockets), kept within 1..100.
    static void SetMaxLoads(int n);
    static int GetMaxLoads();
    // Load places held by all queues together.
    static int GetActiveLoads();

private:
    using List = std::list<std::unique_ptr<CImageFetchEntry>>;
    // Under m_lock.
    CImageFetchEntry* TakeLocked(bool ignoreLimit);
    void EndLocked(CImageFetchEntry& entry);
    int StartEntry(CImageFetchEntry* entry, IDocView* view, bool withView);

    mutable std::mutex m_lock;
    List m_entries;  // the sentinel last
    List::iterator m_cursor;
    List::iterator m_end;
    int m_pending = 0;
    std::uint32_t m_generation;
    bool m_retired = false;
};
