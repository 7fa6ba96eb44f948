// Reading a 64 MB document archive (a 48 MB page and 64 pictures of 500 x 500 at 8 bits) into
// its temporaries, against reading the same file into memory once; each iteration times both,
// and the counters give both times, their ratio, and the reader's peak resident memory beyond
// what the process held before, against the file's size. Beside it the plain-text export of 1,
// 4 and 16 MB of words, whose time per MB should stay the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/mem.h"
#include "bench/process_memory.h"
#include "bench/read_file.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "net/doc_cache.h"
#include "platform/archive.h"
#include "view/document_archive.h"
#include "view/element_pool.h"
#include "view/img_list.h"
#include "view/text_export.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// 48 MB is 50331648 bytes; 64 pictures of 250000 pixel bytes add 16000000, which brings the raw
// contents to roughly 63 MB.
constexpr std::size_t kPageSize = 48u << 20;
constexpr int kPictures = 64;
constexpr int kSide = 500;

using benchmem::ResetPeak;
using benchmem::StatusBytes;

// The path lies in a directory that is not expected to exist, so the cache starts without stored
// entries and the archive reader has no cache file to load first.
CDocCacheConfig NoFileConfig() {
    CDocCacheConfig config;
    config.path = "/nonexistent/qornet-bench/qorcadoc.qor";
    config.defaultSlots = 10;
    config.clearOnExit = 1;
    return config;
}

// The file is built by the initializer of a static, so the first call pays for it and later calls
// only return the path. BM_ArchiveReadAgainstOneRead makes that first call before its timed loop.
// The process id in the name keeps simultaneous runs apart.
const std::string& BenchFile() {
    static const std::string path = [] {
        const fs::path p =
            fs::temp_directory_path() / ("archive-bench-" + std::to_string(::getpid()) + ".qor");
        std::string page(kPageSize, ' ');
        // Each seventh byte is a blank, the others run through the alphabet by position: "abcdef
        // hijklm " and so on.
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
        CQorImgList list(nullptr);
        for (int i = 0; i < kPictures; ++i) {
            auto dib = std::make_shared<CQorDib>();
            dib->Create(kSide, kSide, 8);
            {
                // The writer lives only in this block, so its row lock ends before the dib is
                // handed to the list.
                CQorDib::RowWriter rows(*dib);
                for (int y = 0; y < kSide; ++y) {
                    std::uint8_t* row = rows.Row(y);
                    // The cast keeps the low eight bits: x = 499, y = 499, i = 63 sum to 1061 and
                    // store 37. Adding i makes neighbouring pictures differ.
                    for (int x = 0; x < kSide; ++x) row[x] = static_cast<std::uint8_t>(x + y + i);
                }
            }
            // A separate address per picture keeps FindOrAdd from returning an earlier entry; the
            // benchmark later expects exactly kPictures images back.
            const ImageId id = list.FindOrAdd("http://h/p" + std::to_string(i) + ".gif", "",
                                              nullptr, "", 1, 0, 0, 0, 0);
            list.SetDib(id, dib);
        }
        CArchiveDocument doc;
        doc.url = "http://h/gross.html";
        doc.title = "Gross";
        // The page string stays alive until the archive has been written below, so this pointer
        // remains valid for the writer.
        doc.data = page.data();
        doc.length = page.size();
        CQorImgCache images(kPictures);
        platform::ReplaceArchiveFile(p.string(), [&](platform::ArchiveWriter& out) {
            WriteDocumentArchive(out, doc, nullptr,
                                 [&](platform::ArchiveWriter& w) { list.Serialize(w, &images); });
        });
        // std::atexit takes a plain function pointer, so the lambda may not capture p and builds
        // the same path again from the process id.
        std::atexit([] {
            fs::remove(fs::temp_directory_path() /
                       ("archive-bench-" + std::to_string(::getpid()) + ".qor"));
        });
        return p.string();
    }();
    return path;
}

