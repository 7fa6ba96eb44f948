// CQorImgCache: the decoded pictures the program keeps across documents and runs, a fixed number
// of slots each holding one bitmap with its URL and the time of its last use; the least recently
// used one gives way when all are filled. It lives in a file of its own in the settings
// directory, read at start-up and written (or deleted) at exit. One object for the program,
// reached through Services(); the parser and the decode threads use it beside the UI thread, so
// every operation takes the cache's lock. Bitmaps are shared: an evicted bitmap lives on for
// whoever still shows it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/qor_dib.h"
#include "platform/live_registry.h"

// One slot's content.
struct CImgCacheEl {
    std::string m_url;
    DibPtr m_dib;
    std::uint32_t m_lastUse = 0;  // seconds since 1970
    int m_inUse = 0;              // Add and Lookup count up, Release down
    // From a document archive: found during this run, never written to the cache file (an
    // archive from elsewhere must not keep pictures under another site's URL for later runs).
    // A new bitmap for the URL makes it an ordinary element.
    bool m_archived = false;
};

class CQorImgCache : public platform::QorTagged {
public:
    // Seconds since 1970; the cache asks it whenever it stamps a last use.
    using Clock = std::function<std::uint32_t()>;
    // Receives each progress text (the splash window's status line).
    using Progress = std::function<void(const std::string& text)>;

    static constexpr std::size_t kMagicSize = 16;
    static const unsigned char kMagic[kMagicSize];     // "QorImgCacheV02" 04 00
    static constexpr unsigned kLoadingTextId = 61209;  // "Laden des Bilder Caches"
    static constexpr unsigned kSavingTextId = 61207;   // "Speichern des Bilder Caches"

    // An empty cache of capacity slots (clamped to 0..65535); the clock is time().
    explicit CQorImgCache(int capacity);
    ~CQorImgCache();
    CQorImgCache(const CQorImgCache&) = delete;
    CQorImgCache& operator=(const CQorImgCache&) = delete;

    // 1 when the bitmap is stored (or already was under that URL): a cached URL takes the new
    // bitmap in its slot; a new URL takes the first empty slot, else the least recently used
    // one. 0 without slots or for a null bitmap.
    int Add(const std::string& url, const DibPtr& dib);
    // 1 and the bitmap when a slot holds exactly that URL (its last use becomes now); else 0.
    int Lookup(const std::string& url, DibPtr* dib);
    // 1 when a slot holds that URL; it counts one use less.
    int Release(const std::string& url);
    bool ContainsDib(const CQorDib* dib) const;
    // The first empty slot, else the one used longest ago (the first of equal times); -1
    // without slots.
    int FindLruSlot() const;
    // Drops the slots from n on (their bitmaps live on where they are shown) or adds empty ones.
    void SetCapacity(int n);
    int GetCapacity() const;
    int GetCount() const;  // filled slots
    // Copies of the filled slots, in slot order.
    std::vector<CImgCacheEl> Snapshot() const;
    // Empties every slot and sets the capacity, in place (workers may hold the object).
    void Reset(int capacity);
    void SetClock(Clock clock);

    // The file format. Store writes the magic, the capacity, the count and the filled slots;
    // progress gets the saving text with " Bild Nr: " and the slot index for every slot.
    void Store(platform::ArchiveWriter& ar, const Progress& progress) const;
    // Replaces the contents in place. A wrong magic gives defaultCapacity empty slots; a count
    // above the capacity loads capacity - 1 elements. The first element that is cut short or
    // holds a bitmap the program would not write is dropped with everything after it (with a
    // line in the debug log). progress gets the loading text, "Bild Nr: " and the index for every
    // element read. Read errors of the file itself propagate.
    void Load(platform::ArchiveReader& ar, int defaultCapacity, const Progress& progress);
    // The record of the slot whose bitmap is that bitmap; 1 when written, 0 when no slot has it.
    int StoreElementOf(platform::ArchiveWriter& ar, const CQorDib* dib) const;
    // One element record into slot index (filled slots stay a prefix: a later index lands right
    // after the last filled slot). 1 when read whole; 0 and nothing stored otherwise.
    int LoadElement(platform::ArchiveReader& ar, int index);

    // The pictures of a document archive, read whole before, into slots 0 to n - 1 (the
    // capacity grows to n when it is smaller), each replacing the element there, marked
    // m_archived. Elements of an earlier archive go first. Always 1.
    int PutArchiveImages(std::vector<CImgCacheEl> images);

    // One element record, as the file and document archives hold it. Writing throws
    // ArchiveError on a write error; reading gives false when the record is cut short or holds a
    // bitmap the program would not write (read errors of the file itself propagate).
    static void WriteElement(platform::ArchiveWriter& ar, const CImgCacheEl& el);
    static bool ReadElement(platform::ArchiveReader& ar, CImgCacheEl* el);

    // The file: read when it exists and can be opened, else defaultCapacity empty slots. True
    // when the file was read.
    bool LoadFile(const std::string& path, int defaultCapacity, const Progress& progress);
    // Written to a temporary file beside it with mode 0600 and renamed over it, so that the old
    // file stays whole when writing fails. False when it could not be written.
    bool SaveFile(const std::string& path, const Progress& progress) const;

    // Start-up and exit through the settings: the file ImgCacheFile (default "qorcaimg.qor") in
    // the settings directory and the capacity ImgCache (default 10); at exit ClearCacheOnExit
    // deletes the file instead of writing it.
    bool LoadFromSettings(const Progress& progress);
    bool SaveToSettings(const Progress& progress) const;
    static std::string SettingsFilePath();

private:
    std::uint32_t Now() const;
    int FindLocked(const std::string& url) const;
    int CountLocked() const;
    int FindLruLocked() const;
    int FindDibLocked(const CQorDib* dib) const;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CImgCacheEl>> m_slots;  // size = capacity; filled ones first
    Clock m_clock;
};
