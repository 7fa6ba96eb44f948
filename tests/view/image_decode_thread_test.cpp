// The image decode thread against a fake record and a fake frame on a bus whose UI thread is the
// test's: the dispatch by content kind, exactly one completion sent before the done event, a
// record whose destructor has begun before the thread runs, and a decoder stopped while it waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/registered_messages.h"
#include "image/gif_decoder.h"
#include "image/qor_dib.h"
#include "net/content_kind.h"
#include "platform/message_bus.h"
#include "tests/support/fake_decode_target.h"
#include "view/image_decode_thread.h"

namespace {

constexpr int kWaitMs = 20000;  // bounds every wait; only a hang reaches it

void Word(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

int LiteralPixel(int x, int y) {
    return (x * 7 + y * 13) & 0xFF;
}

// An image descriptor at (left, top) and its data: 9-bit literal codes (a clear code before the
// table would need wider ones), in sub-blocks of 255 bytes. Pixel (x, y) of the image is
// LiteralPixel(x + shift, y).
std::string LiteralImage(int left, int top, int w, int h, int shift = 0) {
    std::string out = ",";
    Word(out, left);
    Word(out, top);
    Word(out, w);
    Word(out, h);
    out += '\0';
    out += '\x08';
    std::string lzw;
    unsigned long long acc = 0;
    int bits = 0;
    auto code = [&](unsigned c) {
        acc |= static_cast<unsigned long long>(c) << bits;
        bits += 9;
        while (bits >= 8) {
            lzw += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    int sinceClear = 0;
    code(256);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (sinceClear == 250) {
                code(256);
                sinceClear = 0;
            }
            code(LiteralPixel(x + shift, y));
            ++sinceClear;
        }
    code(257);
    if (bits) lzw += static_cast<char>(acc & 0xFF);
    for (std::size_t i = 0; i < lzw.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, lzw.size() - i);
        out += static_cast<char>(n);
        out += lzw.substr(i, n);
    }
    out += '\0';
    return out;
}

// The header of a w x h GIF with a 256-colour table.
std::string GifHeader(int w, int h) {
    std::string out = "GIF89a";
    Word(out, w);
    Word(out, h);
    out += static_cast<char>(0xF7);
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        out += static_cast<char>(i);
        out += static_cast<char>(255 - i);
        out += static_cast<char>(i ^ 0x55);
    }
    return out;
}

std::string LiteralGif(int w, int h) {
    return GifHeader(w, h) + LiteralImage(0, 0, w, h) + ";";
}

class FakeFrame : public platform::MessageTarget {
public:
    struct Completion {
        platform::WParam wParam;
        int result;
        bool jobLive;
        bool stateLeft;  // the decoder's work block still named by the job
        bool doneAlreadySet;
        bool onUiThread;
        DibPtr dib;
        int ended;
    };
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id != WM_QOR_IMGCONVERTED) return 0;
        auto* job = reinterpret_cast<CImgDecodeJob*>(msg.lParam);
        Completion c{};
        c.wParam = msg.wParam;
        c.jobLive = platform::TagCheck(job);
        if (c.jobLive) {
            c.result = job->m_result;
            c.stateLeft = job->m_decoderState != nullptr;
            c.dib = job->m_dib;
            auto* target = static_cast<FakeDecodeTarget*>(job->m_record);
            c.doneAlreadySet = target->DoneEvent().IsSet();
            c.ended = target->m_ended;
        }
        c.onUiThread = platform::MessageBus::Instance().IsUiThread();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_completions.push_back(c);
        return 0;
    }
    std::vector<Completion> Completions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_completions;
    }

private:
    std::mutex m_mutex;
    std::vector<Completion> m_completions;
};

class ImageDecodeThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        platform::MessageBus::Instance().BindUiThread({});
        RegisterQorMessages();
        m_frame = std::make_unique<FakeFrame>();
    }
    void TearDown() override {
        m_frame.reset();
        platform::MessageBus::Instance().ResetForTests();
    }

    // What the record side does to start a decode: done event cleared, a job, the thread.
    std::thread Start(FakeDecodeTarget& target) {
        target.DoneEvent().Reset();
        auto* job = new CImgDecodeJob(&target);
        job->m_frame = m_frame->Handle();
        return std::thread(ImageDecodeThreadProc, job);
    }
    // The UI thread's wait for the done event, serving the decoder's Send meanwhile.
    void Finish(FakeDecodeTarget& target, std::thread& thread, const char* what) {
        const bool done = platform::UiWait(target.DoneEvent(), kWaitMs);
        EXPECT_TRUE(done) << "the done event after " << what << " within " << kWaitMs << " ms";
        if (!done) target.Stop();
        thread.join();
    }

    std::unique_ptr<FakeFrame> m_frame;
};

