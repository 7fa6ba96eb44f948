// The image cache: slots with LRU replacement, and its file (magic, capacity, count, element
// records with the bitmaps as the bitmap class serialises them). Cache files come from outside:
// every length is checked against what the file holds before anything is allocated, and a bad
// element ends the load with what was read whole before it.
#include "image/img_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/debug_log.h"
#include "base/settings.h"
#include "image/qor_dib.h"
#include "platform/archive.h"
#include "platform/paths.h"
#include "platform/resource_store.h"

// Keeps decoded images by URL in a row of slots and carries them to and from a file. The filled
// slots form a prefix without gaps, on which the searches, the count and the copies rely, so code
// that changes slots must preserve it. One mutex guards the slots: methods named Locked expect
// their caller to hold it. Loading and saving work on local data, so file access and progress
// calls run outside the lock. Images marked as archived share the slots but are left out of the
// saved file.
const unsigned char CQorImgCache::kMagic[CQorImgCache::kMagicSize] = {
    'Q', 'o', 'r', 'I', 'm', 'g', 'C', 'a', 'c', 'h', 'e', 'V', '0', '2', 0x04, 0x00};

namespace {

// The file holds capacity and count as 16-bit numbers, so a larger cache could not be written
// back.
constexpr int kMaxCapacity = 0xFFFF;

std::uint32_t SystemClock() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

CQorImgCache::CQorImgCache(int capacity) : m_clock(SystemClock) {
    m_slots.resize(static_cast<std::size_t>(std::clamp(capacity, 0, kMaxCapacity)));
}

CQorImgCache::~CQorImgCache() {
    m_tag = 0;
}

// Reads m_clock without locking, so callers must hold m_lock, under which SetClock replaces it.
std::uint32_t CQorImgCache::Now() const {
    return m_clock ? m_clock() : SystemClock();
}

void CQorImgCache::SetClock(Clock clock) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_clock = std::move(clock);
}

// The searches walk the filled prefix and stop at the first empty slot.
int CQorImgCache::FindLocked(const std::string& url) const {
    for (std::size_t i = 0; i < m_slots.size() && m_slots[i]; ++i)
        if (m_slots[i]->m_url == url) return static_cast<int>(i);
    return -1;
}

int CQorImgCache::CountLocked() const {
    std::size_t n = 0;
    while (n < m_slots.size() && m_slots[n]) ++n;
    return static_cast<int>(n);
}

// Prefers the first empty slot, which is the end of the prefix, and otherwise picks the smallest
// m_lastUse. The comparison is strict, so on a tie the lower slot goes: times 7, 3, 3 give slot 1.
// The use count plays no part. Returns -1 only when there are no slots.
int CQorImgCache::FindLruLocked() const {
    if (m_slots.empty()) return -1;
    int best = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]) return static_cast<int>(i);
        if (m_slots[i]->m_lastUse < m_slots[best]->m_lastUse) best = static_cast<int>(i);
    }
    return best;
}

// Returns 0 for a cache without slots or a null bitmap, else 1. A known URL keeps its slot; a new
// one takes an empty slot or pushes out the least recently used image.
int CQorImgCache::Add(const std::string& url, const DibPtr& dib) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_slots.empty() || !dib) return 0;
    if (const int i = FindLocked(url); i >= 0) {
        CImgCacheEl& el = *m_slots[i];
        // The same bitmap again changes neither the use count nor the time.
        if (el.m_dib == dib) return 1;
        // The bitmap given up lives on for whoever still shows it.
        el.m_dib = dib;
        // A new bitmap turns an archived entry into an ordinary one, which Store then writes.
        el.m_archived = false;
        ++el.m_inUse;
        el.m_lastUse = Now();
        return 1;
    }
    auto el = std::make_unique<CImgCacheEl>();
    el->m_url = url;
    el->m_dib = dib;
    el->m_inUse = 1;
    el->m_lastUse = Now();
    m_slots[static_cast<std::size_t>(FindLruLocked())] = std::move(el);
    return 1;
}

