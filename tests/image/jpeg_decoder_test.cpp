// The JPEG decoder against djpeg run with the same switches on the same file, for every fixture
// and every way of setting it up, fed whole and in pieces of 1 and 7 bytes; plus what a partial
// draw shows, a stop before the first byte and while waiting, headers that claim huge pictures,
// and the add-on texts as the library formats them.
#include <gtest/gtest.h>
#include <stdlib.h>

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/qor_dib.h"
#include "platform/display_caps.h"
#include "platform/message_bus.h"
#include "tests/support/fake_decode_target.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;  // bounds every wait; only a hang reaches it

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixtures, written once per test program by the committed script.
class Fixtures {
public:
    static Fixtures& Get() {
        static Fixtures f;
        return f;
    }
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    fs::path File(const std::string& name) const { return m_dir / (name + ".jpg"); }
    std::string Bytes(const std::string& name) const { return ReadFile(File(name)); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        std::ifstream in(m_dir / "manifest.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) names.push_back(line);
        return names;
    }
    ~Fixtures() {
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }

private:
    Fixtures() {
        std::string tmpl = (fs::temp_directory_path() / "qor_jpeg_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            m_error = "no temporary directory";
            return;
        }
        m_dir = tmpl;
        m_error = Run("python3 '" QOR_SOURCE_DIR "/tests/image/jpeg_fixtures.py' '" +
                          m_dir.string() + "' 2>&1",
                      &m_ok);
    }
    static std::string Run(const std::string& cmd, bool* ok) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        const int rc = p ? pclose(p) : -1;
        *ok = rc == 0;
        return *ok ? std::string()
                   : "the fixture script failed (" + std::to_string(rc) + "): " + out;
    }
    fs::path m_dir;
    bool m_ok = false;
    std::string m_error;
};

// djpeg's decode of a file as PNM: no pixels when it failed.
struct Reference {
    int width = 0;
    int height = 0;
    int components = 0;  // 3 for P6, 1 for P5
    std::string pixels;
};

Reference Djpeg(const fs::path& file, const std::string& switches) {
    const std::string cmd = "djpeg -pnm " + switches + " '" + file.string() + "' 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    Reference r;
    std::istringstream header(out);
    std::string magic;
    int maxval = 0;
    header >> magic >> r.width >> r.height >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255) return {};
    r.components = magic == "P6" ? 3 : 1;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;  // one blank
    const std::size_t size = static_cast<std::size_t>(r.width) * r.height * r.components;
    if (out.size() < start + size) return {};
    r.pixels = out.substr(start, size);
    return r;
}

// The frame's side of the status line: every text sent with wParam 1.
class StatusFrame : public platform::MessageTarget {
public:
    static constexpr platform::MsgId kStatusMessage = 0xC321;
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == kStatusMessage && msg.wParam == 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(reinterpret_cast<const char*>(msg.lParam));
        }
        return 0;
    }
    std::string Joined() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& t : m_texts) all += (all.empty() ? "" : "|") + t;
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// One way of setting the decoder up, and the djpeg switches that mean the same.
struct DecodeSetup {
    const char* name;
    int depth;
    int dct;
    int dither;
    bool smooth;
    bool twoPass;
    bool grey;
    const char* djpeg;
};

const DecodeSetup kSetups[] = {
    {"true colour", 24, 0, 0, false, false, false, ""},
    {"fast DCT, no smoothing", 24, 1, 0, true, false, false, "-dct fast -nosmooth"},
    {"float DCT", 24, 2, 0, false, false, false, "-dct float"},
    {"grey", 24, 0, 0, false, false, true, "-grayscale"},
    {"256 colours", 8, 0, 0, false, false, false, "-colors 256 -onepass -dither none"},
    {"256 ordered", 8, 0, 1, false, false, false, "-colors 256 -onepass -dither ordered"},
    {"256 Floyd-Steinberg", 8, 0, 2, false, false, false, "-colors 256 -onepass -dither fs"},
    {"256 two-pass", 8, 0, 2, false, true, false, "-colors 256 -dither fs"},
    {"256 two-pass, no dither, no smoothing", 8, 0, 0, true, true, false,
     "-colors 256 -dither none -nosmooth"},
    {"16 colours", 4, 0, 2, false, false, false, "-colors 16 -onepass -dither fs"},
    {"16 two-pass ordered", 4, 0, 1, false, true, false, "-colors 16 -dither ordered"},
    {"256 grey", 8, 0, 0, false, false, true, "-colors 256 -onepass -dither none -grayscale"},
    {"32-bit screen", 32, 0, 0, false, false, false, "-colors 256 -onepass -dither none"},
    {"16-bit screen, fast DCT", 16, 1, 2, false, false, false,
     "-colors 256 -onepass -dither fs -dct fast"},
};

