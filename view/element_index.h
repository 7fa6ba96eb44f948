// CElementIndex: the vertical extent of the laid-out elements in runs of consecutive elements,
// so that painting and hit testing find the elements of a band of the document without walking
// the whole list. A pass takes elements in as their lines are closed (their rectangles no longer
// move vertically); what the pass has placed after them is walked one by one.
//
// The layout writes it and the readers read it under the view's geometry lock.
#pragma once
#include <vector>

#include <cstddef>

#include "base/ptr_list.h"

class CElementIndex {
public:
    // Elements per run.
    static constexpr int kRunLength = 64;

    // Forgets every element (a new pass, a rewind, freed elements).
    void Reset();
    // Takes in the elements in list order after the last one taken, up to (not including) the
    // sequence number upTo. list is the pool's list.
    void TakeUpTo(const CQorPtrList* list, int upTo);
    int TakenCount() const { return m_taken; }
    // Forgets the elements from sequence number seq on, whose rectangles are about to change
    // (a line laid out again around a float, a table's cells); they are taken in again later.
    void ForgetFrom(const CQorPtrList* list, int seq);
    // The element numbered seq, taken in already, has changed its rectangle since (a table's
    // element gets its bottom once its rows, taken in as they were done, are all laid out): its
    // run is measured again.
    void Refresh(int seq);

    // Calls visit(node) in list order for the laid-out elements (sequence number below
    // laidOut, node not end) that may reach into the band: every element whose bottom is at
    // least lo and whose top is below hi is visited; some others may be.
    template <class Visit>
    void ForEachInBand(const CQorPtrList* list, int lo, int hi, int laidOut, POSITION end,
                       Visit visit) const;

private:
    struct Run {
        POSITION first;
        int firstSeq;
        int count;
        int minTop;
        int maxBottom;
        int prefixMaxBottom;  // the largest bottom of this run and all before it
        int suffixMinTop;     // the smallest top of this run and all after it
    };
    void CloseRun();
    // The extent of the run's elements, read from them.
    static void Measure(Run& run);
    // The first run whose elements may reach down to lo.
    std::size_t FirstRunFrom(int lo) const;

    std::vector<Run> m_runs;    // closed runs
    Run m_open{};               // the run being filled (count 0: none)
    POSITION m_last = nullptr;  // the node taken last
    int m_taken = 0;
};

// ---- template

template <class Visit>
void CElementIndex::ForEachInBand(const CQorPtrList* list, int lo, int hi, int laidOut,
                                  POSITION end, Visit visit) const {
    if (!list) return;
    auto walk = [&](POSITION n, int seq, int count) {
        // count < 0: to the end of what is laid out. false once the end is reached.
        for (int i = 0; n && n != end && seq < laidOut && (count < 0 || i < count);
             ++i, ++seq, n = n->next)
            visit(n);
        return n && n != end && seq < laidOut;
    };
    for (std::size_t r = FirstRunFrom(lo); r < m_runs.size(); ++r) {
        const Run& run = m_runs[r];
        // Every element of the closed runs from here on starts at or below the band's end.
        // The open run may still reach up into it (the text beside a table aligned left
        // follows the table's rows), and is walked below.
        if (run.suffixMinTop >= hi) break;
        if (run.maxBottom < lo || run.minTop >= hi) continue;
        if (!walk(run.first, run.firstSeq, run.count)) return;
    }
    // The open run and what has not been taken yet are walked one by one.
    const int covered = m_open.count > 0 ? m_open.firstSeq : m_taken;
    POSITION next =
        m_open.count > 0 ? m_open.first : (m_last ? m_last->next : list->GetHeadPosition());
    walk(next, covered, -1);
}
