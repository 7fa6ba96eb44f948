// The built-in pictures: names, slots and sizes, the transparent colour taken from each picture's
// bottom-left pixel with the colour indices exactly as in the files, ownership, and the committed
// files against their generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "image/bmp_reader.h"
#include "image/bmp_writer.h"
#include "image/icon_set.h"
#include "platform/archive.h"
#include "platform/resource_store.h"

namespace {

// A canvas that keeps what it was asked to draw.
class ListCanvas : public IDibCanvas {
public:
    // The bitmap is kept as a bare pointer, good for telling which one was drawn but not for
    // keeping it alive.
    struct Call {
        const CQorDib* dib;
        DibRect dest;
        bool useMask;
    };
    void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                    bool useMask) override {
        calls.push_back(Call{dib.get(), dest, useMask});
    }
    std::vector<Call> calls;
};

}  // namespace

// The match is exact: other letter case, a missing "&" or ";", or a trailing space all give slot
// 0, the answer for an unknown name. Two names may share a slot, as "&folder;" and
// "internal-gopher-menu" share 10.
TEST(IconSet, NamesSelectTheirSlotsExactly) {
    struct Case {
        const char* name;
        int slot;
    };
    const Case cases[] = {
        {"&folder;", 10},
        {"internal-gopher-menu", 10},
        {"INTERNAL-GOPHER-MENU", 0},
        {"&Folder;", 0},
        {"folder", 0},
        {"&folder", 0},
        {"&document;", 5},
        {"internal-gopher-index", 9},
        {"&index;", 9},
        {"internal-gopher-binary", 11},
        {"&binary.document;", 11},
        {"internal-gopher-unknown", 12},
        {"&unknown.document;", 12},
        {"internal-gopher-image", 13},
        {"&image;", 13},
        {"internal-gopher-movie", 14},
        {"&film;", 14},
        {"internal-gopher-text", 15},
        {"&text.document;", 15},
        {"internal-gopher-sound", 16},
        {"&audio;", 16},
        {"internal-gopher-telnet", 17},
        {"&telnet;", 17},
        {"internal-gopher-menu ", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CIconSet::IndexFromName(c.name), c.slot) << c.name;
}

TEST(IconSet, SlotsHoldTheirPicturesAtTheirSizes) {
    CIconSet icons;
    // The table is indexed by slot number, so entry 0 is a filler that the loop below never reads;
    // slot 4, for example, is resource 214 with a side of 36.
    const struct {
        unsigned resource;
        int side;
    } want[18] = {{0, 0},    {102, 34}, {104, 34}, {210, 20}, {214, 36}, {248, 20},
                  {216, 36}, {212, 36}, {217, 36}, {233, 24}, {235, 24}, {237, 30},
                  {239, 24}, {240, 24}, {241, 24}, {242, 24}, {243, 24}, {245, 24}};
    for (int n = 1; n <= 17; ++n) {
        DibPtr icon = icons.GetIcon(n);
        ASSERT_NE(icon, nullptr) << n;
        EXPECT_EQ(CIconSet::ResourceOf(n), want[n].resource) << n;
        EXPECT_EQ(icon->Width(), want[n].side) << n;
        EXPECT_EQ(icon->Height(), want[n].side) << n;
        EXPECT_EQ(icon->BitCount(), 8) << n;
    }
    // Numbers just outside 1 to 17, negative ones and large ones give a null picture and resource
    // 0, so a caller has to check the pointer before using it.
    for (int n : {0, 18, -1, 1000}) {
        EXPECT_EQ(icons.GetIcon(n), nullptr) << n;
        EXPECT_EQ(CIconSet::ResourceOf(n), 0u) << n;
    }
}

TEST(IconSet, EachPictureKeepsItsFileIndicesAndMakesItsBottomLeftColourTransparent) {
    CIconSet icons;
    for (int n = 1; n <= 17; ++n) {
        // The result is held in res for the whole round, because b below points into its bytes.
        auto res = platform::ResourceStore::Instance().GetBinary(platform::BinaryKind::Bitmap,
                                                                 CIconSet::ResourceOf(n));
        ASSERT_NE(res, nullptr) << n;
        // The file itself, read plainly: offset at byte 10, 8-bit rows bottom-up.
        const auto* b = reinterpret_cast<const std::uint8_t*>(res->bytes.data());
        // The numbers are put together byte by byte, lowest first, so neither the alignment nor
        // the byte order of the machine matters.
        const std::uint32_t offset = b[10] | (b[11] << 8) | (b[12] << 16) | (b[13] << 24);
        const int w = b[18] | (b[19] << 8);
        const int h = b[22] | (b[23] << 8);
        // Rows in the file are padded to a multiple of four bytes: a width of 34 takes 36, a width
        // of 30 takes 32.
        const int stride = (w + 3) / 4 * 4;
        // The stride above and the comparisons below count one byte per pixel, so another depth
        // has to end the test here.
        ASSERT_EQ(b[28], 8) << n;
        DibPtr icon = icons.GetIcon(n);
        for (int y = 0; y < h; ++y) {
            // The top row of the picture comes last in the file: with a height of 34, y = 0 reads
            // file row 33.
            const std::uint8_t* fileRow = b + offset + static_cast<std::size_t>(h - 1 - y) * stride;
            const std::uint8_t* row = icon->GetRow(y);
            ASSERT_NE(row, nullptr);
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(row[x], fileRow[x]) << n << " at " << x << "," << y;
        }
        // As the rows run bottom-up, the first byte of the pixel data is the bottom-left pixel.
        const int bottomLeft = b[offset];
        EXPECT_EQ(icon->GetTransparentIndex(), bottomLeft) << n;
        // The transparent entry becomes all zero in the bitmap's colour table, while its true
        // colour moves to SavedColor. Code that needs the real colour must not take it from the
        // table.
        EXPECT_EQ(icon->GetInfo().colors[bottomLeft], QorRgbQuad{}) << n;
        // The colour table follows the 14-byte file header and the 40-byte info header, four bytes
        // an entry in the order blue, green, red. Index 7 would start at 54 + 28 = 82.
        const std::uint8_t* entry = b + 54 + 4 * bottomLeft;
        EXPECT_EQ(icon->SavedColor(), (QorRgbQuad{entry[0], entry[1], entry[2], 0})) << n;
        EXPECT_TRUE(icon->MaskBit(0, h - 1)) << n;
        // Every pixel of that colour is masked, and only those.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(icon->MaskBit(x, y), icon->GetRow(y)[x] == bottomLeft) << n;
    }
}

TEST(IconSet, ABitmapResourceTakesItsBottomLeftIndexAsTransparent) {
    // A 3 x 2 file whose bottom-left pixel has index 7 (a colour of its own), as a resource of
    // the program's store.
    constexpr unsigned kId = 60001;
    DeviceBitmapPtr ddb = CDeviceBitmap::Make(3, 2, 8);
    const std::uint8_t px[2][3] = {{1, 7, 2}, {7, 3, 4}};  // top row, bottom row
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) ddb->SetPixel(x, y, px[y][x]);
    // Each entry has its own number as red, so entry 7 is (7, 100, 200) and no other entry shares
    // that colour.
    QorPalette pal;
    for (int i = 0; i < 256; ++i)
        pal.entries.push_back(QorPaletteEntry{static_cast<std::uint8_t>(i), 100, 200, 0});
    auto packed = ConvertBitmapToDib(ddb.get(), &pal);
    ASSERT_NE(packed, nullptr);
    // The packed bitmap lacks only the 14-byte file header, which is built here by hand: the
    // signature, the size, four zero bytes and the offset of the pixels.
    std::string file = "BM";
    const std::uint32_t size = static_cast<std::uint32_t>(14 + packed->size());
    // The 1024 bytes are 256 colour entries of four bytes each, which puts the pixels at 1078.
    const std::uint32_t offset = 14 + 40 + 1024;
    for (int i = 0; i < 4; ++i) file += static_cast<char>(size >> (8 * i));
    file += std::string(4, '\0');
    // Lowest byte first, with the cast dropping the higher bits: 1078 is written as 54, 4, 0, 0.
    for (int i = 0; i < 4; ++i) file += static_cast<char>(offset >> (8 * i));
    file.append(packed->begin(), packed->end());
    // The store belongs to the whole process, so when the test is repeated in one run the resource
    // is already there and is not parsed again.
    if (!platform::ResourceStore::Instance().GetBinary(platform::BinaryKind::Bitmap, kId)) {
        std::string error;
        ASSERT_TRUE(platform::ResourceStore::Instance().Parse(
            "BITMAP 60001 \"seven.bmp\"\n",
            [&](const std::string&) { return std::optional<std::string>(file); }, &error))
            << error;
    }
    CQorDib dib(kId);
    // A resource that cannot be loaded gives a picture of 1 x 1, so the size is settled before
    // single pixels and colours are asked for.
    ASSERT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.GetTransparentIndex(), 7);
    EXPECT_EQ(dib.GetInfo().colors[7], QorRgbQuad{});
    // The mask goes by index and not by place: (0, 1) and (1, 0) both hold 7 and are masked, while
    // (1, 1) holds 3 and is not.
    EXPECT_TRUE(dib.MaskBit(0, 1));
    EXPECT_TRUE(dib.MaskBit(1, 0));
    EXPECT_FALSE(dib.MaskBit(1, 1));
    // The record carries entry 7's true colour: red 7, green 100, blue 200.
    platform::ArchiveWriter ar;
    dib.Serialize(ar);
    const auto& b = ar.Buffer();
    // Forty bytes of header and eight entries of four bytes must be there before entry 7, at bytes
    // 68 to 71, can be read.
    ASSERT_GE(b.size(), 40u + 4 * 8);
    EXPECT_EQ(b[40 + 28], 200);
    EXPECT_EQ(b[40 + 29], 100);
    EXPECT_EQ(b[40 + 30], 7);
}

