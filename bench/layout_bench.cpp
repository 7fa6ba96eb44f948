// The layout pass and the parser with it over a generated document of 1, 4, 5 and 16 MB of varied
// markup (headings, paragraphs, links, bold, italic and FONT changes, rules, line breaks) at 800
// pixels with the fixed-width font fake. BM_Layout times one pass over the parsed elements,
// BM_ParseAndLayout a parse and the pass after it; the counters give MB/s and elements/s (the
// times should grow in proportion to the size) and the memory the elements take, per element.
//
// BM_TableRows parses and lays out one table of 5,000 or 20,000 rows of six cells (words, links,
// font changes), BM_NestedTables tables nested 16 deep repeated to 1 and 4 MB. Each run is followed
// by a parse and layout of ordinary text of the same size, and the counters give the ratio of the
// two rates (text_ratio) and of the bytes per element (element_ratio).
//
// BM_ReferencePage parses, lays out and paints the first screen of a reference page at 1000 by
// 740 pixels, in CPU time of the whole process (both workers included): a generated page shaped
// like a library reference (700 KB of definition lists, links and code phrases), or the file
// that QOR_BENCH_PAGE names. BM_PageDown paints one screen after the other down the same page,
// as Page_Down does, and gives the time of one paint.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/html_view_core.h"
#include "view/painter.h"

namespace {

using namespace std::chrono_literals;

// The bytes the heap has handed out and not taken back.
long long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A page of ordinary text markup, repeated with varying words until it has the size.
std::string MakeDocument(std::size_t bytes) {
    static const char* const kWords[] = {"the",     "layout",  "of",         "a",        "page",
                                         "browser", "shows",   "text",       "in",       "lines",
                                         "with",    "fonts",   "colours",    "links",    "and",
                                         "rules",   "between", "paragraphs", "headings", "lists"};
    std::string doc = "<HTML><HEAD><TITLE>Bench</TITLE></HEAD><BODY>\n";
    doc.reserve(bytes + 4096);
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    auto words = [&](int n) {
        for (int i = 0; i < n; ++i) {
            doc += kWords[next() % 20];
            doc += ' ';
        }
    };
    int section = 0;
    while (doc.size() < bytes) {
        doc += "<H2>Section " + std::to_string(++section) + "</H2>\n";
        for (int p = 0; p < 4 && doc.size() < bytes; ++p) {
            doc += "<P>";
            words(12);
            doc += "<B>";
            words(3);
            doc += "</B> ";
            words(8);
            doc += "<A HREF=\"page" + std::to_string(next() % 100) + ".html\">";
            words(2);
            doc += "</A> ";
            words(10);
            doc += "<I>";
            words(4);
            doc += "</I> <FONT SIZE=+1 COLOR=\"#800000\">";
            words(5);
            doc += "</FONT> ";
            words(9);
            doc += "<BR>\n";
            words(14);
            doc += "</P>\n";
        }
        if (section % 3 == 0) doc += "<HR WIDTH=50%>\n";
    }
    doc += "</BODY></HTML>\n";
    return doc;
}

// A reference page of definition lists: a term in code with its arguments, a paragraph of text
// with links to other entries and code phrases, now and then a note and a version mark.
std::string MakeReferencePage(std::size_t bytes) {
    static const char* const kWords[] = {"return",  "the",    "file",   "descriptor", "of",
                                         "process", "path",   "is",     "a",          "new",
                                         "string",  "when",   "called", "with",       "an",
                                         "error",   "raised", "system", "value",      "and"};
    static const char* const kNames[] = {"chdir",  "getcwd", "listdir", "makedirs", "open",
                                         "rename", "stat",   "walk",    "environ",  "fsencode"};
    unsigned seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::string doc = "<HTML><HEAD><TITLE>os</TITLE></HEAD><BODY>\n<H1>os - interfaces</H1>\n";
    doc.reserve(bytes + 4096);
    int entry = 0;
    while (doc.size() < bytes) {
        const std::string name = kNames[next() % 10] + std::to_string(++entry);
        doc += "<DL><DT><A NAME=\"os." + name + "\"></A><CODE>os.<B>" + name +
               "</B>(<I>path</I>, <I>mode=0o777</I>, *, <I>dir_fd=None</I>)</CODE>\n<DD><P>";
        const int words = 30 + int(next() % 60);
        for (int i = 0; i < words; ++i) {
            switch (next() % 12) {
                case 0:
                    doc += "<A HREF=\"#os." + std::string(kNames[next() % 10]) + "\"><CODE>os." +
                           kNames[next() % 10] + "()</CODE></A> ";
                    break;
                case 1:
                    doc += "<CODE>" + std::string(kWords[next() % 20]) + "</CODE> ";
                    break;
                case 2:
                    doc += "<A HREF=\"functions.html#open\">" + std::string(kWords[next() % 20]) +
                           "</A> ";
                    break;
                default:
                    doc += kWords[next() % 20];
                    doc += ' ';
            }
        }
        doc += "</P>\n";
        if (entry % 4 == 0)
            doc += "<P><B>Note:</B> on some systems this is <EM>not</EM> there.</P>\n";
        if (entry % 7 == 0) doc += "<P><I>Changed in version 3.3:</I> added the argument.</P>\n";
        doc += "</DL>\n";
    }
    doc += "</BODY></HTML>\n";
    return doc;
}

// The page that QOR_BENCH_PAGE names, else the generated one.
std::string ReferencePage() {
    if (const char* path = std::getenv("QOR_BENCH_PAGE")) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!text.str().empty()) return text.str();
    }
    return MakeReferencePage(700 * 1024);
}

