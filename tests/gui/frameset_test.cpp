// Frame sets in the whole browser against nginx on 127.0.0.1: a FRAMESET page shows its frame
// documents in panes of the sizes its lists give (read back from the screen by their
// background colours), a link in a pane loads into the main document and takes the panes away,
// Back brings them again, a BANNER's pane fits its text, and frame sets that load themselves
// or each other stop after one round. Leaving a page whose panes are still parsing (and sending
// the frame requests) neither hangs nor leaves a pane behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>

#include "app/frameset_host.h"
#include "app/grid_splitter.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "tests/gui/browser_test.h"
#include "tests/support/loopback_listener.h"
#include "view/frameset_manager.h"

// Last: the X headers define names (None, Status) that other headers use.
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kCmdNavigateBack = 32781;
constexpr int kCmdStop = 32786;

constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kGreen = 0x00FF00;
constexpr unsigned long kBlue = 0x0000FF;
constexpr unsigned long kYellow = 0xFFFF00;

std::string ColouredPage(const char* colour, const std::string& body) {
    return std::string("<HTML><BODY BGCOLOR=\"") + colour + "\">" + body + "</BODY></HTML>\n";
}

std::string Hex(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06lx", v & 0xFFFFFF);
    return buf;
}

class FramesetTest : public browsertest::BrowserTest {
protected:
    FramesetTest() : BrowserTest("qornet-frames-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        StartBrowserAndServer();
    }

    CFramesetManager& Sets() { return *m_frame->GetFramesetManager(); }

    // The view of a pane of a frame set (0-based), or null.
    CQorHtmlView* PaneView(int set, int row, int column) {
        CFrameset* s = Sets().GetFrameset(set);
        CFrameCell* cell = s ? s->GetCell(row, column) : nullptr;
        return cell ? CFramesetHost::ViewOf(cell->pane.get()) : nullptr;
    }

    int Requests(const std::string& path) const { return NginxRequests(path); }

    // The colour the screen shows at a point of a window's client area.
    static unsigned long PixelAt(wxWindow* window, int x, int y) {
        const wxPoint at = window->ClientToScreen(wxPoint(x, y));
        const std::vector<unsigned long> p = testsupport::RootPixels(at.x, at.y, 1, 1);
        return p.empty() ? 0xFFFFFFFF : (p[0] & 0xFFFFFF);
    }

    struct Probe {
        const char* what;
        int x, y;
        unsigned long colour;
    };
    // Waits until every probe shows its colour (the panes paint once their documents are in);
    // the text of the probes that did not, else empty.
    std::string WaitForColours(wxWindow* window, const std::vector<Probe>& probes) {
        std::string missing;
        PumpUntil([&] {
            window->Refresh();
            window->Update();
            missing.clear();
            for (const Probe& p : probes) {
                const unsigned long seen = PixelAt(window, p.x, p.y);
                if (seen != p.colour)
                    missing += std::string(p.what) + " at " + std::to_string(p.x) + "," +
                               std::to_string(p.y) + " shows " + Hex(seen) + " not " +
                               Hex(p.colour) + "\n";
            }
            return missing.empty();
        });
        return missing;
    }

    void ServeFramesPage() {
        Serve("frames.html",
              "<HTML><HEAD><TITLE>Rahmen</TITLE></HEAD>\n"
              "<FRAMESET ROWS=\"30%,*\">\n"
              "  <FRAME SRC=\"top.html\" NAME=\"oben\">\n"
              "  <FRAMESET COLS=\"25%,*\">\n"
              "    <FRAME SRC=\"left.html\">\n"
              "    <FRAME SRC=\"right.html\" MARGINWIDTH=\"4\" NORESIZE>\n"
              "  </FRAMESET>\n"
              "</FRAMESET>\n"
              "<NOFRAMES>Ohne Rahmen</NOFRAMES>\n"
              "</HTML>\n");
        Serve("top.html", ColouredPage("#FF0000", "<A HREF=\"single.html\">Einzeln</A>"));
        Serve("left.html", ColouredPage("#00FF00", "<P>Links"));
        Serve("right.html", ColouredPage("#0000FF", "<P>Rechts"));
        Serve("single.html", ColouredPage("#FFFF00", "<P>Einzelne Seite"));
    }

