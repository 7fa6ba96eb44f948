// The engine half of the document view: the simple layout pass (line breaking, break marks,
// shared base lines, document size), the layout thread's events (restart during a pass, pause of
// both workers), the order in which the workers are shut down, the page state reset while a parse
// runs, painting of the laid-out text and the accumulator the UI thread drains.
#include "view/html_view_core.h"
#include "../support/fake_image_services.h"
#include "net/image_fetch_queue.h"
#include "view/dib_image.h"

#include "layout_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "base/mem.h"
#include "base/receive_buffer.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/recording_painter.h"

namespace {

using namespace std::chrono_literals;

using view_test::Buffer;
using view_test::Rects;
using view_test::RunPass;
using view_test::WaitUntil;

struct Word {
    int width = 30;
    std::uint32_t flags = 0;
    int height = 12;
    int descent = 3;
    int align = kAlignLeft;
};

// What a core did with the parser it was given. The test owns it, so it outlives the parser.
struct ParserLog {
    IParserHost* host = nullptr;
    std::vector<IFontService*> measures;
    std::vector<std::string> calls;
    bool layoutExitedAtClose = false;
    bool destroyed = false;
};

// A parser that parses nothing and writes down every call; its idle event is the test's to hold.
class RecordingParser : public IDocumentParser {
public:
    RecordingParser(IParserHost* host, ParserLog& log) : m_log(log) { log.host = host; }
    ~RecordingParser() override { m_log.destroyed = true; }

    void SetData(ReceiveBufferPtr buffer, std::size_t available, long total) override {
        Record("set", buffer, available, total);
    }
    void StoreData(ReceiveBufferPtr buffer, std::size_t available, long total) override {
        Record("store", buffer, available, total);
    }
    void Restart() override { m_log.calls.push_back("restart"); }
    void SetMeasure(IFontService* measure) override { m_log.measures.push_back(measure); }
    bool Suspend(int) override {
        m_log.calls.push_back("suspend");
        return true;
    }
    void Resume() override { m_log.calls.push_back("resume"); }
    bool Close(int) override {
        auto* core = dynamic_cast<CHtmlViewCore*>(m_log.host);
        m_log.layoutExitedAtClose = core && core->ExitedEvent().IsSet();
        m_log.calls.push_back("close");
        return true;
    }
    const platform::Event& IdleEvent() const override { return m_idle; }
    platform::Event& Idle() { return m_idle; }

private:
    void Record(const char* what, const ReceiveBufferPtr& buffer, std::size_t available,
                long total) {
        m_log.calls.push_back(std::string(what) + " [" +
                              (buffer ? std::string(buffer->Data(), available) : "-") + "] " +
                              std::to_string(total));
    }

    ParserLog& m_log;
    platform::Event m_idle{true};
};

class HtmlViewCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_viewcore_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_ini = (m_dir / "qornet.INI").string();
        SetProfilePathForTests(m_ini);
    }
    void TearDown() override {
        platform::MessageBus::Instance().ResetForTests();
        std::filesystem::remove_all(m_dir);
    }

    std::unique_ptr<CHtmlViewCore> MakeCore(
        int width = 100, const DocumentParserFactory& makeParser = MakeHtmlParser) {
        auto core = std::make_unique<CHtmlViewCore>(&m_fonts, makeParser);
        core->ReadSettings();
        core->SetLayoutSize(width, 400);
        return core;
    }

    // Fills the pool as the parser would, with both workers held meanwhile.
    void Fill(CHtmlViewCore& core, const std::vector<Word>& words, CParaStyle* para) {
        core.PauseWorkers();
        core.RewindElements();
        CElementPool& pool = core.ElementPool();
        for (const Word& w : words) {
            CLayoutElement* e = pool.NewElement(true);
            e->m_width = w.width;
            e->m_height = w.height;
            e->m_descent = w.descent;
            e->m_props.m_flags = w.flags;
            e->m_props.m_align = w.align;
            e->m_props.SetParaStyle(para);
            e->m_props.m_text = "w" + std::to_string(e->m_seq) + " ";
            if (para) {
                e->m_leftMargin = para->m_leftIndent;
                e->m_rightMargin = para->m_rightIndent;
            }
        }
        core.ResumeWorkers();
    }

    std::filesystem::path m_dir;
    std::string m_ini;
    FixedWidthFontService m_fonts;
};