struct Outcome {
    int result = -1;
    DibPtr dib;
    int handOvers = 0;
    std::string texts;
};

Outcome Decode(const std::string& bytes, std::size_t piece, const DecodeSetup& s) {
    platform::ScopedDisplayCaps screen({s.depth, false, 256});
    StatusFrame frame;
    FakeDecodeTarget target(bytes, piece);
    CImgDecodeJob job(&target);
    Outcome out;
    out.result = DecodeJpegImage(frame.Handle(), StatusFrame::kStatusMessage, job, s.dct, s.dither,
                                 !s.smooth, s.twoPass, s.grey);
    out.dib = job.m_dib;
    out.handOvers = target.m_handOvers;
    out.texts = frame.Joined();
    EXPECT_EQ(job.m_decoderState, nullptr);
    EXPECT_FALSE(job.m_partialDrawn);
    if (out.dib) {
        EXPECT_EQ(out.dib, target.m_dib) << "the job's bitmap is the one handed over";
    }
    return out;
}

// The first difference from the reference over the bitmap's part of the picture, or "".
std::string ComparePixels(const CQorDib& dib, const Reference& ref) {
    const int w = dib.Width(), h = dib.Height();
    if (w != std::min(ref.width, CQorDib::kMaxSide) || h != std::min(ref.height, CQorDib::kMaxSide))
        return "the bitmap is " + std::to_string(w) + " x " + std::to_string(h) + ", djpeg's " +
               std::to_string(ref.width) + " x " + std::to_string(ref.height);
    const DibRgb rgb = dib.ToRgb(false);
    int bad = 0;
    std::ostringstream err;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* want = reinterpret_cast<const std::uint8_t*>(ref.pixels.data()) +
                               (static_cast<std::size_t>(y) * ref.width + x) * ref.components;
            const std::uint8_t* got = rgb.rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            for (int c = 0; c < 3; ++c)
                if (got[c] != want[ref.components == 3 ? c : 0]) {
                    if (bad++ == 0)
                        err << "first difference at (" << x << ", " << y << "): got " << int(got[0])
                            << "," << int(got[1]) << "," << int(got[2]) << ", djpeg "
                            << int(want[0]) << "; ";
                    break;
                }
        }
    if (bad) err << bad << " pixels differ";
    return err.str();
}

struct FixtureCase {
    const char* name;
    int result;         // 0 or the library's code
    const char* texts;  // the status texts, "|" between them
    const char* why;
    // Where greyscale output ends otherwise: its result and texts.
    int greyResult = -1;
    const char* greyTexts = nullptr;
};

const char kEof[] = "Premature end of JPEG file";

