// The GIF decoder with all data present against giflib's DGifSlurp on the same files, made by
// ImageMagick once per run: 640 x 480 and 2000 x 2000 pictures of 256 colours, plain and
// interlaced, and one of 2 colours. Per file: Mpixel/s of each decoder, their ratio (ours over
// giflib's), and the most memory our decode held beyond the bitmap it made.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "image/gif_decoder.h"
#include "image/img_memory_target.h"
#include "image/qor_dib.h"

// Live and peak bytes of everything allocated through operator new (our decoder's state, rows
// and bitmap; giflib allocates with malloc and is not counted).
// The replacements pair malloc with free themselves; GCC cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long live = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                           static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

struct BenchFile {
    const char* name;
    const char* args;
};
const BenchFile kFiles[] = {
    {"640x480_256", "-seed 11 -size 640x480 plasma:fractal -colors 256"},
    {"640x480_256_interlaced", "-seed 11 -size 640x480 plasma:fractal -colors 256 -interlace GIF"},
    {"2000x2000_256", "-seed 12 -size 2000x2000 plasma:fractal -colors 256"},
    {"2000x2000_256_interlaced",
     "-seed 12 -size 2000x2000 plasma:fractal -colors 256 -interlace GIF"},
    {"640x480_2", "-seed 13 -size 640x480 plasma:fractal -colors 2"},
};

const std::string& FileBytes(const char* name) {
    static std::map<std::string, std::string> cache;
    static fs::path dir;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "qor_gif_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
    }
    for (const BenchFile& f : kFiles) {
        if (std::strcmp(f.name, name) != 0) continue;
        const fs::path out = dir / (std::string(f.name) + ".gif");
        const char* convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        const std::string cmd = std::string(convert) + " " + f.args + " '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "gif_bench: ImageMagick could not make %s\n", f.name);
            std::abort();
        }
        std::ifstream in(out, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        fs::remove(out);
        return cache[name] = s.str();
    }
    std::abort();
}

// One decode; the pixel count, or 0 on failure. peakExtra: the most bytes held beyond those
// live before the decode and beyond the finished bitmap's rows.
long long DecodeOurs(CImgMemoryTarget& target, long long* peakExtra = nullptr) {
    const long long before = g_live.load();
    g_peak.store(before);
    long long pixels = 0;
    long long bitmap = 0;
    {
        CImgDecodeJob job(&target);
        if (DecodeGifImage(job) != 0 || !job.m_dib) return 0;
        pixels = static_cast<long long>(job.m_dib->Width()) * job.m_dib->Height();
        bitmap = static_cast<long long>(job.m_dib->ImageSize());
    }
    if (peakExtra) *peakExtra = g_peak.load() - before - bitmap;
    return pixels;
}

struct MemoryReader {
    const std::string* bytes;
    std::size_t pos;
};
int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(n, r->bytes->size() - r->pos);
    std::memcpy(out, r->bytes->data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

long long DecodeGiflib(const std::string& bytes) {
    MemoryReader reader{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return 0;
    long long pixels = 0;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0)
        pixels = static_cast<long long>(gif->SavedImages[0].ImageDesc.Width) *
                 gif->SavedImages[0].ImageDesc.Height;
    DGifCloseFile(gif, &error);
    return pixels;
}

// Mpixel/s of one decoder: decode(bytes) gives the pixel count, 0 on failure.
template <class Decode>
void Measure(benchmark::State& state, const char* name, Decode decode) {
    const std::string& bytes = FileBytes(name);
    long long pixels = 0;
    for (auto _ : state) {
        pixels = decode(bytes);
        if (!pixels) state.SkipWithError("decode failed");
    }
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state, const char* name) {
    const std::string& bytes = FileBytes(name);
    CImgMemoryTarget target(bytes.data(), bytes.size());
    Measure(state, name, [&](const std::string&) { return DecodeOurs(target); });
}

void BM_Giflib(benchmark::State& state, const char* name) {
    Measure(state, name, DecodeGiflib);
}

// Both decoders in turn, the best of several rounds each: the ratio, and our peak memory.
void BM_Compare(benchmark::State& state, const char* name) {
    using Clock = std::chrono::steady_clock;
    const std::string& bytes = FileBytes(name);
    CImgMemoryTarget target(bytes.data(), bytes.size());
    double ours = 1e30, theirs = 1e30;
    long long pixels = 0, peakExtra = 0;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            auto t0 = Clock::now();
            pixels = DecodeOurs(target, &peakExtra);
            auto t1 = Clock::now();
            DecodeGiflib(bytes);
            auto t2 = Clock::now();
            ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
            theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
        }
    }
    state.counters["ours_Mpix/s"] = static_cast<double>(pixels) / 1e6 / ours;
    state.counters["giflib_Mpix/s"] = static_cast<double>(pixels) / 1e6 / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["peak_over_bitmap_KiB"] = static_cast<double>(peakExtra) / 1024.0;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const BenchFile& f : kFiles) {
        benchmark::RegisterBenchmark((std::string("Ours/") + f.name).c_str(), BM_Ours, f.name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Giflib/") + f.name).c_str(), BM_Giflib, f.name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Compare/") + f.name).c_str(), BM_Compare, f.name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
