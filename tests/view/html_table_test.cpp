// The table model: the grid's growth, cells that keep their place when columns are added,
// placeholders, spilled cells, the COLSPEC tokens, the list's purge and uses, and the
// drawing of the table and cell frames through the recording painter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "view/html_table.h"
#include "view/recording_painter.h"

namespace {

CTableCell* NewCell(int tag = 0) {
    auto* c = new CTableCell;
    c->m_width = tag;  // marks the cell for the test
    return c;
}

// Where every cell of the grid is, as "row,column=mark" (0-based), row by row.
std::vector<std::string> Layout(const CHtmlTable& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.m_rows; ++r)
        for (int c = 0; c < t.m_columns; ++c)
            if (const CTableCell* cell = t.GetCell(r, c))
                out.push_back(std::to_string(r) + "," + std::to_string(c) + "=" +
                              std::to_string(cell->m_width));
    return out;
}

TEST(HtmlTableTest, NewRecordsHoldTheirDefaults) {
    CTableCell cell;
    EXPECT_EQ(cell.m_firstNode, nullptr);
    EXPECT_EQ(cell.m_colSpan, 1);
    EXPECT_EQ(cell.m_rowSpan, 1);
    EXPECT_EQ(cell.m_bgColor, -1);
    EXPECT_EQ(cell.m_widthUnit, kCellUnitOfTable);
    EXPECT_EQ(cell.m_decimal, '.');
    EXPECT_FALSE(cell.InUse());

    // Reset keeps the colour and the in-use byte, and nothing else.
    cell.m_bgColor = 0x123456;
    cell.m_inUse = 1;
    cell.m_align = 2;
    cell.m_valign = 3;
    cell.m_colSpan = 4;
    cell.m_decimal = ',';
    cell.SetNoWrap();
    cell.SetSpanned();
    cell.Reset();
    EXPECT_EQ(cell.m_bgColor, 0x123456);
    EXPECT_TRUE(cell.InUse());
    EXPECT_EQ(cell.m_align, 0);
    EXPECT_EQ(cell.m_valign, 0);
    EXPECT_EQ(cell.m_colSpan, 1);
    EXPECT_EQ(cell.m_decimal, '.');
    EXPECT_FALSE(cell.IsNoWrap());
    EXPECT_FALSE(cell.IsSpanned());

    CHtmlTable t;
    EXPECT_EQ(t.m_columns, 0);
    EXPECT_EQ(t.m_rows, 0);
    EXPECT_EQ(t.m_cellSpacing, 2);
    EXPECT_EQ(t.m_cellPadding, 2);
    EXPECT_EQ(t.m_align, kTableAlignCenter);
    EXPECT_EQ(t.m_unit, kTableUnitRelative);
    EXPECT_EQ(t.m_captionAlign, 1);
    EXPECT_EQ(t.m_captionPlacement, kCaptionAbove);
    EXPECT_EQ(t.GetBorder(), 0);
    EXPECT_EQ(t.GetCell(0, 0), nullptr);
}

TEST(HtmlTableTest, PlacingGrowsTheGridAndKeepsEveryCellWhereItWas) {
    CHtmlTable t;
    int column = 5;
    EXPECT_EQ(t.PlaceCell(3, column, NewCell(1)), 1);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(t.m_rows, 3);
    EXPECT_EQ(t.m_columns, 5);
    EXPECT_EQ(t.m_rowHeights.size(), 3u);
    EXPECT_EQ(t.m_colWidth.size(), 5u);
    EXPECT_EQ(Layout(t), (std::vector<std::string>{"2,4=1"}));

    // Two columns, then a third: the cells keep their rows and columns.
    CHtmlTable g;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            int col = c;
            g.PlaceCell(r, col, NewCell(r * 10 + c));
        }
    int third = 3;
    g.PlaceCell(1, third, NewCell(13));
    EXPECT_EQ(g.m_columns, 3);
    EXPECT_EQ(g.m_colMin.size(), 3u);
    EXPECT_EQ(Layout(g),
              (std::vector<std::string>{"0,0=11", "0,1=12", "0,2=13", "1,0=21", "1,1=22"}));
    // Growing by many columns at once moves nothing either.
    int far = 40;
    g.PlaceCell(2, far, NewCell(240));
    EXPECT_EQ(g.GetCell(0, 1)->m_width, 12);
    EXPECT_EQ(g.GetCell(1, 1)->m_width, 22);
    EXPECT_EQ(g.GetCell(1, 39)->m_width, 240);

    // Values below 1 become 1.
    CHtmlTable z;
    int zero = 0;
    z.PlaceCell(-4, zero, NewCell(7));
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(Layout(z), (std::vector<std::string>{"0,0=7"}));
}

