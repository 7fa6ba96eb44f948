// Text widths by table walk, the fixed-width font service and the recording painter.
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "view/font_service.h"
#include "view/mul_div.h"
#include "view/recording_painter.h"

namespace {

// Each width equals its own code, so a sum shows exactly which table entries were read.
TEST(TextWidth, SumsTheWidthTableByUnsignedCode) {
    FontMetrics m;
    for (int i = 0; i < 256; ++i) m.widths[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(TextWidth(m, ""), 0);
    EXPECT_EQ(TextWidth(m, "abc"), 97 + 98 + 99);
    // Bytes above 0x7F index the upper half of the table, never below it.
    EXPECT_EQ(TextWidth(m, "\xE4\xFF"), 0xE4 + 0xFF);
    // The explicit length keeps the zero byte in the view. Its width is 0, so 195 shows the walk
    // went on to "b"; stopping at the zero would give 97.
    EXPECT_EQ(TextWidth(m, std::string_view("a\0b", 3)), 97 + 98);
}

// A height of -14 gives 14 pixels, split into ascent 11 and descent 3, with characters 7 wide, so
// "Hello" takes 5 x 7 = 35. Bold makes each character one pixel wider. The comparisons of m are by
// pointer, so an equal but separate record would fail.
TEST(FixedWidthFontService, DeterministicMetricsSharedPerFont) {
    FixedWidthFontService fonts;
    FontDesc d;
    d.height = -14;
    auto m = fonts.GetMetrics(d);
    EXPECT_EQ(m->height, 14);
    EXPECT_EQ(m->ascent, 11);
    EXPECT_EQ(m->descent, 3);
    EXPECT_EQ(m->aveCharWidth, 7);
    EXPECT_EQ(TextWidth(*m, "Hello"), 35);
    EXPECT_EQ(fonts.GetMetrics(d), m);  // same record for the same font
    FontDesc bold = d;
    bold.weight = 700;
    auto b = fonts.GetMetrics(bold);
    EXPECT_NE(b, m);
    EXPECT_EQ(b->aveCharWidth, 8);
    EXPECT_EQ(fonts.MeasuredCount(), 2);

    // Extreme heights stay bounded.
    FontDesc huge = d;
    // The smallest int has no positive counterpart in int, so simply negating this height would
    // overflow.
    huge.height = std::numeric_limits<int>::min();
    EXPECT_GT(fonts.GetMetrics(huge)->height, 0);
}

// Eight threads ask for the same 20 heights, -1 to -20, so racing first requests must still leave
// one record per font.
TEST(FixedWidthFontService, ThreadSafe) {
    FixedWidthFontService fonts;
    std::vector<std::thread> threads;
    std::vector<const FontMetrics*> seen(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&fonts, &seen, t] {
            FontDesc d;
            for (int i = 0; i < 200; ++i) {
                d.height = -(i % 20) - 1;
                auto m = fonts.GetMetrics(d);
                // The last round has 199 % 20 = 19, so every thread stores the record for height
                // -20. Each writes only its own slot, and the slots are read after the joins, so
                // the vector needs no lock.
                if (i == 199) seen[static_cast<std::size_t>(t)] = m.get();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(fonts.MeasuredCount(), 20);
    for (const FontMetrics* p : seen) EXPECT_EQ(p, seen[0]);
}

// -13 x 6 / 5 is -15.6 and gives -16; 5 / 2 gives 3 and -5 / 2 gives -3. A zero divisor, or a
// result beyond int such as 4000000000, gives -1.
TEST(MulDiv, RoundsHalfAwayFromZero) {
    struct {
        int a, b, c, r;
    } cases[] = {{-13, 6, 5, -16}, {-13, 5, 6, -11},       {5, 1, 2, 3},      {-5, 1, 2, -3},
                 {7, 3, 0, -1},    {2000000000, 4, 2, -1}, {375, 96, 600, 60}};
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << " " << c.b;
}

// Width and height differ so that swapping them would show in the recorded "16x8".
class FakeImage : public PaintImage {
public:
    int Width() const override { return 16; }
    int Height() const override { return 8; }
};

TEST(RecordingPainter, RecordsEachCallAsALine) {
    RecordingPainter p(QorRect{0, 0, 640, 480});
    FontDesc font;
    font.faceName = "Arial";
    font.height = -13;
    font.weight = 700;
    font.italic = 255;
    p.SetTextAlign(TextAlign::Bottom);
    p.SetBkMode(BkMode::Transparent);
    p.SetFont(font);
    p.SetTextColour(QorRgb(0x12, 0x34, 0x56));
    p.TextOut(10, 30, "Gr\xFC\xDF \"x\"");
    p.SetPen(PenDesc{PenStyle::Solid, 1, 0xFFFFFF});
    p.MoveTo(0, 20);
    p.LineTo(0, 0);
    // This line starts where the previous one ended, at 0,0, and leaves the position at 50,0,
    // which is checked below.
    p.LineTo(50, 0);
    p.SetPen(kNullPen);
    p.FillRect({0, 0, 50, 20}, kDarkGrayBrush);
    p.InvertRect({1, 2, 3, 4});
    p.SetClip({5, 5, 10, 10});
    EXPECT_EQ(p.GetClipBox(), (QorRect{5, 5, 10, 10}));
    p.TextOutClipped(5, 10, {5, 5, 10, 10}, "ab");
    p.DrawImage(std::make_shared<FakeImage>(), 3, 4);
    p.StretchImage(nullptr, {0, 0, 2, 2});
    p.ResetClip();
    EXPECT_EQ(p.GetClipBox(), (QorRect{0, 0, 640, 480}));
    EXPECT_EQ(p.CurrentPosition(), (QorPoint{50, 0}));

    // The whole log is compared, so order counts, and the clip and position queries must add no
    // lines. Quotes and bytes above 0x7F appear as \x escapes.
    EXPECT_EQ(p.Text(),
              "SetTextAlign bottom\n"
              "SetBkMode transparent\n"
              "SetFont \"Arial\" -13 700 italic\n"
              "SetTextColour #563412\n"
              "TextOut 10,30 \"Gr\\xFC\\xDF \\x22x\\x22\"\n"
              "SetPen solid 1 #FFFFFF\n"
              "MoveTo 0,20\n"
              "LineTo 0,20 -> 0,0\n"
              "LineTo 0,0 -> 50,0\n"
              "SetPen null\n"
              "FillRect (0,0,50,20) solid #404040\n"
              "InvertRect (1,2,3,4)\n"
              "SetClip (5,5,10,10)\n"
              "TextOutClipped 5,10 (5,5,10,10) \"ab\"\n"
              "DrawImage 16x8 at 3,4\n"
              "StretchImage none to (0,0,2,2)\n"
              "ResetClip\n");
}

// Red sits in the lowest byte: 1 + 2 x 0x100 + 3 x 0x10000 = 0x030201.
TEST(Colours, ColorRefIsBlueGreenRed) {
    ColorRef c = QorRgb(1, 2, 3);
    EXPECT_EQ(c, 0x030201u);
    EXPECT_EQ(ColorRed(c), 1u);
    EXPECT_EQ(ColorGreen(c), 2u);
    EXPECT_EQ(ColorBlue(c), 3u);
}

}  // namespace