TEST_F(HtmlViewCoreTest, SettingsGiveTheColoursAndBytes) {
    {
        auto core = MakeCore();
        EXPECT_EQ(core->BKColor(), 12632256u);
        EXPECT_EQ(core->LinkColor(), 8388608u);
        EXPECT_EQ(core->VLinkColor(), 8388608u);
        EXPECT_EQ(core->CLinkColor(), 8388608u);
        EXPECT_EQ(core->BulletChar1(), 109);
        EXPECT_EQ(core->BulletChar2(), 108);
        EXPECT_TRUE(core->TableBorder3D());
        EXPECT_TRUE(core->HonourBodyTag());
        EXPECT_TRUE(core->AnchorBorder());
        EXPECT_EQ(core->AnchorColor(), 0u);
        // The colours in use until navigation sets them.
        EXPECT_EQ(core->BackgroundColor(), 12632256u);
        EXPECT_EQ(core->LinkColorInUse(), 12582912u);
        EXPECT_EQ(core->VisitedColorInUse(), 32896u);
        core->ResetColors();
        EXPECT_EQ(core->LinkColorInUse(), 8388608u);
        EXPECT_EQ(core->TextColor(), 0u);
    }
    std::ofstream(m_ini, std::ios::binary)
        << "[Settings]\r\nBKColor=16777215\r\nLinkColor=junk\r\nUL_Char_1=300\r\n"
           "3DTableBorder=0\r\nBodyTag=0\r\n3DAncColor=255\r\n3DAncType=2\r\n";
    SetProfilePathForTests(m_ini);
    auto core = MakeCore();
    EXPECT_EQ(core->BKColor(), 16777215u);
    EXPECT_EQ(core->LinkColor(), 0u);           // an unreadable colour text gives 0
    EXPECT_EQ(core->BulletChar1(), 300 % 256);  // kept in a byte
    EXPECT_FALSE(core->TableBorder3D());
    EXPECT_FALSE(core->HonourBodyTag());
    EXPECT_EQ(core->AnchorColor(), 255u);
    EXPECT_EQ(core->AnchorType(), 2);
}

TEST_F(HtmlViewCoreTest, SimplePassPlacesLinesAndSizesTheDocument) {
    const std::uint32_t kPar = kElemParagraphEnd, kBr = kElemLineBreak, kNb = kElemNoBreak;
    struct Case {
        const char* name;
        int width;
        CParaStyle para;
        std::vector<Word> words;
        std::vector<QorRect> rects;
        int docWidth;
        int docHeight;
    };
    CParaStyle spaced;
    spaced.m_firstIndent = 7;
    spaced.m_leading = 2;
    spaced.m_spaceAbove = 5;
    spaced.m_spaceBelow = 4;
    const std::vector<Case> cases = {
        {"wraps at the width",
         100,
         CParaStyle(),
         std::vector<Word>(7, Word{}),
         {{0, 0, 30, 12},
          {30, 0, 60, 12},
          {60, 0, 90, 12},
          {0, 12, 30, 24},
          {30, 12, 60, 24},
          {60, 12, 90, 24},
          {0, 24, 30, 36}},
         100,
         36},
        {"paragraph and line break marks",
         1000,
         spaced,
         {Word{}, Word{}, Word{30, kPar}, Word{30, kBr}, Word{}},
         {{7, 5, 37, 17}, {37, 5, 67, 17}, {7, 26, 37, 38}, {0, 40, 30, 52}, {30, 40, 60, 52}},
         1000,
         52},
        {"marks on the first element add nothing",
         1000,
         spaced,
         {Word{30, kPar | kBr}, Word{}, Word{}, Word{}},
         {{7, 5, 37, 17}, {37, 5, 67, 17}, {67, 5, 97, 17}, {97, 5, 127, 17}},
         1000,
         17},
        {"no-break stays, an overwide word alone widens the document",
         100,
         CParaStyle(),
         {Word{}, Word{}, Word{60, kNb}, Word{150}, Word{}},
         {{0, 0, 30, 12}, {30, 0, 60, 12}, {60, 0, 120, 12}, {0, 12, 150, 24}, {0, 24, 30, 36}},
         150,
         36},
        {"a taller element lowers its line to one base line",
         1000,
         CParaStyle(),
         {Word{}, Word{30, 0, 22, 4}, Word{}, Word{}},
         {{0, 9, 30, 21}, {30, 0, 60, 22}, {60, 9, 90, 21}, {90, 9, 120, 21}},
         1000,
         22},
        {"a centred line is centred when it closes",
         100,
         CParaStyle(),
         {Word{30, 0, 12, 3, kAlignCenter}, Word{30, 0, 12, 3, kAlignCenter}, Word{30, kPar},
          Word{}},
         {{20, 0, 50, 12}, {50, 0, 80, 12}, {0, 12, 30, 24}, {30, 12, 60, 24}},
         100,
         24},
    };
    auto core = MakeCore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParaStyle para = c.para;
        core->SetLayoutSize(c.width, 400);
        Fill(*core, c.words, &para);
        ASSERT_TRUE(RunPass(*core));
        EXPECT_EQ(Rects(*core), c.rects);
        EXPECT_EQ(core->DocumentWidth(), c.docWidth);
        EXPECT_EQ(core->DocumentHeight(), c.docHeight);
        EXPECT_EQ(core->ElementPool().LaidOutCount(), int(c.words.size()));
        // Nothing may keep pointing at the case's paragraph format.
        Fill(*core, {}, nullptr);
    }
}

