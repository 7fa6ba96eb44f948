// The column widths of a table from its cells' content: the smallest width of each cell (its
// widest item) and its largest (its content on one line), gathered per column and spread over
// the spanned columns, then the widths the columns get in the width available.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "view/html_table.h"
#include "view/html_view_core.h"
#include "view/rule_info.h"
#include "view/tab_record.h"

namespace {

// Widths are kept well inside 32 bits so that sums of many columns cannot overflow.
constexpr long long kMaxWidth = INT_MAX / 64;

std::int32_t ClampWidth(long long w) {
    return static_cast<std::int32_t>(std::clamp<long long>(w, 0, kMaxWidth));
}

// What a rule asks of its cell: its own width in pixels; a share of the line asks nothing, as the
// layout gives it that share of the cell (the width the layout left on the element would widen
// the cell, and the rule with it, on every pass).
long long RuleWidth(const CLayoutElement& e) {
    const CElementObject* object = e.m_props.Object();
    const auto* rule =
        platform::TagCheck(object) ? dynamic_cast<const CRuleInfo*>(object) : nullptr;
    if (!rule) return e.m_width;
    return rule->m_percent ? 0 : std::max(rule->m_width, 0);
}

// What a stop asks of its cell. In a cell aligned right the stop is a right stop too (the cell's
// run gives its elements the cell's alignment) and reaches to the cell's right edge, so the width
// the layout left on it would widen the cell on every pass: it asks one pixel, the least room
// for which the layout moves the text after it back to end at the stop (text as wide as the
// stop's room would start at the stop and break the line). Any other stop keeps the width it
// was placed with (its INDENT, up to the stop it lines up under, or, in a centred cell, up to
// the middle of the page, which settles within a few passes).
long long TabWidth(const CLayoutElement& e, int cellAlign) {
    if (cellAlign != kAlignRight) return e.m_width;
    const CElementObject* object = e.m_props.Object();
    const auto* tab =
        platform::TagCheck(object) ? dynamic_cast<const CTabRecord*>(object) : nullptr;
    return tab && tab->m_target ? e.m_width : 1;
}

}  // namespace

