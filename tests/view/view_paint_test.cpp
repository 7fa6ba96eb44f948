// Painting through the recording painter: rules (shaded and not), blinking text, colours of text
// runs, the background modes with a fake picture, the link frames before the elements; and the
// link frames themselves: outlines, nesting, drawing, what moved, and areas opened while the
// outlines are computed.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_image_services.h"
#include "layout_fixture.h"
#include "view/dib_image.h"
#include "view/hit_test.h"
#include "view/link_frames.h"
#include "view/recording_painter.h"

namespace {

using view_test::Item;
using view_test::Mark;
using view_test::Rule;
using view_test::Text;

// Each paint is recorded as text lines, one per painter call, and the helpers search those lines
// by prefix. The tests therefore check what is drawn and in which order without a real device.
class ViewPaintTest : public view_test::LayoutFixture {
protected:
    // Takes a new recorder for each call, so the lines of an earlier paint never mix with those of
    // the next. The painted area stays 1000 by 1000; only the clip box varies.
    static std::vector<std::string> Paint(CHtmlViewCore& core, QorRect clip = {0, 0, 1000, 1000}) {
        RecordingPainter painter;
        core.Paint(painter, QorRect{0, 0, 1000, 1000}, clip);
        return painter.Lines();
    }
    // `rfind(prefix, 0)` can match only at position 0, so this is a starts-with test, and its bool
    // adds 0 or 1. A short prefix also counts longer call names that begin with it.
    static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Gives the first match, or -1 when there is none. Callers that build an iterator from the
    // result must check it first.
    static int IndexOf(const std::vector<std::string>& lines, const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

// A picture with a size and no pixels. The size is enough because the recorder writes pictures as
// "20x10"; 0 by 0 plays the picture that failed to load.
class FakeImage : public PaintImage {
public:
    FakeImage(int w, int h) : m_w(w), m_h(h) {}
    int Width() const override { return m_w; }
    int Height() const override { return m_h; }

private:
    int m_w, m_h;
};

TEST_F(ViewPaintTest, RulesAreDrawnInvertedWithThreeDEdgesOrFilledWithoutShade) {
    std::vector<CParaStyle> paras{CParaStyle()};
    // Differs from the shaded rule only in `ruleNoShade`, so a difference between the two
    // recordings comes from that flag.
    Item flat = Rule(2, 100, false, kAlignLeft);
    flat.ruleNoShade = true;
    auto core = MakeCore(400);
    for (bool noShade : {false, true}) {
        SCOPED_TRACE(noShade);
        Fill(*core,
             {Text("aaaa"), noShade ? flat : Rule(2, 100, false, kAlignLeft),
              Text("b", kElemParagraphEnd), Text("c")},
             &paras);
        ASSERT_TRUE(RunPass(*core));
        ASSERT_EQ(Rects(*core)[1], (QorRect{0, 10, 100, 13}));
        const std::vector<std::string> lines = Paint(*core);
        // The rule's drawing starts by selecting the null pen, which makes this line the anchor
        // for the comparison below.
        const int at = IndexOf(lines, "SetPen null");
        ASSERT_GE(at, 0);
        // Only the second line depends on the shade; the edges are the same in both rounds. For
        // the rectangle (0,10,100,13) white runs up the left side and along the top, grey along
        // the bottom and up the right side at x 99, and black one pixel inside the grey, from 1,12
        // to 98,12 and up.
        const std::vector<std::string> expected = {
            "SetPen null",
            noShade ? "FillRect (0,10,100,13) solid #404040" : "InvertRect (0,10,100,13)",
            "SetPen solid 1 #FFFFFF",
            "MoveTo 0,13",
            "LineTo 0,13 -> 0,10",
            "LineTo 0,10 -> 100,10",
            "SetPen solid 1 #808080",
            "MoveTo 0,13",
            "LineTo 0,13 -> 99,13",
            "LineTo 99,13 -> 99,9",
            "SetPen solid 1 #000000",
            "MoveTo 1,12",
            "LineTo 1,12 -> 98,12",
            "LineTo 98,12 -> 98,10"};
        // Keeps the range below inside the recording. The literal 14 there is the number of
        // expected lines and has to change with the list.
        ASSERT_LE(static_cast<std::size_t>(at) + expected.size(), lines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + at, lines.begin() + at + 14), expected);
        Clear(*core);
    }
}

TEST_F(ViewPaintTest, BlinkingTextHidesOnEvenCountsAndTheTimerRepaintsIt) {
    std::vector<CParaStyle> paras{CParaStyle()};
    auto core = MakeCore(400);
    // Characters are 5 pixels wide here, so "still " fills 0 to 30 and "blink " 30 to 60. That
    // gives both the text position 30,10 and the rectangle the timer returns.
    Fill(*core, {Text("still "), Text("blink ", kElemBlink), Text("more "), Text("end")}, &paras);
    ASSERT_TRUE(RunPass(*core));
    // Fixes the count at an even value, so the first paint shows the hidden phase: three of the
    // four texts are drawn.
    core->SetBlinkCount(0);
    std::vector<std::string> lines = Paint(*core);
    EXPECT_EQ(Count(lines, "TextOut"), 3);
    EXPECT_EQ(IndexOf(lines, "TextOut 30,10 \"blink \""), -1);
    // One call both raises the count and returns the areas to repaint. The count goes from 0 to 1,
    // which is odd, so the next paint shows the text again.
    const std::vector<QorRect> rects = core->AdvanceBlink();
    EXPECT_EQ(core->BlinkCount(), 1);
    EXPECT_EQ(rects, (std::vector<QorRect>{{30, 0, 60, 10}}));
    lines = Paint(*core);
    EXPECT_EQ(Count(lines, "TextOut"), 4);
    EXPECT_GE(IndexOf(lines, "TextOut 30,10 \"blink \""), 0);
    // The count is now 2, even again, and the text disappears once more.
    core->AdvanceBlink();
    EXPECT_EQ(Count(Paint(*core), "TextOut"), 3);
    Clear(*core);
    // The rewind forgets the blinking elements.
    EXPECT_TRUE(core->AdvanceBlink().empty());
}

TEST_F(ViewPaintTest, TextRunsInTheirFontsAndColoursAtTheirBottomLeft) {
    std::vector<CParaStyle> paras{CParaStyle()};
    CFontStyle red;
    // Colours hold red in the lowest byte, and the recorder prints the plain number. Red therefore
    // reads #0000FF in the expected lines.
    red.SetColour(0x0000FF);
    CFontStyle plain;
    Item a = Text("red ");
    a.style = &red;
    Item b = Text("plain ");
    b.style = &plain;
    Item c = Text("red2 ");
    c.style = &red;
    Item d = Text("x");
    d.style = &red;
    auto core = MakeCore(400);
    Fill(*core, {a, b, c, d}, &paras);
    ASSERT_TRUE(RunPass(*core));
    // The second value is the view's text colour, used by runs whose style sets none, such as
    // "plain ".
    core->SetColors(0xFFFFFF, 0x00FF00, 0, 0);
    const std::vector<std::string> lines = Paint(*core);
    std::vector<std::string> seen;
    for (const std::string& l : lines)
        if (l.rfind("SetTextColour", 0) == 0 || l.rfind("TextOut", 0) == 0) seen.push_back(l);
    // Colours are set only when they change: view colour, format colour, view colour ...
    const std::vector<std::string> expected = {
        "SetTextColour #000000", "SetTextColour #00FF00",   "SetTextColour #0000FF",
        "TextOut 0,10 \"red \"", "SetTextColour #00FF00",   "TextOut 20,10 \"plain \"",
        "SetTextColour #0000FF", "TextOut 50,10 \"red2 \"", "SetTextColour #00FF00",
        "SetTextColour #0000FF", "TextOut 75,10 \"x\""};
    // Each run goes back to the view colour before it takes its own. Between "red2 " and "x", both
    // red, this gives #00FF00 and then #0000FF, while "plain " needs one change only. The x
    // positions add up at 5 pixels a character: 4 characters to 20, 6 more to 50, 5 more to 75.
    EXPECT_EQ(seen, expected);
    // Four runs but three font changes: "x" has the style of "red2 " and keeps its font, although
    // its colour is set anew.
    EXPECT_EQ(Count(lines, "SetFont"), 3);
    EXPECT_GE(IndexOf(lines, "SetTextAlign bottom"), 0);
    // Elements outside the clip box are not drawn.
    EXPECT_EQ(Count(Paint(*core, QorRect{0, 20, 1000, 30}), "TextOut"), 0);
    Clear(*core);
}

// The recording is wholly empty: even the modes and the black text colour that start a normal
// paint are missing. Tests that expect output from `Paint` need enough elements to get past this
// limit.
TEST_F(ViewPaintTest, NothingIsPaintedBelowFourElements) {
    auto core = MakeCore(400);
    // A fresh pool holds one element.
    EXPECT_TRUE(Paint(*core).empty());
}

TEST_F(ViewPaintTest, BackgroundModes) {
    auto core = MakeCore(100);
    // This is the client area the cases are computed from; each clip box below is that area moved
    // by the scroll position.
    core->SetLayoutSize(100, 50);
    core->SetColors(0x123456, 0, 0, 0);
    // A width and height of 0 mean that no picture is set. The name is more than a label, since
    // the loop looks for the word "failed" in it.
    struct Case {
        const char* name;
        int w, h;
        int mode;
        QorPoint scroll;
        QorRect clip;
        std::vector<std::string> lines;
    };
    // The colour is filled first in each case, then the picture goes over it. Centred: x is (100 -
    // 20) / 2 = 40, and y is 30 scrolled plus (50 - 10) / 2 = 50, so the picture stays put in the
    // window. Tiled: the origin is the last multiple of the picture size not beyond the scroll
    // position, so 30 gives 20 and 15 gives 10, and the pattern moves with the document.
    const std::vector<Case> cases = {
        {"no picture: the colour",
         0,
         0,
         0,
         {0, 0},
         {0, 0, 100, 50},
         {"FillRect (0,0,100,50) solid #123456"}},
        {"a failed picture leaves the colour",
         0,
         0,
         3,
         {0, 0},
         {0, 0, 100, 50},
         {"FillRect (0,0,100,50) solid #123456"}},
        {"centred in the client area, not scrolling",
         20,
         10,
         1,
         {0, 30},
         {0, 30, 100, 80},
         {"FillRect (0,30,100,80) solid #123456", "DrawImage 20x10 at 40,50"}},
        {"stretched over the client area",
         20,
         10,
         2,
         {5, 30},
         {5, 30, 105, 80},
         {"FillRect (5,30,105,80) solid #123456", "StretchImage 20x10 to (5,30,105,80)"}},
        {"tiled: one and a half widths scrolled start with half a tile",
         20,
         10,
         0,
         {30, 15},
         {30, 15, 130, 65},
         {"FillRect (30,15,130,65) solid #123456",
          "TileImage 20x10 over (30,15,130,65) from 20,10"}},
        {"a one-pixel picture is one pattern fill",
         1,
         1,
         7,
         {3, 4},
         {3, 4, 103, 54},
         {"FillRect (3,4,103,54) solid #123456", "TileImage 1x1 over (3,4,103,54) from 3,4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the picture anew in each round, null included, so that none is left over from the
        // case before.
        core->SetBackgroundImage(c.w || c.h ? std::make_shared<FakeImage>(c.w, c.h) : nullptr,
                                 c.mode);
        // Replaces the null set above by a picture object of size 0 by 0, which must be treated
        // like no picture. If the case loses the word "failed" from its name, it silently tests
        // null a second time.
        if (std::string(c.name).find("failed") != std::string::npos)
            core->SetBackgroundImage(std::make_shared<FakeImage>(0, 0), c.mode);
        RecordingPainter painter;
        // Called directly, not through `Paint`, since this core holds too few elements for a paint
        // to draw anything.
        core->PaintBackground(painter, c.clip, c.scroll);
        EXPECT_EQ(painter.Lines(), c.lines);
    }
}

TEST(PainterFallback, TilesCoverTheAreaOnTheGrid) {
    // The fallback of painters without a pattern fill draws whole copies on the origin's grid.
    RecordingPainter rec;
    const auto image = std::make_shared<FakeImage>(20, 10);
    // The qualified name bypasses the recorder's own `TileImage` and runs the base class version,
    // whose `DrawImage` calls still reach the recorder. Tiles go row by row: columns at 20, 40 and
    // 60, rows at 10 and 20. The next ones, at 80 and 30, would start at or past the area's right
    // and bottom edges and are left out.
    rec.Painter::TileImage(image, QorRect{30, 15, 70, 30}, QorPoint{20, 10});
    EXPECT_EQ(rec.Lines(),
              (std::vector<std::string>{"DrawImage 20x10 at 20,10", "DrawImage 20x10 at 40,10",
                                        "DrawImage 20x10 at 60,10", "DrawImage 20x10 at 20,20",
                                        "DrawImage 20x10 at 40,20", "DrawImage 20x10 at 60,20"}));
}

TEST_F(ViewPaintTest, LinkFramesAreDrawnBeforeTheElementsInTheirStyles) {
    std::vector<CParaStyle> paras{CParaStyle()};
    auto core = MakeCore(400);
    struct Case {
        int style;
        bool invert;
        // Wider than a `ColorRef`, so it can also carry `kNoFill`; it is cast only after the
        // comparison with that value.
        std::int64_t colour;
        std::vector<std::string> head;  // the lines before the outline
        // Pens in the order of drawing: outer left and top, outer right and bottom, then the same
        // two pairs for the inner line.
        const char* outer1;
        const char* outer2;
        const char* inner1;
        const char* inner2;
    };
    // Sunken swaps the two pens of each pair, which turns the light to the other side. The fill
    // and the inversion each go over two rectangles, one from the top and one starting a pixel
    // lower; those of the fill also reach one pixel further down, to 11 and 12 instead of 10 and
    // 11.
    const std::vector<Case> cases = {
        {CLinkArea::kRaised,
         false,
         CLinkArea::kNoFill,
         {},
         "#C0C0C0",
         "#808080",
         "#FFFFFF",
         "#000000"},
        {CLinkArea::kSunken,
         false,
         0x00FFFF,
         {"SetPen null", "FillRect (18,0,40,11) solid #00FFFF",
          "FillRect (18,1,40,12) solid #00FFFF", "SetPen solid 1 #000000"},
         "#808080",
         "#C0C0C0",
         "#000000",
         "#FFFFFF"},
        {CLinkArea::kRaised,
         true,
         CLinkArea::kNoFill,
         {"InvertRect (18,0,40,10)", "InvertRect (18,1,40,11)"},
         "#C0C0C0",
         "#808080",
         "#FFFFFF",
         "#000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style * 10 + c.invert);
        Fill(*core, {Text("aaaa"), Text("link"), Mark(0), Text("dddd")}, &paras);
        std::vector<POSITION> nodes;
        // Areas are bounded by list nodes, so the nodes are collected by index: 1 is "link", 2 the
        // mark that ends it.
        for (POSITION p = core->ElementPool().List()->GetHeadPosition(); p; p = p->next)
            nodes.push_back(p);
        CLinkFrames& frames = core->LinkFrames();
        // The area is opened, coloured and closed before the pass, because the pass computes the
        // outlines. The colour has to come before `EndArea`, as it goes to the area that is
        // currently open.
        frames.BeginArea(nodes[1], c.style, c.invert);
        if (c.colour != CLinkArea::kNoFill) frames.SetAreaColor(static_cast<ColorRef>(c.colour));
        frames.EndArea(nodes[2]);
        ASSERT_TRUE(RunPass(*core));
        const std::vector<std::string> lines = Paint(*core);
        // The outline: the frame of "link" (20..40 by 0..10), 2 pixels wider on the left and 1
        // deeper.
        const CLinkArea a = frames.AreaAt(0);
        ASSERT_TRUE(a.HasRect());
        // The points run clockwise from the top left. Points 1 to 3 form a step on the right and 5
        // to 7 one on the left; for a link on a single line these steps shrink to a pixel or
        // nothing.
        const QorPoint* p = a.m_pts;
        EXPECT_EQ(p[0], (QorPoint{18, 0}));
        EXPECT_EQ(p[1], (QorPoint{40, 0}));
        EXPECT_EQ(p[3], (QorPoint{40, 1}));
        EXPECT_EQ(p[4], (QorPoint{40, 11}));
        EXPECT_EQ(p[5], (QorPoint{18, 11}));
        EXPECT_EQ(p[7], (QorPoint{18, 10}));
        auto pen = [](const char* colour) { return std::string("SetPen solid 1 ") + colour; };
        std::vector<std::string> expected = c.head;
        // The path starts at point 5, the bottom left, and runs once round. The inner line moves
        // each point one pixel in x, 18 to 19 and 40 to 39, and one in y, up or down depending on
        // the corner: 18,11 becomes 19,10, but 18,10 becomes 19,11. The black pen is selected
        // again at the end.
        const std::vector<std::string> outline = {
            pen(c.outer1),           "MoveTo 18,11",          "LineTo 18,11 -> 18,10",
            "LineTo 18,10 -> 18,10", "LineTo 18,10 -> 18,0",  "LineTo 18,0 -> 40,0",
            pen(c.outer2),           "LineTo 40,0 -> 40,1",   "LineTo 40,1 -> 40,1",
            "LineTo 40,1 -> 40,11",  "LineTo 40,11 -> 18,11", pen(c.inner1),
            "MoveTo 19,10",          "LineTo 19,10 -> 19,11", "LineTo 19,11 -> 19,11",
            "LineTo 19,11 -> 19,1",  "LineTo 19,1 -> 39,1",   pen(c.inner2),
            "LineTo 39,1 -> 39,0",   "LineTo 39,0 -> 39,0",   "LineTo 39,0 -> 39,10",
            "LineTo 39,10 -> 19,10", "SetPen solid 1 #000000"};
        expected.insert(expected.end(), outline.begin(), outline.end());
        // Painting starts with its modes and the black text colour; the frames come next,
        // before any text.
        const int first = IndexOf(lines, "SetTextColour #000000") + 1;
        ASSERT_GT(first, 0);
        ASSERT_LE(static_cast<std::size_t>(first) + expected.size(), lines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + first,
                                           lines.begin() + first + expected.size()),
                  expected);
        // The first text has to come after the last line of the frame, whose index is first + size
        // - 1.
        EXPECT_GT(IndexOf(lines, "TextOut"), first + static_cast<int>(expected.size()) - 1);
        Clear(*core);
    }
}

TEST(LinkFrames, NestedAreasCloseInnermostFirst) {
    CQorPtrList list(10);
    // The vector owns the elements and the list holds plain pointers to them, so the vector has to
    // outlive any use of the nodes.
    std::vector<std::unique_ptr<CLayoutElement>> elements;
    std::vector<POSITION> nodes;
    for (int i = 0; i < 6; ++i) {
        elements.push_back(std::make_unique<CLayoutElement>());
        nodes.push_back(list.AddTail(elements.back().get()));
    }
    CLinkFrames frames;
    frames.EndArea(nodes[0]);  // nothing open: nothing happens
    EXPECT_EQ(frames.UsedCount(), 0);
    frames.BeginArea(nodes[0], CLinkArea::kRaised, false);
    // Opened before the first area is closed, so it nests inside it. Indices follow the order of
    // opening, 0 outer and 1 inner, while depths count from 1.
    frames.BeginArea(nodes[1], CLinkArea::kSunken, true);
    EXPECT_EQ(frames.Depth(), 2);
    EXPECT_EQ(frames.CurrentIndex(), 1);
    // No area is named: colour and end go to the innermost open one, here index 1.
    frames.SetAreaColor(0x112233);
    frames.EndArea(nodes[2]);
    // The outer link is current again and takes the next colour and end.
    EXPECT_EQ(frames.CurrentIndex(), 0);
    EXPECT_EQ(frames.Depth(), 1);
    frames.SetAreaColor(0x445566);
    frames.EndArea(nodes[4]);
    EXPECT_EQ(frames.CurrentIndex(), -1);
    EXPECT_EQ(frames.Depth(), 0);
    const CLinkArea outer = frames.AreaAt(0);
    const CLinkArea inner = frames.AreaAt(1);
    EXPECT_EQ(outer.m_start, nodes[0]);
    EXPECT_EQ(outer.m_end, nodes[4]);
    EXPECT_EQ(outer.m_depth, 1);
    EXPECT_EQ(outer.m_colour, 0x445566);
    EXPECT_EQ(inner.m_start, nodes[1]);
    EXPECT_EQ(inner.m_end, nodes[2]);
    EXPECT_EQ(inner.m_depth, 2);
    EXPECT_EQ(inner.m_colour, 0x112233);
    EXPECT_EQ(inner.m_style, CLinkArea::kSunken);
    EXPECT_TRUE(inner.m_invert);
    frames.Reset();
    EXPECT_EQ(frames.UsedCount(), 0);
    // Records are reused: a new area starts clean.
    frames.BeginArea(nodes[5], CLinkArea::kRaised, false);
    EXPECT_EQ(frames.AreaAt(0).m_colour, CLinkArea::kNoFill);
    EXPECT_EQ(frames.AreaAt(0).m_end, nullptr);
    EXPECT_EQ(frames.AreaAt(0).m_depth, 1);
}

TEST(LinkFrames, OnlyFramesThatMovedEnterTheUnion) {
    CQorPtrList list(10);
    std::vector<std::unique_ptr<CLayoutElement>> elements;
    std::vector<POSITION> nodes;
    for (int i = 0; i < 3; ++i) {
        elements.push_back(std::make_unique<CLayoutElement>());
        // The sequence number has to match the place in the list, since `ComputeRects` is given a
        // count of laid-out elements and decides by it which areas are complete.
        elements.back()->m_seq = i;
        elements.back()->m_props.m_text = "t";
        elements.back()->m_rect = QorRect{10 * i, 0, 10 * i + 10, 10};
        nodes.push_back(list.AddTail(elements.back().get()));
    }
    CLinkFrames frames;
    frames.BeginArea(nodes[0], CLinkArea::kRaised, false);
    frames.EndArea(nodes[1]);
    frames.ComputeRects(3);
    RecordingPainter painter;
    // Drawing stores the bounds in the area as last drawn. `UnionChanged` compares against them,
    // so right after a draw nothing has moved.
    frames.Draw(painter, QorRect{0, 0, 100, 100});
    QorRect u{};
    EXPECT_FALSE(frames.UnionChanged(u, QorRect{0, 0, 100, 100}));
    // The link moves down a line.
    for (auto& e : elements) e->m_rect.Offset(0, 20);
    frames.ComputeRects(3);
    // The call outside the visible box must not use up the change either: the next call, with the
    // right box, still reports it.
    EXPECT_FALSE(frames.UnionChanged(u, QorRect{0, 100, 100, 200}));  // not visible
    EXPECT_TRUE(frames.UnionChanged(u, QorRect{0, 0, 100, 100}));
    // The union of where the frame was drawn and where it is now, so that one repaint erases the
    // old and draws the new. Old bounds are (-2,0,20,11), with the 2 pixels on the left and 1
    // below; 20 lower they are (-2,20,20,31).
    EXPECT_EQ(u, (QorRect{-2, 0, 20, 31}));
    // An area whose end is not laid out yet is not outlined.
    frames.ComputeRects(1);
    EXPECT_FALSE(frames.AreaAt(0).HasRect());
}

// Text elements of one letter in rows, in a list of their own, where a pass would place them.
struct ElementGrid {
    // The cell is the step from one element to the next, width and height the element itself; a
    // smaller element leaves gaps. With 10 per row, cells of 20 by 12 and elements of 15 by 10,
    // element 11 lies at (20,12,35,22).
    ElementGrid(int count, int perRow, int cellWidth, int cellHeight, int width, int height)
        : list(10) {
        for (int i = 0; i < count; ++i) {
            elements.push_back(std::make_unique<CLayoutElement>());
            CLayoutElement& e = *elements.back();
            e.m_seq = i;
            e.m_props.m_text = "w";
            const int x = (i % perRow) * cellWidth;
            const int y = (i / perRow) * cellHeight;
            e.m_rect = QorRect{x, y, x + width, y + height};
            nodes.push_back(list.AddTail(&e));
        }
    }
    CQorPtrList list;
    // Owns the elements that `list` points to. Growth of the vector moves the pointers, not the
    // elements, so addresses already in the list stay valid.
    std::vector<std::unique_ptr<CLayoutElement>> elements;
    std::vector<POSITION> nodes;
};

// The parser opens areas while the layout thread computes outlines: no computation may let the
// parser's next area overwrite one that exists.
TEST(LinkFrames, AreasOpenedDuringTheComputationAreKept) {
    constexpr int kLinks = 3000;
    // Two elements for each link: link i runs from node 2i to node 2i + 1, so a lost or
    // overwritten area shows up as a wrong pair.
    ElementGrid grid(2 * kLinks, 20, 10, 10, 10, 10);
    const std::vector<POSITION>& nodes = grid.nodes;
    CLinkFrames frames;
    std::atomic<bool> done{false};
    // Recomputes without a pause over the whole grid while the main thread opens and closes areas.
    // No fatal assertion may stand before the join, since leaving the test with the thread still
    // joinable would end the program.
    std::thread layout([&] {
        while (!done) frames.ComputeRects(2 * kLinks);
    });
    for (int i = 0; i < kLinks; ++i) {
        frames.BeginArea(nodes[static_cast<std::size_t>(2 * i)], CLinkArea::kRaised, false);
        frames.EndArea(nodes[static_cast<std::size_t>(2 * i + 1)]);
    }
    // Has to come before the join: the thread leaves its loop only when it sees this flag.
    done = true;
    layout.join();
    // Checked only after the join, when nothing else touches the areas. The count shows that none
    // was lost, the loop that each kept its own start and end.
    ASSERT_EQ(frames.UsedCount(), kLinks);
    for (int i = 0; i < kLinks; ++i) {
        const CLinkArea a = frames.AreaAt(i);
        ASSERT_EQ(a.m_start, nodes[static_cast<std::size_t>(2 * i)]) << i;
        ASSERT_EQ(a.m_end, nodes[static_cast<std::size_t>(2 * i + 1)]) << i;
    }
}

}  // namespace

// ---- Painting and hit testing find their elements through the vertical index

TEST(ElementIndex, BandsFindWhatAFullWalkFinds) {
    // Geometry an ordinary flow never makes too: an element high up late in the list, hidden
    // contents at negative coordinates, a tall element across many lines, equal tops, and a part
    // that is not taken in yet (walked one by one).
    struct Layout {
        const char* what;
        std::vector<QorRect> rects;
        int taken;  // elements taken into the index; the rest are laid out but not taken
    };
    std::vector<Layout> layouts;
    {
        Layout flow{"flow", {}, 0};
        for (int i = 0; i < 1000; ++i)
            flow.rects.push_back({0, (i / 7) * 12, 10, (i / 7) * 12 + 10});
        flow.taken = 990;
        layouts.push_back(flow);
        Layout odd{"odd", {}, 0};
        // Tops rise by 3 except for the special elements. Each of those leaves its regular place
        // empty: number 400 would lie at 1200, which the band 1200 to 1210 looks at.
        for (int i = 0; i < 700; ++i) {
            QorRect r{0, i * 3, 10, i * 3 + 3};
            if (i == 400) r = {0, 5, 10, 9};       // back up near the top
            if (i == 150) r = {0, -50, 10, -40};   // hidden contents
            if (i == 300) r = {0, 100, 10, 2000};  // reaches far down
            if (i >= 500 && i < 520) r = {0, 1500, 10, 1501};
            odd.rects.push_back(r);
        }
        odd.taken = 700;
        layouts.push_back(odd);
        // Uses the rectangles of the first layout again, which were copied, not moved, into the
        // list. With none taken, the whole answer must come from the walk.
        Layout none{"nothing taken", flow.rects, 0};
        layouts.push_back(none);
    }
    // Besides ordinary bands these include one without height (1501 to 1501), one upside down (300
    // to 250), one wholly above zero and one across the end of the tall element at 2000. Index and
    // walk have to agree on these as well.
    const std::vector<std::pair<int, int>> bands = {
        {0, 1},      {5, 6},       {7, 9},       {-45, -44},   {-100, 0},
        {600, 601},  {1499, 1502}, {1501, 1501}, {1999, 2000}, {2000, 5000},
        {0, 100000}, {300, 250},   {1200, 1210}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        CElementPool pool;
        pool.RewindElements();
        for (const QorRect& r : l.rects) pool.NewElement(true)->m_rect = r;
        // All elements count as laid out, but only the first `l.taken` go into the index; the gap
        // between the two numbers is the part walked one by one.
        pool.SetLaidOutCount(static_cast<int>(l.rects.size()));
        pool.Index().TakeUpTo(pool.List(), l.taken);
        EXPECT_EQ(pool.Index().TakenCount(), l.taken);
        for (const auto& [lo, hi] : bands) {
            SCOPED_TRACE(testing::Message() << "band " << lo << ".." << hi);
            EXPECT_EQ(view_test::BandByIndex(pool, lo, hi), view_test::BandByWalk(pool, lo, hi));
        }
        // Fewer laid out than taken: nothing past the laid-out count.
        pool.SetLaidOutCount(10);
        EXPECT_EQ(view_test::BandByIndex(pool, -100000, 100000),
                  view_test::BandByWalk(pool, -100000, 100000));
        // A rewind forgets the index.
        pool.RewindElements();
        EXPECT_EQ(pool.Index().TakenCount(), 0);
    }
}

TEST_F(ViewPaintTest, APaintDrawsAndAHitFindsWhatAWalkOfTheWholeDocumentWould) {
    // Lines of words in two heights, a paragraph end every few lines: the paint of a band draws
    // exactly the elements that meet it, in list order, and the hit list of a point is that of a
    // full walk.
    std::vector<CParaStyle> paras{CParaStyle()};
    std::vector<Item> items;
    for (int i = 0; i < 3000; ++i) {
        Item it = Text("w" + std::to_string(i) + " ", i % 37 == 0 ? kElemParagraphEnd : 0);
        // Every eleventh word is taller, so words on one line can differ in height and the tops do
        // not simply rise along the list.
        if (i % 11 == 0) it.font = 20;
        items.push_back(it);
    }
    auto core = MakeCore(300);
    Fill(*core, items, &paras);
    ASSERT_TRUE(RunPass(*core));
    CElementPool& pool = core->ElementPool();
    const int height = core->DocumentHeight();
    ASSERT_GT(height, 2000);
    // Covers the start, a band cut through a line, the middle, the end and a band wholly below the
    // document, where both lists must be empty.
    for (int top : {0, 7, 500, height / 2, height - 30, height + 50}) {
        SCOPED_TRACE(top);
        const QorRect clip{0, top, 300, top + 40};
        RecordingPainter painter;
        core->Paint(painter, clip, clip);
        std::vector<std::string> drawn;
        for (const std::string& l : painter.Lines())
            if (l.rfind("TextOut", 0) == 0) drawn.push_back(l);
        std::vector<std::string> expected;
        {
            // The rectangles are read under the geometry lock. The block ends before the lock is
            // taken again below, as a `std::mutex` must not be locked twice by the same thread.
            std::lock_guard<std::mutex> lock(core->GeometryMutex());
            int n = 0;
            for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
                 p = p->next, ++n) {
                const CLayoutElement* e = CElementPool::ElementAt(p);
                // The two ends differ: an element that starts at the clip's bottom is left out,
                // one that ends exactly at its top is drawn. For the clip 500 to 540, an element
                // at 490 to 500 is in and one at 540 to 550 is not.
                if (e->m_rect.top < clip.bottom && e->m_rect.bottom >= clip.top)
                    expected.push_back("TextOut " + std::to_string(e->m_rect.left) + "," +
                                       std::to_string(e->m_rect.bottom) + " \"" +
                                       std::string(e->m_props.m_text) + "\"");
            }
        }
        EXPECT_EQ(drawn, expected);
        // Two empty lists would also be equal, so bands inside the document must have drawn
        // something.
        if (top < height) {
            EXPECT_FALSE(drawn.empty());
        }
        for (int dy : {0, 5, 13, 39}) {
            const QorPoint pt{17, top + dy};
            std::lock_guard<std::mutex> lock(core->GeometryMutex());
            CHitTest hits;
            // The hits have to equal the walk in order too, not just as a set. The expected list
            // uses the rectangle's own `Contains`.
            hits.Run(pool, pt);
            std::vector<POSITION> walk;
            int n = 0;
            for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
                 p = p->next, ++n)
                if (CElementPool::ElementAt(p)->m_rect.Contains(pt)) walk.push_back(p);
            EXPECT_EQ(hits.Hits(), walk) << pt.x << "," << pt.y;
        }
    }
    Clear(*core);
}

TEST(LinkFrames, APaintDrawsTheFramesOfItsBandAndNoOthers) {
    // Links of two words in rows of ten, and a few long ones across many rows (which reach
    // above and below links after them): the frames drawn for a band are exactly those whose
    // bounds meet it, however far down the page it lies.
    constexpr int kElements = 600;
    // 60 rows of ten, 12 apart: the last row lies at 708 to 718.
    ElementGrid grid(kElements, 10, 20, 12, 15, 10);
    const std::vector<POSITION>& nodes = grid.nodes;
    auto build = [&](CLinkFrames& frames) {
        // The start is always even, so a pair never breaks across a row end: 0 and 1, 6 and 7, 12
        // and 13.
        for (int i = 0; i + 1 < kElements; i += 6) {
            frames.BeginArea(nodes[static_cast<std::size_t>(i)], CLinkArea::kRaised, false);
            frames.EndArea(nodes[static_cast<std::size_t>(i + 1)]);
        }
        // Opened after the short links although they start further up, so the order of the records
        // is not that of the page. The first reaches from row 0 to row 40.
        for (const auto& [from, to] :
             {std::pair{3, 400}, std::pair{250, 590}, std::pair{120, 130}}) {
            frames.BeginArea(nodes[static_cast<std::size_t>(from)], CLinkArea::kSunken, false);
            frames.EndArea(nodes[static_cast<std::size_t>(to)]);
        }
        frames.ComputeRects(kElements);
        // Opened after the computation: no outline yet, never drawn.
        frames.BeginArea(nodes[10], CLinkArea::kRaised, false);
        frames.EndArea(nodes[11]);
    };
    for (int top : {-50, 0, 5, 100, 333, 600, 700, 719, 2000}) {
        SCOPED_TRACE(top);
        const QorRect clip{0, top, 200, top + 30};
        // Built anew for each band: drawing leaves its mark in the areas, and a frame drawn for an
        // earlier band would still count as drawn.
        CLinkFrames frames;
        build(frames);
        RecordingPainter painter;
        frames.Draw(painter, clip);
        int drawn = 0;
        for (int i = 0; i < frames.UsedCount(); ++i) {
            const CLinkArea a = frames.AreaAt(i);
            const QorRect b = a.Bounds();
            // Both ends count here, unlike for text. At top 719 the last row still meets the band,
            // because its words end at 718 and the outline goes one pixel deeper.
            const bool meets = a.HasRect() && b.top <= clip.bottom && b.bottom >= clip.top;
            // An area was drawn when its stored drawn bounds equal its present ones. `HasRect` is
            // needed as well, so that an area without an outline cannot pass with two equal unset
            // rectangles.
            EXPECT_EQ(a.m_drawn == b && a.HasRect(), meets) << "area " << i;
            drawn += meets;
        }
        if (top >= 0 && top < 700) {
            EXPECT_GT(drawn, 0);
        }
    }
}

namespace {

TEST_F(ViewPaintTest, PicturesAndIconsAreDrawnIntoTheirElements) {
    imagetest::FakeServices services;
    // The services are installed globally and live on this test's stack, so they have to be taken
    // out again before the test returns.
    SetImageServices(&services);
    std::vector<CParaStyle> paras{CParaStyle()};
    Item picture = Mark(kElemImage);
    picture.width = 30;
    picture.height = 20;
    Item icon = Mark(kElemIcon);
    icon.width = 26;
    icon.height = 26;
    CFontStyle plain;
    Item a = Text("a");
    a.style = &plain;
    Item b = Text("b");
    b.style = &plain;
    auto core = MakeCore(400);
    Fill(*core, {a, picture, icon, b}, &paras);
    ImageId id = 0;
    {
        // The workers stand still while the ids are written into the elements, and run again
        // before the pass.
        core->PauseWorkers();
        POSITION node = core->ElementPool().List()->GetHeadPosition()->next;
        id = core->Images().FindOrAdd("http://h/p.gif", "", node, "", 0, 30, 20, 0, 0);
        // The id ties the element to its entry among the pictures; the paint finds the picture
        // through it.
        CElementPool::ElementAt(node)->m_props.SetId(static_cast<std::int32_t>(id));
        // The fake draws an icon as a frame in the colour of its number, so 10 appears below as
        // #00000A.
        CElementPool::ElementAt(node->next)->m_props.SetId(10);
        core->ResumeWorkers();
    }
    ASSERT_TRUE(RunPass(*core));
    const std::vector<QorRect> rects = Rects(*core);
    const QorRect p = rects[1];
    // The picture's area lies 2 pixels inside the element on the left and top, and 1 on the right
    // and bottom.
    const QorRect inner{p.left + 2, p.top + 2, p.right - 1, p.bottom - 1};
    const std::string innerText = RecordingPainter::FormatRect(inner);
    std::vector<std::string> lines = Paint(*core);
    // Not loaded: the placeholder; the icon in its rectangle; the text after them selects its
    // font again, since a picture may have changed it.
    EXPECT_GE(IndexOf(lines, "FrameRect " + innerText + " solid #808080"), 0);
    EXPECT_GE(
        IndexOf(lines, "FrameRect " + RecordingPainter::FormatRect(rects[2]) + " solid #00000A"),
        0);
    EXPECT_EQ(Count(lines, "SetFont"), 2);
    // Found by its address, the entry gets its pixels. The size was given beforehand, so the next
    // paint needs no new pass and draws into the same rectangle.
    core->Images().AttachDib("http://h/p.gif", imagetest::MakeDib(30, 20));
    lines = Paint(*core);
    EXPECT_GE(IndexOf(lines, "StretchImage dib 30x20x8 opaque to " + innerText), 0);
    EXPECT_EQ(IndexOf(lines, "FrameRect " + innerText), -1);

    // A background that is the placeholder of a failed picture counts as none.
    RecordingPainter painter;
    core->SetBackgroundImage(MakeDibImage(services.m_placeholder, false), 0);
    core->PaintBackground(painter, QorRect{0, 0, 100, 100}, QorPoint{0, 0});
    EXPECT_EQ(painter.Lines(), (std::vector<std::string>{"FillRect (0,0,100,100) solid #C0C0C0"}));
    // The same recorder is used again, so the lines of the placeholder case have to go first.
    painter.Clear();
    core->SetBackgroundImage(MakeDibImage(imagetest::MakeDib(50, 50), false), 0);
    core->PaintBackground(painter, QorRect{0, 0, 100, 100}, QorPoint{0, 0});
    EXPECT_EQ(Count(painter.Lines(), "TileImage dib 50x50x8 opaque"), 1);
    Clear(*core);
    // The core goes first, while the services its pictures came from are still installed.
    core.reset();
    SetImageServices(nullptr);
}

}  // namespace
