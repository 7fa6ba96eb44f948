// The GIF decoder against ImageMagick's decode and against the indices the fixture script meant,
// for every fixture fed whole and in pieces of 1 and 7 bytes; plus cuts at every length, the
// coarse rows of interlaced images, the stop, and the waiting reader.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/gif_decoder.h"
#include "image/qor_dib.h"
#include "tests/support/fake_decode_target.h"
#include "tests/support/script_fixtures.h"

namespace {

// The fixtures, written once per run by the committed script into a directory of their own.
const ScriptFixtures& Fixtures() {
    // The static is built by the first test that calls this and then shared by the others, so a
    // failed script shows up in each test through its own check of Ok().
    static ScriptFixtures dir("gif_fixtures.py");
    return dir;
}

// What remains of a decode once its target and job are gone. The result starts at -1, which no row
// of the table expects, so an outcome that was never filled in cannot pass for a success.
struct DecodeOutcome {
    int result = -1;
    DibPtr dib;
    int handOvers = 0;
    int redraws = 0;
};

// Runs one decode from start to end; a piece of 0 feeds the bytes whole. The job and the target
// are locals, so the copy of m_dib in the outcome is what keeps the bitmap for the caller.
DecodeOutcome Decode(const std::string& bytes, std::size_t piece) {
    FakeDecodeTarget target(bytes, piece);
    CImgDecodeJob job(&target);
    DecodeOutcome out;
    out.result = DecodeGifImage(job);
    out.dib = job.m_dib;
    // This and the two checks below run for failed and cut files too: without a bitmap both
    // pointers have to be null, and the job must hold no decoder state or drawn flag once the call
    // is back.
    EXPECT_EQ(job.m_dib, target.m_dib) << "the bitmap of the job is the one handed to the record";
    EXPECT_FALSE(job.m_partialDrawn);
    EXPECT_EQ(job.m_decoderState, nullptr);
    out.handOvers = target.m_handOvers;
    out.redraws = target.m_redraws;
    return out;
}

// The values are bits, so one fixture can ask for several comparisons: kRgba | kIdx reads both
// reference files. kNone makes the fixture test expect a null bitmap and skip the comparison.
enum Check : unsigned {
    kNone = 0,      // no bitmap is made
    kRgba = 1,      // every pixel (mask as alpha) against ImageMagick's decode
    kIdx = 2,       // every colour index against the script's
    kFirstRows = 4  // the first rows of the script's indices (a cut file)
};

// One expected outcome. The name is the stem of the .gif, .rgba and .idx files; width and height
// are those of the bitmap, and stay 0 and unread in rows with kNone.
struct GifCase {
    const char* name;
    int result;
    unsigned checks;
    int width;
    int height;
    const char* why;
};

// Result 0 after a failure means the bitmap was made and keeps what was decoded.
const GifCase kCases[] = {
    {"im_c2_odd", 0, kRgba, 37, 23, "2 colours, odd width"},
    {"im_c4", 0, kRgba, 33, 17, "4 colours"},
    {"im_c16_odd", 0, kRgba, 61, 45, "16 colours"},
    {"im_c256", 0, kRgba, 64, 48, "256 colours, several input windows"},
    {"im_c256_interlaced", 0, kRgba, 61, 45, "interlaced"},
    {"im_interlaced_h3", 0, kRgba, 7, 3, "interlaced, passes without rows"},
    {"im_interlaced_h5", 0, kRgba, 9, 5, "interlaced, height 5"},
    {"im_interlaced_h11", 0, kRgba, 5, 11, "interlaced, height 11"},
    {"im_transparent", 0, kRgba, 41, 31, "transparent colour as mask"},
    {"im_transparent_interlaced", 0, kRgba, 23, 19, "transparent and interlaced"},
    {"im_two_frames", 0, kRgba, 50, 40, "second frame at its own place"},
    {"im_1x1", 0, kRgba, 1, 1, "a spacer"},
    {"im_gif87a", 0, kRgba, 19, 13, "version 87a"},
    {"edge_subblocks_1", 0, kRgba | kIdx, 20, 10, "codes across sub-blocks of one byte"},
    {"edge_full_table", 0, kRgba | kIdx, 64, 64, "a full table goes on without a clear"},
    {"edge_truncated", 0, kFirstRows, 32, 8, "cut inside the data: the rows so far stay"},
    {"edge_truncated_header", 9002, kNone, 0, 0, "cut inside the header: no bitmap"},
    {"edge_empty", 9008, kNone, 0, 0, "no data"},
    {"edge_code_size_3_of_4", 0, kRgba, 13, 7, "code size above the table's bits"},
    {"edge_code_size_9", 0, kIdx, 6, 4, "impossible code size: background stays"},
    {"edge_code_size_1", 0, kIdx, 6, 4, "code size 1: background stays"},
    {"edge_code_above_next_free", 0, kIdx, 5, 3, "code beyond the table stops"},
    {"edge_next_free_after_clear", 0, kIdx, 5, 3, "next free code right after a clear"},
    {"edge_local_table_only", 0, kRgba, 11, 9, "local colour table only"},
    {"edge_no_color_table", 9005, kNone, 0, 0, "no colour table at all"},
    {"edge_width_4000", 0, kIdx, 3000, 2, "too wide: bitmap of background"},
    {"edge_version_88a", 9004, kNone, 0, 0, "version 88a"},
    {"edge_not_gif", 9003, kNone, 0, 0, "third byte not F"},
    {"edge_gif87a_made", 0, kIdx, 3, 2, "87a by hand"},
    {"edge_offset_first", 0, kIdx, 10, 6, "first image offset: clipped to its own size"},
    {"edge_second_beyond", 0, kIdx, 8, 8, "second image beyond the bitmap, after a comment"},
    {"edge_two_frames_large", 0, kRgba | kIdx, 64, 64, "second image far behind the first"},
    {"edge_control_after_app_ext", 0, kRgba, 7, 5, "control extension after another one"},
    {"edge_excess_pixels", 0, kIdx, 6, 3, "pixels past the end are dropped"},
    {"edge_no_end_code", 0, kIdx, 4, 2, "an empty sub-block ends the image"},
    {"edge_interlaced_16", 0, kIdx, 600, 16, "interlaced over several windows"},
};

// Returns an empty string when all compared pixels agree, so a test can compare with "" and have
// the text printed on failure. The loops run over the size given in the case, so the caller must
// make sure that the bitmap has that size.
std::string ComparePixels(const GifCase& c, const CQorDib& dib, const ScriptFixtures& dir) {
    std::ostringstream err;
    const int w = c.width, h = c.height;
    int bad = 0;
    if (c.checks & kRgba) {
        const std::string ref = dir.Read(std::string(c.name) + ".rgba");
        // The reference has four bytes a pixel and no row padding: 37 x 23 needs 851 * 4 = 3404
        // bytes. The check comes before the raw pointer reads below, which would otherwise run
        // past a short file.
        if (ref.size() != static_cast<std::size_t>(w) * h * 4)
            return "reference has the wrong size";
        const DibRgb rgb = dib.ToRgb(true);
        for (int i = 0; i < w * h; ++i) {
            // Pixel i starts at byte 4 * i. In a picture 37 wide, i = 40 is the pixel at (3, 1)
            // and its bytes start at 160.
            const auto* e = reinterpret_cast<const std::uint8_t*>(ref.data()) + 4 * i;
            // An empty alpha array stands for a picture without transparency, so each of its
            // pixels counts as opaque.
            const int alpha = rgb.alpha.empty() ? 255 : rgb.alpha[i];
            bool same = alpha == e[3];
            // The colour counts only where the pixel is visible. Under alpha 0 two decoders may
            // keep different colours for the same picture, so there the alpha alone decides.
            if (same && alpha != 0)
                same = rgb.rgb[3 * i] == e[0] && rgb.rgb[3 * i + 1] == e[1] &&
                       rgb.rgb[3 * i + 2] == e[2];
            // The counter goes up for each difference, but only the first one is written out. The
            // order of the operands matters: with bad++ in front, matching pixels would be counted
            // as well.
            if (!same && bad++ == 0)
                err << "first rgba difference at (" << i % w << ", " << i / w << "): got "
                    << int(rgb.rgb[3 * i]) << "," << int(rgb.rgb[3 * i + 1]) << ","
                    << int(rgb.rgb[3 * i + 2]) << " a" << alpha << ", want " << int(e[0]) << ","
                    << int(e[1]) << "," << int(e[2]) << " a" << int(e[3]) << "; ";
        }
    }
    if (c.checks & (kIdx | kFirstRows)) {
        const std::string idx = dir.Read(std::string(c.name) + ".idx");
        // A cut file is compared on its first two rows only, yet its index file must still
        // describe the whole picture, 32 * 8 = 256 bytes for edge_truncated.
        const int rows = (c.checks & kFirstRows) ? 2 : h;
        if (idx.size() != static_cast<std::size_t>(w) * h) return "index file has the wrong size";
        for (int y = 0; y < rows; ++y) {
            // Rows are fetched one at a time and counted from the top, so the way the bitmap
            // stores or pads them does not matter here.
            const std::uint8_t* row = dib.GetRow(y);
            for (int x = 0; x < w; ++x) {
                // The cast keeps indices above 127 positive where char is signed; without it,
                // index 200 would be read as -56 and never match the unsigned row byte.
                const int want = static_cast<std::uint8_t>(idx[y * w + x]);
                if (row[x] != want && bad++ == 0)
                    err << "first index difference at (" << x << ", " << y << "): got "
                        << int(row[x]) << ", want " << want << "; ";
            }
        }
    }
    // The count spans both comparisons. When the colours already differ, index differences are
    // added to the number but not described.
    if (bad) err << bad << " pixels differ";
    return err.str();
}

// The parameter is the piece size passed to Decode, with 0 for the whole file at once.
class GifFixtureTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GifFixtureTest, DecodesEveryFixtureAsTheReference) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::size_t piece = GetParam();
    for (const GifCase& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " (" + c.why + "), pieces of " +
                     (piece ? std::to_string(piece) : std::string("all")) + " bytes");
        // A failed ASSERT leaves the test for this piece size, so the fixtures after it are not
        // tried; a failed EXPECT lets the loop go on to the next one.
        ASSERT_TRUE(dir.Has(std::string(c.name) + ".gif"));
        const DecodeOutcome out = Decode(dir.Read(std::string(c.name) + ".gif"), piece);
        EXPECT_EQ(out.result, c.result);
        if (c.checks == kNone) {
            EXPECT_EQ(out.dib, nullptr);
            EXPECT_EQ(out.handOvers, 0);
            continue;
        }
        ASSERT_NE(out.dib, nullptr);
        // The bitmap is handed over once, however many pieces arrive and even when a second image
        // follows in the file.
        EXPECT_EQ(out.handOvers, 1);
        EXPECT_EQ(out.dib->Width(), c.width);
        EXPECT_EQ(out.dib->Height(), c.height);
        // One byte per pixel is what lets ComparePixels read a row's bytes directly as colour
        // indices.
        EXPECT_EQ(out.dib->BitCount(), 8);
        // With a wrong size, the comparison would index outside the bitmap, so this fixture ends
        // here and the next one is still tried.
        if (out.dib->Width() != c.width || out.dib->Height() != c.height) continue;
        EXPECT_EQ(ComparePixels(c, *out.dib, dir), "");
    }
}