TEST_F(HtmlViewCoreTest, ThreeElementsOrFewerAreNotLaidOut) {
    auto core = MakeCore();
    Fill(*core, std::vector<Word>(3, Word{}), nullptr);
    core->RequestLayout();
    ASSERT_TRUE(
        WaitUntil([&] { return !core->StartEvent().IsSet() && core->IdleEvent().IsSet(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(core->PassesStarted(), 0);
    Fill(*core, std::vector<Word>(4, Word{}), nullptr);
    ASSERT_TRUE(RunPass(*core));
    EXPECT_EQ(core->PassesStarted(), 1);
}

TEST_F(HtmlViewCoreTest, RestartDuringAPassStopsItAndTheResultEqualsASinglePass) {
    const std::vector<Word> words(200, Word{});
    auto core = MakeCore(100);
    Fill(*core, words, nullptr);

    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    core->SetPassObserver([&](const CLayoutElement& e) {
        if (e.m_seq == 20 && !held.exchange(true)) {
            reached.set_value();
            released.wait_for(5s);
        }
    });
    core->RequestLayout();
    ASSERT_EQ(reached.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(core->IdleEvent().IsSet());
    // A new request while the pass runs: new width, restart then start.
    core->SetLayoutSize(200, 400);
    core->RequestLayout();
    release.set_value();
    ASSERT_TRUE(WaitUntil([&] {
        return core->PassesFinished() == 1 && core->PassesStarted() == 2 &&
               core->IdleEvent().IsSet() && !core->StartEvent().IsSet();
    }));
    // The first pass stopped where it was told to, and did not finish.
    EXPECT_EQ(core->PassesStarted(), 2);
    EXPECT_EQ(core->PassesFinished(), 1);

    auto single = MakeCore(200);
    Fill(*single, words, nullptr);
    ASSERT_TRUE(RunPass(*single));
    EXPECT_EQ(Rects(*core), Rects(*single));
    EXPECT_EQ(core->DocumentHeight(), single->DocumentHeight());
    EXPECT_EQ(core->DocumentHeight(), 34 * 12);  // 6 words a line at 200 pixels
}

TEST_F(HtmlViewCoreTest, AbortLayoutWhileIdleLeavesAPendingRequestAlone) {
    auto core = MakeCore();
    core->PauseWorkers();
    Fill(*core, std::vector<Word>(4, Word{}), nullptr);  // nests inside the outer pause
    core->RequestLayout();
    core->AbortLayout();  // idle: nothing runs, so nothing is dropped
    EXPECT_TRUE(core->StartEvent().IsSet());
    core->ResumeWorkers();
    ASSERT_TRUE(WaitUntil([&] { return core->PassesFinished() == 1; }));
}

// The hold of every view's workers (while the global style tables change): each core made
// before it is held with its parser, a core that goes meanwhile is skipped at the end, a core
// made meanwhile is not held, and a core that was held already stays held afterwards.
TEST_F(HtmlViewCoreTest, EveryViewHoldPausesAllCoresAndSkipsTheGoneOnes) {
    auto first = MakeCore();
    auto second = MakeCore();
    auto third = MakeCore();
    auto alreadyHeld = MakeCore();
    alreadyHeld->PauseWorkers();
    std::unique_ptr<CHtmlViewCore> later;
    {
        CEveryViewPaused held;
        for (CHtmlViewCore* core : {first.get(), second.get(), third.get(), alreadyHeld.get()}) {
            EXPECT_TRUE(core->WorkersPaused());
            EXPECT_TRUE(HtmlParserOf(*core)->IsPaused());
        }
        EXPECT_GE(held.Held().size(), 4u);
        const CHtmlViewCore* gone = second.get();
        second.reset();
        EXPECT_FALSE(CHtmlViewCore::IsLive(gone));
        later = MakeCore();
        EXPECT_FALSE(later->WorkersPaused());
    }
    for (CHtmlViewCore* core : {first.get(), third.get(), later.get()}) {
        EXPECT_FALSE(core->WorkersPaused());
        EXPECT_FALSE(HtmlParserOf(*core)->IsPaused());
    }
    EXPECT_TRUE(alreadyHeld->WorkersPaused());
    alreadyHeld->ResumeWorkers();
    EXPECT_FALSE(alreadyHeld->WorkersPaused());
}

TEST_F(HtmlViewCoreTest, TextExportLeavesOutTheElementBeingFilledAndReleasesTheWorkers) {
    auto core = MakeCore();
    char* buffer = nullptr;
    long length = 0;
    Fill(*core, {Word{}}, nullptr);
    EXPECT_FALSE(core->ExportText(false, &buffer, &length));  // one element: nothing finished
    Fill(*core, {Word{}, Word{30, kElemLineBreak}, Word{}}, nullptr);
    std::vector<std::string> texts;
    POSITION pos = core->ElementPool().List()->GetHeadPosition();
    for (int i = 0; i < 3 && pos; ++i)
        texts.push_back(static_cast<CLayoutElement*>(core->ElementPool().List()->GetNext(pos))
                            ->m_props.m_text.str());
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_TRUE(core->ExportText(true, &buffer, &length));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), texts[0] + "\r\n>" + texts[1]);
    MemFree(buffer);
    EXPECT_FALSE(core->WorkersPaused());
    EXPECT_FALSE(HtmlParserOf(*core)->IsPaused());
}

TEST_F(HtmlViewCoreTest, PauseBlocksBothWorkersUntilResumed) {
    auto core = MakeCore(1000);
    CHtmlParser* parser = HtmlParserOf(*core);
    ASSERT_NE(parser, nullptr);
    Fill(*core, std::vector<Word>(10, Word{}), nullptr);
    ASSERT_TRUE(RunPass(*core));
    const int passes = core->PassesStarted();
    const int parses = parser->ParseCount();

    core->PauseWorkers();
    EXPECT_TRUE(core->WorkersPaused());
    EXPECT_TRUE(parser->IsPaused());
    const std::string text = "one two three four five six seven eight";
    parser->StoreData(Buffer(text, text.size()), text.size(), long(text.size()));
    parser->Restart();
    core->RequestLayout();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(core->PassesStarted(), passes);
    EXPECT_EQ(parser->ParseCount(), parses);
    EXPECT_TRUE(core->IdleEvent().IsSet());

    core->ResumeWorkers();
    EXPECT_FALSE(core->WorkersPaused());
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() > parses && parser->IdleEvent().IsSet(); }));
    // The parse asked for passes of its own; the last one has seen all its words.
    core->RequestLayout();
    ASSERT_TRUE(WaitUntil([&] {
        return core->PassesStarted() > passes && core->IdleEvent().IsSet() &&
               !core->StartEvent().IsSet();
    }));
    std::vector<std::string> texts;
    CElementPool& pool = core->ElementPool();
    int n = 0;
    for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount(); p = p->next, ++n)
        if (!CElementPool::ElementAt(p)->m_props.m_text.empty())
            texts.push_back(CElementPool::ElementAt(p)->m_props.m_text.str());
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts.front(), "one ");
    EXPECT_EQ(texts.back(), "eight");
}

