// The fade banner's logic: the bitmap checks, the n rule, the increments and steps in byte
// arithmetic, the rendered colours, the timer's states and the window size.
#include "image/fade_banner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/resource_store.h"

namespace {

// Builds small packed bitmaps in memory and runs them through CFadeBanner. MakeDib turns a
// DibFields into bytes, PrepareFadeDib takes them, ComputeFadeSteps derives the increments, and
// FadeStep moves the palette, which the tests read back through Current or RenderRgb. The colour
// table holds n source colours followed by n target colours, and palette entry i * n + j fades
// from source i to target j; a pixel value is such an entry number. The later tests use the stored
// resource, its generator script, the timer and the window size.
struct Rgb {
    int r, g, b;
};

// Writes the value low byte first, as bitmap headers store it, independent of the machine's byte
// order. The string must already reach at least to at + 4, since nothing is appended.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// The defaults describe a bitmap the banner accepts with n = 15, so a test changes just the fields
// it is about.
struct DibFields {
    int width = 4, height = 2;  // negative: top-down
    int bits = 8;
    std::uint32_t headerSize = 40;
    std::uint32_t compression = 0;
    std::uint32_t used = 256;
    std::uint32_t important = 15;
    std::vector<Rgb> colours;                                             // from entry 0
    std::function<int(int x, int y)> pixel = [](int, int) { return 0; };  // y = 0 at the top
    std::size_t cutBits = 0;                                              // bytes taken off the end
};

// A packed bitmap (no file header) as the banner takes it.
std::string MakeDib(const DibFields& d) {
    // A colour count of 0 or above 256 gets a full table of 256 entries, so that a header claiming
    // 2^31 colours can be tested without allocating them. The header still carries the claimed
    // count.
    const std::size_t table = (d.used && d.used <= 256 ? d.used : 256) * 4;
    const int rows = d.height < 0 ? -d.height : d.height;
    // Rows are padded to a multiple of four bytes: width 3 gives 4, width 4 stays 4, width 4097
    // gives 4100. Width 0 gives no pixel bytes at all.
    const std::size_t stride = (static_cast<std::size_t>(d.width) + 3) & ~std::size_t{3};
    std::string s(40 + table + stride * rows, '\0');
    Put32(s, 0, d.headerSize);
    Put32(s, 4, static_cast<std::uint32_t>(d.width));
    Put32(s, 8, static_cast<std::uint32_t>(d.height));
    Put16(s, 12, 1);
    Put16(s, 14, static_cast<std::uint16_t>(d.bits));
    Put32(s, 16, d.compression);
    Put32(s, 32, d.used);
    Put32(s, 36, d.important);
    // Table entries are stored blue, green, red; the fourth byte keeps the zero from the fill
    // above.
    for (std::size_t i = 0; i < d.colours.size(); ++i) {
        s[40 + i * 4] = static_cast<char>(d.colours[i].b);
        s[40 + i * 4 + 1] = static_cast<char>(d.colours[i].g);
        s[40 + i * 4 + 2] = static_cast<char>(d.colours[i].r);
    }
    for (int y = 0; y < rows; ++y) {
        // A positive height means the bottom row comes first in the file. With height 2 the top
        // row, y = 0, goes to file row 1; with a negative height the rows keep their order.
        const int fileRow = d.height > 0 ? rows - 1 - y : y;
        for (int x = 0; x < d.width; ++x)
            s[40 + table + static_cast<std::size_t>(fileRow) * stride + x] =
                static_cast<char>(d.pixel(x, y));
    }
    // Cut last, so the header goes on describing the full picture while the data ends early.
    s.resize(s.size() - d.cutBits);
    return s;
}

// Lays out the table as the banner reads it: n sources, then n targets. For n = 15, target j is
// therefore table entry 15 + j.
std::vector<Rgb> Colours(int n, std::function<Rgb(int)> source, std::function<Rgb(int)> target) {
    std::vector<Rgb> c;
    for (int i = 0; i < n; ++i) c.push_back(source(i));
    for (int j = 0; j < n; ++j) c.push_back(target(j));
    return c;
}

FadeColor C(int r, int g, int b) {
    return FadeColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b), kFadeReserved};
}

