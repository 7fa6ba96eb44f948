// The XBM decoder, every case fed whole and in pieces of 1 and 7 bytes: files written by
// ImageMagick against ImageMagick's decode, hand-written headers and arrays (the pattern
// matching, line cuts, XPM, missing, negative and huge sizes, bad values), 16-bit arrays and
// sizes beyond the bitmap from a generator; plus the interim messages while it waits, and the stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "image/qor_dib.h"
#include "image/xbm_decoder.h"
#include "platform/message_bus.h"
#include "tests/support/fake_decode_target.h"
#include "tests/support/script_fixtures.h"

namespace {

const ScriptFixtures& Fixtures() {
    static ScriptFixtures dir("xbm_fixtures.py");
    return dir;
}

struct DecodeOutcome {
    int result = -1;
    DibPtr dib;
    int handOvers = 0;
};

DecodeOutcome Decode(const std::string& bytes, std::size_t piece) {
    FakeDecodeTarget target(bytes, piece);
    CImgDecodeJob job(&target);
    DecodeOutcome out;
    out.result = DecodeXbmImage(job);
    out.dib = job.m_dib;
    // The loader's buffer is shared: the decoder ends the text without writing into it.
    const IImgDecodeTarget::Data data = target.DecodeData();
    const std::size_t n = data.buffer ? data.buffer->Size() : 0;
    EXPECT_TRUE(data.buffer && std::string(data.buffer->Data(), n) == bytes.substr(0, n) &&
                data.buffer->Data()[n] == 0)
        << "the data were changed";
    EXPECT_EQ(job.m_dib, target.m_dib) << "the bitmap of the job is the one handed to the record";
    EXPECT_EQ(job.m_decoderState, nullptr);
    out.handOvers = target.m_handOvers;
    return out;
}

const std::size_t kPieces[] = {0, 1, 7};

std::string PieceName(std::size_t piece) {
    return piece ? "pieces of " + std::to_string(piece) + " bytes" : std::string("whole");
}

// A 1-bit bitmap as it shows: white 0, black 1, and nothing else.
bool Black(const DibRgb& rgb, int x, int y, std::string& error) {
    const std::uint8_t* p = rgb.rgb.data() + 3 * (static_cast<std::size_t>(y) * rgb.width + x);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) return true;
    if (p[0] != 255 || p[1] != 255 || p[2] != 255) error = "a pixel neither white nor black";
    return false;
}

std::string ComparePixels(const CQorDib& dib, const std::function<bool(int, int)>& black) {
    const DibRgb rgb = dib.ToRgb(false);
    std::string error;
    int bad = 0;
    std::string first;
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x)
            if (Black(rgb, x, y, error) != black(x, y) && bad++ == 0)
                first =
                    "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + "); ";
    if (!error.empty()) return error;
    return bad ? first + std::to_string(bad) + " pixels differ" : "";
}

TEST(XbmDecoder, ImageMagickFilesDecodeAsImageMagickReadsThem) {
    const ScriptFixtures& dir = Fixtures();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    const auto names = dir.Names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        for (std::size_t piece : kPieces) {
            SCOPED_TRACE(name + ", " + PieceName(piece));
            const std::string text = dir.Read(name + ".xbm");
            const std::string ref = dir.Read(name + ".rgb");
            int w = 0, h = 0;
            ASSERT_EQ(std::sscanf(text.c_str(), "#define %*s %d #define %*s %d", &w, &h), 2);
            ASSERT_EQ(ref.size(), static_cast<std::size_t>(w) * h * 3);
            const DecodeOutcome out = Decode(text, piece);
            EXPECT_EQ(out.result, 0);
            ASSERT_NE(out.dib, nullptr);
            EXPECT_EQ(out.handOvers, 1);
            EXPECT_EQ(out.dib->BitCount(), 1);
            ASSERT_EQ(out.dib->Width(), w);
            ASSERT_EQ(out.dib->Height(), h);
            EXPECT_EQ(ComparePixels(*out.dib,
                                    [&](int x, int y) {
                                        return static_cast<std::uint8_t>(ref[3 * (y * w + x)]) <
                                               128;
                                    }),
                      "");
        }
}

// Rows of "#" (black) and "." (white), top row first.
using Rows = std::vector<std::string>;

struct TextCase {
    const char* why;
    std::string text;
    int result;
    Rows rows;  // the bitmap when the result is 0
};

std::string Header(const std::string& w, const std::string& h) {
    return "#define x_width " + w + "\n#define x_height " + h + "\n";
}