TEST(HtmlTableTest, RowsFilledInAnyOrderKeepTheirCellsAsTheyOutgrowTheirRoom) {
    // Rows are filled one after the other, except where a ROWSPAN puts placeholders into rows
    // below first: a row then outgrows its room while others lie behind it. Every cell stays
    // where it was placed, and each is freed once with the table (made by the table or on the
    // heap; the sanitiser build catches a double free).
    CHtmlTable t;
    std::vector<std::string> expected;
    auto place = [&](int row, int column, int mark, bool fromTable) {
        CTableCell* cell = fromTable ? t.NewCell() : NewCell();
        cell->m_width = mark;
        int col = column;
        t.PlaceCell(row, col, cell);
        ASSERT_EQ(col, column);
    };
    place(1, 1, 101, true);
    place(3, 1, 301, false);
    place(2, 1, 201, true);
    for (int c = 2; c <= 90; ++c) place(1, c, 100 + c, c % 2 == 0);  // row 1 moves, twice
    for (int c = 2; c <= 9; ++c) place(3, c, 300 + c, c % 3 == 0);
    for (int c = 2; c <= 70; ++c) place(2, c, 200 + c, c % 2 == 1);  // row 2 moves behind 1
    place(3, 10, 310, false);
    place(3, 5, 399, true);  // replaces 305 in a row that has moved
    for (int r = 1; r <= 3; ++r) {
        const int length = r == 1 ? 90 : r == 2 ? 70 : 10;
        for (int c = 1; c <= length; ++c)
            expected.push_back(std::to_string(r - 1) + "," + std::to_string(c - 1) + "=" +
                               std::to_string(r == 3 && c == 5 ? 399 : r * 100 + c));
    }
    EXPECT_EQ(t.m_columns, 90);
    EXPECT_EQ(Layout(t), expected);
    EXPECT_EQ(t.GetCell(2, 10), nullptr) << "past the end of a short row";
}

TEST(HtmlTableTest, GetCellCountsRowMajorAndOverrunsIntoTheNextRow) {
    CHtmlTable t;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) {
            int col = c;
            t.PlaceCell(r, col, NewCell(r * 10 + c));
        }
    struct Case {
        int row, column;
        int mark;  // 0: null
    };
    for (const Case& k : std::vector<Case>{{0, 0, 11},
                                           {1, 2, 23},
                                           {0, 3, 21},  // the column count: next row's first
                                           {0, 5, 23},
                                           {1, 3, 0},  // beyond the grid
                                           {2, 0, 0},
                                           {-1, 0, 0},
                                           {0, -1, 0}}) {
        SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.column));
        const CTableCell* c = t.GetCell(k.row, k.column);
        if (k.mark == 0) {
            EXPECT_EQ(c, nullptr);
        } else {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->m_width, k.mark);
        }
    }
}

TEST(HtmlTableTest, SpannedPlacesPushACellRightAndTheTableGrowsToHoldIt) {
    CHtmlTable t;
    // A placeholder at row 2, column 1 (a row span from above).
    int one = 1;
    t.PlaceCell(1, one, NewCell(11));
    CTableCell* holder = NewCell(99);
    holder->SetSpanned();
    int below = 1;
    t.PlaceCell(2, below, holder);
    int two = 2;
    t.PlaceCell(1, two, NewCell(12));

    int column = 1;
    EXPECT_EQ(t.NextFreeColumn(2, column), 1 * 2 + 1);
    EXPECT_EQ(column, 2);
    column = 1;
    t.PlaceCell(2, column, NewCell(22));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(t.GetCell(1, 0), holder);
    EXPECT_EQ(t.GetCell(1, 1)->m_width, 22);

    // A run of placeholders reaching the last column: the cell lands in a new column of the
    // same row, not in the next row.
    CHtmlTable r;
    for (int c = 1; c <= 3; ++c) {
        int col = c;
        CTableCell* p = NewCell(90 + c);
        p->SetSpanned();
        r.PlaceCell(1, col, p);
    }
    int at = 1;
    r.PlaceCell(1, at, NewCell(14));
    EXPECT_EQ(at, 4);
    EXPECT_EQ(r.m_columns, 4);
    EXPECT_EQ(r.m_rows, 1);
    EXPECT_EQ(r.GetCell(0, 3)->m_width, 14);
}