    // The laid-out rectangle of a word of a pane's document (empty until it is laid out).
    static QorRect LaidOutRectOf(CQorHtmlView* view, const std::string& word) {
        return LaidOutRectIn(view, [&](const CLayoutElement& e) {
            return browsertest::Trim(e.m_props.m_text.str()) == word;
        });
    }

    // Until the frame shows a frame set whose panes' documents have all arrived.
    bool WaitForPanes(int panes) {
        return PumpUntil([&] {
            if (!Sets().IsShown()) return false;
            int loaded = 0;
            for (int i = 0; i < Sets().FramesetCount(); ++i) {
                CFrameset* s = Sets().GetFrameset(i);
                for (int r = 0; r < s->Rows(); ++r)
                    for (int c = 0; c < s->Columns(); ++c)
                        if (CQorHtmlView* v = PaneView(i, r, c);
                            v && v->GetDocument() && v->GetDocument()->GetLength() > 0)
                            ++loaded;
            }
            return loaded == panes;
        });
    }
};

TEST_F(FramesetTest, EachFrameDocumentShowsInThePaneItsSizeGives) {
    ServeFramesPage();
    TypeUrl(Url("/frames.html"));
    ASSERT_TRUE(WaitForPanes(3)) << "sets " << Sets().FramesetCount();
    ASSERT_EQ(Sets().FramesetCount(), 2);
    EXPECT_FALSE(m_view->IsShown()) << "the main view stays in sight beside the frame set";
    auto* outer = dynamic_cast<CGridSplitter*>(m_frame->GetClientPane());
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->IsShown());
    // The NOFRAMES text is not part of the page.
    for (const browsertest::ParsedWord& w : ParsedWords()) EXPECT_NE(w.text, "Ohne");

    const wxSize s = outer->GetClientSize();
    const int topHeight = s.y * 30 / 100;
    EXPECT_EQ(outer->GetPaneRect(0, 0).height, topHeight);
    const int lowerTop = topHeight + CGridSplitter::kBarSize;
    const int lowerHeight = s.y - lowerTop;
    // The inner set's columns: a quarter of its width (inside its two-pixel edge), and the rest.
    auto* inner = dynamic_cast<CGridSplitter*>(outer->GetPane(1, 0));
    ASSERT_NE(inner, nullptr);
    const int innerWidth = inner->GetClientSize().x;
    EXPECT_EQ(inner->GetPaneRect(0, 0).width, innerWidth * 25 / 100);
    const int leftRight = 2 + innerWidth * 25 / 100;

    const std::string missing = WaitForColours(
        outer,
        {
            {"top, middle", s.x / 2, topHeight / 2, kRed},
            {"top, last row of pixels", s.x - 8, topHeight - 2, kRed},
            {"left, middle", leftRight / 2, lowerTop + lowerHeight / 2, kGreen},
            {"left, right edge", leftRight - 3, lowerTop + lowerHeight - 8, kGreen},
            {"right, middle", (leftRight + s.x) / 2, lowerTop + lowerHeight / 2, kBlue},
            {"right, left edge", leftRight + CGridSplitter::kBarSize + 3, lowerTop + 8, kBlue},
        });
    EXPECT_EQ(missing, "");
    // Below the top pane's last row and left of the right pane's first column lie the bars.
    EXPECT_NE(PixelAt(outer, s.x / 2, topHeight + 2), kRed);
    EXPECT_NE(PixelAt(outer, leftRight + 1, lowerTop + lowerHeight / 2), kBlue);

    // The window grows: the last row takes what comes.
    m_frame->SetSize(100, 50, 800, 740);
    PumpUntil([&] { return outer->GetClientSize().y > s.y; }, 3000);
    EXPECT_EQ(outer->GetPaneRect(0, 0).height, topHeight);
    EXPECT_GT(outer->GetPaneRect(1, 0).height, lowerHeight);
}

