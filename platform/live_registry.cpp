// The set of live tagged objects, shared by all threads.
#include "platform/live_registry.h"

#include <mutex>
#include <unordered_set>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> objects;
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

bool IsLive(const void* object) {
    if (!object) return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.objects.count(object) != 0;
}

}  // namespace platform