// A hit counts as a use: it renews the time that replacement goes by and raises the count that
// Release lowers. On a miss *dib stays untouched.
int CQorImgCache::Lookup(const std::string& url, DibPtr* dib) {
    std::lock_guard<std::mutex> hold(m_lock);
    const int i = FindLocked(url);
    if (i < 0) return 0;
    CImgCacheEl& el = *m_slots[i];
    el.m_lastUse = Now();
    ++el.m_inUse;
    if (dib) *dib = el.m_dib;
    return 1;
}

int CQorImgCache::Release(const std::string& url) {
    std::lock_guard<std::mutex> hold(m_lock);
    const int i = FindLocked(url);
    if (i < 0) return 0;
    if (m_slots[i]->m_inUse > 0) --m_slots[i]->m_inUse;
    return 1;
}

int CQorImgCache::FindDibLocked(const CQorDib* dib) const {
    for (std::size_t i = 0; i < m_slots.size() && m_slots[i]; ++i)
        if (m_slots[i]->m_dib && m_slots[i]->m_dib->IsSame(dib)) return static_cast<int>(i);
    return -1;
}

bool CQorImgCache::ContainsDib(const CQorDib* dib) const {
    if (!dib) return false;
    std::lock_guard<std::mutex> hold(m_lock);
    return FindDibLocked(dib) >= 0;
}

int CQorImgCache::FindLruSlot() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return FindLruLocked();
}

void CQorImgCache::SetCapacity(int n) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Shrinking cuts slots from the end, whatever their age: with 5 images, a capacity of 3 drops
    // those in slots 3 and 4. Growing appends empty slots, so the prefix stays whole.
    m_slots.resize(static_cast<std::size_t>(std::clamp(n, 0, kMaxCapacity)));
}

int CQorImgCache::GetCapacity() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_slots.size());
}

int CQorImgCache::GetCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return CountLocked();
}

std::vector<CImgCacheEl> CQorImgCache::Snapshot() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<CImgCacheEl> out;
    for (std::size_t i = 0; i < m_slots.size() && m_slots[i]; ++i) out.push_back(*m_slots[i]);
    return out;
}

void CQorImgCache::Reset(int capacity) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_slots.clear();
    m_slots.resize(static_cast<std::size_t>(std::clamp(capacity, 0, kMaxCapacity)));
}

// --- The file format ----------------------------------------------------------------------------

void CQorImgCache::WriteElement(platform::ArchiveWriter& ar, const CImgCacheEl& el) {
    // A lone 0 stands for an element without a bitmap, and ReadElement expects nothing after it.
    // The use count and the archived mark are not written.
    if (!el.m_dib) {
        ar.WriteU16(0);
        return;
    }
    ar.WriteU16(1);
    ar.WriteString(el.m_url);
    ar.WriteU32(el.m_lastUse);
    el.m_dib->Serialize(ar);
}

void CQorImgCache::Store(platform::ArchiveWriter& ar, const Progress& progress) const {
    // Written from a copy: the lock is not held while the file grows or the progress text is
    // shown, and the bitmaps stay alive through the copy.
    std::size_t capacity = 0;
    std::vector<CImgCacheEl> filled;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        capacity = m_slots.size();
        for (std::size_t i = 0; i < m_slots.size() && m_slots[i]; ++i)
            if (!m_slots[i]->m_archived) filled.push_back(*m_slots[i]);
    }
    ar.WriteBytes(kMagic, kMagicSize);
    ar.WriteU16(static_cast<std::uint16_t>(capacity));
    if (capacity == 0) return;
    // Archived images are already left out of this count: 10 slots with 4 images, 1 of them
    // archived, give capacity 10 and count 3. The loop below then reports progress 10 times and
    // writes 3 elements.
    ar.WriteU16(static_cast<std::uint16_t>(filled.size()));
    const std::string text = progress ? platform::LoadResString(kSavingTextId) : std::string();
    for (std::size_t i = 0; i < capacity; ++i) {
        if (progress) progress(text + " Bild Nr: " + std::to_string(i));
        if (i < filled.size()) WriteElement(ar, filled[i]);
    }
}