TEST_F(FramesetTest, ALinkInAPaneLoadsTheMainDocumentAndBackBringsTheSetAgain) {
    ServeFramesPage();
    TypeUrl(Url("/frames.html"));
    ASSERT_TRUE(WaitForPanes(3));
    CQorHtmlView* top = PaneView(0, 0, 0);
    ASSERT_NE(top, nullptr);
    // A click as the mouse makes it: the pane whose handler runs is torn down by the load.
    QorRect link;
    ASSERT_TRUE(PumpUntil([&] {
        link = LaidOutRectOf(top, "Einzeln");
        return link.right > link.left;
    }));
    ClickRect(top, link);
    ASSERT_TRUE(PumpUntil([&] {
        return m_doc->GetUrl() == Url("/single.html") && m_doc->GetLength() > 0;
    })) << m_doc->GetUrl();
    // The single view is back in the client area, and nothing is left of the panes.
    EXPECT_EQ(Sets().FramesetCount(), 0);
    EXPECT_FALSE(Sets().IsShown());
    EXPECT_EQ(m_frame->GetClientPane(), m_view);
    EXPECT_TRUE(m_view->IsShown());
    EXPECT_EQ(m_view->GetParent(), m_frame);
    const wxSize vs = m_view->GetClientSize();
    EXPECT_EQ(WaitForColours(m_view, {{"single page", vs.x / 2, vs.y / 2, kYellow}}), "");

    wxCommandEvent back(wxEVT_MENU, kCmdNavigateBack);
    m_frame->ProcessWindowEvent(back);
    ASSERT_TRUE(WaitForPanes(3)) << "sets " << Sets().FramesetCount();
    EXPECT_EQ(m_doc->GetUrl(), Url("/frames.html"));
    EXPECT_FALSE(m_view->IsShown());
}

TEST_F(FramesetTest, BannerPaneFitsItsText) {
    Serve("banner.html",
          "<HTML><BODY BGCOLOR=\"#FFFF00\"><BANNER><H2>Die Fahne</H2></BANNER>"
          "<P>Der Text der Seite unter der Fahne.</BODY></HTML>\n");
    TypeUrl(Url("/banner.html"));
    // The set shows at its end; the document's own view goes into the lower pane after that.
    ASSERT_TRUE(PumpUntil([&] {
        return Sets().IsShown() && m_view->GetParent() == m_frame->GetClientPane();
    })) << "shown "
        << Sets().IsShown();
    auto* outer = dynamic_cast<CGridSplitter*>(m_frame->GetClientPane());
    ASSERT_NE(outer, nullptr);
    // The banner's document is its text alone.
    EXPECT_TRUE(m_view->IsShown());
    CQorHtmlView* banner = PaneView(0, 0, 0);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->GetDocument()->GetDataText(), "<H2>Die Fahne</H2>");
    ASSERT_TRUE(PumpUntil([&] {
        const int h = banner->Core().DocumentHeight();
        return h > 10 && outer->GetPaneRect(0, 0).height == h;
    })) << "banner row "
        << outer->GetPaneRect(0, 0).height << ", its document " << banner->Core().DocumentHeight();
    EXPECT_LT(outer->GetPaneRect(0, 0).height, outer->GetClientSize().y / 2);
    // The banner's pane loaded nothing of its own; its text resolves against the page.
    EXPECT_EQ(banner->GetDocument()->GetUrl(), Url("/banner.html"));
    EXPECT_EQ(Requests("/banner.html"), 1);
    const wxRect lower = outer->GetPaneRect(1, 0);
    EXPECT_EQ(WaitForColours(outer, {{"document below", lower.x + lower.width / 2,
                                      lower.y + lower.height / 2, kYellow}}),
              "");

    // Navigating on gives the main view back to the frame.
    Serve("single.html", ColouredPage("#FFFF00", "<P>Einzeln"));
    TypeUrl(Url("/single.html"));
    ASSERT_TRUE(PumpUntil(
        [&] { return m_doc->GetLength() > 0 && m_doc->GetUrl() == Url("/single.html"); }));
    EXPECT_EQ(m_view->GetParent(), m_frame);
    EXPECT_EQ(m_frame->GetClientPane(), m_view);
    EXPECT_TRUE(m_view->IsShown());
}