void CHtmlTable::ComputeColumnWidths(int available, int inset) {
    const long long a = std::max(available, 0);
    const long long b2 = 2LL * std::max(inset, 0);
    const int columns = std::max(m_columns, 0);
    // Within a pass the widths of a closed table's elements stay as they are.
    const int pass = s_keepWidthsWithinPass && m_view && m_endNode ? m_view->PassesStarted() : 0;
    if (pass != 0 && m_widthsPass == pass && m_widthsInset == inset &&
        (!m_widthsUseAvailable || m_widthsAvailable == a) &&
        m_colMin.size() == static_cast<std::size_t>(columns))
        return;
    // Whether the widths depend on the available width, and whether they may be kept at all:
    // not when the layout itself sets widths inside (tab stops) or a part was left out.
    bool useAvailable = false;
    bool keep = pass != 0;
    m_colMin.assign(static_cast<std::size_t>(columns), 0);
    m_colMax.assign(static_cast<std::size_t>(columns), 0);
    if (m_colWidth.size() != m_colMin.size()) m_colWidth.resize(m_colMin.size(), 0);

    // Every cell once: its own widths, and an entry per (span, column) for step two.
    struct Entry {
        int span;
        int column;
        std::int32_t min;
        std::int32_t max;
    };
    std::vector<Entry> entries;
    // Nested tables are marked in use through the view's list (a table of no view's list is one
    // of the tests' own).
    CTableList* list = m_view ? &m_view->Tables() : nullptr;
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            CTableCell* cell = GetCell(r, c);
            if (!cell || !cell->m_firstNode || !cell->m_endNode) continue;
            long long mn = 0;
            long long mx = 0;
            if (cell->m_width != 0) {
                const long long w = std::max(cell->m_width, 0);
                const bool percent = cell->m_widthUnit == kCellUnitPercent;
                useAvailable = useAvailable || percent;
                mn = mx = (percent ? a * w / 100 : w) + b2;
            } else {
                long long widest = 0;
                long long sum = 0;
                for (POSITION n = cell->m_firstNode; n && n != cell->m_endNode; n = n->next) {
                    const CLayoutElement* e = CElementPool::ElementAt(n);
                    if (!e) {
                        keep = false;
                        break;
                    }
                    // A stop's width is set by the layout from where the stop lies.
                    if (e->m_props.IsTab()) keep = false;
                    // Only a table element's object is looked at: the others' attributes stay
                    // out of the cache.
                    CHtmlTable* nested = nullptr;
                    if (e->m_props.IsTable())
                        nested = list ? list->UseTableOf(e->m_props) : TableOf(e->m_props);
                    if (nested == this) {
                        if (list) list->Release(nested);
                        nested = nullptr;
                    }
                    if (nested) {
                        // The nested table is sized here; it counts as one item of its
                        // smallest width, and its largest goes on the line.
                        POSITION after = nullptr;
                        {
                            auto lock = nested->Lock();
                            if (!nested->m_view) nested->m_view = m_view;
                            nested->DistributeWidths(available, inset);
                            widest = std::max<long long>(widest, nested->m_totalMin);
                            sum += nested->m_totalMax;
                            after = nested->m_endNode;
                            // What the nested table's widths were made of holds for these.
                            if (nested->m_widthsPass != pass) keep = false;
                            useAvailable = useAvailable || nested->m_widthsUseAvailable;
                        }
                        if (list) list->Release(nested);
                        // A nested table still open ends the cell's content for now.
                        if (!after) {
                            keep = false;
                            break;
                        }
                        n = after;
                        if (n == cell->m_endNode) break;
                        continue;
                    }
                    const long long w = e->m_props.IsRule()  ? RuleWidth(*e)
                                        : e->m_props.IsTab() ? TabWidth(*e, cell->m_align)
                                                             : e->m_width;
                    widest = std::max<long long>(widest, w);
                    sum += w;
                }
                mn = b2 + widest;
                mx = b2 + sum;
            }
            cell->m_minWidth = ClampWidth(mn);
            cell->m_maxWidth = ClampWidth(mx);
            const int span = std::max(cell->m_colSpan, 1);
            if (span == 1) {
                // The single-column cells come first and leave each column their largest
                // widths: no entry to sort.
                const std::size_t sc = static_cast<std::size_t>(c);
                m_colMin[sc] = std::max(m_colMin[sc], cell->m_minWidth);
                m_colMax[sc] = std::max(m_colMax[sc], cell->m_maxWidth);
                continue;
            }
            entries.push_back(Entry{span, c, cell->m_minWidth, cell->m_maxWidth});
        }
    }

    // Then the longer spans from short to long, columns from left to right; each (span, column)
    // pair takes the largest widths of its cells. Pairs without cells change nothing.
    std::sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) {
        return l.span != r.span ? l.span < r.span : l.column < r.column;
    });
    for (std::size_t k = 0; k < entries.size();) {
        const int span = entries[k].span;
        const int j = entries[k].column;
        std::int32_t m = 0;
        std::int32_t mm = 0;
        for (; k < entries.size() && entries[k].span == span && entries[k].column == j; ++k) {
            m = std::max(m, entries[k].min);
            mm = std::max(mm, entries[k].max);
        }
        const std::size_t sj = static_cast<std::size_t>(j);
        if (m_colMin[sj] == 0) m_colMin[sj] = m;
        if (m_colMax[sj] == 0) m_colMax[sj] = mm;
        const int last = std::min(j + span, columns);
        long long sumMin = 0;
        long long sumMax = 0;
        for (int c = j; c < last; ++c) {
            sumMin += m_colMin[static_cast<std::size_t>(c)];
            sumMax += m_colMax[static_cast<std::size_t>(c)];
        }
        const long long growMin = sumMin < m ? (m - sumMin) / span : 0;
        const long long growMax = sumMax < mm ? (mm - sumMax) / span : 0;
        for (int c = j; c < last; ++c) {
            const std::size_t sc = static_cast<std::size_t>(c);
            m_colMin[sc] = ClampWidth(m_colMin[sc] + growMin);
            m_colMax[sc] = ClampWidth(m_colMax[sc] + growMax);
        }
    }

    long long totalMin = 0;
    long long totalMax = 0;
    for (int c = 0; c < columns; ++c) {
        totalMin += m_colMin[static_cast<std::size_t>(c)];
        totalMax += m_colMax[static_cast<std::size_t>(c)];
    }
    m_totalMin = ClampWidth(totalMin);
    m_totalMax = ClampWidth(totalMax);
    m_widthsPass = keep ? pass : 0;
    m_widthsInset = inset;
    m_widthsAvailable = static_cast<int>(a);
    m_widthsUseAvailable = useAvailable;
}

void CHtmlTable::DistributeWidths(int available, int inset) {
    available = std::max(available, 0);
    ComputeColumnWidths(available, inset);
    const int columns = std::max(m_columns, 0);
    long long target = available;
    if (m_width > 0) {
        target = m_widthPercent
                     ? static_cast<long long>(static_cast<double>(available) * m_width / 100.0)
                     : m_width;
    }
    long long sum = 0;
    for (int c = 0; c < columns; ++c) {
        const std::size_t sc = static_cast<std::size_t>(c);
        const long long mn = m_colMin[sc];
        const long long mx = m_colMax[sc];
        long long w;
        if (m_totalMax < target) {
            w = mx;
        } else if (m_totalMin > target) {
            w = mn;
        } else if (m_totalMax == m_totalMin) {
            w = mn;
        } else {
            w = mn + static_cast<long long>(static_cast<double>(mx - mn) *
                                            static_cast<double>(target - m_totalMin) /
                                            static_cast<double>(m_totalMax - m_totalMin));
        }
        m_colWidth[sc] = ClampWidth(w);
        sum += m_colWidth[sc];
    }
    if (m_width > 0 && sum < target && columns > 0) {
        const long long grow = (target - sum) / columns;
        for (int c = 0; c < columns; ++c) {
            const std::size_t sc = static_cast<std::size_t>(c);
            m_colWidth[sc] = ClampWidth(m_colWidth[sc] + grow);
        }
        sum = target;
    }
    m_tableWidth = ClampWidth(sum + 2LL * std::max(m_border, 0) + 2);
}
