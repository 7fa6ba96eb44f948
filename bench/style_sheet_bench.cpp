// How long a page style sheet takes to build: sheets of ordinary rules of growing length (the
// time should grow with the text, not faster), and the texts that meet the bounds: 1,000
// selectors of their own, 100,000 selector-property pairs, and "*" rules that change every
// record. Reports bytes per second and the pairs applied.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "view/font_service.h"
#include "view/style_sheet.h"

namespace {

std::string OrdinaryRules(int lines) {
    static const char* const kRules[] = {
        "H1, H2: text-color=dark-blue, font-weight=bold\n",
        "P.NOTE%d: font-size=12, margin-left=20, align=center\n",
        "EM: font-style=italic -- a comment\n",
        "PRE: font-leading=150%%, text-color=#ff0000 ! cut\n",
    };
    std::string text;
    char line[128];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, kRules[i % 4], i % 900);
        text += line;
    }
    return text;
}

std::string ManySelectors() {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += "S" + std::to_string(i) + ",";
    return text + ": font-size=12, text-color=red\n";
}

std::string ManyPairs() {
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += "H2: font-size=1, font-size=2, margin-top=3, align=left\n";
    return text;
}

std::string EverythingRules() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "S" + std::to_string(i) + ": indent=1\n";
    for (int i = 0; i < 20000; ++i) text += "*: font-size=9, text-color=1 2 3\n";
    return text;
}

void Build(benchmark::State& state, const std::string& text) {
    FixedWidthFontService fonts;
    long pairs = 0;
    for (auto _ : state) {
        CStyleSheet sheet(text.data(), text.size(), &fonts);
        pairs = sheet.PairsApplied();
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * long(text.size()));
    state.counters["pairs"] = double(pairs);
}

void BM_OrdinaryRules(benchmark::State& state) {
    Build(state, OrdinaryRules(int(state.range(0))));
}
BENCHMARK(BM_OrdinaryRules)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ManySelectors(benchmark::State& state) {
    Build(state, ManySelectors());
}
BENCHMARK(BM_ManySelectors)->Unit(benchmark::kMillisecond);

void BM_ManyPairs(benchmark::State& state) {
    Build(state, ManyPairs());
}
BENCHMARK(BM_ManyPairs)->Unit(benchmark::kMillisecond);

void BM_EverythingRules(benchmark::State& state) {
    Build(state, EverythingRules());
}
BENCHMARK(BM_EverythingRules)->Unit(benchmark::kMillisecond);

}  // namespace