TEST_F(FramesetTest, AViewHeldByASetThatNeverShowedComesBack) {
    // The banner nests into a FRAMESET that never ends: the document's own view goes into the
    // nested set's lower pane, out of sight.
    Serve("unended.html", "<FRAMESET ROWS=\"*,*\"><BANNER>Fahne</BANNER><P>Seitentext\n");
    Serve("single.html", ColouredPage("#FFFF00", "<P>Einzeln"));
    TypeUrl(Url("/unended.html"));
    ASSERT_TRUE(PumpUntil([&] {
        return Sets().FramesetCount() == 2 && m_view->GetParent() != m_frame;
    })) << "sets "
        << Sets().FramesetCount();
    EXPECT_FALSE(Sets().IsShown());
    TypeUrl(Url("/single.html"));
    ASSERT_TRUE(PumpUntil(
        [&] { return m_doc->GetLength() > 0 && m_doc->GetUrl() == Url("/single.html"); }));
    EXPECT_EQ(m_view->GetParent(), m_frame);
    EXPECT_EQ(m_frame->GetClientPane(), m_view);
    EXPECT_TRUE(m_view->IsShown());
    const wxSize vs = m_view->GetClientSize();
    EXPECT_GT(vs.y, 100);
    EXPECT_EQ(WaitForColours(m_view, {{"single page", vs.x / 2, vs.y / 2, kYellow}}), "");
}

TEST_F(FramesetTest, PanesFetchTheirPictures) {
    // Not a picture that decodes; only its fetch counts here.
    Serve("one.gif", "GIF89a");
    Serve("two.gif", "GIF89a");
    Serve("pics.html", "<FRAMESET COLS=\"*,*\"><FRAME SRC=\"p1.html\"><FRAME SRC=\"p2.html\"></FRAMESET>");
    Serve("p1.html", "<P>Eins <IMG SRC=\"one.gif\" WIDTH=20 HEIGHT=20>");
    Serve("p2.html", "<P>Zwei <IMG SRC=\"two.gif\" WIDTH=20 HEIGHT=20>");
    TypeUrl(Url("/pics.html"));
    ASSERT_TRUE(WaitForPanes(2));
    EXPECT_TRUE(PumpUntil([&] { return Requests("/one.gif") == 1 && Requests("/two.gif") == 1; }, 5000))
        << "one.gif " << Requests("/one.gif") << ", two.gif " << Requests("/two.gif");
}

TEST_F(FramesetTest, FrameSetsThatLoadThemselvesStop) {
    // A frame of the page itself, and two pages framing each other.
    Serve("self.html",
          "<FRAMESET ROWS=\"*,*\"><FRAME SRC=\"self.html\"><FRAME SRC=\"a.html\"></FRAMESET>");
    Serve("a.html",
          "<FRAMESET COLS=\"*,*\"><FRAME SRC=\"b.html\"><FRAME SRC=\"a.html#x\"></FRAMESET>");
    Serve("b.html",
          "<FRAMESET COLS=\"*,*\"><FRAME SRC=\"a.html\"><FRAME SRC=\"b.html\"></FRAMESET>");
    TypeUrl(Url("/self.html"));
    ASSERT_TRUE(PumpUntil([&] { return Sets().IsShown() && Requests("/a.html") >= 1; }));
    // Time for any further round to show in the log.
    PumpFor(1500);
    EXPECT_EQ(Requests("/self.html"), 1);
    EXPECT_EQ(Requests("/a.html"), 1);
    EXPECT_EQ(Requests("/b.html"), 0);
    EXPECT_EQ(Sets().FramesetCount(), 1);

    TypeUrl(Url("/a.html"));
    ASSERT_TRUE(PumpUntil([&] { return Sets().IsShown() && Requests("/b.html") >= 1; }));
    PumpFor(1500);
    EXPECT_EQ(Requests("/a.html"), 2);
    EXPECT_EQ(Requests("/b.html"), 1);
    EXPECT_EQ(Sets().FramesetCount(), 1);
    EXPECT_LE(Sets().PaneCount(), CFramesetManager::kMaxPanes);
}

