// The bitmap: row layout, clipping of pixel writes, the transparent colour and its mask, the
// archive record byte for byte, refused and cut records, palettes on an injected palette screen,
// device bitmaps, and the row lock between a writer and a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "image/qor_dib.h"
#include "platform/archive.h"
#include "platform/display_caps.h"

namespace {

// A screen put in place for one test, with the palette mode read from it; the 24-bit screen
// comes back afterwards.
class ScreenScope {
public:
    explicit ScreenScope(const platform::DisplayCaps& caps) : m_caps(caps) {
        ProbeDisplayPalette();
    }
    ~ScreenScope() {
        platform::SetDisplayCaps(platform::DisplayCaps{});
        ProbeDisplayPalette();
    }

private:
    platform::ScopedDisplayCaps m_caps;
};

const platform::DisplayCaps kPaletteScreen{8, true, 256};

std::vector<QorRgbQuad> TestColours() {
    std::vector<QorRgbQuad> c(256);
    for (int i = 0; i < 256; ++i)
        c[i] = QorRgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i / 2), 0};
    return c;
}

// A 10 x 10, 8-bit bitmap whose pixel (x, y) is y * 10 + x, with the test colours.
DibPtr TenByTen() {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(10, 10, 8);
    const auto colours = TestColours();
    dib->SetColorTable(colours.data(), 256);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) dib->SetPixel(x, y, y * 10 + x);
    return dib;
}

std::vector<std::uint8_t> Store(const CQorDib& dib) {
    platform::ArchiveWriter ar;
    dib.Serialize(ar);
    return ar.Buffer();
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void ExpectBlank(const CQorDib& dib) {
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    EXPECT_EQ(dib.BitCount(), 8);
    EXPECT_EQ(dib.GetTransparentIndex(), CQorDib::kNoTransparent);
    EXPECT_FALSE(dib.HasMask());
}

}  // namespace

TEST(QorDib, StrideAndImageSizeFollowTheRowRuleForEveryDepth) {
    struct Case {
        int width, bits;
        std::uint32_t stride;
    };
    const Case cases[] = {{1, 1, 4},  {5, 1, 4},   {31, 1, 4},   {32, 1, 4},   {33, 1, 8},
                          {1, 8, 4},  {5, 8, 8},   {31, 8, 32},  {32, 8, 32},  {33, 8, 36},
                          {1, 24, 4}, {5, 24, 16}, {31, 24, 96}, {32, 24, 96}, {33, 24, 100}};
    for (const Case& c : cases) {
        CQorDib dib;
        ASSERT_EQ(dib.Create(c.width, 3, c.bits), 1);
        EXPECT_EQ(dib.Stride(), c.stride) << c.width << " x " << c.bits;
        const QorBitmapInfo info = dib.GetInfo();
        EXPECT_EQ(info.header.biSize, 40u);
        EXPECT_EQ(info.header.biPlanes, 1);
        EXPECT_EQ(info.header.biBitCount, c.bits);
        EXPECT_EQ(info.header.biCompression, 0u);
        EXPECT_EQ(info.header.biSizeImage, 3 * c.stride) << c.width << " x " << c.bits;
    }
}

TEST(QorDib, CreateKeepsSidesBetweenOneAndThreeThousand) {
    struct Case {
        int w, h, wantW, wantH;
    };
    const Case cases[] = {{4000, 10, 3000, 10}, {3000, 3000, 3000, 3000},
                          {0, 5, 1, 5},         {-7, -1, 1, 1},
                          {1, 0, 1, 1},         {10, 99999, 10, 3000}};
    for (const Case& c : cases) {
        CQorDib dib;
        dib.Create(c.w, c.h, 8);
        EXPECT_EQ(dib.Width(), c.wantW) << c.w << " x " << c.h;
        EXPECT_EQ(dib.Height(), c.wantH) << c.w << " x " << c.h;
        EXPECT_EQ(dib.ImageSize(), dib.Stride() * static_cast<std::uint32_t>(c.wantH));
        EXPECT_TRUE(dib.HasBits());
    }
}

