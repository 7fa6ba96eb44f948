// Dibs drawn through the painter: what the recording painter writes for them, the
// nearest-neighbour stretch of their pixels (also of a part only), and the mask keeping the
// destination where it is set.
#include <gtest/gtest.h>

#include <vector>

#include "image/icon_set.h"
#include "image/qor_dib.h"
#include "view/dib_image.h"
#include "view/recording_painter.h"

namespace {

// A w x h, 8-bit dib whose pixel (x, y) has index y * w + x and colour (index * 10, x, y).
DibPtr Numbered(int w, int h) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(w, h, 8);
    std::vector<QorRgbQuad> c(256);
    // The quad is laid out blue, green, red, so the index ends up in red. Index 25 gives 250, but
    // from 26 on the product would wrap in its byte, so w * h must not exceed 26.
    for (int i = 0; i < w * h; ++i)
        c[i] = QorRgbQuad{static_cast<std::uint8_t>(i / w), static_cast<std::uint8_t>(i % w),
                          static_cast<std::uint8_t>(i * 10), 0};
    dib->SetColorTable(c.data(), w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib->SetPixel(x, y, y * w + x);
    return dib;
}

// The index a pixel of the numbered dib had, read back from its red.
int IndexAt(const DibRgb& p, int x, int y) {
    // Pixels take three bytes with red first: pixel (2, 1) of a result 4 wide starts at byte (1 *
    // 4 + 2) * 3 = 18, and a red of 60 there gives index 6.
    return p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3] / 10;
}

// A canvas of RGB pixels that composes stretched dibs as a screen does.
class PixelCanvas : public IDibCanvas {
public:
    PixelCanvas(int w, int h, std::uint8_t fill) : m_w(w), m_h(h), m_px(w * h * 3, fill) {}
    void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                    bool useMask) override {
        const QorRect d{dest.left, dest.top, dest.right, dest.bottom};
        // The canvas bounds are passed as the wanted part, so s covers just the visible piece of
        // dest, and its pixel (0, 0) belongs at the corner of a, not at the corner of dest.
        const DibRgb s = StretchDibPixels(dib->ToRgb(useMask), d, QorRect{0, 0, m_w, m_h});
        const QorRect a = d.Intersect(QorRect{0, 0, m_w, m_h});
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * s.width + x;
                // Without a mask alpha is empty and must not be indexed; with one, a zero entry
                // keeps the canvas pixel.
                if (!s.alpha.empty() && s.alpha[i] == 0) continue;
                std::uint8_t* p = &m_px[((a.top + y) * m_w + a.left + x) * 3];
                p[0] = s.rgb[3 * i];
                p[1] = s.rgb[3 * i + 1];
                p[2] = s.rgb[3 * i + 2];
            }
    }
    const std::uint8_t* At(int x, int y) const { return &m_px[(y * m_w + x) * 3]; }

private:
    int m_w, m_h;
    std::vector<std::uint8_t> m_px;
};

}  // namespace

TEST(DibImage, RecordingPainterNamesDibsWithDepthAndMask) {
    DibPtr dib = Numbered(4, 3);
    RecordingPainter p;
    DrawDib(p, *dib, QorRect{1, 2, 9, 8});
    // Setting the index is enough to turn the next DrawDib from opaque to masked, while DrawToDC
    // below stays opaque on the same dib.
    dib->SetTransparentIndex(5);
    DrawDib(p, *dib, QorRect{0, 0, 4, 3});
    {
        CPainterDibCanvas canvas(p);
        dib->DrawToDC(canvas, DibRect{0, 0, 4, 3});
        dib->Draw(canvas, DibRect{3, 3, 3, 9});  // empty: nothing
    }
    p.DrawImage(MakeDibImage(dib), 7, 8);
    EXPECT_EQ(p.Text(),
              "StretchImage dib 4x3x8 opaque to (1,2,9,8)\n"
              "StretchImage dib 4x3x8 masked to (0,0,4,3)\n"
              "StretchImage dib 4x3x8 opaque to (0,0,4,3)\n"
              "DrawImage dib 4x3x8 masked at 7,8\n");
    // Five draws leave four images, because the one into a rectangle of zero width records neither
    // text nor handle.
    ASSERT_EQ(p.Images().size(), 4u);
    for (const ImageHandle& h : p.Images()) EXPECT_EQ(DibOfImage(h), dib.get());
    EXPECT_EQ(MakeDibImage(nullptr), nullptr);
    EXPECT_EQ(DibOfImage(nullptr), nullptr);
}