TEST_F(FramesetTest, LeavingWhilePanesStillParseNeitherHangsNorLeavesPanes) {
    // Long pane documents full of FRAMESET tags: their parsers send the frame requests while
    // the panes are torn down.
    std::string busy = "<HTML><BODY BGCOLOR=\"#00FF00\">";
    for (int i = 0; i < 4000; ++i)
        busy += "<FRAMESET ROWS=\"*,*\"><FRAME SRC=\"x.html\"></FRAMESET><P>Wort " +
                std::to_string(i) + " und noch ein paar W\xF6rter dazu.\n";
    busy += "</BODY></HTML>\n";
    Serve("busy.html", busy);
    Serve("busyset.html",
          "<FRAMESET COLS=\"*,*,*\"><FRAME SRC=\"busy.html\"><FRAME SRC=\"busy.html\">"
          "<FRAME SRC=\"busy.html\"></FRAMESET>");
    Serve("single.html", ColouredPage("#FFFF00", "<P>Einzeln"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TypeUrl(Url("/busyset.html"));
        ASSERT_TRUE(PumpUntil([&] { return Sets().IsShown(); }));
        // Until a pane's parse is under way.
        PumpUntil(
            [&] {
                CQorHtmlView* v = PaneView(0, 0, 0);
                return v && v->GetDocument() && v->GetDocument()->GetLength() > 0;
            },
            3000);
        TypeUrl(Url("/single.html"));
        ASSERT_TRUE(PumpUntil(
            [&] { return m_doc->GetUrl() == Url("/single.html") && m_doc->GetLength() > 0; }));
        EXPECT_EQ(Sets().FramesetCount(), 0);
        EXPECT_EQ(m_frame->GetClientPane(), m_view);
    }
    EXPECT_EQ(Requests("/x.html"), 0) << "a pane's document built frames of its own";
}

}  // namespace

namespace {

// The mouse on a splitter's bar: down, a drag by (dx, dy), up.
void DragBar(CGridSplitter* s, wxPoint from, int dx, int dy) {
    auto send = [s](wxEventType type, wxPoint at, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = down;
        event.SetEventObject(s);
        s->GetEventHandler()->ProcessEvent(event);
    };
    send(wxEVT_LEFT_DOWN, from, true);
    send(wxEVT_MOTION, from + wxPoint(dx / 2, dy / 2), true);
    send(wxEVT_MOTION, from + wxPoint(dx, dy), true);
    send(wxEVT_LEFT_UP, from + wxPoint(dx, dy), false);
}

TEST_F(FramesetTest, BarsFollowTheMouseAndPanesKeepTheirPlaces) {
    ServeFramesPage();
    TypeUrl(Url("/frames.html"));
    ASSERT_TRUE(WaitForPanes(3));
    auto* outer = dynamic_cast<CGridSplitter*>(m_frame->GetClientPane());
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<CGridSplitter*>(outer->GetPane(1, 0));
    ASSERT_NE(inner, nullptr);
    const int top = outer->GetPaneRect(0, 0).height;
    const int total = outer->GetClientSize().y;

    // The row bar down by 50: the top pane grows, the lower one gives the room.
    DragBar(outer, wxPoint(outer->GetClientSize().x / 2, top + CGridSplitter::kBarSize / 2), 0, 50);
    EXPECT_EQ(outer->GetPaneRect(0, 0).height, top + 50);
    EXPECT_EQ(outer->GetPaneRect(1, 0).y, top + 50 + CGridSplitter::kBarSize);
    EXPECT_EQ(outer->GetPaneRect(1, 0).GetBottom() + 1, total);
    EXPECT_EQ(PaneView(0, 0, 0)->GetSize().y, top + 50);
    EXPECT_EQ(inner->GetSize().y, total - top - 50 - CGridSplitter::kBarSize);

    // The nested set's column bar to the left by 30; dragged far beyond the edge, no pane gets
    // a negative size.
    const wxRect left = inner->GetPaneRect(0, 0);
    DragBar(inner, wxPoint(left.GetRight() + 1 + CGridSplitter::kBarSize / 2, left.height / 2), -30,
            0);
    EXPECT_EQ(inner->GetPaneRect(0, 0).width, left.width - 30);
    DragBar(outer, wxPoint(10, top + 50 + CGridSplitter::kBarSize / 2), 0, 5000);
    EXPECT_EQ(outer->GetPaneRect(1, 0).height, 0);
    EXPECT_GE(outer->GetPaneRect(0, 0).height, 0);
    DragBar(outer, wxPoint(10, outer->GetPaneRect(0, 0).GetBottom() + 3), 0, -5000);
    EXPECT_EQ(outer->GetPaneRect(0, 0).height, 0);
    EXPECT_EQ(outer->GetPaneRect(1, 0).height, total - CGridSplitter::kBarSize);
}

TEST_F(FramesetTest, StopEndsThePanesLoads) {
    // A server that takes the connection and never answers.
    int silentPort = 0;
    const int silent = testsupport::ListenOnLoopback(silentPort);
    ASSERT_GE(silent, 0);
    Serve("left.html", ColouredPage("#00FF00", "<P>Links"));
    Serve("stop.html",
          "<FRAMESET COLS=\"*,*\"><FRAME SRC=\"left.html\"><FRAME SRC=\"http://127.0.0.1:" +
              std::to_string(silentPort) + "/slow.html\"></FRAMESET>");
    TypeUrl(Url("/stop.html"));
    ASSERT_TRUE(PumpUntil([&] { return Sets().IsShown(); }));
    CQorHtmlView* slow = PaneView(0, 0, 1);
    ASSERT_NE(slow, nullptr);
    IDocLoader* loader = slow->GetDocument()->GetLoader();
    ASSERT_TRUE(PumpUntil([&] { return loader->IsBusy(); }, 3000));
    PumpFor(100);
    EXPECT_TRUE(loader->IsBusy()) << "the silent server's load ended by itself";

    wxCommandEvent stop(wxEVT_MENU, kCmdStop);
    m_frame->ProcessWindowEvent(stop);
    EXPECT_TRUE(PumpUntil([&] { return !loader->IsBusy(); }, 3000)) << "the pane still loads";
    EXPECT_TRUE(Sets().IsShown());
    ::close(silent);
}

}  // namespace