TEST(FadeBanner, MalformedBitmapsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(DibFields&)> change;
    };
    // Each case spoils one field of an otherwise accepted bitmap. 127 colours fail on space: the
    // table is later overwritten with 256 two-byte indices, which need 512 bytes, and 127 * 4 is
    // only 508.
    const Case cases[] = {
        {"a 12-byte header", [](DibFields& d) { d.headerSize = 12; }},
        {"a 108-byte header", [](DibFields& d) { d.headerSize = 108; }},
        {"4 bits", [](DibFields& d) { d.bits = 4; }},
        {"24 bits", [](DibFields& d) { d.bits = 24; }},
        {"compressed", [](DibFields& d) { d.compression = 1; }},
        {"257 colours", [](DibFields& d) { d.used = 257; }},
        {"2^31 colours", [](DibFields& d) { d.used = 0x80000000u; }},
        {"2^32 - 1 colours", [](DibFields& d) { d.used = 0xFFFFFFFFu; }},
        {"a table of 508 bytes", [](DibFields& d) { d.used = 127; }},
        {"bits cut short", [](DibFields& d) { d.cutBits = 1; }},
        {"width 0", [](DibFields& d) { d.width = 0; }},
        {"width 4097", [](DibFields& d) { d.width = 4097; }},
        {"height 0", [](DibFields& d) { d.height = 0; }},
        {"height -4097", [](DibFields& d) { d.height = -4097; }},
    };
    for (const Case& c : cases) {
        DibFields fields;
        c.change(fields);
        CFadeBanner banner;
        EXPECT_FALSE(banner.PrepareFadeDib(MakeDib(fields))) << c.what;
        EXPECT_FALSE(banner.HasPicture()) << c.what;
        EXPECT_FALSE(banner.FadeStep(1)) << c.what;
        EXPECT_TRUE(banner.RenderRgb().empty()) << c.what;
    }
    CFadeBanner banner;
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // character. The size byte reads 40, but the data is far too short for a header of that size.
    EXPECT_FALSE(banner.PrepareFadeDib(std::string("\x28\0\0", 3)));
    EXPECT_FALSE(banner.PrepareFadeDib(""));
    // The limits themselves are taken: 128 colours (512 bytes), a top-down bitmap.
    DibFields edge;
    edge.used = 128;
    edge.height = -3;
    EXPECT_TRUE(banner.PrepareFadeDib(MakeDib(edge)));
}

TEST(FadeBanner, NIsFifteenOnlyWhenTheBitmapSaysSo) {
    for (const auto& [important, n] :
         {std::pair{15u, 15}, {16u, 16}, {0u, 16}, {14u, 16}, {255u, 16}}) {
        DibFields fields;
        fields.important = important;
        CFadeBanner banner;
        ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
        EXPECT_EQ(banner.N(), n) << important;
        EXPECT_EQ(banner.PaletteSize(), n * n);
        // The count is set to 16 where n is 16, and the colour table now indexes the palette.
        const std::string& p = banner.Packed();
        EXPECT_EQ(static_cast<unsigned char>(p[36]), n == 15 ? 15u : 16u) << important;
        // The indices are 16-bit, low byte first, so index k lies at 40 + 2 * k; the last one,
        // 255, ends at byte 551. The cast is needed because char may be signed and 255 would then
        // read as -1.
        for (int k : {0, 1, 77, 255}) {
            EXPECT_EQ(static_cast<unsigned char>(p[40 + 2 * k]), k);
            EXPECT_EQ(p[41 + 2 * k], 0);
        }
    }
}

TEST(FadeBanner, PaletteStartsAtTheSourcesAndMarksTheAnimatedEntries) {
    DibFields fields;
    fields.important = 16;
    fields.colours = Colours(
        16,
        [](int i) {
            return Rgb{i, 2 * i, 3 * i};
        },
        [](int j) {
            return Rgb{100 + j, 0, 0};
        });
    CFadeBanner banner;
    ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
    EXPECT_EQ(banner.Source(3), C(3, 6, 9));
    EXPECT_EQ(banner.Target(3), C(103, 0, 0));
    // With n = 16, entry e belongs to source e / 16, so entry 17 shows source 1 and entry 254
    // source 15. Before the first step the targets have no influence on the palette.
    for (int e : {0, 1, 17, 254, 255}) {
        const FadeColor& p = banner.PaletteEntry(e);
        EXPECT_EQ(p.red, e / 16) << e;
        EXPECT_EQ(p.flags, (e == 0 || e == 255) ? 0 : kFadeReserved) << e;
    }
}

