// The per-pass list of control rectangles.
#include "view/control_rect_list.h"

// Keeps one record per window by linear search, in order of first appearance; a pointer from Find
// may dangle once a later SetRect appends.
void CControlRectList::SetRect(ControlHandle window, const QorRect& rect) {
    for (auto& r : m_records) {
        if (r.window == window) {
            r.rect = rect;
            return;
        }
    }
    m_records.push_back(Record{rect, window});
}

const QorRect* CControlRectList::Find(ControlHandle window) const {
    for (const auto& r : m_records)
        if (r.window == window) return &r.rect;
    return nullptr;
}
