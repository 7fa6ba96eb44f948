// The geometry of floats (overlap by corners, the right float in a band, moving a float down),
// the column widths of tables from their cells' content, and how the table layout behaves when
// a pass is stopped inside a table or a cell is taller than a printed page.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "view/float_list.h"
#include "view/html_table.h"

using view_test::WaitUntil;

namespace {

// ---------------------------------------------------------------------------------------------
// Floats

TEST(FloatList, PushRightFindsOverlapsByCornersAndMovesRightOfLeftFloats) {
    struct Float {
        QorRect rect;
        int side;
    };
    struct Case {
        const char* what;
        std::vector<Float> floats;
        QorRect rect;
        bool overlaps;
        QorRect after;
    };
    const std::vector<Case> cases = {
        {"no floats", {}, {0, 0, 10, 10}, false, {0, 0, 10, 10}},
        {"a left float under the rectangle's top left corner",
         {{{0, 0, 50, 40}, CFloatList::kLeft}},
         {20, 10, 60, 20},
         true,
         {60, 10, 100, 20}},
        // The left and top edges count as inside, the right and bottom edges do not.
        {"touching the float's right edge",
         {{{0, 0, 50, 40}, 0}},
         {50, 10, 60, 20},
         false,
         {50, 10, 60, 20}},
        {"touching the float's bottom edge",
         {{{0, 0, 50, 40}, 0}},
         {10, 40, 20, 50},
         false,
         {10, 40, 20, 50}},
        {"on the float's top edge", {{{0, 0, 50, 40}, 0}}, {10, 0, 20, 5}, true, {60, 0, 70, 5}},
        // A float inside the rectangle is found by its own corners.
        {"a float inside the rectangle",
         {{{10, 10, 20, 20}, 0}},
         {0, 0, 100, 100},
         true,
         {30, 0, 130, 100}},
        // A right float is reported and leaves the rectangle where it is.
        {"a right float",
         {{{300, 0, 400, 50}, CFloatList::kRight}},
         {290, 10, 310, 20},
         true,
         {290, 10, 310, 20}},
        // Crossing in a plus shape: no corner of either lies in the other.
        {"a plus-shaped crossing",
         {{{40, 0, 60, 100}, 0}},
         {0, 40, 100, 60},
         false,
         {0, 40, 100, 60}},
        // The walk goes on with the moved rectangle and does not start again.
        {"two left floats side by side",
         {{{0, 0, 30, 50}, 0}, {{40, 0, 80, 30}, 0}},
         {0, 10, 20, 20},
         true,
         {90, 10, 110, 20}},
        {"a float met only after a later move is not looked at again",
         {{{100, 0, 140, 50}, 0}, {{0, 0, 30, 50}, 0}},
         {0, 10, 80, 20},
         true,
         {40, 10, 120, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFloatList list;
        for (const Float& f : c.floats) list.Add(f.rect, f.side);
        QorRect r = c.rect;
        EXPECT_EQ(list.PushRight(r), c.overlaps);
        EXPECT_EQ(r, c.after);
    }
}

TEST(FloatList, FloatsEndingAboveTheRectangleAreNotLookedAt) {
    CFloatList list;
    list.Add({0, 0, 50, 40}, CFloatList::kLeft);
    list.Add({0, 10, 50, 60}, CFloatList::kLeft);
    EXPECT_EQ(list.LowestBottom(), 60);
    QorRect below{0, 61, 10, 70};
    EXPECT_FALSE(list.PushRight(below));
    // The float's bottom left corner on the rectangle's top edge is inside the rectangle.
    QorRect at{0, 60, 100, 70};
    EXPECT_TRUE(list.PushRight(at));
}

TEST(FloatList, TheNearestRightFloatInTheBandLimitsTheLine) {
    CFloatList list;
    list.Add({300, 0, 400, 50}, CFloatList::kRight);
    list.Add({250, 20, 290, 30}, CFloatList::kRight);
    list.Add({0, 0, 100, 100}, CFloatList::kLeft);
    struct Case {
        QorRect band;
        int edge;
    };
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, 290},    // only the first right float meets the band
        {{0, 25, 10, 26}, 240},   // both: the smaller left edge, less the gap
        {{0, 60, 10, 70}, 0},     // below every right float
        {{0, 49, 10, 49}, 290},   // a band of no height is one pixel high
        {{0, 50, 10, 50}, 0},     // ... and starts at the float's bottom edge: outside
        {{350, 5, 360, 6}, 290},  // the band reaches to the right without end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band.top);
        EXPECT_EQ(list.RightEdgeInBand(c.band), c.edge);
    }
}

TEST(FloatList, BottomAtGivesTheLowestFloatHoldingThePoint) {
    CFloatList list;
    list.Add({0, 0, 50, 40}, CFloatList::kLeft);
    list.Add({0, 20, 30, 90}, CFloatList::kLeft);
    list.Add({300, 0, 400, 500}, CFloatList::kRight);
    struct Case {
        int x, y, bottom;
    };
    const std::vector<Case> cases = {
        {10, 25, 90},     // in both left floats: the lower bottom
        {40, 25, 40},     // only in the first
        {10, 95, 95},     // in none: the point's own row
        {50, 10, 10},     // on a right edge: outside
        {350, 499, 500},  // a right float counts too
        {350, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(list.BottomAt(c.x, c.y), c.bottom);
    }
}

TEST(FloatList, ShiftDownMovesTheFirstEqualFloatOnly) {
    CFloatList list;
    list.Add({0, 0, 10, 10}, 0);
    list.Add({0, 0, 10, 10}, 0);
    EXPECT_TRUE(list.ShiftDown({0, 0, 10, 10}, 5));
    EXPECT_EQ(list.At(0).m_rect, (QorRect{0, 5, 10, 15}));
    EXPECT_EQ(list.At(1).m_rect, (QorRect{0, 0, 10, 10}));
    EXPECT_EQ(list.LowestBottom(), 15);
    EXPECT_FALSE(list.ShiftDown({1, 0, 10, 10}, 5));
}

// ---------------------------------------------------------------------------------------------
// Column widths

// A table whose cells hold elements of the given widths, built in its own pool.
class TableWidths : public ::testing::Test {
protected:
    struct CellSpec {
        int row, column;           // 1-based
        std::vector<int> content;  // element widths
        int colSpan = 1;
        int width = 0;  // WIDTH
        int unit = kCellUnitPixels;
    };

    void Build(CHtmlTable& table, const std::vector<CellSpec>& cells) {
        auto lock = table.Lock();
        for (const CellSpec& c : cells) {
            auto* cell = new CTableCell;
            POSITION first = nullptr;
            for (int w : c.content) {
                CLayoutElement* e = m_pool.NewElement(true);
                e->m_width = w;
                if (!first) first = m_pool.Cursor();
            }
            m_pool.NewElement(true);  // where the cell's content ends
            if (!first) first = m_pool.Cursor();
            cell->m_firstNode = first;
            cell->m_endNode = m_pool.Cursor();
            cell->m_colSpan = c.colSpan;
            cell->m_width = c.width;
            cell->m_widthUnit = c.unit;
            int column = c.column;
            table.PlaceCell(c.row, column, cell);
        }
    }

    CElementPool m_pool;
};

TEST_F(TableWidths, ColumnsTakeTheirCellsWidthsAndShareWhatIsLeft) {
    struct Case {
        const char* what;
        std::vector<CellSpec> cells;
        int available, inset, border;
        int width = 0;
        bool percent = false;
        std::vector<int> minima, maxima, widths;
        int tableWidth;
    };
    const std::vector<Case> cases = {
        {"single words of 40 and 60, inset 4",
         {{1, 1, {40}}, {1, 2, {60}}},
         500,
         4,
         1,
         0,
         false,
         {48, 68},
         {48, 68},
         {48, 68},
         116 + 2 + 2},
        {"the same with WIDTH=300: the rest shared evenly",
         {{1, 1, {40}}, {1, 2, {60}}},
         500,
         4,
         1,
         300,
         false,
         {48, 68},
         {48, 68},
         {140, 160},
         300 + 2 + 2},
        {"WIDTH=50% of 500",
         {{1, 1, {40}}, {1, 2, {60}}},
         500,
         4,
         0,
         50,
         true,
         {48, 68},
         {48, 68},
         {115, 135},
         250 + 2},
        // Words on one line give the maximum, the widest word the minimum.
        {"a cell of three words in 100: between its minimum and maximum",
         {{1, 1, {30, 50, 40}}, {1, 2, {20}}},
         100,
         0,
         0,
         0,
         false,
         {50, 20},
         {120, 20},
         {80, 20},
         100 + 2},
        {"less room than the minima: the minima",
         {{1, 1, {30, 50, 40}}, {1, 2, {20}}},
         10,
         0,
         0,
         0,
         false,
         {50, 20},
         {120, 20},
         {50, 20},
         70 + 2},
        // The spanning cell widens both columns below it by half the difference each.
        {"a COLSPAN=2 wider than its columns",
         {{1, 1, {200}, 2}, {2, 1, {12}}, {2, 2, {18}}},
         500,
         4,
         0,
         0,
         false,
         {101, 107},
         {101, 107},
         {101, 107},
         208 + 2},
        {"pixel and percent cell widths",
         {{1, 1, {5}, 1, 30}, {1, 2, {5}, 1, 10, kCellUnitPercent}},
         400,
         2,
         0,
         0,
         false,
         {34, 44},
         {34, 44},
         {34, 44},
         78 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHtmlTable table;
        Build(table, c.cells);
        auto lock = table.Lock();
        table.m_border = c.border;
        table.m_width = c.width;
        table.m_widthPercent = c.percent;
        table.DistributeWidths(c.available, c.inset);
        EXPECT_EQ(std::vector<int>(table.m_colMin.begin(), table.m_colMin.end()), c.minima);
        EXPECT_EQ(std::vector<int>(table.m_colMax.begin(), table.m_colMax.end()), c.maxima);
        EXPECT_EQ(std::vector<int>(table.m_colWidth.begin(), table.m_colWidth.end()), c.widths);
        EXPECT_EQ(table.m_tableWidth, c.tableWidth);
    }
}

TEST_F(TableWidths, HugeSpansAndWidthsStayInRangeAndCostLittle) {
    CHtmlTable table;
    Build(table, {{1, 1, {10}, kTableMaxSpan, kTableMaxValue}, {2, 1, {10}}});
    auto lock = table.Lock();
    table.m_width = kTableMaxValue;
    table.DistributeWidths(100000, kTableMaxValue);
    for (int w : table.m_colWidth) EXPECT_GE(w, 0);
    EXPECT_GT(table.m_tableWidth, 0);
    // A negative available width counts as none.
    table.m_width = 0;
    table.DistributeWidths(-50, 4);
    for (int w : table.m_colWidth) EXPECT_GE(w, 0);
}

// ---------------------------------------------------------------------------------------------
// The table layout in a view

class TableLayout : public view_test::LayoutFixture {
protected:
    void Parse(CHtmlViewCore& core, const std::string& text) {
        ASSERT_TRUE(ParseToEnd(core, text)) << "the parse did not end";
    }
    // Six passes over the page, 400 pixels wide, each laid out as the first.
    void ExpectEveryPassAlike(const std::string& page) {
        SCOPED_TRACE(page);
        auto core = MakeCore(400);
        Parse(*core, page);
        ASSERT_TRUE(view_test::RunPass(*core)) << "no pass ended";
        const std::vector<QorRect> first = view_test::Rects(*core);
        for (int pass = 0; pass < 5; ++pass) {
            ASSERT_TRUE(view_test::RunPass(*core)) << "no pass ended";
            EXPECT_EQ(view_test::Rects(*core), first) << "pass " << pass + 2;
        }
        core->Close();
    }
};

TEST_F(TableLayout, AStopInsideATableLeavesItUnmarked) {
    auto core = MakeCore(400);
    std::string text = "<TABLE BORDER><TR>";
    for (int i = 0; i < 40; ++i) text += "<TD>cell" + std::to_string(i);
    text += "</TABLE>after";
    Parse(*core, text);
    ASSERT_TRUE(view_test::RunPass(*core)) << "no pass ended";
    ASSERT_EQ(core->Tables().GetCount(), 1);
    CHtmlTable* table = core->Tables().GetAt(0);
    EXPECT_FALSE(table->InUse());

    // The next pass is stopped from inside the table's cells.
    std::atomic<bool> stopped{false};
    std::atomic<bool> markedWhenStopped{false};
    core->SetPassObserver([&](const CLayoutElement& e) {
        if (!stopped && std::string(e.m_props.m_text) == "cell20") {
            markedWhenStopped = table->InUse();
            stopped = true;
            core->RequestStop();
        }
    });
    const int finished = core->PassesFinished();
    core->RequestLayout();
    ASSERT_TRUE(WaitUntil([&] { return stopped.load() && core->IdleEvent().IsSet(); }))
        << "the pass did not reach the cell or did not stop";
    core->SetPassObserver(nullptr);
    EXPECT_TRUE(markedWhenStopped.load());
    EXPECT_FALSE(table->InUse());
    EXPECT_EQ(core->PassesFinished(), finished);
    // The next pass lays the table out from its start again.
    ASSERT_TRUE(view_test::RunPass(*core));
    EXPECT_FALSE(table->InUse());
    core->Close();
}

TEST_F(TableLayout, PrintingACellTallerThanAPageEnds) {
    auto core = MakeCore(300);
    std::string text = "<P>before<TABLE BORDER><TR><TD>";
    for (int i = 0; i < 60; ++i) text += "line" + std::to_string(i) + "<BR>";
    text += "<TD>short<TR><TD>next row</TABLE>after";
    Parse(*core, text);
    core->PauseWorkers();
    core->SetPrintLayout(true, 200, 96, 96);
    // Run on a thread of its own so that a layout that never ends fails the test instead of
    // hanging it.
    auto done = std::async(std::launch::async, [&] { core->RelayoutNow(); });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::cerr << "the printing layout of a cell taller than a page did not end in 60 s\n";
        std::_Exit(1);
    }
    EXPECT_GE(core->PageCount(), 2);
    EXPECT_LE(core->PageCount(), 4);
    core->SetPrintLayout(false, 0, 96, 96);
    core->ResumeWorkers();
    core->Close();
}

TEST_F(TableLayout, AClearWithoutFloatsMovesDownOnePixel) {
    auto core = MakeCore(200);
    std::vector<CParaStyle> paras{CParaStyle()};
    auto baseOfSecondLine = [&](int clearKind) {
        view_test::Item brk = view_test::Mark(kElemLineBreak);
        brk.clearKind = clearKind;
        Fill(*core,
             {view_test::Text("a"), view_test::Text("b"), view_test::Text("c"), brk,
              view_test::Text("d")},
             &paras);
        EXPECT_TRUE(view_test::RunPass(*core));
        const int top = view_test::Rects(*core)[4].top;
        Clear(*core);
        return top;
    };
    const int plain = baseOfSecondLine(0);
    EXPECT_EQ(baseOfSecondLine(1), plain + 1);
    EXPECT_EQ(baseOfSecondLine(2), plain + 1);
    EXPECT_EQ(baseOfSecondLine(3), plain + 2);
    core->Close();
}

// The column widths a pass keeps for a closed table are those it would compute anew: the same
// rectangles for every element, with nesting, percentages that depend on the width a table is
// given, rules, stops whose widths the layout sets, spans, other insets and open tables.
// The painting index takes a table's rows in as they are laid out: every band of the page must
// still find what a walk of all elements finds, the table element (whose bottom comes last), a
// caption placed below the rows, the cells that span rows and what follows them included.
TEST_F(TableLayout, ThePaintingIndexFindsWhatAWalkFindsAroundTables) {
    auto rows = [](int count, const std::string& cell) {
        std::string text;
        for (int r = 0; r < count; ++r)
            text +=
                "<TR><TD>row " + std::to_string(r) + cell + "<TD>b " + std::to_string(r) + "<TD>c";
        return text;
    };
    const std::string words = "some words before<BR>and a second line<P>";
    const std::vector<std::string> pages = {
        words + "<TABLE BORDER>" + rows(120, "") + "</TABLE>between<TABLE BORDER=3>" +
            rows(90, " more") + "</TABLE>" + words,
        words + "<TABLE BORDER><CAPTION ALIGN=BOTTOM>a caption under the rows</CAPTION>" +
            rows(70, "") + "</TABLE>" + words,
        "<TABLE BORDER><CAPTION>above</CAPTION>" + rows(30, "") +
            "<TR><TD ROWSPAN=6>spans six rows<TD>x<TD>y" + rows(50, "") + "</TABLE>" + words,
        "<TABLE BORDER ALIGN=LEFT>" + rows(40, "") + "</TABLE>" + words + words + words +
            "<BR CLEAR=ALL>" + words,
        "<TABLE BORDER>" + rows(30, "<TABLE BORDER><TR><TD>in<TD>side</TABLE>") + "</TABLE>" +
            words,
        "<CENTER><TABLE BORDER CELLPADDING=6>" + rows(65, "") + "</TABLE></CENTER>" + words,
        // Words before the table on its line, and a table in the caption of a figure that
        // moves down under it afterwards.
        "some words <TABLE BORDER>" + rows(40, "") + "</TABLE> after it" + words,
        words + "text <FIG SRC=\"a.gif\"><CAPTION><TABLE BORDER>" + rows(40, "") +
            "</TABLE></CAPTION>figure</FIG> more words" + words + words,
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page.substr(0, 120));
        auto core = MakeCore(500);
        Parse(*core, page);
        ASSERT_TRUE(view_test::RunPass(*core)) << "no pass ended";
        const int height = core->DocumentHeight();
        ASSERT_GT(height, 300);
        std::lock_guard<std::mutex> lock(core->GeometryMutex());
        const CElementPool& pool = core->ElementPool();
        for (int lo = -5; lo < height + 20; lo += 7) {
            for (int tall : {1, 40}) {
                SCOPED_TRACE(testing::Message() << "band " << lo << ".." << lo + tall);
                ASSERT_EQ(view_test::BandByIndex(pool, lo, lo + tall),
                          view_test::BandByWalk(pool, lo, lo + tall));
            }
        }
    }
}

TEST_F(TableLayout, KeptColumnWidthsLayOutAsWidthsMeasuredAnew) {
    std::string deep;
    for (int i = 0; i < 6; ++i) deep += "<TABLE BORDER CELLPADDING=" + std::to_string(i) + "><TR><TD>deep " +
                                        std::string(size_t(i + 1), 'x') + "<TD>";
    deep += "innermost words";
    for (int i = 0; i < 6; ++i) deep += "</TABLE>";
    const std::vector<std::string> pages = {
        deep,
        "<TABLE BORDER><TR><TD>outer<TD><TABLE><TR><TD WIDTH=40%>percent<TD>rest of it</TABLE>"
        "<TD WIDTH=30%>x</TABLE>",
        "<TABLE><TR><TD>a<TD><TABLE BORDER><TR><TD><HR WIDTH=50%>rule<TD>b</TABLE></TABLE>",
        "<TABLE><TR><TD>a<TD><TABLE><TR><TD>one<TAB INDENT=8>two<TD>c</TABLE></TABLE>",
        "<TABLE CELLSPACING=7><TR><TD COLSPAN=2><TABLE CELLPADDING=9><TR><TD>span me wide"
        "</TABLE><TR><TD>l<TD>r</TABLE><TABLE WIDTH=80%><TR><TD><TABLE WIDTH=50%><TR><TD>w"
        "</TABLE></TABLE>",
        "<TABLE><TR><TD>closed<TD><TABLE><TR><TD>never closed<TD>more",
    };
    // Two passes each, compared with the same passes measured anew.
    const auto layOut = [this](const std::string& page, bool keep) {
        CHtmlTable::s_keepWidthsWithinPass = keep;
        std::vector<std::vector<QorRect>> passes;
        auto core = MakeCore(500);
        Parse(*core, page);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(view_test::RunPass(*core)) << "no pass ended";
            passes.push_back(view_test::Rects(*core));
        }
        core->Close();
        CHtmlTable::s_keepWidthsWithinPass = true;
        return passes;
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(layOut(page, true), layOut(page, false));
    }
}

