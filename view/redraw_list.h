// The redraw list of a view: where each visible element was drawn in the last paint, so that
// after a layout pass only the areas that changed are repainted. Painting fills it on the UI
// thread; the layout thread asks it what to invalidate; an image decoder marks elements whose
// pixels changed. A mutex keeps these apart.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/ptr_list.h"
#include "platform/live_registry.h"
#include "view/layout_element.h"

class CRedrawList : public platform::QorTagged {
public:
    struct Record {
        std::uint16_t tag = platform::kQorTag;
        QorRect rect;
        POSITION node = nullptr;
        std::uint8_t drawn = 0;
    };

    // What InvalidateChanged needs of its view.
    struct ViewHooks {
        // Lets the link frames add the areas of their frames that changed (may be empty).
        std::function<void(QorRect& unionRect)> unionLinkFrames;
        // Invalidates a rectangle of the client area, with erasing (may be empty).
        std::function<void(const QorRect& clientRect)> invalidate;
    };

    // Starts a paint: the visible area (document coordinates) and the clip rectangle.
    void Begin(const QorRect& visible, const QorRect& clip, POSITION first, POSITION end);
    // Records an element about to be painted (or skipped because it lies outside the clip).
    void Add(POSITION node);
    // Sets the drawn flag of the node's record; unknown nodes are ignored.
    void MarkElement(POSITION node, int value);
    // Drawn flag 0 for the records beyond the used ones.
    void ClearRest();
    // After a layout pass: invalidates what moved or was not drawn, and the band below the
    // lowest drawn element. Returns 0 when the union was empty, else 1.
    int InvalidateChanged(int laidOutCount, QorPoint scroll, const ViewHooks& hooks);
    void Reset();

    int UsedCount() const;
    int AllocatedCount() const;
    int LowestBottom() const;
    int LastInvalidatedLaidOut() const;
    // A copy of the record of the used index (for tests and diagnostics).
    Record RecordAt(int index) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    int m_lowestBottom = 0;
    QorRect m_visible;
    QorRect m_clip;
    POSITION m_first = nullptr;
    POSITION m_end = nullptr;
    int m_last = -1;  // index of the record touched last
    int m_used = 0;
    int m_lastLaidOut = 0;
};
