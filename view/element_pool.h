// The view's pool of layout elements: one ordered list that a new parse rewinds and refills from
// the head, so that the element records of the previous document are reused instead of freed.
//
// The parser thread hands elements out and moves the counters; the layout thread reads elements
// up to the used count and writes their rectangles; the UI thread paints up to the laid-out count.
// The counters and the two nodes are atomics, each written by one thread.
//
// The records are made in blocks that the pool registers whole in the live-object registry: a
// tag check still finds an element while its block lives, and neither making nor freeing one
// costs a registry update.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/ptr_list.h"
#include "view/element_index.h"
#include "view/layout_element.h"

class CElementPool {
public:
    // Builds the list and hands out the first element, marked complete, so a fresh pool owns
    // one element.
    CElementPool();
    ~CElementPool();
    CElementPool(const CElementPool&) = delete;
    CElementPool& operator=(const CElementPool&) = delete;

    // The next element, reset, with the next sequence number: a spare record when there is one,
    // else a new one at the tail. When complete is set, last complete becomes its number.
    CLayoutElement* NewElement(bool complete);
    // The element before the one handed out last; null when nothing has been handed out since
    // the rewind or there is none before it.
    CLayoutElement* GetPrevElement() const;
    // Used and laid-out counts 0, cursor on the head. (The view also resets its link frames.)
    void RewindElements();
    // Deletes every element and the list; all counts 0. The pool is empty afterwards; a later
    // NewElement builds a new list.
    void FreeElementList();

    CQorPtrList* List() const { return m_list.get(); }
    int AllocatedCount() const { return m_allocated.load(); }
    int UsedCount() const { return m_used.load(); }
    int LastComplete() const { return m_lastComplete.load(); }
    void SetLastComplete(int seq) { m_lastComplete = seq; }
    int LaidOutCount() const { return m_laidOut.load(); }
    void SetLaidOutCount(int n) { m_laidOut.store(n, std::memory_order_release); }
    POSITION Cursor() const { return m_cursor.load(); }
    POSITION LastLaidOutNode() const { return m_lastLaidOut.load(); }
    void SetLastLaidOutNode(POSITION node) { m_lastLaidOut.store(node, std::memory_order_release); }

    // Where the laid-out elements lie, for painting and hit testing (under the view's geometry
    // lock); forgotten at a rewind.
    CElementIndex& Index() { return m_index; }
    const CElementIndex& Index() const { return m_index; }

    // The element of a node (null for a null node).
    static CLayoutElement* ElementAt(POSITION node) {
        return node ? static_cast<CLayoutElement*>(node->data) : nullptr;
    }

private:
    // Storage for a run of elements, registered whole while it lives.
    struct Block {
        CLayoutElement* slots = nullptr;
        std::size_t capacity = 0;
        std::size_t made = 0;
    };
    CLayoutElement* MakeElement();
    void FreeBlocks();

    std::unique_ptr<CQorPtrList> m_list;
    std::vector<Block> m_blocks;
    CElementIndex m_index;
    std::atomic<int> m_allocated{0};
    std::atomic<int> m_used{0};
    std::atomic<int> m_lastComplete{0};
    std::atomic<int> m_laidOut{0};
    std::atomic<POSITION> m_cursor{nullptr};
    std::atomic<POSITION> m_lastLaidOut{nullptr};
};
