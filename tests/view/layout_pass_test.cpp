// The layout pass as tables of element sequences, built as the parser builds them (text runs
// measured with the fixed-width fake, marks, rules, TAB stops, definitions, controls), and the
// rectangles they are given; and the pass over a parse that is still running: interim passes,
// a stop during the wait, page breaks while printing.
#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "view/recording_painter.h"

namespace {

using namespace std::chrono_literals;

using view_test::Item;
using view_test::Mark;
using view_test::Rule;
using view_test::Tab;
using view_test::Text;
using view_test::WaitUntil;

class LayoutPassTest : public view_test::LayoutFixture {};

struct LayoutCase {
    const char* name;
    int width;
    std::vector<CParaStyle> paras;
    std::vector<Item> items;
    std::vector<QorRect> rects;
    int docWidth;
    int docHeight;
};

CParaStyle Indented(int left, int right = 0) {
    CParaStyle p;
    p.m_leftIndent = left;
    p.m_rightIndent = right;
    return p;
}

Item WithPara(Item i, int para) {
    i.para = para;
    return i;
}

Item WithClear(Item i, int kind, int amount = 0) {
    i.clearKind = kind;
    i.clearAmount = amount;
    return i;
}

Item Sized(int width, int font = 10) {
    Item i;
    i.text = "x";
    i.width = width;
    i.font = font;
    return i;
}

TEST_F(LayoutPassTest, ElementSequencesGetTheirRectangles) {
    const std::uint32_t kPar = kElemParagraphEnd;
    const std::vector<LayoutCase> cases = {
        {"lines break at the available width",
         100,
         {CParaStyle()},
         {Text("aaaa "), Text("aaaa "), Text("aaaa "), Text("aaaa "), Text("aaaa ")},
         {{0, 0, 25, 10}, {25, 0, 50, 10}, {50, 0, 75, 10}, {75, 0, 100, 10}, {0, 10, 25, 20}},
         100,
         20},
        {"a centred line is centred when the next paragraph closes it",
         100,
         {CParaStyle()},
         {Text("aaaa ", 0, kAlignCenter), Text("aaaa ", 0, kAlignCenter), Mark(kPar), Text("b")},
         {{25, 0, 50, 10}, {50, 0, 75, 10}, {0, 18, 0, 18}, {0, 10, 5, 20}},
         100,
         20},
        {"a right-aligned line ends at the limit less the right margin",
         100,
         {Indented(0, 10)},
         {Text("aaaa ", 0, kAlignRight), Text("aaaa ", 0, kAlignRight), Mark(kPar), Text("b")},
         {{40, 0, 65, 10}, {65, 0, 90, 10}, {0, 18, 0, 18}, {0, 10, 5, 20}},
         100,
         20},
        {"a taller element lowers its line to one base line",
         1000,
         {CParaStyle()},
         {Text("aaaa"),
          [] {
              Item i = Text("aa");
              i.font = 20;
              return i;
          }(),
          Text("aaaa"), Text("a")},
         {{0, 8, 20, 18}, {20, 0, 40, 20}, {40, 8, 60, 18}, {60, 8, 65, 18}},
         1000,
         20},
        {"a centred rule of 50 percent in 401 pixels is 200 wide and size + 1 high",
         401,
         {CParaStyle()},
         {Text("aaaa"), Rule(2, 50, true), Text("aaaa", kPar), Text("aaaa")},
         {{0, 0, 20, 10}, {100, 10, 300, 13}, {0, 13, 20, 23}, {20, 13, 40, 23}},
         401,
         23},
        {"a rule of fixed width keeps it",
         400,
         {CParaStyle()},
         {Text("aaaa"), Rule(5, 150, false, kAlignLeft), Text("aaaa", kPar), Text("aaaa")},
         {{0, 0, 20, 10}, {0, 10, 150, 16}, {0, 16, 20, 26}, {20, 16, 40, 26}},
         400,
         26},
        {"no-break stays on its line and an overwide element alone widens the document",
         100,
         {CParaStyle()},
         {Sized(25), Sized(25),
          [] {
              Item i = Sized(60);
              i.flags = kElemNoBreak;
              return i;
          }(),
          Sized(150), Sized(30)},
         {{0, 0, 25, 10}, {25, 0, 50, 10}, {50, 0, 110, 10}, {0, 10, 150, 20}, {0, 20, 30, 30}},
         150,
         30},
        {"the text after a right TAB stop ends at the stop",
         200,
         {CParaStyle()},
         {Text("aaaaa"), Tab(kAlignRight), Text("aaaa"), Text("aa"), Mark(kPar)},
         {{0, 0, 25, 10}, {25, 8, 200, 8}, {170, 0, 190, 10}, {190, 0, 200, 10}, {0, 10, 0, 10}},
         200,
         10},
        {"a right TAB stop whose following text is wider leaves x where it was",
         100,
         {CParaStyle()},
         {Text("aaaaa"), Tab(kAlignRight), Sized(40), Sized(40), Mark(kPar)},
         {{0, 0, 25, 10}, {25, 8, 100, 8}, {0, 10, 40, 20}, {40, 10, 80, 20}, {0, 20, 0, 20}},
         100,
         20},
        {"the text after a centred TAB stop is centred on the middle",
         200,
         {CParaStyle()},
         {Text("aaaa"), Tab(kAlignCenter), Text("aaaa"), Mark(kPar)},
         {{0, 0, 20, 10}, {20, 8, 100, 8}, {90, 0, 110, 10}, {0, 10, 0, 10}},
         200,
         10},
        {"a TAB stop with a record reaches to its target's right edge",
         200,
         {CParaStyle()},
         {Sized(70), Mark(kElemLineBreak), Sized(20), Tab(kAlignLeft, 0), Sized(10)},
         {{0, 0, 70, 10}, {0, 18, 0, 18}, {0, 10, 20, 20}, {20, 18, 70, 18}, {70, 10, 80, 20}},
         200,
         20},
        {"a definition after a short term stays on the term's line at the margin",
         200,
         {CParaStyle(), Indented(40)},
         {Text("aa"), WithPara(Text("dd", kElemDefinition), 1), Text("x"), Text("y")},
         {{0, 0, 10, 10}, {40, 0, 50, 10}, {50, 0, 55, 10}, {55, 0, 60, 10}},
         200,
         10},
        {"a definition after a long term starts a new line at the margin",
         200,
         {CParaStyle(), Indented(40)},
         {Text("aaaaaaaaaa"), WithPara(Text("dd", kElemDefinition), 1), Text("x"), Text("y")},
         {{0, 0, 50, 10}, {40, 10, 50, 20}, {50, 10, 55, 20}, {55, 10, 60, 20}},
         200,
         20},
        {"a compact definition stays behind a long term",
         200,
         {CParaStyle(), Indented(40)},
         {Text("aaaaaaaaaa"), WithPara(Text("dd", kElemDefinition | kElemCompactDefinition), 1),
          Text("x"), Text("y")},
         {{0, 0, 50, 10}, {50, 0, 60, 10}, {60, 0, 65, 10}, {65, 0, 70, 10}},
         200,
         10},
        {"clear requests move the new line down",
         200,
         {CParaStyle()},
         {Text("a"), WithClear(Text("b", kPar), CClearSpec::kLeft),
          WithClear(Text("c", kPar), CClearSpec::kAll),
          WithClear(Text("d", kPar), CClearSpec::kPixels, 7)},
         {{0, 0, 5, 10}, {0, 11, 5, 21}, {0, 23, 5, 33}, {0, 40, 5, 50}},
         200,
         50},
        {"a form control is followed by a gap",
         200,
         {CParaStyle()},
         {[] {
              Item i = Sized(30);
              i.text.clear();
              i.control = 77;
              i.controlBelow = 40;
              return i;
          }(),
          Sized(10), Sized(10), Sized(10)},
         {{0, 0, 30, 10}, {40, 0, 50, 10}, {50, 0, 60, 10}, {60, 0, 70, 10}},
         200,
         10},
        {"paragraph formats: indents, spacing and leading in their order",
         1000,
         {[] {
             CParaStyle p;
             p.m_leftIndent = 3;
             p.m_firstIndent = 7;
             p.m_leading = 2;
             p.m_spaceAbove = 5;
             p.m_spaceBelow = 4;
             return p;
         }()},
         {Text("aa"), Text("aa"), Text("aa", kPar), Text("aa", kElemLineBreak), Text("aa")},
         {{10, 5, 20, 15}, {20, 5, 30, 15}, {10, 24, 20, 34}, {3, 36, 13, 46}, {13, 36, 23, 46}},
         1000,
         46},
    };
    auto core = MakeCore(100);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CParaStyle> paras = c.paras;
        core->SetLayoutSize(c.width, 400);
        Fill(*core, c.items, &paras);
        core->TakeInvalidation();
        ASSERT_TRUE(RunPass(*core));
        EXPECT_EQ(Rects(*core), c.rects);
        EXPECT_EQ(core->DocumentWidth(), c.docWidth);
        EXPECT_EQ(core->DocumentHeight(), c.docHeight);
        EXPECT_EQ(core->ElementPool().LaidOutCount(), int(c.items.size()));
        if (std::string(c.name).find("form control") != std::string::npos) {
            // The control's window is moved to its box, reaching down by the id.
            const CViewInvalidation inv = core->TakeInvalidation();
            ASSERT_EQ(inv.controls.size(), 1u);
            EXPECT_EQ(inv.controls[0].window, 77u);
            EXPECT_EQ(inv.controls[0].rect, (QorRect{0, 0, 30, 50}));
        }
        Clear(*core);
    }
}

