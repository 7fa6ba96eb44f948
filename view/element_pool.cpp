// The element pool of the view.
#include "view/element_pool.h"

CElementPool::CElementPool() : m_list(std::make_unique<CQorPtrList>(10)) {
    NewElement(true);
}

CElementPool::~CElementPool() {
    FreeElementList();
}

CLayoutElement* CElementPool::NewElement(bool complete) {
    if (!m_list) m_list = std::make_unique<CQorPtrList>(10);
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
        if (element) m_cursor = pos;
    }
    if (!element) {
        element = new CLayoutElement;
        m_cursor = m_list->AddTail(element);
        m_allocated = m_list->GetCount();
    }
    if (complete) m_lastComplete = used;
    element->m_seq = used;
    element->Reset();
    m_used = used + 1;
    return element;
}

CLayoutElement* CElementPool::GetPrevElement() const {
    if (m_used.load() == 0) return nullptr;
    POSITION pos = m_cursor.load();
    if (!pos || !pos->prev) return nullptr;
    return ElementAt(pos->prev);
}

void CElementPool::RewindElements() {
    m_used = 0;
    m_laidOut = 0;
    m_cursor = m_list ? m_list->GetHeadPosition() : nullptr;
}

void CElementPool::FreeElementList() {
    if (m_list) {
        for (POSITION pos = m_list->GetHeadPosition(); pos; pos = pos->next) {
            auto* element = ElementAt(pos);
            if (platform::TagCheck(element)) delete element;
            pos->data = nullptr;
        }
        m_list.reset();
    }
    m_allocated = 0;
    m_used = 0;
    m_lastComplete = 0;
    m_laidOut = 0;
    m_cursor = nullptr;
    m_lastLaidOut = nullptr;
}
