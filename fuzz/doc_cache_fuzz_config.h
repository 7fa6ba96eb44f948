// The document cache as the fuzz targets make it: no file is read or written, the clock stands
// still, and a data block larger than the input (plus its padding) traps, since nothing read
// from the input may allocate more than the input holds.
#pragma once
#include <cstddef>
#include <ctime>

#include "base/mem.h"
#include "net/doc_cache.h"

inline CDocCacheConfig FuzzDocCacheConfig(std::size_t limit, int slots) {
    CDocCacheConfig config;
    config.path = "/nonexistent/qornet-fuzz/qorcadoc.qor";  // never there: no file is read
    config.defaultSlots = slots;
    config.clearOnExit = 1;  // and none written
    config.clock = [] { return std::time_t(1000); };
    config.allocate = [limit](std::size_t n) {
        if (n > limit + 10) __builtin_trap();
        return MemAlloc(0, n);
    };
    return config;
}
