// Bitmap files: the colour counts of headers, the packed form and the file bytes for every depth,
// files saved from a bitmap at the screen's depth and read back by ImageMagick, and the cases in
// which no file may appear.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/bmp_reader.h"
#include "image/bmp_writer.h"
#include "image/qor_dib.h"
#include "platform/display_caps.h"

namespace {

// Checks the writing of bitmap files from headers and bitmaps built by hand: colour counts first,
// then whole files compared byte by byte, read back by ReadBmpFile and, where installed, by
// ImageMagick. Header() gives a 40-byte header, or cuts it down to the 12-byte form. File tests
// work in a TempDir that lives as long as the test. The screen's depth is state of the whole
// process: a test swaps it with ScopedDisplayCaps and calls ProbeDisplayPalette() after the swap
// and again once the swap has ended.
std::vector<std::uint8_t> Header(std::uint32_t size, int bits, std::uint32_t used) {
    std::vector<std::uint8_t> h(40, 0);
    QorBitmapInfoHeader info;
    info.biSize = size;
    info.biBitCount = static_cast<std::uint16_t>(bits);
    info.biClrUsed = used;
    WriteInfoHeader(info, h.data());
    if (size == 12) {  // the old form: size, 16-bit width and height, planes, bit count
        // The fields after the size are narrower here, so what the long form wrote is cleared and
        // the bit count goes to byte 10, after 4 + 2 + 2 + 2 bytes. Width, height and planes stay
        // zero.
        std::fill(h.begin() + 4, h.end(), 0);
        h[10] = static_cast<std::uint8_t>(bits);
        h.resize(12);
    }
    return h;
}

// Reads four bytes, lowest first. The last is widened before the shift, because a byte of 128 or
// more shifted by 24 would not fit a signed int.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the result.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
}

// True for whatever stat finds under the name, a directory included.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A directory for the files of one test, removed with its contents by the destructor, also when an
// ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/qor_bmp_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        m_path = d ? d : "/tmp";
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Output of a command, or nothing when it could not run or failed.
bool RunCommand(const std::string& cmd, std::string* out) {
    // The command goes through the shell, so redirections work in it and paths need their own
    // quotes.
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[4096];
    std::size_t n;
    // Callers use one string for several commands, so the output of the command before has to go.
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    // pclose gives the command's exit status; output that was read does not count as success if
    // the command failed afterwards.
    return ::pclose(p) == 0;
}

bool HaveImageMagick() {
    std::string out;
    return RunCommand("command -v identify >/dev/null 2>&1 && command -v convert >/dev/null 2>&1",
                      &out);
}

// A 5 x 3 bitmap of 8 bits with distinct colours, pixel (x, y) = 1 + y * 5 + x.
DibPtr FiveByThree() {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(5, 3, 8);
    // Sixteen entries are enough, as the largest index used is 1 + 2 * 5 + 4 = 15. The fields run
    // blue, green, red, so entry 8 is blue 128, green 120, red 59. Entry 0 is not used by any
    // pixel.
    std::vector<QorRgbQuad> colours(16);
    for (int i = 0; i < 16; ++i)
        colours[i] =
            QorRgbQuad{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(200 - i * 10),
                       static_cast<std::uint8_t>(i * 7 + 3), 0};
    dib->SetColorTable(colours.data(), 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) dib->SetPixel(x, y, 1 + y * 5 + x);
    return dib;
}

}  // namespace

