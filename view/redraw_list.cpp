// The redraw list: records of where elements were drawn and the invalidation after a pass.
#include "view/redraw_list.h"

#include "view/element_pool.h"

namespace {

// Grows u in place until it covers r. An empty u gets no special treatment: from 0,0,0,0 and a
// rectangle 50,40,90,60 the result would start at 0,0, so InvalidateChanged replaces an empty
// union before calling this.
void Unite(QorRect& u, const QorRect& r) {
    if (r.left < u.left) u.left = r.left;
    if (r.top < u.top) u.top = r.top;
    if (r.right > u.right) u.right = r.right;
    if (r.bottom > u.bottom) u.bottom = r.bottom;
}

}  // namespace

// Forgets the records by count only: m_records keeps its size, and Add overwrites it from index 0
// before growing it. Setting m_last to -1 keeps MarkElement from trying a record of the previous
// paint.
void CRedrawList::Begin(const QorRect& visible, const QorRect& clip, POSITION first, POSITION end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_visible = visible;
    m_clip = clip;
    m_first = first;
    m_end = end;
    m_lowestBottom = 0;
    m_used = 0;
    m_last = -1;
}

void CRedrawList::Add(POSITION node) {
    CLayoutElement* e = CElementPool::ElementAt(node);
    if (!e) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const QorRect r = e->m_rect;
    // Hidden contents (the table layout moves them to negative coordinates) and what lies
    // outside the visible area are never recorded.
    if (r.left < 0 || r.top < 0 || r.right < 0 || r.bottom < 0) return;
    // An element that ends exactly at the visible top is still recorded, one that starts at the
    // visible bottom is not.
    if (r.bottom < m_visible.top || r.top >= m_visible.bottom) return;
    if (m_used >= static_cast<int>(m_records.size())) m_records.emplace_back();
    Record& rec = m_records[static_cast<std::size_t>(m_used)];
    if (m_used == 0) m_first = node;
    rec.tag = platform::kQorTag;
    rec.rect = r;
    rec.node = node;
    // An element outside the clip will not be painted; its pixels are unchanged.
    rec.drawn = (r.top >= m_clip.bottom || r.bottom < m_clip.top) ? 1 : 0;
    if (r.bottom > m_lowestBottom) m_lowestBottom = r.bottom;
    m_last = m_used;
    ++m_used;
}

void CRedrawList::MarkElement(POSITION node, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int found = -1;
    // The record added last is tried first, which spares the scan when an element is marked right
    // after its Add. Otherwise the first used record with this node is taken.
    if (m_last >= 0 && m_last < m_used && m_records[static_cast<std::size_t>(m_last)].node == node)
        found = m_last;
    for (int i = 0; found < 0 && i < m_used; ++i)
        if (m_records[static_cast<std::size_t>(i)].node == node) found = i;
    if (found < 0) return;
    m_records[static_cast<std::size_t>(found)].drawn = static_cast<std::uint8_t>(value);
    if (m_last >= 0 && m_last < m_used) {
        int b = m_records[static_cast<std::size_t>(m_last)].rect.bottom;
        if (b > m_lowestBottom) m_lowestBottom = b;
    }
}

void CRedrawList::ClearRest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = static_cast<std::size_t>(m_used); i < m_records.size(); ++i)
        m_records[i].drawn = 0;
}

int CRedrawList::InvalidateChanged(int laidOutCount, QorPoint scroll, const ViewHooks& hooks) {
    std::unique_lock<std::mutex> lock(m_mutex);
    QorRect u{0, m_lowestBottom, 0, 0};
    // With nothing recorded or nothing laid out there is nothing to compare: neither hook is
    // called, and m_lastLaidOut keeps its value.
    if (m_used == 0 || laidOutCount == 0) return 1;
    // Content may have appeared below what was drawn.
    if (m_lowestBottom < m_visible.bottom) {
        // With a lowest bottom of 450 and a visible bottom of 600, the union starts as the
        // full-width band from 450 to 600. Raising m_lowestBottom to 600 keeps a second call
        // before the next paint from adding the band again.
        u = QorRect{0, m_lowestBottom, m_visible.right, m_visible.bottom};
        m_lowestBottom = m_visible.bottom;
    }
    for (int i = 0; i < m_used; ++i) {
        const Record& rec = m_records[static_cast<std::size_t>(i)];
        CLayoutElement* e = CElementPool::ElementAt(rec.node);
        if (!e) continue;
        QorRect now = e->m_rect;
        if (rec.rect != now || rec.drawn == 0) {
            if (u.left == 0 && u.right == 0 && u.bottom == 0) u = rec.rect;
            Unite(u, rec.rect);
            Unite(u, now);
        }
    }
    m_lastLaidOut = laidOutCount;
    // The hooks run without the lock, because std::mutex is not recursive and a hook that called
    // back into this list would deadlock. From here on only the local union is used.
    lock.unlock();
    if (hooks.unionLinkFrames) hooks.unionLinkFrames(u);
    if (u.bottom == 0 || u.right == 0 || u.left == u.right || u.top == u.bottom) return 0;
    // The records hold document coordinates, the hook takes client ones: with a vertical scroll of
    // 300, the band 450 to 600 becomes 150 to 300.
    u.Offset(-scroll.x, -scroll.y);
    if (hooks.invalidate) hooks.invalidate(u);
    return 1;
}

void CRedrawList::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_used = 0;
    m_last = -1;
}

int CRedrawList::UsedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

int CRedrawList::AllocatedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_records.size());
}

int CRedrawList::LowestBottom() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lowestBottom;
}

int CRedrawList::LastInvalidatedLaidOut() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastLaidOut;
}

CRedrawList::Record CRedrawList::RecordAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= m_used) return Record{};
    return m_records[static_cast<std::size_t>(index)];
}
