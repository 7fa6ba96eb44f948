// The image cache's file at exit and start-up: a full cache (10 slots) of pictures of a given
// size written to a file (temporary file, sync, rename) and read back. The counters give the
// file size and the throughput of both directions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/img_cache.h"
#include "image/qor_dib.h"

namespace {

// Times cache persistence in each direction over the same synthetic content. Both benchmarks take
// side length and bit depth from their registered arguments, fill a cache through FillCache and
// agree on a path through BenchFile before the timed loop starts. Saving rewrites that path on
// each iteration, while loading writes it once and reads it repeatedly. Each removes the file
// after its loop.
constexpr int kSlots = 10;

// The process id keeps benchmark processes running at the same time off each other's file.
std::string BenchFile() {
    return (std::filesystem::temp_directory_path() /
            ("qor_bench_imgcache_" + std::to_string(::getpid()) + ".qor"))
        .string();
}

void FillCache(CQorImgCache& cache, int side, int bitCount) {
    for (int i = 0; i < kSlots; ++i) {
        auto dib = std::make_shared<CQorDib>();
        dib->Create(side, side, bitCount);
        {
            CQorDib::RowWriter rows(*dib);
            for (int y = 0; y < side; ++y) {
                std::uint8_t* row = rows.Row(y);
                // Running to the stride fills any row padding too. Values wrap at 256: x=40, y=0,
                // i=0 gives 280, stored as 24. Adding i makes the pictures differ.
                for (std::uint32_t x = 0; x < dib->Stride(); ++x)
                    row[x] = static_cast<std::uint8_t>(x * 7 + y + i);
            }
        }
        cache.Add("http://bench/" + std::to_string(i) + ".gif", dib);
    }
}

void BM_SaveFullCache(benchmark::State& state) {
    CQorImgCache cache(kSlots);
    FillCache(cache, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string path = BenchFile();
    for (auto _ : state) {
        if (!cache.SaveFile(path, {})) state.SkipWithError("the file could not be written");
    }
    const auto bytes = std::filesystem::file_size(path);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::filesystem::remove(path);
}

void BM_LoadFullCache(benchmark::State& state) {
    CQorImgCache cache(kSlots);
    FillCache(cache, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string path = BenchFile();
    cache.SaveFile(path, {});
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        // A fresh cache per iteration keeps earlier loads out of the count; its construction and
        // destruction are timed too. Built with one slot, it must still return all ten.
        CQorImgCache back(1);
        if (!back.LoadFile(path, 1, {}) || back.GetCount() != kSlots)
            state.SkipWithError("the file did not read back whole");
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::filesystem::remove(path);
}

// The largest case holds 2000 x 2000 x 3 bytes, 12 MB per picture and 120 MB across the ten slots.
BENCHMARK(BM_SaveFullCache)
    ->Args({100, 8})
    ->Args({1000, 8})
    ->Args({2000, 24})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFullCache)
    ->Args({100, 8})
    ->Args({1000, 8})
    ->Args({2000, 24})
    ->Unit(benchmark::kMillisecond);

}  // namespace
