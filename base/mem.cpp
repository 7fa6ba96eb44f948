// The zero-filling allocator: a thin layer over the C runtime's heap, which is thread-safe.
#include "base/mem.h"

#include <cstdlib>

void* MemAlloc(unsigned /*flags*/, std::size_t size) {
    // calloc checks the size for overflow and may return null for 0; asking for one byte keeps
    // the promise of a valid block for an empty request.
    return std::calloc(size ? size : 1, 1);
}

void MemFree(void* block) {
    std::free(block);
}