TEST(QorDib, AMaskFromBeforeACreateIsNeverReadPastItsRows) {
    // Create keeps mask and transparent index; a picture grown past its old mask must still be
    // read and written only inside that mask, until the mask is made again.
    CQorDib dib;
    dib.Create(4, 2, 8);
    dib.SetTransparentIndex(1);
    for (int x = 0; x < 4; ++x) dib.SetPixel(x, 0, 1);
    dib.Create(40, 30, 8);
    for (int x = 0; x < 40; ++x) dib.SetPixel(x, 29, 1);
    const DibRgb rgb = dib.ToRgb();
    EXPECT_EQ(rgb.alpha.size(), 1200u);
    // The transparent entry of the new, black table has black as its true colour.
    EXPECT_EQ(dib.SavedColor(), QorRgbQuad{});
    dib.SetTransparentIndex(1);
    EXPECT_TRUE(dib.MaskBit(39, 29));
    EXPECT_FALSE(dib.MaskBit(39, 28));
}

TEST(QorDib, ABlankBitmapIsOneByOneWithoutTransparency) {
    CQorDib dib;
    ExpectBlank(dib);
    EXPECT_TRUE(dib.IsValid());
    EXPECT_TRUE(dib.IsSame(&dib));
    CQorDib other;
    EXPECT_FALSE(dib.IsSame(&other));
    EXPECT_FALSE(dib.IsSame(nullptr));
}

TEST(QorDib, SetPixelDropsWritesOutsideTheRowsAndTakesTheValueModulo256) {
    // 5 x 3 at 8 bits: rows of 8 bytes, the top row last in memory.
    CQorDib dib;
    dib.Create(5, 3, 8);
    dib.SetPixel(0, 0, 1);   // top-left: offset 16
    dib.SetPixel(4, 2, 2);   // bottom-right: offset 4
    dib.SetPixel(6, 1, 3);   // in the padding of the middle row: still that row
    dib.SetPixel(8, 1, 4);   // past the row: would land in the top row, dropped
    dib.SetPixel(-1, 1, 5);  // dropped
    dib.SetPixel(2, 3, 6);   // below the picture, dropped
    dib.SetPixel(2, -1, 7);  // above it, dropped
    dib.SetPixel(1, 2, 256 + 9);
    dib.SetPixel(2, 2, -1);  // 0xFF
    std::vector<std::uint8_t> want(24, 0);
    want[16] = 1;
    want[4] = 2;
    want[8 + 6] = 3;
    want[1] = 9;
    want[2] = 0xFF;
    std::vector<std::uint8_t> got;
    for (int y = 2; y >= 0; --y) got.insert(got.end(), dib.GetRow(y), dib.GetRow(y) + 8);
    EXPECT_EQ(got, want);
    EXPECT_EQ(dib.GetRow(3), nullptr);
    EXPECT_EQ(dib.GetRow(-1), nullptr);
}

TEST(QorDib, TransparentIndexBlacksItsEntryOutAndMasksItsPixels) {
    DibPtr dib = TenByTen();
    const QorRgbQuad trueColour = dib->GetInfo().colors[7];
    dib->SetTransparentIndex(7);
    EXPECT_EQ(dib->GetTransparentIndex(), 7);
    EXPECT_EQ(dib->GetInfo().colors[7], QorRgbQuad{});
    EXPECT_EQ(dib->SavedColor(), trueColour);
    ASSERT_TRUE(dib->HasMask());
    EXPECT_EQ(dib->MaskStride(), 4u);
    // The mask is built from the rows: only pixel (7, 0) holds 7.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(dib->MaskBit(x, y), x == 7 && y == 0) << x << "," << y;
    // Later writes of the index (also as 256 + 7) set their bits; other values leave them.
    dib->SetPixel(3, 4, 7);
    dib->SetPixel(9, 9, 256 + 7);
    dib->SetPixel(5, 5, 8);
    EXPECT_TRUE(dib->MaskBit(3, 4));
    EXPECT_TRUE(dib->MaskBit(9, 9));
    EXPECT_FALSE(dib->MaskBit(5, 5));
    // Asking again for the same index keeps the true colour.
    dib->SetTransparentIndex(7);
    EXPECT_EQ(dib->SavedColor(), trueColour);
    // Another index gives the first entry its colour back.
    dib->SetTransparentIndex(8);
    EXPECT_EQ(dib->GetInfo().colors[7], trueColour);
    EXPECT_EQ(dib->GetInfo().colors[8], QorRgbQuad{});
}