// The parser is in the middle of a document that is still arriving and the layout pass waits for
// it near the end of its elements. Closing must stop the layout thread (which waits on the
// parser's idle event) before the parser goes; under AddressSanitizer any other order reads
// freed memory.
TEST_F(HtmlViewCoreTest, CloseJoinsTheLayoutThreadBeforeFreeingTheParser) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto core = MakeCore(100);
        CHtmlParser* parser = HtmlParserOf(*core);
        std::string text;
        for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + " ";
        const std::size_t part = text.size() / 2;
        parser->StoreData(Buffer(text, part), part, long(text.size()));
        parser->Restart();
        // The parser runs out of text, asks for a pass, and the pass waits for it.
        ASSERT_TRUE(WaitUntil([&] {
            return parser->IsParsing() && core->PassesStarted() > 0 && !core->IdleEvent().IsSet();
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
        auto closing = std::async(std::launch::async, [&] { core->Close(); });
        if (closing.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "Close did not return";
            std::abort();  // a hung close would hang the suite
        }
        EXPECT_TRUE(core->IsClosed());
        EXPECT_EQ(core->Parser(), nullptr);
        EXPECT_TRUE(core->ExitedEvent().IsSet());
        EXPECT_EQ(core->PassesFinished(), 0);
        core.reset();  // a second close finds nothing to stop
    }
}

// The core drives the parser its builder's factory makes, with the core as the parser's host:
// the document text reaches it as a copy, a nested pause holds it once, and Close ends it only
// after the layout thread (which waits on its idle event) has exited.
TEST_F(HtmlViewCoreTest, DrivesTheParserItsFactoryMakes) {
    ParserLog log;
    int made = 0;
    auto core = MakeCore(100, [&](IParserHost* host) {
        ++made;
        return std::make_unique<RecordingParser>(host, log);
    });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(log.host, static_cast<IParserHost*>(core.get()));
    EXPECT_EQ(log.measures, std::vector<IFontService*>{&m_fonts});
    ASSERT_NE(core->Parser(), nullptr);
    EXPECT_EQ(HtmlParserOf(*core), nullptr);  // no HTML parser behind the interface

    const struct {
        const char* step;
        std::function<void(CHtmlViewCore&)> action;
        std::vector<std::string> calls;
    } cases[] = {
        {"text", [](CHtmlViewCore& c) { c.SetDocumentText("<P>abc", 6); }, {"store [<P>abc] 6"}},
        {"no text", [](CHtmlViewCore& c) { c.SetDocumentText(nullptr, 0); }, {"store [-] 0"}},
        {"empty text", [](CHtmlViewCore& c) { c.SetDocumentText("x", 0); }, {"store [-] 0"}},
        {"restart", [](CHtmlViewCore& c) { c.RestartParser(); }, {"restart"}},
        {"nested pause",
         [](CHtmlViewCore& c) {
             c.PauseWorkers();
             c.PauseWorkers();
             c.ResumeWorkers();
             c.ResumeWorkers();
         },
         {"suspend", "resume"}},
        {"close", [](CHtmlViewCore& c) { c.Close(); }, {"close"}},
        {"after close",
         [](CHtmlViewCore& c) {
             c.SetDocumentText("abc", 3);
             c.RestartParser();
             c.PauseWorkers();
             c.ResumeWorkers();
             c.Close();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        log.calls.clear();
        c.action(*core);
        EXPECT_EQ(log.calls, c.calls);
    }
    EXPECT_TRUE(log.layoutExitedAtClose);
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(core->Parser(), nullptr);
    core.reset();
    EXPECT_EQ(made, 1);
}

// Near the end of what the parser has completed, a pass waits for that parser to go idle.
TEST_F(HtmlViewCoreTest, APassWaitsForTheParserItWasGiven) {
    ParserLog log;
    RecordingParser* parser = nullptr;
    auto core = MakeCore(1000, [&](IParserHost* host) {
        auto p = std::make_unique<RecordingParser>(host, log);
        parser = p.get();
        return p;
    });
    ASSERT_NE(parser, nullptr);
    parser->Idle().Reset();  // a parse runs
    Fill(*core, std::vector<Word>(10, Word{}), nullptr);
    core->RequestLayout();
    ASSERT_TRUE(WaitUntil([&] { return core->PassesStarted() > 0; }))
        << "no pass began within 10 s";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(core->PassesFinished(), 0) << "the pass did not wait for the running parse";
    parser->Idle().Set();
    EXPECT_TRUE(WaitUntil([&] { return core->PassesFinished() > 0 && core->IdleEvent().IsSet(); }))
        << "the pass did not end within 10 s of the parse's end";
}

// A core built without a parser lays out what it is given, and its parser calls do nothing.
TEST_F(HtmlViewCoreTest, ACoreWithoutAParserStillLaysOut) {
    auto core = MakeCore(1000, DocumentParserFactory{});
    EXPECT_EQ(core->Parser(), nullptr);
    core->SetDocumentText("abc", 3);
    core->RestartParser();
    Fill(*core, std::vector<Word>(10, Word{}), nullptr);
    ASSERT_TRUE(RunPass(*core)) << "no pass ended within 10 s";
    EXPECT_GT(core->DocumentHeight(), 0);
    core->Close();
    EXPECT_TRUE(core->IsClosed());
}

TEST_F(HtmlViewCoreTest, ResetPageStateWhileAParseRunsFreesThePageStylesSafely) {
    auto core = MakeCore(100);
    CHtmlParser* parser = HtmlParserOf(*core);
    CViewStyleTables page;
    page.para = std::make_shared<CParaStyleTable>(false);
    page.font = std::make_shared<CFontStyleTable>(false);
    CParaStyle* pagePara = page.para->Add(std::make_unique<CParaStyle>());
    std::weak_ptr<CParaStyleTable> watch = page.para;
    core->SetPageStyles(std::move(page));
    core->SetBackgroundImage(nullptr, 2);
    core->SetRefresh(1234, "http://example.invalid/");

    std::string text;
    for (int i = 0; i < 100; ++i) text += "word" + std::to_string(i) + " ";
    const std::size_t part = text.size() / 3;
    parser->StoreData(Buffer(text, part), part, long(text.size()));
    parser->Restart();
    ASSERT_TRUE(WaitUntil([&] { return parser->IsParsing() && core->PassesStarted() > 0; }));
    // The page's elements point into its style sheet, as the style-sheet lookups leave them.
    core->PauseWorkers();
    {
        std::lock_guard<std::mutex> lock(core->GeometryMutex());
        int n = 0;
        CElementPool& pool = core->ElementPool();
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
             p = p->next, ++n)
            CElementPool::ElementAt(p)->m_props.SetParaStyle(pagePara);
    }
    core->ResumeWorkers();

    core->ResetPageState();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(core->HasPageStyles());
    EXPECT_EQ(core->BackgroundMode(), 0);
    EXPECT_EQ(core->RefreshDeadline(), 0);
    EXPECT_EQ(core->RefreshUrl(), "");
    EXPECT_FALSE(core->WorkersPaused());
    {
        std::lock_guard<std::mutex> lock(core->GeometryMutex());
        for (POSITION p = core->ElementPool().List()->GetHeadPosition(); p; p = p->next)
            EXPECT_NE(CElementPool::ElementAt(p)->m_props.ParaStyle(), pagePara);
    }

    // Both workers run again: the whole document parses and lays out.
    const int parses = parser->ParseCount();
    parser->StoreData(Buffer(text, text.size()), text.size(), long(text.size()));
    parser->Restart();
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() > parses && parser->IdleEvent().IsSet(); }));
    const int finished = core->PassesFinished();
    ASSERT_TRUE(RunPass(*core));
    EXPECT_GT(core->PassesFinished(), finished);
    EXPECT_GT(core->DocumentHeight(), 12 * 10);
}

