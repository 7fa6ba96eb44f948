// Device bitmaps drawn through a mask, and the reader of bitmap files refusing what it cannot
// read.
#include <gtest/gtest.h>

#include <vector>

#include "image/bmp_reader.h"
#include "image/bmp_writer.h"
#include "image/masked_bitmap.h"
#include "image/qor_dib.h"

namespace {

// Builds tiny bitmaps pixel by pixel, passes them through the masking functions and compares the
// pixels that come out. Picture24 and MaskOf supply the picture and the 1-bit mask, and KeepCanvas
// stands in for a screen by recording the last StretchDib call instead of drawing. The reader test
// works on bytes instead: it assembles one valid file in memory, then overwrites single header
// fields, shortens the file or flips its row order, and looks at what ReadBmpFile returns.
class KeepCanvas : public IDibCanvas {
public:
    void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                    bool useMask) override {
        last = dib;
        lastDest = dest;
        lastMask = useMask;
        ++calls;
    }
    // Shared ownership keeps the bitmap alive after the draw call returns, so a test can still
    // read its pixels.
    std::shared_ptr<const CQorDib> last;
    DibRect lastDest;
    // Starts as true so that an expectation of false holds only if a call really stored false.
    bool lastMask = true;
    int calls = 0;
};

// A 3 x 2 picture: black at (0, 0) and (2, 1), colours elsewhere.
DeviceBitmapPtr Picture24() {
    DeviceBitmapPtr p = CDeviceBitmap::Make(3, 2, 24);
    const std::uint32_t px[2][3] = {{0x000000, 0x112233, 0x445566}, {0x778899, 0xAABBCC, 0x000000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) p->SetPixel(x, y, px[y][x]);
    return p;
}

// Rows are listed top first and 1 marks a masked pixel. The list needs at least one row, and the
// first row sets the width, so the others should be just as long.
DeviceBitmapPtr MaskOf(const std::vector<std::vector<int>>& bits) {
    DeviceBitmapPtr m =
        CDeviceBitmap::Make(static_cast<int>(bits[0].size()), static_cast<int>(bits.size()), 1);
    for (std::size_t y = 0; y < bits.size(); ++y)
        for (std::size_t x = 0; x < bits[y].size(); ++x)
            m->SetPixel(static_cast<int>(x), static_cast<int>(y), bits[y][x]);
    return m;
}

}  // namespace

