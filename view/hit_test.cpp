// Hit testing over the laid-out elements of a view.
#include "view/hit_test.h"

int CHitTest::Run(const CElementPool& pool, QorPoint point) {
    m_hits.clear();
    const CQorPtrList* list = pool.List();
    if (!list) return 0;
    // Only the elements whose band holds the point's row can hold the point.
    pool.Index().ForEachInBand(list, point.y + 1, point.y + 1, pool.LaidOutCount(), nullptr,
                               [&](POSITION n) {
                                   const CLayoutElement* e = CElementPool::ElementAt(n);
                                   if (e && e->m_rect.Contains(point)) m_hits.push_back(n);
                               });
    return Count();
}

const CLayoutElement* CHitTest::LastLink() const {
    for (auto it = m_hits.rbegin(); it != m_hits.rend(); ++it) {
        const CLayoutElement* e = CElementPool::ElementAt(*it);
        if (e && e->m_props.IsLink()) return e;
    }
    return nullptr;
}

const CLayoutElement* CHitTest::LastImage() const {
    for (auto it = m_hits.rbegin(); it != m_hits.rend(); ++it) {
        const CLayoutElement* e = CElementPool::ElementAt(*it);
        if (e && e->m_props.IsImage()) return e;
    }
    return nullptr;
}
