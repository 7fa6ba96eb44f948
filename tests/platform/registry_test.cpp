// The live-object registry and the tag check built on it.
#include "platform/live_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

using namespace platform;

// Hides where an address came from, so the compiler cannot tie it to the freed object.
std::uintptr_t Opaque(std::uintptr_t address) {
    asm volatile("" : "+r"(address));
    return address;
}

struct Record : QorTagged {
    int m_value = 5;
};

// The tagged part is not at the start of the object: the check must still find it.
struct Other {
    virtual ~Other() = default;
    double m_d = 0;
};
struct Mixed : Other, QorTagged {
    int m_value = 1;
};

TEST(LiveRegistry, RegistersAndForgets) {
    int a = 0, b = 0;
    EXPECT_FALSE(IsLive(&a));
    RegisterLive(&a);
    EXPECT_TRUE(IsLive(&a));
    EXPECT_FALSE(IsLive(&b));
    UnregisterLive(&a);
    EXPECT_FALSE(IsLive(&a));
    UnregisterLive(&b);  // unknown: nothing happens
    EXPECT_FALSE(IsLive(nullptr));
}

TEST(LiveRegistry, ManyObjectsComeAndGoThroughGrowth) {
    // Neighbouring addresses by the ten thousand, as the tables of a long page are: each is found
    // while registered and never once it is gone, whatever was registered or erased around it,
    // as the set grows and erases in the middle of its probe runs.
    constexpr int kCount = 40000;
    std::vector<std::uint64_t> storage(kCount);
    auto at = [&](int i) {
        return static_cast<const void*>(&storage[static_cast<std::size_t>(i)]);
    };
    for (int i = 0; i < kCount; ++i) RegisterLive(at(i));
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(IsLive(at(i))) << i;
    for (int i = 0; i < kCount; i += 2) UnregisterLive(at(i));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(IsLive(at(i)), i % 2 == 1) << i;
    RegisterLive(at(1));  // once more: still one entry, gone with one erase
    for (int i = 1; i < kCount; i += 2) UnregisterLive(at(i));
    for (int i = 0; i < kCount; ++i) ASSERT_FALSE(IsLive(at(i))) << i;
    // The emptied set takes new entries again.
    for (int i = 0; i < 100; ++i) RegisterLive(at(i * 7));
    for (int i = 0; i < 700; ++i) EXPECT_EQ(IsLive(at(i)), i % 7 == 0) << i;
    for (int i = 0; i < 100; ++i) UnregisterLive(at(i * 7));
    EXPECT_FALSE(IsLive(at(0)));
}

TEST(TagCheck, TrueForALiveTaggedRecord) {
    Record r;
    EXPECT_EQ(r.m_tag, kQorTag);
    EXPECT_TRUE(TagCheck(&r));
    Record copy(r);
    EXPECT_TRUE(TagCheck(&copy)) << "a copy registers itself";
    auto mixed = std::make_unique<Mixed>();
    EXPECT_TRUE(TagCheck(mixed.get()));
    EXPECT_FALSE(TagCheck(static_cast<Record*>(nullptr)));
}

struct Transient : QorTagged {
    Transient() : QorTagged(Unlisted{}) {}
};

TEST(TagCheck, AnUnlistedRecordIsNeverFoundButItsCopyIs) {
    auto transient = std::make_unique<Transient>();
    EXPECT_EQ(transient->m_tag, kQorTag);
    EXPECT_FALSE(TagCheck(transient.get())) << "not in the registry";
    Transient copy(*transient);
    EXPECT_TRUE(TagCheck(&copy)) << "a copy is a listed record of its own";
    // Ending the unlisted one takes nothing out of the registry.
    transient.reset();
    EXPECT_TRUE(TagCheck(&copy));
}

TEST(TagCheck, FalseForARecordWhoseTagWasCleared) {
    Record r;
    r.m_tag = 0;  // what the lists do before they free their contents
    EXPECT_FALSE(TagCheck(&r));
}

TEST(TagCheck, FalseForAFreedRecordWithoutReadingIt) {
    // Under AddressSanitizer a read of the freed record would fail the test.
    auto* r = new Record;
    auto* m = new Mixed;
    const std::uintptr_t rAddress = Opaque(reinterpret_cast<std::uintptr_t>(r));
    const std::uintptr_t mAddress = Opaque(reinterpret_cast<std::uintptr_t>(m));
    delete r;
    delete m;
    EXPECT_FALSE(TagCheck(reinterpret_cast<Record*>(rAddress)));
    EXPECT_FALSE(TagCheck(reinterpret_cast<Mixed*>(mAddress)));
}

struct BlockRecord : QorBlockTagged {
    int m_value = 3;
};

TEST(TagCheck, RecordsOfARegisteredBlockLiveWithTheBlock) {
    // Records in a block count while the block is registered and their tag is set; records
    // outside it, and every record once the block goes, do not. The block's neighbours in
    // memory stay unknown, wherever a block starts or ends.
    constexpr int kSlots = 8;
    auto* storage = static_cast<BlockRecord*>(::operator new(sizeof(BlockRecord) * kSlots * 3));
    BlockRecord* before = storage;
    BlockRecord* block = storage + kSlots;
    BlockRecord* after = storage + 2 * kSlots;
    for (int i = 0; i < 3 * kSlots; ++i) new (&storage[i]) BlockRecord;
    BlockRecord alone;
    EXPECT_FALSE(TagCheck(&alone)) << "a block record is not listed by itself";

    RegisterLiveBlock(block, sizeof(BlockRecord) * kSlots);
    for (int i = 0; i < kSlots; ++i) EXPECT_TRUE(TagCheck(&block[i])) << i;
    EXPECT_FALSE(TagCheck(&before[kSlots - 1]));
    EXPECT_FALSE(TagCheck(&after[0]));
    block[2].m_tag = 0;
    EXPECT_FALSE(TagCheck(&block[2]));
    block[3].~BlockRecord();
    EXPECT_FALSE(TagCheck(&block[3])) << "a destroyed record clears its tag";

    // A second block right behind the first: both are found, each to its own end.
    RegisterLiveBlock(after, sizeof(BlockRecord) * kSlots);
    EXPECT_TRUE(TagCheck(&block[kSlots - 1]));
    EXPECT_TRUE(TagCheck(&after[0]));
    EXPECT_TRUE(TagCheck(&after[kSlots - 1]));
    UnregisterLiveBlock(block);
    for (int i = 0; i < kSlots; ++i) EXPECT_FALSE(TagCheck(&block[i])) << i;
    EXPECT_TRUE(TagCheck(&after[0]));
    UnregisterLiveBlock(after);
    EXPECT_FALSE(TagCheck(&after[0]));
    ::operator delete(storage);
}

TEST(TagCheck, RecordsComeAndGoOnManyThreads) {
    Record stable;
    std::atomic<bool> stableSeenDead{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto r = std::make_unique<Record>();
                if (!TagCheck(r.get())) stableSeenDead = true;
                if (!TagCheck(&stable)) stableSeenDead = true;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(stableSeenDead);
    EXPECT_TRUE(TagCheck(&stable));
}

}  // namespace