// Paints nothing: the cost measured is the view's own.
class NullPainter : public Painter {
public:
    void SetPen(const PenDesc&) override {}
    void SetBrush(const BrushDesc&) override {}
    void SetFont(const FontDesc&) override {}
    void SetTextColour(ColorRef) override {}
    void SetBkColour(ColorRef) override {}
    void SetBkMode(BkMode) override {}
    void SetTextAlign(TextAlign) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void Rectangle(const QorRect&) override {}
    void Ellipse(const QorRect&) override {}
    void FillRect(const QorRect&, const BrushDesc&) override {}
    void FrameRect(const QorRect&, const BrushDesc&) override {}
    void InvertRect(const QorRect&) override {}
    void TextOut(int, int, std::string_view text) override { m_chars += text.size(); }
    void TextOutClipped(int, int, const QorRect&, std::string_view text) override {
        m_chars += text.size();
    }
    void DrawImage(const ImageHandle&, int, int) override {}
    void StretchImage(const ImageHandle&, const QorRect&) override {}
    void SetClip(const QorRect&) override {}
    void ResetClip() override {}
    QorRect GetClipBox() const override { return QorRect{0, 0, 100000, 100000}; }
    std::size_t m_chars = 0;
};

template <class Pred>
void WaitFor(Pred pred) {
    while (!pred()) std::this_thread::sleep_for(100us);
}

