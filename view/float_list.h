// The floats of one layout pass: the pictures and tables placed at a side of the layout width,
// beside which the following lines flow until they have passed their bottoms. The layout thread
// alone uses the list; a pass starts with an empty one.
#pragma once
#include <climits>
#include <cstddef>
#include <vector>

#include "platform/live_registry.h"
#include "view/qor_rect.h"

// One placed float.
class CFloatRect : public platform::QorBlockTagged {
public:
    CFloatRect(const QorRect& rect, int side) : m_rect(rect), m_side(side) {}
    QorRect m_rect;
    int m_side = 0;  // 0 at the left, 1 at the right
};

class CFloatList : public platform::QorTagged {
public:
    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;
    // The gap kept between a float and what flows beside it.
    static constexpr int kGap = 10;

    // Appends a float; the lowest bottom follows it.
    void Add(const QorRect& rect, int side);
    // True when any float overlaps the rectangle; the rectangle moves, keeping its width, to
    // the right of every overlapping left float met in list order. The walk does not start
    // again after a move: who needs a free place calls again until the answer is false.
    // Overlap is a corner of either rectangle inside the other (left and top edges inside), so
    // a float crossing the rectangle in a plus shape is not found.
    bool PushRight(QorRect& rect) const;
    // The left edge less the gap of the nearest right float in the rectangle's band (the
    // rectangle reaching to the right without end, at least one pixel high); 0 when none.
    int RightEdgeInBand(const QorRect& rect) const;
    // Moves the first float whose rectangle equals rect down by amount; false when none does.
    bool ShiftDown(const QorRect& rect, int amount);

    // The largest bottom of the floats that hold the point (x, y), or y when none does: a
    // probe at x is inside a float on every row down to there.
    int BottomAt(int x, int y) const;

    int LowestBottom() const { return m_lowestBottom; }
    std::size_t Count() const { return m_floats.size(); }
    const CFloatRect& At(std::size_t i) const { return m_floats[i]; }
    // Deletes every float.
    void RemoveAll();

private:
    // The index of the first float that may reach down to y: every float before it ends above.
    std::size_t FirstReaching(int y) const;

    std::vector<CFloatRect> m_floats;
    // The largest bottom of the floats up to each index, so that the floats ending above a
    // rectangle are passed over without looking at each (floats come in the order of the page,
    // and most of them end above the line being laid out).
    std::vector<int> m_prefixBottom;
    int m_lowestBottom = 0;
};
