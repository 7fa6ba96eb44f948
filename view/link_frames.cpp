// The link frames: areas opened and closed by the parser, their eight-point outlines computed
// from the laid-out elements, and the raised or sunken frames drawn around them.
#include "view/link_frames.h"

#include <algorithm>
#include <limits>

#include "view/element_pool.h"

namespace {

// Areas live in blocks and are addressed by index, while a stack of indices holds the open ones,
// so nested areas close innermost first. ComputeRects gives closed areas their outlines, shaped by
// text elements alone, and builds two running arrays from which Draw skips areas outside the clip.
// Draw notes the bounds it painted, and UnionChanged compares them with the current ones to find
// what to repaint. The public methods share one non-recursive mutex, so helpers called under it
// must not lock it again.
bool IsText(POSITION node) {
    const CLayoutElement* e = CElementPool::ElementAt(node);
    return e && !e->m_props.m_text.empty();
}

// The union of the redraw logic: an empty union (nothing entered yet) takes the rectangle as is.
void Unite(QorRect& u, const QorRect& r) {
    // Without this case the zero corner would be drawn into the union: adding 10,100,60,115 would
    // give 0,0,60,115. The top is not tested.
    if (u.left == 0 && u.right == 0 && u.bottom == 0) {
        u = r;
        return;
    }
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
}

// The second part has no MoveTo: it continues from the last point of the first, so the two pens
// meet without a gap. a must hold at least one point.
void Polyline(Painter& painter, const PenDesc& first, const QorPoint* a, int na,
              const PenDesc& second, const QorPoint* b, int nb) {
    painter.SetPen(first);
    painter.MoveTo(a[0].x, a[0].y);
    for (int i = 1; i < na; ++i) painter.LineTo(a[i].x, a[i].y);
    painter.SetPen(second);
    for (int i = 0; i < nb; ++i) painter.LineTo(b[i].x, b[i].y);
}

}  // namespace

void CLinkFrames::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_used; ++i) {
        CLinkArea& a = Area(i);
        a.m_start = nullptr;
        a.m_end = nullptr;
        a.m_flags = 0;
    }
    m_used = 0;
    // Draw reads the running arrays only up to this count, so their old contents are ignored
    // without being cleared.
    m_outlined = 0;
    m_open.clear();
}

void CLinkFrames::BeginArea(POSITION node, int style, bool invert) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Blocks survive Reset, so a new one is needed only when the areas in use fill those already
    // there.
    if (m_used >= static_cast<int>(m_blocks.size()) * kBlockAreas)
        m_blocks.push_back(std::make_unique<CLinkArea[]>(kBlockAreas));
    CLinkArea& a = Area(m_used);
    a.m_start = node;
    a.m_end = nullptr;
    a.m_flags = 0;
    a.m_style = style;
    a.m_invert = invert;
    a.m_colour = CLinkArea::kNoFill;
    // Empty means not drawn yet; UnionChanged then has no old place to add.
    a.m_drawn = QorRect{};
    m_open.push_back(m_used);
    // Taken after the push, so an outermost area has depth 1 and one nested in it 2.
    a.m_depth = static_cast<int>(m_open.size());
    ++m_used;
}

void CLinkFrames::SetAreaColor(ColorRef colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.empty()) Area(m_open.back()).m_colour = colour;
}

void CLinkFrames::EndArea(POSITION node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_used == 0 || m_open.empty()) return;
    // Closes the innermost open area: after opening 0 and then 1, the first call ends 1 and the
    // second ends 0.
    Area(m_open.back()).m_end = node;
    m_open.pop_back();
}

void CLinkFrames::ComputeRects(int laidOut) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_used; ++i) {
        CLinkArea& a = Area(i);
        // An outline set by hand is left as it is, but still counts in the running arrays below.
        if (!a.m_start || !a.m_end || (a.m_flags & CLinkArea::kSetByHand)) continue;
        const CLayoutElement* s = CElementPool::ElementAt(a.m_start);
        const CLayoutElement* e = CElementPool::ElementAt(a.m_end);
        // Only elements numbered below laidOut have been placed: with laidOut 10, an area ending
        // at element 9 is outlined and one ending at 10 is not.
        if (!s || !e || e->m_seq >= laidOut || s->m_seq > e->m_seq) {
            a.SetHasRect(false);
            continue;
        }
        Outline(a);
    }
    m_outlined = m_used;
    const auto n = static_cast<std::size_t>(m_used);
    m_bottomsUpTo.resize(n);
    m_topsFrom.resize(n);
    int bottom = std::numeric_limits<int>::min();
    // Running maximum of the bottoms: 20, 50, 40 become 20, 50, 50. It never falls, which the
    // binary search in Draw requires. Areas without an outline just repeat the value before them.
    for (std::size_t i = 0; i < n; ++i) {
        const CLinkArea& a = Area(static_cast<int>(i));
        if (a.HasRect()) bottom = std::max(bottom, a.m_pts[5].y);
        m_bottomsUpTo[i] = bottom;
    }
    int top = std::numeric_limits<int>::max();
    // The same from the end, as the minimum of the tops: 0, 30, 25 become 0, 25, 25. A value below
    // the clip thus proves that this area and all later outlined ones are below it. The countdown
    // tests before it decrements, so n = 0 is fine with an unsigned index.
    for (std::size_t i = n; i-- > 0;) {
        const CLinkArea& a = Area(static_cast<int>(i));
        if (a.HasRect()) top = std::min(top, a.m_pts[1].y);
        m_topsFrom[i] = top;
    }
}