// True with a null m_dib means an empty element, false means damaged data. An I/O error is passed
// on instead, so that Load gives up as a whole and keeps no part.
bool CQorImgCache::ReadElement(platform::ArchiveReader& ar, CImgCacheEl* el) {
    try {
        if (ar.ReadU16() == 0) return true;
        el->m_url = ar.ReadString();
        el->m_lastUse = ar.ReadU32();
        auto dib = std::make_shared<CQorDib>();
        if (!dib->Serialize(ar)) return false;
        el->m_dib = std::move(dib);
        return true;
    } catch (const platform::ArchiveError& e) {
        if (e.GetCause() == platform::ArchiveError::kIoError) throw;
        return false;
    }
}

void CQorImgCache::Load(platform::ArchiveReader& ar, int defaultCapacity,
                        const Progress& progress) {
    std::vector<std::unique_ptr<CImgCacheEl>> slots;
    unsigned char magic[kMagicSize] = {};
    // Stays -1 until the magic has matched and the capacity was read, which tells an unusable file
    // from one whose capacity is 0. If only the count is missing, the result is an empty cache of
    // the file's capacity.
    int capacity = -1;
    int n = 0;
    try {
        ar.ReadBytes(magic, kMagicSize);
        if (std::memcmp(magic, kMagic, kMagicSize) == 0) {
            capacity = ar.ReadU16();
            if (capacity > 0) n = ar.ReadU16();
        }
    } catch (const platform::ArchiveError& e) {
        if (e.GetCause() == platform::ArchiveError::kIoError) throw;
        if (capacity < 0) DebugLog("Image cache file too short: empty cache\n");
    }
    if (capacity < 0) {
        Reset(defaultCapacity);
        return;
    }
    // More elements than slots: one fewer than the slots are read.
    if (n > capacity) n = capacity - 1;
    slots.resize(static_cast<std::size_t>(capacity));
    const std::string text = progress ? platform::LoadResString(kLoadingTextId) : std::string();
    // Counts separately from i, because elements without a bitmap are skipped and must leave no
    // gap in the slots.
    std::size_t filled = 0;
    for (int i = 0; i < n; ++i) {
        if (progress) progress(text + "Bild Nr: " + std::to_string(i));
        auto el = std::make_unique<CImgCacheEl>();
        if (!ReadElement(ar, el.get())) {
            DebugLog("Image cache file: element %d of %d is damaged; it and the rest are dropped\n",
                     i, n);
            break;
        }
        // An element without a bitmap shows nothing and would answer a lookup with no picture.
        if (el->m_dib) slots[filled++] = std::move(el);
    }
    // Until here only local data changed, so an exception leaves the old slots in place, and other
    // threads see either the old set or the new one.
    std::lock_guard<std::mutex> hold(m_lock);
    m_slots = std::move(slots);
}

int CQorImgCache::StoreElementOf(platform::ArchiveWriter& ar, const CQorDib* dib) const {
    if (!dib) return 0;
    CImgCacheEl found;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const int i = FindDibLocked(dib);
        if (i < 0) return 0;
        found = *m_slots[static_cast<std::size_t>(i)];
    }
    WriteElement(ar, found);
    return 1;
}

int CQorImgCache::LoadElement(platform::ArchiveReader& ar, int index) {
    auto el = std::make_unique<CImgCacheEl>();
    if (!ReadElement(ar, el.get()) || !el->m_dib) return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size()) return 0;
    // An index beyond the filled slots is pulled back to the first empty one to keep the prefix
    // whole: with 3 images in 10 slots, index 7 becomes 3.
    const int count = CountLocked();
    m_slots[static_cast<std::size_t>(std::min(index, count))] = std::move(el);
    return 1;
}