TEST_F(ImageDecodeThreadTest, DispatchesByKindAndCompletesOnce) {
    struct Row {
        const char* what;
        std::string data;
        int kind;
        int result;
        bool bitmap;
    };
    const std::string gif = LiteralGif(5, 3);
    std::string gif87 = gif;
    gif87[4] = '7';
    const std::string pad(40, 'x');
    const Row rows[] = {
        {"GIF89a", gif, CONTENT_GIF89A, 0, true},
        {"GIF87a", gif87, CONTENT_GIF87A, 0, true},
        {"a Windows bitmap", "BM" + pad, -2, 9002, false},
        {"JPEG, not decoded yet", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + pad,
         CONTENT_JPEG, 9002, false},
        {"PNG, not decoded yet", std::string("\x89PNG\r\n\x1a\n", 8) + pad, CONTENT_PNG, 9002,
         false},
        {"XBM, not decoded yet", "#define x_width 8\n" + pad, CONTENT_XBM, 9002, false},
        {"a GIF of an unknown version", "GIF88a" + pad, CONTENT_UNKNOWN, 9002, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FakeDecodeTarget target(r.data);
        const std::size_t before = m_frame->Completions().size();
        std::thread t = Start(target);
        Finish(target, t, r.what);
        const auto all = m_frame->Completions();
        ASSERT_EQ(all.size(), before + 1) << "exactly one completion";
        const FakeFrame::Completion& c = all.back();
        EXPECT_EQ(c.wParam, 0u);
        EXPECT_TRUE(c.jobLive);
        EXPECT_FALSE(c.doneAlreadySet) << "the completion comes before the done event";
        EXPECT_TRUE(c.onUiThread);
        EXPECT_EQ(c.ended, 1) << "the record heard of the end before the completion";
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(c.dib != nullptr, r.bitmap);
        if (r.kind != -2) {
            EXPECT_EQ(target.m_kind, r.kind);
        }
        EXPECT_EQ(target.m_handOvers, r.bitmap ? 1 : 0);
    }
}

// Whatever a decoder throws, the thread still completes once and sets the done event.
TEST_F(ImageDecodeThreadTest, AThrowingDecodeStillCompletes) {
    FakeDecodeTarget target(LiteralGif(4, 4));
    target.m_throwOnHandOver = true;
    std::thread t = Start(target);
    Finish(target, t, "a decode that threw");
    const auto all = m_frame->Completions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].result, 9008);
    EXPECT_FALSE(all[0].stateLeft);
    EXPECT_EQ(target.m_ended, 1);
}

TEST_F(ImageDecodeThreadTest, DecoderTableNamesOnlyGifForNow) {
    for (int kind = -1; kind <= 12; ++kind) {
        const bool gif = kind == CONTENT_GIF87A || kind == CONTENT_GIF89A;
        EXPECT_EQ(ImageDecoderForKind(kind) == &DecodeGifImage, gif) << "kind " << kind;
        if (!gif) {
            EXPECT_EQ(ImageDecoderForKind(kind), nullptr) << "kind " << kind;
        }
    }
}

TEST_F(ImageDecodeThreadTest, RecordDestroyedBeforeTheThreadRunsEndsAtOnce) {
    FakeDecodeTarget target(LiteralGif(4, 4));
    target.m_valid = false;  // its destructor has begun and waits for the done event
    std::thread t = Start(target);
    Finish(target, t, "a record already going");
    EXPECT_TRUE(m_frame->Completions().empty()) << "no message for a record that goes";
    EXPECT_EQ(target.m_kind, -1) << "nothing was decoded";
    EXPECT_EQ(target.m_ended, 0);
    EXPECT_EQ(target.m_handOvers, 0);
}