// The generator gives the readable suffixes Whole, Pieces1 and Pieces7; GoogleTest accepts only
// letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Pieces, GifFixtureTest, ::testing::Values(0, 1, 7), [](const auto& info) {
    return info.param ? "Pieces" + std::to_string(info.param) : std::string("Whole");
});

// The counterpart of the fixture test: that one fails for a row without a file, this one for a
// file without a row.
TEST(GifFixtures, EveryFileTheScriptMakesHasARow) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    std::set<std::string> rows;
    for (const GifCase& c : kCases) rows.insert(c.name);
    const auto names = dir.Names();
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_TRUE(rows.count(n)) << n << " is made but not checked";
}

// Every prefix of a file is decoded without harm: a bitmap exactly when the result is 0, and
// then of the file's size.
TEST(GifDecoder, EveryCutOfAFileEndsCleanly) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    for (const char* name : {"im_transparent", "im_two_frames", "edge_no_end_code"}) {
        const std::string full = dir.Read(std::string(name) + ".gif");
        // The uncut decode supplies the size that each cut with a bitmap must have, whatever the
        // length of the cut.
        const DecodeOutcome whole = Decode(full, 0);
        ASSERT_NE(whole.dib, nullptr);
        // The upper bound is inclusive, so the last round decodes the complete file.
        for (std::size_t n = 0; n <= full.size(); ++n) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n) + " bytes");
            for (std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
                const DecodeOutcome out = Decode(full.substr(0, n), piece);
                // No bytes at all has a result of its own, 9008; from one byte on, a cut before
                // the bitmap gives 9002.
                if (n == 0) {
                    EXPECT_EQ(out.result, 9008);
                } else if (out.dib) {
                    EXPECT_EQ(out.result, 0);
                    EXPECT_EQ(out.dib->Width(), whole.dib->Width());
                    EXPECT_EQ(out.dib->Height(), whole.dib->Height());
                } else {
                    // The cuts are true beginnings of good files, so a complaint about signature,
                    // version or colour table would be wrong here.
                    EXPECT_EQ(out.result, 9002) << "no bitmap is an error, never 0";
                }
            }
        }
    }
}

