// The set of live tagged objects and blocks, shared by all threads.
#include "platform/live_registry.h"

#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> objects;
    // Block start -> end (one past the last byte).
    std::map<const char*, const char*, std::less<>> blocks;
};

// Never destroyed: tagged objects with static storage may be destroyed after any other static.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void RegisterLive(const void* object) {
    if (!object) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.insert(object);
}

void UnregisterLive(const void* object) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.erase(object);
}

void RegisterLiveBlock(const void* begin, std::size_t bytes) {
    if (!begin || bytes == 0) return;
    const char* b = static_cast<const char*>(begin);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.blocks[b] = b + bytes;
}

void UnregisterLiveBlock(const void* begin) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.blocks.erase(static_cast<const char*>(begin));
}

bool IsLive(const void* object) {
    if (!object) return false;
    const char* p = static_cast<const char*>(object);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.objects.count(object) != 0) return true;
    auto it = r.blocks.upper_bound(p);
    if (it == r.blocks.begin()) return false;
    --it;
    return p >= it->first && p < it->second;
}

}  // namespace platform
