// CHitTest: which laid-out elements of the view lie under a point, and which of them is a link
// or an image. Only the elements the layout has placed count: records past the laid-out count
// are spare ones of an earlier, longer document, or not placed yet.
#pragma once
#include <string>
#include <vector>

#include "view/element_pool.h"
#include "view/qor_rect.h"

class CHitTest {
public:
    // Empties the hit list, then appends in list order the node of every laid-out element whose
    // rectangle holds the point (document coordinates; left and top edges inside, right and
    // bottom outside). Returns the number of hits. The caller holds the geometry lock.
    int Run(const CElementPool& pool, QorPoint point);
    void Clear() { m_hits.clear(); }
    const std::vector<POSITION>& Hits() const { return m_hits; }
    int Count() const { return static_cast<int>(m_hits.size()); }

    // The last hit that is a link, and the last that is an image; null when there is none.
    const CLayoutElement* LastLink() const;
    const CLayoutElement* LastImage() const;

    // An element a click follows: a link with a non-empty target.
    static bool IsFollowableLink(const CLayoutElement& e) {
        return e.m_props.IsLink() && !e.m_props.LinkTarget().empty();
    }

private:
    std::vector<POSITION> m_hits;
};