TEST(XbmDecoder, HandWrittenFilesGiveTheirPicturesOrCodes) {
    const std::string x81(81, 'x');
    const std::string x80(80, 'x');
    const TextCase cases[] = {
        {"the leftmost pixel is bit 0",
         Header("16", "2") + "static char x_bits[] = {\n 0x01, 0x80, 0xff, 0x00 };\n",
         0,
         {"#..............#", "########........"}},
        {"unsigned char, CR LF, tabs, no underscore in the names",
         "#define\twidth   8\r\n#define height 2\r\nstatic unsigned char b[] = {\r\n"
         "\t0x0f,0xF0};\r\n",
         0,
         {"####....", "....####"}},
        {"values behind the declaration on its own line are not values",
         Header("8", "1") + "static char x_bits[] = { 0x01,\n0x02 };\n",
         0,
         {".#......"}},
        {"a last value with nothing behind it",
         Header("8", "1") + "static char x_bits[] = {\n0x81",
         0,
         {"#......#"}},
        {"16-bit words: low byte first, the odd word's high byte dropped",
         Header("20", "2") + "static short x_bits[] = {\n 0x0001, 0x0008,\n 0xff00, 0x000f };\n",
         0,
         {"#..................#", "........############"}},
        {"names of other sizes are ignored",
         Header("8", "1") + "#define x_ncolors 2\n#define x_pixel 9\n#define x_depth 4\n"
                            "static char x_bits[] = {\n0xff};\n",
         0,
         {"########"}},
        {"an XPM file", "/* XPM */\nstatic char * icon_xpm[] = {\n\"8 8 2 1\",\n};\n", 9101, {}},
        {"an XPM file whose name ends in mono",
         "static char * icon_mono[] = {\n#define x_width 8\n#define x_height 1\n"
         "static char x_bits[] = {\n0x01};\n",
         9101,
         {}},
        {"no width", "#define x_height 2\nstatic char x_bits[] = {\n0x00, 0x00};\n", 9102, {}},
        {"a width but no height",
         "#define x_width 8\nstatic char x_bits[] = {\n0x00};\n",
         9103,
         {}},
        {"width 0", Header("0", "1") + "static char x_bits[] = {\n0x00};\n", 9102, {}},
        {"a negative width", Header("-8", "1") + "static char x_bits[] = {\n0x00};\n", 9104, {}},
        {"a negative height", Header("8", "-1") + "static char x_bits[] = {\n0x00};\n", 9104, {}},
        {"a width beyond every integer",
         Header("99999999999999999999", "1") + "static char x_bits[] = {\n0x00};\n",
         9104,
         {}},
        {"huge sizes in a tiny file: only the capped bitmap, then too few values",
         Header("2000000000", "2000000000") + "static char x_bits[] = {\n0x00};\n",
         9105,
         {}},
        {"a value without 0x", Header("8", "1") + "static char x_bits[] = {\n 1 };\n", 9105, {}},
        {"0X is not 0x", Header("8", "1") + "static char x_bits[] = {\n 0X01 };\n", 9105, {}},
        {"too few values",
         Header("16", "2") + "static char x_bits[] = {\n 0x01, 0x02 };\n",
         9105,
         {}},
        {"no declaration", Header("8", "1"), 9105, {}},
        {"a byte 0 in a header line", Header("8", "1") + std::string("/* \0 */\n", 8), 9100, {}},
        {"a byte 0xFF in a header line", "#define x_width 8\xff\n", 9100, {}},
        {"a line of 81 characters ends there: the rest is a line of its own",
         x81 + "#define x_width 8\n#define x_height 1\nstatic char x_bits[] = {\n0x01};\n",
         0,
         {"#......."}},
        {"a line of 80 characters takes the first one of the definition",
         x80 + "#define x_width 8\n#define x_height 1\nstatic char x_bits[] = {\n0x01};\n",
         9102,
         {}},
        {"a header line of 99 characters is two lines, of 81 and 18",
         "#define x_height 1 " + std::string(62, ' ') + "#define x_width 8 " + "\n" +
             "static char x_bits[] = {\n0x01};\n",
         0,
         {"#......."}},
    };
    for (const TextCase& c : cases)
        for (std::size_t piece : kPieces) {
            SCOPED_TRACE(std::string(c.why) + ", " + PieceName(piece));
            const DecodeOutcome out = Decode(c.text, piece);
            EXPECT_EQ(out.result, c.result);
            if (c.result != 0) {
                EXPECT_EQ(out.dib, nullptr);
                EXPECT_EQ(out.handOvers, 0);
                continue;
            }
            ASSERT_NE(out.dib, nullptr);
            ASSERT_EQ(out.dib->Height(), static_cast<int>(c.rows.size()));
            ASSERT_EQ(out.dib->Width(), static_cast<int>(c.rows[0].size()));
            EXPECT_EQ(ComparePixels(*out.dib, [&](int x, int y) { return c.rows[y][x] == '#'; }),
                      "");
        }
}

