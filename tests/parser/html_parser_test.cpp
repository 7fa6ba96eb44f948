// The parser object and its thread: the event protocol with the loader, the view and the layout
// thread, the waits for arriving text, the look-ahead search and the streaming of words.
#include "parser/html_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser_test_access.h"
#include "platform/message_bus.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

using Clock = std::chrono::steady_clock;

namespace {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

long ElapsedMs(Clock::time_point since) {
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class FakeLayout : public ILayoutControl {
public:
    void RequestStop() override { ++m_stops; }
    bool WaitIdle(int timeoutMs) override { return m_idle.Wait(timeoutMs); }
    void RequestPass() override { ++m_passes; }

    std::atomic<int> m_stops{0};
    std::atomic<int> m_passes{0};
    platform::Event m_idle{true};
};

class FakeView : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_DESTROYCHILDS) ++m_destroyChilds;
        if (msg.id == WM_QOR_QORPARSED) ++m_parsed;
        return 0;
    }
    std::atomic<int> m_destroyChilds{0};
    std::atomic<int> m_parsed{0};
};

class FakeHost : public IParserHost {
public:
    CElementPool& ElementPool() override { return m_pool; }
    void RewindElements() override {
        ++m_rewinds;
        if (m_onRewind) m_onRewind();
        m_pool.RewindElements();
    }
    platform::TargetHandle FrameHandle() const override {
        if (m_onFrameHandle) m_onFrameHandle();
        return 0;
    }
    CParaStyleTable& ParaStyles() override { return m_para; }
    CFontStyleTable& FontStyles() override { return m_font; }
    platform::TargetHandle ViewHandle() const override { return m_view; }
    bool IsPrinting() const override { return m_printing.load(); }
    bool IsPlainText() const override { return false; }
    bool IsSourceMode() const override { return false; }
    ILayoutControl* LayoutControl() override { return &m_layout; }

    CElementPool m_pool;
    CParaStyleTable m_para;
    CFontStyleTable m_font;
    FakeLayout m_layout;
    std::atomic<bool> m_printing{false};
    std::atomic<int> m_rewinds{0};
    platform::TargetHandle m_view = 0;
    // Run on the parsing thread as the parse begins a document (RewindElements) and each time
    // it reports progress (FrameHandle, also at its end): tests put an arrival of data there.
    std::function<void()> m_onRewind;
    std::function<void()> m_onFrameHandle;
};

// A buffer holding text, of which the first `published` bytes are handed to the parser; the rest
// is there (and published in the buffer) but must never be read before it is announced.
ReceiveBufferPtr MakeBuffer(const std::string& text) {
    auto buffer = std::make_shared<CReceiveBuffer>(text.size());
    std::memcpy(buffer->WritableTail(), text.data(), text.size());
    buffer->Publish(text.size());
    return buffer;
}

struct ElementDump {
    std::string text;
    int width;
    int height;
    std::uint32_t flags;
    int clearKind;
    bool operator==(const ElementDump&) const = default;
};

std::vector<ElementDump> Dump(CElementPool& pool) {
    std::vector<ElementDump> out;
    int n = pool.UsedCount();
    for (POSITION pos = pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
        CLayoutElement* e = CElementPool::ElementAt(pos);
        out.push_back({e->m_props.m_text.str(), e->m_width, e->m_height, e->m_props.m_flags,
                       e->m_props.m_clear.m_kind});
    }
    return out;
}

std::vector<std::string> Texts(CElementPool& pool) {
    std::vector<std::string> out;
    for (const ElementDump& d : Dump(pool)) out.push_back(d.text);
    return out;
}

class HtmlParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_parser_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_iniPath = (m_dir / "qornet.INI").string();
        SetProfilePathForTests(m_iniPath);
        m_host = std::make_unique<FakeHost>();
    }
    void TearDown() override {
        m_parser.reset();
        m_host.reset();
        platform::MessageBus::Instance().ResetForTests();
        // The settings this test wrote must not reach the tests that run after it in the same
        // process: they see an empty profile, as a fresh run does.
        SetProfilePathForTests((m_dir / "absent" / "qornet.INI").string());
        std::filesystem::remove_all(m_dir);
    }
    CHtmlParser& MakeParser() {
        m_parser = std::make_unique<CHtmlParser>(m_host.get());
        m_parser->SetMeasure(&m_fonts);
        return *m_parser;
    }
    // The n-th parse has ended.
    bool WaitParses(int n, int timeoutMs = 3000) {
        return WaitUntil(
            [&] {
                return m_parser->ParseCount() == n && m_parser->IdleEvent().IsSet() &&
                       !m_parser->IsParsing();
            },
            timeoutMs);
    }
    // The parser is waiting for data (it asks for a layout pass when it begins to wait).
    bool WaitForDataWait(int passesBefore) {
        return WaitUntil([&] { return m_host->m_layout.m_passes.load() > passesBefore; });
    }
    // Feeds text in pieces ending at the given offsets, as the loader does while it receives,
    // letting the parse catch up and wait after every piece but the last.
    void Feed(const std::string& text, const std::vector<std::size_t>& cuts) {
        auto buffer = std::make_shared<CReceiveBuffer>(text.size());
        std::size_t published = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const std::size_t end = cuts[i];
            std::memcpy(buffer->WritableTail(), text.data() + published, end - published);
            buffer->Publish(end - published);
            published = end;
            const int passes = m_host->m_layout.m_passes.load();
            if (i == 0) {
                m_parser->StoreData(buffer, published, long(text.size()));
                m_parser->Restart();
            } else {
                m_parser->SetData(buffer, published, long(text.size()));
            }
            if (published < text.size()) {
                ASSERT_TRUE(WaitForDataWait(passes));
            }
        }
    }

    std::filesystem::path m_dir;
    std::string m_iniPath;
    FixedWidthFontService m_fonts;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<CHtmlParser> m_parser;
};

TEST_F(HtmlParserTest, HeaderCountingIsReadFromTheSettings) {
    EXPECT_FALSE(MakeParser().HeadingNumbering());
    m_parser.reset();
    std::ofstream(m_iniPath, std::ios::binary) << "[Settings]\r\nHeaderCounting=1\r\n";
    SetProfilePathForTests(m_iniPath);
    EXPECT_TRUE(MakeParser().HeadingNumbering());
}

TEST_F(HtmlParserTest, WordsBecomeMeasuredElementsWithTheDefaultStyle) {
    CHtmlParser& p = MakeParser();
    const std::string text = "Hello <html>bold</html> world  and\tmore\r\nlines end";
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitParses(1));

    const std::vector<std::string> expected = {"Hello ", "bold ", "world ", "and ", "more ",
                                               "lines ", "end",   "",       ""};
    EXPECT_EQ(Texts(m_host->m_pool), expected);
    CFontStyle* standard = m_host->m_font.FindById(kStyleStandard);
    ASSERT_NE(standard, nullptr);
    auto metrics = m_fonts.GetMetrics(standard->LogFont());
    std::vector<ElementDump> dump = Dump(m_host->m_pool);
    ASSERT_EQ(dump.size(), expected.size());
    for (std::size_t i = 0; i + 2 < dump.size(); ++i) {
        SCOPED_TRACE(dump[i].text);
        EXPECT_EQ(dump[i].width, TextWidth(*metrics, dump[i].text));
        EXPECT_GT(dump[i].width, 0);
        EXPECT_EQ(dump[i].height, metrics->height);
    }
    // The document ends with a closed paragraph end that clears both margins.
    EXPECT_TRUE(dump[7].flags & kElemParagraphEnd);
    EXPECT_EQ(dump[7].clearKind, CClearSpec::kAll);
    EXPECT_EQ(dump[7].width, 0);
    // The layout pass was stopped before the pool was rewound.
    EXPECT_GE(m_host->m_layout.m_stops.load(), 1);
    EXPECT_EQ(m_host->m_rewinds.load(), 1);
}

TEST_F(HtmlParserTest, OverlongWordGoesOnInAnElementOfItsOwn) {
    CHtmlParser& p = MakeParser();
    const std::string text = std::string(300, 'x') + " y";
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitParses(1));
    std::vector<ElementDump> dump = Dump(m_host->m_pool);
    ASSERT_GE(dump.size(), 3u);
    EXPECT_EQ(dump[0].text, std::string(254, 'x'));
    EXPECT_EQ(dump[1].text, std::string(46, 'x') + " ");
    EXPECT_TRUE(dump[1].flags & kElemLineBreak);
    EXPECT_EQ(dump[2].text, "y");
}