const FixtureCase kCases[] = {
    {"base_420", 0, "", "baseline, 2x2 chroma"},
    {"base_444", 0, "", "baseline, no chroma subsampling"},
    {"base_422", 0, "", "baseline, 2x1 chroma, odd size"},
    {"tiny_1x1", 0, "", "one pixel"},
    {"odd_7x3", 0, "", "smaller than one block"},
    {"odd_5x203", 0, "", "narrow and tall, odd"},
    {"prog_420", 0, "", "progressive"},
    {"prog_444_odd", 0, "", "progressive, odd size"},
    {"grey", 0, "", "one component"},
    {"grey_prog", 0, "", "one component, progressive"},
    {"wide_3100", 0, "", "wider than a bitmap: the left 3000 columns"},
    {"tall_3100", 0, "", "taller than a bitmap: the top 3000 rows"},
    {"restart", 0, "", "a restart marker after every block row"},
    {"arith", 0, "", "arithmetic coding"},
    {"optimized_prog", 0, "", "optimised tables, progressive"},
    {"trailing_bytes", 0, "", "bytes behind the end are not read"},
    {"cut_base_half", 0, kEof, "cut in the pixels: the rows so far"},
    {"cut_prog_half", 0, kEof, "progressive, cut between scans"},
    {"cut_prog_first_scan", 0, kEof, "progressive, cut in the first scan"},
    {"cut_after_sos", 0, kEof, "cut right behind the scan header"},
    {"cut_in_header", JERR_NO_IMAGE, "Premature end of JPEG file|JPEG datastream contains no image",
     "cut in the tables"},
    {"cut_one_byte", JERR_NO_SOI,
     "Premature end of JPEG file|Not a JPEG file: starts with 0xff 0xff", "one byte"},
    {"empty", JERR_INPUT_EMPTY, "Empty input file", "no data at all"},
    {"cmyk", kJpegOutputColorSpaceCode, "BMP output must be grayscale or RGB",
     "CMYK cannot become a bitmap", JERR_CONVERSION_NOTIMPL,
     "Unsupported color conversion request"},
};

class JpegFixtureTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { platform::MessageBus::Instance().ResetForTests(); }
    void TearDown() override { platform::MessageBus::Instance().ResetForTests(); }
};

TEST_P(JpegFixtureTest, EveryFixtureAndSetupGivesDjpegsPixels) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    const std::size_t piece = GetParam();
    for (const FixtureCase& c : kCases) {
        const std::string bytes = fx.Bytes(c.name);
        for (const DecodeSetup& s : kSetups) {
            SCOPED_TRACE(std::string(c.name) + " (" + c.why + "), " + s.name + ", pieces of " +
                         (piece ? std::to_string(piece) : std::string("all")) + " bytes");
            const Outcome out = Decode(bytes, piece, s);
            const bool grey = s.grey && c.greyResult >= 0;
            const int result = grey ? c.greyResult : c.result;
            EXPECT_EQ(out.result, result);
            EXPECT_EQ(out.texts, grey ? c.greyTexts : c.texts);
            if (result != 0) {
                EXPECT_EQ(out.dib, nullptr) << "a failure drops the decoder's bitmap";
                continue;
            }
            ASSERT_NE(out.dib, nullptr);
            EXPECT_EQ(out.handOvers, 1);
            const Reference ref = Djpeg(fx.File(c.name), s.djpeg);
            ASSERT_FALSE(ref.pixels.empty()) << "djpeg " << s.djpeg << " decodes the file";
            EXPECT_EQ(out.dib->BitCount(), s.depth == 24 && ref.components == 3 ? 24 : 8);
            EXPECT_EQ(ComparePixels(*out.dib, ref), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, JpegFixtureTest, ::testing::Values(0, 1, 7), [](const auto& info) {
    return info.param ? "Pieces" + std::to_string(info.param) : std::string("Whole");
});

TEST(JpegFixtures, EveryFileTheScriptMakesHasARow) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    std::set<std::string> rows;
    for (const FixtureCase& c : kCases) rows.insert(c.name);
    const auto names = fx.Names();
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_TRUE(rows.count(n)) << n << " is made but not checked";
}

// The fixtures begin as JFIF files do, which is how the decode thread knows them (CMYK aside,
// which only a direct call reaches, and the shortest cuts).
TEST(JpegFixtures, TheFilesAreJfif) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    for (const FixtureCase& c : kCases) {
        const std::string b = fx.Bytes(c.name);
        if (b.size() < 100 || std::string(c.name) == "cmyk") continue;
        EXPECT_EQ(b.substr(0, 6), std::string("\xFF\xD8\xFF\xE0\x00\x10", 6)) << c.name;
    }
}