// While an interlaced image arrives, its coarse rows fill the rows below them: once the first
// row is there, rows 0 to 7 all show it.
TEST(GifDecoder, InterlacedRowsFillDownwardsWhileDataArrive) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const std::string idx = dir.Read("edge_interlaced_16.idx");
    // The width of this fixture in the table above, used as the length of each row compared.
    const int w = 600;
    FakeDecodeTarget target(dir.Read("edge_interlaced_16.gif"), 1);
    bool seen = false;
    target.m_onPartial = [&] {
        // The rows are judged once, at the first draw that shows a complete row 0. Later passes
        // put their own data into rows 1 to 7, so the same check would fail then.
        if (seen || !target.m_dib) return;
        CQorDib::RowReader reader(*target.m_dib);
        const std::uint8_t* row0 = reader.Row(0);
        if (std::memcmp(row0, idx.data(), w) != 0) return;
        seen = true;
        for (int y = 1; y < 8; ++y)
            EXPECT_EQ(std::memcmp(reader.Row(y), row0, w), 0) << "row " << y;
        // The first pass of a 16-row interlaced image holds rows 0 and 8. Row 8 still being
        // unfinished shows that the fill happens during the pass and not after it.
        EXPECT_NE(std::memcmp(reader.Row(8), idx.data() + 8 * w, w), 0)
            << "the first pass was still under way";
    };
    CImgDecodeJob job(&target);
    EXPECT_EQ(DecodeGifImage(job), 0);
    // The row checks live in the callback, so without this one the test would pass if they never
    // ran.
    EXPECT_TRUE(seen) << "no partial draw came after the first row";
    EXPECT_GT(target.m_partialDraws, 2);
    EXPECT_EQ(target.m_redraws, 1);
}

