// The pooled pointer list: block allocation, positions, and agreement with std::list.
#include "base/ptr_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <vector>

namespace {

// Turns small numbers into pointer values that stand for items; the list stores them and never
// reads through them. The tests change a list by positions, then compare its items, count and
// blocks with what is expected. Contents and ExpectConsistent do the walking, and the last test
// repeats the comparison against std::list over random operations.
void* P(std::intptr_t v) {
    return reinterpret_cast<void*>(v);
}

// GetNext returns the item at the position and moves the position on, to null after the last one.
// An empty list has a null head, so the loop does not run.
std::vector<void*> Contents(const CQorPtrList& list) {
    std::vector<void*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
}

// Walks both directions and checks the links against the count.
void ExpectConsistent(const CQorPtrList& list) {
    std::vector<void*> forward = Contents(list);
    std::vector<void*> backward;
    for (POSITION pos = list.GetTailPosition(); pos;) backward.push_back(list.GetPrev(pos));
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(static_cast<int>(forward.size()), list.GetCount());
    // The backward walk is reversed for the comparison, so a wrong back link shows even where the
    // forward links are right.
    ASSERT_EQ(forward, std::vector<void*>(backward.rbegin(), backward.rend()));
    EXPECT_EQ(list.GetHeadPosition() == nullptr, list.GetTailPosition() == nullptr);
}

TEST(CQorPtrList, SecondBlockOnlyForTheEleventhLiveNode) {
    // The argument is the number of nodes in a block. The first block comes with the first item,
    // not with the list.
    CQorPtrList list(10);
    EXPECT_EQ(list.BlockCount(), 0);
    std::vector<POSITION> nodes;
    for (int i = 0; i < 10; ++i) nodes.push_back(list.AddTail(P(i + 1)));
    EXPECT_EQ(list.BlockCount(), 1);
    // Free nodes are handed out in address order.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(nodes[i], nodes[i - 1] + 1);

    // Removing and adding again reuses the freed node, no new block.
    list.RemoveAt(nodes[4]);
    // All ten nodes were in use, so the one just removed is the only free one and must be handed
    // out again.
    POSITION again = list.AddTail(P(99));
    EXPECT_EQ(again, nodes[4]);
    EXPECT_EQ(list.BlockCount(), 1);
    // Taking one out first keeps the count at ten, which still fits the block.
    list.RemoveHead();
    list.AddHead(P(0));
    EXPECT_EQ(list.BlockCount(), 1);

    list.AddTail(P(11));
    EXPECT_EQ(list.BlockCount(), 2);
    EXPECT_EQ(list.GetCount(), 11);
    ExpectConsistent(list);
}

TEST(CQorPtrList, FindIndexEdges) {
    // Six items in blocks of four, so the indexes run across a block border.
    CQorPtrList list(4);
    EXPECT_EQ(list.FindIndex(0), nullptr);
    for (int i = 0; i < 6; ++i) list.AddTail(P(100 + i));
    EXPECT_EQ(list.GetAt(list.FindIndex(0)), P(100));
    EXPECT_EQ(list.GetAt(list.FindIndex(5)), P(105));
    EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
    EXPECT_EQ(list.FindIndex(5), list.GetTailPosition());
    // Valid indexes are 0 to 5. The first one past the end gives null like those further out.
    EXPECT_EQ(list.FindIndex(6), nullptr);
    EXPECT_EQ(list.FindIndex(7), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(CQorPtrList, FindStartsBehindTheStart) {
    CQorPtrList list(3);
    POSITION a = list.AddTail(P(1));
    POSITION b = list.AddTail(P(2));
    POSITION c = list.AddTail(P(1));
    EXPECT_EQ(list.Find(P(1)), a);
    // The search begins after the given position, so passing the last hit finds the next
    // duplicate: from a it goes on to c, and from c there is nothing left.
    EXPECT_EQ(list.Find(P(1), a), c);
    EXPECT_EQ(list.Find(P(1), c), nullptr);
    EXPECT_EQ(list.Find(P(2), b), nullptr);
    EXPECT_EQ(list.Find(P(3)), nullptr);
}

TEST(CQorPtrList, RemoveAllThenAddTailAllocatesAFreshBlock) {
    CQorPtrList list(10);
    // 25 nodes in blocks of ten need three blocks. P(0) is a null pointer, which is an item like
    // the others here.
    for (int i = 0; i < 25; ++i) list.AddTail(P(i));
    EXPECT_EQ(list.BlockCount(), 3);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    // RemoveAll gives up the blocks too, where removing single items above kept them. Positions
    // taken before it are no longer valid.
    EXPECT_EQ(list.BlockCount(), 0);
    list.AddTail(P(7));
    EXPECT_EQ(list.BlockCount(), 1);
    EXPECT_EQ(Contents(list), std::vector<void*>{P(7)});
}

TEST(CQorPtrList, InsertWithoutPositionAddsAtTheEnds) {
    CQorPtrList list(5);
    list.AddTail(P(2));
    POSITION head = list.InsertBefore(nullptr, P(1));
    POSITION tail = list.InsertAfter(nullptr, P(3));
    EXPECT_EQ(head, list.GetHeadPosition());
    EXPECT_EQ(tail, list.GetTailPosition());
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(1), P(2), P(3)}));