TEST(BmpWriter, ColourCountsOfHeaders) {
    struct Case {
        std::uint32_t size;
        int bits;
        std::uint32_t used;
        int count, bytes;
    };
    // A table entry takes 4 bytes after a 40-byte header and 3 after a 12-byte one: 17 * 4 = 68,
    // but 256 * 3 = 768. With no count given, depths up to 8 bits have 2 to the power of the depth
    // and deeper ones have none, while a count in the header is taken as it stands, even at 24
    // bits.
    const Case cases[] = {
        {40, 1, 0, 2, 8},     {40, 4, 0, 16, 64}, {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0},
        {40, 16, 0, 0, 0},    {40, 32, 0, 0, 0},  {40, 8, 17, 17, 68},   {40, 24, 5, 5, 20},
        {12, 8, 0, 256, 768}, {12, 1, 0, 2, 6},   {12, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto h = Header(c.size, c.bits, c.used);
        EXPECT_EQ(GetDibColorCount(h.data(), h.size()), c.count) << c.size << "/" << c.bits;
        EXPECT_EQ(GetDibPaletteBytes(h.data(), h.size()), c.bytes) << c.size << "/" << c.bits;
    }
    const auto h = Header(40, 8, 0);
    // Only 20 of the 40 bytes the header claims are offered, so no count may be read from it.
    EXPECT_EQ(GetDibColorCount(h.data(), 20), 0);
    EXPECT_EQ(GetDibColorCount(nullptr, 40), 0);
}

TEST(BmpWriter, FilesOfEveryDepthHaveTheirOffsetsRowsAndColours) {
    struct Case {
        int bits, width;
        std::uint32_t offset, rowBytes;
    };
    // The offset is 14 + 40 bytes of headers plus 4 for each colour: 54 + 256 * 4 = 1078, 54 + 16
    // * 4 = 118, 54 + 2 * 4 = 62. Rows are filled up to a multiple of 4 bytes: 5 pixels of 24 bits
    // are 15 bytes and take 16, and 33 pixels of 1 bit need 5 bytes and take 8.
    const Case cases[] = {{8, 3, 1078, 4}, {8, 5, 1078, 8}, {24, 5, 54, 16}, {24, 3, 54, 12},
                          {1, 5, 62, 4},   {1, 33, 62, 8},  {4, 5, 118, 4},  {4, 9, 118, 8}};
    TempDir dir;
    QorPalette pal;
    // Red rises, blue falls and green stays at 7, so a swap of channels or a shift by one entry
    // shows in the file's table.
    for (int i = 0; i < 256; ++i)
        pal.entries.push_back(QorPaletteEntry{static_cast<std::uint8_t>(i), 7,
                                              static_cast<std::uint8_t>(255 - i), 0});
    for (const Case& c : cases) {
        DeviceBitmapPtr ddb = CDeviceBitmap::Make(c.width, 2, c.bits);
        ASSERT_NE(ddb, nullptr);
        // The pattern covers the whole buffer and changes from byte to byte, so rows in the wrong
        // order or moved by a few bytes fail the comparison below.
        for (std::size_t i = 0; i < ddb->bits.size(); ++i)
            ddb->bits[i] = static_cast<std::uint8_t>(i * 13 + 1);
        const std::string path =
            dir.File("b" + std::to_string(c.bits) + "_" + std::to_string(c.width) + ".bmp");
        ASSERT_EQ(SaveBitmapAsBmp(ddb.get(), &pal, path), 1);
        const auto b = ReadFile(path);
        const std::string what = std::to_string(c.bits) + " bits, width " + std::to_string(c.width);
        // An assertion and not an expectation, as the checks below index the bytes directly.
        ASSERT_EQ(b.size(), c.offset + 2 * c.rowBytes) << what;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32At(b, 2), b.size()) << what;
        EXPECT_EQ(U32At(b, 6), 0u) << what;
        EXPECT_EQ(U32At(b, 10), c.offset) << what;
        EXPECT_EQ(U32At(b, 14), 40u) << what;
        EXPECT_EQ(U32At(b, 18), static_cast<std::uint32_t>(c.width)) << what;
        EXPECT_EQ(U32At(b, 22), 2u) << what;
        EXPECT_EQ(b[26] | (b[27] << 8), 1) << what;
        EXPECT_EQ(b[28] | (b[29] << 8), c.bits) << what;
        EXPECT_EQ(U32At(b, 30), 0u) << what;
        EXPECT_EQ(U32At(b, 34), 2 * c.rowBytes) << what;
        // The rows as the device bitmap holds them.
        EXPECT_TRUE(std::equal(ddb->bits.begin(), ddb->bits.end(), b.begin() + c.offset)) << what;
        if (c.bits == 4 || c.bits == 8) {
            // The table holds the palette: entry 3 blue 255 - 3, green 7, red 3.
            EXPECT_EQ(b[54 + 12], 252) << what;
            EXPECT_EQ(b[54 + 13], 7) << what;
            EXPECT_EQ(b[54 + 14], 3) << what;
            EXPECT_EQ(b[54 + 15], 0) << what;
        }
        if (c.bits == 1) {  // black and white
            // The palette was passed for this depth as well, but is not used: its entry 0 has
            // green 7 and blue 255 and would not read as zero here.
            EXPECT_EQ(U32At(b, 54), 0u);
            EXPECT_EQ(U32At(b, 58), 0x00FFFFFFu);
        }
        // Our own reader agrees.
        DecodedBmp back;
        ASSERT_TRUE(ReadBmpFile(b.data(), b.size(), back)) << what;
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.bitCount, c.bits);
        EXPECT_EQ(back.rows, ddb->bits);
    }
}

TEST(BmpWriter, NoBitmapOrAFailedConversionWritesNoFile) {
    TempDir dir;
    const std::string path = dir.File("none.bmp");
    EXPECT_EQ(SaveBitmapAsBmp(nullptr, nullptr, path), 0);
    EXPECT_FALSE(FileExists(path));
    // A device bitmap whose rows are shorter than its size says cannot be converted.
    DeviceBitmapPtr broken = CDeviceBitmap::Make(10, 10, 24);
    // Ten pixels of 24 bits take 32 bytes a row, so the bitmap should hold 320 bytes and 7 do not
    // fill even the first row.
    broken->bits.resize(7);
    EXPECT_EQ(ConvertBitmapToDib(broken.get(), nullptr), nullptr);
    EXPECT_EQ(SaveBitmapAsBmp(broken.get(), nullptr, path), 0);
    EXPECT_FALSE(FileExists(path));
    // A file that cannot be created.
    DeviceBitmapPtr ok = CDeviceBitmap::Make(2, 2, 24);
    // The directory in between does not exist, so opening the file fails and the result is 0, as
    // for a missing bitmap.
    EXPECT_EQ(SaveBitmapAsBmp(ok.get(), nullptr, dir.File("no/such/dir.bmp")), 0);
}

