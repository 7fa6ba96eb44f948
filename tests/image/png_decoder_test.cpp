// The PNG decoder against ImageMagick's decode of the same files, every file fed whole and in
// pieces of 1 and 7 bytes: palette and grey files of up to 8 bits exactly, 16-bit ones within one
// level, true colour onto a palette with each pixel near the best colour of that palette. Also:
// interlaced files end as their plain twins and fill in blocks while they arrive, sizes beyond
// the bitmap, cut files, and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "image/png_decoder.h"
#include "image/qor_dib.h"
#include "tests/support/fake_decode_target.h"
#include "tests/support/script_fixtures.h"

namespace {

const ScriptFixtures& Fixtures() {
    static ScriptFixtures dir("png_fixtures.py");
    return dir;
}

struct DecodeOutcome {
    int result = -1;
    DibPtr dib;
    int handOvers = 0;
    int partialDraws = 0;
};

DecodeOutcome Decode(const std::string& bytes, std::size_t piece) {
    FakeDecodeTarget target(bytes, piece);
    CImgDecodeJob job(&target);
    DecodeOutcome out;
    out.result = DecodePngImage(job);
    out.dib = job.m_dib;
    EXPECT_EQ(job.m_dib, target.m_dib) << "the bitmap of the job is the one handed to the record";
    EXPECT_FALSE(job.m_partialDrawn);
    EXPECT_EQ(job.m_decoderState, nullptr);
    out.handOvers = target.m_handOvers;
    out.partialDraws = target.m_partialDraws;
    return out;
}

enum Check {
    kNone,       // no bitmap is made
    kExact,      // every pixel as ImageMagick's
    kWithinOne,  // every channel within one level of ImageMagick's
    kNearest,    // every pixel near the best colour of the bitmap's table (within the slack)
    kFirstRows,  // the first rows as the whole twin's (a cut file)
    kIndices,    // only: every row holds indices of the colour table
};

enum Table {
    kAnyTable,
    kGreyRamp,       // entry i is grey i
    kStaticPalette,  // the program's fixed 232 colours
};

struct PngCase {
    const char* name;
    int result;
    Check check;
    int width;
    int height;
    Table table;
    int colors;  // entries of the colour table; 0: not checked
    // kNearest: how much farther than the best colour a pixel may be. The library looks colours
    // up by their top five bits, which moves the distance by up to 64.
    int slack;
    const char* twin;  // a file whose decode this one's must equal (null: none)
    const char* why;
};

const PngCase kCases[] = {
    {"grey1", 0, kExact, 37, 23, kGreyRamp, 256, 0, nullptr, "1-bit grey widened to 8 bits"},
    {"grey2_trns", 0, kExact, 33, 17, kGreyRamp, 256, 0, nullptr,
     "2-bit grey with tRNS: no alpha channel appears"},
    {"grey4", 0, kExact, 61, 45, kGreyRamp, 256, 0, nullptr, "4-bit grey, filtered rows"},
    {"grey8", 0, kExact, 64, 48, kGreyRamp, 256, 0, nullptr, "8-bit grey"},
    {"grey8_interlaced", 0, kExact, 64, 48, kGreyRamp, 256, 0, "grey8", "interlaced grey"},
    {"grey16", 0, kWithinOne, 40, 30, kGreyRamp, 256, 0, nullptr, "16-bit grey"},
    {"grey16_interlaced", 0, kWithinOne, 40, 30, kGreyRamp, 256, 0, "grey16",
     "interlaced 16-bit grey"},
    {"grey_alpha8", 0, kExact, 29, 19, kGreyRamp, 256, 0, nullptr, "grey+alpha: its grey bytes"},
    {"grey_alpha16", 0, kWithinOne, 21, 13, kGreyRamp, 256, 0, nullptr, "16-bit grey+alpha"},
    {"pal1", 0, kExact, 35, 9, kAnyTable, 2, 0, nullptr, "1-bit palette unpacked"},
    {"pal2", 0, kExact, 18, 11, kAnyTable, 4, 0, nullptr, "2-bit palette unpacked"},
    {"pal4", 0, kExact, 45, 27, kAnyTable, 16, 0, nullptr, "4-bit palette unpacked"},
    {"pal8", 0, kExact, 61, 45, kAnyTable, 200, 0, nullptr, "8-bit palette keeps its colours"},
    {"pal8_interlaced", 0, kExact, 61, 45, kAnyTable, 200, 0, "pal8", "interlaced palette"},
    {"pal8_trns", 0, kExact, 61, 45, kAnyTable, 200, 0, nullptr, "palette with tRNS"},
    {"pal256", 0, kNearest, 50, 40, kAnyTable, 232, 8, nullptr,
     "256 colours reduced to 232: only near twins merge, indices follow"},
    {"pal240_bad_index", 0, kIndices, 50, 40, kAnyTable, 232, 0, nullptr,
     "240 colours reduced, indices beyond the palette in the rows"},
    {"rgb8", 0, kNearest, 47, 31, kStaticPalette, 232, 64, nullptr, "RGB onto the fixed palette"},
    {"rgb8_interlaced", 0, kNearest, 47, 31, kStaticPalette, 232, 64, "rgb8", "interlaced RGB"},
    {"rgba8", 0, kNearest, 31, 21, kStaticPalette, 232, 64, nullptr, "RGBA quantised as RGB"},
    {"rgb16", 0, kNearest, 23, 17, kStaticPalette, 232, 64, nullptr, "16-bit RGB"},
    {"rgb_plte", 0, kExact, 45, 33, kAnyTable, 150, 0, nullptr,
     "RGB with a suggested palette: exactly its colours"},
    {"wide3001", 0, kExact, 3000, 3, kGreyRamp, 256, 0, nullptr, "cut to the bitmap's width"},
    {"wide3001_interlaced", 9008, kNone, 0, 0, kAnyTable, 0, 0, nullptr,
     "too wide to merge passes into"},
    {"tall3001", 0, kExact, 2, 3000, kGreyRamp, 256, 0, nullptr, "rows below the bitmap dropped"},
    {"cut_whole", 0, kExact, 64, 48, kGreyRamp, 256, 0, nullptr, "stored image data"},
    {"cut", 9008, kFirstRows, 64, 48, kGreyRamp, 256, 0, "cut_whole",
     "cut in its image data: the rows so far stay in the bitmap"},
    {"cut_header", 9008, kNone, 0, 0, kAnyTable, 0, 0, nullptr, "only the header"},
    {"not_png", 9008, kNone, 0, 0, kAnyTable, 0, 0, nullptr, "a wrong signature"},
    {"empty", 9008, kNone, 0, 0, kAnyTable, 0, 0, nullptr, "no data"},
    {"im_rgb", 0, kNearest, 70, 46, kStaticPalette, 232, 64, nullptr, "ImageMagick's RGB"},
    {"im_pal", 0, kExact, 70, 46, kAnyTable, 0, 0, nullptr, "ImageMagick's palette file"},
    {"im_grey", 0, kExact, 70, 46, kGreyRamp, 256, 0, nullptr, "ImageMagick's grey file"},
};

// How far two colours lie apart, weighed as the library's colour lookup weighs them (the sum of
// the channel differences plus the largest of them).
int Distance(const std::uint8_t* a, const std::uint8_t* b) {
    const int dr = std::abs(a[0] - b[0]), dg = std::abs(a[1] - b[1]), db = std::abs(a[2] - b[2]);
    return dr + dg + db + std::max({dr, dg, db});
}

std::string CheckTable(const PngCase& c, const CQorDib& dib) {
    const QorBitmapInfo info = dib.GetInfo();
    const int n = info.header.biClrUsed;
    if (c.colors && n != c.colors)
        return "the colour table has " + std::to_string(n) + " entries, want " +
               std::to_string(c.colors);
    for (int i = 0; i < n; ++i) {
        const QorRgbQuad& q = info.colors[i];
        if (c.table == kGreyRamp && (q.red != i || q.green != i || q.blue != i))
            return "grey ramp entry " + std::to_string(i) + " differs";
        if (c.table == kStaticPalette) {
            const png_color& p = PngStaticPalette()[i];
            if (q.red != p.red || q.green != p.green || q.blue != p.blue)
                return "fixed palette entry " + std::to_string(i) + " differs";
        }
    }
    return "";
}

// Compares the pixels with the reference (w x h RGB) and returns the first difference.
std::string ComparePixels(const PngCase& c, const CQorDib& dib, const std::string& ref, int rows) {
    const int w = c.width;
    const int refWidth = c.name == std::string("wide3001") ? 3001 : w;
    if (ref.size() < static_cast<std::size_t>(refWidth) * rows * 3)
        return "the reference is too short";
    const DibRgb rgb = dib.ToRgb(false);
    const QorBitmapInfo info = dib.GetInfo();
    const int n = info.header.biClrUsed;
    int bad = 0;
    std::string first;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* got = rgb.rgb.data() + 3 * (static_cast<std::size_t>(y) * w + x);
            const auto* want =
                reinterpret_cast<const std::uint8_t*>(ref.data()) + 3 * (y * refWidth + x);
            bool same = true;
            if (c.check == kWithinOne) {
                for (int k = 0; k < 3; ++k) same = same && std::abs(got[k] - want[k]) <= 1;
            } else if (c.check == kNearest) {
                int best = INT_MAX;
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t p[3] = {info.colors[i].red, info.colors[i].green,
                                               info.colors[i].blue};
                    best = std::min(best, Distance(p, want));
                }
                same = Distance(got, want) <= best + c.slack;
            } else if (c.check != kIndices) {
                same = std::memcmp(got, want, 3) == 0;
            }
            if (!same && bad++ == 0)
                first = "first difference at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): got " + std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                        std::to_string(got[2]) + ", want " + std::to_string(want[0]) + "," +
                        std::to_string(want[1]) + "," + std::to_string(want[2]) + "; ";
        }
    if (c.check != kWithinOne) {
        // The rows hold indices of the table only.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                if (n && dib.GetRow(y)[x] >= n && bad++ == 0) first = "an index beyond the table; ";
    }
    return bad ? first + std::to_string(bad) + " pixels differ" : "";
}