TEST_F(LayoutPassTest, LowersOfALongLineCostOneWalkAndLandOnOneBaseLine) {
    // A line that cannot break (every element no-break) and grows taller at every element:
    // the lowering is linear, and every element ends on the same base line.
    constexpr int kCount = 20000;
    std::vector<Item> items;
    for (int i = 0; i < kCount; ++i) {
        Item it = Sized(1);
        it.height = 10 + i;
        it.descent = 2;
        it.flags = kElemNoBreak;
        items.push_back(it);
    }
    std::vector<CParaStyle> paras{CParaStyle()};
    auto core = MakeCore(100);
    Fill(*core, items, &paras);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunPass(*core));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const std::vector<QorRect> rects = Rects(*core);
    const int base = 10 + kCount - 1 - 2;
    for (int i = 0; i < kCount; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[static_cast<std::size_t>(i)].bottom - 2, base);
    }
    EXPECT_EQ(core->DocumentHeight(), base + 2);
    EXPECT_EQ(core->DocumentWidth(), kCount);
    Clear(*core);
}

TEST_F(LayoutPassTest, LinkFramesAreOutlinedAfterThePass) {
    // Two links: one on one line, one over two lines; and an image alone in a third.
    std::vector<CParaStyle> paras{CParaStyle()};
    std::vector<Item> items = {Text("aaaa"), Text("bbbb"), Text("cccc"), Text("dddd"),
                               Text("eeee"), Text("ffff"), Mark(0)};
    auto core = MakeCore(60);
    Fill(*core, items, &paras);
    std::vector<POSITION> nodes;
    for (POSITION p = core->ElementPool().List()->GetHeadPosition(); p; p = p->next)
        nodes.push_back(p);
    CLinkFrames& frames = core->LinkFrames();
    frames.BeginArea(nodes[0], CLinkArea::kRaised, false);  // "aaaa" "bbbb" on line 1
    frames.EndArea(nodes[1]);
    frames.BeginArea(nodes[2], CLinkArea::kSunken, false);  // "cccc" to "eeee" over two lines
    frames.EndArea(nodes[4]);
    frames.BeginArea(nodes[6], CLinkArea::kRaised, false);  // no text at all
    frames.EndArea(nodes[6]);
    ASSERT_TRUE(RunPass(*core));
    // Lines of 3 words (60 pixels): "aaaa bbbb cccc" at 0..10, "dddd eeee ffff" at 10..20.
    const CLinkArea one = frames.AreaAt(0);
    ASSERT_TRUE(one.HasRect());
    EXPECT_EQ(one.Bounds(), (QorRect{-2, 0, 40, 11}));
    const CLinkArea two = frames.AreaAt(1);
    ASSERT_TRUE(two.HasRect());
    const std::vector<QorPoint> expected = {{38, 0},  {60, 0},  {60, 11}, {40, 11},
                                            {40, 21}, {-2, 21}, {-2, 10}, {38, 10}};
    EXPECT_EQ(std::vector<QorPoint>(two.m_pts, two.m_pts + 8), expected);
    EXPECT_FALSE(frames.AreaAt(2).HasRect());
    Clear(*core);
    EXPECT_EQ(frames.UsedCount(), 0);
}

