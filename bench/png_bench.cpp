// The PNG decoder with all data present against a plain libpng decode (png_read_image into rows
// of the file's own format) of the same files in the same run, with ImageMagick's decode time
// alongside. Files made by ImageMagick once per run: 0.3, 2 and 9 megapixel pictures as palette
// (200 colours), grey and RGB files. Per file (Compare/...): Mpixel/s of ours and of the plain
// loop and their ratio (ours over plain), ImageMagick's Mpixel/s (its process start-up taken
// off), and the most heap our decode held beyond the bitmap it made (libpng's working set, our
// row buffer and state).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <stdlib.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/img_memory_target.h"
#include "image/png_decoder.h"
#include "image/qor_dib.h"

// Live and peak bytes of the C heap, which libpng, our decoder and operator new all use: the
// program's own malloc family in front of the C library's.
namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
void Count(void* p) {
    if (!p) return;
    const long long n = static_cast<long long>(malloc_usable_size(p));
    const long long live = g_live.fetch_add(n) + n;
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}
void Uncount(void* p) {
    if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    Count(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    Count(p);
    return p;
}
void* realloc(void* old, std::size_t n) {
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p || n == 0) {
        g_live.fetch_sub(before);
        Count(p);
    }
    return p;
}
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BenchFile {
    const char* name;
    const char* size;
    const char* kind;  // palette, grey, rgb
};
const BenchFile kFiles[] = {
    {"palette_0.3MP", "640x480", "palette"}, {"grey_0.3MP", "640x480", "grey"},
    {"rgb_0.3MP", "640x480", "rgb"},         {"palette_2MP", "1600x1250", "palette"},
    {"grey_2MP", "1600x1250", "grey"},       {"rgb_2MP", "1600x1250", "rgb"},
    {"palette_9MP", "3000x3000", "palette"}, {"grey_9MP", "3000x3000", "grey"},
    {"rgb_9MP", "3000x3000", "rgb"},
};

const char* Convert() {
    return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// The run's own directory of files, removed at its end.
struct BenchDir {
    fs::path path;
    BenchDir() {
        std::string tmpl = (fs::temp_directory_path() / "qor_png_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
const fs::path& Dir() {
    static BenchDir dir;
    return dir.path;
}

void Run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "png_bench: failed: %s\n", cmd.c_str());
        std::abort();
    }
}

// The file's path, made on first use: a photo-like picture (the rose, enlarged, with noise).
fs::path FilePath(const BenchFile& f) {
    const fs::path out = Dir() / (std::string(f.name) + ".png");
    if (fs::exists(out)) return out;
    const std::string source = std::string(Convert()) + " rose: -resize " + f.size +
                               "! -attenuate 0.3 -seed 5 +noise Gaussian ";
    if (!std::strcmp(f.kind, "palette"))
        Run(source + "+dither -colors 200 'PNG8:" + out.string() + "'");
    else if (!std::strcmp(f.kind, "grey"))
        Run(source + "-colorspace gray 'PNG:" + out.string() + "'");
    else
        Run(source + "'PNG24:" + out.string() + "'");
    return out;
}

const std::string& FileBytes(const BenchFile& f) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(f.name);
    if (it != cache.end()) return it->second;
    std::ifstream in(FilePath(f), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return cache[f.name] = s.str();
}

long long DecodeOurs(const std::string& bytes) {
    CImgMemoryTarget target(bytes.data(), bytes.size());
    CImgDecodeJob job(&target);
    if (DecodePngImage(job) != 0 || !job.m_dib) return 0;
    return static_cast<long long>(job.m_dib->Width()) * job.m_dib->Height();
}

struct MemoryReader {
    const std::string* bytes;
    std::size_t pos;
};
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > r->bytes->size() - r->pos) png_error(png, "short");
    std::memcpy(out, r->bytes->data() + r->pos, n);
    r->pos += n;
}

// The plain loop: the file's own pixel format (unpacked to bytes), all rows at once.
long long DecodePlain(const std::string& bytes) {
    MemoryReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    static thread_local std::vector<png_byte> pixels;
    static thread_local std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    png_read_update_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    const long long n = static_cast<long long>(png_get_image_width(png, info)) * h;
    png_destroy_read_struct(&png, &info, nullptr);
    return n;
}

// Seconds of one ImageMagick decode of the file to raw RGB, best of three runs, less the same
// for a 1 x 1 picture (the process start-up).
double ImageMagickSeconds(const fs::path& file) {
    static const fs::path tiny = [] {
        const fs::path p = Dir() / "tiny.png";
        Run(std::string(Convert()) + " -size 1x1 xc:gray 'PNG:" + p.string() + "'");
        return p;
    }();
    auto best = [](const fs::path& p) {
        double t = 1e30;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            Run(std::string(Convert()) + " '" + p.string() + "' rgb:/dev/null");
            t = std::min(t, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return t;
    };
    return std::max(1e-6, best(file) - best(tiny));
}

// The most heap one decode of ours held beyond what was live before it and beyond the bitmap.
long long PeakOverBitmap(const std::string& bytes, long long* bitmapBytes) {
    CImgMemoryTarget target(bytes.data(), bytes.size());
    CImgDecodeJob job(&target);
    const long long before = g_live.load();
    g_peak.store(before);
    if (DecodePngImage(job) != 0 || !job.m_dib) return 0;
    *bitmapBytes = job.m_dib->ImageSize();
    return g_peak.load() - before - *bitmapBytes;
}

// Mpixel/s of one decoder: decode(bytes) gives the pixel count, 0 on failure.
template <long long (*Decode)(const std::string&)>
void BM_Decode(benchmark::State& state, const BenchFile* f) {
    const std::string& bytes = FileBytes(*f);
    long long pixels = 0;
    for (auto _ : state)
        if (!(pixels = Decode(bytes))) state.SkipWithError("decode failed");
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
// Both decodes in turn, the best of several rounds each, then ImageMagick and the memory.
void BM_Compare(benchmark::State& state, const BenchFile* f) {
    const std::string& bytes = FileBytes(*f);
    double ours = 1e30, plain = 1e30;
    long long pixels = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const auto t0 = Clock::now();
            pixels = DecodeOurs(bytes);
            const auto t1 = Clock::now();
            DecodePlain(bytes);
            const auto t2 = Clock::now();
            ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
            plain = std::min(plain, std::chrono::duration<double>(t2 - t1).count());
        }
    }
    long long bitmap = 0;
    const long long overBitmap = PeakOverBitmap(bytes, &bitmap);
    const double magick = ImageMagickSeconds(FilePath(*f));
    state.counters["ours_Mpix/s"] = static_cast<double>(pixels) / 1e6 / ours;
    state.counters["plain_Mpix/s"] = static_cast<double>(pixels) / 1e6 / plain;
    state.counters["ratio"] = plain / ours;
    state.counters["magick_Mpix/s"] = static_cast<double>(pixels) / 1e6 / magick;
    state.counters["bitmap_KiB"] = static_cast<double>(bitmap) / 1024.0;
    state.counters["peak_over_bitmap_KiB"] = static_cast<double>(overBitmap) / 1024.0;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const BenchFile& f : kFiles) {
        benchmark::RegisterBenchmark((std::string("Ours/") + f.name).c_str(), BM_Decode<DecodeOurs>,
                                     &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Plain/") + f.name).c_str(),
                                     BM_Decode<DecodePlain>, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Compare/") + f.name).c_str(), BM_Compare, &f)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
