// The document cache: slots of fetched documents and their file. The file comes from outside the
// program's control (an older run, a crash, another program), so loading trusts none of its
// counts: every length is checked against what the file still holds, in 64 bits, before a byte is
// allocated, and a damaged record ends the loading with the complete entries before it.
#include "net/doc_cache.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "base/debug_log.h"
#include "base/mem.h"
#include "base/settings.h"
#include "platform/paths.h"
#include "platform/resource_store.h"

namespace {

constexpr char kMagic[16] = {'Q', 'o', 'r', 'D', 'o', 'c', 'C',  'a',
                             'c', 'h', 'e', 'V', '0', '1', 0x04, 0x00};
constexpr std::size_t kDataPadding = 10;   // zero bytes behind the data, for the parser
constexpr unsigned kSavingTextId = 61206;  // "Speichern des Dokumenten Caches"
constexpr int kMaxSlots = 0xFFFF;          // the file keeps the slot count in 16 bits

int ClampSlots(int n) {
    return n < 0 ? 0 : n > kMaxSlots ? kMaxSlots : n;
}

}  // namespace

void CDocCache::Serialize(platform::ArchiveWriter& out) const {
    out.WriteString(m_url);
    out.WriteI32(m_scrollX);
    out.WriteI32(m_scrollY);
    out.WriteString(m_title);
    out.WriteString(m_header);
    out.WriteU32(m_length);
    out.WriteBytes(m_data.get(), m_length);
}

CQorDocCache::CQorDocCache(CDocCacheConfig config) : m_config(std::move(config)) {
    Load();
}

CQorDocCache::~CQorDocCache() {
    Close();
}

void CQorDocCache::Reload() {
    Load();
}

