// Frame sets without windows: size lists, the sizes they give, and the manager's life of a frame
// set against a fake splitter and fake pane views that write down what is done to them.
#include "view/frameset_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "view/frameset_request.h"
#include "view/parser_host.h"

namespace {

using Log = std::vector<std::string>;

// Writes its whole life into the host's log, creation and destruction included, so a test can
// compare the order of steps across panes and splitters as text. It holds the log by reference,
// and the host must therefore outlive the pane.
struct FakePane : IFramePane {
    FakePane(Log& log, std::string where) : m_log(log), m_where(std::move(where)) {
        m_log.push_back("create " + m_where);
    }
    ~FakePane() override { m_log.push_back("destroy " + m_where); }
    void LoadUrl(const std::string& url) override {
        m_log.push_back("load " + m_where + " " + url);
    }
    void LoadHtmlText(const char* text, std::size_t length, const std::string& baseUrl) override {
        m_log.push_back("text " + m_where + " " + std::string(text, length) + " @" + baseUrl);
    }
    void StopLoad() override { m_log.push_back("stop " + m_where); }
    // This and the scroll range are plain numbers set by a test, standing for what a laid out
    // document would report to the fitting of automatic rows and columns.
    int LaidOutHeight() const override { return height; }
    int HorizontalRange() const override { return range; }

    Log& m_log;
    std::string m_where;
    int height = 0;
    int range = 0;
};

struct FakeHost;

// Keeps the last size given to each row and column instead of moving windows. The members that
// need the host's log are defined further down, once FakeHost is complete.
struct FakeSplitter : IFrameSplitter {
    FakeSplitter(FakeHost& host, std::string name, int rows, int columns);
    ~FakeSplitter() override;
    bool HasWindow() const override { return true; }
    void GetClientSize(int* w, int* h) const override {
        *w = width;
        *h = height;
    }
    void SetRowInfo(int row, int ideal, int minimum) override {
        // On a negative minimum the assertion returns from the function, so the size is not
        // recorded either.
        ASSERT_GE(minimum, 0);
        rowSizes[row] = ideal;
    }
    void SetColumnInfo(int column, int ideal, int minimum) override {
        ASSERT_GE(minimum, 0);
        columnSizes[column] = ideal;
    }
    void RecalcLayout() override { ++recalcs; }
    std::unique_ptr<IFramePane> CreatePaneView(int row, int column) override;
    bool BorrowView(IParserHost* view, int row, int column, IFramePane* own) override;
    void ReturnView(IParserHost* view, int row, int column, IFramePane* own) override;

    FakeHost& m_host;
    std::string m_name;
    int rows, columns;
    // The client area is the same for a nested splitter as for the outermost one. A nested set is
    // thus divided by 400, not by the size of the cell it stands in.
    int width = 400, height = 400;
    std::map<int, int> rowSizes, columnSizes;
    int recalcs = 0;
    // The key is unique as long as there are fewer than 16 columns, and the manager stops at 15.
    // The pointers do not own: they are good only while the manager keeps the pane.
    std::map<int, FakePane*> panes;  // row * 16 + column
};

// The functions that return a reference have nothing to return and end the program if they are
// called, which would show that a frame set had begun to use the view.
struct FakeView : IParserHost {
    // Nothing of the host is asked by the frame sets; the address is what counts.
    CElementPool& ElementPool() override { std::abort(); }
    void RewindElements() override {}
    CParaStyleTable& ParaStyles() override { std::abort(); }
    CFontStyleTable& FontStyles() override { std::abort(); }
    platform::TargetHandle ViewHandle() const override { return 0; }
    bool IsPrinting() const override { return false; }
    bool IsPlainText() const override { return false; }
    bool IsSourceMode() const override { return false; }
    ILayoutControl* LayoutControl() override { return nullptr; }
};

// Creates the fake splitters, keeps the common log and finds splitters again by name. In the
// fixture it stands before the manager, so it is still there when the manager's panes and
// splitters log their destruction.
struct FakeHost : IFramesetHost {
    std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter* parent, int row, int column,
                                                   int rows, int columns) override {
        // The name is the path to the splitter: "S" for the outermost, "S/1,0" for one in the
        // second row of S, and so on for deeper levels.
        std::string name = parent ? static_cast<FakeSplitter*>(parent)->m_name + "/" +
                                        std::to_string(row) + "," + std::to_string(column)
                                  : "S";
        log.push_back("splitter " + name + " " + std::to_string(rows) + "x" +
                      std::to_string(columns));
        auto s = std::make_unique<FakeSplitter>(*this, name, rows, columns);
        // A plain pointer beside the owning one that is returned. The splitter's destructor takes
        // the entry out again, so a lookup after tear-down finds nothing instead of a dangling
        // pointer.
        splitters[name] = s.get();
        return s;
    }
    std::string MainDocumentUrl() const override { return mainUrl; }
    // The interface hands out a changeable view from a const function, and the view is a direct
    // member here, so its constness has to be cast away.
    IParserHost* MainView() const override { return const_cast<FakeView*>(&mainView); }
    void ShowFramesets(IFrameSplitter& outermost) override {
        log.push_back("show sets " + static_cast<FakeSplitter&>(outermost).m_name);
    }
    void ShowMainView(IFrameSplitter* outermost) override {
        // Logs whether there was an outermost splitter to hide, since the main view can also be
        // asked for when no set exists.
        log.push_back(std::string("show main") + (outermost ? "" : " (none)"));
    }
    void RecalcFrameLayout() override {}