TEST(DibImage, IconsDrawThroughThePainterCanvas) {
    CIconSet icons;
    RecordingPainter p;
    CPainterDibCanvas canvas(p);
    icons.Draw(canvas, CIconSet::kPlaceholder, DibRect{10, 20, 44, 54});
    // Id 0 draws nothing, hence one line and one image for two calls.
    icons.Draw(canvas, 0, DibRect{0, 0, 5, 5});
    EXPECT_EQ(p.Text(), "StretchImage dib 34x34x8 masked to (10,20,44,54)\n");
    ASSERT_EQ(p.Images().size(), 1u);
    EXPECT_TRUE(icons.IsBuiltin(DibOfImage(p.Images()[0])));
}

TEST(DibImage, StretchPicksTheNearestSourcePixel) {
    DibPtr dib = Numbered(4, 2);
    const DibRgb src = dib->ToRgb();
    struct Case {
        const char* what;
        QorRect dest, part;
        std::vector<std::vector<int>> want;  // indices, rows of the result
    };
    // A source column is the offset in dest times source width over dest width, rounded down; rows
    // work alike. In "a part of a stretch" columns 13 to 15 lie 3 to 5 inside a dest 8 wide: 3 * 4
    // / 8 = 1, then 2 and 2. Rows 11 and 12 give source rows 0 and 1, so the second row starts at
    // index 5.
    const Case cases[] = {
        {"same size", {0, 0, 4, 2}, {0, 0, 100, 100}, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {"twice as wide",
         {0, 0, 8, 2},
         {0, 0, 100, 100},
         {{0, 0, 1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6, 7, 7}}},
        {"half as wide, twice as high",
         {0, 0, 2, 4},
         {0, 0, 100, 100},
         {{0, 2}, {0, 2}, {4, 6}, {4, 6}}},
        {"three columns of four", {0, 0, 3, 1}, {0, 0, 100, 100}, {{0, 1, 2}}},
        {"a part of a stretch", {10, 10, 18, 14}, {13, 11, 16, 13}, {{1, 2, 2}, {5, 6, 6}}},
        {"a part reaching out", {10, 10, 18, 14}, {16, 13, 30, 30}, {{7, 7}}},
    };
    for (const Case& c : cases) {
        const DibRgb out = StretchDibPixels(src, c.dest, c.part);
        // Asserted before the loops, which index want by the size of the result.
        ASSERT_EQ(out.height, static_cast<int>(c.want.size())) << c.what;
        ASSERT_EQ(out.width, static_cast<int>(c.want[0].size())) << c.what;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                EXPECT_EQ(IndexAt(out, x, y), c.want[y][x]) << c.what << " at " << x << "," << y;
    }
    // The result is empty when the part misses the destination, when the destination has no width,
    // and when the source has no pixels.
    EXPECT_EQ(StretchDibPixels(src, QorRect{0, 0, 4, 2}, QorRect{5, 5, 9, 9}).width, 0);
    EXPECT_EQ(StretchDibPixels(src, QorRect{0, 0, 0, 2}, QorRect{0, 0, 9, 9}).width, 0);
    EXPECT_EQ(StretchDibPixels(DibRgb{}, QorRect{0, 0, 4, 2}, QorRect{0, 0, 9, 9}).width, 0);
}

TEST(DibImage, AMaskedDrawLeavesTheDestinationWhereTheMaskIsSet) {
    DibPtr dib = Numbered(3, 2);
    dib->SetTransparentIndex(4);  // pixel (1, 1)
    // 77 cannot come from the dib, whose reds are multiples of 10 and whose greens end at 2, so
    // finding it shows that the pixel was not written.
    PixelCanvas canvas(6, 4, 77);
    dib->Draw(canvas, DibRect{0, 0, 6, 4});  // twice the size: (1, 1) covers 2..3, 2..3
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool kept = x >= 2 && x < 4 && y >= 2;
            if (kept) {
                EXPECT_EQ(canvas.At(x, y)[0], 77) << x << "," << y;
                EXPECT_EQ(canvas.At(x, y)[1], 77) << x << "," << y;
            } else {
                // Halving both coordinates leads back to the source: (5, 3) is column 2 of row 1,
                // index 5, red 50.
                EXPECT_EQ(canvas.At(x, y)[0], ((y / 2) * 3 + x / 2) * 10) << x << "," << y;
            }
        }
    // Drawn opaque the same pixel shows its entry, which is black while it is transparent.
    PixelCanvas opaque(3, 2, 77);
    dib->DrawToDC(opaque, DibRect{0, 0, 3, 2});
    EXPECT_EQ(opaque.At(1, 1)[0], 0);
    EXPECT_EQ(opaque.At(1, 1)[1], 0);
}