// The negative cases tell truncation from rounding down: -255 / 60 is -4.25 and must give -4
// rather than -5, and -59 / 60 must give 0 rather than -1.
TEST(FadeBanner, IncrementsAreTruncatedTowardsZero) {
    DibFields fields;
    // source i, target j: (0 -> 255), (255 -> 0), (100 -> 110), (0 -> 59), (200 -> 141)
    fields.colours = Colours(
        15,
        [](int i) {
            return Rgb{i == 1 ? 255 : i == 2 ? 100 : i == 4 ? 200 : 0, 0, 0};
        },
        [](int j) {
            return Rgb{j == 0 ? 255 : j == 2 ? 110 : j == 3 ? 59 : j == 4 ? 141 : 0, 0, 0};
        });
    CFadeBanner banner;
    ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
    banner.ComputeFadeSteps();
    EXPECT_EQ(banner.Increments(0 * 15 + 0)[0], 4);   // 255 / 60 = 4.25
    EXPECT_EQ(banner.Increments(1 * 15 + 1)[0], -4);  // -255 / 60
    EXPECT_EQ(banner.Increments(2 * 15 + 2)[0], 0);   // 10 / 60
    EXPECT_EQ(banner.Increments(0 * 15 + 3)[0], 0);   // 59 / 60
    EXPECT_EQ(banner.Increments(4 * 15 + 4)[0], 0);   // -59 / 60
    EXPECT_EQ(banner.Increments(1 * 15 + 0)[0], 0);   // 255 -> 255
    // Computing the increments does not itself move the fade.
    EXPECT_EQ(banner.LastStep(), 0);
}

TEST(FadeBanner, StepsMoveInByteArithmeticAndEndExactlyOnTheTargets) {
    DibFields fields;
    fields.colours = Colours(
        15,
        [](int i) {
            return Rgb{i == 1 ? 255 : 0, 10, 0};
        },
        [](int j) {
            return Rgb{j == 0 ? 255 : 0, 70, j == 0 ? 131 : 0};
        });
    CFadeBanner banner;
    ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
    banner.ComputeFadeSteps();
    const int up = 0 * 15 + 0;    // 0 -> 255 red (+4), 10 -> 70 green (+1), 0 -> 131 blue (+2)
    const int down = 1 * 15 + 1;  // 255 -> 0 red (-4)
    ASSERT_TRUE(banner.FadeStep(1));
    EXPECT_EQ(banner.Current(up), C(4, 11, 2));
    EXPECT_EQ(banner.Current(down), C(251, 11, 0));
    // The same step again changes nothing.
    EXPECT_FALSE(banner.FadeStep(1));
    EXPECT_EQ(banner.Current(up), C(4, 11, 2));
    // Steps are taken one by one, so each adds the increment once: after 59 steps red is 59 * 4 =
    // 236, green 10 + 59 = 69 and blue 59 * 2 = 118. The falling red is 255 - 236 = 19.
    for (int s = 2; s <= 59; ++s) ASSERT_TRUE(banner.FadeStep(s));
    EXPECT_EQ(banner.Current(up), C(236, 69, 118));
    EXPECT_EQ(banner.Current(down), C(19, 69, 0));
    // The last step lands on the targets whatever the truncation lost.
    ASSERT_TRUE(banner.FadeStep(60));
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            ASSERT_EQ(banner.Current(i * 15 + j), banner.Target(j)) << i << "," << j;
    // Step 0 gives the sources back.
    ASSERT_TRUE(banner.FadeStep(0));
    // Going back by increments alone would leave red at 255 - 60 * 4 = 15, so step 0 has to
    // restore the sources themselves.
    EXPECT_EQ(banner.Current(up), banner.Source(0));
    EXPECT_EQ(banner.Current(down), banner.Source(1));
    // A jump of 200 steps is -56 as a signed byte: 0 + (-56 * 4) wraps to 32.
    ASSERT_TRUE(banner.FadeStep(200));
    EXPECT_EQ(banner.Current(up).red, 32);
    // The falling entry gets -56 * -4 = 224 added; 255 + 224 = 479 wraps to 223.
    EXPECT_EQ(banner.Current(down).red, static_cast<std::uint8_t>(255 + 224));
}

