// Tables painted through the recording painter after the real parser and the layout pass: the
// table's frame at the table element's rectangle, each cell's frame (and a coloured cell's
// background) at its cell-start rectangle, 3-D or flat by the setting, nothing without a border,
// and no table frame on paper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/html_table.h"
#include "view/html_view_core.h"
#include "view/recording_painter.h"

using Lines = std::vector<std::string>;

namespace {

// Builds the point text as the recording painter writes it; a change of the format there has to be
// followed here and in Line.
std::string Pt(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}
std::string Line(int x0, int y0, int x1, int y1) {
    // A recorded line names its start as well as its end, so the expected text has to carry the
    // current position along from the MoveTo or the line before.
    return "LineTo " + Pt(x0, y0) + " -> " + Pt(x1, y1);
}

// What DrawBorder must record for the rectangle, by the rule of its end points.
Lines BorderLines(const QorRect& r, int border, bool threeD) {
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    // The outer frame is the same for 3-D and flat: light left and top edges, drawn from the
    // bottom left corner up and across, then dark right and bottom edges. Each pair starts with
    // its own pen and MoveTo.
    Lines out = {"SetPen solid 1 #C0C0C0",           "MoveTo " + Pt(l + 1, b - 2),
                 Line(l + 1, b - 2, l + 1, t + 1),   Line(l + 1, t + 1, rt - 1, t + 1),
                 "SetPen solid 1 #808080",           "MoveTo " + Pt(rt - 1, t + 1),
                 Line(rt - 1, t + 1, rt - 1, b - 1), Line(rt - 1, b - 1, l, b - 1)};
    if (threeD) {
        // Rings of white and black, each one unit further in than the last. A border of 3 gives i
        // = 2, 3 and 4, so three rings inside the outer frame.
        for (int i = 2; i <= border + 1; ++i) {
            for (const std::string& s :
                 {std::string("SetPen solid 1 #FFFFFF"), "MoveTo " + Pt(l + i, b - i - 1),
                  Line(l + i, b - i - 1, l + i, t + i), Line(l + i, t + i, rt - i, t + i),
                  std::string("SetPen solid 1 #000000"), "MoveTo " + Pt(rt - i, t + i),
                  Line(rt - i, t + i, rt - i, b - i), Line(rt - i, b - i, l + i - 1, b - i)})
                out.push_back(s);
        }
    }
    return out;
}

// The frame DrawCell must record around the rectangle (without the background).
Lines CellLines(const QorRect& r, bool threeD) {
    // The frame lies outside the cell's rectangle. For left 10 and right 50, x0 is 8 and w is 43,
    // so the flat frame runs from 8 to 51. The 3-D one ends at x0 + w - 1 = 50.
    const int x0 = r.left - 2, y0 = r.top - 2, w = r.right - r.left + 3, h = r.bottom - r.top + 3;
    if (!threeD)
        return {"SetPen solid 1 #000000",         "MoveTo " + Pt(x0, y0),
                Line(x0, y0, x0 + w, y0),         Line(x0 + w, y0, x0 + w, y0 + h),
                Line(x0 + w, y0 + h, x0, y0 + h), Line(x0, y0 + h, x0, y0)};
    // Two nested rings: grey and white outside, black and light grey one unit further in. Within a
    // ring the second pen has no MoveTo, because it goes on from where the first one stopped.
    return {"SetPen solid 1 #808080",
            "MoveTo " + Pt(x0, y0 + h - 1),
            Line(x0, y0 + h - 1, x0, y0),
            Line(x0, y0, x0 + w - 1, y0),
            "SetPen solid 1 #FFFFFF",
            Line(x0 + w - 1, y0, x0 + w - 1, y0 + h - 1),
            Line(x0 + w - 1, y0 + h - 1, x0, y0 + h - 1),
            "SetPen solid 1 #000000",
            "MoveTo " + Pt(x0 + 1, y0 + h - 2),
            Line(x0 + 1, y0 + h - 2, x0 + 1, y0 + 1),
            Line(x0 + 1, y0 + 1, x0 + w - 2, y0 + 1),
            "SetPen solid 1 #C0C0C0",
            Line(x0 + w - 2, y0 + 1, x0 + w - 2, y0 + h - 2),
            Line(x0 + w - 2, y0 + h - 2, x0 + 1, y0 + h - 2)};
}

// Whether the lines hold the sequence, one after the other.
bool Contains(const Lines& lines, const Lines& seq) {
    // The lines must follow each other without a gap, so another drawing call in the middle of a
    // frame makes this false. Lines before and after the sequence do not matter.
    return std::search(lines.begin(), lines.end(), seq.begin(), seq.end()) != lines.end();
}

class TablePaintTest : public view_test::LayoutFixture {
protected:
    void TearDown() override {
        // As a member, the view would otherwise live until the fixture object is destroyed, which
        // is after the base class has torn down.
        m_core.reset();
        view_test::LayoutFixture::TearDown();
    }