void CQorDocCache::Close() {
    const int clear =
        m_config.clearOnExit >= 0 ? m_config.clearOnExit : SettingInt("ClearCacheOnExit");
    if (clear != 0) {
        const std::string path = FilePath();
        std::error_code ec;
        // Only a plain file goes: a setting that names a directory must not make us delete it.
        if (!path.empty() &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            std::filesystem::remove(path, ec);
    } else {
        Save();
    }
}

std::string CQorDocCache::FilePath() const {
    if (!m_config.path.empty()) return m_config.path;
    return platform::ResolveSettingsPath(SettingString("DocCacheFile"));
}

std::string CQorDocCache::KeyOf(const std::string& url) {
    const std::size_t hash = url.rfind('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

std::time_t CQorDocCache::Now() const {
    return m_config.clock ? m_config.clock() : std::time(nullptr);
}

std::shared_ptr<char> CQorDocCache::AllocateBlock(std::uint64_t length) const {
    if (length > std::numeric_limits<std::size_t>::max() - kDataPadding) return nullptr;
    const std::size_t size = static_cast<std::size_t>(length) + kDataPadding;
    void* block = m_config.allocate ? m_config.allocate(size) : MemAlloc(0, size);
    if (!block) return nullptr;
    return std::shared_ptr<char>(static_cast<char*>(block), [](char* p) { MemFree(p); });
}

// --- Loading and saving ------------------------------------------------------------------------

int CQorDocCache::DefaultSlots() const {
    return ClampSlots(m_config.defaultSlots >= 0 ? m_config.defaultSlots : SettingInt("DocCache"));
}

void CQorDocCache::Load() {
    std::unique_ptr<platform::ArchiveReader> in;
    try {
        in = std::make_unique<platform::ArchiveReader>(FilePath());
    } catch (const platform::ArchiveError&) {
        // No file (the first run, or it was cleared): DocCache empty slots.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slotCount = static_cast<std::uint16_t>(DefaultSlots());
        m_slots.clear();
        m_slots.resize(m_slotCount);
        return;
    }
    Serialize(*in);
}

bool CQorDocCache::ReadRecord(platform::ArchiveReader& in, CDocCache* entry) const {
    entry->m_url = in.ReadString();
    entry->m_scrollX = in.ReadI32();
    entry->m_scrollY = in.ReadI32();
    entry->m_title = in.ReadString();
    entry->m_header = in.ReadString();
    entry->m_length = in.ReadU32();
    const std::uint64_t length = entry->m_length;
    if (length > in.Remaining())
        throw platform::ArchiveError(platform::ArchiveError::kEndOfFile, "data beyond the end");
    entry->m_data = AllocateBlock(length);
    if (!entry->m_data) {
        char scratch[65536];
        for (std::uint64_t left = length; left > 0;) {
            const std::size_t piece =
                left < sizeof scratch ? static_cast<std::size_t>(left) : sizeof scratch;
            in.ReadBytes(scratch, piece);
            left -= piece;
        }
        return false;
    }
    in.ReadBytes(entry->m_data.get(), static_cast<std::size_t>(length));
    return true;
}

void CQorDocCache::Serialize(platform::ArchiveReader& in) {
    std::vector<std::unique_ptr<CDocCache>> slots;
    int slotCount = -1;  // until the file has given it
    const std::string path = m_config.path.empty() ? FilePath() : m_config.path;
    std::uint64_t recordStart = in.Position();
    try {
        char magic[sizeof kMagic];
        in.ReadBytes(magic, sizeof magic);
        if (std::memcmp(magic, kMagic, sizeof magic) != 0) {
            // A cache that finds nothing until its capacity is set again would stay dead across
            // every later run, since that state is what gets saved: it starts afresh instead.
            DebugLog("QorDocCache: %s has no cache magic, starting empty\n", path.c_str());
            throw platform::ArchiveError(platform::ArchiveError::kBadFormat, "no cache magic");
        }
        const std::uint16_t count = in.ReadU16();
        slotCount = count;
        slots.resize(static_cast<std::size_t>(count) + 1);
        std::uint32_t entries = in.ReadU16();
        if (entries > count) entries = count ? count - 1u : 0u;
        std::size_t filled = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            recordStart = in.Position();
            auto entry = std::make_unique<CDocCache>();
            if (!ReadRecord(in, entry.get())) {
                DebugLog("QorDocCache: no memory for %u bytes in %s, entry left out\n",
                         entry->m_length, path.c_str());
                continue;
            }
            // An entry without a URL would match an empty one: it is never kept. The entries
            // after a left-out one close up, since a lookup stops at the first empty slot.
            if (entry->m_url.empty()) continue;
            entry->m_lastUse = 0;
            slots[filled++] = std::move(entry);
        }
    } catch (const platform::ArchiveError& e) {
        if (slotCount >= 0)
            DebugLog("QorDocCache: %s damaged at offset %llu (%s), later entries dropped\n",
                     path.c_str(), static_cast<unsigned long long>(recordStart), e.what());
        else if (e.GetCause() != platform::ArchiveError::kBadFormat)
            DebugLog("QorDocCache: %s cut short in its head (%s), starting empty\n", path.c_str(),
                     e.what());
    }
    if (slotCount < 0) {
        slotCount = DefaultSlots();
        slots.clear();
        slots.resize(static_cast<std::size_t>(slotCount));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slotCount = static_cast<std::uint16_t>(slotCount);
    m_slots = std::move(slots);
}

void CQorDocCache::Serialize(platform::ArchiveWriter& out) {
    // The entries are held by their shared blocks while they are written, so the lock is not
    // held for the length of a write.
    std::vector<CDocCache> entries;
    std::uint16_t slotCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slotCount = m_slotCount;
        for (std::size_t i = 0; i < m_slotCount && i < m_slots.size(); ++i)
            if (m_slots[i] && !m_slots[i]->m_archived) entries.push_back(*m_slots[i]);
    }
    out.WriteBytes(kMagic, sizeof kMagic);
    out.WriteU16(slotCount);
    out.WriteU16(static_cast<std::uint16_t>(entries.size()));
    for (const CDocCache& e : entries) e.Serialize(out);
}

bool CQorDocCache::Save() {
    const std::string path = FilePath();
    if (path.empty()) return false;
    try {
        platform::ReplaceArchiveFile(path, [this](platform::ArchiveWriter& out) {
            if (m_config.showStatus) m_config.showStatus(platform::LoadResString(kSavingTextId));
            Serialize(out);
        });
        return true;
    } catch (const platform::ArchiveError& e) {
        DebugLog("QorDocCache: not saved to %s (%s)\n", path.c_str(), e.what());
        return false;
    }
}

// --- Document archives --------------------------------------------------------------------------

int CQorDocCache::SerializeEntry(platform::ArchiveWriter& out, std::string* url) {
    if (!url) return 0;
    *url = KeyOf(*url);
    CDocCache entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int slot = FindLocked(*url);
        if (slot < 0) return 0;
        // A copy shares the data block: the write runs without the lock.
        entry = *m_slots[static_cast<std::size_t>(slot)];
    }
    entry.Serialize(out);
    return 1;
}

int CQorDocCache::SerializeEntry(platform::ArchiveReader& in, CDocCache* entry) const {
    if (!entry) return 0;
    try {
        return ReadRecord(in, entry) ? 1 : 0;
    } catch (const platform::ArchiveError& e) {
        if (e.GetCause() == platform::ArchiveError::kIoError) throw;
        return 0;
    }
}

int CQorDocCache::PutArchiveEntry(CDocCache entry) {
    entry.m_url = KeyOf(entry.m_url);
    if (entry.m_url.empty() || !entry.m_data) return 0;
    entry.m_archived = true;
    auto put = std::make_unique<CDocCache>(std::move(entry));
    std::unique_ptr<CDocCache> old;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_slotCount == 0) return 0;
    if (m_slots.size() < m_slotCount) m_slots.resize(m_slotCount);
    // A lookup walks from slot 0, so this entry is found before any other of its URL. It keeps
    // the last use of the entry it replaces (0 for an empty slot).
    put->m_lastUse = m_slots[0] ? m_slots[0]->m_lastUse : 0;
    old = std::move(m_slots[0]);
    m_slots[0] = std::move(put);
    return 1;
}