TEST(QorDib, TransparentIndexOutsideTheTableChangesNothing) {
    for (int index : {256, 1000, -1}) {
        DibPtr dib = TenByTen();
        const auto before = Store(*dib);
        const auto count = dib->ChangeCount();
        dib->SetTransparentIndex(index);
        EXPECT_EQ(dib->GetTransparentIndex(), CQorDib::kNoTransparent) << index;
        EXPECT_FALSE(dib->HasMask()) << index;
        EXPECT_EQ(Store(*dib), before) << index;
        EXPECT_EQ(dib->ChangeCount(), count) << index;
    }
}

TEST(QorDib, StoringTenByTenWritesHeaderTableRowsAndIndex) {
    DibPtr dib = TenByTen();
    const QorRgbQuad trueColour = dib->GetInfo().colors[7];
    dib->SetTransparentIndex(7);
    const auto bytes = Store(*dib);
    ASSERT_EQ(bytes.size(), 1064u + 120u + 2u);
    EXPECT_EQ(U32At(bytes, 0), 40u);
    EXPECT_EQ(U32At(bytes, 4), 10u);
    EXPECT_EQ(U32At(bytes, 8), 10u);
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 1);
    EXPECT_EQ(bytes[14] | (bytes[15] << 8), 8);
    EXPECT_EQ(U32At(bytes, 16), 0u);
    EXPECT_EQ(U32At(bytes, 20), 120u);
    EXPECT_EQ(U32At(bytes, 32), 256u);
    // The table carries the true colour of the transparent entry; in memory it stays black.
    const auto colours = TestColours();
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = 40 + 4 * i;
        EXPECT_EQ(bytes[at], colours[i].blue) << i;
        EXPECT_EQ(bytes[at + 1], colours[i].green) << i;
        EXPECT_EQ(bytes[at + 2], colours[i].red) << i;
        EXPECT_EQ(bytes[at + 3], 0) << i;
    }
    EXPECT_EQ(bytes[40 + 28 + 2], trueColour.red);
    EXPECT_EQ(dib->GetInfo().colors[7], QorRgbQuad{});
    // Rows bottom-up, 12 bytes each: the bottom row holds 90..99 and two padding bytes.
    for (int r = 0; r < 10; ++r)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(bytes[1064 + r * 12 + x], x < 10 ? (9 - r) * 10 + x : 0) << r << "," << x;
    EXPECT_EQ(bytes[1184], 7);
    EXPECT_EQ(bytes[1185], 0);
}

TEST(QorDib, StoringWithoutTransparencyKeepsTheTableAndEndsWithFFFF) {
    DibPtr dib = TenByTen();
    const auto bytes = Store(*dib);
    ASSERT_EQ(bytes.size(), 1186u);
    EXPECT_EQ(bytes[40 + 28], TestColours()[7].blue);
    EXPECT_EQ(bytes[1184], 0xFF);
    EXPECT_EQ(bytes[1185], 0xFF);
}

TEST(QorDib, LoadingRestoresStrideMaskAndTheBlackedEntry) {
    DibPtr dib = TenByTen();
    dib->SetTransparentIndex(7);
    dib->SetPixel(2, 2, 7);
    const auto bytes = Store(*dib);
    CQorDib loaded;
    platform::ArchiveReader ar(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Serialize(ar));
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_EQ(loaded.Width(), 10);
    EXPECT_EQ(loaded.Stride(), 12u);
    EXPECT_EQ(loaded.GetTransparentIndex(), 7);
    EXPECT_EQ(loaded.GetInfo().colors[7], QorRgbQuad{});
    EXPECT_EQ(loaded.SavedColor(), dib->SavedColor());
    ASSERT_TRUE(loaded.HasMask());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(loaded.MaskBit(x, y), dib->MaskBit(x, y));
    EXPECT_EQ(Store(loaded), bytes);
    const DibRgb a = dib->ToRgb();
    const DibRgb b = loaded.ToRgb();
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(loaded.GetPalette(), nullptr);
    EXPECT_EQ(loaded.GetDeviceBitmap(), nullptr);
}

