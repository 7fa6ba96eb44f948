// The set of live tagged objects and blocks, shared by all threads.
//
// Objects are registered by the ten thousand (every table, image and list of a page) and looked
// up at every loose pointer the layout follows, so the set is an open-addressed hash of the
// addresses, split into shards with a lock each: an insert or erase allocates nothing, a look-up
// reads one or two cache lines, and the parser's inserts and the layout's look-ups seldom meet
// on the same lock.
#include "platform/live_registry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The address's bits spread over the word: the high bits choose the shard, the low the slot.
std::uint64_t Mix(const void* object) {
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(object);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// A set of addresses: linear probing, null marks a free slot, and an erase moves the entries
// behind it back, so no slot is ever left marked deleted. At most half the slots are taken. The
// table keeps the size it grew to: a page's objects all go at once when the next page starts and
// come again with it, and shrinking and growing the table with them would cost a large
// allocation each time, which makes the heap merge its freed small blocks.
class AddressSet {
public:
    bool Contains(const void* object) const {
        if (m_slots.empty()) return false;
        for (std::size_t i = Home(object);; i = Next(i)) {
            const void* at = m_slots[i];
            if (at == object) return true;
            if (!at) return false;
        }
    }

    void Insert(const void* object) {
        if ((m_count + 1) * 2 > m_slots.size())
            Rehash(m_slots.empty() ? kMinSlots : m_slots.size() * 2);
        std::size_t i = Home(object);
        for (; m_slots[i]; i = Next(i))
            if (m_slots[i] == object) return;
        m_slots[i] = object;
        ++m_count;
    }

    void Erase(const void* object) {
        if (m_slots.empty()) return;
        std::size_t hole = Home(object);
        for (; m_slots[hole] != object; hole = Next(hole))
            if (!m_slots[hole]) return;
        // Every entry after the hole up to the next free slot that may not lie before its home
        // slot is moved into the hole, which moves on to where it was.
        for (std::size_t j = Next(hole); m_slots[j]; j = Next(j)) {
            const std::size_t home = Home(m_slots[j]);
            const bool homeAfterHole =
                hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (homeAfterHole) continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole] = nullptr;
        --m_count;
    }

private:
    static constexpr std::size_t kMinSlots = 64;

    std::size_t Home(const void* object) const { return Mix(object) & (m_slots.size() - 1); }
    std::size_t Next(std::size_t i) const { return (i + 1) & (m_slots.size() - 1); }

    void Rehash(std::size_t slots) {
        std::vector<const void*> old(slots, nullptr);
        old.swap(m_slots);
        for (const void* object : old) {
            if (!object) continue;
            std::size_t i = Home(object);
            while (m_slots[i]) i = Next(i);
            m_slots[i] = object;
        }
    }

    std::vector<const void*> m_slots;
    std::size_t m_count = 0;
};

constexpr unsigned kShardBits = 4;

struct alignas(64) Shard {
    std::mutex mutex;
    AddressSet objects;
};

struct Registry {
    Shard shards[1u << kShardBits];
    std::mutex blockMutex;
    // Block start -> end (one past the last byte).
    std::map<const char*, const char*, std::less<>> blocks;

    Shard& ShardOf(const void* object) { return shards[Mix(object) >> (64 - kShardBits)]; }
};

// Never destroyed: tagged objects with static storage may be destroyed after any other static.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void RegisterLive(const void* object) {
    if (!object) return;
    Shard& shard = TheRegistry().ShardOf(object);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.objects.Insert(object);
}

void UnregisterLive(const void* object) {
    if (!object) return;
    Shard& shard = TheRegistry().ShardOf(object);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.objects.Erase(object);
}

void RegisterLiveBlock(const void* begin, std::size_t bytes) {
    if (!begin || bytes == 0) return;
    const char* b = static_cast<const char*>(begin);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.blockMutex);
    r.blocks[b] = b + bytes;
}

void UnregisterLiveBlock(const void* begin) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.blockMutex);
    r.blocks.erase(static_cast<const char*>(begin));
}

bool IsLive(const void* object) {
    if (!object) return false;
    Registry& r = TheRegistry();
    {
        Shard& shard = r.ShardOf(object);
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (shard.objects.Contains(object)) return true;
    }
    const char* p = static_cast<const char*>(object);
    std::lock_guard<std::mutex> lock(r.blockMutex);
    auto it = r.blocks.upper_bound(p);
    if (it == r.blocks.begin()) return false;
    --it;
    return p >= it->first && p < it->second;
}

}  // namespace platform
