// The wx painter drawing dibs on a real display: transparent pixels keep the background, a
// stretch is nearest-neighbour and limited to the clip, and an unchanged dib is converted only
// once however often it is painted.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "app/wx_font_service.h"
#include "app/wx_painter.h"
#include "image/icon_set.h"
#include "image/qor_dib.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"
#include "view/dib_image.h"

namespace {

// Paints dibs through platform::WxPainter into an off-screen 24-bit bitmap and compares the pixels
// read back with the colours CQorDib::ToRgb() gives. Paint() calls this method first to have a
// running message bus and a bound UI thread, clears the bitmap to kBackground, runs the test's
// drawing and returns the image. The tests on conversions rely on converted pictures outliving one
// painter, since each Paint() call makes a new one. DibConversions() counts for the whole process,
// so they compare it with a value taken beforehand.
void EnsureBus() {
    auto& bus = platform::MessageBus::Instance();
    if (bus.IsShutDown()) bus.ResetForTests();
    platform::BindWxUiThread();
}

// The three channels differ, so a mix-up of red, green and blue cannot pass for background.
const wxColour kBackground(10, 120, 230);

// Paints on a 24-bit bitmap of the given size, background first, and gives the pixels back.
template <typename Draw>
wxImage Paint(int w, int h, Draw draw) {
    EnsureBus();
    // A static in a template exists once for each instantiation, and each lambda has its own type,
    // so each drawing has a font service that stays until the program ends.
    static platform::WxFontService fonts;
    wxBitmap bmp(w, h, 24);
    {
        // The block ends the painter and the DC before the bitmap is converted; a bitmap should
        // not be read while it is still selected into a memory DC.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
        platform::WxPainter p(dc, fonts);
        draw(p);
    }
    return bmp.ConvertToImage();
}

bool IsBackground(const wxImage& img, int x, int y) {
    return img.GetRed(x, y) == kBackground.Red() && img.GetGreen(x, y) == kBackground.Green() &&
           img.GetBlue(x, y) == kBackground.Blue();
}

// The colour the dib shows at (x, y), as the engine computes it.
void ExpectPixel(const wxImage& img, int ix, int iy, const DibRgb& rgb, int x, int y) {
    // Rows are packed at three bytes a pixel without padding: in a dib 3 wide, pixel (1, 1) starts
    // at byte (1 * 3 + 1) * 3 = 12.
    const std::uint8_t* p = rgb.rgb.data() + (static_cast<std::size_t>(y) * rgb.width + x) * 3;
    EXPECT_EQ(img.GetRed(ix, iy), p[0]) << ix << "," << iy;
    EXPECT_EQ(img.GetGreen(ix, iy), p[1]) << ix << "," << iy;
    EXPECT_EQ(img.GetBlue(ix, iy), p[2]) << ix << "," << iy;
}

}  // namespace

TEST(WxDibPainter, AnIconShowsItsColoursAndLeavesTheBackgroundWhereTransparent) {
    CIconSet icons;
    DibPtr icon = icons.GetIcon(CIconSet::kPlaceholder);
    const DibRgb rgb = icon->ToRgb();
    const wxImage img =
        Paint(50, 50, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(icon), 5, 7); });
    int transparent = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 34; ++x) {
            if (icon->MaskBit(x, y)) {
                ++transparent;
                EXPECT_TRUE(IsBackground(img, x + 5, y + 7)) << x << "," << y;
            } else {
                ExpectPixel(img, x + 5, y + 7, rgb, x, y);
            }
        }
    // Without one transparent pixel the background branch above would never have run and the test
    // would prove nothing about it.
    EXPECT_GT(transparent, 0);
    EXPECT_TRUE(IsBackground(img, 4, 7));
    // The icon covers columns 5 to 38 and rows 7 to 40, so this point lies just right of its last
    // row, as the one above lies just left of its first.
    EXPECT_TRUE(IsBackground(img, 39, 40));
}