// While the data arrive, the bitmap is handed over once and every partial draw shows each row
// either as it ends up or black, the black rows below the decoded ones.
TEST(JpegDecoder, PartialDrawsShowTheRowsSoFarAndBlackBelow) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    platform::ScopedDisplayCaps screen({24, false, 256});
    FakeDecodeTarget target(fx.Bytes("base_444"), 7);
    std::vector<std::vector<std::string>> draws;
    target.m_onPartial = [&] {
        if (!target.m_dib) return;
        CQorDib::RowReader reader(*target.m_dib);
        std::vector<std::string> rows;
        for (int y = 0; y < target.m_dib->Height(); ++y)
            rows.emplace_back(reinterpret_cast<const char*>(reader.Row(y)), target.m_dib->Stride());
        draws.push_back(rows);
    };
    CImgDecodeJob job(&target);
    ASSERT_EQ(DecodeJpegImage(0, 0, job, 0, 0, true, false, false), 0);
    ASSERT_NE(job.m_dib, nullptr);
    EXPECT_EQ(target.m_handOvers, 1);
    ASSERT_GE(draws.size(), 2u) << "a 2.6 KB file read 1 KB at a time waits more than once";
    const CQorDib& dib = *job.m_dib;
    const std::string black(dib.Stride(), '\0');
    int previous = 0;
    bool someBetween = false;
    for (std::size_t d = 0; d < draws.size(); ++d) {
        SCOPED_TRACE("partial draw " + std::to_string(d));
        int decoded = 0;
        while (decoded < dib.Height() &&
               draws[d][decoded] ==
                   std::string(reinterpret_cast<const char*>(dib.GetRow(decoded)), dib.Stride()))
            ++decoded;
        for (int y = decoded; y < dib.Height(); ++y)
            EXPECT_EQ(draws[d][y], black) << "row " << y << " is neither decoded nor black";
        EXPECT_GE(decoded, previous) << "rows once shown stay";
        previous = decoded;
        if (decoded > 0 && decoded < dib.Height()) someBetween = true;
    }
    EXPECT_TRUE(someBetween) << "some draw showed decoded rows above black ones";
}

// Data that stop before their first byte arrives give the empty-input code.
TEST(JpegDecoder, AStopBeforeTheFirstByteIsAnEmptyInput) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    platform::MessageBus::Instance().ResetForTests();
    StatusFrame frame;
    FakeDecodeTarget target(fx.Bytes("base_420"), 1);
    target.m_onWait = [&] { target.Stop(); };
    CImgDecodeJob job(&target);
    EXPECT_EQ(
        DecodeJpegImage(frame.Handle(), StatusFrame::kStatusMessage, job, 0, 0, true, false, false),
        JERR_INPUT_EMPTY);
    EXPECT_EQ(job.m_dib, nullptr);
    EXPECT_EQ(target.m_handOvers, 0);
    EXPECT_EQ(frame.Joined(), "Empty input file");
}

// A decode that waits for data ends after the record's stop, at once when the stop wakes it and
// at its next 500 ms step when it does not; what it has decoded stays.
TEST(JpegDecoder, AStopWhileWaitingEndsTheDecode) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    const std::string bytes = fx.Bytes("base_444");
    for (bool wake : {true, false}) {
        SCOPED_TRACE(wake ? "woken by the stop" : "not woken");
        platform::MessageBus::Instance().ResetForTests();
        StatusFrame frame;
        FakeDecodeTarget target(bytes);
        target.Arrive(bytes.size() / 2);
        platform::Event waiting;
        target.m_onWait = [&] { waiting.Set(); };
        CImgDecodeJob job(&target);
        std::atomic<int> result{-1};
        platform::Event ended;
        std::thread t([&] {
            result = DecodeJpegImage(frame.Handle(), StatusFrame::kStatusMessage, job, 0, 0, true,
                                     false, false);
            ended.Set();
        });
        EXPECT_TRUE(waiting.Wait(kWaitMs))
            << "the decoder's wait for data within " << kWaitMs << " ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the wait itself
        const auto stopped = std::chrono::steady_clock::now();
        target.Stop(wake);
        const bool done = ended.Wait(kWaitMs);
        EXPECT_TRUE(done) << "the decode's end within " << kWaitMs << " ms of the stop";
        if (!done) target.Arrive(bytes.size());
        t.join();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - stopped)
                            .count();
        std::printf("  %s: ended %lld ms after the stop\n", wake ? "woken" : "not woken",
                    static_cast<long long>(ms));
        EXPECT_EQ(result, 0);
        ASSERT_NE(job.m_dib, nullptr);
        EXPECT_EQ(frame.Joined(), kEof);
    }
}