int CQorImgCache::PutArchiveImages(std::vector<CImgCacheEl> images) {
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first.
    std::vector<std::unique_ptr<CImgCacheEl>> dropped;  // freed after the lock is released
    std::lock_guard<std::mutex> hold(m_lock);
    // Closes the gaps that archived images leave: A, X, B with X archived becomes A, B, empty.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_slots.size() && m_slots[i]; ++i) {
        if (m_slots[i]->m_archived)
            dropped.push_back(std::move(m_slots[i]));
        else
            m_slots[kept++] = std::move(m_slots[i]);
    }
    const std::size_t n = std::min<std::size_t>(images.size(), kMaxCapacity);
    if (m_slots.size() < n) m_slots.resize(n);
    // Slots 0 to n - 1 are filled after the loop, so the filled ones stay a prefix.
    for (std::size_t i = 0; i < n; ++i) {
        auto el = std::make_unique<CImgCacheEl>(std::move(images[i]));
        el->m_archived = true;
        el->m_inUse = 0;
        dropped.push_back(std::move(m_slots[i]));
        m_slots[i] = std::move(el);
    }
    return 1;
}

// --- The file -----------------------------------------------------------------------------------

bool CQorImgCache::LoadFile(const std::string& path, int defaultCapacity,
                            const Progress& progress) {
    // True means only that the file could be read: one with a wrong magic also returns true, with
    // an empty cache of defaultCapacity slots.
    try {
        platform::ArchiveReader ar(path);
        Load(ar, defaultCapacity, progress);
        return true;
    } catch (const platform::ArchiveError& e) {
        // Missing or unreadable: an empty cache. A read error inside keeps nothing of it.
        if (e.GetCause() != platform::ArchiveError::kIoError || std::filesystem::exists(path))
            DebugLog("Image cache file not read: %s\n", e.what());
        Reset(defaultCapacity);
        return false;
    }
}

bool CQorImgCache::SaveFile(const std::string& path, const Progress& progress) const {
    // The new file is made beside the old one, so the rename stays within one directory and
    // replaces it in one step; until then the old file is untouched.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (ok) {
        try {
            // The writer opens the file again; it keeps the mode it was made with.
            platform::ArchiveWriter ar(tmp);
            Store(ar, progress);
            ar.Close();
        } catch (const platform::ArchiveError& e) {
            DebugLog("Image cache file not written: %s\n", e.what());
            ok = false;
        }
    }
    if (ok) {
        // The data are flushed before the rename, so that after a crash the name does not point at
        // contents that never reached the disk. The writer is already closed, hence a fresh
        // descriptor.
        const int sync = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = sync >= 0 && ::fsync(sync) == 0;
        if (sync >= 0) ::close(sync);
    }
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string CQorImgCache::SettingsFilePath() {
    return platform::ResolveSettingsPath(SettingString("ImgCacheFile"));
}

bool CQorImgCache::LoadFromSettings(const Progress& progress) {
    // Applies only when the file yields no capacity; a usable cache file brings its own.
    const int capacity = GetProfileInt(kSettingsSection, "ImgCache", kImgCacheSlotsImageCache);
    const std::string path = SettingsFilePath();
    if (path.empty()) {
        Reset(capacity);
        return false;
    }
    return LoadFile(path, capacity, progress);
}

bool CQorImgCache::SaveToSettings(const Progress& progress) const {
    const std::string path = SettingsFilePath();
    if (path.empty()) return false;
    // In this mode nothing is saved. symlink_status does not follow links, so a symbolic link at
    // the path is left alone, and its target too.
    if (SettingInt("ClearCacheOnExit") != 0) {
        // Only a plain file goes: a setting that names something else must not delete it.
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            std::filesystem::remove(path, ec);
        return true;
    }
    return SaveFile(path, progress);
}