TEST(IconSet, AMissingResourceGivesABlankPicture) {
    CQorDib missing(9999u);
    // A failed load still gives a usable object, one pixel in size and without a transparent
    // index, so users of the bitmap do not meet an empty one.
    EXPECT_EQ(missing.Width(), 1);
    EXPECT_EQ(missing.Height(), 1);
    EXPECT_EQ(missing.GetTransparentIndex(), CQorDib::kNoTransparent);
    // A resource that is no bitmap file (the about picture is a PNG) is refused as well.
    CQorDib png(230u);
    EXPECT_EQ(png.Width(), 1);
}

TEST(IconSet, KnowsItsOwnBitmapsAndKeepsThemForEveryHolder) {
    // Declared outside the block so that it outlives the set.
    DibPtr held;
    {
        CIconSet icons;
        for (int n = 1; n <= 17; ++n) EXPECT_TRUE(icons.IsBuiltin(icons.GetIcon(n).get())) << n;
        CQorDib other;
        // Neither a bitmap made elsewhere nor a null pointer counts as built in, so the question
        // may be asked without a null check first.
        EXPECT_FALSE(icons.IsBuiltin(&other));
        EXPECT_FALSE(icons.IsBuiltin(nullptr));
        held = icons.GetIcon(CIconSet::kPlaceholder);
        // A record that drops its placeholder leaves the slot as it was.
        DibPtr record = icons.GetIcon(CIconSet::kPlaceholder);
        // This gives up one reference only; the set keeps its own, so the slot can still hand out
        // the picture.
        record.reset();
        ASSERT_NE(icons.GetIcon(1), nullptr);
        EXPECT_EQ(icons.GetIcon(1)->Width(), 34);
    }
    // The set is gone; whoever still holds a picture can still draw it.
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsValid());
    EXPECT_EQ(held->Width(), 34);
}