// The start of frame of a file rewritten to claim another size.
std::string WithSize(std::string bytes, int width, int height) {
    std::size_t sof = std::string::npos;
    for (const char* marker : {"\xFF\xC0", "\xFF\xC2"})
        if ((sof = bytes.find(marker, 2)) != std::string::npos) break;
    EXPECT_NE(sof, std::string::npos);
    if (sof == std::string::npos) return bytes;
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height & 0xFF);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

// A few kilobytes that claim 65500 x 65500 pixels never make the decoder allocate for all of
// them: a progressive file needs more than the library may use and fails with its text; a
// baseline file gets a bitmap and a row store of 3000 x 3000, and a stop ends its decode although
// the missing rows would take long to make from nothing.
TEST(JpegDecoder, HugeHeadersAreBoundedAndStoppable) {
    const Fixtures& fx = Fixtures::Get();
    ASSERT_TRUE(fx.Ok()) << fx.Error();
    platform::ScopedDisplayCaps screen({24, false, 256});
    {
        platform::MessageBus::Instance().ResetForTests();
        StatusFrame frame;
        FakeDecodeTarget target(WithSize(fx.Bytes("prog_420"), 65500, 65500));
        CImgDecodeJob job(&target);
        const int result = DecodeJpegImage(frame.Handle(), StatusFrame::kStatusMessage, job, 0, 0,
                                           true, false, false);
        // Its coefficients alone would take about 12 GB; the library may not spill to disk.
        EXPECT_EQ(result, JERR_NO_BACKING_STORE);
        EXPECT_EQ(job.m_dib, nullptr);
        EXPECT_EQ(frame.Joined(), "Backing store not supported");
    }
    {
        FakeDecodeTarget target(WithSize(fx.Bytes("base_420"), 65500, 65500), 7);
        target.m_onPartial = [&] {
            if (target.m_partialDraws == 2) target.Stop();
        };
        CImgDecodeJob job(&target);
        EXPECT_EQ(DecodeJpegImage(0, 0, job, 0, 0, true, false, false), 0);
        ASSERT_NE(job.m_dib, nullptr);
        EXPECT_EQ(job.m_dib->Width(), 3000);
        EXPECT_EQ(job.m_dib->Height(), 3000);
        // Without the stop the rows missing from the data would be made up to the last one.
        const std::uint8_t* last = job.m_dib->GetRow(2999);
        EXPECT_EQ(std::count(last, last + job.m_dib->Stride(), 0), job.m_dib->Stride())
            << "the stop ended the rows long before the bitmap's last one";
    }
}

// The add-on table as the library formats its codes: the texts where the program raises them.
TEST(JpegDecoder, AddOnTextsSitAtTheirCodes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    err.addon_message_table = JpegAddOnMessages();
    err.first_addon_message = kJpegFirstAddOnCode;
    err.last_addon_message = kJpegLastAddOnCode;
    struct Row {
        int code;
        int param;
        const char* text;
    };
    for (const Row& r :
         {Row{kJpegOutputColorSpaceCode, 0, "BMP output must be grayscale or RGB"},
          Row{kJpegTooManyColorsCode, 300, "Output file format cannot handle 300 colormap entries"},
          Row{1001, 0, "Unsupported BMP colormap format"},
          Row{1024, 0, "Unsupported output file format"}, Row{JWRN_JPEG_EOF, 0, kEof},
          Row{JERR_INPUT_EMPTY, 0, "Empty input file"}}) {
        char text[JMSG_LENGTH_MAX];
        err.msg_code = r.code;
        err.msg_parm.i[0] = r.param;
        (*err.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
        EXPECT_STREQ(text, r.text) << "code " << r.code;
    }
    EXPECT_EQ(JpegAddOnMessages()[0], nullptr);
    EXPECT_EQ(JpegAddOnMessages()[kJpegLastAddOnCode - kJpegFirstAddOnCode], nullptr);
}

}  // namespace