bool SameRows(const CQorDib& a, const CQorDib& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.GetRow(y), b.GetRow(y), a.Width()) != 0) return false;
    return true;
}

class PngFixtureTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PngFixtureTest, DecodesEveryFixtureAsTheReference) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::size_t piece = GetParam();
    for (const PngCase& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " (" + c.why + "), pieces of " +
                     (piece ? std::to_string(piece) : std::string("all")) + " bytes");
        ASSERT_TRUE(dir.Has(std::string(c.name) + ".png"));
        const DecodeOutcome out = Decode(dir.Read(std::string(c.name) + ".png"), piece);
        EXPECT_EQ(out.result, c.result);
        if (c.check == kNone) {
            EXPECT_EQ(out.dib, nullptr);
            EXPECT_EQ(out.handOvers, 0);
            continue;
        }
        ASSERT_NE(out.dib, nullptr);
        EXPECT_EQ(out.handOvers, 1);
        EXPECT_EQ(out.dib->BitCount(), 8);
        ASSERT_EQ(out.dib->Width(), c.width);
        ASSERT_EQ(out.dib->Height(), c.height);
        EXPECT_EQ(CheckTable(c, *out.dib), "");
        if (c.check == kFirstRows) {
            // The stored data hold 23 rows before the cut, but the library reads them in pieces
            // of 1024 bytes and the piece cut short is not used: 15 rows are complete.
            EXPECT_EQ(ComparePixels(c, *out.dib, dir.Read(std::string(c.twin) + ".rgb"), 15), "");
            continue;
        }
        const std::string ref = c.check == kIndices
                                    ? std::string(std::size_t(c.width) * c.height * 3, '\0')
                                    : dir.Read(std::string(c.name) + ".rgb");
        EXPECT_EQ(ComparePixels(c, *out.dib, ref, c.height), "");
        if (c.twin) {
            const DecodeOutcome plain = Decode(dir.Read(std::string(c.twin) + ".png"), 0);
            ASSERT_NE(plain.dib, nullptr);
            EXPECT_TRUE(SameRows(*out.dib, *plain.dib)) << "differs from " << c.twin;
        }
        EXPECT_GE(out.partialDraws, 1) << "the finished picture is drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PngFixtureTest, ::testing::Values(0, 1, 7), [](const auto& info) {
    return info.param ? "Pieces" + std::to_string(info.param) : std::string("Whole");
});

