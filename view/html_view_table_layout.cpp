// The table layout of the view core: sizes a table's columns, lays every cell's content out as a
// small page of its own, aligns the cells vertically in their rows, gives every cell-start
// element its cell's box, places the caption and enters aligned tables as floats.
//
// The table's lock is held only while the grid and the cells' nodes are read; a cell being laid
// out is marked in use instead (a cell replaced meanwhile is kept by its table), and the table
// itself is counted in use by the table list, so that no parse frees what the layout holds.
#include <algorithm>
#include <climits>
#include <vector>

#include "view/html_view_core.h"
#include "view/mul_div.h"

namespace {

// What the layout needs of one grid place, read under the table's lock.
struct CellPlace {
    CTableCell* cell = nullptr;
    POSITION first = nullptr;
    POSITION end = nullptr;
    int colSpan = 1;
    int rowSpan = 1;
    int align = 0;
    int valign = 0;
    bool spanned = false;
};

int SumOf(const std::vector<std::int32_t>& v, int from, int count) {
    long long sum = 0;
    const int last =
        std::min<long long>(static_cast<long long>(from) + count, static_cast<long long>(v.size()));
    for (int i = std::max(from, 0); i < last; ++i) sum += v[static_cast<std::size_t>(i)];
    return static_cast<int>(std::min<long long>(sum, INT_MAX / 4));
}

void Hide(CLayoutElement* e) {
    e->m_rect = QorRect{-100, -100, -100, -100};
}

bool IsHidden(const CLayoutElement* e) {
    return e->m_rect.top == -100 && e->m_rect.bottom == -100;
}

}  // namespace

bool CHtmlViewCore::AwaitParsed(int seq) {
    const IDocumentParser* parser = m_parser.get();
    if (parser && seq >= m_pool.LastComplete() - kParserLag) {
        if (m_geometry.owns_lock()) m_geometry.unlock();
        m_placedUnderLock = 0;
        while (!parser->IdleEvent().Wait(kParserWaitStepMs)) {
            if (m_evRestart.IsSet()) return false;
            if (seq < m_pool.LastComplete() - kParserLag) break;
        }
        HoldGeometry();
    }
    return !m_evRestart.IsSet();
}

