// A bordered table with a coloured cell, served by nginx and shown by the whole browser: the
// screen shows the cell's colour inside its laid-out box and the frames' dark and light lines
// where the laid-out rectangles of the table and of the cell put them.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "browser_test.h"
#include "view/html_table.h"
// Last: the X headers define names (None, Status) that other headers use.
#include "tests/support/screen_pixels.h"

namespace {

constexpr unsigned long kCellColour = 0x20C040;  // BGCOLOR=#20C040
constexpr unsigned long kDark = 0x808080;
constexpr unsigned long kLight = 0xC0C0C0;

const char kPage[] =
    "<html><body><p>Oben</p>"
    "<table border=3 cellpadding=6 cellspacing=4><tr><td bgcolor=#20C040>gruen</td>"
    "<td>weiss</td></tr></table><p>Unten</p></body></html>\n";

class TablePixelsTest : public browsertest::BrowserTest {
protected:
    TablePixelsTest() : BrowserTest("qornet-tablepx-") {}

    struct Boxes {
        QorRect table;
        QorRect cell;  // of the coloured cell (row 0, column 0)
    };
    // The table's and the first cell's laid-out rectangles, once both are placed.
    bool LaidOut(Boxes* out) {
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        bool table = false;
        bool cell = false;
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e->m_props.IsTable() && e->m_rect.Height() > 10) {
                out->table = e->m_rect;
                table = true;
            } else if (e->m_props.IsTableCell() && e->m_cellPos == TableCellId(0, 0) &&
                       e->m_rect.Width() > 10 && e->m_rect.Height() > 10) {
                out->cell = e->m_rect;
                cell = true;
            }
        }
        return table && cell;
    }
    std::vector<unsigned long> ViewPixels(int* width) {
        m_view->Refresh();
        m_view->Update();
        PumpFor(50);
        const wxPoint at = m_view->ClientToScreen(wxPoint(0, 0));
        const wxSize size = m_view->GetClientSize();
        *width = size.x;
        return testsupport::RootPixels(at.x, at.y, size.x, size.y);
    }
};

std::string Hex(unsigned long v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::setw(6) << std::setfill('0') << v;
    return s.str();
}

TEST_F(TablePixelsTest, TheCellColourAndTheFramesLieWhereTheRectanglesSay) {
    StartBrowser();
    StartNginx();
    Serve("table.html", kPage);
    TypeUrl(Url("/table.html"));
    Boxes b;
    ASSERT_TRUE(PumpUntil([&] { return ParserIdle() && LaidOut(&b); }))
        << "the table and its cell were not laid out; document holds " << m_doc->GetLength()
        << " bytes";
    // Let the pass that follows the parse settle, then read the rectangles again.
    PumpFor(200);
    ASSERT_TRUE(LaidOut(&b));
    ASSERT_TRUE(m_view->Core().TableBorder3D());

    int width = 0;
    const std::vector<unsigned long> px = ViewPixels(&width);
    ASSERT_FALSE(px.empty()) << "the display could not be read";
    auto at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        return i < px.size() ? (px[i] & 0xFFFFFF) : 0xFFFFFFFFul;
    };
    const QorRect& t = b.table;
    const QorRect& c = b.cell;
    const int tMidY = (t.top + t.bottom) / 2;
    const int tMidX = (t.left + t.right) / 2;
    const int cMidY = (c.top + c.bottom) / 2;
    const int cMidX = (c.left + c.right) / 2;
    struct Probe {
        const char* what;
        int x, y;
        unsigned long colour;
    };
    const std::vector<Probe> probes = {
        // The table's outer frame: light at the left and top, dark at the right and bottom.
        {"table frame left", t.left + 1, tMidY, kLight},
        {"table frame top", tMidX, t.top + 1, kLight},
        {"table frame right", t.right - 1, tMidY, kDark},
        {"table frame bottom", tMidX, t.bottom - 1, kDark},
        // The cell's sunken frame two pixels outside its box: dark at the left and top, light
        // on the inner line at the right and bottom.
        {"cell frame left", c.left - 2, cMidY, kDark},
        {"cell frame top", cMidX, c.top - 2, kDark},
        {"cell frame inner right", c.right - 1, cMidY, kLight},
        {"cell frame inner bottom", cMidX, c.bottom - 1, kLight},
        // The background fills the box, away from the text.
        {"cell inside at the top left", c.left + 1, c.top + 1, kCellColour},
        {"cell inside at the bottom left", c.left + 1, c.bottom - 3, kCellColour},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Hex(at(p.x, p.y)), Hex(p.colour))
            << p.what << " at " << p.x << "," << p.y << " (table " << t.left << "," << t.top << ","
            << t.right << "," << t.bottom << ", cell " << c.left << "," << c.top << "," << c.right
            << "," << c.bottom << ")";
    }
    EndBrowser();
}

}  // namespace