// The parser feeds a document in four parts with pauses longer than the layout's wait step:
// passes run over what has arrived, show interim results, and the last pass lays the whole
// document out exactly as one pass over the complete text does.
TEST_F(LayoutPassTest, InterimPassesEndInTheResultOfOnePass) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "word" + std::to_string(i % 37) + (i % 9 ? " " : "\n");
    auto fed = MakeCore(300);
    CHtmlParser* parser = HtmlParserOf(*fed);
    auto buffer = std::make_shared<CReceiveBuffer>(text.size());
    bool sawInterim = false;
    auto drain = [&] {
        const CViewInvalidation inv = fed->TakeInvalidation();
        if (inv.sizeChanged && !inv.scrollToSaved) sawInterim = true;
    };
    std::size_t published = 0;
    for (int part = 1; part <= 4; ++part) {
        const std::size_t upto = text.size() * static_cast<std::size_t>(part) / 4;
        std::memcpy(buffer->WritableTail(), text.data() + published, upto - published);
        buffer->Publish(upto - published);
        published = upto;
        if (part == 1) {
            parser->StoreData(buffer, published, long(text.size()));
            parser->Restart();
        } else {
            parser->SetData(buffer, published, long(text.size()));
        }
        if (part < 4) {
            ASSERT_TRUE(WaitUntil([&] {
                drain();
                return fed->PassesStarted() >= part && !fed->IdleEvent().IsSet();
            }));
            const auto until = std::chrono::steady_clock::now() + 700ms;
            while (std::chrono::steady_clock::now() < until) {
                drain();
                std::this_thread::sleep_for(5ms);
            }
        }
    }
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() == 1 && parser->IdleEvent().IsSet(); }));
    ASSERT_TRUE(RunPass(*fed));
    EXPECT_TRUE(sawInterim);
    EXPECT_GE(fed->PassesStarted(), 3);

    auto whole = MakeCore(300);
    whole->Parser()->StoreData(Buffer(text, text.size()), text.size(), long(text.size()));
    whole->Parser()->Restart();
    ASSERT_TRUE(WaitUntil([&] {
        return HtmlParserOf(*whole)->ParseCount() == 1 && whole->Parser()->IdleEvent().IsSet();
    }));
    ASSERT_TRUE(RunPass(*whole));
    ASSERT_EQ(fed->ElementPool().UsedCount(), whole->ElementPool().UsedCount());
    EXPECT_EQ(Rects(*fed), Rects(*whole));
    EXPECT_EQ(fed->DocumentHeight(), whole->DocumentHeight());
    EXPECT_EQ(fed->DocumentWidth(), whole->DocumentWidth());
    EXPECT_GT(fed->DocumentHeight(), 40 * 10);
}