std::size_t ReadOnce() {
    return benchfile::ReadWholeFile(BenchFile());
}

void BM_ArchiveReadAgainstOneRead(benchmark::State& state) {
    const std::size_t fileSize = fs::file_size(BenchFile());
    CQorDocCache reader(NoFileConfig());
    ReadOnce();  // both start with the file in the page cache
    double archiveSeconds = 0, readSeconds = 0, peakRatio = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (ReadOnce() != fileSize) state.SkipWithError("the bench file could not be read");
        readSeconds += std::chrono::duration<double>(Clock::now() - t0).count();

        // The resident size is noted before the read, so the later peak minus this value is what
        // the read added. With 20 MB before and a peak of 84 MB, a 64 MB file gives a ratio of
        // 1.0.
        const std::size_t before = StatusBytes("VmRSS:");
        ResetPeak();
        t0 = Clock::now();
        {
            // Time and peak are both taken inside this block, while contents still holds what was
            // read. Releasing it afterwards therefore counts in neither figure.
            CArchiveContents contents;
            platform::ArchiveReader in(BenchFile());
            if (ReadDocumentArchive(in, reader, &contents) != ArchiveReadResult::kRead ||
                contents.images.size() != kPictures)
                state.SkipWithError("the archive was not read");
            benchmark::DoNotOptimize(contents.document.m_data.get());
            archiveSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            const std::size_t peak = StatusBytes("VmHWM:");
            // The sizes are unsigned, so a peak below the starting value is taken as 0 instead of
            // wrapping to a huge number. The largest ratio of the iterations is kept, not the
            // mean.
            peakRatio = std::max(peakRatio, static_cast<double>(peak > before ? peak - before : 0) /
                                                static_cast<double>(fileSize));
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["archive_ms"] = archiveSeconds / n * 1e3;
    state.counters["read_ms"] = readSeconds / n * 1e3;
    state.counters["archive_over_read"] = readSeconds > 0 ? archiveSeconds / readSeconds : 0;
    state.counters["peak_over_file"] = peakRatio;
    state.counters["file_MB"] = static_cast<double>(fileSize) / (1 << 20);
}
// A fixed count stops the library from repeating the whole benchmark while it searches for a
// suitable number of iterations.
BENCHMARK(BM_ArchiveReadAgainstOneRead)->Unit(benchmark::kMillisecond)->Iterations(6);

// Words of 5 letters and a blank, a line break after every 12th and a paragraph end after
// every 100th: state.range(0) MB of text.
void BM_TextExport(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    CElementPool pool;
    for (std::size_t done = 0, i = 0; done < bytes; done += 6, ++i) {
        CLayoutElement* el = pool.NewElement(true);
        el->m_props.m_text = "wort ";
        // The paragraph test comes first and wins where both match: element 299 ends a paragraph
        // although 299 % 12 is 11.
        if (i % 100 == 99)
            el->m_props.m_flags = kElemParagraphEnd;
        else if (i % 12 == 11)
            el->m_props.m_flags = kElemLineBreak;
    }
    // Declared outside the loop because the text_MB counter reads the length of the last rendering
    // after it.
    long length = 0;
    for (auto _ : state) {
        // Each rendering hands back its own buffer, which is released with MemFree in the same
        // iteration, so memory does not pile up over the run.
        char* buffer = nullptr;
        if (!CTextExport::Render(pool.List(), pool.UsedCount(), true, &buffer, &length))
            state.SkipWithError("nothing rendered");
        benchmark::DoNotOptimize(buffer);
        MemFree(buffer);
    }
    // The rate is based on the requested size, while text_MB reports the length actually rendered.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    state.counters["text_MB"] = static_cast<double>(length) / (1 << 20);
}
// Each size is four times the one before, so an export whose cost grows linearly shows about the
// same bytes per second for all three.
BENCHMARK(BM_TextExport)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
