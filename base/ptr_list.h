// CQorPtrList: the program's doubly linked list of untyped pointers. Nodes come from blocks of a
// fixed number of nodes, so appending allocates only once per block; the HTML view keeps its
// layout elements in one. No locking: an owner that shares a list between threads guards it.
#pragma once
#include "platform/live_registry.h"

class CQorPtrList : public platform::QorTagged {
public:
    struct Node {
        Node* next;
        Node* prev;
        void* data;
    };
    // A position is a node; null means no position.
    using POSITION = Node*;

    explicit CQorPtrList(int blockSize = 10);
    ~CQorPtrList();
    CQorPtrList(const CQorPtrList&) = delete;
    CQorPtrList& operator=(const CQorPtrList&) = delete;

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }
    void* GetHead() const { return m_head ? m_head->data : nullptr; }
    void* GetTail() const { return m_tail ? m_tail->data : nullptr; }
    // The pointer at the position; the position moves to the next (previous) node.
    void* GetNext(POSITION& pos) const;
    void* GetPrev(POSITION& pos) const;
    void* GetAt(POSITION pos) const { return pos ? pos->data : nullptr; }
    void SetAt(POSITION pos, void* data) {
        if (pos) pos->data = data;
    }

    // Forgets every node and frees all blocks; the pointers stored are not deleted.
    void RemoveAll();

    POSITION AddHead(void* data);
    POSITION AddTail(void* data);
    // The other list's pointers, in their order, before the head (after the tail). The other list
    // may be this list: its nodes as they were before the call are added once.
    void AddHead(const CQorPtrList* other);
    void AddTail(const CQorPtrList* other);

    // The list must not be empty; an empty list asserts, and gives null when asserts are off.
    void* RemoveHead();
    void* RemoveTail();

    // A null position inserts at the head (before) or at the tail (after).
    POSITION InsertBefore(POSITION pos, void* data);
    POSITION InsertAfter(POSITION pos, void* data);
    void RemoveAt(POSITION pos);

    // The node at the 0-based index; null when the index is negative or not below the count.
    POSITION FindIndex(int index) const;
    // The first node after the start (from the head when the start is null) holding the value.
    POSITION Find(const void* value, POSITION start = nullptr) const;

    // The number of node blocks allocated (for tests).
    int BlockCount() const;

private:
    struct Block {
        Block* next;
        // followed by m_blockSize nodes
    };

    Node* NewNode(Node* prev, Node* next);
    void FreeNode(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Node* m_freeNodes = nullptr;
    Block* m_blocks = nullptr;
    int m_blockSize;
};

using POSITION = CQorPtrList::POSITION;