TEST(HtmlTableTest, AReplacedCellInUseSpillsAndOneNotInUseGoes) {
    CHtmlTable t;
    CTableCell* used = NewCell(1);
    used->m_inUse = 1;
    int c = 1;
    t.PlaceCell(1, c, used);
    c = 1;
    t.PlaceCell(1, c, NewCell(2));
    EXPECT_EQ(t.SpilledCount(), 1);
    // Still alive: the layout may read it until it lets go.
    EXPECT_EQ(used->m_width, 1);
    EXPECT_EQ(used->m_tag, platform::kQorTag);
    EXPECT_EQ(t.GetCell(0, 0)->m_width, 2);
    c = 1;
    t.PlaceCell(1, c, NewCell(3));
    EXPECT_EQ(t.SpilledCount(), 1);
    EXPECT_EQ(t.GetCell(0, 0)->m_width, 3);
}

TEST(HtmlTableTest, TheTablesOwnCellsStayReadableWhenReplaced) {
    CHtmlTable t;
    CTableCell* first = t.NewCell();
    first->m_width = 1;
    int c = 1;
    t.PlaceCell(1, c, first);
    CTableCell* second = t.NewCell();
    second->m_width = 2;
    c = 1;
    t.PlaceCell(1, c, second);
    // Gone from the grid and marked so, but its memory is the table's until the table goes: a
    // reader that took the pointer before the replacement still reads a cell.
    EXPECT_EQ(t.GetCell(0, 0), second);
    EXPECT_EQ(first->m_tag, 0);
    EXPECT_EQ(first->m_width, 1);
    EXPECT_EQ(t.SpilledCount(), 0);
    second->m_inUse = 1;
    c = 1;
    t.PlaceCell(1, c, t.NewCell());
    EXPECT_EQ(t.SpilledCount(), 1);
    EXPECT_EQ(second->m_tag, platform::kQorTag);
}

TEST(HtmlTableTest, ColspecTokens) {
    CHtmlTable t;
    EXPECT_EQ(t.GetColSpecToken(1), "");
    t.m_colSpec = "L20  C30 R10";
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, "L20"}, {0, "L20"}, {1, "L20"}, {2, "C30"}, {3, "R10"}, {4, ""}, {100, ""}};
    for (const auto& [n, token] : cases) EXPECT_EQ(t.GetColSpecToken(n), token) << n;
    t.m_colSpec = "   ";
    EXPECT_EQ(t.GetColSpecToken(1), "");
    t.m_colSpec = "  X1 ";
    EXPECT_EQ(t.GetColSpecToken(1), "X1");
    EXPECT_EQ(t.GetColSpecToken(2), "");
}

TEST(HtmlTableTest, FillersAreBoundedByTheRealCells) {
    CHtmlTable t;
    int made = 0;
    while (t.TakeFiller()) ++made;
    EXPECT_EQ(made, kTableFillerBase);
    t.CountRealCell();
    EXPECT_TRUE(t.TakeFiller());
    EXPECT_TRUE(t.TakeFiller());
    EXPECT_TRUE(t.TakeFiller());
    EXPECT_TRUE(t.TakeFiller());
    EXPECT_FALSE(t.TakeFiller());
    EXPECT_EQ(t.Fillers(), kTableFillerBase + 4);
}

TEST(TableListTest, PurgeKeepsOnlyTablesInUse) {
    CTableList list;
    auto* a = new CHtmlTable;
    auto* b = new CHtmlTable;
    auto* c = new CHtmlTable;
    for (CHtmlTable* t : {a, b, c}) list.Add(t);
    ASSERT_TRUE(list.Use(b));
    list.PurgeUnused();
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), b);
    EXPECT_FALSE(platform::TagCheck(a));
    EXPECT_FALSE(platform::TagCheck(c));
    // A freed table is not used again.
    EXPECT_FALSE(list.Use(a));

    // Uses nest: the table stays until the last one ends.
    ASSERT_TRUE(list.Use(b));
    list.Release(b);
    list.PurgeUnused();
    EXPECT_EQ(list.GetCount(), 1);
    list.Release(b);
    list.Release(b);  // one too many is harmless
    list.PurgeUnused();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(platform::TagCheck(b));

    // Only tagged tables are taken.
    list.Add(nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TableListTest, UseAndPurgeRaceWithoutFreeingATableInUse) {
    // The layout marks tables while a parse start purges: a table marked before the purge
    // survives it; one purged first is refused. Run many rounds on two threads.
    for (int round = 0; round < 200; ++round) {
        CTableList list;
        auto* t = new CHtmlTable;
        list.Add(t);
        bool used = false;
        std::thread layout([&] {
            used = list.Use(t);
            if (used) {
                // Reading it is safe while marked.
                EXPECT_EQ(t->m_cellSpacing, 2);
                std::unique_lock<std::mutex> lock = t->Lock();
                EXPECT_EQ(t->GetCell(0, 0), nullptr);
            }
        });
        list.PurgeUnused();
        layout.join();
        EXPECT_EQ(list.GetCount(), used ? 1 : 0);
        if (used) list.Release(t);
    }
}

