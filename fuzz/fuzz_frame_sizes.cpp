// Fuzz target for frame-set size lists and the frame sets built from them. The first line is a
// ROWS list, the second a COLS list, the third the client height and width; every size must come
// out between 0 and the room, the relative ones sharing no more than what is left. The bytes after
// that drive a frame-set manager (with windows that only count) through begins, ends, frames,
// puts and fits, whose bounds must hold at every step.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "view/frameset_manager.h"
#include "view/frameset_request.h"

namespace {

// Checks the arithmetic on size lists first, then replays the remaining input bytes as operations
// on a CFramesetManager, and aborts as soon as a bound is broken. The manager works against fakes:
// Host makes each Splitter, and a Splitter makes each Pane. The fakes draw nothing, but abort on a
// grid, index or size out of range, so errors are caught inside the manager's calls as well as
// after them. The first two input lines serve twice, as lists for CheckSizes and as the text of
// every frame set begun later.
struct Pane : IFramePane {
    void LoadUrl(const std::string&) override {}
    void LoadHtmlText(const char*, std::size_t, const std::string&) override {}
    void StopLoad() override {}
    int LaidOutHeight() const override { return height; }
    int HorizontalRange() const override { return height / 2; }
    int height = 0;
};

struct Splitter : IFrameSplitter {
    Splitter(int r, int c) : rows(r), columns(c) {}
    bool HasWindow() const override { return true; }
    // Fixed, and independent of the fuzzed height and width, which go to CheckSizes alone.
    void GetClientSize(int* w, int* h) const override {
        *w = 640;
        *h = 480;
    }
    // A size of zero is accepted; only negative sizes and rows outside the grid abort.
    void SetRowInfo(int row, int ideal, int minimum) override {
        if (row < 0 || row >= rows || ideal < 0 || minimum < 0) std::abort();
    }
    void SetColumnInfo(int column, int ideal, int minimum) override {
        if (column < 0 || column >= columns || ideal < 0 || minimum < 0) std::abort();
    }
    void RecalcLayout() override {}
    std::unique_ptr<IFramePane> CreatePaneView(int row, int column) override {
        if (row < 0 || row >= rows || column < 0 || column >= columns) std::abort();
        auto p = std::make_unique<Pane>();
        // Gives panes differing content sizes to fit: row 2, column 3 reports a height of 77 and,
        // by integer division, a horizontal range of 38.
        p->height = row * 37 + column;
        return p;
    }
    bool BorrowView(IParserHost*, int, int, IFramePane*) override { return true; }
    void ReturnView(IParserHost*, int, int, IFramePane*) override {}
    int rows, columns;
};

struct Host : IFramesetHost {
    std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter*, int, int, int rows,
                                                   int columns) override {
        if (rows < 1 || rows > 15 || columns < 1 || columns > 15) std::abort();
        return std::make_unique<Splitter>(rows, columns);
    }
    std::string MainDocumentUrl() const override { return "http://h/page.html"; }
    // A made-up address that serves as the main view's identity. No object lies there, so it may
    // be passed on and compared but must not be called through.
    IParserHost* MainView() const override { return reinterpret_cast<IParserHost*>(0x1000); }
    void ShowFramesets(IFrameSplitter&) override {}
    void ShowMainView(IFrameSplitter*) override {}
    void RecalcFrameLayout() override {}
};

// Returns the text from *at up to the newline and moves *at past it. Without a newline it takes
// the rest and sets *at to the end, from where further calls return empty strings: "a\nb" gives
// "a", "b", then "".
std::string Line(const std::string& s, std::size_t* at) {
    const std::size_t nl = s.find('\n', *at);
    const std::string line = s.substr(*at, nl == std::string::npos ? std::string::npos : nl - *at);
    *at = nl == std::string::npos ? s.size() : nl + 1;
    return line;
}

void CheckSizes(const std::string& list, int total) {
    const std::string n = NormalizeSizeList(list.c_str());
    const int count = CountSizeEntries(n);
    if (count < 1) std::abort();
    std::vector<CFrameSize> entries;
    // Entries are numbered from 1. At most 64 are taken, so a long list cannot make a run slow.
    for (int i = 1; i <= count && i <= 64; ++i) {
        const CFrameSize e = ParseFrameSize(n, i);
        if (e.value < 0 || e.type < 0 || e.type > 3) std::abort();
        entries.push_back(e);
    }
    const std::vector<int> sizes = ComputeFrameSizes(entries, total);
    // Wide sums, because up to 64 int sizes added together can exceed an int.
    long long fixed = 0, relative = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] < 0) std::abort();
        (entries[i].type == kFrameSizeRelative ? relative : fixed) += sizes[i];
    }
    const long long room = total < 0 ? 0 : total;
    // Fixed here means every type but relative, and may itself exceed the room. With a total of
    // 100, fixed sizes of 70 leave at most 30 for the relative ones, and fixed sizes of 120 leave
    // 0.
    if (relative > (room > fixed ? room - fixed : 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string rows = Line(input, &at);
    const std::string columns = Line(input, &at);
    const std::string dims = Line(input, &at);
    const int height = std::atoi(dims.c_str());
    // The width follows the first space: "480 640" gives 480 and 640. Without a space, npos + 1
    // wraps to 0 and the width is read from the same number as the height.
    const int width = std::atoi(dims.c_str() + std::min(dims.size(), dims.find(' ') + 1));
    CheckSizes(rows, height);
    CheckSizes(columns, width);

    Host host;
    // Declared after the host it refers to, so it is destroyed first.
    CFramesetManager mgr(host);
    IParserHost* main = host.MainView();
    // One byte is one operation: its remainder by 7 picks the kind, and its higher bits supply the
    // arguments.
    for (; at < input.size(); ++at) {
        const unsigned op = static_cast<unsigned char>(input[at]);
        CFramesetRequest r;
        switch (op % 7) {
            case 0:
                CFramesetRequest::MakeBegin(r, main, rows.c_str(), columns.c_str());
                break;
            case 1:
                CFramesetRequest::MakeEnd(r, main);
                break;
            case 2:
                // Relative to the host's document, "page.html" names that document itself, so a
                // frame may ask for the page that contains it.
                CFramesetRequest::MakeFrame(r, main, (op & 8) ? "page.html" : "f.html", "", 0, 0,
                                            false);
                break;
            case 3:
                // The first number runs from -1 to 15 and so goes past both ends of a 15-wide
                // grid; byte 129 gives 15 and 4.
                CFramesetRequest::MakePutView(r, main, main, int(op >> 3) % 17 - 1, int(op >> 5));
                break;
            case 4:
                CFramesetRequest::MakeHtmlText(r, main, "<P>x", 4, "http://h/", int(op >> 3) % 17,
                                               1);
                break;
            case 5:
                mgr.OnFrameSet(CFramesetRequest::kFitToContent, nullptr);
                // Skips the checks after the switch; the next recorded request makes them.
                continue;
            default:
                if (op & 0x80)
                    mgr.RemoveAll();
                else
                    mgr.ResizeAll();
                continue;
        }
        mgr.OnFrameSet(CFramesetRequest::kRecord, &r);
        if (mgr.PaneCount() > CFramesetManager::kMaxPanes) std::abort();
        // Must hold even when the input has more begins than levels, or ends without a begin.
        if (mgr.CurrentLevel() < 0 || mgr.CurrentLevel() >= CFramesetManager::kMaxLevels)
            std::abort();
        if (mgr.FramesetCount() > 0 && !mgr.Current()) std::abort();
    }
    return 0;
}