// Call with the mutex held and with both ends set to existing elements. Points 0 and 1 are the top
// corners, 2 to 4 step down the right side to the end of the last line, 5 is the bottom left, and
// 6 and 7 step around the indent of the first line. An early return leaves the area without an
// outline.
void CLinkFrames::Outline(CLinkArea& a) {
    QorPoint* p = a.m_pts;
    for (int i = 0; i < 8; ++i) p[i] = QorPoint{};
    a.SetHasRect(false);
    const int endSeq = CElementPool::ElementAt(a.m_end)->m_seq;

    // The last line: back from the end to the last text element, then on back over the
    // elements of its line for the line's top.
    POSITION last = nullptr;
    for (POSITION n = a.m_end; n; n = n->prev) {
        if (IsText(n)) {
            last = n;
            break;
        }
        if (n == a.m_start) break;
    }
    if (!last) return;  // an image alone gets no frame
    const QorRect lr = CElementPool::ElementAt(last)->m_rect;
    p[3] = QorPoint{lr.right, lr.top};
    p[4].x = lr.right;
    for (POSITION n = last; n != a.m_start && n->prev;) {
        n = n->prev;
        const CLayoutElement* e = CElementPool::ElementAt(n);
        // An element that reaches further right, or lies wholly above the last element, is on
        // an earlier line.
        if (!e || e->m_rect.right > p[3].x || e->m_rect.bottom <= lr.top) break;
        // A taller word earlier in the last line lifts the step: if the last text starts at 104
        // and an earlier one at 100, p[3].y becomes 100.
        if (IsText(n) && e->m_rect.top < p[3].y) p[3].y = e->m_rect.top;
    }

    // The first line and the extent of all lines.
    POSITION first = nullptr;
    for (POSITION n = a.m_start; n; n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq > endSeq) break;
        if (IsText(n)) {
            first = n;
            break;
        }
        if (n == a.m_end) break;
    }
    if (!first) return;
    const QorRect fr = CElementPool::ElementAt(first)->m_rect;
    p[0] = QorPoint{fr.left, fr.top};
    p[1] = QorPoint{fr.right, fr.top};
    p[5] = QorPoint{fr.left, fr.bottom};
    p[7] = QorPoint{fr.left, fr.bottom};
    for (POSITION n = first; n; n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq > endSeq) break;
        const QorRect& r = e->m_rect;
        // Text with a negative top or bottom does not widen the extent.
        if (IsText(n) && r.top >= 0 && r.bottom >= 0) {
            p[1].y = std::min(p[1].y, r.top);
            p[1].x = std::max(p[1].x, r.right);
            p[5].y = std::max(p[5].y, r.bottom);
            p[5].x = std::min(p[5].x, r.left);
        }
        if (n == a.m_end) break;
    }
    // The top is that of the whole area, but p[0].x stays at the first text, which keeps the
    // indent of the first line.
    p[0].y = p[1].y;
    // The left step lies at the bottom of the first text, from its left edge to the leftmost edge
    // of all lines.
    p[6] = QorPoint{p[5].x, p[7].y};
    p[4].y = p[5].y;
    p[2] = QorPoint{p[1].x, p[3].y};
    // One line: the frame ends at the last text element.
    if (p[3].y == p[1].y) p[1] = p[2] = p[3];
    if (p[1].x == p[5].x && p[1].y == p[5].y) return;
    // Widens the frame by 2 to the left and 1 downwards. A single text at 10,100,60,115 gets its
    // top left corner at 8,100 and its bottom right one at 60,116.
    for (int i : {0, 5, 6, 7}) p[i].x -= 2;
    for (int i : {2, 3, 4, 5}) p[i].y += 1;
    a.SetHasRect(true);
}

