// The element pool of the view.
#include "view/element_pool.h"

#include <new>

namespace {

// List nodes come in blocks of this many. The spare records stay for the life of the view, so
// large blocks waste nothing over time and save the allocations of a long document.
constexpr int kListBlockSize = 256;
// Element blocks start small (most views show small pages) and grow to this many records.
constexpr std::size_t kFirstBlockElements = 64;
constexpr std::size_t kLargestBlockElements = 8192;

}  // namespace

CElementPool::CElementPool() : m_list(std::make_unique<CQorPtrList>(kListBlockSize)) {
    NewElement(true);
}

CElementPool::~CElementPool() {
    FreeElementList();
}

CLayoutElement* CElementPool::MakeElement() {
    if (m_blocks.empty() || m_blocks.back().made == m_blocks.back().capacity) {
        Block b;
        b.capacity = m_blocks.empty()
                         ? kFirstBlockElements
                         : std::min(m_blocks.back().capacity * 2, kLargestBlockElements);
        b.slots = static_cast<CLayoutElement*>(::operator new (
            b.capacity * sizeof(CLayoutElement), std::align_val_t{alignof(CLayoutElement)}));
        platform::RegisterLiveBlock(b.slots, b.capacity * sizeof(CLayoutElement));
        m_blocks.push_back(b);
    }
    Block& b = m_blocks.back();
    return new (&b.slots[b.made++]) CLayoutElement;
}

void CElementPool::FreeBlocks() {
    for (Block& b : m_blocks) {
        platform::UnregisterLiveBlock(b.slots);
        ::operator delete (b.slots, std::align_val_t{alignof(CLayoutElement)});
    }
    m_blocks.clear();
}

CLayoutElement* CElementPool::NewElement(bool complete) {
    if (!m_list) m_list = std::make_unique<CQorPtrList>(kListBlockSize);
    int used = m_used.load();
    CLayoutElement* element = nullptr;
    if (used < m_allocated.load()) {
        POSITION pos = m_cursor.load();
        if (used == 0) {
            pos = m_list->GetHeadPosition();
        } else {
            if (pos) pos = pos->next;
            // The cursor may have been lost; the element of the used count is found by index.
            if (!pos) pos = m_list->FindIndex(used);
        }
        element = ElementAt(pos);
        if (element) m_cursor.store(pos, std::memory_order_release);
    }
    if (!element) {
        element = MakeElement();
        m_cursor.store(m_list->AddTail(element), std::memory_order_release);
        m_allocated.store(m_list->GetCount(), std::memory_order_release);
    }
    // Only the parser's thread makes elements: release stores are enough for the other threads,
    // which read the counts and then the elements below them; a full fence per element would
    // wait for each new record's cache line.
    if (complete) m_lastComplete.store(used, std::memory_order_release);
    element->m_seq = used;
    element->Reset();
    m_used.store(used + 1, std::memory_order_release);
    return element;
}

CLayoutElement* CElementPool::GetPrevElement() const {
    if (m_used.load() == 0) return nullptr;
    POSITION pos = m_cursor.load();
    if (!pos || !pos->prev) return nullptr;
    return ElementAt(pos->prev);
}

void CElementPool::RewindElements() {
    m_index.Reset();
    m_used = 0;
    m_laidOut = 0;
    m_cursor = m_list ? m_list->GetHeadPosition() : nullptr;
}

void CElementPool::FreeElementList() {
    // Every element of the list was made in the pool's blocks: they are destroyed block by
    // block, in memory order, each by its tag alone, and each block goes with one registry
    // update.
    m_list.reset();
    for (Block& b : m_blocks)
        for (std::size_t i = 0; i < b.made; ++i)
            if (b.slots[i].m_tag == platform::kQorTag) b.slots[i].~CLayoutElement();
    FreeBlocks();
    m_index.Reset();
    m_allocated = 0;
    m_used = 0;
    m_lastComplete = 0;
    m_laidOut = 0;
    m_cursor = nullptr;
    m_lastLaidOut = nullptr;
}
