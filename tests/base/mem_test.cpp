// The zero-filling allocator.
#include "base/mem.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_UNDER_ASAN 1
#endif
#endif

namespace {

// Checks the allocator's results for an ordinary, an empty and an impossible size.
TEST(MemAlloc, ZeroFilledBlocksAndNullFree) {
    unsigned char* block = static_cast<unsigned char*>(MemAlloc(66, 1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0);
    MemFree(block);
    void* empty = MemAlloc(66, 0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
    MemFree(nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(QOR_UNDER_ASAN)
    // No allocator can supply half the address range. AddressSanitizer by default aborts on such a
    // request instead of returning null.
    EXPECT_EQ(MemAlloc(66, static_cast<std::size_t>(-1) / 2), nullptr);
#endif
}

}  // namespace
