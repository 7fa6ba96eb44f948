// The vertical index of the laid-out elements.
#include "view/element_index.h"

#include <algorithm>

#include "view/element_pool.h"

void CElementIndex::Reset() {
    m_runs.clear();
    m_open = Run{};
    m_last = nullptr;
    m_taken = 0;
}

void CElementIndex::TakeUpTo(const CQorPtrList* list, int upTo) {
    if (!list) return;
    while (m_taken < upTo) {
        POSITION n = m_last ? m_last->next : list->GetHeadPosition();
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) return;
        if (m_open.count == 0) {
            m_open.first = n;
            m_open.firstSeq = m_taken;
            m_open.minTop = e->m_rect.top;
            m_open.maxBottom = e->m_rect.bottom;
        } else {
            m_open.minTop = std::min(m_open.minTop, e->m_rect.top);
            m_open.maxBottom = std::max(m_open.maxBottom, e->m_rect.bottom);
        }
        ++m_open.count;
        m_last = n;
        ++m_taken;
        if (m_open.count == kRunLength) CloseRun();
    }
}

void CElementIndex::ForgetFrom(const CQorPtrList* list, int seq) {
    if (seq >= m_taken) return;
    if (seq < 0) seq = 0;
    // The open run and the closed runs reaching to seq go; the runs before them stay, and the
    // elements between their end and seq are taken in again. (The smallest tops kept for the
    // runs that stay may be lower than theirs now, which only makes a band visit a few more.)
    m_open = Run{};
    while (!m_runs.empty() && m_runs.back().firstSeq + m_runs.back().count > seq) m_runs.pop_back();
    m_last = nullptr;
    m_taken = 0;
    if (!m_runs.empty()) {
        const Run& r = m_runs.back();
        POSITION n = r.first;
        for (int i = 1; i < r.count && n; ++i) n = n->next;
        m_last = n;
        m_taken = r.firstSeq + r.count;
    }
    TakeUpTo(list, seq);
}

void CElementIndex::Measure(Run& run) {
    POSITION n = run.first;
    bool any = false;
    for (int i = 0; i < run.count && n; ++i, n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) break;
        run.minTop = any ? std::min(run.minTop, e->m_rect.top) : e->m_rect.top;
        run.maxBottom = any ? std::max(run.maxBottom, e->m_rect.bottom) : e->m_rect.bottom;
        any = true;
    }
}

void CElementIndex::Refresh(int seq) {
    if (seq < 0 || seq >= m_taken) return;
    if (m_open.count > 0 && seq >= m_open.firstSeq) {
        Measure(m_open);
        return;
    }
    auto it = std::partition_point(m_runs.begin(), m_runs.end(),
                                   [seq](const Run& r) { return r.firstSeq + r.count <= seq; });
    if (it == m_runs.end()) return;
    Measure(*it);
    const auto k = static_cast<std::size_t>(it - m_runs.begin());
    // The largest bottoms from here on and the smallest tops up to here, as far as they change.
    for (std::size_t i = k; i < m_runs.size(); ++i) {
        const int before = i > 0 ? m_runs[i - 1].prefixMaxBottom : m_runs[i].maxBottom;
        const int value = std::max(before, m_runs[i].maxBottom);
        if (i > k && value == m_runs[i].prefixMaxBottom) break;
        m_runs[i].prefixMaxBottom = value;
    }
    for (std::size_t i = k + 1; i-- > 0;) {
        const int after = i + 1 < m_runs.size() ? m_runs[i + 1].suffixMinTop : m_runs[i].minTop;
        const int value = std::min(after, m_runs[i].minTop);
        if (i < k && value == m_runs[i].suffixMinTop) break;
        m_runs[i].suffixMinTop = value;
    }
}

void CElementIndex::CloseRun() {
    Run run = m_open;
    run.prefixMaxBottom =
        m_runs.empty() ? run.maxBottom : std::max(m_runs.back().prefixMaxBottom, run.maxBottom);
    run.suffixMinTop = run.minTop;
    // Runs before this one may have had their smallest top only so far. In an ordinary flow
    // each run starts below the one before, and this stops at once.
    for (auto it = m_runs.rbegin(); it != m_runs.rend() && it->suffixMinTop > run.minTop; ++it)
        it->suffixMinTop = run.minTop;
    m_runs.push_back(run);
    m_open = Run{};
}

std::size_t CElementIndex::FirstRunFrom(int lo) const {
    // prefixMaxBottom never falls from run to run: the runs before the first one that reaches
    // lo lie wholly above the band.
    auto it = std::partition_point(m_runs.begin(), m_runs.end(),
                                   [lo](const Run& r) { return r.prefixMaxBottom < lo; });
    return static_cast<std::size_t>(it - m_runs.begin());
}