TEST(WxDibPainter, AStretchIsNearestNeighbourAndStaysInTheClip) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(3, 2, 8);
    // The fields run blue, green, red, so the first entry is pure red. Six different colours make
    // a wrong source pixel visible.
    const QorRgbQuad colours[6] = {{0, 0, 255, 0},   {0, 255, 0, 0},   {255, 0, 0, 0},
                                   {0, 255, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
    dib->SetColorTable(colours, 6);
    for (int i = 0; i < 6; ++i) dib->SetPixel(i % 3, i / 3, i);
    const DibRgb rgb = dib->ToRgb();
    const wxImage img = Paint(40, 30, [&](platform::WxPainter& p) {
        p.SetClip(QorRect{0, 0, 20, 30});
        p.StretchImage(MakeDibImage(dib), QorRect{2, 4, 14 + 12, 12});  // 4 times wide, 4 high
    });
    for (int y = 4; y < 12; ++y)
        for (int x = 2; x < 26; ++x) {
            // The clip ends before column 20, inside the third source column, which would
            // otherwise fill columns 18 to 25.
            if (x >= 20) {
                EXPECT_TRUE(IsBackground(img, x, y)) << x << "," << y;
                continue;
            }
            // The target is 24 by 8 for a source of 3 by 2, so each source pixel fills 8 columns
            // and 4 rows: (19, 11) shows pixel (17 / 8, 7 / 4) = (2, 1).
            ExpectPixel(img, x, y, rgb, (x - 2) / 8, (y - 4) / 4);
        }
    EXPECT_TRUE(IsBackground(img, 1, 4));
    EXPECT_TRUE(IsBackground(img, 2, 12));
}

TEST(WxDibPainter, AnUnchangedDibIsConvertedOnceAndAgainAfterAChange) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(4, 4, 8);
    const QorRgbQuad colours[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    dib->SetColorTable(colours, 2);
    const unsigned long before = platform::WxPainter::DibConversions();
    // MakeDibImage is called anew in each round, so the single conversion must be remembered for
    // the dib and not for the image object around it.
    for (int i = 0; i < 3; ++i)
        Paint(10, 10, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(dib), 0, 0); });
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 1);
    {
        // The writer lives in its own block, so it is finished before the dib is painted again.
        CQorDib::RowWriter w(*dib);
        w.SetPixel(2, 1, 1);
    }
    const wxImage img =
        Paint(10, 10, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(dib), 0, 0); });
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 2);
    EXPECT_EQ(img.GetRed(2, 1), 255);
    EXPECT_EQ(img.GetRed(1, 1), 0);
    // The same stretch over the same part is not made again either.
    for (int i = 0; i < 2; ++i)
        Paint(10, 10, [&](platform::WxPainter& p) {
            p.StretchImage(MakeDibImage(dib), QorRect{0, 0, 8, 8});
        });
    // The stretch costs one conversion of its own, although the unstretched picture was already
    // there, and the second round adds none.
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 3);
}

TEST(WxDibPainter, ATiledDibRepeatsOnItsGrid) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(2, 2, 8);
    const QorRgbQuad colours[2] = {{0, 0, 0, 0}, {0, 200, 0, 0}};
    dib->SetColorTable(colours, 2);
    dib->SetPixel(0, 0, 1);
    const wxImage img = Paint(12, 12, [&](platform::WxPainter& p) {
        p.TileImage(MakeDibImage(dib), QorRect{0, 0, 12, 12}, QorPoint{1, 1});
    });
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The grid starts at (1, 1) and repeats every 2 pixels both ways, so the one coloured
            // pixel falls on odd columns and rows. Adding 2 keeps the left side of % from being
            // negative at 0.
            const bool green = (x - 1 + 2) % 2 == 0 && (y - 1 + 2) % 2 == 0;
            EXPECT_EQ(img.GetGreen(x, y), green ? 200 : 0) << x << "," << y;
        }
}

TEST(WxDibPainter, TheCacheKeepsItsBoundAndMakesEvictedPicturesAgain) {
    // Five pictures of 2000 x 2000 pixels are 16 MB each in the toolkit: more than the cache
    // keeps, so the one drawn first is made again, while the one drawn last is not.
    std::vector<DibPtr> dibs;
    // The vector holds the dibs to the end, so a picture can leave the cache only for want of room
    // and not because its dib is gone.
    for (int i = 0; i < 5; ++i) {
        dibs.push_back(std::make_shared<CQorDib>());
        dibs.back()->Create(2000, 2000, 8);
    }
    const unsigned long before = platform::WxPainter::DibConversions();
    for (const DibPtr& d : dibs)
        Paint(4, 4, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(d), 0, 0); });
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 5);
    Paint(4, 4, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(dibs[4]), 0, 0); });
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 5);
    // This picture was evicted by the later ones, so it costs a sixth conversion.
    Paint(4, 4, [&](platform::WxPainter& p) { p.DrawImage(MakeDibImage(dibs[0]), 0, 0); });
    EXPECT_EQ(platform::WxPainter::DibConversions(), before + 6);
}