bool CQorDocCache::IsArchiveEntry(const std::string& url) const {
    const std::string key = KeyOf(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    const int slot = FindLocked(key);
    return slot >= 0 && m_slots[static_cast<std::size_t>(slot)]->m_archived;
}

// --- Lookups and stores ------------------------------------------------------------------------

int CQorDocCache::FindLocked(const std::string& key, int* firstEmpty) const {
    if (firstEmpty) *firstEmpty = -1;
    if (key.empty()) return -1;
    for (int i = 0; i < m_slotCount && i < static_cast<int>(m_slots.size()); ++i) {
        if (!m_slots[i]) {
            // Entries behind an empty slot are never found.
            if (firstEmpty) *firstEmpty = i;
            return -1;
        }
        if (m_slots[i]->m_url == key) return i;
    }
    return -1;
}

bool CQorDocCache::TakeHit(const std::string& url, Hit* hit) {
    const std::string key = KeyOf(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    const int slot = FindLocked(key);
    if (slot < 0) return false;
    CDocCache& e = *m_slots[slot];
    hit->data = e.m_data;
    hit->length = e.m_length;
    hit->scroll = {e.m_scrollX, e.m_scrollY};
    hit->title = e.m_title;
    hit->header = e.m_header;
    e.m_lastUse = Now();
    return true;
}

int CQorDocCache::Lookup(const std::string& url, ScrollPos* scroll, std::string* title,
                         std::string* header, char** data, long* length) {
    Hit hit;
    if (!TakeHit(url, &hit)) return 0;
    if (scroll) *scroll = hit.scroll;
    if (title) *title = hit.title;
    if (header) *header = hit.header;
    if (data) {
        MemFree(*data);
        *data = static_cast<char*>(MemAlloc(0, hit.length + kDataPadding));
        if (*data && hit.length) std::memcpy(*data, hit.data.get(), hit.length);
    }
    if (length) *length = data && !*data ? 0 : static_cast<long>(hit.length);
    return 1;
}

bool CQorDocCache::Lookup(const std::string& url, IDocument* doc) {
    if (!doc) return false;
    Hit hit;
    if (!TakeHit(url, &hit)) return false;
    // The copy runs without the lock: the block is ours for as long as the hit holds it.
    if (!doc->SetData(hit.data.get(), hit.length)) return false;
    doc->SetHeader(std::move(hit.header));
    doc->SetTitleText(std::move(hit.title));
    doc->SetScroll(hit.scroll.x, hit.scroll.y);
    return true;
}

bool CQorDocCache::Contains(const std::string& url) {
    const std::string key = KeyOf(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(key) >= 0;
}

int CQorDocCache::Add(const std::string& url, int scrollX, int scrollY, const std::string& title,
                      const std::string& header, const char* data, long length) {
    const std::string key = KeyOf(url);
    if (key.empty()) return 1;
    const std::uint64_t n = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    // The file keeps lengths in 32 bits.
    if (n > std::numeric_limits<std::uint32_t>::max()) return 1;
    // The copy is made before the lock is taken.
    auto entry = std::make_unique<CDocCache>();
    entry->m_data = AllocateBlock(n);
    if (!entry->m_data) return 1;
    if (n) std::memcpy(entry->m_data.get(), data, static_cast<std::size_t>(n));
    entry->m_url = key;
    entry->m_scrollX = scrollX;
    entry->m_scrollY = scrollY;
    entry->m_title = title;
    entry->m_header = header;
    entry->m_length = static_cast<std::uint32_t>(n);

    std::unique_ptr<CDocCache> old;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_slotCount == 0) return 1;
    if (m_slots.size() < m_slotCount) m_slots.resize(m_slotCount);
    int firstEmpty = -1;
    int slot = FindLocked(key, &firstEmpty);
    if (slot < 0) slot = firstEmpty >= 0 ? firstEmpty : FindLruSlotLocked();
    entry->m_lastUse = Now();
    old = std::move(m_slots[slot]);
    m_slots[slot] = std::move(entry);
    return 1;
}

void CQorDocCache::Add(const std::string& url, const ScrollPos& scroll, const std::string& title,
                       const std::string& header, const char* data, long length) {
    Add(url, scroll.x, scroll.y, title, header, data, length);
}

int CQorDocCache::FindLruSlotLocked() const {
    const std::time_t now = Now();
    int best = -1;
    for (int i = 0; i < m_slotCount && i < static_cast<int>(m_slots.size()); ++i) {
        if (!m_slots[i]) return i;
        const std::time_t used = m_slots[i]->m_lastUse;
        if (used < now && (best < 0 || used < m_slots[best]->m_lastUse)) best = i;
    }
    return best < 0 ? 0 : best;
}

int CQorDocCache::FindLruSlot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLruSlotLocked();
}

void CQorDocCache::SetCapacity(int n) {
    n = ClampSlots(n);
    std::vector<std::unique_ptr<CDocCache>> dropped;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = static_cast<std::size_t>(n); i < m_slots.size(); ++i)
        dropped.push_back(std::move(m_slots[i]));
    m_slots.resize(static_cast<std::size_t>(n));
    m_slotCount = static_cast<std::uint16_t>(n);
}

void CQorDocCache::FillHistory(
    const std::function<void(const std::string& url, const std::string& title,
                             const ScrollPos& scroll)>& add) {
    struct Item {
        std::string url;
        std::string title;
        ScrollPos scroll;
    };
    std::vector<Item> items;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_slotCount && i < m_slots.size(); ++i)
            if (const CDocCache* e = m_slots[i].get())
                items.push_back({e->m_url, e->m_title, {e->m_scrollX, e->m_scrollY}});
    }
    for (const Item& it : items) add(it.url, it.title, it.scroll);
}

int CQorDocCache::GetSlotCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slotCount;
}

std::vector<std::string> CQorDocCache::SlotUrls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m_slotCount; ++i)
        out.push_back(i < m_slots.size() && m_slots[i] ? m_slots[i]->m_url : std::string());
    return out;
}
