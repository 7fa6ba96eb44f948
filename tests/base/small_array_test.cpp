// The array that keeps its first values in itself: values survive the move to the heap and every
// later growth, whichever call grows it.
#include "base/small_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SmallArrayTest, ValuesSurviveEveryGrowthFromInlineToHeap) {
    CSmallArray<std::int32_t, 4> a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), 4u);
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 100; ++i) {
        a.push_back(i * 3);
        expected.push_back(i * 3);
        ASSERT_EQ(std::vector<std::int32_t>(a.begin(), a.end()), expected) << i;
    }
    EXPECT_GE(a.capacity(), 100u);

    // resize fills with the value given, also when the value is one of the array's own and the
    // array moves as it grows.
    CSmallArray<std::int32_t, 2> b;
    b.resize(2, 7);
    b.resize(9, b[1]);
    EXPECT_EQ(std::vector<std::int32_t>(b.begin(), b.end()), std::vector<std::int32_t>(9, 7));
    b.resize(3);
    b.resize(5);
    EXPECT_EQ(std::vector<std::int32_t>(b.begin(), b.end()),
              (std::vector<std::int32_t>{7, 7, 7, 0, 0}));
    b.assign(20, -1);
    EXPECT_EQ(std::vector<std::int32_t>(b.begin(), b.end()), std::vector<std::int32_t>(20, -1));
    b.clear();
    EXPECT_TRUE(b.empty());
    b.reserve(1000);
    b.push_back(5);
    EXPECT_EQ(b[0], 5);
    EXPECT_GE(b.capacity(), 1000u);
}

}  // namespace