// A decoder that waits for data ends once the record stops it: at once when the data event is
// set, and at its next 500 ms step when it is not (the wake-up lost). Before its bitmap exists
// that is the end of the data (9002), after it the decode keeps what it has (0).
TEST_F(ImageDecodeThreadTest, WaitingDecoderEndsAfterTheStop) {
    const std::string gif = LiteralGif(64, 64);
    struct Row {
        const char* what;
        std::size_t arrived;
        bool setEvent;
        int result;
    };
    for (const Row& r : {Row{"stopped in the header, woken", 30, true, 9002},
                         Row{"stopped in the header, not woken", 30, false, 9002},
                         Row{"stopped in the pixels, woken", 1500, true, 0},
                         Row{"stopped in the pixels, not woken", 1500, false, 0}}) {
        SCOPED_TRACE(r.what);
        FakeDecodeTarget target(gif);
        target.Arrive(r.arrived);
        platform::Event waiting;
        target.m_onWait = [&] { waiting.Set(); };
        std::thread t = Start(target);
        const bool waits = platform::UiWait(waiting, kWaitMs);
        EXPECT_TRUE(waits) << "the decoder's first wait for data within " << kWaitMs << " ms";
        // Asked for just before the wait; give the decoder time to be in it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto stopped = std::chrono::steady_clock::now();
        target.Stop(r.setEvent);
        Finish(target, t, "the stop");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - stopped)
                            .count();
        std::printf("  %s: ended %lld ms after the stop\n", r.what, static_cast<long long>(ms));
        const auto all = m_frame->Completions();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].result, r.result);
        EXPECT_EQ(all[0].dib != nullptr, r.result == 0);
        m_frame = std::make_unique<FakeFrame>();
    }
}

// Data that arrive from another thread while the decoder reads give the same picture as data
// that were all there.
TEST_F(ImageDecodeThreadTest, DataArrivingWhileDecodingGiveTheWholePicture) {
    const int w = 97, h = 61;
    const std::string gif = LiteralGif(w, h);
    FakeDecodeTarget target(gif);
    target.Arrive(21);
    std::thread t = Start(target);
    std::thread feeder([&] {
        for (std::size_t n = 21; n < gif.size(); n += 37) {
            target.Arrive(n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        target.Arrive(gif.size());
    });
    Finish(target, t, "the whole data");
    feeder.join();
    const auto all = m_frame->Completions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].result, 0);
    ASSERT_NE(all[0].dib, nullptr);
    const CQorDib& dib = *all[0].dib;
    ASSERT_EQ(dib.Width(), w);
    ASSERT_EQ(dib.Height(), h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dib.GetRow(y)[x] != LiteralPixel(x, y)) ++bad;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(target.m_redraws, 1);
}

// A later image whose bytes come only after the first image has ended is still found: the search
// for it waits for data as every read does.
TEST_F(ImageDecodeThreadTest, LaterImageArrivingAfterTheFirstEndedIsDrawn) {
    const int w = 40, h = 30;
    std::string first = GifHeader(w, h) + LiteralImage(0, 0, w, h);
    // A comment behind the first image ends it at a multiple of the decoder's 512-byte input
    // window, so its last window fills without a byte of the second image: the decoder's first
    // wait for data is the search for the next image.
    std::size_t pad = (512 - first.size() % 512) % 512;
    if (pad < 8) pad += 512;
    std::string comment = "!\xFE";
    for (std::size_t left = pad - 3; left > 0;) {
        std::size_t n = std::min<std::size_t>(left - 1, 200);
        if (left - n - 1 == 1) --n;  // no single byte left over: it would read as a terminator
        comment += static_cast<char>(n);
        comment += std::string(n, 'c');
        left -= n + 1;
    }
    comment += '\0';
    first += comment;
    ASSERT_EQ(first.size() % 512, 0u);
    const std::string gif = first + LiteralImage(5, 6, 8, 4, 3) + ";";
    FakeDecodeTarget target(gif);
    target.Arrive(first.size());
    platform::Event waiting;
    target.m_onWait = [&] { waiting.Set(); };
    std::thread t = Start(target);
    EXPECT_TRUE(platform::UiWait(waiting, kWaitMs))
        << "the decoder's wait behind the first image within " << kWaitMs << " ms";
    target.Arrive(gif.size());
    Finish(target, t, "the rest of the data");
    const auto all = m_frame->Completions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].result, 0);
    ASSERT_NE(all[0].dib, nullptr);
    const CQorDib& dib = *all[0].dib;
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool second = x >= 5 && x < 13 && y >= 6 && y < 10;
            const int want = second ? LiteralPixel(x - 5 + 3, y - 6) : LiteralPixel(x, y);
            if (dib.GetRow(y)[x] != want) ++bad;
        }
    EXPECT_EQ(bad, 0) << "pixels that are not the composite of both images";
}

}  // namespace