// Drawing

std::vector<std::string> Lines(const RecordingPainter& p) {
    return p.Lines();
}

TEST(HtmlTableDrawTest, TableFrameThreeDAndFlat) {
    CHtmlTable t;
    t.SetBorder(2);
    RecordingPainter flat;
    t.DrawBorder(flat, 10, 20, 110, 70, false);
    const std::vector<std::string> outer = {"SetPen solid 1 #C0C0C0",  "MoveTo 11,68",
                                            "LineTo 11,68 -> 11,21",   "LineTo 11,21 -> 109,21",
                                            "SetPen solid 1 #808080",  "MoveTo 109,21",
                                            "LineTo 109,21 -> 109,69", "LineTo 109,69 -> 10,69"};
    EXPECT_EQ(Lines(flat), outer);

    RecordingPainter raised;
    t.DrawBorder(raised, 10, 20, 110, 70, true);
    std::vector<std::string> expected = outer;
    // Border 2: rings 2 and 3, white on the top left and black on the bottom right.
    for (const std::string& l : std::vector<std::string>{
             "SetPen solid 1 #FFFFFF", "MoveTo 12,67", "LineTo 12,67 -> 12,22",
             "LineTo 12,22 -> 108,22", "SetPen solid 1 #000000", "MoveTo 108,22",
             "LineTo 108,22 -> 108,68", "LineTo 108,68 -> 11,68", "SetPen solid 1 #FFFFFF",
             "MoveTo 13,66", "LineTo 13,66 -> 13,23", "LineTo 13,23 -> 107,23",
             "SetPen solid 1 #000000", "MoveTo 107,23", "LineTo 107,23 -> 107,67",
             "LineTo 107,67 -> 12,67"})
        expected.push_back(l);
    EXPECT_EQ(Lines(raised), expected);

    // Upside down: nothing.
    RecordingPainter none;
    t.DrawBorder(none, 10, 70, 110, 20, true);
    EXPECT_TRUE(Lines(none).empty());
}

TEST(HtmlTableDrawTest, CellFrameAndBackground) {
    CHtmlTable t;
    t.SetBorder(1);
    CTableCell* coloured = NewCell();
    coloured->m_bgColor = 0x0000FF;
    int c = 1;
    t.PlaceCell(1, c, coloured);
    c = 2;
    t.PlaceCell(1, c, NewCell());

    // l, t, r, b = 20, 30, 60, 50: x0 19 -> 18, y0 28, w 43, h 23.
    RecordingPainter sunken;
    t.DrawCell(sunken, 20, 30, 60, 50, true, 0, 0);
    EXPECT_EQ(Lines(sunken), (std::vector<std::string>{
                                 "SetPen null",
                                 "SetBrush solid #0000FF",
                                 "Rectangle (20,30,60,50)",
                                 "SetPen solid 1 #808080",
                                 "MoveTo 18,50",
                                 "LineTo 18,50 -> 18,28",
                                 "LineTo 18,28 -> 60,28",
                                 "SetPen solid 1 #FFFFFF",
                                 "LineTo 60,28 -> 60,50",
                                 "LineTo 60,50 -> 18,50",
                                 "SetPen solid 1 #000000",
                                 "MoveTo 19,49",
                                 "LineTo 19,49 -> 19,29",
                                 "LineTo 19,29 -> 59,29",
                                 "SetPen solid 1 #C0C0C0",
                                 "LineTo 59,29 -> 59,49",
                                 "LineTo 59,49 -> 19,49",
                             }));

    // Flat, without a colour: a black outline only. A cell that is not found is framed too.
    for (int column : {1, 7}) {
        SCOPED_TRACE(column);
        RecordingPainter flat;
        t.DrawCell(flat, 20, 30, 60, 50, false, 0, column);
        EXPECT_EQ(Lines(flat), (std::vector<std::string>{
                                   "SetPen solid 1 #000000",
                                   "MoveTo 18,28",
                                   "LineTo 18,28 -> 61,28",
                                   "LineTo 61,28 -> 61,51",
                                   "LineTo 61,51 -> 18,51",
                                   "LineTo 18,51 -> 18,28",
                               }));
    }

    // Too small (w or h of 3 or less, as a hidden or empty cell start): nothing.
    for (const QorRect& r : {QorRect{20, 30, 20, 50}, QorRect{20, 30, 60, 30},
                             QorRect{-100, -100, -100, -100}, QorRect{60, 30, 20, 50}}) {
        RecordingPainter tiny;
        t.DrawCell(tiny, r.left, r.top, r.right, r.bottom, true, 0, 0);
        EXPECT_TRUE(Lines(tiny).empty()) << r.left << "," << r.top << "," << r.right;
    }
}

}  // namespace
