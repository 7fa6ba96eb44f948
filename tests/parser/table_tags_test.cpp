// The table tags: the tables and cells they build (rows opened implicitly, spans and their
// placeholders, fillers of short rows, the COLSPEC tokens, row defaults against TH), the
// table's attributes and their bounds, captions, nesting and its limit, the end of the document,
// the purge at the next parse, and input that asks for huge spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/format_stack.h"
#include "parser_test_access.h"
#include "view/html_table.h"

using parser_test::SyncParse;
using Access = CHtmlParserTestAccess;

namespace {

CHtmlTable* TableOf(SyncParse& parse, int index = 0) {
    return parse.Host().m_tables.GetAt(index);
}

// The words between a cell's first and end node, joined.
std::string CellText(const CTableCell* cell) {
    std::string out;
    if (!cell) return "<none>";
    for (POSITION n = cell->m_firstNode; n && n != cell->m_endNode; n = n->next)
        out += CElementPool::ElementAt(n)->m_props.m_text.str();
    return out;
}

// The grid as text, row by row: "text" for a cell, "~" for a placeholder (spanned), "+" for a
// filler (no text, not spanned), "." for an empty place.
std::vector<std::string> Grid(const CHtmlTable& t) {
    std::vector<std::string> rows;
    std::unique_lock<std::mutex> lock = t.Lock();
    for (int r = 0; r < t.m_rows; ++r) {
        std::string line;
        for (int c = 0; c < t.m_columns; ++c) {
            if (c) line += "|";
            const CTableCell* cell = t.GetCell(r, c);
            if (!cell)
                line += ".";
            else if (cell->IsSpanned())
                line += "~";
            else if (CellText(cell).empty())
                line += "+";
            else
                line += CellText(cell);
        }
        rows.push_back(line);
    }
    return rows;
}

// The elements the parse handed out, in order.
std::vector<const CLayoutElement*> Elements(SyncParse& parse) {
    std::vector<const CLayoutElement*> out;
    int n = parse.Host().m_pool.UsedCount();
    for (POSITION p = parse.Host().m_pool.List()->GetHeadPosition(); p && n > 0; p = p->next, --n)
        out.push_back(CElementPool::ElementAt(p));
    return out;
}

// The first element whose text is the word.
const CLayoutElement* Word(SyncParse& parse, const std::string& word) {
    for (const CLayoutElement* e : Elements(parse)) {
        std::string t = e->m_props.m_text.str();
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (t == word) return e;
    }
    return nullptr;
}

TEST(TableTagsTest, CellsRowsAndSpansLandInTheirPlaces) {
    struct Case {
        std::string html;
        std::vector<std::string> grid;
    };
    const std::vector<Case> cases = {
        // A TD right after TABLE opens row 1.
        {"<table><td>a<td>b</table>", {"a|b"}},
        {"<table><tr><td>a b<td>c<tr><td>d<td>e</table>", {"a b|c", "d|e"}},
        // Short rows are completed with fillers; the first row is as long as it was.
        {"<table><tr><td>a<td>b<td>c<tr><td>d</table>", {"a|b|c", "d|+|+"}},
        // A row longer than those before it: the earlier rows are not filled afterwards.
        {"<table><tr><td>a<tr><td>b<td>c</table>", {"a|.", "b|c"}},
        // COLSPAN=3 ROWSPAN=2: placeholders right of it and below it; the next cell of the row
        // is in the fourth column, and the next row's cell goes past the placeholders.
        {"<table><tr><td colspan=3 rowspan=2>a<td>b<tr><td>c</table>", {"a|~|~|b", "~|~|~|c"}},
        // A row span ending inside the table.
        {"<table><tr><td rowspan=2>a<td>b<tr><td>c<tr><td>d<td>e</table>", {"a|b", "~|c", "d|e"}},
        // Spans below 2 make no placeholders.
        {"<table><tr><td colspan=0 rowspan=-3>a<td colspan=1>b</table>", {"a|b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        SyncParse parse;
        parse.Run(c.html);
        ASSERT_EQ(parse.Host().m_tables.GetCount(), 1);
        CHtmlTable* t = TableOf(parse);
        EXPECT_EQ(Grid(*t), c.grid);
        EXPECT_NE(t->m_endNode, nullptr);
    }
}

TEST(TableTagsTest, AShortRowsLastWordStaysBeforeItsFillers) {
    for (const std::string end : {"<tr><td>d</table>", "</table>", ""}) {
        SCOPED_TRACE(end);
        SyncParse parse;
        parse.Run("<table><tr><td>a<td>b<td>c<tr><td>last" + end);
        CHtmlTable* t = TableOf(parse);
        ASSERT_NE(t, nullptr);
        const CTableCell* filler = t->GetCell(1, 1);
        ASSERT_NE(filler, nullptr);
        ASSERT_FALSE(filler->IsSpanned());
        const CLayoutElement* last = Word(parse, "last");
        ASSERT_NE(last, nullptr);
        // The word lies before the fillers, inside its own cell.
        EXPECT_LT(last->m_seq, CElementPool::ElementAt(filler->m_firstNode)->m_seq);
        EXPECT_EQ(CellText(t->GetCell(1, 0)), "last");
    }
}

TEST(TableTagsTest, CellStartElementsCarryTheirPositionAndTheTable) {
    SyncParse parse;
    parse.Run("x<table border><tr><td colspan=2>a<td>b<tr><td>c<td>d</table>y");
    CHtmlTable* t = TableOf(parse);
    ASSERT_NE(t, nullptr);
    std::unique_lock<std::mutex> lock = t->Lock();
    int starts = 0;
    for (int r = 0; r < t->m_rows; ++r) {
        for (int c = 0; c < t->m_columns; ++c) {
            const CTableCell* cell = t->GetCell(r, c);
            ASSERT_NE(cell, nullptr) << r << "," << c;
            ASSERT_NE(cell->m_firstNode, nullptr);
            // The cell-start element follows the first node.
            const CLayoutElement* start = CElementPool::ElementAt(cell->m_firstNode->next);
            ASSERT_TRUE(start->m_props.IsTableCell()) << r << "," << c;
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_EQ(start->m_props.Object(), t);
            if (r == 1 && c == 2) {
                // The short second row's filler: an empty start that breaks no line.
                EXPECT_FALSE(cell->IsSpanned());
                EXPECT_FALSE(start->m_props.IsParagraphEnd());
                EXPECT_EQ(start->m_width, 0);
            } else {
                EXPECT_TRUE(start->m_props.IsParagraphEnd());
                EXPECT_EQ(start->m_props.m_clear.m_kind, CClearSpec::kAll);
            }
            // A column span's placeholder names the cell that covers it.
            const int column = (r == 0 && c == 1) ? 0 : c;
            EXPECT_EQ(start->m_cellPos, TableCellId(column, r)) << r << "," << c;
            ++starts;
        }
    }
    EXPECT_EQ(starts, 6);
    // The table element: flag, object, and a size of twice the border.
    int tables = 0;
    for (const CLayoutElement* e : Elements(parse)) {
        if (!e->m_props.IsTable()) continue;
        ++tables;
        EXPECT_EQ(e->m_props.Object(), t);
        EXPECT_EQ(e->m_width, 2);
        EXPECT_EQ(e->m_height, 2);
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(CellText(t->GetCell(0, 0)), "a");
    EXPECT_EQ(CellText(t->GetCell(1, 1)), "d");
    // The text after the table is not in the last cell.
    EXPECT_EQ(CellText(t->GetCell(1, 1)).find('y'), std::string::npos);
}

TEST(TableTagsTest, TableAttributesAndTheirBounds) {
    struct Case {
        std::string attrs;
        int border, spacing, padding, width;
        bool percent;
        int align, unit;
    };
    const std::vector<Case> cases = {
        {"", 0, 2, 2, 0, false, kTableAlignCenter, kTableUnitRelative},
        {"border", 1, 2, 2, 0, false, 2, 1},
        {"border=\"\"", 1, 2, 2, 0, false, 2, 1},
        {"border=1", 2, 2, 2, 0, false, 2, 1},
        {"border=0", 0, 2, 2, 0, false, 2, 1},
        {"border=5 cellspacing=7 cellpadding=0", 6, 7, 0, 0, false, 2, 1},
        {"width=50%", 0, 2, 2, 50, true, 2, 1},
        {"width=50", 0, 2, 2, 50, false, 2, 1},
        {"width=\"80 %\"", 0, 2, 2, 80, true, 2, 1},
        // Bounded: nothing a page writes makes a border, spacing or width beyond 10,000 or
        // below 0.
        {"border=99999999999 cellspacing=123456 cellpadding=-5 width=70000", 10000, 10000, 0, 10000,
         false, 2, 1},
        {"border=-7 width=-30%", 0, 2, 2, 0, true, 2, 1},
        {"align=left units=pixels", 0, 2, 2, 0, false, kTableAlignLeft, kTableUnitPixels},
        {"align=BleedRight units=en", 0, 2, 2, 0, false, kTableAlignBleedRight, kTableUnitEn},
        {"align=justify units=relative", 0, 2, 2, 0, false, kTableAlignJustify, 1},
        {"align=middle units=furlongs", 0, 2, 2, 0, false, kTableAlignCenter, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        SyncParse parse;
        parse.Run("<table " + c.attrs + "><td>a</table>");
        CHtmlTable* t = TableOf(parse);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetBorder(), c.border);
        EXPECT_EQ(t->m_cellSpacing, c.spacing);
        EXPECT_EQ(t->m_cellPadding, c.padding);
        EXPECT_EQ(t->m_width, c.width);
        EXPECT_EQ(t->m_widthPercent, c.percent);
        EXPECT_EQ(t->m_align, c.align);
        EXPECT_EQ(t->m_unit, c.unit);
    }

    SyncParse flags;
    flags.Run("<table noflow nowrap colspec=\"L1\" dp=\",x\"><td>a b</table>");
    CHtmlTable* t = TableOf(flags);
    EXPECT_TRUE(t->IsNoFlow());
    EXPECT_TRUE(t->IsNoWrap());
    EXPECT_EQ(t->m_decimal, ',');
    EXPECT_EQ(t->m_colSpec, "L1");
    // NOWRAP keeps the table's words together.
    EXPECT_TRUE(Word(flags, "a")->m_props.IsNoBreak());
}

TEST(TableTagsTest, HeaderAndDataCellsAgainstRowDefaultsAndTheirOwnAttributes) {
    struct Case {
        std::string html;
        std::int32_t align, valign;
        char decimal;
        bool noWrap;
        int weight;
    };
    const std::vector<Case> cases = {
        {"<tr><th>w", kCellAlignCenter, 0, '.', false, 700},
        {"<tr><td>w", kCellAlignLeft, 0, '.', false, 400},
        // LEFT is no row default: a TH stays centred.
        {"<tr align=left><th>w", kCellAlignCenter, 0, '.', false, 700},
        {"<tr align=right valign=bottom dp=, nowrap><th>w", kCellAlignRight, 2, ',', true, 700},
        {"<tr align=decimal><td>w", kCellAlignDecimal, 0, '.', false, 400},
        {"<tr align=sideways valign=up><td>w", 0, 0, '.', false, 400},
        // The cell's own attributes win.
        {"<tr align=right valign=middle><td align=justify valign=baseline dp=; nowrap>w",
         kCellAlignJustify, 3, ';', true, 400},
        {"<tr><th align=left>w", kCellAlignLeft, 0, '.', false, 700},
        // The row defaults end with the row.
        {"<tr align=right><td>v<tr><td>w", kCellAlignLeft, 0, '.', false, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        SyncParse parse;
        parse.Run("<table>" + c.html + "</table>");
        CHtmlTable* t = TableOf(parse);
        ASSERT_NE(t, nullptr);
        const CTableCell* cell = t->GetCell(t->m_rows - 1, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->m_align, c.align);
        EXPECT_EQ(cell->m_valign, c.valign);
        EXPECT_EQ(cell->m_decimal, c.decimal);
        EXPECT_EQ(cell->IsNoWrap(), c.noWrap);
        // The cell's text in its weight and aligned as the cell is.
        const CLayoutElement* w = Word(parse, "w");
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->m_props.FontStyle(), nullptr);
        EXPECT_EQ(w->m_props.FontStyle()->GetWeight(), c.weight);
        EXPECT_EQ(w->m_props.m_align, c.align);
    }
}

TEST(TableTagsTest, CellWidthsColoursAndTheColspecTokens) {
    SyncParse parse;
    parse.Run(
        "<table colspec=\"L20  C30 r10\"><tr><td>a<td>b<td>c<td>d</table>"
        "<table colspec=\"R5 D7 J9\" units=pixels><tr><td>a<td>b<td align=left>c</table>"
        "<table><tr><td width=40%>a<td width=25 bgcolor=#FF0000>b<td bgcolor=00ff00>c"
        "<td width=99999>d</table>");
    ASSERT_EQ(parse.Host().m_tables.GetCount(), 3);
    struct Expect {
        int table, column;
        std::int32_t align, width, unit, colour;
    };
    const std::vector<Expect> cases = {
        // RELATIVE, the default unit, is the unit of the cells the COLSPEC sizes.
        {0, 0, kCellAlignLeft, 20, kTableUnitRelative, -1},
        {0, 1, kCellAlignCenter, 30, kTableUnitRelative, -1},
        // A lower-case letter aligns left.
        {0, 2, kCellAlignLeft, 10, kTableUnitRelative, -1},
        // Past the last COLSPEC token: no width, the table's unit when placed.
        {0, 3, kCellAlignLeft, 0, kTableUnitRelative, -1},
        {1, 0, kCellAlignRight, 5, kTableUnitPixels, -1},
        {1, 1, kCellAlignDecimal, 7, kTableUnitPixels, -1},
        {1, 2, kCellAlignLeft, 9, kTableUnitPixels, -1},
        {2, 0, kCellAlignLeft, 40, kCellUnitPercent, -1},
        {2, 1, kCellAlignLeft, 25, kCellUnitPixels, 0x0000FF},
        {2, 2, kCellAlignLeft, 0, kTableUnitRelative, 0x00FF00},
        {2, 3, kCellAlignLeft, 10000, kCellUnitPixels, -1},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(std::to_string(e.table) + ":" + std::to_string(e.column));
        const CTableCell* cell = TableOf(parse, e.table)->GetCell(0, e.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->m_align, e.align);
        EXPECT_EQ(cell->m_width, e.width);
        EXPECT_EQ(cell->m_widthUnit, e.unit);
        EXPECT_EQ(cell->m_bgColor, e.colour);
    }
}

TEST(TableTagsTest, OutsideATableTheTagsAreSkipped) {
    SyncParse parse;
    parse.Run("a <tr align=right> <td colspan=5>b </td></tr></table> <th>c");
    EXPECT_EQ(parse.Host().m_tables.GetCount(), 0);
    for (const char* w : {"a", "b", "c"}) {
        const CLayoutElement* e = Word(parse, w);
        ASSERT_NE(e, nullptr) << w;
        EXPECT_EQ(e->m_props.m_align, kAlignLeft) << w;
    }
    for (const CLayoutElement* e : Elements(parse)) EXPECT_FALSE(e->m_props.IsTableCell());
}

TEST(TableTagsTest, NestedTablesAndTheEndOfTheDocument) {
    // A TABLE right inside a TABLE opens an implicit cell for it; the inner table lies in that
    // cell, and the text after the inner end belongs to the outer cell again.
    SyncParse parse;
    parse.Run("<table><table><td>in</table>out<td>next</table>after");
    ASSERT_EQ(parse.Host().m_tables.GetCount(), 2);
    CHtmlTable* outer = TableOf(parse, 0);
    CHtmlTable* inner = TableOf(parse, 1);
    EXPECT_EQ(Grid(*outer), (std::vector<std::string>{"inout|next"}));
    EXPECT_EQ(Grid(*inner), (std::vector<std::string>{"in"}));
    EXPECT_NE(inner->m_endNode, nullptr);
    // The inner table element is inside the outer table's first cell.
    bool found = false;
    const CTableCell* first = outer->GetCell(0, 0);
    for (POSITION n = first->m_firstNode; n && n != first->m_endNode; n = n->next)
        found = found || CElementPool::ElementAt(n)->m_props.Object() == inner;
    EXPECT_TRUE(found);
    EXPECT_EQ(CellText(outer->GetCell(0, 1)).find("after"), std::string::npos);

    // Tables left open are closed at the end of the document: ends set, cells closed.
    SyncParse open;
    open.Run("<table><tr><td>a<td><table><tr><td>b<td>c");
    ASSERT_EQ(open.Host().m_tables.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CHtmlTable* t = TableOf(open, i);
        EXPECT_NE(t->m_endNode, nullptr) << i;
        EXPECT_EQ(t->m_currentCell->m_endNode, t->m_endNode) << i;
    }
    EXPECT_EQ(Grid(*TableOf(open, 1)), (std::vector<std::string>{"b|c"}));
}

TEST(TableTagsTest, AtMostSixtyFourTablesAreOpenAtOnce) {
    std::string html;
    for (int i = 0; i < 70; ++i) html += "<table><tr><td>d" + std::to_string(i);
    for (int i = 0; i < 70; ++i) html += "</table>";
    html += "tail";
    SyncParse parse;
    parse.Run(html);
    ASSERT_EQ(parse.Host().m_tables.GetCount(), kTableMaxOpen);
    // The ignored tables' cells join the innermost table that is open: its one row has the
    // cell of its own TD and the seven TDs beyond the limit, and each ignored end tag closes
    // nothing.
    CHtmlTable* innermost = TableOf(parse, kTableMaxOpen - 1);
    EXPECT_EQ(innermost->m_rows, 7);
    for (int i = 0; i < kTableMaxOpen; ++i) EXPECT_NE(TableOf(parse, i)->m_endNode, nullptr);
    // The text after all the end tags is outside every table.
    CHtmlTable* outer = TableOf(parse, 0);
    const CTableCell* cell = outer->GetCell(0, 0);
    EXPECT_EQ(CellText(cell).find("tail"), std::string::npos);
}

TEST(TableTagsTest, HugeSpansCostLittleAndStayWithinTheirBounds) {
    SyncParse parse;
    parse.Run(
        "<table><tr><td colspan=100000 rowspan=100000>a<td>b"
        "<tr><td>c<tr><td>d</table>");
    CHtmlTable* t = TableOf(parse);
    ASSERT_NE(t, nullptr);
    const CTableCell* big = t->GetCell(0, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->m_colSpan, kTableMaxSpan);
    // The placeholders stop at the bound: the row span is cut to the rows that fit whole.
    EXPECT_LE(t->Fillers(), kTableFillerBase + 4 * t->RealCells());
    EXPECT_GE(big->m_rowSpan, 2);
    EXPECT_LT(big->m_rowSpan, kTableMaxSpan);
    const long long cap = kTableFillerBase + 4LL * t->RealCells();
    EXPECT_LE(static_cast<long long>(big->m_rowSpan - 1) * big->m_colSpan + big->m_colSpan - 1,
              cap);
    // The cell after it is in the column after the span.
    EXPECT_EQ(CellText(t->GetCell(0, kTableMaxSpan)), "b");
    // Every place the big cell covers is a placeholder.
    int covered = 0;
    for (int r = 0; r < big->m_rowSpan; ++r)
        for (int c = 0; c < big->m_colSpan; ++c) {
            const CTableCell* p = t->GetCell(r, c);
            covered += p && (r == 0 && c == 0 ? !p->IsSpanned() : p->IsSpanned());
        }
    EXPECT_EQ(covered, big->m_rowSpan * big->m_colSpan);
    // Elements: about three per placeholder, far from a million.
    EXPECT_LT(parse.Host().m_pool.UsedCount(), 4 * (kTableFillerBase + 100));

    // Many rows of a very wide table: the fillers run out and the later rows stay short,
    // without the grid growing with rows x columns.
    std::string rows = "<table><tr><td colspan=1000>w";
    for (int i = 0; i < 3000; ++i) rows += "<tr><td>r";
    rows += "</table>";
    SyncParse wide;
    wide.Run(rows);
    CHtmlTable* w = TableOf(wide);
    EXPECT_EQ(w->m_rows, 3001);
    EXPECT_LE(w->Fillers(), kTableFillerBase + 4 * w->RealCells());
    EXPECT_EQ(CellText(w->GetCell(3000, 0)), "r");
}

TEST(TableTagsTest, CaptionsOfTablesAndFigures) {
    struct Case {
        std::string caption;
        int align, placement;
    };
    const std::vector<Case> cases = {
        {"<caption>", 1, kCaptionAbove},
        {"<caption align=bottom>", 1, kCaptionBelow},
        {"<caption align=top>", 1, kCaptionAbove},
        {"<caption align=left>", 0, kCaptionAbove},
        {"<caption align=right>", 2, kCaptionAbove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        SyncParse parse;
        parse.Run("<table>" + c.caption + "Title</caption><tr><td>a</table>");
        CHtmlTable* t = TableOf(parse);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_captionAlign, c.align);
        EXPECT_EQ(t->m_captionPlacement, c.placement);
        ASSERT_NE(t->m_captionFirst, nullptr);
        ASSERT_NE(t->m_captionLast, nullptr);
        std::string text;
        for (POSITION n = t->m_captionFirst; n && n != t->m_captionLast; n = n->next)
            text += CElementPool::ElementAt(n)->m_props.m_text.str();
        EXPECT_EQ(text, "Title");
        // Formatted as a level-4 heading.
        const CLayoutElement* title = Word(parse, "Title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->m_props.FontStyle(), parse.Host().m_font.FindById(kStyleH1 + 3));
        EXPECT_EQ(Grid(*t), (std::vector<std::string>{"a"}));
    }

    // A caption is neither numbered nor counted: the numbered H4 after it is the first.
    SyncParse numbered;
    numbered.Run("<h4>one</h4><table><caption>Cap</caption><td>a</table><h4>two</h4>", {},
                 [](CHtmlParser& p) { Access::SetHeadingNumbering(p, true); });
    std::vector<std::string> numbers;
    for (const CLayoutElement* e : Elements(numbered)) {
        const std::string t = e->m_props.m_text.str();
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, ". ") == 0) numbers.push_back(t);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"0. 0. 0. 1. ", "0. 0. 0. 2. "}));
    EXPECT_EQ(numbered.Parser().HeadingCounter(3), 2);
}

TEST(TableTagsTest, ParseStartPurgesTheLastDocumentsTables) {
    SyncParse parse;
    parse.Run("<table><td>a</table><table><td>b</table>");
    ASSERT_EQ(parse.Host().m_tables.GetCount(), 2);
    // One of them is still being laid out: it stays through the next parse start.
    CHtmlTable* busy = TableOf(parse, 1);
    ASSERT_TRUE(parse.Host().m_tables.Use(busy));
    parse.Run("<table><td>c</table>");
    ASSERT_EQ(parse.Host().m_tables.GetCount(), 2);
    EXPECT_EQ(TableOf(parse, 0), busy);
    EXPECT_EQ(Grid(*TableOf(parse, 1)), (std::vector<std::string>{"c"}));
    parse.Host().m_tables.Release(busy);
    parse.Run("x");
    EXPECT_EQ(parse.Host().m_tables.GetCount(), 0);

    // Without the host's list the parser keeps and frees its own.
    SyncParse own;
    own.Host().m_withTables = false;
    own.Run("<table><td>a</table>");
    const CLayoutElement* a = Word(own, "a");
    ASSERT_NE(a, nullptr);
    const CElementObject* table = nullptr;
    for (const CLayoutElement* e : Elements(own))
        if (e->m_props.IsTable()) table = e->m_props.Object();
    ASSERT_TRUE(platform::TagCheck(table));
    own.Run("y");
    EXPECT_FALSE(platform::TagCheck(table));
}

TEST(TableTagsTest, ATableArrivingInPiecesGivesTheSameElements) {
    parser_test::ExpectSameAtEveryCut(
        "<table border=2 cellpadding=3><caption align=bottom>C</caption><tr align=right>"
        "<th colspan=2>h<tr><td rowspan=2 bgcolor=#102030>a<td>b<tr><td>c</table>z");
}

}  // namespace