TEST_F(HtmlViewCoreTest, ReloadStylesFreesTheOldTablesAfterTheElementsLetGo) {
    auto core = MakeCore(300);
    CHtmlParser* parser = HtmlParserOf(*core);
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    parser->StoreData(Buffer(text, text.size()), text.size(), long(text.size()));
    parser->Restart();
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() == 1 && parser->IdleEvent().IsSet(); }));
    CFontStyleTable* oldFonts = &core->FontStyles();
    core->ReloadStyles();
    EXPECT_NE(&core->FontStyles(), oldFonts);
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() == 2 && parser->IdleEvent().IsSet(); }));
    core->RequestLayout();
    ASSERT_TRUE(WaitUntil([&] { return core->PassesFinished() > 0 && core->IdleEvent().IsSet(); }));
    std::lock_guard<std::mutex> lock(core->GeometryMutex());
    int n = 0;
    CElementPool& pool = core->ElementPool();
    for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount(); p = p->next, ++n) {
        const CFontStyle* f = CElementPool::ElementAt(p)->m_props.FontStyle();
        if (f) {
            EXPECT_TRUE(platform::TagCheck(f));
        }
    }
}

TEST_F(HtmlViewCoreTest, PaintDrawsTheLaidOutTextThatMeetsTheClip) {
    auto core = MakeCore(100);
    Fill(*core, std::vector<Word>(7, Word{}), nullptr);
    ASSERT_TRUE(RunPass(*core));
    core->SetColors(0xFFFFFF, 0x0000FF, 0, 0);
    RecordingPainter painter;
    // Only the middle line (12..24) meets the clip.
    core->Paint(painter, QorRect{0, 0, 100, 400}, QorRect{0, 13, 100, 23});
    std::vector<std::string> texts;
    for (const std::string& line : painter.Lines())
        if (line.rfind("TextOut", 0) == 0) texts.push_back(line);
    ASSERT_EQ(texts.size(), 3u) << painter.Text();
    EXPECT_NE(texts[0].find("w3 "), std::string::npos) << texts[0];
    EXPECT_NE(texts[2].find("w5 "), std::string::npos) << texts[2];
    EXPECT_NE(painter.Text().find(RecordingPainter::FormatColour(0x0000FF)), std::string::npos);
    // Text is placed by its bottom edge at the element's left and bottom.
    EXPECT_NE(painter.Text().find("SetTextAlign bottom"), std::string::npos) << painter.Text();
}

