// The 3-D link frames of a view: one area per link of the document, opened and closed by the
// parser at the link's first and last element, outlined by the layout pass from the laid-out
// elements and drawn before the elements by the paint.
//
// Threads: the parser thread opens and closes areas, the layout thread computes the outlines and
// asks which frames moved, the UI thread draws. One mutex keeps them apart, so a computation
// never hides areas by resetting the count the parser takes its next record by.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ptr_list.h"
#include "platform/live_registry.h"
#include "view/painter.h"
#include "view/qor_rect.h"

// A document has an area per link, millions in a long one: they live in the blocks of their
// frames and are never listed one by one in the live-object registry.
class CLinkArea : public platform::QorBlockTagged {
public:
    static constexpr int kRaised = 2;
    static constexpr int kSunken = 3;
    static constexpr std::int64_t kNoFill = -1;
    // Flag bits.
    static constexpr std::uint32_t kHasRect = 2;
    // The outline was given by hand (overlay areas); the computation leaves it alone.
    static constexpr std::uint32_t kSetByHand = 4;

    bool HasRect() const { return (m_flags & kHasRect) != 0; }
    void SetHasRect(bool on) {
        if (on)
            m_flags |= kHasRect;
        else
            m_flags &= ~kHasRect;
    }
    // The outline's bounds now: left P5.x, top P1.y, right P1.x, bottom P5.y.
    QorRect Bounds() const { return QorRect{m_pts[5].x, m_pts[1].y, m_pts[1].x, m_pts[5].y}; }

    POSITION m_start = nullptr;
    POSITION m_end = nullptr;  // null while the link is open
    int m_depth = 0;
    // The closed polygon P0 ... P7, P0.
    QorPoint m_pts[8];
    // The bounds when the frame was last drawn.
    QorRect m_drawn;
    int m_style = kRaised;
    std::int64_t m_colour = kNoFill;
    bool m_invert = false;
    std::uint32_t m_flags = 0;
};

class CLinkFrames : public platform::QorTagged {
public:
    static constexpr ColorRef kDarkGrey = 8421504;
    static constexpr ColorRef kLightGrey = 12632256;

    CLinkFrames() = default;
    CLinkFrames(const CLinkFrames&) = delete;
    CLinkFrames& operator=(const CLinkFrames&) = delete;

    // Every area in use forgets its nodes and flags; none in use, depth 0 (the pool's rewind).
    void Reset();
    // Parser: opens an area at the node (the link's first element) one level deeper than the
    // current depth and makes it current. Fill colour none.
    void BeginArea(POSITION node, int style, bool invert);
    // Parser: the fill colour of the current area (nothing without one).
    void SetAreaColor(ColorRef colour);
    // Parser: closes the current area at the node (the link's last element) and makes the
    // innermost area that is still open current, so that a link around a nested one goes on.
    void EndArea(POSITION node);

    // Layout: the outlines of the closed areas whose last element is among the first laidOut
    // elements of the pool (the others have no rectangles of this pass yet).
    void ComputeRects(int laidOut);
    // UI: the frames that reach into the clip rectangle vertically, before the elements.
    void Draw(Painter& painter, const QorRect& clip);
    // Layout: extends the union by the old and the new bounds of every frame that moved and
    // reaches into the visible area vertically. True when it extended anything.
    bool UnionChanged(QorRect& unionRect, const QorRect& visible);

    // Snapshots for hit testing, tests and diagnostics.
    int UsedCount() const;
    int Depth() const;
    // The index of the current area, -1 for none.
    int CurrentIndex() const;
    // A copy of the area of the used index (a default area when out of range).
    CLinkArea AreaAt(int index) const;

private:
    static constexpr int kBlockAreas = 1024;
    void Outline(CLinkArea& area);
    CLinkArea& Area(int index) { return m_blocks[index / kBlockAreas][index % kBlockAreas]; }
    const CLinkArea& Area(int index) const {
        return m_blocks[index / kBlockAreas][index % kBlockAreas];
    }

    mutable std::mutex m_mutex;
    // The records, made a block at a time and kept for the life of the frames.
    std::vector<std::unique_ptr<CLinkArea[]>> m_blocks;
    // The indices of the open areas, innermost last; the current area is the last of them.
    std::vector<int> m_open;
    int m_used = 0;
    // Where the frames lie, as the last computation left them: for the first m_outlined areas
    // the largest bottom of an area and all before it, and the smallest top of an area and all
    // after it (of the areas that have a rectangle), so that a paint finds its frames without
    // walking the document's.
    std::vector<int> m_bottomsUpTo;
    std::vector<int> m_topsFrom;
    int m_outlined = 0;
};