TEST(FadeBanner, WithSixteenColoursTheFirstAndLastEntriesStay) {
    DibFields fields;
    fields.important = 0;
    fields.colours = Colours(
        16,
        [](int i) {
            return Rgb{i * 10, 0, 0};
        },
        [](int j) {
            return Rgb{0, 200, j};
        });
    CFadeBanner banner;
    ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
    banner.ComputeFadeSteps();
    for (int s = 1; s <= 60; ++s) banner.FadeStep(s);
    EXPECT_EQ(banner.Current(0).red, 0);
    // Red of entry 0 is 0 in both source and target, so only green, whose target is 200, shows
    // that the entry stayed put.
    EXPECT_EQ(banner.Current(0).green, 0);
    EXPECT_EQ(banner.Current(255).red, 150);
    EXPECT_EQ(banner.Current(1), banner.Target(1));
    // Entry 254 is 15 * 16 + 14, hence target 14; it is the last entry that still moves.
    EXPECT_EQ(banner.Current(254), banner.Target(14));
}

TEST(FadeBanner, ARenderedStepShowsEachPixelThroughItsEntry) {
    DibFields fields;
    fields.width = 3;
    fields.height = 2;  // bottom-up in the file
    fields.colours = Colours(
        15,
        [](int i) {
            return Rgb{i, 0, 0};
        },
        [](int j) {
            return Rgb{0, j, 200};
        });
    // Top row: v = 0*15+1, 2*15+3, 224; bottom row: 225 and 255 (outside: entry 0), 16.
    const int values[2][3] = {{1, 33, 224}, {225, 255, 16}};
    fields.pixel = [&values](int x, int y) { return values[y][x]; };
    CFadeBanner banner;
    ASSERT_TRUE(banner.PrepareFadeDib(MakeDib(fields)));
    banner.ComputeFadeSteps();
    // The six pixels come back top row first, three bytes each, without the padding byte of the
    // file rows: 3 * 2 * 3 = 18. A failed ASSERT leaves only this lambda, not the whole test.
    auto expect = [&banner](std::vector<int> want) {
        const std::vector<std::uint8_t> rgb = banner.RenderRgb();
        ASSERT_EQ(rgb.size(), 18u);
        EXPECT_EQ(std::vector<int>(rgb.begin(), rgb.end()), want);
    };
    // At the start each pixel shows source v / 15.
    expect({0, 0, 0, 2, 0, 0, 14, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 1, 0, 0});
    // A direct jump from the start to step 60 lands on the targets as well; the steps between are
    // not required.
    banner.FadeStep(60);
    // At the end target v % 15; the outside pixels take entry 0, now target 0.
    expect({0, 1, 200, 0, 3, 200, 0, 14, 200, /**/ 0, 0, 200, 0, 0, 200, 0, 1, 200});
}

TEST(FadeBanner, TheResourceHoldsAFifteenColourPictureOf640By480) {
    const auto item = platform::ResourceStore::Instance().GetCustom("QornetFade", "Files");
    ASSERT_NE(item, nullptr);
    CFadeBanner banner;
    ASSERT_TRUE(banner.LoadFadeImage(item->bytes));
    EXPECT_EQ(banner.N(), 15);
    EXPECT_EQ(banner.Width(), 640);
    EXPECT_EQ(banner.Height(), 480);
    // Two different pictures: the start and the end differ in most pixels.
    const std::vector<std::uint8_t> start = banner.RenderRgb();
    banner.FadeStep(60);
    const std::vector<std::uint8_t> end = banner.RenderRgb();
    // Counts a pixel once however many of its channels differ. The picture has 307200 pixels, so
    // more than 153600 must change.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < start.size(); i += 3)
        differ += std::memcmp(&start[i], &end[i], 3) != 0;
    EXPECT_GT(differ, start.size() / 3 / 2);
    // Not an SZDD file, or an SZDD file without "BM": no picture.
    EXPECT_FALSE(banner.LoadFadeImage(std::string_view(item->bytes).substr(0, 100)));
    EXPECT_FALSE(banner.HasPicture());
    EXPECT_FALSE(CFadeBanner::ExpandFadeResource("BM not compressed").has_value());
}