CHtmlViewCore::TableResult CHtmlViewCore::LayoutTable(POSITION& node, PassState& s) {
    CLayoutElement* te = CElementPool::ElementAt(node);
    CHtmlTable* table = te ? m_tables.UseTableOf(te->m_props) : nullptr;
    if (!table) return TableResult::kNotTable;
    struct Release {
        CTableList& list;
        CHtmlTable* table;
        int& depth;
        ~Release() {
            list.Release(table);
            --depth;
        }
    } release{m_tables, table, m_tableDepth};
    ++m_tableDepth;

    ApplyLineMoves(s);
    HoldGeometry();
    const int width = m_passWidth;
    const int used = m_pool.UsedCount();
    const int entryY = s.y;
    // Printing scales the insets to the printer's pixels.
    auto scaled = [&](int v) { return m_printing ? MulDiv(v, m_printerResY, m_screenResY) : v; };

    // The table element and the caption stay hidden until they are placed.
    POSITION firstCellNode = nullptr;
    {
        auto lock = table->Lock();
        if (CTableCell* c = table->GetCell(0, 0)) firstCellNode = c->m_firstNode;
    }
    if (firstCellNode) {
        for (POSITION p = node; p && p != firstCellNode; p = p->next) {
            CLayoutElement* h = CElementPool::ElementAt(p);
            if (!h || h->m_seq >= used) break;
            Hide(h);
        }
    }

    // The area beside the floats, and the column widths in it.
    QorRect area{te->m_leftMargin, s.y, width - te->m_rightMargin, s.y + 1};
    PushRightOfFloats(area);
    const int right = LimitByRightFloat(area, width - te->m_rightMargin);
    const int avail = std::max(right - area.left, 0);

    int rows = 0;
    int columns = 0;
    int border = 0;
    int spacing = 0;
    int tableAlign = kTableAlignCenter;
    int tableWidth = 0;
    POSITION capFirst = nullptr;
    POSITION capLast = nullptr;
    int capAlign = 1;
    int capPlacement = kCaptionAbove;
    std::vector<std::int32_t> colWidth;
    // Each row as far as its last cell, one after the other (row r's places start at
    // rowStart[r]): a short row of a wide table costs no more.
    std::vector<CellPlace> grid;
    std::vector<std::size_t> rowStart;
    int hInset = 0;
    int vInset = 0;
    POSITION tableEnd = nullptr;
    {
        auto lock = table->Lock();
        tableEnd = table->m_endNode;
        // The width pass marks the nested tables in use through the view's table list.
        if (!table->m_view) table->m_view = this;
        border = std::max(table->m_border, 0);
        spacing = std::max(table->m_cellSpacing, 0);
        const int inset = spacing + std::max(table->m_cellPadding, 0);
        hInset = scaled(inset);
        vInset = scaled(inset);
        table->DistributeWidths(avail, hInset);
        rows = std::max(table->m_rows, 0);
        columns = std::max(table->m_columns, 0);
        tableAlign = table->m_align;
        tableWidth = table->m_tableWidth;
        capFirst = table->m_captionFirst;
        capLast = table->m_captionLast;
        capAlign = table->m_captionAlign;
        capPlacement = table->m_captionPlacement;
        colWidth.assign(table->m_colWidth.begin(), table->m_colWidth.end());
        colWidth.resize(static_cast<std::size_t>(columns), 0);
        rowStart.resize(static_cast<std::size_t>(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            rowStart[static_cast<std::size_t>(r)] = grid.size();
            int length = 0;
            for (int c = columns; c > 0 && length == 0; --c)
                if (table->GetCell(r, c - 1)) length = c;
            for (int c = 0; c < length; ++c) grid.push_back(CellPlace{table->GetCell(r, c)});
        }
        rowStart[static_cast<std::size_t>(rows)] = grid.size();
    }
    // A place read above may be replaced by the parser from here on; a cell marked in use
    // stays alive (in the spilled cells) until the table goes. The cells of a row are read and
    // marked together when the row begins, and let go when it is done.
    auto rowLength = [&](int r) {
        const auto row = static_cast<std::size_t>(r);
        return static_cast<int>(rowStart[row + 1] - rowStart[row]);
    };
    auto place = [&](int r, int c) -> CellPlace& {
        return grid[rowStart[static_cast<std::size_t>(r)] + static_cast<std::size_t>(c)];
    };
    auto hasContent = [](const CellPlace& p) {
        return p.cell && p.first && p.end && p.first != p.end;
    };
    // The in-use bytes are set, cleared and read only under the table's lock, which orders them.
    auto beginRow = [&](int r) {
        auto lock = table->Lock();
        for (int c = 0; c < rowLength(r); ++c) {
            CellPlace& p = place(r, c);
            CTableCell* cell = p.cell;
            if (!cell) continue;
            p.first = cell->m_firstNode;
            p.end = cell->m_endNode;
            p.colSpan = std::max(cell->m_colSpan, 1);
            p.rowSpan = std::max(cell->m_rowSpan, 1);
            p.align = cell->m_align;
            p.valign = cell->m_valign;
            p.spanned = cell->IsSpanned();
            cell->m_inUse.store(1, std::memory_order_relaxed);
        }
    };
    auto endRow = [&](int r) {
        auto lock = table->Lock();
        for (int c = 0; c < rowLength(r); ++c)
            if (CTableCell* cell = place(r, c).cell)
                cell->m_inUse.store(0, std::memory_order_relaxed);
    };
    // A stop lets go of the row's cells before the table.
    int rowInUse = -1;
    struct RowRelease {
        decltype(endRow)& release;
        int& row;
        ~RowRelease() {
            if (row >= 0) release(row);
        }
    } rowRelease{endRow, rowInUse};

    int x = area.left;
    switch (tableAlign) {
        case kTableAlignBleedLeft:
            x = 0;
            break;
        case kTableAlignLeft:
            x = area.left;
            break;
        case kTableAlignCenter:
            x = (avail - tableWidth) / 2 >= 1 ? area.left + (avail - tableWidth) / 2 : area.left;
            break;
        case kTableAlignRight:
            x = avail - tableWidth >= 1 ? area.left + (avail - tableWidth) : area.left;
            break;
        case kTableAlignBleedRight:
            x = width - tableWidth;
            break;
        default:
            x = 0;
            break;
    }
    m_rightExtent = std::max(m_rightExtent, x + tableWidth + 10);

    const bool caption = capFirst && capLast;
    int y = s.y;
    bool ok = true;
    auto awaitCaption = [&] {
        const CLayoutElement* ce = CElementPool::ElementAt(capLast);
        return !ce || AwaitParsed(ce->m_seq);
    };
    if (caption && capPlacement == kCaptionAbove) {
        if (!awaitCaption()) return TableResult::kRestart;
        ApplyRunMargins(capFirst, capLast, x, width - tableWidth - x, capAlign, true);
        y += LayoutRange(capFirst, capLast, x, y, &ok);
        HoldGeometry();
        if (!ok) return TableResult::kRestart;
    }

    te->m_rect.top = y;
    y += border + 2;
    const int y0 = y;
    te->m_rect.left = x;
    te->m_rect.right = x + tableWidth;
    const int x0 = x + border + 2;
    std::vector<std::int32_t> rowHeight(static_cast<std::size_t>(rows), 0);
    // A cell's box goes on its cell-start element once the heights of its rows are known. On
    // screen the box of a cell within one row is set as soon as the row is done, while its
    // elements are still at hand; the others (and all of them when printing, where a row's top
    // depends on the next row's place) wait for the end of the table.
    auto boxNow = [&](const CellPlace& p) { return !m_printing && (p.spanned || p.rowSpan == 1); };
    auto setBoxes = [&](int j, int rowTop, bool rowDone) {
        int cx = x0;
        for (int i = 0; i < rowLength(j); ++i) {
            const CellPlace& p = place(j, i);
            const int cw = colWidth[static_cast<std::size_t>(i)];
            if (!p.cell || !p.first || boxNow(p) != rowDone) {
                cx += cw;
                continue;
            }
            const int bh = p.spanned ? 0 : SumOf(rowHeight, j, p.rowSpan);
            const int bw = p.spanned ? 0 : SumOf(colWidth, i, p.colSpan);
            if (CLayoutElement* cs = CElementPool::ElementAt(p.first->next)) {
                if (cs->m_seq < used)
                    cs->m_rect = QorRect{cx + spacing, rowTop + spacing, cx + bw - spacing,
                                         rowTop + bh - spacing};
            }
            cx += cw;
        }
    };

    // A table the parser has closed and gone past (or a parser that is done) needs no wait for
    // any of its rows.
    const CLayoutElement* endElement = CElementPool::ElementAt(tableEnd);
    const bool parsed = endElement && endElement->m_seq < used &&
                        (endElement->m_seq < m_pool.LastComplete() - kParserLag || !m_parser ||
                         m_parser->IdleEvent().IsSet());
    // On screen the painting index takes a table's rows in as they are done, while their
    // elements are at hand, where it would otherwise walk the whole table cold after it: only
    // for a table in no other (a nested one's rows move with the cell around it) whose start the
    // index has reached (nothing before it may still move, as words on the table's line or a
    // figure whose caption holds the table would), and only up to the first row with a cell
    // that spans rows (whose box is set at the end). The table element's bottom is set at the
    // end, and its run measured again then; a caption placed below is laid out at the end,
    // which makes the index forget and take in again from it.
    bool indexRows = m_tableDepth == 1 && m_rangeDepth == 0 && !m_printing && !m_nestedRelayout &&
                     m_pool.Index().TakenCount() == te->m_seq;
    bool rowsIndexed = false;
    auto indexRow = [&](int j) {
        int rowEnd = -1;
        for (int i = 0; i < rowLength(j) && indexRows; ++i) {
            const CellPlace& p = place(j, i);
            if (!p.cell) continue;
            if (!p.spanned && p.rowSpan > 1) indexRows = false;
            if (const CLayoutElement* ee = CElementPool::ElementAt(p.end))
                rowEnd = std::max(rowEnd, ee->m_seq);
        }
        // The last cell's end may be the next cell's first element: it is not taken.
        if (!indexRows || rowEnd < 0 || rowEnd >= used) return;
        HoldGeometry();
        m_pool.Index().TakeUpTo(m_pool.List(), rowEnd);
        rowsIndexed = true;
    };
    for (int j = 0; j < rows; ++j) {
        int cx = x0;
        beginRow(j);
        rowInUse = j;
        // The margins of a cell are set over its whole content before it is laid out: the
        // parser must have finished writing it (the last cell of an open row may not be).
        int rowEnd = -1;
        for (int i = 0; i < rowLength(j) && !parsed; ++i)
            if (const CLayoutElement* ee = CElementPool::ElementAt(place(j, i).end))
                rowEnd = std::max(rowEnd, ee->m_seq);
        if (rowEnd >= 0 && !AwaitParsed(rowEnd)) return TableResult::kRestart;
        for (int i = 0; i < rowLength(j); ++i) {
            if (m_evRestart.IsSet()) return TableResult::kRestart;
            CellPlace& p = place(j, i);
            if (!hasContent(p)) {
                cx += colWidth[static_cast<std::size_t>(i)];
                continue;
            }
            const int spanned = SumOf(colWidth, i, p.colSpan);
            ApplyRunMargins(p.first, p.end, cx + hInset, width + hInset - cx - spanned, p.align,
                            true);
            const int pagesBefore = m_pageCount;
            LayoutRange(p.first, p.end, cx + hInset, y + vInset, &ok, false);
            HoldGeometry();
            if (ok && m_printing && !m_nestedRelayout && m_pageCount > pagesBefore) {
                // The cell crossed a page break: it starts again at the next page's top and
                // stays there, however tall it is.
                m_pageCount = pagesBefore + 1;
                if (static_cast<int>(m_pageBreaks.size()) <= m_pageCount)
                    m_pageBreaks.resize(static_cast<std::size_t>(m_pageCount) + 1);
                m_pageBreaks[static_cast<std::size_t>(pagesBefore)] = p.first;
                y = TopMargin();
                const bool nested = m_nestedRelayout;
                m_nestedRelayout = true;
                LayoutRange(p.first, p.end, cx + hInset, y + vInset, &ok, false);
                m_nestedRelayout = nested;
                HoldGeometry();
            }
            if (!ok || m_evRestart.IsSet()) return TableResult::kRestart;
            int needed = 0;
            if (const CLayoutElement* ee = CElementPool::ElementAt(p.end)) {
                int top = ee->m_rect.bottom - ee->m_height;
                if (const CParaStyle* para = ee->m_props.ParaStyle())
                    top -= para->m_spaceAbove + para->m_spaceBelow;
                needed = top - y + vInset;
            }
            const int share = std::max(needed, 0) / p.rowSpan;
            for (int k = 0; k < p.rowSpan && j + k < rows; ++k) {
                std::int32_t& h = rowHeight[static_cast<std::size_t>(j + k)];
                h = std::max(h, share);
            }
            cx += colWidth[static_cast<std::size_t>(i)];
        }

        // Cells lower in their row: their content moves down as laid out.
        cx = x0;
        for (int i = 0; i < rowLength(j); ++i) {
            CellPlace& p = place(j, i);
            const int cw = colWidth[static_cast<std::size_t>(i)];
            if (!hasContent(p) || p.valign == kCellValignTop) {
                cx += cw;
                continue;
            }
            POSITION lastNode = p.end ? p.end->prev : nullptr;
            const CLayoutElement* le = CElementPool::ElementAt(lastNode);
            const int top = y + vInset;
            const int h = le ? le->m_rect.bottom - top : 0;
            const int box = SumOf(rowHeight, j, p.rowSpan);
            int dy = box - 2 * vInset - h;
            if (p.valign == kCellValignMiddle) dy /= 2;
            if (dy > 0 && lastNode) {
                for (POSITION q = p.first; q; q = q->next) {
                    CLayoutElement* m = CElementPool::ElementAt(q);
                    if (!m || m->m_seq >= used) break;
                    if (!IsHidden(m)) {
                        if (m_floats->Count() > 0) m_floats->ShiftDown(m->m_rect, dy);
                        m->m_rect.Offset(0, dy);
                    }
                    if (q == lastNode) break;
                }
            }
            cx += cw;
        }
        setBoxes(j, y, true);
        if (indexRows) indexRow(j);
        endRow(j);
        rowInUse = -1;
        y += rowHeight[static_cast<std::size_t>(j)];
    }

    // The cells' boxes on their cell-start elements, placeholders included (those of the rows
    // done above already have theirs).
    int rowTop = y0;
    for (int j = 0; j < rows; ++j) {
        setBoxes(j, rowTop, false);
        rowTop += rowHeight[static_cast<std::size_t>(j)];
        if (m_printing && j + 1 < rows && rowLength(j + 1) > 0) {
            const CellPlace& next = place(j + 1, 0);
            const CLayoutElement* cs =
                next.first ? CElementPool::ElementAt(next.first->next) : nullptr;
            if (cs && cs->m_rect.top < rowTop) rowTop = TopMargin();
        }
    }

    y += border;
    te->m_rect.bottom = y;
    if (rowsIndexed) {
        HoldGeometry();
        m_pool.Index().Refresh(te->m_seq);
    }

    if (caption && capPlacement == kCaptionBelow) {
        if (!awaitCaption()) return TableResult::kRestart;
        ApplyRunMargins(capFirst, capLast, x0, width - tableWidth - x0, capAlign, true);
        y += LayoutRange(capFirst, capLast, x0, y, &ok);
        HoldGeometry();
        if (!ok) return TableResult::kRestart;
    }

    const bool floats = tableAlign == kTableAlignBleedLeft || tableAlign == kTableAlignLeft ||
                        tableAlign == kTableAlignRight || tableAlign == kTableAlignBleedRight;
    if (floats) {
        QorRect fr{te->m_rect.left, entryY, te->m_rect.right, y};
        // Entered once per pass: a line laid out again around a float meets the table again.
        if (!m_nestedFloat && !m_nestedRelayout) {
            if (tableAlign == kTableAlignLeft) {
                PushRightOfFloats(fr);
            } else if (tableAlign == kTableAlignRight) {
                const int r = LimitByRightFloat(fr, width - te->m_rightMargin);
                if (r != 0) {
                    const int w = fr.Width();
                    fr.right = r;
                    fr.left = r - w;
                }
            }
            m_floats->Add(fr, tableAlign == kTableAlignBleedLeft || tableAlign == kTableAlignLeft
                                  ? CFloatList::kLeft
                                  : CFloatList::kRight);
        }
        y = y0;
    }

    POSITION endNode = nullptr;
    {
        auto lock = table->Lock();
        endNode = table->m_endNode;
    }
    const CLayoutElement* ee = CElementPool::ElementAt(endNode);
    s.y = y;
    s.x = te->m_rect.right;
    s.lineAscent = 0;
    s.linePlaced = 0;
    if (!ee || ee->m_seq >= used || ee->m_seq < te->m_seq) {
        // The parser has not closed the table yet: the pass ends here for now.
        node = nullptr;
        return TableResult::kOpen;
    }
    node = endNode;
    s.lineStart = endNode;
    return TableResult::kDone;
}