// An XBM text of the given size whose pixels the function gives, in 8-bit bytes or 16-bit words
// (a word's bit i is the pixel 16 k + i, as a byte's bit i is the pixel 8 k + i).
std::string MakeXbm(int w, int h, bool words, const std::function<bool(int, int)>& black) {
    const int unit = words ? 16 : 8;
    const int perRow = (w + unit - 1) / unit;
    std::string out = Header(std::to_string(w), std::to_string(h));
    out += words ? "static short x_bits[] = {\n" : "static char x_bits[] = {\n";
    char buf[16];
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < perRow; ++k) {
            unsigned v = 0;
            for (int i = 0; i < unit; ++i)
                if (k * unit + i < w && black(k * unit + i, y)) v |= 1u << i;
            std::snprintf(buf, sizeof buf, words ? " 0x%04x," : " 0x%02x,", v);
            out += buf;
            if (k % 12 == 11) out += "\n";
        }
    out += " };\n";
    return out;
}

TEST(XbmDecoder, GeneratedArraysOfEverySizeDecodeToTheirPixels) {
    struct Row {
        int w, h;
        bool words;
        std::size_t maxPiece;  // the large files are fed in pieces of 7 only
    };
    const auto pattern = [](int x, int y) { return (x * 7 + y * 3 + x / 5) % 5 < 2; };
    for (const Row& r :
         {Row{1, 1, false, 7}, Row{9, 4, false, 7}, Row{33, 3, false, 7}, Row{4000, 3, false, 7},
          Row{3, 3005, false, 0}, Row{7, 3, true, 7},  // 1 byte and the odd word's high byte
          Row{16, 2, true, 7},                         // whole words
          Row{24, 3, true, 7},                         // odd word
          Row{25, 3, true, 7},                         // no odd word
          Row{41, 2, true, 7}, Row{4000, 2, true, 7}, Row{3001, 2, true, 0}}) {
        const std::string text = MakeXbm(r.w, r.h, r.words, pattern);
        for (std::size_t piece : kPieces) {
            if (piece > r.maxPiece || (piece == 1 && text.size() > 20000)) continue;
            SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h) +
                         (r.words ? " in words, " : " in bytes, ") + PieceName(piece));
            const DecodeOutcome out = Decode(text, piece);
            EXPECT_EQ(out.result, 0);
            ASSERT_NE(out.dib, nullptr);
            ASSERT_EQ(out.dib->Width(), std::min(r.w, 3000));
            ASSERT_EQ(out.dib->Height(), std::min(r.h, 3000));
            EXPECT_EQ(out.dib->ImageSize(), out.dib->Stride() * out.dib->Height());
            EXPECT_EQ(ComparePixels(*out.dib, pattern), "");
        }
    }
}

class InterimFrame : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id != WM_QOR_IMGCONVERTED) return 0;
        if (msg.wParam == 1 && msg.lParam == m_job)
            ++m_interim;
        else
            ++m_other;
        return 0;
    }
    platform::LParam m_job = 0;
    int m_interim = 0;
    int m_other = 0;
};

// While the data arrive the decoder tells the frame, once per wait, that it is still at work
// (wParam 1, the job); all data there at once: no wait, no message.
TEST(XbmDecoder, WaitsSendTheInterimMessage) {
    platform::MessageBus::Instance().ResetForTests();
    RegisterQorMessages();
    const std::string text = MakeXbm(40, 6, false, [](int x, int y) { return x == y; });
    for (std::size_t piece : kPieces) {
        SCOPED_TRACE(PieceName(piece));
        InterimFrame frame;
        FakeDecodeTarget target(text, piece);
        CImgDecodeJob job(&target);
        job.m_frame = frame.Handle();
        frame.m_job = reinterpret_cast<platform::LParam>(&job);
        EXPECT_EQ(DecodeXbmImage(job), 0);
        EXPECT_EQ(frame.m_other, 0);
        if (piece)
            EXPECT_GT(frame.m_interim, 0);
        else
            EXPECT_EQ(frame.m_interim, 0);
        EXPECT_LE(frame.m_interim, target.m_waits) << "a message only before a wait";
    }
    platform::MessageBus::Instance().ResetForTests();
}

// The record's stop (both counts emptied) ends the decode with a code and no bitmap, without
// another wait: in the header and while the values arrive.
TEST(XbmDecoder, StopEndsTheDecodeWithACode) {
    const std::string text = MakeXbm(64, 20, false, [](int x, int y) { return x == y; });
    struct Row {
        std::size_t stopAt;  // bytes arrived when the stop comes
        int result;
    };
    for (const Row& r : {Row{10, 9102}, Row{30, 9103}, Row{120, 9105}}) {
        SCOPED_TRACE("stopped at byte " + std::to_string(r.stopAt));
        FakeDecodeTarget target(text, 1);
        int waitsAtStop = -1;
        target.m_onWait = [&] {
            if (waitsAtStop < 0 && target.Received() >= r.stopAt) {
                waitsAtStop = target.m_waits;
                target.Stop();
            }
        };
        CImgDecodeJob job(&target);
        EXPECT_EQ(DecodeXbmImage(job), r.result);
        EXPECT_EQ(job.m_dib, nullptr);
        ASSERT_GE(waitsAtStop, 0) << "the stop came";
        EXPECT_LE(target.m_waits, waitsAtStop + 1) << "no wait after the stop";
    }
}

}  // namespace