    Log log;
    std::string mainUrl = "http://h/set.html";
    FakeView mainView;
    std::map<std::string, FakeSplitter*> splitters;
};

FakeSplitter::FakeSplitter(FakeHost& host, std::string name, int r, int c)
    : m_host(host), m_name(std::move(name)), rows(r), columns(c) {}

FakeSplitter::~FakeSplitter() {
    m_host.log.push_back("destroy splitter " + m_name);
    m_host.splitters.erase(m_name);
}

std::unique_ptr<IFramePane> FakeSplitter::CreatePaneView(int row, int column) {
    auto pane = std::make_unique<FakePane>(
        m_host.log, m_name + ":" + std::to_string(row) + "," + std::to_string(column));
    panes[row * 16 + column] = pane.get();
    return pane;
}

bool FakeSplitter::BorrowView(IParserHost* view, int row, int column, IFramePane* own) {
    // Only the main view can be lent to a cell. For another view the manager gets false and
    // nothing is logged.
    if (view != &m_host.mainView) return false;
    // A non-null own means that the cell already has a pane of its own, which gives way to the
    // borrowed view while that stands there.
    m_host.log.push_back("borrow " + m_name + ":" + std::to_string(row) + "," +
                         std::to_string(column) + (own ? " hiding own" : ""));
    return true;
}

void FakeSplitter::ReturnView(IParserHost*, int row, int column, IFramePane*) {
    m_host.log.push_back("return " + m_name + ":" + std::to_string(row) + "," +
                         std::to_string(column));
}

bool Contains(const Log& log, const std::string& line) {
    for (const auto& l : log)
        if (l == line) return true;
    return false;
}