    CQorPtrList empty(5);
    // In an empty list there is no neighbour to insert next to, so the null position makes the
    // first node, which is head and tail at once.
    empty.InsertAfter(nullptr, P(9));
    empty.InsertBefore(empty.GetHeadPosition(), P(8));
    empty.InsertAfter(empty.GetTailPosition(), P(10));
    EXPECT_EQ(Contents(empty), (std::vector<void*>{P(8), P(9), P(10)}));
    ExpectConsistent(empty);
}

TEST(CQorPtrList, AddingListsKeepsTheirOrder) {
    CQorPtrList a(2), b(3);
    a.AddTail(P(5));
    b.AddTail(P(1));
    b.AddTail(P(2));
    // The items must arrive in b's order. Adding them to the head one by one from b's front would
    // give 2, 1.
    a.AddHead(&b);
    a.AddTail(&b);
    EXPECT_EQ(Contents(a), (std::vector<void*>{P(1), P(2), P(5), P(1), P(2)}));
    // A list added to itself doubles once.
    a.AddTail(&a);
    // The copying has to stop at the old end, or it would go on into the nodes that it adds. Five
    // items become ten, then twenty.
    EXPECT_EQ(a.GetCount(), 10);
    a.AddHead(&a);
    EXPECT_EQ(a.GetCount(), 20);
    EXPECT_EQ(Contents(b), (std::vector<void*>{P(1), P(2)}));
    ExpectConsistent(a);
}

TEST(CQorPtrList, RemovingFromAnEmptyListAsserts) {
    CQorPtrList list(4);
    // In a debug build the call must die with a message holding "empty". With NDEBUG the block
    // simply runs, and the null result is checked instead.
    EXPECT_DEBUG_DEATH(
        {
            void* p = list.RemoveHead();
            EXPECT_EQ(p, nullptr);
        },
        "empty");
    EXPECT_DEBUG_DEATH(
        {
            void* p = list.RemoveTail();
            EXPECT_EQ(p, nullptr);
        },
        "empty");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CQorPtrList, DestructorClearsTheTag) {
    auto list = std::make_unique<CQorPtrList>(10);
    // volatile: the compiler must not take the check of the stale pointer, which the registry
    // answers without reading it, for a use after free.
    const CQorPtrList* volatile stale = list.get();
    EXPECT_EQ(list->m_tag, platform::kQorTag);
    EXPECT_TRUE(platform::TagCheck(stale));
    list.reset();
    EXPECT_FALSE(platform::TagCheck(stale));
}

TEST(CQorPtrList, AgreesWithStdListUnderRandomOperations) {
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(12345);
    for (int blockSize : {1, 3, 10}) {
        CQorPtrList list(blockSize);
        std::list<void*> model;
        int maxLive = 0;
        for (int step = 0; step < 5000; ++step) {
            // Each step has its own value, so within one block size a value occurs at most once
            // and Find has a single right answer.
            void* v = P(step + 1);
            int op = static_cast<int>(rng() % 9);
            int n = list.GetCount();
            // Zero for an empty list avoids a division by zero. FindIndex(0) is then null, and the
            // two inserts fall back to the ends.
            int at = n ? static_cast<int>(rng() % n) : 0;
            switch (op) {
                case 0:
                    list.AddHead(v);
                    model.push_front(v);
                    break;
                case 1:
                    list.AddTail(v);
                    model.push_back(v);
                    break;
                case 2:
                    if (n) {
                        EXPECT_EQ(list.RemoveHead(), model.front());
                        model.pop_front();
                    }
                    break;
                case 3:
                    if (n) {
                        EXPECT_EQ(list.RemoveTail(), model.back());
                        model.pop_back();
                    }
                    break;
                case 4:
                    list.InsertBefore(list.FindIndex(at), v);
                    model.insert(std::next(model.begin(), n ? at : 0), v);
                    break;
                case 5:
                    list.InsertAfter(list.FindIndex(at), v);
                    // std::list inserts before its iterator, hence the step to at + 1: with three
                    // items and at = 2 that is the end.
                    model.insert(n ? std::next(model.begin(), at + 1) : model.end(), v);
                    break;
                case 6:
                    if (n) {
                        list.RemoveAt(list.FindIndex(at));
                        model.erase(std::next(model.begin(), at));
                    }
                    break;
                case 7:
                    if (n) {
                        void* want = *std::next(model.begin(), at);
                        EXPECT_EQ(list.GetAt(list.Find(want)), want);
                    }
                    break;
                case 8:
                    // Operation 8 clears the list only once in 50 times, about once in 450 steps
                    // overall, so that lists have time to grow.
                    if (rng() % 50 == 0) {
                        list.RemoveAll();
                        model.clear();
                        // The blocks are gone as well, so the bound below starts again from
                        // nothing.
                        maxLive = 0;
                    }
                    break;
            }
            // Taken after each step for the bound on blocks, which rounds up: seven live nodes in
            // blocks of three allow (7 + 2) / 3 = 3.
            maxLive = std::max(maxLive, list.GetCount());
            ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
            // Blocks grow only as far as the most nodes live at once require.
            ASSERT_LE(list.BlockCount(), (maxLive + blockSize - 1) / blockSize) << "step " << step;
        }
        EXPECT_EQ(Contents(list), std::vector<void*>(model.begin(), model.end()));
        ExpectConsistent(list);
    }
}

}  // namespace