// A long page that streams in: a pass that takes its time over what has arrived, while the
// parser still expects data, shows the document growing as it goes, long before it reaches the
// end of what the parser has completed (so the page can be scrolled meanwhile).
TEST_F(LayoutPassTest, AStreamingPageGrowsWhileAPassRuns) {
    std::string text;
    for (int i = 0; i < 2400; ++i) text += "w" + std::to_string(i % 50) + (i % 9 ? " " : "\n");
    auto core = MakeCore(300);
    CHtmlParser* parser = HtmlParserOf(*core);
    constexpr int kWatched = 1200;
    std::atomic<int> heightAtWatched{-1};
    std::atomic<int> passesAtWatched{-1};
    core->SetPassObserver([&](const CLayoutElement& e) {
        // A slow pass: at least a millisecond an element until the watched one.
        if (e.m_seq < kWatched) std::this_thread::sleep_for(1ms);
        if (e.m_seq == kWatched && heightAtWatched.load() < 0) {
            heightAtWatched = core->DocumentHeight();
            passesAtWatched = core->PassesFinished();
        }
    });
    const std::size_t part = text.size() * 3 / 4;
    parser->StoreData(Buffer(text, part), part, long(text.size()));
    parser->Restart();
    ASSERT_TRUE(WaitUntil([&] { return heightAtWatched.load() >= 0; }, 60000))
        << "the pass never reached element " << kWatched;
    EXPECT_EQ(passesAtWatched.load(), 0);
    // Published on the way (the first pass has not finished, the parser was never caught up).
    EXPECT_GT(heightAtWatched.load(), 100);
    core->SetPassObserver(nullptr);
    parser->SetData(Buffer(text, text.size()), text.size(), long(text.size()));
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() == 1 && parser->IdleEvent().IsSet(); }));
    ASSERT_TRUE(RunPass(*core));
    // What was published lies above the element, within the whole document.
    EXPECT_LT(heightAtWatched.load(), core->DocumentHeight() * 3 / 4);
    core->Close();
}