void CLinkFrames::Draw(Painter& painter, const QorRect& clip) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const PenDesc dark{PenStyle::Solid, 1, kDarkGrey};
    const PenDesc light{PenStyle::Solid, 1, kLightGrey};
    // The areas above the clip and, from the first that lies wholly below it, the rest of the
    // outlined ones are passed over; areas opened since the last computation are looked at.
    const auto outlined = m_bottomsUpTo.begin() + m_outlined;
    // With running bottoms 20, 50, 50 and a clip top of 45 the search starts at area 1.
    int i = static_cast<int>(
        std::partition_point(m_bottomsUpTo.begin(), outlined, [&](int b) { return b < clip.top; }) -
        m_bottomsUpTo.begin());
    for (; i < m_used; ++i) {
        if (i < m_outlined && m_topsFrom[static_cast<std::size_t>(i)] > clip.bottom) {
            // The loop's increment then lands on m_outlined, the first area the arrays do not
            // cover.
            i = m_outlined - 1;
            continue;
        }
        CLinkArea& a = Area(i);
        const QorPoint* p = a.m_pts;
        // The arrays only rule out whole groups, so each remaining area is still tested by itself.
        if (!a.HasRect() || p[1].y > clip.bottom || p[5].y < clip.top) continue;
        // The full bounds are noted even when the clip shows only a part of them.
        a.m_drawn = a.Bounds();
        // First line, the lines between, last line. Text at 100,0,200,15 followed by a line at
        // 10,15,50,30 gives 98,0,200,15, then 8,15,200,16, then 8,16,50,31.
        const QorRect parts[3] = {{p[0].x, p[0].y, p[1].x, p[7].y},
                                  {p[5].x, p[6].y, p[1].x, p[3].y},
                                  {p[5].x, p[3].y, p[4].x, p[5].y}};
        if (a.m_colour != CLinkArea::kNoFill) {
            painter.SetPen(kNullPen);
            const BrushDesc brush{BrushStyle::Solid, static_cast<ColorRef>(a.m_colour)};
            for (QorRect r : parts) {
                // r is a copy, so the parts themselves keep their size. The fill comes before the
                // frame, whose lines would otherwise be painted over.
                ++r.bottom;
                if (!r.IsEmpty()) painter.FillRect(r, brush);
            }
            painter.SetPen(kBlackPen);
        }
        if (a.m_invert) {
            for (const QorRect& r : parts)
                if (!r.IsEmpty()) painter.InvertRect(r);
        }
        const bool raised = a.m_style != CLinkArea::kSunken;
        // The outline is split at its lit and shaded sides: left and top run from p[5] up to p[1],
        // right and bottom from there back to p[5]. Swapping the two pens turns a raised frame
        // into a sunken one.
        const QorPoint outer1[5] = {p[5], p[6], p[7], p[0], p[1]};
        const QorPoint outer2[4] = {p[2], p[3], p[4], p[5]};
        Polyline(painter, raised ? light : dark, outer1, 5, raised ? dark : light, outer2, 4);
        // The second frame lies one pixel inside the first.
        const QorPoint inner1[5] = {{p[5].x + 1, p[5].y - 1},
                                    {p[6].x + 1, p[6].y + 1},
                                    {p[7].x + 1, p[7].y + 1},
                                    {p[0].x + 1, p[0].y + 1},
                                    {p[1].x - 1, p[1].y + 1}};
        const QorPoint inner2[4] = {{p[2].x - 1, p[2].y - 1},
                                    {p[3].x - 1, p[3].y - 1},
                                    {p[4].x - 1, p[4].y - 1},
                                    {p[5].x + 1, p[5].y - 1}};
        Polyline(painter, raised ? kWhitePen : kBlackPen, inner1, 5, raised ? kBlackPen : kWhitePen,
                 inner2, 4);
        painter.SetPen(kBlackPen);
    }
}

bool CLinkFrames::UnionChanged(QorRect& unionRect, const QorRect& visible) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool extended = false;
    for (int i = 0; i < m_used; ++i) {
        const CLinkArea& a = Area(i);
        if (!a.HasRect()) continue;
        const QorRect now = a.Bounds();
        // Bounds equal to those last drawn need no repaint; m_drawn is left for Draw to update.
        if (now == a.m_drawn || now.top > visible.bottom || now.bottom < visible.top) continue;
        Unite(unionRect, now);
        // A moved area adds its old place too, so that the frame left there is repainted.
        if (a.m_drawn != QorRect{}) Unite(unionRect, a.m_drawn);
        extended = true;
    }
    return extended;
}

int CLinkFrames::UsedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

int CLinkFrames::Depth() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_open.size());
}

int CLinkFrames::CurrentIndex() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.empty() ? -1 : m_open.back();
}

CLinkArea CLinkFrames::AreaAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= m_used) return CLinkArea{};
    // Returned as a copy, because a reference would be read after the lock is gone.
    return Area(index);
}
