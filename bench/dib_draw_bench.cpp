// What drawing a dib costs before the toolkit sees it: copying a decoded picture into screen
// pixels under its row lock (done once per change of the picture), the nearest-neighbour stretch
// of the visible part, and a decoder's runs of rows through the row lock.
#include <benchmark/benchmark.h>

#include <vector>

#include "image/qor_dib.h"
#include "view/dib_image.h"

namespace {

DibPtr Picture(int w, int h, bool transparent) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(w, h, 8);
    std::vector<QorRgbQuad> c(256);
    for (int i = 0; i < 256; ++i)
        c[i] = QorRgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                          static_cast<std::uint8_t>(255 - i), 0};
    dib->SetColorTable(c.data(), 256);
    {
        CQorDib::RowWriter wr(*dib);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wr.SetPixel(x, y, (x * 7 + y * 13) & 0xFF);
    }
    if (transparent) dib->SetTransparentIndex(5);
    return dib;
}

void BM_ToRgb(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    DibPtr dib = Picture(side, side, state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(dib->ToRgb());
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToRgb)->Args({640, 0})->Args({640, 1})->Args({2000, 0})->Args({2000, 1});

// A 640 x 480 picture stretched over a large background, of which a 1280 x 1024 window shows.
void BM_StretchVisiblePart(benchmark::State& state) {
    DibPtr dib = Picture(640, 480, true);
    const DibRgb rgb = dib->ToRgb();
    const QorRect dest{0, 0, 4000, 3000};
    const QorRect visible{500, 700, 1780, 1724};
    for (auto _ : state) benchmark::DoNotOptimize(StretchDibPixels(rgb, dest, visible));
    state.counters["Mpixel/s"] =
        benchmark::Counter(1280.0 * 1024 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StretchVisiblePart);

// A decoder writing 2000 x 2000 pixels a row at a time through the row lock.
void BM_WriteRuns(benchmark::State& state) {
    DibPtr dib = Picture(2000, 2000, state.range(0) != 0);
    std::vector<std::uint8_t> row(2000);
    for (int i = 0; i < 2000; ++i) row[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state)
        for (int y = 0; y < 2000; ++y) {
            CQorDib::RowWriter wr(*dib);
            wr.WriteRun(0, y, row.data(), 2000);
        }
    state.counters["Mpixel/s"] =
        benchmark::Counter(4.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteRuns)->Arg(0)->Arg(1);

}  // namespace