// A pass that waits for a parser still expecting data is stopped: it ends at once, without
// finishing, and the document keeps the size of the last finished pass.
TEST_F(LayoutPassTest, AStopDuringTheWaitKeepsTheDocumentSize) {
    auto core = MakeCore(200);
    std::vector<CParaStyle> paras{CParaStyle()};
    // Taller than anything the part of the text below reaches, so that an interim display
    // could not raise it either.
    Fill(*core, std::vector<Item>(600, Text("aaaa ")), &paras);
    ASSERT_TRUE(RunPass(*core));
    const int height = core->DocumentHeight();
    const int width = core->DocumentWidth();
    Clear(*core);

    CHtmlParser* parser = HtmlParserOf(*core);
    std::string text;
    for (int i = 0; i < 300; ++i) text += "w" + std::to_string(i) + " ";
    parser->StoreData(Buffer(text, text.size() / 3), text.size() / 3, long(text.size()));
    parser->Restart();
    ASSERT_TRUE(WaitUntil([&] {
        return parser->IsParsing() && core->PassesStarted() >= 2 && !core->IdleEvent().IsSet();
    }));
    const int finished = core->PassesFinished();
    const auto stopAt = std::chrono::steady_clock::now();
    core->RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return core->IdleEvent().IsSet(); }, 2000));
    // Seen within one wait step.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 700ms);
    EXPECT_EQ(core->PassesFinished(), finished);
    EXPECT_EQ(core->DocumentHeight(), height);
    EXPECT_EQ(core->DocumentWidth(), width);
    core->Close();
}

TEST_F(LayoutPassTest, PrintingCutsTheDocumentIntoPagesAtTheTopMargin) {
    // One 25-pixel word a line, 10 pixels a line; a page of 100 printer pixels; the top margin
    // is 60 screen pixels at half the screen's resolution: 30.
    auto core = MakeCore(25);
    std::vector<CParaStyle> paras{CParaStyle()};
    Fill(*core, std::vector<Item>(20, Sized(25)), &paras);
    core->PauseWorkers();
    core->SetPrintLayout(true, 100, 96, 48);
    EXPECT_EQ(core->TopMargin(), 30);
    core->RelayoutNow();
    const std::vector<QorRect> rects = Rects(*core);
    // Base lines 38, 48, ... 98 on the first page; the eighth line would be at 108.
    ASSERT_EQ(core->PageCount(), 3);
    std::vector<POSITION> nodes;
    for (POSITION p = core->ElementPool().List()->GetHeadPosition(); p; p = p->next)
        nodes.push_back(p);
    EXPECT_EQ(core->PageBreak(0), nodes[0]);
    EXPECT_EQ(core->PageBreak(1), nodes[7]);
    EXPECT_EQ(core->PageBreak(2), nodes[14]);
    EXPECT_EQ(core->PageBreak(3), core->ElementPool().Cursor());
    for (int i : {0, 7, 14}) EXPECT_EQ(rects[static_cast<std::size_t>(i)].top, 30) << i;
    EXPECT_EQ(rects[6].top, 90);
    EXPECT_EQ(rects[13].top, 90);
    EXPECT_EQ(rects[19].top, 80);
    // The second page draws its seven elements.
    RecordingPainter painter;
    core->PaintPage(painter, 1);
    int texts = 0;
    for (const std::string& l : painter.Lines()) texts += l.rfind("TextOut", 0) == 0;
    EXPECT_EQ(texts, 7);
    // A screen paint while printing draws nothing.
    RecordingPainter screen;
    core->Paint(screen, QorRect{0, 0, 25, 400}, QorRect{0, 0, 25, 400});
    EXPECT_TRUE(screen.Lines().empty());
    core->SetPrintLayout(false, 0, 96, 96);
    core->ResumeWorkers();
    Clear(*core);
}

TEST_F(LayoutPassTest, MeasureLineRestAndFindLayoutStart) {
    auto core = MakeCore(500);
    std::vector<CParaStyle> paras{CParaStyle()};
    Fill(*core,
         {Sized(5), Sized(7), Tab(kAlignRight), Sized(11), Sized(13),
          [] {
              Item i = Sized(17);
              i.flags = kElemLineBreak;
              return i;
          }(),
          Sized(19), Text("x", kElemParagraphEnd), Sized(23)},
         &paras);
    ASSERT_TRUE(RunPass(*core));
    std::vector<POSITION> nodes;
    for (POSITION p = core->ElementPool().List()->GetHeadPosition(); p; p = p->next)
        nodes.push_back(p);
    EXPECT_EQ(core->MeasureLineRest(nodes[0]), 7);        // up to the TAB stop
    EXPECT_EQ(core->MeasureLineRest(nodes[2]), 11 + 13);  // up to the line break
    EXPECT_EQ(core->MeasureLineRest(nodes[5]), 19);       // up to the paragraph end
    EXPECT_EQ(core->FindLayoutStart(nodes[8]), nodes[7]);
    EXPECT_EQ(core->FindLayoutStart(nodes[7]), nodes[7]);
    EXPECT_EQ(core->FindLayoutStart(nodes[3]), nodes[0]);
    Clear(*core);
}

}  // namespace
