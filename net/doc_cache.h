// CQorDocCache: the documents fetched lately (raw data, response header, title, scroll position),
// a fixed number of slots keyed by URL without fragment, kept across runs in the file named by
// DocCacheFile. Navigation asks it before loading, the main frame stores every text document into
// it, the parser threads ask whether a link's target is cached, and at start-up its URLs refill
// the history. One lock guards the slots; no call runs anyone else's code while it is held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/scroll_pos.h"
#include "net/doc_interfaces.h"
#include "platform/archive.h"

// One cached document. Its data block is shared with whoever copies it out at the moment, so that
// a copy runs outside the cache's lock while the slot may already be reused.
class CDocCache {
public:
    std::string m_url;  // without fragment
    std::int32_t m_scrollX = 0;
    std::int32_t m_scrollY = 0;
    std::string m_title;
    std::string m_header;
    std::shared_ptr<char> m_data;  // a MemAlloc block of length + 10 bytes, never null
    std::uint32_t m_length = 0;
    std::time_t m_lastUse = 0;  // 0 for entries read from the file
    // Read from a document archive: found during this run, never written to the cache file, so
    // that an archive from elsewhere cannot keep pages under another site's URL for later runs.
    bool m_archived = false;

    // The record: URL, x, y, title, header, length, data.
    void Serialize(platform::ArchiveWriter& out) const;
};

struct CDocCacheConfig {
    // The cache file. Empty: DocCacheFile in the settings directory, read when the cache is made
    // and again when it is saved.
    std::string path;
    // Slots when there is no file (or no usable one); below 0: the setting DocCache.
    int defaultSlots = -1;
    // Delete the file at exit instead of saving: 0 or 1; below 0: ClearCacheOnExit at exit.
    int clearOnExit = -1;
    // The time of a store or a hit; empty: the system clock.
    std::function<std::time_t()> clock;
    // The zero-filled data blocks; empty: MemAlloc. Tests count what loading asks for.
    std::function<void*(std::size_t)> allocate;
    // Shows the text of the saving step (the application's splash status line); may be empty.
    std::function<void(const std::string&)> showStatus;
};

class CQorDocCache : public IDocCache, public IDocCacheStore {
public:
    // Loads the file (see Load).
    explicit CQorDocCache(CDocCacheConfig config = {});
    // Close().
    ~CQorDocCache() override;
    CQorDocCache(const CQorDocCache&) = delete;
    CQorDocCache& operator=(const CQorDocCache&) = delete;

    // On a hit: the scroll position, title and header are copied out, *data (released first
    // when not null) becomes a new MemAlloc block of length + 10 bytes holding a copy of the data,
    // the entry's last use becomes now, and the result is 1. Else 0 and nothing changes.
    int Lookup(const std::string& url, ScrollPos* scroll, std::string* title, std::string* header,
               char** data, long* length);
    // IDocCache: the same hit, copied straight into the document (one copy of the data).
    bool Lookup(const std::string& url, IDocument* doc) override;
    bool Contains(const std::string& url) override;
    // Stores a copy; a cached URL keeps its slot, else the first empty slot or the least
    // recently used one is taken. Always 1 (with no slot, or data too long for the file format,
    // nothing is stored).
    int Add(const std::string& url, int scrollX, int scrollY, const std::string& title,
            const std::string& header, const char* data, long length);
    void Add(const std::string& url, const ScrollPos& scroll, const std::string& title,
             const std::string& header, const char* data, long length) override;
    // The slot to reuse: the first empty one below the slot count, else the one used least
    // recently before now (the first of equals), else slot 0.
    int FindLruSlot();
    // Entries in slots n and beyond are deleted; the slot count becomes n.
    void SetCapacity(int n);
    // Hands every cached document, in slot order, to add (the history's AddHistory). add runs
    // without the cache's lock.
    void FillHistory(const std::function<void(const std::string& url, const std::string& title,
                                              const ScrollPos& scroll)>& add);

    // One record of a document archive. Storing writes the entry cached under the URL's form
    // without fragment (*url becomes that form); 0 and nothing written when no entry has it.
    // Write errors throw ArchiveError.
    int SerializeEntry(platform::ArchiveWriter& out, std::string* url);
    // Loading reads the record into entry, a temporary that PutArchiveEntry commits once the
    // whole archive has been read; 1, or 0 when the record is cut short or its data find no
    // memory. Read errors of the file itself throw.
    int SerializeEntry(platform::ArchiveReader& in, CDocCache* entry) const;
    // The archive's document takes slot 0, for this run only (see CDocCache::m_archived); 0 when
    // the cache has no slot.
    int PutArchiveEntry(CDocCache entry);
    // Whether the URL's entry came from a document archive.
    bool IsArchiveEntry(const std::string& url) const;

    // The file format. Loading replaces the slots; a bad magic gives defaultSlots empty slots, a
    // damaged record ends the loading with the complete entries before it kept. Storing throws
    // ArchiveError on a write error.
    void Serialize(platform::ArchiveReader& in);
    void Serialize(platform::ArchiveWriter& out);
    // Writes the file by way of a temporary file beside it that replaces it only when complete
    // (mode 0600). False when nothing could be saved; the previous file is then unchanged.
    bool Save();

    int GetSlotCount() const;
    // The URLs of the slots below the slot count, empty for an empty slot (tests, the log).
    std::vector<std::string> SlotUrls() const;
    // What the end of the run does with the file: deletes it when ClearCacheOnExit asks so (a
    // plain file only), else saves it. The slots stay as they are.
    void Close();
    // The slots are replaced, in place, by what a new cache made now would hold (see Load):
    // readers meanwhile find the old or the new contents, never freed ones.
    void Reload();

    // The resolved path of the cache file.
    std::string FilePath() const;

    // The form a URL is kept under: the text before the last '#'.
    static std::string KeyOf(const std::string& url);

private:
    struct Hit {
        std::shared_ptr<char> data;
        std::uint32_t length = 0;
        ScrollPos scroll;
        std::string title;
        std::string header;
    };
    // With the lock held: the slot holding the key, else -1; *firstEmpty gets the slot at which
    // the walk stopped empty (-1 when it did not).
    int FindLocked(const std::string& key, int* firstEmpty = nullptr) const;
    int FindLruSlotLocked() const;
    bool TakeHit(const std::string& url, Hit* hit);
    std::shared_ptr<char> AllocateBlock(std::uint64_t length) const;
    // One record into entry; false when its data found no memory (their bytes are passed over,
    // so that the records after it can still be read). A short record throws ArchiveError.
    bool ReadRecord(platform::ArchiveReader& in, CDocCache* entry) const;
    void Load();
    int DefaultSlots() const;
    std::time_t Now() const;

    CDocCacheConfig m_config;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CDocCache>> m_slots;
    std::uint16_t m_slotCount = 0;
};