struct BenchView {
    explicit BenchView(std::size_t bytes) : BenchView(MakeDocument(bytes), 800, 600) {}
    BenchView(std::string page, int width, int height) : text(std::move(page)) {
        static bool once = [] {
            const auto dir = std::filesystem::temp_directory_path() /
                             ("qor_layout_bench_" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            SetProfilePathForTests((dir / "qornet.INI").string());
            RegisterQorMessages();
            return true;
        }();
        (void)once;
        core = std::make_unique<CHtmlViewCore>(&fonts, MakeHtmlParser);
        core->SetLayoutSize(width, height);
    }
    // Parses the whole text (available at once, so the parser never asks for interim passes).
    void Parse() {
        CHtmlParser* parser = HtmlParserOf(*core);
        const int before = parser->ParseCount();
        core->SetDocumentText(text.data(), long(text.size()));
        core->RestartParser();
        WaitFor([&] { return parser->ParseCount() > before && parser->IdleEvent().IsSet(); });
    }
    void Layout() {
        const int before = core->PassesFinished();
        core->RequestLayout();
        WaitFor([&] { return core->PassesFinished() > before && core->IdleEvent().IsSet(); });
        core->TakeInvalidation();
    }

    FixedWidthFontService fonts;
    std::string text;
    std::unique_ptr<CHtmlViewCore> core;
};

void Report(benchmark::State& state, const BenchView& view, long long memory) {
    const double mb = double(view.text.size()) / (1024.0 * 1024.0);
    const double elements = view.core->ElementPool().UsedCount();
    state.counters["MB/s"] =
        benchmark::Counter(mb * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["elements/s"] =
        benchmark::Counter(elements * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["elements"] = elements;
    state.counters["bytes/element"] = elements > 0 ? double(memory) / elements : 0.0;
    state.counters["doc_height"] = view.core->DocumentHeight();
}

// The heap the elements (with their texts and list nodes) take once the document is parsed: the
// view's heap after the parse less the view's before it and the parser's copy of the text.
long long ElementMemory(BenchView& view) {
    const long long before = HeapInUse();
    view.Parse();
    return HeapInUse() - before - static_cast<long long>(view.text.size());
}

void BM_Layout(benchmark::State& state) {
    BenchView view(std::size_t(state.range(0)) << 20);
    const long long memory = ElementMemory(view);
    for (auto _ : state) view.Layout();
    Report(state, view, memory);
}

void BM_Parse(benchmark::State& state) {
    BenchView view(std::size_t(state.range(0)) << 20);
    const long long memory = ElementMemory(view);
    for (auto _ : state) view.Parse();
    Report(state, view, memory);
}

void BM_ParseAndLayout(benchmark::State& state) {
    BenchView view(std::size_t(state.range(0)) << 20);
    const long long memory = ElementMemory(view);
    for (auto _ : state) {
        view.Parse();
        view.Layout();
    }
    Report(state, view, memory);
}

// One table of six columns: a row holds words, a link, bold and a FONT change, a header row
// first.
std::string MakeTableRows(int rows) {
    static const char* const kWords[] = {"cell",  "value", "row",   "entry", "total", "sum",
                                         "price", "name",  "count", "list",  "item",  "date"};
    unsigned seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    auto word = [&] { return std::string(kWords[next() % 12]); };
    std::string doc = "<HTML><BODY>\n<TABLE BORDER=1 CELLPADDING=2 CELLSPACING=1>\n<TR>";
    for (int c = 0; c < 6; ++c) doc += "<TH>" + word() + "</TH>";
    doc += "\n";
    for (int r = 0; r < rows; ++r) {
        doc += "<TR><TD>" + std::to_string(r) + " " + word() + "</TD><TD>" + word() + " " + word() +
               "</TD><TD><A HREF=\"item" + std::to_string(next() % 500) + ".html\">" + word() +
               "</A></TD><TD><B>" + word() + "</B> " + word() +
               "</TD><TD ALIGN=RIGHT><FONT COLOR=\"#800000\">" + std::to_string(next() % 10000) +
               "</FONT></TD><TD><I>" + word() + "</I> " + word() + "</TD></TR>\n";
    }
    doc += "</TABLE>\n</BODY></HTML>\n";
    return doc;
}

// Tables nested 16 deep, each level with a cell of text before the next level and one after
// it, repeated until the page has the size.
std::string MakeNestedTables(std::size_t bytes) {
    std::string doc = "<HTML><BODY>\n";
    doc.reserve(bytes + 8192);
    int block = 0;
    while (doc.size() < bytes) {
        ++block;
        for (int d = 0; d < 16; ++d)
            doc += "<TABLE BORDER CELLPADDING=1><TR><TD>level " + std::to_string(d) +
                   " <A HREF=\"n" + std::to_string(block) + ".html\">link</A> <B>bold</B>\n";
        for (int d = 15; d >= 0; --d)
            doc += "</TD><TD>after " + std::to_string(d) + " <I>words</I> here</TD></TR></TABLE>\n";
        doc += "<P>between blocks " + std::to_string(block) + "</P>\n";
    }
    doc += "</BODY></HTML>\n";
    return doc;
}

template <class Step>
double FastestOf(int runs, Step step) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || t < best) best = t;
    }
    return best;
}
// Parse and layout of the page in the loop, each run followed by one of ordinary text of the same
// size: the rate ratio compares runs made side by side, so that the machine's load and clock,
// which drift between runs, weigh on both alike.
void MeasureAgainstText(benchmark::State& state, const std::string& page) {
    BenchView view(page, 800, 600);
    const long long memory = ElementMemory(view);
    BenchView text(MakeDocument(page.size()), 800, 600);
    const long long textMemory = ElementMemory(text);
    text.Layout();
    double seconds = 0;
    double textSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.Parse();
        view.Layout();
        const auto done = std::chrono::steady_clock::now();
        state.PauseTiming();
        text.Parse();
        text.Layout();
        const auto textDone = std::chrono::steady_clock::now();
        state.ResumeTiming();
        seconds += std::chrono::duration<double>(done - start).count();
        textSeconds += std::chrono::duration<double>(textDone - done).count();
    }
    const double runs = double(state.iterations());
    seconds /= runs;
    textSeconds /= runs;
    // Where the difference lies: the parse's rate and the pass's rate against the text's.
    const double parse = FastestOf(2, [&] { view.Parse(); });
    const double layout = FastestOf(2, [&] { view.Layout(); });
    const double textParse = FastestOf(2, [&] { text.Parse(); });
    const double textLayout = FastestOf(2, [&] { text.Layout(); });
    Report(state, view, memory);
    state.counters["parse_ratio"] = parse > 0 ? textParse / parse : 0.0;
    state.counters["layout_ratio"] = layout > 0 ? textLayout / layout : 0.0;
    const double mb = double(page.size()) / (1024.0 * 1024.0);
    const double elements = view.core->ElementPool().UsedCount();
    const double textElements = text.core->ElementPool().UsedCount();
    state.counters["MB"] = mb;
    state.counters["text_MB/s"] = textSeconds > 0 ? mb / textSeconds : 0.0;
    state.counters["text_ratio"] = seconds > 0 ? textSeconds / seconds : 0.0;
    const double perElement = elements > 0 ? double(memory) / elements : 0.0;
    const double textPerElement = textElements > 0 ? double(textMemory) / textElements : 0.0;
    state.counters["text_bytes/element"] = textPerElement;
    state.counters["element_ratio"] = textPerElement > 0 ? perElement / textPerElement : 0.0;
}