    void MakeCore(bool threeD) {
        // The old view goes first, then the setting is written, and only then is the new view
        // built, so it finds the wanted border style from its start. Writing the setting after the
        // last line would come too late to rely on.
        m_core.reset();
        WriteProfileInt("Settings", "3DTableBorder", threeD ? 1 : 0);
        // The qualified name is needed because this method hides the one of the base class.
        m_core = view_test::LayoutFixture::MakeCore(400);
    }

    void Show(const std::string& text) {
        // A failed ASSERT leaves only this helper and not the test that called it, so later
        // failures in the same test can be a result of this one.
        ASSERT_TRUE(ParseToEnd(*m_core, text)) << "the parse of " << text << " did not end";
        ASSERT_TRUE(RunPass(*m_core)) << "no pass ended after the parse";
    }

    // Paints the full 400 by 400 area, so no frame inside it is left out by clipping. The lines
    // are returned by value because the painter ends with the call.
    Lines Paint() {
        RecordingPainter painter;
        m_core->Paint(painter, QorRect{0, 0, 400, 400}, QorRect{0, 0, 400, 400});
        return painter.Lines();
    }

    // The laid-out table and cell-start elements with their rectangles.
    struct Drawn {
        QorRect rect;
        bool table;
        // Used for cells only; a table's entry has 0 in both, so callers look at the table flag
        // first.
        int row, column;
    };
    std::vector<Drawn> Frames() {
        std::vector<Drawn> out;
        CElementPool& pool = m_core->ElementPool();
        // The geometry is shared with the layout, so the rectangles are copied under the lock. The
        // result stays valid after the lock is released, and Paint is called without it.
        std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
        int n = 0;
        // The walk ends after UsedCount() nodes even if the list goes on, so elements not in use
        // are not taken for tables or cells.
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e->m_props.IsTable())
                out.push_back({e->m_rect, true, 0, 0});
            else if (e->m_props.IsTableCell())
                out.push_back(
                    {e->m_rect, false, TableCellRow(e->m_cellPos), TableCellColumn(e->m_cellPos)});
        }
        return out;
    }

    std::unique_ptr<CHtmlViewCore> m_core;
};