TEST_F(HtmlParserTest, WordsFedInPiecesGiveTheSameElementsAsOnePiece) {
    const std::string text =
        "The <i>quick</i> brown fox<img src=\"a b.gif\"> jumps  over\nthe lazy dog";
    std::vector<std::vector<std::size_t>> feeds = {
        {text.size()},
        {5, 30, text.size()},               // inside two tags
        {2, text.size() - 2, text.size()},  // inside the first and the last word
        {text.size() - 1, text.size()},     // all but the very last byte
    };
    std::vector<ElementDump> reference;
    for (const auto& cuts : feeds) {
        SCOPED_TRACE(cuts.size());
        m_host = std::make_unique<FakeHost>();
        MakeParser();
        Feed(text, cuts);
        ASSERT_TRUE(WaitParses(1));
        std::vector<ElementDump> dump = Dump(m_host->m_pool);
        if (reference.empty()) {
            reference = dump;
            // The I tag's flush closes the element after "The " empty; the picture is an
            // element without text after "fox ".
            ASSERT_EQ(
                Texts(m_host->m_pool),
                (std::vector<std::string>{"The ", "", "quick ", "brown ", "fox ", "", "jumps ",
                                          "over ", "the ", "lazy ", "dog", "", ""}));
        } else {
            EXPECT_EQ(dump, reference);
        }
        m_parser.reset();
    }
}

TEST_F(HtmlParserTest, OneParsePerLoadWhileDataArrive) {
    CHtmlParser& p = MakeParser();
    std::string text;
    for (int i = 0; i < 100; ++i) text += "word" + std::to_string(i) + " ";
    auto buffer = std::make_shared<CReceiveBuffer>(text.size());
    const std::size_t step = text.size() / 100;
    std::size_t published = 0;
    auto publishTo = [&](std::size_t end) {
        std::memcpy(buffer->WritableTail(), text.data() + published, end - published);
        buffer->Publish(end - published);
        published = end;
    };
    publishTo(step);
    p.StoreData(buffer, published, long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitUntil([&] { return p.IsParsing(); }));
    for (int i = 2; i <= 100; ++i) {
        publishTo(i == 100 ? text.size() : step * std::size_t(i));
        p.SetData(buffer, published, long(text.size()));
    }
    // The delivery repeats what has been fed already.
    p.SetData(buffer, published, long(text.size()));
    ASSERT_TRUE(WaitParses(1));
    p.SetData(buffer, published, long(text.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.ParseCount(), 1);
    EXPECT_EQ(m_host->m_rewinds.load(), 1);
    std::vector<std::string> texts = Texts(m_host->m_pool);
    // The end of the document flushes the (empty) word before it ends the paragraph.
    ASSERT_EQ(texts.size(), 103u);
    EXPECT_EQ(texts[0], "word0 ");
    EXPECT_EQ(texts[99], "word99 ");

    // New data after the parse has ended are parsed; a Restart always parses again.
    p.Restart();
    ASSERT_TRUE(WaitParses(2));
    EXPECT_EQ(Texts(m_host->m_pool), texts);
}

TEST_F(HtmlParserTest, SizeZeroEndsTheParseWithoutAnotherOne) {
    CHtmlParser& p = MakeParser();
    const std::string text = "one two three four";
    const int passes = m_host->m_layout.m_passes.load();
    // The reading keeps three bytes of look-ahead: of 11 bytes it reads the first 8.
    p.StoreData(MakeBuffer(text), 11, long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitForDataWait(passes));
    ASSERT_TRUE(p.IsParsing());
    const auto t0 = Clock::now();
    p.SetData(nullptr, 0, 0);
    ASSERT_TRUE(WaitParses(1, 2000));
    EXPECT_LT(ElapsedMs(t0), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.ParseCount(), 1);
    // What had arrived stays, and nothing past it was read.
    EXPECT_EQ(Texts(m_host->m_pool), (std::vector<std::string>{"one ", "two ", "", "", ""}));

    // The thread is back at waiting for start.
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitParses(2));
    EXPECT_EQ(Texts(m_host->m_pool).size(), 6u);
}