TEST(MaskedBitmap, MaskedPixelsComeOutWhiteAndTheRestAsThePicture) {
    DeviceBitmapPtr img = Picture24();
    DeviceBitmapPtr mask = MaskOf({{1, 0, 0}, {0, 0, 1}});
    DeviceBitmapPtr out = MakeMaskedBitmap(img.get(), mask.get(), nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 3);
    EXPECT_EQ(out->height, 2);
    EXPECT_EQ(out->bitsPerPixel, 24);
    EXPECT_EQ(out->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(out->GetPixel(2, 1), 0xFFFFFFu);
    EXPECT_EQ(out->GetPixel(1, 0), 0x112233u);
    EXPECT_EQ(out->GetPixel(0, 1), 0x778899u);
}

TEST(MaskedBitmap, ASmallOrMissingMaskCopiesThePicture) {
    DeviceBitmapPtr img = Picture24();
    // The single bit is set, so if this mask were applied, the black pixel at (0, 0) would turn
    // white and the comparison of the bits would fail.
    DeviceBitmapPtr tiny = MaskOf({{1}});
    // The casts give both list elements one type; without them the type of the braced list could
    // not be deduced.
    for (const CDeviceBitmap* mask : {static_cast<const CDeviceBitmap*>(tiny.get()),
                                      static_cast<const CDeviceBitmap*>(nullptr)}) {
        DeviceBitmapPtr out = MakeMaskedBitmap(img.get(), mask, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bits, img->bits);
    }
    EXPECT_EQ(MakeMaskedBitmap(nullptr, tiny.get(), nullptr), nullptr);
}

TEST(MaskedBitmap, OnAPaletteScreenWhiteIsTheIndexOfWhite) {
    QorPalette pal;
    pal.entries = {{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}};
    DeviceBitmapPtr img = CDeviceBitmap::Make(2, 2, 8);
    img->SetPixel(0, 0, 0);  // black under the mask
    img->SetPixel(1, 0, 2);
    DeviceBitmapPtr mask = MaskOf({{1, 0}, {0, 0}});
    DeviceBitmapPtr out = MakeMaskedBitmap(img.get(), mask.get(), &pal);
    ASSERT_NE(out, nullptr);
    // The result is a palette index, not a colour: white is entry 1 here, while the unmasked
    // neighbour keeps its index 2.
    EXPECT_EQ(out->GetPixel(0, 0), 1u);
    EXPECT_EQ(out->GetPixel(1, 0), 2u);
}

TEST(MaskedBitmap, DrawStretchesTheMaskedPictureOpaque) {
    DeviceBitmapPtr img = Picture24();
    DeviceBitmapPtr mask = MaskOf({{1, 0, 0}, {0, 0, 1}});
    KeepCanvas canvas;
    // The expected 2 matches the picture's height, not the 20 rows of the destination.
    EXPECT_EQ(DrawMaskedBitmap(canvas, img.get(), mask.get(), nullptr, DibRect{5, 6, 35, 26}), 2);
    ASSERT_EQ(canvas.calls, 1);
    EXPECT_FALSE(canvas.lastMask);
    EXPECT_EQ(canvas.lastDest, (DibRect{5, 6, 35, 26}));
    const DibRgb rgb = canvas.last->ToRgb();
    // Top row first, three bytes per pixel in red, green, blue order and no row padding: 3 x 2 x 3
    // = 18 bytes.
    const std::vector<std::uint8_t> want = {255,  255,  255,  0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                            0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 255,  255,  255};
    EXPECT_EQ(rgb.rgb, want);
    EXPECT_EQ(DrawMaskedBitmap(canvas, nullptr, mask.get(), nullptr, DibRect{0, 0, 1, 1}), 0);
    EXPECT_EQ(canvas.calls, 1);
}

TEST(BmpReader, RefusesWhatItCannotReadWithoutTrustingSizes) {
    // A good file to damage: 4 x 2 at 8 bits.
    DeviceBitmapPtr ddb = CDeviceBitmap::Make(4, 2, 8);
    auto packed = ConvertBitmapToDib(ddb.get(), nullptr);
    ASSERT_NE(packed, nullptr);
    // The pixel offset at byte 10 is 0x436 = 1078: 14 bytes of file header, 40 of info header and
    // 256 colours of 4 bytes.
    std::vector<std::uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0};
    file.insert(file.end(), packed->begin(), packed->end());
    DecodedBmp out;
    ASSERT_TRUE(ReadBmpFile(file.data(), file.size(), out));
    EXPECT_EQ(out.colors.size(), 256u);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // Values are written little-endian. Offset 26 covers two 16-bit fields, so 0x00080003 means 3
    // planes at 8 bits. With rows of 4 bytes, a height of 0x40000000 needs 2^32 bytes, which wraps
    // to 0 in 32-bit arithmetic.
    const Case cases[] = {{"signature", 0, 0x0000'4D41},
                          {"offset past the end", 10, 100000},
                          {"offset inside the header", 10, 20},
                          {"header size", 14, 41000},
                          {"width 0", 18, 0},
                          {"width huge", 18, 0x7FFFFFFF},
                          {"height huge", 22, 0x40000000},
                          {"planes", 26, 0x00080003},
                          {"bit count 7", 26, 0x00070001},
                          {"compressed", 30, 1},
                          {"more colours than bits", 46, 300}};
    for (const Case& c : cases) {
        // A fresh copy for each case, so that only one field is wrong at a time.
        auto b = file;
        // The signature is two bytes long; the other cases overwrite four.
        const int n = c.at == 0 ? 2 : 4;
        for (int i = 0; i < n; ++i) b[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        std::string error;
        EXPECT_FALSE(ReadBmpFile(b.data(), b.size(), out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Each proper prefix must fail, even the one that lacks only the last pixel byte.
    for (std::size_t cut = 0; cut < file.size(); ++cut)
        EXPECT_FALSE(ReadBmpFile(file.data(), cut, out)) << cut;
    // A top-down file comes out bottom-up.
    auto td = file;
    // A negative height marks a top-down file; the reader reports it as 2.
    const std::int32_t neg = -2;
    for (int i = 0; i < 4; ++i)
        td[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(neg) >> (8 * i));
    td[1078] = 9;  // first row of the file = top row
    ASSERT_TRUE(ReadBmpFile(td.data(), td.size(), out));
    EXPECT_EQ(out.height, 2);
    // Rows are 4 bytes wide, so index 4 starts the second stored row, which is the top one in
    // bottom-up order.
    EXPECT_EQ(out.rows[4], 9);
}