TEST(QorDib, RecordsOfOtherDepthsRoundTrip) {
    for (int bits : {1, 24}) {
        CQorDib dib;
        dib.Create(7, 3, bits);
        for (int y = 0; y < 3; ++y) {
            std::uint8_t* row = dib.GetRow(y);
            for (std::uint32_t i = 0; i < dib.Stride(); ++i)
                row[i] = static_cast<std::uint8_t>(y * 31 + i);
        }
        const auto bytes = Store(dib);
        ASSERT_EQ(bytes.size(), 1064 + 3 * dib.Stride() + 2) << bits;
        CQorDib loaded;
        platform::ArchiveReader ar(bytes.data(), bytes.size());
        ASSERT_TRUE(loaded.Serialize(ar)) << bits;
        EXPECT_EQ(Store(loaded), bytes) << bits;
    }
}

TEST(QorDib, ARecordWithAHeaderTheProgramWouldNotWriteIsRefused) {
    DibPtr good = TenByTen();
    const auto bytes = Store(*good);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"header size 12", 0, 12},
        {"width 0", 4, 0},
        {"width 3001", 4, 3001},
        {"negative height", 8, 0xFFFFFFF6u},
        {"height 3001", 8, 3001},
        {"two planes", 12, 0x00080002u},
        {"4 bits", 12, 0x00040001u},
        {"32 bits", 12, 0x00200001u},
        {"compressed", 16, 1},
        {"image size one short", 20, 119},
        {"image size 4 GB", 20, 0xFFFFFFF0u},
        {"257 colours used", 32, 257},
    };
    for (const Case& c : cases) {
        auto b = bytes;
        for (int i = 0; i < 4; ++i) b[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        DibPtr dib = TenByTen();
        dib->SetTransparentIndex(3);
        platform::ArchiveReader ar(b.data(), b.size());
        EXPECT_FALSE(dib->Serialize(ar)) << c.what;
        ExpectBlank(*dib);
    }
    // A consistent header of the largest size with far fewer rows than it announces: refused
    // by the check of what remains, before 27 MB are allocated.
    auto b = bytes;
    const std::uint32_t big[] = {3000, 3000, 0x00180001u, 0, 3000u * 9000u};
    const std::size_t at[] = {4, 8, 12, 16, 20};
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 4; ++i) b[at[k] + i] = static_cast<std::uint8_t>(big[k] >> (8 * i));
    CQorDib dib;
    platform::ArchiveReader ar(b.data(), b.size());
    EXPECT_FALSE(dib.Serialize(ar));
    ExpectBlank(dib);
}

TEST(QorDib, ARecordCutAtAnyOffsetIsRefused) {
    DibPtr good = TenByTen();
    good->SetTransparentIndex(7);
    const auto bytes = Store(*good);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CQorDib dib;
        platform::ArchiveReader ar(bytes.data(), cut);
        EXPECT_FALSE(dib.Serialize(ar)) << cut;
        ExpectBlank(dib);
    }
    CQorDib dib;
    platform::ArchiveReader ar(bytes.data(), bytes.size());
    EXPECT_TRUE(dib.Serialize(ar));
}

