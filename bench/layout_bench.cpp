// The layout pass and the parser with it over a generated document of 1, 4, 5 and 16 MB of varied
// markup (headings, paragraphs, links, bold, italic and FONT changes, rules, line breaks) at 800
// pixels with the fixed-width font fake. BM_Layout times one pass over the parsed elements,
// BM_ParseAndLayout a parse and the pass after it; the counters give MB/s and elements/s (the
// times should grow in proportion to the size) and the memory the elements take, per element.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/html_view_core.h"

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

template <class Pred>
void WaitFor(Pred pred) {
    while (!pred()) std::this_thread::sleep_for(100us);
}

struct BenchView {
    explicit BenchView(std::size_t bytes) : text(MakeDocument(bytes)) {
        static bool once = [] {
            const auto dir = std::filesystem::temp_directory_path() /
                             ("qor_layout_bench_" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            SetProfilePathForTests((dir / "qornet.INI").string());
            RegisterQorMessages();
            return true;
        }();
        (void)once;
        core = std::make_unique<CHtmlViewCore>(&fonts);
        core->SetLayoutSize(800, 600);
    }
    // Parses the whole text (available at once, so the parser never asks for interim passes).
    void Parse() {
        CHtmlParser* parser = core->Parser();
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

BENCHMARK(BM_Layout)->Arg(1)->Arg(4)->Arg(5)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Parse)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseAndLayout)
    ->Arg(1)
    ->Arg(4)
    ->Arg(5)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