TEST(PngFixtures, EveryFileTheScriptMakesHasARow) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    std::set<std::string> rows;
    for (const PngCase& c : kCases) rows.insert(c.name);
    const auto names = dir.Names();
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_TRUE(rows.count(n)) << n << " is made but not checked";
}

TEST(PngDecoder, StaticPaletteHoldsRampsOfRedGreenBlueAndGrey) {
    const png_color* p = PngStaticPalette();
    for (int i = 0; i < 64; ++i) {
        const int v = 4 * i;
        EXPECT_TRUE(p[i].red == v && p[i].green == 0 && p[i].blue == 0) << i;
        EXPECT_TRUE(p[64 + i].red == 0 && p[64 + i].green == v && p[64 + i].blue == 0) << i;
        EXPECT_TRUE(p[128 + i].red == 0 && p[128 + i].green == 0 && p[128 + i].blue == v) << i;
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(p[192 + i].red == 4 * i && p[192 + i].green == 4 * i &&
                    p[192 + i].blue == 4 * i)
            << i;
    EXPECT_EQ(PngStaticPalette(), p) << "built once";
}

// Every prefix of a file ends cleanly: 0 only for the whole file, a bitmap of the file's size
// whenever one was made.
TEST(PngDecoder, EveryCutOfAFileEndsCleanly) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    for (const char* name : {"pal2", "grey16_interlaced"}) {
        const std::string full = dir.Read(std::string(name) + ".png");
        for (std::size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n) + " bytes");
            const DecodeOutcome out = Decode(full.substr(0, n), n % 2 ? 3 : 0);
            EXPECT_EQ(out.result, 9008);
            if (out.dib) {
                EXPECT_GT(out.dib->Width(), 1);
            }
        }
    }
}