TEST(QorDib, PaletteModeComesFromTheScreen) {
    struct Case {
        platform::DisplayCaps caps;
        int mode;
    };
    const Case cases[] = {{{24, false, 0}, 2},
                          {{8, true, 256}, 1},
                          {{8, true, 16}, 1},
                          {{16, true, 65536}, 3},
                          {{4, false, 16}, 2}};
    for (const Case& c : cases) {
        ScreenScope screen(c.caps);
        EXPECT_EQ(DisplayPaletteMode(), c.mode) << c.caps.bitsPerPixel;
    }
    EXPECT_EQ(DisplayPaletteMode(), 2);
    InitDibPalettes();
    ASSERT_NE(MaskPalette(), nullptr);
    EXPECT_EQ(MaskPalette()->version, 0x300);
    ASSERT_EQ(MaskPalette()->entries.size(), 2u);
    EXPECT_EQ(MaskPalette()->entries[0], (QorPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(MaskPalette()->entries[1], (QorPaletteEntry{255, 255, 255, 0}));
}

TEST(QorDib, MakePaletteGivesNothingOnATrueColourScreen) {
    DibPtr dib = TenByTen();
    for (int mode : {0, 1, 2}) EXPECT_EQ(dib->MakePalette(mode), nullptr) << mode;
    EXPECT_FALSE(dib->BitsInDibSection());
}

TEST(QorDib, MakePaletteForTheCallerLeavesTheBitmapAlone) {
    ScreenScope screen(kPaletteScreen);
    DibPtr dib = TenByTen();
    dib->SetColorsUsed(12);
    const auto rowsBefore = Store(*dib);
    PalettePtr pal = dib->MakePalette(1);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->version, 0x300);
    ASSERT_EQ(pal->entries.size(), 12u);
    EXPECT_EQ(pal->entries[5], (QorPaletteEntry{2, 250, 5, 0}));
    EXPECT_EQ(dib->GetPalette(), nullptr);
    EXPECT_FALSE(dib->BitsInDibSection());
    EXPECT_EQ(Store(*dib), rowsBefore);
    // Its own palette moves the rows into the section; asking again gives the same one.
    PalettePtr own = dib->MakePalette(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(dib->GetPalette(), own);
    EXPECT_TRUE(dib->BitsInDibSection());
    EXPECT_EQ(dib->MakePalette(0), own);
    EXPECT_NE(dib->MakePalette(2), own);
}

TEST(QorDib, MakePaletteNeedsEightBitsAndUsedColours) {
    ScreenScope screen(kPaletteScreen);
    CQorDib noColours;
    noColours.Create(4, 4, 8);
    EXPECT_EQ(noColours.MakePalette(1), nullptr);
    CQorDib deep;
    deep.Create(4, 4, 24);
    deep.SetColorsUsed(4);
    EXPECT_EQ(deep.MakePalette(1), nullptr);
}

TEST(QorDib, MappedColourTableStoresPaletteIndicesAndDrawsThroughThePalette) {
    ScreenScope screen(kPaletteScreen);
    auto pal = std::make_shared<QorPalette>();
    pal->entries = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    CQorDib dib;
    dib.Create(3, 1, 8);
    // Without a palette nothing is mapped.
    const QorRgbQuad table[3] = {{0, 0, 250, 0}, {240, 10, 10, 0}, {250, 250, 250, 0}};
    EXPECT_EQ(dib.SetColorTableMapped(table, 3), 0);
    EXPECT_FALSE(dib.IsPaletteIndexMode());
    dib.SetPalette(pal);
    EXPECT_EQ(dib.SetColorTableMapped(table, 3), 1);
    EXPECT_TRUE(dib.IsPaletteIndexMode());
    EXPECT_EQ(dib.Remap(0), 1);  // reddish -> red
    EXPECT_EQ(dib.Remap(1), 2);  // bluish -> blue
    EXPECT_EQ(dib.Remap(2), 3);  // near white -> white
    ASSERT_NE(dib.IndexHeader(), nullptr);
    for (int i : {0, 1, 77, 255}) EXPECT_EQ(dib.IndexHeaderEntry(i), i);
    for (int x = 0; x < 3; ++x) dib.SetPixel(x, 0, x);
    EXPECT_EQ(dib.GetRow(0)[0], 1);
    EXPECT_EQ(dib.GetRow(0)[1], 2);
    EXPECT_EQ(dib.GetRow(0)[2], 3);
    const DibRgb rgb = dib.ToRgb();
    const std::vector<std::uint8_t> want = {255, 0, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(rgb.rgb, want);
    // On a screen without palette the same call maps nothing.
    platform::SetDisplayCaps(platform::DisplayCaps{});
    ProbeDisplayPalette();
    CQorDib plain;
    plain.Create(3, 1, 8);
    plain.SetPalette(pal);
    EXPECT_EQ(plain.SetColorTableMapped(table, 3), 0);
}

TEST(QorDib, DeviceBitmapHoldsTheTrueColoursAtTheScreensDepth) {
    DibPtr dib = TenByTen();
    const QorRgbQuad c7 = dib->GetInfo().colors[7];
    dib->SetTransparentIndex(7);
    DeviceBitmapPtr ddb = dib->MakeDDB(false);
    ASSERT_NE(ddb, nullptr);
    EXPECT_EQ(ddb->bitsPerPixel, 24);
    EXPECT_EQ(ddb->GetPixel(7, 0),
              (static_cast<std::uint32_t>(c7.red) << 16) | (c7.green << 8) | c7.blue);
    EXPECT_EQ(dib->GetInfo().colors[7], QorRgbQuad{});
    EXPECT_TRUE(dib->HasMask());
    EXPECT_EQ(dib->GetDeviceBitmap(), nullptr);
    {
        ScreenScope screen(kPaletteScreen);
        DeviceBitmapPtr eight = dib->MakeDDB(false);
        ASSERT_NE(eight, nullptr);
        EXPECT_EQ(eight->bitsPerPixel, 8);
        // The palette is made from the table, so an opaque pixel keeps its index.
        EXPECT_EQ(eight->GetPixel(3, 2), 23u);
    }
}

TEST(QorDib, ConvertingToTheDeviceFormDropsTheMaskAndShowsTheTrueColour) {
    DibPtr dib = TenByTen();
    const QorRgbQuad c7 = dib->GetInfo().colors[7];
    dib->SetTransparentIndex(7);
    const auto count = dib->ChangeCount();
    ASSERT_NE(dib->MakeDDB(true), nullptr);
    EXPECT_GT(dib->ChangeCount(), count);
    EXPECT_FALSE(dib->HasMask());
    EXPECT_EQ(dib->GetTransparentIndex(), 7);
    EXPECT_NE(dib->GetDeviceBitmap(), nullptr);
    EXPECT_FALSE(dib->BitsInDibSection());
    const DibRgb rgb = dib->ToRgb();
    EXPECT_TRUE(rgb.alpha.empty());
    const std::size_t at = 7 * 3;
    EXPECT_EQ(rgb.rgb[at], c7.red);
    EXPECT_EQ(rgb.rgb[at + 1], c7.green);
    EXPECT_EQ(rgb.rgb[at + 2], c7.blue);
}

TEST(QorDib, ToRgbReadsEveryDepthTopDownWithTheMaskAsAlpha) {
    // 1 bit: entry 0 black, 1 white.
    CQorDib mono;
    mono.Create(3, 2, 1);
    const QorRgbQuad bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    mono.SetColorTable(bw, 2);
    mono.GetRow(0)[0] = 0xA0;  // top row: 1 0 1
    const DibRgb m = mono.ToRgb();
    const std::vector<std::uint8_t> wantMono = {255, 255, 255, 0, 0, 0, 255, 255, 255,
                                                0,   0,   0,   0, 0, 0, 0,   0,   0};
    EXPECT_EQ(m.rgb, wantMono);
    // 24 bits: blue, green, red in the rows.
    CQorDib deep;
    deep.Create(2, 1, 24);
    const std::uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(deep.GetRow(0), row, 6);
    const std::vector<std::uint8_t> wantDeep = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(deep.ToRgb().rgb, wantDeep);
    // 8 bits with a transparent index: alpha 0 exactly there, none when not asked for.
    DibPtr dib = TenByTen();
    dib->SetTransparentIndex(11);
    const DibRgb t = dib->ToRgb();
    ASSERT_EQ(t.alpha.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(t.alpha[i], i == 11 ? 0 : 255) << i;
    EXPECT_TRUE(dib->ToRgb(false).alpha.empty());
}

TEST(QorDib, ChangesCountUpSoDrawingCachesKnowWhenToConvertAgain) {
    DibPtr dib = TenByTen();
    std::uint64_t last = dib->ChangeCount();
    auto changed = [&](const char* what) {
        const std::uint64_t now = dib->ChangeCount();
        EXPECT_GT(now, last) << what;
        last = now;
    };
    {
        CQorDib::RowWriter w(*dib);
        w.SetPixel(1, 1, 3);
    }
    changed("row writer");
    dib->SetTransparentIndex(4);
    changed("transparent index");
    const auto colours = TestColours();
    dib->SetColorTable(colours.data(), 16);
    changed("colour table");
    dib->Create(3, 3, 8);
    changed("create");
    EXPECT_EQ(dib->ToRgb().changeCount, last);
    EXPECT_EQ(dib->ChangeCount(), last);  // reading changes nothing
}

TEST(QorDib, RowWriterWritesRunsAsSetPixelWould) {
    ScreenScope screen(kPaletteScreen);
    auto pal = std::make_shared<QorPalette>();
    for (int i = 0; i < 16; ++i)
        pal->entries.push_back(QorPaletteEntry{static_cast<std::uint8_t>(i * 16), 0, 0, 0});
    enum Kind { kPlain, kMasked, kPaletteIndex };
    for (Kind kind : {kPlain, kMasked, kPaletteIndex}) {
        DibPtr a = TenByTen();
        DibPtr b = TenByTen();
        for (const DibPtr& d : {a, b}) {
            if (kind == kMasked) d->SetTransparentIndex(5);
            if (kind == kPaletteIndex) {
                d->SetPalette(pal);
                const auto colours = TestColours();
                ASSERT_EQ(d->SetColorTableMapped(colours.data(), 256), 1);
            }
        }
        const std::uint8_t run[14] = {5, 1, 2, 5, 3, 4, 5, 6, 7, 8, 9, 5, 5, 200};
        {
            CQorDib::RowWriter w(*a);
            EXPECT_EQ(w.Width(), 10);
            w.WriteRun(-2, 4, run, 14);  // starts left of the picture and runs past the row
            w.WriteRun(3, 6, run, 2);
            w.WriteRun(0, 10, run, 14);  // below the picture
            w.WriteRun(20, 1, run, 14);  // right of the row
        }
        for (int i = 0; i < 14; ++i) b->SetPixel(-2 + i, 4, run[i]);
        for (int i = 0; i < 2; ++i) b->SetPixel(3 + i, 6, run[i]);
        EXPECT_EQ(Store(*a), Store(*b)) << kind;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) EXPECT_EQ(a->MaskBit(x, y), b->MaskBit(x, y)) << kind;
    }
}

TEST(QorDib, AReaderNeverSeesAHalfWrittenRow) {
    // A writer fills whole rows with one value per pass under the row lock; a reader copying the
    // picture meanwhile sees every row in one piece.
    auto dib = std::make_shared<CQorDib>();
    dib->Create(300, 40, 8);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<std::uint8_t> values(300);
        for (int pass = 1; !stop.load(); ++pass) {
            for (int y = 0; y < 40; ++y) {
                std::fill(values.begin(), values.end(), static_cast<std::uint8_t>(pass + y));
                CQorDib::RowWriter w(*dib);
                w.WriteRun(0, y, values.data(), 300);
            }
        }
    });
    const auto colours = TestColours();
    dib->SetColorTable(colours.data(), 256);
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        const DibRgb rgb = dib->ToRgb();
        for (int y = 0; y < rgb.height; ++y) {
            const std::uint8_t* row = rgb.rgb.data() + static_cast<std::size_t>(y) * 300 * 3;
            for (int x = 1; x < 300; ++x)
                if (std::memcmp(row, row + 3 * x, 3) != 0) {
                    ++torn;
                    break;
                }
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(QorDib, TheHolderOfTheRowLockMayStillAskTheBitmap) {
    // A decoder inside a run of rows asks for the size, reads the picture or sets its
    // transparent colour: none of it may wait for the lock it holds itself.
    DibPtr dib = TenByTen();
    // On a thread of its own that is left behind if it hangs, so that the test fails and ends.
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> done = result->get_future();
    std::thread([dib, result] {
        CQorDib::RowWriter w(*dib);
        int sum = dib->Width() + dib->Height() + dib->BitCount();
        w.SetPixel(0, 0, 3);
        dib->SetPixel(1, 0, 3);
        sum += static_cast<int>(dib->ToRgb().rgb.size());
        dib->SetTransparentIndex(3);
        result->set_value(sum);
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the row lock's holder waited for itself";
    EXPECT_EQ(done.get(), 28 + 300);
    EXPECT_TRUE(dib->MaskBit(0, 0));
    EXPECT_TRUE(dib->MaskBit(1, 0));
}