TEST_F(HtmlParserTest, TextStoredWhereTheRunningParseDoesNotLookIsParsedAfterAll) {
    // The loader feeds the view while a parse of what it had before runs; the feed then asks for
    // no parse of its own. Each case puts the arrival at one such point of the running parse, on
    // its own thread, so the interleaving is the same on every run.
    struct Case {
        const char* name;
        std::size_t firstBytes;  // what the parse has when it begins (0: an empty document)
        bool atEnd;              // the rest arrives as the parse ends, else as it begins
    };
    const std::vector<Case> cases = {
        // A new document's load: the view restarts the parse on no text, and the whole (short)
        // body arrives while that parse begins its document.
        {"while the parse of the empty document begins", 0, false},
        {"while the parse of a first piece begins", 6, false},
        // The parse has read all it had and closes the document when the rest arrives.
        {"as the parse ends at the end of a first piece", 11, true},
    };
    const std::string text = "first words and the rest";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = std::make_unique<FakeHost>();
        CHtmlParser& p = MakeParser();
        auto buffer = MakeBuffer(text);
        std::atomic<bool> fed{false};
        auto arrive = [&] {
            if (fed.exchange(true)) return;
            p.SetData(buffer, text.size(), long(text.size()));
        };
        if (c.atEnd) {
            m_host->m_onFrameHandle = [&] {
                if (p.Position() >= c.firstBytes) arrive();
            };
        } else {
            m_host->m_onRewind = arrive;
        }
        if (c.firstBytes == 0)
            p.StoreData(nullptr, 0, 0);
        else
            p.StoreData(buffer, c.firstBytes, long(c.firstBytes));
        p.Restart();
        const std::vector<std::string> expected = {"first ", "words ", "and ", "the ",
                                                   "rest",   "",       ""};
        const bool shown = WaitUntil(
            [&] {
                return fed.load() && p.IdleEvent().IsSet() && !p.IsParsing() &&
                       Texts(m_host->m_pool) == expected;
            },
            10000);
        EXPECT_TRUE(shown) << "arrived " << fed.load() << ", parses " << p.ParseCount()
                           << ", elements " << Texts(m_host->m_pool).size();
        m_parser.reset();
    }
}

TEST_F(HtmlParserTest, RestartWhilePrintingDoesNothing) {
    CHtmlParser& p = MakeParser();
    const std::string text = "printed text";
    m_host->m_printing = true;
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(p.ParseCount(), 0);
    EXPECT_TRUE(p.IdleEvent().IsSet());

    // Printing parses on the caller's thread; the layout is neither stopped nor asked for.
    ASSERT_TRUE(p.Suspend(2000));
    EXPECT_EQ(p.Parse(), 1);
    EXPECT_EQ(m_host->m_layout.m_stops.load(), 0);
    EXPECT_EQ(m_host->m_layout.m_passes.load(), 0);
    EXPECT_EQ(Texts(m_host->m_pool), (std::vector<std::string>{"printed ", "text", "", ""}));
    p.Resume();

    m_host->m_printing = false;
    p.Restart();
    ASSERT_TRUE(WaitParses(2));
}

TEST_F(HtmlParserTest, StopDuringADataWaitEndsTheParseWithinAWaitStep) {
    struct Case {
        const char* name;
        std::function<void(CHtmlParser&)> stop;
        long boundMs;
        int parsesAfter;  // a restart begins the next parse at once
    };
    const std::vector<Case> cases = {
        // The close of the view wakes the wait.
        {"close", [](CHtmlParser& p) { EXPECT_TRUE(p.Close(2000)); }, 300, 1},
        {"stop and wait", [](CHtmlParser& p) { EXPECT_TRUE(p.StopAndWaitIdle(2000)); }, 300, 1},
        // A bare stop request is seen between two steps of the wait.
        {"stop only", [](CHtmlParser& p) { CHtmlParserTestAccess::SetStopOnly(p); },
         CHtmlParser::kWaitStepMs + 300, 1},
        {"restart", [](CHtmlParser& p) { p.Restart(); }, 300, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = std::make_unique<FakeHost>();
        CHtmlParser& p = MakeParser();
        const std::string text = "alpha beta gamma";
        const int passes = m_host->m_layout.m_passes.load();
        p.StoreData(MakeBuffer(text), 6, long(text.size()));
        p.Restart();
        ASSERT_TRUE(WaitForDataWait(passes));
        const auto t0 = Clock::now();
        c.stop(p);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return p.ParseCount() == c.parsesAfter && (c.parsesAfter > 1 || !p.IsParsing());
            },
            2000));
        EXPECT_LT(ElapsedMs(t0), c.boundMs);
        m_parser.reset();
    }
}