// Matches at the start of a line only, so counting "splitter" finds creations and not the "destroy
// splitter" lines.
int CountPrefix(const Log& log, const std::string& prefix) {
    int n = 0;
    for (const auto& l : log)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

// One string with a line per step makes a failed comparison show the whole sequence.
std::string Join(const Log& log) {
    std::string s;
    for (const auto& l : log) s += l + "\n";
    return s;
}

// --- Size lists ---------------------------------------------------------------------------------

TEST(FrameSizeList, EntriesTheirKindsAndValues) {
    struct Case {
        const char* list;
        int count;
        std::vector<CFrameSize> entries;
    };
    // An empty list counts as one star. An empty entry before a comma is a star too, but one after
    // the last comma is 0 pixels, so "," gives a star and a zero. Blanks are dropped, and the kind
    // is that of the entry's sign or letter, with pixels when there is none. An entry that does
    // not start with a digit gets the value 1, while a written 0 is kept.
    const Case cases[] = {
        {"", 1, {{1, kFrameSizeRelative}}},
        {nullptr, 1, {{1, kFrameSizeRelative}}},
        {"*", 1, {{1, kFrameSizeRelative}}},
        {"30%,*", 2, {{30, kFrameSizePercent}, {1, kFrameSizeRelative}}},
        {"1*,2*", 2, {{1, kFrameSizeRelative}, {2, kFrameSizeRelative}}},
        {"100,*,*", 3, {{100, kFrameSizePixels}, {1, kFrameSizeRelative}, {1, kFrameSizeRelative}}},
        {"50,", 2, {{50, kFrameSizePixels}, {0, kFrameSizePixels}}},
        {",", 2, {{1, kFrameSizeRelative}, {0, kFrameSizePixels}}},
        {"A,*", 2, {{1, kFrameSizeAuto}, {1, kFrameSizeRelative}}},
        {" A uto , 3 *", 2, {{1, kFrameSizeAuto}, {3, kFrameSizeRelative}}},
        {"120,,25%",
         3,
         {{120, kFrameSizePixels}, {1, kFrameSizeRelative}, {25, kFrameSizePercent}}},
        // Blanks before the kind's character do not change the kind.
        {"30% ,*", 2, {{30, kFrameSizePercent}, {1, kFrameSizeRelative}}},
        // Not a number at the start: value 1.
        {"x%,-5,abc", 3, {{1, kFrameSizePercent}, {1, kFrameSizePixels}, {1, kFrameSizePixels}}},
        {"0*", 1, {{0, kFrameSizeRelative}}},
        // Values saturate.
        {"99999999999999999999%", 1, {{INT_MAX, kFrameSizePercent}}},
        {"2147483648", 1, {{INT_MAX, kFrameSizePixels}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(null)");
        const std::string n = NormalizeSizeList(c.list);
        EXPECT_EQ(CountSizeEntries(n), c.count);
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            // Entries are numbered from 1, unlike the rows and columns of the finished set.
            const CFrameSize s = ParseFrameSize(n, static_cast<int>(i) + 1);
            EXPECT_EQ(s.value, c.entries[i].value) << "entry " << i + 1;
            EXPECT_EQ(s.type, c.entries[i].type) << "entry " << i + 1;
        }
        // Beyond the last entry: a lone star.
        const CFrameSize beyond = ParseFrameSize(n, c.count + 1);
        EXPECT_EQ(beyond.type, kFrameSizeRelative);
        EXPECT_EQ(beyond.value, 1);
    }
}

TEST(FrameSizeList, SizesOfOneDimension) {
    struct Case {
        const char* list;
        int total;
        std::vector<int> sizes;
    };
    // Fixed sizes come first, and the stars share what is left by weight. For "100,*,*" in 500,
    // 400 is left and each star gets 200. Weights are summed beyond the range of int: two of
    // INT_MAX still split 2000000000 in halves. Shares are rounded down and the rest is not handed
    // out, so "1*,2147483647*" in INT_MAX gives 0 and INT_MAX - 1. A negative total leaves pixel
    // entries as they are.
    const Case cases[] = {
        {"30%,*", 400, {120, 280}},
        {"1*,2*", 300, {100, 200}},
        {"100,*,*", 500, {100, 200, 200}},
        {"50,", 300, {50, 0}},
        {"*", 0, {0}},
        // Fixed sizes beyond the whole leave the relative ones nothing, never less.
        {"300,200,*", 400, {300, 200, 0}},
        {"80%,80%,*", 100, {80, 80, 0}},
        // A relative total of 0 gives them nothing.
        {"0*,0*,100", 300, {0, 0, 100}},
        // Saturating: huge values neither wrap nor go negative.
        {"99999999999%,*", 2000000000, {INT_MAX, 0}},
        {"2147483647*,2147483647*", 2000000000, {1000000000, 1000000000}},
        {"1*,2147483647*", INT_MAX, {0, INT_MAX - 1}},
        // An automatic entry keeps its value (1 until its content is known) out of the rest.
        {"A,*", 300, {1, 299}},
        {"*,A", 300, {299, 1}},
        {"10,20", -5, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " in " + std::to_string(c.total));
        const std::string n = NormalizeSizeList(c.list);
        std::vector<CFrameSize> entries;
        // The same path the size lists take for a real set: normalise, count, then read each entry
        // by its number.
        for (int i = 1; i <= CountSizeEntries(n); ++i) entries.push_back(ParseFrameSize(n, i));
        const std::vector<int> sizes = ComputeFrameSizes(entries, c.total);
        EXPECT_EQ(sizes, c.sizes);
        for (int s : sizes) EXPECT_GE(s, 0);
    }
}

// --- The manager --------------------------------------------------------------------------------

class FramesetManagerTest : public ::testing::Test {
protected:
    // Hands the record straight to the manager, without a message. Clearing the tag afterwards
    // follows SendFramesetRequest and means that a record must be made anew before it is accepted
    // again.
    void Send(CFramesetRequest& r) {
        mgr.OnFrameSet(CFramesetRequest::kRecord, &r);
        r.tag = 0;
    }
    void Begin(const char* rows, const char* cols) {
        // The record lives only during the call, so whatever the manager wants to keep must be
        // taken out of it before OnFrameSet returns.
        CFramesetRequest r;
        CFramesetRequest::MakeBegin(r, &host.mainView, rows, cols);
        Send(r);
    }
    void End() {
        CFramesetRequest r;
        CFramesetRequest::MakeEnd(r, &host.mainView);
        Send(r);
    }
    void Frame(const char* src) {
        CFramesetRequest r;
        // The name, margins and the resize flag are fixed here, because these tests look only at
        // where a frame goes and what it loads.
        CFramesetRequest::MakeFrame(r, &host.mainView, src, "n", 0, 0, false);
        Send(r);
    }
    // Null when no such splitter exists, whether it was never made or is already destroyed.
    FakeSplitter* Splitter(const std::string& name) {
        auto it = host.splitters.find(name);
        return it == host.splitters.end() ? nullptr : it->second;
    }

    // Declared before the manager, which keeps using it until its own destruction is over.
    FakeHost host;
    CFramesetManager mgr{host};
};

TEST_F(FramesetManagerTest, FullSetLoadsItsFramesAndShowsAtItsEnd) {
    Begin("30%,*", "");
    Frame("top.html");
    Frame("sub/bottom.html#x");
    EXPECT_EQ(CountPrefix(host.log, "show"), 0) << "shown before its end";
    End();
    // The comparison covers the order as well: each pane is created and loaded when its FRAME
    // arrives, and the set is shown once, at the end. Relative addresses are resolved against the
    // main document's URL, and the fragment is kept.
    EXPECT_EQ(Join(host.log),
              "splitter S 2x1\n"
              "create S:0,0\nload S:0,0 http://h/top.html\n"
              "create S:1,0\nload S:1,0 http://h/sub/bottom.html#x\n"
              "show sets S\n");
    EXPECT_TRUE(mgr.IsShown());
    ASSERT_EQ(mgr.FramesetCount(), 1);
    EXPECT_EQ(mgr.GetFrameset(0)->GetCell(1, 0)->url, "http://h/sub/bottom.html#x");
    // Shown: the sizes of the splitter's client area are applied.
    FakeSplitter* s = Splitter("S");
    ASSERT_TRUE(s);
    // 30% of the fake's 400 is 120, and the star gets the other 280. The empty column list is one
    // star and takes the full width.
    EXPECT_EQ(s->rowSizes[0], 120);
    EXPECT_EQ(s->rowSizes[1], 280);
    EXPECT_EQ(s->columnSizes[0], 400);

    // A resize of the window spreads the new size again.
    s->height = 1000;
    // The sizes are worked out again from the original entries, not scaled from the old pixels:
    // 30% of 1000 is 300.
    mgr.ResizeAll();
    EXPECT_EQ(s->rowSizes[0], 300);
    EXPECT_EQ(s->rowSizes[1], 700);

    // The stop command reaches every pane, and leaves the set standing.
    host.log.clear();
    mgr.StopAllLoads();
    EXPECT_EQ(Join(host.log), "stop S:0,0\nstop S:1,0\n");
    EXPECT_TRUE(mgr.IsShown());
}

TEST_F(FramesetManagerTest, OneByOneGetsTwoRowsAndTwentyEntriesFifteen) {
    // A set with a single cell is given a second row, so there are two cells although the lists
    // name one.
    Begin("*", "*");
    ASSERT_EQ(mgr.FramesetCount(), 1);
    EXPECT_EQ(mgr.GetFrameset(0)->Rows(), 2);
    EXPECT_EQ(mgr.GetFrameset(0)->Columns(), 1);
    mgr.RemoveAll();

    std::string twenty;
    // Builds "*,*,..." with twenty entries, five more than a set takes in one direction.
    for (int i = 0; i < 20; ++i) twenty += i ? ",*" : "*";
    Begin(twenty.c_str(), "");
    ASSERT_EQ(mgr.FramesetCount(), 1);
    EXPECT_EQ(mgr.GetFrameset(0)->Rows(), 15);
    // Frames f0 to f14 fill the fifteen rows. The last five find no cell and are dropped.
    for (int i = 0; i < 20; ++i) Frame(("f" + std::to_string(i) + ".html").c_str());
    EXPECT_EQ(CountPrefix(host.log, "load S:"), 15);
    EXPECT_FALSE(Contains(host.log, "load S:15,0 http://h/f15.html"));
    End();
    // Every cell had its FRAME: the END adds no views.
    EXPECT_EQ(CountPrefix(host.log, "create S:"), 15);
}

TEST_F(FramesetManagerTest, ThirdFrameOfTwoCellsAndEndFillingCells) {
    Begin("*,*", "");
    Frame("a.html");
    Frame("b.html");
    Frame("c.html");
    // With both cells taken, the third FRAME neither starts again at the first cell nor makes a
    // view.
    EXPECT_EQ(CountPrefix(host.log, "load"), 2);
    EXPECT_FALSE(Contains(host.log, "load S:0,0 http://h/c.html"));
    mgr.RemoveAll();
    host.log.clear();

    Begin("", "*,*,*");
    Frame("a.html");
    End();
    // The two cells left empty got views of their own, which load nothing.
    EXPECT_EQ(Join(host.log),
              "splitter S 1x3\ncreate S:0,0\nload S:0,0 http://h/a.html\n"
              "create S:0,1\ncreate S:0,2\nshow sets S\n");
}

TEST_F(FramesetManagerTest, NestedSetsTakeTheNextCellAndEndOneLevelEach) {
    // The nested set takes the second row, the next free cell after top.html, and its two FRAMEs
    // go to its own columns. Levels count from 0, so it stands at level 1.
    Begin("30%,*", "");
    Frame("top.html");
    Begin("", "*,2*");
    Frame("left.html");
    Frame("right.html");
    EXPECT_EQ(mgr.CurrentLevel(), 1);
    End();
    EXPECT_EQ(mgr.CurrentLevel(), 0);
    // The END of the inner set only steps back to its parent. Showing waits for the END of the
    // outermost one.
    EXPECT_EQ(mgr.Current(), mgr.GetFrameset(0));
    EXPECT_FALSE(mgr.IsShown()) << "the inner END showed the outer set";
    End();
    EXPECT_TRUE(mgr.IsShown());
    EXPECT_TRUE(Contains(host.log, "splitter S/1,0 1x2"));
    EXPECT_TRUE(Contains(host.log, "load S/1,0:0,1 http://h/right.html"));
    // The cell that holds the nested set has no view of its own.
    EXPECT_FALSE(Contains(host.log, "create S:1,0"));
    // "*,2*" gives the first column a third of the width, rounded down: 133 of 400.
    EXPECT_EQ(Splitter("S/1,0")->columnSizes[0], 400 / 3);

    // Two FRAMESETs before any FRAME: the second nests in the first cell of the first.
    mgr.RemoveAll();
    host.log.clear();
    // No cell has been filled, so the current cell of the outer set is still its first one.
    Begin("*,*", "");
    Begin("", "*,*");
    EXPECT_TRUE(Contains(host.log, "splitter S/0,0 1x2"));

    // Tear-down: inner sets and their panes before their parent.
    Frame("x.html");
    host.log.clear();
    mgr.RemoveAll();
    // The main view is brought back before anything is destroyed. Just one pane is listed, because
    // views are made by a FRAME or by the END, and neither had reached the other cells.
    EXPECT_EQ(Join(host.log),
              "show main\ndestroy S/0,0:0,0\ndestroy splitter S/0,0\ndestroy splitter S\n");
    EXPECT_EQ(mgr.FramesetCount(), 0);
    EXPECT_EQ(mgr.Current(), nullptr);
    EXPECT_EQ(mgr.CurrentLevel(), 0);
}

TEST_F(FramesetManagerTest, SetNestedInAFullSetNeverEndsTheOuter) {
    Begin("*,*", "");
    Frame("a.html");
    Frame("b.html");
    // Full: this FRAMESET makes no window, and its FRAME and END do nothing.
    Begin("*,*", "");
    Frame("lost.html");
    // The manager has to remember the refused FRAMESET, so that this END is matched with it.
    // Otherwise the outer set would be shown one END too early.
    End();
    EXPECT_FALSE(mgr.IsShown()) << "the END of the refused set ended the outer one";
    EXPECT_EQ(mgr.FramesetCount(), 1);
    End();
    EXPECT_TRUE(mgr.IsShown());
    EXPECT_FALSE(Contains(host.log, "load S:1,0 http://h/lost.html"));
    EXPECT_EQ(CountPrefix(host.log, "splitter"), 1);

    // A set whose END filled its cells while its current cell stayed at the first: a later
    // FRAMESET finds a cell with a view, which takes no splitter.
    mgr.RemoveAll();
    host.log.clear();
    Begin("*,*", "");
    End();
    // The first cell already has a view from the END above, so this set is refused like the one
    // before, and its FRAME must not load into the standing set.
    Begin("*,*", "");
    Frame("late.html");
    End();
    EXPECT_EQ(mgr.FramesetCount(), 1);
    EXPECT_EQ(CountPrefix(host.log, "splitter"), 1);
    EXPECT_EQ(CountPrefix(host.log, "load"), 0) << Join(host.log);
    EXPECT_TRUE(mgr.IsShown());
}

TEST_F(FramesetManagerTest, BoundsOfLevelsAndPanes) {
    // Eight levels at most: the ninth FRAMESET makes no window; its FRAMEs go nowhere.
    for (int i = 0; i < 10; ++i) Begin("*,*", "");
    EXPECT_EQ(mgr.FramesetCount(), 8);
    EXPECT_EQ(mgr.CurrentLevel(), 7);
    Frame("deep.html");
    EXPECT_EQ(CountPrefix(host.log, "load"), 0);
    // Ten ENDs for ten FRAMESETs: two belong to the refused sets, the other eight close the real
    // levels one by one. The last of them shows the set.
    for (int i = 0; i < 10; ++i) End();
    EXPECT_TRUE(mgr.IsShown());
    EXPECT_EQ(mgr.CurrentLevel(), 0);
    mgr.RemoveAll();
    EXPECT_EQ(CountPrefix(host.log, "destroy splitter"), 8);

    // 256 panes per document: a 15 x 15 set and a nested 6 x 6 one would be 261.
    host.log.clear();
    std::string fifteen = "*";
    for (int i = 1; i < 15; ++i) fifteen += ",*";
    Begin(fifteen.c_str(), fifteen.c_str());
    Begin("*,*,*,*,*,*", "*,*,*,*,*,*");
    EXPECT_EQ(mgr.FramesetCount(), 1);
    // Closes the refused 6 x 6 set, so that the next FRAMESET is again tried in the first cell of
    // the outer one.
    End();
    Begin("*,*,*,*,*", "*,*,*,*,*,*");  // 30 more is 255
    EXPECT_EQ(mgr.FramesetCount(), 2);
    // Counts the cells of the sets, 225 and 30, though no FRAME has come yet. The cell that holds
    // the nested set is included.
    EXPECT_EQ(mgr.PaneCount(), 255);
}

TEST_F(FramesetManagerTest, RequestsOfOtherViewsAndBadRecordsDoNothing) {
    // A second view of the same type as the main one. Requests are told apart by the address of
    // the view that sends them, so this one is refused with an otherwise valid record.
    FakeView pane;
    CFramesetRequest r;
    CFramesetRequest::MakeBegin(r, &pane, "*,*", "");
    Send(r);
    EXPECT_EQ(mgr.FramesetCount(), 0);
    CFramesetRequest::MakeBegin(r, &host.mainView, "*,*", "");
    // Takes away just the mark of a valid record; view, kind and lists remain as they should be.
    r.tag = 0;
    mgr.OnFrameSet(CFramesetRequest::kRecord, &r);
    EXPECT_EQ(mgr.FramesetCount(), 0);
    CFramesetRequest::MakeBegin(r, &host.mainView, "*,*", "");
    // The tag is valid here and only the kind is out of range, so this reaches the check of the
    // kind, not that of the record.
    r.kind = 6;
    Send(r);
    mgr.OnFrameSet(CFramesetRequest::kRecord, nullptr);
    EXPECT_EQ(mgr.FramesetCount(), 0);
    // Kinds 3 to 5 without a current set, and a stray END.
    Frame("a.html");
    End();
    CFramesetRequest::MakeHtmlText(r, &host.mainView, "x", 1, "http://h/", 1, 1);
    Send(r);
    // An empty log means that not even a stray END asked the host to show something.
    EXPECT_TRUE(host.log.empty()) << Join(host.log);
}

TEST_F(FramesetManagerTest, SelfLoadingFrameAndBannerPaneLoadNothing) {
    Begin("*,*,*", "");
    Frame("set.html");
    Frame("set.html#part");
    Frame("file:///");
    End();
    EXPECT_EQ(CountPrefix(host.log, "load"), 0) << Join(host.log);
    EXPECT_EQ(CountPrefix(host.log, "create S:"), 3);
}

// Plays a whole banner page: an automatic row for the banner, its text handed over directly, and
// the main view moved into the second row. Row and column in the text and view requests count from
// 1, so 2, 1 means the cell that the log calls 1,0.
TEST_F(FramesetManagerTest, BannerSequenceBorrowsTheMainViewAndGivesItBack) {
    const char text[] = "<B>Banner</B>";
    CFramesetRequest r;
    CFramesetRequest::MakeBegin(r, &host.mainView, "A,*", "");
    Send(r);
    CFramesetRequest::MakeFrame(r, &host.mainView, "file:///", "", 0, 0, false);
    Send(r);
    // The length leaves out the terminating zero, which must not become part of the document.
    CFramesetRequest::MakeHtmlText(r, &host.mainView, text, sizeof text - 1, "http://h/set.html", 1,
                                   1);
    Send(r);
    CFramesetRequest::MakeEnd(r, &host.mainView);
    Send(r);
    CFramesetRequest::MakePutView(r, &host.mainView, &host.mainView, 2, 1);
    Send(r);
    // A second put into the same cell, and cells outside, do nothing.
    CFramesetRequest::MakePutView(r, &host.mainView, &host.mainView, 2, 1);
    Send(r);
    CFramesetRequest::MakePutView(r, &host.mainView, &host.mainView, 3, 1);
    Send(r);
    CFramesetRequest::MakePutView(r, &host.mainView, &host.mainView, 1, 0);
    Send(r);
    // The second row had no FRAME, so the END gave it a pane of its own, and the main view then
    // covers it. One borrow line shows that the repeated put and the two cells outside the set
    // were ignored.
    EXPECT_EQ(Join(host.log),
              "splitter S 2x1\ncreate S:0,0\ntext S:0,0 <B>Banner</B> @http://h/set.html\n"
              "create S:1,0\nshow sets S\nborrow S:1,0 hiding own\n");

    // The banner's row grows to its document once laid out, never shrinks.
    FakeSplitter* s = Splitter("S");
    ASSERT_TRUE(s);
    // Until the content is known an automatic entry counts as its value 1, so the banner starts
    // one pixel high.
    EXPECT_EQ(s->rowSizes[0], 1);
    s->panes[0]->height = 57;
    // Asks for the fitting by message, without a record; FitAllToContent below does the same by a
    // direct call. The banner takes 57 and the star the remaining 343.
    mgr.OnFrameSet(CFramesetRequest::kFitToContent, nullptr);
    EXPECT_EQ(s->rowSizes[0], 57);
    EXPECT_EQ(s->rowSizes[1], 400 - 57);
    s->panes[0]->height = 20;
    mgr.FitAllToContent();
    EXPECT_EQ(s->rowSizes[0], 57);

    host.log.clear();
    mgr.RemoveAll();
    // The borrowed view is given back before the panes go, so it never sits in a cell of a
    // splitter that is being destroyed.
    EXPECT_EQ(Join(host.log),
              "return S:1,0\nshow main\ndestroy S:0,0\ndestroy S:1,0\ndestroy splitter S\n");
}

TEST_F(FramesetManagerTest, AutomaticColumnGrowsToTheScrollRange) {
    Begin("", "A,*");
    Frame("menu.html");
    Frame("main.html");
    End();
    FakeSplitter* s = Splitter("S");
    s->panes[0]->range = 0;
    mgr.FitAllToContent();
    // A range of 0 means nothing to fit yet, so the column keeps its starting value.
    EXPECT_EQ(s->columnSizes[0], 1);
    s->panes[0]->range = 150;
    mgr.FitAllToContent();
    // The column gets 10 more than the range of 150, and the star column what is left of 400.
    EXPECT_EQ(s->columnSizes[0], 160);
    EXPECT_EQ(s->columnSizes[1], 240);
}

// A request that arrives while the frame sets are torn down (a pane's parser served during the
// wait for it to stop) is ignored.
struct ReentrantPane : FakePane {
    // Takes a reference to the pointer, not the manager itself, so the pointer is looked up when
    // the pane is destroyed.
    ReentrantPane(Log& log, CFramesetManager*& mgr, IParserHost* main)
        : FakePane(log, "re"), m_mgr(mgr), m_main(main) {}
    // Comes back into the manager by all three ways while RemoveAll is still running: a new set, a
    // fit, and a second RemoveAll. The base class logs "destroy re" after this body, so the line
    // appears once these calls have returned.
    ~ReentrantPane() override {
        CFramesetRequest r;
        CFramesetRequest::MakeBegin(r, m_main, "*,*", "");
        m_mgr->OnFrameSet(CFramesetRequest::kRecord, &r);
        m_mgr->OnFrameSet(CFramesetRequest::kFitToContent, nullptr);
        m_mgr->RemoveAll();
    }
    CFramesetManager*& m_mgr;
    IParserHost* m_main;
};

TEST(FramesetTearDown, RequestsDuringTearDownAreIgnored) {
    struct Host : FakeHost {
        // Replaces the splitter so that its panes are of the re-entrant kind. It is not entered in
        // the splitters map, and the base destructor's erase then simply finds nothing.
        std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter* parent, int row, int column,
                                                       int rows, int columns) override {
            struct S : FakeSplitter {
                using FakeSplitter::FakeSplitter;
                CFramesetManager** mgr = nullptr;
                std::unique_ptr<IFramePane> CreatePaneView(int, int) override {
                    return std::make_unique<ReentrantPane>(m_host.log, *mgr, &m_host.mainView);
                }
            };
            (void)parent, (void)row, (void)column;
            auto s = std::make_unique<S>(*this, "S", rows, columns);
            // Passes the address of the host's pointer on to the panes. The host has to exist
            // before the manager can be made, so that pointer is filled in afterwards.
            s->mgr = &mgr;
            return s;
        }
        CFramesetManager* mgr = nullptr;
    } host;
    CFramesetManager mgr(host);
    host.mgr = &mgr;
    CFramesetRequest r;
    CFramesetRequest::MakeBegin(r, &host.mainView, "*,*", "");
    // The 0 is the code for a request with a record, the same that the message carries in wParam.
    mgr.OnFrameSet(0, &r);
    CFramesetRequest::MakeEnd(r, &host.mainView);
    // No FRAME came, so it is this END that creates the two re-entrant panes.
    mgr.OnFrameSet(0, &r);
    ASSERT_EQ(mgr.FramesetCount(), 1);
    mgr.RemoveAll();
    // Had a request from a destructor been accepted, a new set would be left here. The two log
    // lines below show in turn that each pane was destroyed once and none was added.
    EXPECT_EQ(mgr.FramesetCount(), 0);
    EXPECT_EQ(CountPrefix(host.log, "destroy re"), 2);
}

TEST(FramesetRequestRecord, SendClearsTheTagWithAndWithoutFrame) {
    // The message ids are registered at run time, so this has to come before WM_QOR_FRAMESET is
    // sent and compared.
    RegisterQorMessages();
    struct Frame : platform::MessageTarget {
        platform::LResult OnMessage(const platform::Message& m) override {
            const auto* r = reinterpret_cast<const CFramesetRequest*>(m.lParam);
            // Notes the kind while the message is being handled, because the sender clears the tag
            // as soon as the call is back. A missing or invalid record is noted as -1.
            seen.push_back({m.id, m.wParam, r && r->IsValid() ? r->kind : -1});
            return 0;
        }
        struct Seen {
            platform::MsgId id;
            platform::WParam wParam;
            int kind;
        };
        std::vector<Seen> seen;
    } frame;
    // Adds a frame handle that the test can change. With 0 the view has no frame to send to.
    struct WithFrame : FakeView {
        platform::TargetHandle FrameHandle() const override { return handle; }
        platform::TargetHandle handle = 0;
    } view;
    CFramesetRequest r;
    CFramesetRequest::MakeEnd(r, &view);
    SendFramesetRequest(view, r);
    // The tag is cleared although no message was sent, so a record is used up either way.
    EXPECT_FALSE(r.IsValid());
    EXPECT_TRUE(frame.seen.empty());
    view.handle = frame.Handle();
    CFramesetRequest::MakeBegin(r, &view, "*", "*");
    SendFramesetRequest(view, r);
    EXPECT_FALSE(r.IsValid());
    // The message has already arrived when the call returns; nothing has to be pumped first.
    ASSERT_EQ(frame.seen.size(), 1u);
    EXPECT_EQ(frame.seen[0].id, WM_QOR_FRAMESET);
    EXPECT_EQ(frame.seen[0].wParam, 0u);
    EXPECT_EQ(frame.seen[0].kind, CFramesetRequest::kBegin);

    CFramesetRequest::MakeFrame(r, &view, "a.html", "main", 3, 4, true);
    EXPECT_TRUE(r.IsValid());
    EXPECT_EQ(r.kind, CFramesetRequest::kFrame);
    EXPECT_EQ(r.marginWidth, 3);
    EXPECT_EQ(r.marginHeight, 4);
    EXPECT_EQ(r.noResize, 1);
    // The record was last used for a FRAMESET with two lists. These checks make sure that making a
    // FRAME leaves nothing of them behind, neither a number nor a pointer.
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.rows, nullptr);
    SendFramesetRequest(view, r);
    EXPECT_FALSE(r.IsValid());
}

}  // namespace