// The record's stop (counts emptied) ends a decode that waits for data; what was decoded stays.
TEST(GifDecoder, StopEndsTheDecodeWithWhatItHas) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    FakeDecodeTarget target(dir.Read("edge_interlaced_16.gif"), 1);
    target.m_onPartial = [&] {
        // Equality makes the stop come once, at the third draw; the count is still 3 at the end
        // only if no further draw follows.
        if (target.m_partialDraws == 3) target.Stop();
    };
    CImgDecodeJob job(&target);
    EXPECT_EQ(DecodeGifImage(job), 0);
    ASSERT_NE(job.m_dib, nullptr);
    EXPECT_EQ(target.m_partialDraws, 3) << "no wait after the stop";
    EXPECT_EQ(target.m_redraws, 0) << "a stopped decode is not complete";
    EXPECT_LT(target.Received(), 9600u);
}

// A stop before any bitmap gives the end of the data.
TEST(GifDecoder, StopBeforeTheBitmapIsTheEndOfTheData) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    FakeDecodeTarget target(dir.Read("im_c256.gif"), 1);
    // The first draw already stops the input, while the single bytes that came in do not yet make
    // up a header. The result is the same as for a file cut there.
    target.m_onPartial = [&] { target.Stop(); };
    CImgDecodeJob job(&target);
    EXPECT_EQ(DecodeGifImage(job), 9002);
    EXPECT_EQ(job.m_dib, nullptr);
}