void BM_TableRows(benchmark::State& state) {
    MeasureAgainstText(state, MakeTableRows(int(state.range(0))));
}

void BM_NestedTables(benchmark::State& state) {
    MeasureAgainstText(state, MakeNestedTables(std::size_t(state.range(0)) << 20));
}

constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 740;

void BM_ReferencePage(benchmark::State& state) {
    const std::string page = ReferencePage();
    std::size_t elements = 0;
    for (auto _ : state) {
        BenchView view(page, kScreenWidth, kScreenHeight);
        view.Parse();
        view.Layout();
        NullPainter painter;
        const QorRect screen{0, 0, kScreenWidth, kScreenHeight};
        view.core->Paint(painter, screen, screen);
        benchmark::DoNotOptimize(painter.m_chars);
        elements = std::size_t(view.core->ElementPool().UsedCount());
    }
    state.counters["bytes"] = double(page.size());
    state.counters["elements"] = double(elements);
}

void BM_PageDown(benchmark::State& state) {
    BenchView view(ReferencePage(), kScreenWidth, kScreenHeight);
    view.Parse();
    view.Layout();
    const int height = view.core->DocumentHeight();
    int top = 0;
    for (auto _ : state) {
        const QorRect screen{0, top, kScreenWidth, top + kScreenHeight};
        NullPainter painter;
        view.core->Paint(painter, screen, screen);
        benchmark::DoNotOptimize(painter.m_chars);
        top += kScreenHeight;
        if (top >= height) top = 0;
    }
    state.counters["doc_height"] = height;
    state.counters["elements"] = view.core->ElementPool().UsedCount();
}

// Closing a view of a parsed document: the parser and the layout thread stop and every element
// goes (manual time: the close alone). The counters give the peak of the heap while the document
// was held, per element.
void BM_Close(benchmark::State& state) {
    for (auto _ : state) {
        auto view = std::make_unique<BenchView>(std::size_t(state.range(0)) << 20);
        const long long memory = ElementMemory(*view);
        state.counters["elements"] = view->core->ElementPool().UsedCount();
        state.counters["bytes/element"] = memory / double(view->core->ElementPool().UsedCount());
        const auto start = std::chrono::steady_clock::now();
        view.reset();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_Close)->Arg(16)->Arg(100)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ReferencePage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout)->Arg(1)->Arg(4)->Arg(5)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Parse)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableRows)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NestedTables)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseAndLayout)
    ->Arg(1)
    ->Arg(4)
    ->Arg(5)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