TEST_F(HtmlParserTest, AfterTheCloseNoParseBegins) {
    // The view's close waits while the UI thread goes on serving events, so a loader may still
    // feed the parser then: nothing it feeds may begin a parse the close would wait for.
    struct Case {
        const char* name;
        std::function<void(CHtmlParser&)> after;
    };
    const std::string text = "alpha beta gamma";
    const std::vector<Case> cases = {
        {"data arrive",
         [&](CHtmlParser& p) { p.SetData(MakeBuffer(text), text.size(), long(text.size())); }},
        {"stored and restarted",
         [&](CHtmlParser& p) {
             p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
             p.Restart();
         }},
        {"the load is stopped", [&](CHtmlParser& p) { p.SetData(MakeBuffer(text), 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = std::make_unique<FakeHost>();
        CHtmlParser& p = MakeParser();
        const int passes = m_host->m_layout.m_passes.load();
        p.StoreData(MakeBuffer(text), 6, long(text.size()));
        p.Restart();
        ASSERT_TRUE(WaitForDataWait(passes));
        ASSERT_TRUE(p.Close(2000));
        c.after(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(p.ParseCount(), 1);
        EXPECT_FALSE(p.IsParsing());
        EXPECT_TRUE(p.IdleEvent().IsSet());
        m_parser.reset();
    }
}

TEST_F(HtmlParserTest, DestroyingTheParserJoinsItsThreadPromptly) {
    struct Case {
        const char* name;
        std::function<void(CHtmlParser&, FakeHost&)> prepare;
    };
    const std::vector<Case> cases = {
        {"idle", [](CHtmlParser&, FakeHost&) {}},
        {"waiting for data",
         [](CHtmlParser& p, FakeHost& h) {
             const int passes = h.m_layout.m_passes.load();
             p.StoreData(MakeBuffer("abc def ghi"), 4, 11);
             p.Restart();
             ASSERT_TRUE(WaitUntil([&] { return h.m_layout.m_passes.load() > passes; }));
         }},
        {"paused with a start pending",
         [](CHtmlParser& p, FakeHost&) {
             ASSERT_TRUE(p.Suspend(2000));
             p.StoreData(MakeBuffer("abc"), 3, 3);
             p.Restart();
             ASSERT_TRUE(CHtmlParserTestAccess::WaitParked(p, 2000));
         }},
        {"waiting for the layout's idle",
         [](CHtmlParser& p, FakeHost& h) {
             h.m_layout.m_idle.Reset();
             p.StoreData(MakeBuffer("abc"), 3, 3);
             p.Restart();
             ASSERT_TRUE(WaitUntil([&] { return h.m_layout.m_stops.load() > 0; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = std::make_unique<FakeHost>();
        CHtmlParser& p = MakeParser();
        c.prepare(p, *m_host);
        const auto t0 = Clock::now();
        m_parser.reset();
        EXPECT_LT(ElapsedMs(t0), CHtmlParser::kWaitStepMs + 300);
    }
}

TEST_F(HtmlParserTest, PauseHoldsTheWorkerUntilResume) {
    CHtmlParser& p = MakeParser();
    const std::string text = "held words";
    ASSERT_TRUE(p.Suspend(2000));
    EXPECT_TRUE(p.IsPaused());
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    ASSERT_TRUE(CHtmlParserTestAccess::WaitParked(p, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.ParseCount(), 0);
    p.Resume();
    ASSERT_TRUE(WaitParses(1));
    EXPECT_EQ(Texts(m_host->m_pool), (std::vector<std::string>{"held ", "words", "", ""}));

    // A suspend during a parse stops it and waits until the thread is idle; data fed while
    // suspended start nothing until the resume.
    const std::string longer = "first second third";
    const int passes = m_host->m_layout.m_passes.load();
    auto buffer = MakeBuffer(longer);
    p.StoreData(buffer, 6, long(longer.size()));
    p.Restart();
    ASSERT_TRUE(WaitForDataWait(passes));
    ASSERT_TRUE(p.Suspend(2000));
    EXPECT_TRUE(p.IdleEvent().IsSet());
    EXPECT_FALSE(p.IsParsing());
    const int count = p.ParseCount();
    p.Restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.ParseCount(), count);
    p.SetData(buffer, longer.size(), long(longer.size()));
    p.Resume();
    ASSERT_TRUE(WaitParses(count + 1));
    EXPECT_EQ(Texts(m_host->m_pool),
              (std::vector<std::string>{"first ", "second ", "third", "", ""}));
}

TEST_F(HtmlParserTest, SendFromTheParserWhileTheUiThreadWaitsForItsIdle) {
    platform::MessageBus::Instance().BindUiThread({});
    FakeView view;
    m_host->m_view = view.Handle();
    CHtmlParser& p = MakeParser();
    const std::string text = "sent while waiting";
    p.StoreData(MakeBuffer(text), text.size(), long(text.size()));
    p.Restart();
    // The parse is now blocked in its Send of WM_QOR_DESTROYCHILDS until this thread serves it.
    ASSERT_TRUE(WaitUntil([&] { return p.ParseCount() == 1; }));
    const auto t0 = Clock::now();
    EXPECT_TRUE(
        WaitUntil([&] { return platform::UiWait(p.IdleEvent(), 50) && !p.IsParsing(); }, 3000));
    EXPECT_LT(ElapsedMs(t0), 2000);
    EXPECT_EQ(view.m_destroyChilds.load(), 1);
    // The end of the parse is posted to the view, carrying no pointer.
    platform::MessageBus::Instance().DispatchPending();
    EXPECT_EQ(view.m_parsed.load(), 1);

    // The destructor on the UI thread serves a Send that a parse is blocked in.
    p.Restart();
    ASSERT_TRUE(WaitUntil([&] { return p.ParseCount() == 2; }));
    const auto t1 = Clock::now();
    m_parser.reset();
    EXPECT_LT(ElapsedMs(t1), 2000);
    EXPECT_EQ(view.m_destroyChilds.load(), 2);
}

// The search from the current position, over text that is complete; the bytes behind the
// announced count hold a match that must never be seen.
TEST_F(HtmlParserTest, FindAheadTable) {
    struct Case {
        std::string text;
        std::string poison;  // behind the announced bytes
        std::size_t position;
        std::string pattern;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"-->rest", "", 0, "-->", 0},            // match at the position
        {"no end here", "-->", 0, "-->", 0},     // none (the poison is not read)
        {"abc -->x", "", 0, "-->", 4},           // later
        {"abc-->", "", 0, "-->", 3},             // ends right at the end of the text
        {"xx</SCRIPT>", "", 0, "</script>", 2},  // case does not matter
        {"a-->b-->c", "", 2, "-->", 3},          // from the position on
        {"ab", "", 0, "-->", 0},                 // shorter than the pattern
        {"", "-->", 0, "-->", 0},
    };
    CHtmlParser& p = MakeParser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.pattern);
        p.StoreData(MakeBuffer(c.text + c.poison), c.text.size(), long(c.text.size()));
        CHtmlParserTestAccess::BeginRead(p, c.position);
        EXPECT_EQ(p.FindAhead(c.pattern), c.expected);
        CHtmlParserTestAccess::EndRead(p);
    }
}

TEST_F(HtmlParserTest, FindAheadWaitsForAMatchSplitAcrossArrivals) {
    CHtmlParser& p = MakeParser();
    const std::string text = "abc-->xy";
    auto buffer = MakeBuffer(text);  // all bytes are in the buffer; only some are announced
    p.StoreData(buffer, 4, long(text.size()));
    CHtmlParserTestAccess::BeginRead(p);
    auto result = std::async(std::launch::async, [&] { return p.FindAhead("-->"); });
    struct Unblock {
        CHtmlParser& p;
        ~Unblock() { CHtmlParserTestAccess::SetStopAndWake(p); }
    } unblock{p};

    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Arrivals that still lack the match's last byte, or the look-ahead of three bytes behind it
    // (here: the end of the text), keep the search waiting.
    p.SetData(buffer, 5, long(text.size()));
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    p.SetData(buffer, 7, long(text.size()));
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    p.SetData(buffer, 8, long(text.size()));
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
    EXPECT_EQ(result.get(), 3u);
    EXPECT_GT(m_host->m_layout.m_passes.load(), 0);
    CHtmlParserTestAccess::EndRead(p);
}

TEST_F(HtmlParserTest, FindAheadGivesUpOnStop) {
    CHtmlParser& p = MakeParser();
    p.StoreData(MakeBuffer("abc-->"), 3, 6);
    CHtmlParserTestAccess::BeginRead(p);
    auto result = std::async(std::launch::async, [&] { return p.FindAhead("-->"); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    CHtmlParserTestAccess::SetStopOnly(p);
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(CHtmlParser::kWaitStepMs + 500)),
              std::future_status::ready);
    EXPECT_EQ(result.get(), 0u);
    CHtmlParserTestAccess::EndRead(p);
}

// WaitForData covers the bytes up to offset + 2, or up to the end of the document, and waits for
// exactly those; the last bytes of a document are waited for too.
TEST_F(HtmlParserTest, WaitForDataWaitsForTheBytesItCovers) {
    struct Case {
        std::size_t available;
        long total;
        std::size_t offset;
        bool waits;  // needs more than has arrived
    };
    const std::vector<Case> cases = {
        {10, 10, 0, false},
        {10, 10, 9, false},
        {10, 20, 7, false},
        {10, 20, 8, true},
        {7, 10, 7, true},     // the last three bytes of the document have not
                              // arrived
        {9, 10, 9, true},     // the very last byte
        {10, 10, 50, false},  // past the end: nothing to wait for
    };
    const std::string text(20, 'q');
    for (bool printing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.available) + "/" + std::to_string(c.total) + " @" +
                         std::to_string(c.offset) + (printing ? " printing" : ""));
            m_host = std::make_unique<FakeHost>();
            m_host->m_printing = printing;
            CHtmlParser& p = MakeParser();
            auto buffer = MakeBuffer(text);
            p.StoreData(buffer, c.available, c.total);
            CHtmlParserTestAccess::BeginRead(p);
            auto result = std::async(std::launch::async, [&] { return p.WaitForData(c.offset); });
            struct Unblock {
                CHtmlParser& p;
                ~Unblock() { CHtmlParserTestAccess::SetStopAndWake(p); }
            } unblock{p};
            if (c.waits) {
                EXPECT_EQ(result.wait_for(std::chrono::milliseconds(80)),
                          std::future_status::timeout);
                EXPECT_EQ(m_host->m_layout.m_passes.load() > 0, !printing);
                p.SetData(buffer, std::size_t(c.total), c.total);
            }
            ASSERT_EQ(result.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
            EXPECT_TRUE(result.get());
            CHtmlParserTestAccess::EndRead(p);
        }
    }
    // Without a parse there is nothing to wait for.
    CHtmlParser& p = MakeParser();
    p.StoreData(MakeBuffer(text), 20, 20);
    EXPECT_FALSE(p.WaitForData(0));
}

TEST_F(HtmlParserTest, ParseNeverReadsBytesThatHaveNotArrived) {
    CHtmlParser& p = MakeParser();
    // Everything behind the first 8 bytes is in the buffer but not announced.
    const std::string text = "one two XXXX<YYY> ZZZ";
    const int passes = m_host->m_layout.m_passes.load();
    p.StoreData(MakeBuffer(text), 8, long(text.size()));
    p.Restart();
    ASSERT_TRUE(WaitForDataWait(passes));
    ASSERT_TRUE(p.StopAndWaitIdle(2000));
    // The reading keeps three bytes of look-ahead, so it stops inside "two".
    EXPECT_EQ(Texts(m_host->m_pool), (std::vector<std::string>{"one ", "t", "", ""}));
    EXPECT_EQ(p.Position(), 5u);

    // Once the rest is announced, a new parse reads it all.
    p.SetData(MakeBuffer(text), text.size(), long(text.size()));
    ASSERT_TRUE(WaitParses(2));
    EXPECT_EQ(Texts(m_host->m_pool),
              (std::vector<std::string>{"one ", "two ", "XXXX ", "ZZZ", "", ""}));
}

}  // namespace