// Runs the generator script and compares bytes, so it needs python3 on the path and a script that
// gives identical output on each run. The process id in the file name keeps parallel test runs
// apart.
TEST(FadeBanner, TheCommittedResourceMatchesItsGenerator) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qor-fade-" + std::to_string(::getpid()));
    const std::string cmd =
        std::string("python3 '") + QOR_SOURCE_DIR + "/tools/make_fade.py' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string made = read(out);
    std::filesystem::remove(out);
    EXPECT_EQ(made, read(std::filesystem::path(QOR_SOURCE_DIR) / "res/bitmaps/fade.bmp_"))
        << "run tools/make_fade.py after changing the picture";
}

TEST(FadeBanner, TheTimerLoadsFadesInSixtyStepsStaysAndCloses) {
    const auto item = platform::ResourceStore::Instance().GetCustom("QornetFade", "Files");
    ASSERT_NE(item, nullptr);
    // Without a picture the timer must still reach its end and close the window, only without
    // painting or fading.
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture);
        const std::string resource = withPicture ? item->bytes : std::string("nothing");
        CFadeBanner banner;
        std::vector<int> states;
        int ticks = 0, painted = 0, stepTicks = 0, total = 0;
        bool loaded = false, destroyed = false;
        // The limit of 200 ticks ends the loop if the banner never asks to be destroyed; the
        // assertion after it then fails instead of the test hanging.
        while (!destroyed && ticks < 200) {
            const CFadeBanner::Tick t = banner.OnTimer(resource);
            ++ticks;
            loaded |= t.loaded;
            painted += t.painted;
            destroyed = t.destroy;
            // The destroying tick has no follow-up, so its delay is left out. With a picture, 69
            // of the 70 ticks count: 60 short delays and 9 long ones.
            if (!destroyed) total += t.nextMs;
            stepTicks += t.nextMs == kFadeStepMs;
            states.push_back(banner.TimerState());
        }
        ASSERT_TRUE(destroyed);
        EXPECT_EQ(loaded, withPicture);
        EXPECT_EQ(painted, withPicture ? 61 : 0);  // the loaded picture, then 60 steps
        EXPECT_EQ(stepTicks, withPicture ? 60 : 0);
        EXPECT_EQ(banner.TimerState(), 10);
        // Load one second after creation, 60 x 150 ms, then the shown states to 10.
        EXPECT_EQ(ticks, withPicture ? 1 + 60 + 9 : 1 + 1 + 9);
        if (withPicture) {
            EXPECT_EQ(banner.CurrentStep(), kFadeStepCount);
            EXPECT_EQ(total, kFadeTickMs + 60 * kFadeStepMs + 8 * kFadeTickMs);
        }
    }
}

TEST(FadeBanner, TheWindowFitsThePictureAndTheScreen) {
    struct Case {
        int w, h;
        FadeMetrics m;
        int width, height;
    };
    // The first case adds up to 663 by 530. The third is cut to the screen size, the last two
    // metrics. In the fourth, width 10 is raised to the minimum of 200, while the height has no
    // such minimum and stays 10.
    const Case cases[] = {
        {640, 480, {4, 4, 16, 20, 22, 1280, 1024}, 640 + 8 + 16 - 1, 480 + 8 + 20 + 22},
        {640, 480, {0, 0, 0, 0, 0, 1280, 1024}, 639, 480},
        {640, 480, {4, 4, 16, 20, 22, 600, 400}, 600, 400},
        {10, 10, {0, 0, 0, 0, 0, 1280, 1024}, 200, 10},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        SizeFadeWindow(c.w, c.h, c.m, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

}  // namespace