// A rule whose width is a share of its line takes that width from the cell it is in; it asks no
// width of the cell, so the table does not grow with every pass and every pass lays the page
// out alike.
TEST_F(TableLayout, ARuleInACellTakesItsWidthFromTheCell) {
    const std::vector<std::string> pages = {
        "<TABLE BORDER><TR><TD>a<TD>b <HR> c</TABLE>",
        "<TABLE BORDER CELLPADDING=4><TR><TD><HR WIDTH=50%>x<TD>y</TABLE>",
        "<TABLE><TR><TD><TABLE BORDER><TR><TD>in<HR></TABLE><TD>z</TABLE>",
        "<TABLE BORDER><TR><TD>a<HR WIDTH=150>b<TD>c</TABLE>",
    };
    for (const std::string& page : pages) ExpectEveryPassAlike(page);
}

// A stop in a cell aligned right is a right stop and reaches to the cell's right edge: it asks no
// more than a pixel of the cell, so the table does not grow with every pass, and the text after
// the stop ends inside its cell, on the line the stop is on.
TEST_F(TableLayout, AStopInARightAlignedCellDoesNotWidenItsCell) {
    const std::vector<std::string> pages = {
        "<TABLE BORDER><TR><TD ALIGN=RIGHT>one<TAB INDENT=8>two<TD>c</TABLE>",
        "<TABLE BORDER><TR><TD ALIGN=RIGHT>one<TAB ALIGN=CENTER>two<TD>c</TABLE>",
        "<TABLE BORDER CELLPADDING=3><TR><TD ALIGN=RIGHT>one<TAB>two<TD>c</TABLE>",
        "<TABLE BORDER ALIGN=LEFT><TR><TD ALIGN=RIGHT>one<TAB>two words<TD>c</TABLE>",
        "<TABLE BORDER CELLPADDING=3><TR><TD>x<TD><TABLE><TR><TD ALIGN=RIGHT>in<TAB>ner</TABLE>"
        "</TABLE>",
        // A stop of a left-aligned cell keeps its INDENT as before.
        "<TABLE BORDER><TR><TD>one<TAB ALIGN=RIGHT>two<TD>c</TABLE>",
    };
    for (const std::string& page : pages) ExpectEveryPassAlike(page);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(pages[i]);
        auto core = MakeCore(400);
        Parse(*core, pages[i]);
        ASSERT_TRUE(view_test::RunPass(*core)) << "no pass ended";
        int afterStop = 0;
        int nextCell = 0;
        int firstTop = INT_MIN;
        int afterTop = INT_MIN;
        {
            std::lock_guard<std::mutex> lock(core->GeometryMutex());
            const CElementPool& pool = core->ElementPool();
            int n = 0;
            for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
                 p = p->next, ++n) {
                const CLayoutElement* e = CElementPool::ElementAt(p);
                const std::string text(e->m_props.m_text);
                if (firstTop == INT_MIN && !text.empty() && !e->m_props.IsTab())
                    firstTop = e->m_rect.top;
                if (text.rfind("two", 0) == 0) afterTop = e->m_rect.top;
                if (text.rfind("two", 0) == 0 || text == "words")
                    afterStop = std::max(afterStop, e->m_rect.right);
                if (text == "c") nextCell = e->m_rect.left;
            }
        }
        EXPECT_GT(afterStop, 0);
        EXPECT_LT(afterStop, nextCell) << "the text after the stop runs into the next cell";
        EXPECT_EQ(afterTop, firstTop) << "the stop broke the cell's line";
        core->Close();
    }
}

}  // namespace
