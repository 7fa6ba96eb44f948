// Saving and loading a full document cache (ten entries from 100 KB to 64 MB, about 126 MB in
// all) against a plain write and read of the same bytes in the same run, with the ratio of the
// two, and the memory each needs beyond the cache's own bytes (the peak resident size after the
// kernel's peak counter was reset). A lookup of the 64 MB entry is set against one memcpy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "bench/process_memory.h"
#include "net/doc_cache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 10;

std::vector<std::size_t> EntrySizes() {
    // 100 KB doubling (roughly) up to 64 MB.
    std::vector<std::size_t> sizes;
    const double first = 100.0 * 1024, last = 64.0 * 1024 * 1024;
    for (int i = 0; i < kEntries; ++i)
        sizes.push_back(static_cast<std::size_t>(first * std::pow(last / first, i / 9.0)));
    return sizes;
}

fs::path BenchDir() {
    fs::path d = fs::temp_directory_path() / ("qornet-cache-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

using benchmem::ResetPeak;
using benchmem::StatusBytes;

CDocCacheConfig Config(const fs::path& path) {
    CDocCacheConfig c;
    c.path = path.string();
    c.defaultSlots = kEntries;
    c.clearOnExit = 1;
    return c;
}

// A full cache, made once; its file is written once so that loading has something to read.
CQorDocCache& FullCache() {
    static CQorDocCache* cache = [] {
        auto* c = new CQorDocCache(Config(BenchDir() / "save.qor"));
        int i = 0;
        for (std::size_t size : EntrySizes()) {
            std::string data(size, static_cast<char>('a' + i));
            for (std::size_t k = 0; k < size; k += 4096) data[k] = static_cast<char>(k >> 12);
            c->Add("http://127.0.0.1/entry" + std::to_string(i), i, i,
                   "Eintrag " + std::to_string(i),
                   "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", data.data(),
                   static_cast<long>(size));
            ++i;
        }
        return c;
    }();
    return *cache;
}

std::size_t CacheBytes() {
    std::size_t total = 0;
    for (std::size_t s : EntrySizes()) total += s;
    return total;
}

// The same bytes as the cache file, written and read plainly.
const std::vector<char>& FileBytes() {
    static const std::vector<char> bytes = [] {
        platform::ArchiveWriter out;
        FullCache().Serialize(out);
        return std::vector<char>(out.Buffer().begin(), out.Buffer().end());
    }();
    return bytes;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_SaveAgainstPlainWrite(benchmark::State& state) {
    CQorDocCache& cache = FullCache();
    const std::vector<char>& bytes = FileBytes();
    const fs::path plainFile = BenchDir() / "plain.bin";
    double cacheTime = 0, plainTime = 0;
    std::size_t extra = 0;
    auto plain = [&] {
        const auto t0 = Clock::now();
        std::FILE* f = std::fopen(plainFile.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        plainTime += Seconds(t0, Clock::now());
    };
    auto save = [&] {
        ResetPeak();
        const std::size_t before = StatusBytes("VmRSS:");
        const auto t0 = Clock::now();
        if (!cache.Save()) state.SkipWithError("the cache was not saved");
        cacheTime += Seconds(t0, Clock::now());
        const std::size_t peak = StatusBytes("VmHWM:");
        extra = std::max(extra, peak > before ? peak - before : 0);
    };
    // The two take turns at going first, so that neither always writes into the dirty pages
    // the other has left.
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2) {
            save();
            plain();
        } else {
            plain();
            save();
        }
    }
    state.counters["plain_ms"] = plainTime * 1000 / state.iterations();
    state.counters["cache_ms"] = cacheTime * 1000 / state.iterations();
    state.counters["ratio"] = cacheTime / plainTime;
    state.counters["extra_MiB"] = extra / 1048576.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations() * 2);
}
BENCHMARK(BM_SaveAgainstPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_LoadAgainstPlainRead(benchmark::State& state) {
    const fs::path file = BenchDir() / "load.qor";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(FileBytes().data(), 1, FileBytes().size(), f);
        std::fclose(f);
    }
    const std::size_t size = FileBytes().size();
    CQorDocCache cache(Config(BenchDir() / "none.qor"));
    double cacheTime = 0, plainTime = 0;
    std::size_t extra = 0;
    for (auto _ : state) {
        // Into a fresh block, as the cache reads into fresh blocks; the block goes untimed, as
        // the cache's entries of the round before do.
        const auto t0 = Clock::now();
        char* block = static_cast<char*>(std::malloc(size));
        {
            std::FILE* f = std::fopen(file.c_str(), "rb");
            const std::size_t got = std::fread(block, 1, size, f);
            std::fclose(f);
            benchmark::DoNotOptimize(got);
            benchmark::DoNotOptimize(block[size / 2]);
        }
        const auto t1 = Clock::now();
        std::free(block);
        cache.SetCapacity(0);  // the previous round's entries go before the peak is taken
        ResetPeak();
        const std::size_t before = StatusBytes("VmRSS:");
        const auto t2 = Clock::now();
        {
            platform::ArchiveReader in(file.string());
            cache.Serialize(in);
        }
        const auto t3 = Clock::now();
        const std::size_t peak = StatusBytes("VmHWM:");
        const std::size_t grown = peak > before ? peak - before : 0;
        extra = std::max(extra, grown > CacheBytes() ? grown - CacheBytes() : 0);
        plainTime += Seconds(t0, t1);
        cacheTime += Seconds(t2, t3);
        if (!cache.Contains("http://127.0.0.1/entry9"))
            state.SkipWithError("the file did not load");
    }
    state.counters["plain_ms"] = plainTime * 1000 / state.iterations();
    state.counters["cache_ms"] = cacheTime * 1000 / state.iterations();
    state.counters["ratio"] = cacheTime / plainTime;
    state.counters["extra_MiB"] = extra / 1048576.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations() * 2);
}
BENCHMARK(BM_LoadAgainstPlainRead)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_LookupOf64MbAgainstOneCopy(benchmark::State& state) {
    CQorDocCache& cache = FullCache();
    const std::size_t size = EntrySizes().back();
    std::vector<char> source(size, 'x');
    double lookupTime = 0, copyTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            char* block = static_cast<char*>(MemAlloc(0, size + 10));
            std::memcpy(block, source.data(), size);
            benchmark::DoNotOptimize(block[size / 2]);
            MemFree(block);
        }
        const auto t1 = Clock::now();
        char* data = nullptr;
        long length = 0;
        if (!cache.Lookup("http://127.0.0.1/entry9", nullptr, nullptr, nullptr, &data, &length))
            state.SkipWithError("no entry");
        benchmark::DoNotOptimize(data);
        MemFree(data);
        const auto t2 = Clock::now();
        copyTime += Seconds(t0, t1);
        lookupTime += Seconds(t1, t2);
    }
    state.counters["copy_ms"] = copyTime * 1000 / state.iterations();
    state.counters["lookup_ms"] = lookupTime * 1000 / state.iterations();
    state.counters["ratio"] = lookupTime / copyTime;
}
BENCHMARK(BM_LookupOf64MbAgainstOneCopy)->Unit(benchmark::kMillisecond)->Iterations(8);

// The bench's files go with it.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(BenchDir(), ec);
    }
} g_cleanup;

}  // namespace