namespace {

// The grid alone: rows from the top at their ideal sizes as far as the room goes, the last one
// the rest; bars between; the edge of a bordered grid inside.
TEST(GridSplitter, PanesTakeTheirIdealSizesAndTheLastTheRest) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
    struct Case {
        std::vector<int> rowIdeals;
        bool border;
        std::vector<std::pair<int, int>> rows;  // top and height of each row
    };
    const int room = 400;
    const int bar = CGridSplitter::kBarSize;
    const Case cases[] = {
        {{100, 50, 0}, false, {{0, 100}, {100 + bar, 50}, {156 + bar, room - 156 - bar}}},
        {{500, 10}, false, {{0, room - bar}, {room, 0}}},
        {{0, 0}, false, {{0, 0}, {bar, room - bar}}},
        {{100, 0}, true, {{2, 100}, {102 + bar, room - 4 - 100 - bar}}},
    };
    for (const Case& c : cases) {
        auto* grid =
            new CGridSplitter(frame, wxID_ANY, static_cast<int>(c.rowIdeals.size()), 1, c.border);
        std::vector<wxWindow*> panes;
        for (std::size_t r = 0; r < c.rowIdeals.size(); ++r) {
            panes.push_back(new wxWindow(grid, CGridSplitter::PaneId(static_cast<int>(r), 0)));
            grid->SetRowInfo(static_cast<int>(r), c.rowIdeals[r], 0);
        }
        grid->SetSize(0, 0, 300, room);
        grid->RecalcLayout();
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r) + (c.border ? " bordered" : ""));
            EXPECT_EQ(grid->GetPaneRect(static_cast<int>(r), 0).y, c.rows[r].first);
            EXPECT_EQ(grid->GetPaneRect(static_cast<int>(r), 0).height, c.rows[r].second);
            EXPECT_EQ(panes[r]->GetRect(), grid->GetPaneRect(static_cast<int>(r), 0));
        }
        grid->Destroy();
    }

    // Fifteen by fifteen: every pane has an id the toolkit takes and is found at its place,
    // and a nested grid's panes (same ids) are not taken for the outer grid's.
    auto* grid = new CGridSplitter(frame, wxID_ANY, 15, 15, false);
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 15; ++c) {
            ASSERT_LT(CGridSplitter::PaneId(r, c), 32767);
            new wxWindow(grid, CGridSplitter::PaneId(r, c));
        }
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 15; ++c)
            ASSERT_EQ(grid->GetPane(r, c)->GetId(), CGridSplitter::PaneId(r, c));
    EXPECT_EQ(grid->GetPane(15, 0), nullptr);
    EXPECT_EQ(grid->GetPane(0, -1), nullptr);
    auto* nested = new CGridSplitter(frame, wxID_ANY, 1, 2, true);
    EXPECT_EQ(nested->GetPane(0, 1), nullptr);
    auto* clamped = new CGridSplitter(frame, wxID_ANY, 40, 0, false);
    EXPECT_EQ(clamped->Rows(), 15);
    EXPECT_EQ(clamped->Columns(), 1);
    frame->Destroy();
}

}  // namespace
