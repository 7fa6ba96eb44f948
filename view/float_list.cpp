// The floats of a layout pass and their geometric tests.
#include "view/float_list.h"

#include <algorithm>

namespace {

// Left and top edges count as inside, right and bottom edges do not.
bool Inside(const QorRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Whether a corner of either rectangle lies inside the other, corners in the order
// (left, top), (right, bottom), (right, top), (left, bottom).
bool CornersMeet(const QorRect& a, const QorRect& b) {
    return Inside(b, a.left, a.top) || Inside(b, a.right, a.bottom) || Inside(b, a.right, a.top) ||
           Inside(b, a.left, a.bottom) || Inside(a, b.left, b.top) ||
           Inside(a, b.right, b.bottom) || Inside(a, b.right, b.top) || Inside(a, b.left, b.bottom);
}

}  // namespace

void CFloatList::Add(const QorRect& rect, int side) {
    m_floats.emplace_back(rect, side);
    m_prefixBottom.push_back(m_prefixBottom.empty() ? rect.bottom
                                                    : std::max(m_prefixBottom.back(), rect.bottom));
    if (rect.bottom > m_lowestBottom) m_lowestBottom = rect.bottom;
}

std::size_t CFloatList::FirstReaching(int y) const {
    auto it = std::partition_point(m_prefixBottom.begin(), m_prefixBottom.end(),
                                   [y](int bottom) { return bottom < y; });
    return static_cast<std::size_t>(it - m_prefixBottom.begin());
}

int CFloatList::BottomAt(int x, int y) const {
    int bottom = y;
    for (std::size_t i = FirstReaching(y); i < m_floats.size(); ++i) {
        const QorRect& r = m_floats[i].m_rect;
        if (Inside(r, x, y) && r.bottom > bottom) bottom = r.bottom;
    }
    return bottom;
}

bool CFloatList::PushRight(QorRect& rect) const {
    // Every float ends above the rectangle: nothing to look at.
    if (m_lowestBottom < rect.top) return false;
    bool met = false;
    for (std::size_t i = FirstReaching(rect.top); i < m_floats.size(); ++i) {
        const CFloatRect& f = m_floats[i];
        // A float ending above the rectangle cannot meet it (its bottom edge is outside).
        if (f.m_rect.bottom < rect.top) continue;
        if (!CornersMeet(rect, f.m_rect)) continue;
        met = true;
        if (f.m_side == kLeft) {
            const int width = rect.right - rect.left;
            rect.left = f.m_rect.right + kGap;
            rect.right = rect.left + width;
        }
    }
    return met;
}

int CFloatList::RightEdgeInBand(const QorRect& rect) const {
    QorRect band = rect;
    band.right = INT_MAX;
    if (band.bottom == band.top) band.bottom = band.top + 1;
    if (m_lowestBottom <= band.top) return 0;
    bool found = false;
    int edge = 0;
    for (std::size_t i = FirstReaching(band.top + 1); i < m_floats.size(); ++i) {
        const CFloatRect& f = m_floats[i];
        if (f.m_side != kRight || f.m_rect.bottom <= band.top) continue;
        if (band.Intersect(f.m_rect).IsEmpty()) continue;
        if (!found || f.m_rect.left < edge) edge = f.m_rect.left;
        found = true;
    }
    return found ? edge - kGap : 0;
}

bool CFloatList::ShiftDown(const QorRect& rect, int amount) {
    for (std::size_t i = 0; i < m_floats.size(); ++i) {
        CFloatRect& f = m_floats[i];
        if (f.m_rect != rect) continue;
        f.m_rect.top += amount;
        f.m_rect.bottom += amount;
        if (f.m_rect.bottom > m_lowestBottom) m_lowestBottom = f.m_rect.bottom;
        for (std::size_t k = i; k < m_floats.size(); ++k) {
            const int b = m_floats[k].m_rect.bottom;
            m_prefixBottom[k] = k == 0 ? b : std::max(m_prefixBottom[k - 1], b);
        }
        return true;
    }
    return false;
}

void CFloatList::RemoveAll() {
    m_floats.clear();
    m_prefixBottom.clear();
    m_lowestBottom = 0;
}