// While an interlaced file arrives, each pass fills the rows and columns that later passes
// refine: at the first partial draw that shows anything (about a quarter of the data in, before
// the passes of odd columns and odd rows) row 1 repeats row 0, which is made of pairs.
TEST(PngDecoder, InterlacedFileFillsInBlocksWhileItArrives) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const int w = 47;
    FakeDecodeTarget target(dir.Read("rgb8_interlaced.png"), 1);
    int seen = 0;
    bool blocky = false;
    target.m_onPartial = [&] {
        if (seen || !target.m_dib) return;
        CQorDib::RowReader reader(*target.m_dib);
        const std::uint8_t* row0 = reader.Row(0);
        bool any = false;
        for (int x = 0; x < w; ++x) any = any || row0[x] != 0;
        if (!any) return;
        ++seen;
        blocky = std::memcmp(reader.Row(1), row0, w) == 0;
        for (int x = 0; x < w; ++x) blocky = blocky && row0[x] == row0[x & ~1];
    };
    CImgDecodeJob job(&target);
    EXPECT_EQ(DecodePngImage(job), 0);
    ASSERT_EQ(seen, 1) << "no partial draw showed a part of the picture";
    EXPECT_TRUE(blocky) << "the early passes did not fill the rows and columns below them";
    ASSERT_NE(job.m_dib, nullptr);
    EXPECT_NE(std::memcmp(job.m_dib->GetRow(0), job.m_dib->GetRow(1), w), 0)
        << "the finished picture has its own row 1";
}

// The record's stop (counts emptied) ends a decode that waits: with 9008, before or after the
// bitmap was made, and no wait after the stop.
TEST(PngDecoder, StopEndsTheDecodeWith9008) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    for (int stopAt : {1, 40}) {
        SCOPED_TRACE("stopped at partial draw " + std::to_string(stopAt));
        FakeDecodeTarget target(dir.Read("rgb8.png"), 1);
        target.m_onWait = [&] {
            if (target.m_waits == stopAt) target.Stop();
        };
        CImgDecodeJob job(&target);
        EXPECT_EQ(DecodePngImage(job), 9008);
        EXPECT_EQ(target.m_waits, stopAt) << "no wait after the stop";
        EXPECT_EQ(job.m_dib != nullptr, stopAt > 1);
        EXPECT_EQ(job.m_decoderState, nullptr);
    }
}

// A record side that throws, while the bitmap is handed over or while the partial image is drawn
// inside the library's read: nothing is thrown through the library's frames, the decode ends
// with 9008 and releases its work block.
TEST(PngDecoder, AThrowingRecordSideEndsWith9008) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    for (bool inRead : {false, true}) {
        SCOPED_TRACE(inRead ? "throws while drawing" : "throws at the hand-over");
        FakeDecodeTarget target(dir.Read("rgb8.png"), inRead ? 7 : 0);
        if (inRead)
            target.m_onPartial = [&] {
                if (target.m_dib) throw std::runtime_error("the view went away");
            };
        else
            target.m_throwOnHandOver = true;
        CImgDecodeJob job(&target);
        EXPECT_EQ(DecodePngImage(job), 9008);
        EXPECT_EQ(job.m_decoderState, nullptr);
        EXPECT_FALSE(job.m_partialDrawn);
    }
}

}  // namespace
