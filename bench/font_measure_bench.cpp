// How fast words are measured through the font service from two worker threads at once, as the
// parser measures them: the metrics of the current font are taken from the service and each word
// is summed over its width table. Run on a display the wx service is measured as well.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "app/wx_font_service.h"
#include "view/font_service.h"

namespace {

constexpr int kWords = 1000000;

// A million words of three to twelve letters, the same every run.
const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = [] {
        std::mt19937 rng(2141);
        std::uniform_int_distribution<int> len(3, 12), letter('a', 'z');
        std::vector<std::string> out;
        out.reserve(kWords);
        for (int i = 0; i < kWords; ++i) {
            std::string w(static_cast<std::size_t>(len(rng)), 'a');
            for (char& c : w) c = static_cast<char>(letter(rng));
            out.push_back(std::move(w) + " ");
        }
        return out;
    }();
    return words;
}

FontDesc Arial() {
    FontDesc d;
    d.height = -13;
    d.faceName = "Arial";
    return d;
}

IFontService* g_fixed = nullptr;
IFontService* g_wx = nullptr;

// Each of the threads measures its half of the million words; the metrics record is fetched
// from the service every 16 words, as often as a page changes its font at most.
void MeasureWords(benchmark::State& state, IFontService* service) {
    if (!service) {
        state.SkipWithError("no display for the wx font service");
        return;
    }
    const std::vector<std::string>& words = Words();
    const FontDesc font = Arial();
    const std::size_t per = words.size() / static_cast<std::size_t>(state.threads());
    const std::size_t begin = per * static_cast<std::size_t>(state.thread_index());
    long long total = 0;
    for (auto _ : state) {
        std::shared_ptr<const FontMetrics> metrics;
        for (std::size_t i = begin; i < begin + per; ++i) {
            if ((i & 15) == 0 || !metrics) metrics = service->GetMetrics(font);
            total += TextWidth(*metrics, words[i]);
        }
        benchmark::DoNotOptimize(total);
    }
    // The library sums a rate counter over the threads and divides it by their summed time, so
    // each thread reports the words of all threads to give the total words per second.
    state.counters["words/s"] = benchmark::Counter(
        static_cast<double>(per) * state.threads() * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_FixedWidthService(benchmark::State& state) {
    MeasureWords(state, g_fixed);
}
void BM_WxFontService(benchmark::State& state) {
    MeasureWords(state, g_wx);
}

BENCHMARK(BM_FixedWidthService)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WxFontService)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FixedWidthFontService fixed;
    g_fixed = &fixed;
    // The wx service makes its fonts on the UI thread: this one, before the workers start, so
    // that they read measured records only.
    std::unique_ptr<platform::WxFontService> wxFonts;
    bool wxUp = false;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        int wxArgc = 1;
        char* wxArgv[] = {argv[0], nullptr};
        wxApp::SetInstance(new wxApp);
        wxUp = wxEntryStart(wxArgc, wxArgv);
        if (wxUp) {
            wxFonts = std::make_unique<platform::WxFontService>();
            wxFonts->GetMetrics(Arial());
            g_wx = wxFonts.get();
        }
    }
    Words();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_wx = nullptr;
    wxFonts.reset();
    if (wxUp) wxEntryCleanup();
    return 0;
}
