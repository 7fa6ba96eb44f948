// The zero-filling allocator for the program's data buffers (receive buffers, file contents,
// decoded pictures). Safe to call from every thread.
#pragma once
#include <cstddef>

// A block of the given size, all zero, or null when memory is exhausted. The flags are accepted
// for the callers' sake and ignored. A size of 0 still gives a valid block that MemFree releases.
void* MemAlloc(unsigned flags, std::size_t size);
// Releases a block from MemAlloc; null does nothing.
void MemFree(void* block);