TEST(IconSet, DrawsSlotsTransparentAndNothingForOtherNumbers) {
    CIconSet icons;
    ListCanvas canvas;
    icons.Draw(canvas, 4, DibRect{10, 20, 82, 92});
    // Numbers without a slot are passed over silently, so the count below stays at the one call
    // made for slot 4.
    for (int n : {0, 18, -3}) icons.Draw(canvas, n, DibRect{0, 0, 5, 5});
    ASSERT_EQ(canvas.calls.size(), 1u);
    // The canvas gets the very bitmap that GetIcon returns, not a copy, along with the unchanged
    // rectangle and the mask switched on.
    EXPECT_EQ(canvas.calls[0].dib, icons.GetIcon(4).get());
    EXPECT_EQ(canvas.calls[0].dest, (DibRect{10, 20, 82, 92}));
    EXPECT_TRUE(canvas.calls[0].useMask);
}

TEST(IconSet, CommittedPicturesMatchTheirGenerator) {
    // The command goes through the shell, and the single quotes keep a source path with spaces
    // together as one argument.
    const std::string cmd = std::string("python3 '") + QOR_SOURCE_DIR +
                            "/tools/make_icons.py' --check '" + QOR_SOURCE_DIR + "/res/bitmaps'";
    // Zero means that the script ran and reported success; a missing python3 fails the test just
    // as a differing picture does.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
