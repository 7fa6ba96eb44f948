// CQorPtrList: pooled nodes; memory goes back to the heap only through RemoveAll and the
// destructor, never node by node.
#include "base/ptr_list.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace {

// The nodes of a block follow its header; both hold only pointers, so they stay aligned.
CQorPtrList::Node* BlockNodes(void* block, std::size_t headerSize) {
    return reinterpret_cast<CQorPtrList::Node*>(static_cast<char*>(block) + headerSize);
}

}  // namespace

// At least one node per block, since NewNode takes a node from the block it has just made.
CQorPtrList::CQorPtrList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}

CQorPtrList::~CQorPtrList() {
    // A stale pointer to a list being torn down must fail the tag check before anything is freed.
    m_tag = 0;
    RemoveAll();
}

// Every position into the list becomes invalid here. The list itself stays usable: the next add
// allocates a new block.
void CQorPtrList::RemoveAll() {
    Block* b = m_blocks;
    while (b) {
        // The link lies inside the block, so it is read before the block is freed.
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    m_blocks = nullptr;
    m_head = m_tail = nullptr;
    // The free nodes lived in the blocks just released; a chain left here would hand out freed
    // memory.
    m_freeNodes = nullptr;
    m_count = 0;
}

int CQorPtrList::BlockCount() const {
    int n = 0;
    for (const Block* b = m_blocks; b; b = b->next) ++n;
    return n;
}

// Sets only the new node's own links; the caller must then join the neighbours, or the head and
// tail, to it. The allocation comes before any change, so a bad_alloc leaves the list as it was.
CQorPtrList::Node* CQorPtrList::NewNode(Node* prev, Node* next) {
    if (!m_freeNodes) {
        const std::size_t header = sizeof(Node);  // room for the block link, keeps nodes aligned
        void* raw = std::malloc(header + sizeof(Node) * static_cast<std::size_t>(m_blockSize));
        if (!raw) throw std::bad_alloc();
        Block* block = static_cast<Block*>(raw);
        block->next = m_blocks;
        m_blocks = block;
        // Chained from the last to the first, so that the nodes are handed out in address order.
        Node* nodes = BlockNodes(raw, header);
        // With a block size of 3 the loop visits 2, 1, 0 and leaves the free chain 0, 1, 2.
        for (int i = m_blockSize - 1; i >= 0; --i) {
            nodes[i].next = m_freeNodes;
            m_freeNodes = &nodes[i];
        }
    }
    Node* node = m_freeNodes;
    m_freeNodes = node->next;
    node->prev = prev;
    node->next = next;
    node->data = nullptr;
    ++m_count;
    return node;
}

// The caller unlinks the node first, because its next pointer is overwritten here to chain the
// free nodes. A position to it must not be used afterwards: the next NewNode hands out this same
// node.
void CQorPtrList::FreeNode(Node* node) {
    node->next = m_freeNodes;
    m_freeNodes = node;
    --m_count;
}

void* CQorPtrList::GetNext(POSITION& pos) const {
    Node* node = pos;
    if (!node) return nullptr;
    // The position has moved on before the caller sees the data, so a loop may remove the node
    // just returned, provided it kept that node's position. After the tail the position is null.
    pos = node->next;
    return node->data;
}

void* CQorPtrList::GetPrev(POSITION& pos) const {
    Node* node = pos;
    if (!node) return nullptr;
    pos = node->prev;
    return node->data;
}

POSITION CQorPtrList::AddHead(void* data) {
    Node* node = NewNode(nullptr, m_head);
    node->data = data;
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    return node;
}

POSITION CQorPtrList::AddTail(void* data) {
    Node* node = NewNode(m_tail, nullptr);
    node->data = data;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    return node;
}

void CQorPtrList::AddHead(const CQorPtrList* other) {
    if (!other) return;
    // Counted, so that adding a list to itself ends.
    int n = other->m_count;
    // Walks from the tail because each AddHead puts its node before the previous one. A list A, B
    // added to itself becomes B, A, B and then A, B, A, B; the count stops the walk before it
    // reaches the new nodes.
    Node* node = other->m_tail;
    for (int i = 0; i < n && node; ++i, node = node->prev) AddHead(node->data);
}

void CQorPtrList::AddTail(const CQorPtrList* other) {
    if (!other) return;
    int n = other->m_count;
    Node* node = other->m_head;
    for (int i = 0; i < n && node; ++i, node = node->next) AddTail(node->data);
}

void* CQorPtrList::RemoveHead() {
    assert(m_head && "RemoveHead on an empty list");
    if (!m_head) return nullptr;
    Node* node = m_head;
    void* data = node->data;
    m_head = node->next;
    if (m_head)
        m_head->prev = nullptr;
    else
        m_tail = nullptr;
    FreeNode(node);
    return data;
}

void* CQorPtrList::RemoveTail() {
    assert(m_tail && "RemoveTail on an empty list");
    if (!m_tail) return nullptr;
    Node* node = m_tail;
    void* data = node->data;
    m_tail = node->prev;
    if (m_tail)
        m_tail->next = nullptr;
    else
        m_head = nullptr;
    FreeNode(node);
    return data;
}

POSITION CQorPtrList::InsertBefore(POSITION pos, void* data) {
    if (!pos) return AddHead(data);
    Node* node = NewNode(pos->prev, pos);
    node->data = data;
    // The old predecessor is still needed here, so pos->prev is redirected to the new node only
    // afterwards.
    if (pos->prev)
        pos->prev->next = node;
    else
        m_head = node;
    pos->prev = node;
    return node;
}

POSITION CQorPtrList::InsertAfter(POSITION pos, void* data) {
    if (!pos) return AddTail(data);
    Node* node = NewNode(pos, pos->next);
    node->data = data;
    if (pos->next)
        pos->next->prev = node;
    else
        m_tail = node;
    pos->next = node;
    return node;
}

// The position must belong to this list, which is not checked. For a sole node both end cases
// apply, and head and tail become null.
void CQorPtrList::RemoveAt(POSITION pos) {
    assert(pos && "RemoveAt without a position");
    if (!pos) return;
    if (pos == m_head)
        m_head = pos->next;
    else
        pos->prev->next = pos->next;
    if (pos == m_tail)
        m_tail = pos->prev;
    else
        pos->next->prev = pos->prev;
    FreeNode(pos);
}

POSITION CQorPtrList::FindIndex(int index) const {
    // This test also covers the empty list; past it, index 2 takes two steps from the head.
    if (index < 0 || index >= m_count) return nullptr;
    Node* node = m_head;
    while (index-- > 0 && node) node = node->next;
    return node;
}

POSITION CQorPtrList::Find(const void* value, POSITION start) const {
    // The start node itself is not tested, so passing the last hit finds the next one. A loop over
    // the hits must end at null, since passing null searches from the head again.
    for (Node* node = start ? start->next : m_head; node; node = node->next)
        if (node->data == value) return node;
    return nullptr;
}