TEST_F(HtmlViewCoreTest, PassResultsReachTheUiThroughTheAccumulator) {
    auto core = MakeCore(100);
    std::atomic<int> wakes{0};
    core->SetWake([&] { ++wakes; });
    Fill(*core, std::vector<Word>(7, Word{}), nullptr);
    ASSERT_TRUE(RunPass(*core));
    EXPECT_EQ(wakes.load(), 1);  // once until taken
    CViewInvalidation inv = core->TakeInvalidation();
    EXPECT_TRUE(inv.all);
    EXPECT_TRUE(inv.sizeChanged);
    EXPECT_TRUE(inv.scrollToSaved);
    EXPECT_EQ(inv.docHeight, 36);
    EXPECT_EQ(inv.docWidth, 100);
    EXPECT_TRUE(core->TakeInvalidation().Empty());
    // A background change from any thread asks for an erased repaint at once.
    std::thread([&] { core->SetColors(0x123456, 0, 0, 0); }).join();
    EXPECT_EQ(wakes.load(), 2);
    inv = core->TakeInvalidation();
    EXPECT_TRUE(inv.all && inv.eraseAll && inv.updateNow);
}

// A decoded background picture becomes the view's background without a layout pass; a failed
// one leaves the background alone. A picture of a record becomes the record's and is laid out.
TEST_F(HtmlViewCoreTest, ConvertedPicturesGoToTheirRecordsAndTheBackground) {
    imagetest::FakeServices services;
    SetImageServices(&services);
    auto core = MakeCore();
    Fill(*core, {Word{}, Word{}, Word{}, Word{}}, nullptr);
    CQorImgList& list = core->Images();
    list.AddBackground("http://h/bg.gif");
    CImgListEl* bg = list.FindById(kBackgroundImageId);
    ASSERT_NE(bg, nullptr);

    bg->m_image = imagetest::MakeDib(8, 8);
    core->OnImageConverted(*bg, 9003);
    EXPECT_EQ(core->BackgroundImage(), nullptr);

    const DibPtr dib = imagetest::MakeDib(16, 16);
    bg->m_image = dib;
    core->TakeInvalidation();
    const int passes = core->PassesStarted();
    core->OnImageConverted(*bg, 0);
    ASSERT_NE(core->BackgroundImage(), nullptr);
    EXPECT_EQ(DibOfImage(core->BackgroundImage()), dib.get());
    EXPECT_TRUE(core->TakeInvalidation().all);
    EXPECT_EQ(services.m_cache["http://h/bg.gif"], dib);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(core->PassesStarted(), passes);

    // The fetch queue is made at a parse's start and dropped by navigation. One that a parse
    // still holds while it is dropped is freed later, on this thread, once the parse let go.
    EXPECT_EQ(core->FetchQueue(), nullptr);
    core->EnsureFetchQueue();
    std::shared_ptr<CImageFetchQueue> queue = core->FetchQueue();
    ASSERT_NE(queue, nullptr);
    core->EnsureFetchQueue();
    EXPECT_EQ(core->FetchQueue(), queue);
    const std::weak_ptr<CImageFetchQueue> held = queue;
    core->DropFetchQueue();
    EXPECT_EQ(core->FetchQueue(), nullptr);
    queue.reset();
    EXPECT_FALSE(held.expired());
    core->ClearImageList();
    EXPECT_TRUE(held.expired());
    core.reset();
    SetImageServices(nullptr);
}

}  // namespace
