// The history of the run: every document URL visited (and those refilled from the document cache
// at start-up) with its title and scroll position, in the order of visits, plus the chain
// positions that the Back command and the history window walk. Shared by the UI thread and the
// parser threads, so every operation takes the list's one lock.
#pragma once
#include <ctime>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/scroll_pos.h"
#include "platform/live_registry.h"

// One visited URL.
class CHistoryEntry : public platform::QorTagged {
public:
    CHistoryEntry();

    std::string m_url;    // exactly as the caller gave it; the key of the entry
    std::string m_title;  // never empty once the entry is in the list
    ScrollPos m_scroll;
    std::time_t m_lastVisit = 0;  // seconds since 1970 (UTC)
    int m_chainPos = 0;
};

// The history window's list box as the list keeps it in step: line i is the i-th entry from the
// newest, "title<TAB>url". The calls come from whichever thread changed the list, never with the
// list's lock held, and in the order of the changes.
class IHistoryObserver {
public:
    virtual ~IHistoryObserver() = default;
    virtual void InsertLine(int index, const std::string& line) = 0;
    virtual void DeleteLine(int index) = 0;
    virtual void SelectLine(int index) = 0;
};

class CHistoryDlg;

class CHistoryList {
public:
    CHistoryList();
    ~CHistoryList();
    CHistoryList(const CHistoryList&) = delete;
    CHistoryList& operator=(const CHistoryList&) = delete;

    // Records a visit. 1 when a new entry was made, 0 when a known entry was updated (or no
    // entry could be made). An empty title becomes "Unbekannter Titel"; a null scroll counts as
    // 0,0.
    int AddHistory(const std::string& url, std::string title, const ScrollPos* scroll);
    // 1 when the entry of the URL was removed; the current position falls by one then.
    int RemoveHistory(const std::string& url);
    // 1 when an entry one chain position below the current one exists: its URL, title and
    // scroll position are copied out (scroll may be null) and the current position falls by one.
    int GoBack(std::string& url, std::string& title, ScrollPos* scroll);

    int GetChainPosition() const;
    // Whether the URL has an entry (the anchor handler colours visited links by it).
    bool IsVisited(const std::string& url) const;
    // Copies of the entries, newest first.
    std::vector<CHistoryEntry> Entries() const;
    std::size_t GetCount() const;

    // The history window attaches itself while it is open (null detaches). With lines given,
    // they receive the list-box lines of the moment of attaching, so that the window fills
    // itself without missing or doubling a change. A thread that was already notifying may
    // still deliver a change to the previous observer: the observer object must outlive the
    // list (the history window object belongs to it) and ignore calls while its window is shut.
    void SetObserver(IHistoryObserver* observer, std::vector<std::string>* lines = nullptr);

    // The list-box line of an entry: title, tab, URL.
    static std::string LineText(const CHistoryEntry& entry);

    // The history window (UI thread only). Show: 1 when it is shown (an open one is raised), 0
    // when it could not be made. Close: writes its rectangle and destroys it; 0 when none was
    // open. Destroy: the end of the run, while the toolkit is still up; nothing is saved.
    int ShowHistoryWindow();
    int CloseHistoryWindow();
    void DestroyHistoryWindow();
    CHistoryDlg& HistoryWindow() { return *m_window; }

private:
    struct LineOp {
        enum Kind { Insert, Delete, Select } kind;
        int index;
        std::string text;
    };
    using EntryList = std::list<std::unique_ptr<CHistoryEntry>>;

    // Both with the lock held: the first entry with exactly this URL, and its index.
    EntryList::iterator FindLocked(const std::string& url, int* index);
    void QueueLocked(LineOp::Kind kind, int index, std::string text = {});
    // Hands the queued list-box changes to the observer, without the lock. Only one thread
    // delivers at a time, so the changes arrive in the order they were made.
    void DeliverLineOps();

    mutable std::mutex m_mutex;
    EntryList m_entries;  // newest first; entries never move once added
    std::unordered_map<std::string, CHistoryEntry*> m_urlMap;
    int m_chainPos = 0;
    IHistoryObserver* m_observer = nullptr;
    std::deque<LineOp> m_pendingOps;
    bool m_delivering = false;
    // The window object; it has a window only while the history window is open.
    std::unique_ptr<CHistoryDlg> m_window;
};