TEST_F(TablePaintTest, FramesAndBackgroundsLieOnTheLaidOutRectangles) {
    for (bool threeD : {true, false}) {
        SCOPED_TRACE(threeD);
        MakeCore(threeD);
        Show(
            "<p>before<table border=2 cellpadding=4 cellspacing=3><tr><td bgcolor=#FF0000>red"
            "<td>plain<tr><td colspan=2>wide</table><p>after");
        ASSERT_EQ(m_core->Tables().GetCount(), 1);
        // The table keeps a pointer back to the view that owns it.
        EXPECT_EQ(m_core->Tables().GetAt(0)->m_view, m_core.get());
        const std::vector<Drawn> frames = Frames();
        const Lines lines = Paint();
        int tables = 0, cells = 0;
        for (const Drawn& d : frames) {
            const QorRect& r = d.rect;
            if (d.table) {
                ++tables;
                ASSERT_GT(r.bottom, r.top);
                // Border 2 (BORDER=2 means a frame of 3).
                EXPECT_TRUE(Contains(lines, BorderLines(r, 3, threeD)));
                continue;
            }
            // Skips cells whose rectangle has no width or no height. The 3 is what CellLines adds
            // to both, so the condition asks whether the frame would be no larger than that
            // addition.
            if (r.right - r.left + 3 <= 3 || r.bottom - r.top + 3 <= 3) continue;
            ++cells;
            EXPECT_TRUE(Contains(lines, CellLines(r, threeD)))
                << "cell " << d.row << "," << d.column << " at " << r.left << "," << r.top;
            if (d.row == 0 && d.column == 0) {
                // The background fills the cell's own rectangle, while the frame starts 2 units
                // outside it. The brush colour is recorded with the red byte last, so
                // bgcolor=#FF0000 appears as #0000FF.
                const std::string fill = "Rectangle (" + std::to_string(r.left) + "," +
                                         std::to_string(r.top) + "," + std::to_string(r.right) +
                                         "," + std::to_string(r.bottom) + ")";
                EXPECT_TRUE(Contains(lines, {"SetPen null", "SetBrush solid #0000FF", fill}));
            }
        }
        EXPECT_EQ(tables, 1);
        // The two cells of the first row and the wide one of the second.
        EXPECT_EQ(cells, 3);
        // Counts the fills over the whole painting: one, for the coloured cell. A background drawn
        // for a plain cell or for the table would raise it.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("Rectangle", 0) == 0; }),
                  1);
    }
}

TEST_F(TablePaintTest, AShortRowsFillerDrawsAnEmptyFrame) {
    MakeCore(true);
    Show("<table border><tr><td>a<td>b<tr><td>c</table>");
    const Lines lines = Paint();
    // Records that the loop met the cell at row 1, column 1. Without it the test would pass when
    // the layout makes no such element.
    bool filler = false;
    for (const Drawn& d : Frames()) {
        if (d.table || d.row != 1 || d.column != 1) continue;
        // The second row has one cell and the first has two, so the missing place is filled. It
        // must get a real area, or its frame would not be seen.
        ASSERT_GT(d.rect.right - d.rect.left, 0);
        ASSERT_GT(d.rect.bottom - d.rect.top, 0);
        EXPECT_TRUE(Contains(lines, CellLines(d.rect, true)));
        filler = true;
    }
    EXPECT_TRUE(filler);
}

TEST_F(TablePaintTest, WithoutABorderNothingIsDrawnNotEvenBackgrounds) {
    MakeCore(true);
    Show("<table><tr><td bgcolor=#00FF00>green<td>x</table>");
    // Makes sure the table was laid out, since a page with no table would also paint no frames and
    // pass the checks below.
    ASSERT_FALSE(Frames().empty());
    for (const std::string& l : Paint()) {
        // Searching backwards from position 0 tests only whether the line starts with the word.
        // The fill is checked along with the frame because a cell's background is painted only for
        // a table with a border.
        EXPECT_EQ(l.rfind("Rectangle", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("MoveTo", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("SetPen", 0), std::string::npos) << l;
    }
}

TEST_F(TablePaintTest, OnPaperOnlyTheCellsAreFramed) {
    MakeCore(true);
    Show("<table border><tr><td>a<td>b</table>");
    // The workers are paused before the print layout is set, so no pass of theirs runs while the
    // test switches the view, and the new layout is asked for directly.
    m_core->PauseWorkers();
    m_core->SetPrintLayout(true, 100000, 96, 96);
    m_core->RelayoutNow();
    RecordingPainter painter;
    m_core->PaintPage(painter, 0);
    // Read before the view goes back to the screen layout, while the rectangles are still the ones
    // the page was painted with.
    const std::vector<Drawn> frames = Frames();
    m_core->SetPrintLayout(false, 0, 96, 96);
    m_core->ResumeWorkers();
    const Lines& lines = painter.Lines();
    // The count shows that both cells were framed; without it the test would also pass on a page
    // where nothing was drawn.
    int cells = 0;
    for (const Drawn& d : frames) {
        if (d.table) {
            EXPECT_FALSE(Contains(lines, BorderLines(d.rect, 1, true)));
        } else if (d.rect.right > d.rect.left) {
            ++cells;
            EXPECT_TRUE(Contains(lines, CellLines(d.rect, true)));
        }
    }
    EXPECT_EQ(cells, 2);
}

}  // namespace
