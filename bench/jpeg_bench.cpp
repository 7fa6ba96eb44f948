// The JPEG decoder with all data present (no view) against a plain decode loop of the same
// library on the same files in the same run (jpeg_mem_src, RGB into one buffer), with djpeg's
// time alongside. The files are made by ImageMagick once per run: 0.3, 2 and 9 megapixels,
// baseline and progressive, 2x2 chroma at quality 85 as pictures on the web mostly are. Per file:
// Mpixel/s of each, the ratio (ours over the plain loop's), and the most memory each held: ours
// beyond the bitmap it made, the plain loop's beyond its output buffer.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/img_memory_target.h"
#include "image/jpeg_decoder.h"
#include "image/qor_dib.h"

// Live and peak bytes of everything allocated through malloc (the library's pools, the bitmap,
// the decoder's objects), counted by replacing the allocation functions of the C library.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* Count(void* p) {
    if (!p) return p;
    const auto n = static_cast<long long>(malloc_usable_size(p));
    const long long live = g_live.fetch_add(n) + n;
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void Uncount(void* p) {
    if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    return Count(__libc_malloc(n));
}
void* calloc(std::size_t n, std::size_t size) {
    return Count(__libc_calloc(n, size));
}
void* realloc(void* p, std::size_t n) {
    Uncount(p);
    void* q = __libc_realloc(p, n);
    if (!q && p && n) Count(p);  // the old block stays
    return Count(q);
}
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
    return Count(__libc_memalign(alignment, n));
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    return Count(__libc_memalign(alignment, n));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = Count(p);
    return 0;
}
}

namespace {

namespace fs = std::filesystem;

struct BenchFile {
    const char* name;
    const char* size;
    bool progressive;
};
const BenchFile kFiles[] = {
    {"0.3MP_baseline", "640x480", false}, {"0.3MP_progressive", "640x480", true},
    {"2MP_baseline", "1600x1250", false}, {"2MP_progressive", "1600x1250", true},
    {"9MP_baseline", "3000x3000", false}, {"9MP_progressive", "3000x3000", true},
};

fs::path& Dir() {
    static fs::path dir;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "qor_jpeg_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
    }
    return dir;
}

fs::path FilePath(const char* name) {
    return Dir() / (std::string(name) + ".jpg");
}

const std::string& FileBytes(const char* name) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    for (const BenchFile& f : kFiles) {
        if (std::strcmp(f.name, name) != 0) continue;
        const fs::path out = FilePath(name);
        const char* convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        const std::string cmd = std::string(convert) + " -seed 21 -size " + f.size +
                                " plasma:fractal -blur 0x1 -strip -sampling-factor 2x2" +
                                " -quality 85" + (f.progressive ? " -interlace JPEG" : "") + " '" +
                                out.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "jpeg_bench: ImageMagick could not make %s\n", f.name);
            std::abort();
        }
        std::ifstream in(out, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return cache[name] = s.str();
    }
    std::abort();
}

// One decode of ours; the pixel count, or 0 on failure. peakExtra: the most bytes held beyond
// those live before the decode and beyond the finished bitmap's rows.
long long DecodeOurs(CImgMemoryTarget& target, long long* peakExtra = nullptr) {
    const long long before = g_live.load();
    g_peak.store(before);
    long long pixels = 0;
    long long bitmap = 0;
    {
        CImgDecodeJob job(&target);
        if (DecodeJpegImage(0, 0, job, 0, 0, true, false, false) != 0 || !job.m_dib) return 0;
        pixels = static_cast<long long>(job.m_dib->Width()) * job.m_dib->Height();
        bitmap = static_cast<long long>(job.m_dib->ImageSize());
    }
    if (peakExtra) *peakExtra = g_peak.load() - before - bitmap;
    return pixels;
}

// The plain loop: the library from memory, RGB rows into one buffer. peakExtra: beyond it.
long long DecodePlain(const std::string& bytes, long long* peakExtra = nullptr) {
    const long long before = g_live.load();
    g_peak.store(before);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
    auto* image = static_cast<JSAMPLE*>(std::malloc(stride * cinfo.output_height));
    std::vector<JSAMPROW> rows(cinfo.output_height);
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y) rows[y] = image + y * stride;
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                            cinfo.output_height - cinfo.output_scanline);
    const long long pixels = static_cast<long long>(cinfo.output_width) * cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (peakExtra)
        *peakExtra = g_peak.load() - before -
                     static_cast<long long>(stride) * static_cast<long long>(rows.size());
    std::free(image);
    return pixels;
}

double DjpegSeconds(const char* name) {
    const std::string cmd = "djpeg -outfile /dev/null '" + FilePath(name).string() + "'";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

void BM_Plain(benchmark::State& state, const char* name) {
    Measure(state, name, [](const std::string& b) { return DecodePlain(b); });
}

// Ours and the plain loop in turn, the best of several rounds each, and djpeg's best (a process
// of its own: its start and its file reading count too).
void BM_Compare(benchmark::State& state, const char* name) {
    using Clock = std::chrono::steady_clock;
    const std::string& bytes = FileBytes(name);
    CImgMemoryTarget target(bytes.data(), bytes.size());
    double ours = 1e30, plain = 1e30, djpeg = 1e30;
    long long pixels = 0, oursExtra = 0, plainExtra = 0;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            auto t0 = Clock::now();
            pixels = DecodeOurs(target, &oursExtra);
            auto t1 = Clock::now();
            DecodePlain(bytes, &plainExtra);
            auto t2 = Clock::now();
            ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
            plain = std::min(plain, std::chrono::duration<double>(t2 - t1).count());
            if (const double d = DjpegSeconds(name)) djpeg = std::min(djpeg, d);
        }
    }
    const double mpix = static_cast<double>(pixels) / 1e6;
    state.counters["ours_Mpix/s"] = mpix / ours;
    state.counters["plain_Mpix/s"] = mpix / plain;
    state.counters["djpeg_Mpix/s"] = mpix / djpeg;
    state.counters["ratio"] = plain / ours;
    state.counters["ours_peak_over_bitmap_MiB"] = static_cast<double>(oursExtra) / 1048576.0;
    state.counters["plain_peak_over_output_MiB"] = static_cast<double>(plainExtra) / 1048576.0;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const BenchFile& f : kFiles) {
        benchmark::RegisterBenchmark((std::string("Ours/") + f.name).c_str(), BM_Ours, f.name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Plain/") + f.name).c_str(), BM_Plain, f.name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Compare/") + f.name).c_str(), BM_Compare, f.name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