TEST(BmpWriter, SaveBmpWritesAtTheScreensDepth) {
    struct Case {
        platform::DisplayCaps caps;
        int bits;
        std::uint32_t offset, rowBytes;
    };
    // A 5-pixel row: 16 bytes at 24 bits, 8 at 8 bits, 4 at 4 and at 1 bit. Screens deeper than
    // 8 bits all give 24-bit files.
    const Case cases[] = {{{24, false, 0}, 24, 54, 16},  {{8, true, 256}, 8, 1078, 8},
                          {{8, false, 256}, 8, 1078, 8}, {{4, false, 16}, 4, 118, 4},
                          {{16, false, 0}, 24, 54, 16},  {{32, false, 0}, 24, 54, 16},
                          {{1, false, 2}, 1, 62, 4}};
    TempDir dir;
    DibPtr dib = FiveByThree();
    for (const Case& c : cases) {
        const std::string path = dir.File("d" + std::to_string(c.caps.bitsPerPixel) + ".bmp");
        // Declared outside the block because it is checked only after the caps have been put back.
        int ok;
        {
            platform::ScopedDisplayCaps caps(c.caps);
            // The palette state follows the caps only when probed, so this has to come between the
            // swap and the saving.
            ProbeDisplayPalette();
            ok = dib->SaveBmp(path);
        }
        // The old caps are back, and the state is probed again before the assertion below can
        // leave the test; otherwise later tests would run with this case's screen.
        ProbeDisplayPalette();
        ASSERT_NE(ok, 0) << c.caps.bitsPerPixel;
        const auto b = ReadFile(path);
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(U32At(b, 10), c.offset) << c.caps.bitsPerPixel;
        EXPECT_EQ(b[28], c.bits) << c.caps.bitsPerPixel;
        // The bitmap has 3 rows: on a palette screen 1078 + 3 * 8 = 1102 bytes.
        EXPECT_EQ(b.size(), c.offset + 3 * c.rowBytes) << c.caps.bitsPerPixel;
    }
    // The last case was a 1-bit screen; the mode must again be that of the caps outside the loop.
    EXPECT_EQ(DisplayPaletteMode(), 2);
}

TEST(BmpWriter, ImageMagickReadsSavedBitmapsWithTheirColours) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (identify, convert) is not installed";
    TempDir dir;
    DibPtr dib = FiveByThree();
    // Taken before the next line, since making index 8 transparent changes its entry in the colour
    // table.
    const QorRgbQuad trueColour = dib->GetInfo().colors[8];
    dib->SetTransparentIndex(8);  // the file carries the true colour
    const DibRgb want = [&] {
        DibRgb r = dib->ToRgb(false);
        // Index 8 is 1 + 1 * 5 + 2, the pixel at (2, 1), which is number 1 * 5 + 2 = 7 in row
        // order. Only this one is put back to its true colour.
        for (int i = 0; i < 15; ++i)
            if (i == 7) {
                r.rgb[3 * i] = trueColour.red;
                r.rgb[3 * i + 1] = trueColour.green;
                r.rgb[3 * i + 2] = trueColour.blue;
            }
        return r;
    }();
    struct Case {
        platform::DisplayCaps caps;
        const char* name;
        const char* depth;
    };
    const Case cases[] = {{platform::DisplayCaps{}, "true.bmp", "24"},
                          {platform::DisplayCaps{8, true, 256}, "pal.bmp", "8"}};
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        {
            platform::ScopedDisplayCaps caps(c.caps);
            ProbeDisplayPalette();
            ASSERT_NE(dib->SaveBmp(path), 0) << c.name;
        }
        ProbeDisplayPalette();
        std::string out;
        // Error output is joined to the result here, so the message of a failed call appears in
        // the test's report.
        ASSERT_TRUE(RunCommand("identify -format '%m %w %h' '" + path + "' 2>&1", &out)) << out;
        // BMP3: the Windows 3 form with its 40-byte header.
        EXPECT_EQ(out, "BMP3 5 3") << c.name;
        // The output is the raw pixels, three bytes each and 5 * 3 * 3 = 45 in all, so error text
        // is thrown away rather than mixed in.
        ASSERT_TRUE(RunCommand("convert '" + path + "' -depth 8 rgb:- 2>/dev/null", &out))
            << c.name;
        ASSERT_EQ(out.size(), want.rgb.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // On the palette screen the transparent pixel keeps the nearest palette colour
            // (its entry is black in the palette); every other pixel is exact.
            if (std::string(c.depth) == "8" && i / 3 == 7) continue;
            // char may be signed, so without the cast a value such as 200 would be compared as
            // -56.
            EXPECT_EQ(static_cast<std::uint8_t>(out[i]), want.rgb[i]) << c.name << " byte " << i;
        }
    }
}
