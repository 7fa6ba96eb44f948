// The multipart body of a form with a 64 MB file and 2,000 text fields after it (the order that
// makes a buffer grown by each append's own size copy the whole body for every field), against
// reading the same file into memory once. Each iteration times both; the counters give both
// times, their ratio, and the builder's peak resident memory beyond what the process held before,
// against the body's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "bench/read_file.h"
#include "view/multipart_body.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kFileSize = 64u << 20;
constexpr int kFields = 2000;

using benchmem::ResetPeak;
using benchmem::StatusBytes;

const std::string& BenchFile() {
    static const std::string path = [] {
        const fs::path p =
            fs::temp_directory_path() / ("multipart-bench-" + std::to_string(::getpid()));
        std::ofstream out(p, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::size_t done = 0; done < kFileSize; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        std::atexit([] {
            fs::remove(fs::temp_directory_path() /
                       ("multipart-bench-" + std::to_string(::getpid())));
        });
        return p.string();
    }();
    return path;
}

std::vector<CMultipartItem> Items() {
    std::vector<CMultipartItem> items;
    CMultipartItem file;
    file.name = "upload";
    file.files = {BenchFile()};
    file.isFiles = true;
    items.push_back(file);
    for (int i = 0; i < kFields; ++i) {
        CMultipartItem t;
        t.name = "field" + std::to_string(i);
        t.value = "the value of field number " + std::to_string(i);
        items.push_back(t);
    }
    return items;
}

std::size_t ReadOnce() {
    return benchfile::ReadWholeFile(BenchFile());
}

void BM_MultipartBodyAgainstOneRead(benchmark::State& state) {
    const std::vector<CMultipartItem> items = Items();
    ReadOnce();  // both start with the file in the page cache
    double buildSeconds = 0, readSeconds = 0;
    double peakRatio = 0;
    std::size_t bodySize = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::size_t got = ReadOnce();
        readSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (got != kFileSize) state.SkipWithError("the bench file could not be read");

        const std::size_t before = StatusBytes("VmRSS:");
        ResetPeak();
        t0 = Clock::now();
        {
            CBodyBuffer buffer;
            const CMultipartResult r = ComposeMultipartBody(
                items, [] { return MakeBoundary(); }, buffer);
            if (r.error != MultipartError::kNone) state.SkipWithError("the body was not built");
            bodySize = buffer.Size();
            benchmark::DoNotOptimize(buffer.Data());
            buildSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            const std::size_t peak = StatusBytes("VmHWM:");
            peakRatio = std::max(peakRatio, static_cast<double>(peak > before ? peak - before : 0) /
                                                static_cast<double>(bodySize));
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = buildSeconds / n * 1e3;
    state.counters["read_ms"] = readSeconds / n * 1e3;
    state.counters["build_over_read"] = readSeconds > 0 ? buildSeconds / readSeconds : 0;
    state.counters["peak_over_body"] = peakRatio;
    state.counters["body_MB"] = static_cast<double>(bodySize) / (1 << 20);
}
BENCHMARK(BM_MultipartBodyAgainstOneRead)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