// On a palette screen the bitmap's colours are mapped onto its palette and the rows hold
// palette indices; drawn, the picture is the same.
TEST(GifDecoder, PaletteScreenGivesTheSamePicture) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    // The mode is shared by the whole program. It is put back before the first ASSERT, which could
    // leave the test early and pass the palette mode on to later tests.
    const int before = DisplayPaletteMode();
    SetDisplayPaletteMode(1);
    const std::string bytes = dir.Read("edge_local_table_only.gif");
    const DecodeOutcome out = Decode(bytes, 7);
    SetDisplayPaletteMode(before);
    ASSERT_NE(out.dib, nullptr);
    // Only the colours are compared, because the row bytes are palette indices here and need not
    // equal those of the script. The comparison itself runs with the former mode back in place.
    EXPECT_EQ(ComparePixels({"edge_local_table_only", 0, kRgba, 11, 9, ""}, *out.dib, dir), "");
}

// The waiting reader: what it copies, where it stops, and the partial draw before a wait.
TEST(ImageDataReader, CopiesWaitsOnceAndStopsAtTheEnd) {
    struct Row {
        std::size_t piece, pos, n;
        std::size_t want;
        int draws;
    };
    const std::string bytes = "0123456789abcdef";
    // With pieces of 3, ten bytes need four pieces, yet one draw is expected. From position 4, a
    // request for 100 gets the 12 bytes that are left, and a position past the end gives 0 bytes
    // without a draw.
    for (const Row& r : {Row{0, 0, 16, 16, 0}, Row{0, 10, 16, 6, 0}, Row{0, 16, 4, 0, 0},
                         Row{3, 0, 10, 10, 1}, Row{1, 4, 100, 12, 1}, Row{5, 20, 1, 0, 0}}) {
        SCOPED_TRACE("piece " + std::to_string(r.piece) + " at " + std::to_string(r.pos));
        FakeDecodeTarget target(bytes, r.piece);
        CImgDecodeJob job(&target);
        int draws = 0;
        char out[128] = {};
        // The lambda captures nothing, so it can serve as a plain callback; the counter reaches it
        // through the context pointer.
        const std::size_t got = ReadImageData(
            job, r.pos, out, r.n, [](void* c) { ++*static_cast<int*>(c); }, &draws);
        EXPECT_EQ(got, r.want);
        // substr throws when its start lies beyond the string, as position 20 does with 16 bytes,
        // so the start is held at the size.
        EXPECT_EQ(std::string(out, got), bytes.substr(std::min(r.pos, bytes.size()), got));
        EXPECT_EQ(draws, r.draws);
        // The flag has to be down again after each read, also when a draw took place.
        EXPECT_FALSE(job.m_partialDrawn);
    }
}

}  // namespace
