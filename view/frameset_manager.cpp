/*
 * Turns the main document's FRAMESET and FRAME requests into nested splitter windows with panes,
 * and keeps those panes sized. Requests enter through OnFrameSet: a FRAMESET opens a set, its
 * frames fill the cells row by row, and the END of the outermost one shows the splitters in place
 * of the main view. m_framesets owns the sets, outer before inner; m_open follows the nesting of
 * the tags, refused ones included; m_current is the set being filled. Size lists are parsed once
 * into the cells and turned into pixels at each layout. On teardown, borrowed views go back and
 * the main view is shown before any set is destroyed.
 */
#include "view/frameset_manager.h"

#include <algorithm>
#include <climits>

#include "base/url.h"
#include "view/frameset_request.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Brings a 64-bit intermediate result back into the range 0 to INT_MAX, so a huge percentage or
// pixel count cannot wrap to a negative size.
int Saturate(long long v) {
    if (v < 0) return 0;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// The pane the banner's first frame names: it stays empty until its text comes.
constexpr const char* kEmptyPaneSource = "file:///";

}  // namespace

// --- Size lists ---------------------------------------------------------------------------------

std::string NormalizeSizeList(const char* list) {
    // A null list counts as an empty one and becomes ",", which is one entry. A trailing comma
    // gets an explicit 0, so "50%," becomes "50%,0," and its second entry is zero pixels rather
    // than a blank, which would parse as '*'.
    std::string s = list ? list : "";
    if (!s.empty() && s.back() == ',') s += '0';
    s += ',';
    return s;
}

// Counting commas counts entries only because NormalizeSizeList ends each entry with one:
// "30%,70%," gives 2.
int CountSizeEntries(const std::string& normalized) {
    const auto n = std::count(normalized.begin(), normalized.end(), ',');
    return n < 1 ? 1 : static_cast<int>(std::min<long>(n, INT_MAX));
}

// Entry n counts from 1. An entry that is blank or past the end of the list comes back as the
// default size, so callers may ask for more entries than the list has.
CFrameSize ParseFrameSize(const std::string& normalized, int n) {
    CFrameSize size;  // a lone '*'
    if (n < 1) return size;
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = normalized.find(',', start);
        if (comma == std::string::npos) return size;
        start = comma + 1;
    }
    std::size_t end = normalized.find(',', start);
    if (end == std::string::npos) end = normalized.size();
    std::string entry;
    for (std::size_t i = start; i < end; ++i)
        if (!IsBlank(normalized[i])) entry += normalized[i];
    if (entry.empty()) return size;
    // The kind is read after the blanks have gone: "30% " is a percentage like "30%".
    const char last = entry.back();
    // The last character picks the kind, but a leading 'A' overrides it. With no leading digit the
    // value is 1, so "*" is one share, "2*" is two, and an automatic entry starts at one pixel
    // until FitToContent raises it.
    size.type = last == '*'   ? kFrameSizeRelative
                : last == '%' ? kFrameSizePercent
                              : kFrameSizePixels;
    if (entry[0] == 'A') size.type = kFrameSizeAuto;
    if (entry[0] >= '0' && entry[0] <= '9') {
        long long v = 0;
        for (std::size_t i = 0; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
            v = v * 10 + (entry[i] - '0');
            // Capping inside the loop keeps v from overflowing however many digits the page gives.
            if (v > INT_MAX) {
                v = INT_MAX;
                break;
            }
        }
        size.value = static_cast<int>(v);
    } else {
        size.value = 1;
    }
    return size;
}

// Shares out total in two passes: percentages, pixels and automatic sizes first, then what is left
// among the relative entries by weight. For 600 and "100,25%,*,2*" the fixed part is 100 + 150 =
// 250, and the remaining 350 splits into 116 and 233. Division rounds down, so the sum can fall a
// few pixels short. Fixed sizes are not scaled down when they exceed the total.
std::vector<int> ComputeFrameSizes(const std::vector<CFrameSize>& entries, int total) {
    std::vector<int> sizes(entries.size(), 0);
    const long long h = total < 0 ? 0 : total;
    long long fixed = 0;
    long long relTotal = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CFrameSize& e = entries[i];
        const long long v = e.value < 0 ? 0 : e.value;
        switch (e.type) {
            case kFrameSizePercent:
                sizes[i] = Saturate(h * v / 100);
                fixed += sizes[i];
                break;
            case kFrameSizePixels:
                sizes[i] = Saturate(v);
                fixed += sizes[i];
                break;
            case kFrameSizeAuto:
                // Its content's size, which the other kinds must leave room for, or the
                // relative entries would take it all.
                sizes[i] = Saturate(v);
                fixed += sizes[i];
                break;
            default:
                relTotal += v;
                break;
        }
    }
    // Without this test a list with no relative weight would divide by zero. When the fixed sizes
    // use up the total, rest is 0 and the relative entries get nothing.
    if (relTotal > 0) {
        const long long rest = h > fixed ? h - fixed : 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].type == kFrameSizeRelative)
                sizes[i] =
                    Saturate(rest * (entries[i].value < 0 ? 0 : entries[i].value) / relTotal);
    }
    return sizes;
}

// --- CFrameset ----------------------------------------------------------------------------------

CFrameset::~CFrameset() {
    // The panes were made by the splitter, so they are released while it still exists.
    DestroyPanes();
    m_splitter.reset();
    m_tag = 0;
}

void CFrameset::Init(const char* rows, const char* columns) {
    const std::string rowList = NormalizeSizeList(rows);
    const std::string colList = NormalizeSizeList(columns);
    m_rows = std::min(CountSizeEntries(rowList), kMaxRowsOrColumns);
    // Entries beyond the cap are dropped, which also keeps the product of rows and columns small.
    m_columns = std::min(CountSizeEntries(colList), kMaxRowsOrColumns);
    // A set has at least two cells. The added row has no entry in the list, so it parses as the
    // default '*'.
    if (m_rows == 1 && m_columns == 1) m_rows = 2;
    m_curRow = m_curCol = 0;
    m_cells.clear();
    m_cells.resize(static_cast<std::size_t>(m_rows * m_columns));
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            CFrameCell& cell = m_cells[static_cast<std::size_t>(r * m_columns + c)];
            cell.rowSize = ParseFrameSize(rowList, r + 1);
            cell.columnSize = ParseFrameSize(colList, c + 1);
        }
}

// Takes indices from 0 and returns null outside the grid, which PutView and LoadHtmlText rely on
// for positions given by the page. The pointer is good until Init rebuilds the cells.
CFrameCell* CFrameset::GetCell(int row, int column) {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return nullptr;
    return &m_cells[static_cast<std::size_t>(row * m_columns + column)];
}

const CFrameCell* CFrameset::GetCell(int row, int column) const {
    return const_cast<CFrameset*>(this)->GetCell(row, column);
}

// Moves the fill position left to right, then down. After the last cell the row equals m_rows,
// where GetCell gives null.
void CFrameset::Advance() {
    if (++m_curCol >= m_columns) {
        m_curCol = 0;
        ++m_curRow;
    }
}

// Makes the cell's own pane on first use and returns the same one afterwards. The result is null
// for a cell with a nested set and when there is no splitter.
IFramePane* CFrameset::CreatePaneView(int row, int column) {
    CFrameCell* cell = GetCell(row, column);
    if (!cell || cell->nested) return nullptr;
    if (!cell->pane && m_splitter) cell->pane = m_splitter->CreatePaneView(row, column);
    return cell->pane.get();
}

void CFrameset::AddFrame(const std::string& resolvedUrl, const char* name, int marginWidth,
                         int marginHeight, std::uint8_t noResize, std::uint8_t second, bool load) {
    if (IsFull()) return;
    const int row = m_curRow;
    const int column = m_curCol;
    // The position moves on before the cell is examined, so each FRAME uses up one cell even if it
    // ends up showing nothing there.
    Advance();
    CFrameCell* cell = GetCell(row, column);
    // A cell that holds a nested frame set shows that one.
    if (!cell || cell->nested) return;
    // The pane may be null; the cell still records the frame's attributes, and only the load is
    // skipped.
    IFramePane* pane = CreatePaneView(row, column);
    cell->url = resolvedUrl;
    cell->name = name ? name : "";
    cell->marginWidth = marginWidth;
    cell->marginHeight = marginHeight;
    cell->noResize = noResize;
    cell->second = second;
    if (pane && load) pane->LoadUrl(resolvedUrl);
}

// Row and column count from 1 here. The cell's own pane is made first because the splitter is
// handed it along with the borrowed view. The cell is marked as borrowed only if the splitter
// accepts, and the manager reads that mark to learn whether the call worked.
void CFrameset::PutView(IParserHost* view, int row, int column) {
    CFrameCell* cell = GetCell(row - 1, column - 1);
    if (!cell || cell->borrowed || cell->nested || !view || !m_splitter) return;
    IFramePane* own = CreatePaneView(row - 1, column - 1);
    if (m_splitter->BorrowView(view, row - 1, column - 1, own)) cell->borrowed = view;
}

void CFrameset::LoadHtmlText(const char* text, std::size_t length, const std::string& baseUrl,
                             int row, int column) {
    // Row and column count from 1, as in PutView. A cell showing a borrowed view or a nested set
    // is left alone.
    CFrameCell* cell = GetCell(row - 1, column - 1);
    if (!cell || cell->borrowed || cell->nested) return;
    if (IFramePane* pane = CreatePaneView(row - 1, column - 1))
        pane->LoadHtmlText(text, text ? length : 0, baseUrl);
}

// Gives a pane to the cells that no FRAME filled, as when a set of four cells is closed after
// three frames.
void CFrameset::CreateMissingViews() {
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (!GetCell(r, c)->HasPaneWindow()) CreatePaneView(r, c);
}

void CFrameset::RestoreViews() {
    if (!m_splitter) return;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            CFrameCell* cell = GetCell(r, c);
            if (!cell->borrowed) continue;
            // The cell's own pane goes along with the call, as it did when the view was borrowed.
            // Clearing the mark afterwards makes a second call do nothing.
            m_splitter->ReturnView(cell->borrowed, r, c, cell->pane.get());
            cell->borrowed = nullptr;
        }
}

void CFrameset::ApplySizes(int width, int height) {
    if (!m_splitter) return;
    std::vector<CFrameSize> rows, columns;
    // Column 0 speaks for a whole row and row 0 for a whole column. Init gives all cells of a row
    // or column the same size, and FitToContent must keep it so.
    for (int r = 0; r < m_rows; ++r) rows.push_back(GetCell(r, 0)->rowSize);
    for (int c = 0; c < m_columns; ++c) columns.push_back(GetCell(0, c)->columnSize);
    const std::vector<int> heights = ComputeFrameSizes(rows, height);
    const std::vector<int> widths = ComputeFrameSizes(columns, width);
    for (int r = 0; r < m_rows; ++r)
        m_splitter->SetRowInfo(r, heights[static_cast<std::size_t>(r)], 0);
    for (int c = 0; c < m_columns; ++c)
        m_splitter->SetColumnInfo(c, widths[static_cast<std::size_t>(c)], 0);
    m_splitter->RecalcLayout();
}

// Raises automatic rows and columns to the largest content among their panes and never shrinks
// them. Other kinds keep their values but may be laid out anew, since automatic sizes reduce what
// the relative entries share.
void CFrameset::FitToContent() {
    if (!m_splitter) return;
    bool grown = false;
    for (int r = 0; r < m_rows; ++r) {
        CFrameCell* first = GetCell(r, 0);
        if (first->rowSize.type != kFrameSizeAuto) continue;
        for (int c = 0; c < m_columns; ++c) {
            CFrameCell* cell = GetCell(r, c);
            if (!cell->pane) continue;
            const int h = cell->pane->LaidOutHeight();
            if (h > first->rowSize.value) {
                // Writing the whole row also updates the cell behind first, so the next pane is
                // compared with the new height and the tallest one wins.
                for (int k = 0; k < m_columns; ++k) GetCell(r, k)->rowSize.value = h;
                grown = true;
            }
        }
    }
    for (int c = 0; c < m_columns; ++c) {
        CFrameCell* first = GetCell(0, c);
        if (first->columnSize.type != kFrameSizeAuto) continue;
        for (int r = 0; r < m_rows; ++r) {
            CFrameCell* cell = GetCell(r, c);
            if (!cell->pane) continue;
            const int range = cell->pane->HorizontalRange();
            // The scroll range leaves no room for a margin; ten pixels more keep the text off
            // the bar.
            if (range != 0 && range > first->columnSize.value) {
                // The stored width includes the extra ten: a range of 200 stores 210, and a later
                // range of 205 changes nothing.
                const int v = Saturate(static_cast<long long>(range) + 10);
                for (int k = 0; k < m_rows; ++k) GetCell(k, c)->columnSize.value = v;
                grown = true;
            }
        }
    }
    if (!grown) return;
    // Without a window both stay 0. The larger values then remain in the cells and take effect at
    // the next ApplySizes.
    int w = 0, h = 0;
    if (m_splitter->HasWindow()) m_splitter->GetClientSize(&w, &h);
    if (w > 0 && h > 0)
        ApplySizes(w, h);
    else
        m_splitter->RecalcLayout();
}

// Reaches only the cells' own panes; a borrowed view's load goes on.
void CFrameset::StopLoads() {
    for (CFrameCell& cell : m_cells)
        if (cell.pane) cell.pane->StopLoad();
}

void CFrameset::DestroyPanes() {
    for (CFrameCell& cell : m_cells) cell.pane.reset();
}

// --- CFramesetManager ---------------------------------------------------------------------------

CFramesetManager::CFramesetManager(IFramesetHost& host) : m_host(host) {}

CFramesetManager::~CFramesetManager() {
    RemoveAll();
    m_tag = 0;
}

// Sets are numbered in the order their FRAMESETs began, so 0 is the outermost.
CFrameset* CFramesetManager::GetFrameset(int index) const {
    if (index < 0 || index >= FramesetCount()) return nullptr;
    return m_framesets[static_cast<std::size_t>(index)].get();
}

void CFramesetManager::OnFrameSet(std::uintptr_t flag, const CFramesetRequest* request) {
    if (!Accepting()) return;
    // Handled before the request is looked at, so this flag may come with a null request and from
    // any sender.
    if (flag == CFramesetRequest::kFitToContent) {
        FitAllToContent();
        return;
    }
    if (!request || !request->IsValid()) return;
    // A pane's own document builds no frame sets: it would nest into the set it is shown in,
    // and a set that loads itself would never end.
    IParserHost* main = m_host.MainView();
    if (!main || request->sender != main) return;
    switch (request->kind) {
        case CFramesetRequest::kBegin:
            BeginFrameset(request->rows, request->columns);
            break;
        case CFramesetRequest::kEnd:
            EndFrameset();
            break;
        case CFramesetRequest::kFrame:
            AddFrame(request->source, request->name, request->marginWidth, request->marginHeight,
                     request->noResize, request->second);
            break;
        case CFramesetRequest::kPutView:
            PutView(request->view, request->row, request->column);
            break;
        case CFramesetRequest::kHtmlText:
            LoadHtmlText(request->text, request->textLength, request->baseUrl, request->row,
                         request->column);
            break;
        default:
            break;
    }
}

// Opens a set in the current cell of m_current, or as the outermost one when there is none. Each
// path past the first test pushes exactly one entry on m_open, with a null set when refused, so
// that every END finds its own FRAMESET.
void CFramesetManager::BeginFrameset(const char* rows, const char* columns) {
    if (!Accepting()) return;
    // Inside a FRAMESET that made no window nothing nests either.
    const bool insideRefused = !m_open.empty() && !m_open.back().set;
    auto set = std::make_unique<CFrameset>();
    set->Init(rows, columns);
    const int cells = set->Rows() * set->Columns();
    // The pane budget is charged only once a set is accepted, so a refused one costs nothing.
    if (insideRefused || m_panes + cells > kMaxPanes) {
        m_open.push_back({});
        return;
    }
    if (!m_current) {
        set->m_splitter = m_host.CreateSplitter(nullptr, 0, 0, set->Rows(), set->Columns());
        set->m_level = m_level;
    } else {
        // The cell is only looked at here and is used up at Advance below. If the nested set is
        // refused, the next FRAME of the outer set still gets this cell.
        CFrameset* outer = m_current;
        CFrameCell* cell =
            outer->IsFull() ? nullptr : outer->GetCell(outer->CurrentRow(), outer->CurrentColumn());
        // A full set, a cell that shows something already, or one level too deep: no window.
        if (!cell || cell->HasPaneWindow() || m_level + 1 >= kMaxLevels || !outer->m_splitter) {
            m_open.push_back({});
            return;
        }
        set->m_splitter =
            m_host.CreateSplitter(outer->m_splitter.get(), outer->CurrentRow(),
                                  outer->CurrentColumn(), set->Rows(), set->Columns());
        if (!set->m_splitter) {
            m_open.push_back({});
            return;
        }
        // The cell only points at the splitter; the inner set owns it. From now on the outer set's
        // methods put no pane, view or text in this cell.
        cell->nested = set->m_splitter.get();
        outer->Advance();
        ++m_level;
        set->m_level = m_level;
    }
    m_panes += cells;
    m_current = set.get();
    // m_open and m_current hold plain pointers, which stay valid when the list grows because the
    // sets themselves live on the heap.
    m_open.push_back({set.get()});
    m_framesets.push_back(std::move(set));
}

void CFramesetManager::EndFrameset() {
    if (!Accepting() || m_open.empty()) return;
    CFrameset* set = m_open.back().set;
    m_open.pop_back();
    // The END of a FRAMESET that made no window ends only that one.
    if (!set) return;
    set->CreateMissingViews();
    // The entry below is always a real set, since nothing inside a refused FRAMESET is accepted.
    // With B nested in A, the END of B drops the level from 1 to 0 and makes A current again; the
    // END of A then shows the frames.
    if (!m_open.empty()) {
        --m_level;
        m_current = m_open.back().set;
        return;
    }
    m_level = 0;
    // The outermost set stays current after its END, so later PutView and LoadHtmlText requests
    // address its cells.
    m_current = m_framesets.front().get();
    SwapMainPane(0);
}

void CFramesetManager::AddFrame(const char* source, const char* name, int marginWidth,
                                int marginHeight, std::uint8_t noResize, std::uint8_t second) {
    if (!Accepting() || !m_current) return;
    // The FRAMEs of a FRAMESET that made no window do nothing.
    if (!m_open.empty() && !m_open.back().set) return;
    const std::string src = source ? source : "";
    const std::string mainUrl = m_host.MainDocumentUrl();
    CUrl base(nullptr);
    base.m_url = mainUrl;
    // Relative sources are resolved against the main document. The comparison below ignores
    // fragments, so a frame naming the main page with "#top" added is also not loaded, though it
    // still takes its cell.
    const std::string resolved = CUrl::ResolvedText(&base, src);
    // The banner's empty pane loads nothing; a frame of the very page that holds the frame set
    // would show the set inside itself.
    const bool load =
        src != kEmptyPaneSource && !src.empty() &&
        CUrl(nullptr, resolved).GetUrlWithoutFragment() != base.GetUrlWithoutFragment();
    m_current->AddFrame(resolved, name, marginWidth, marginHeight, noResize, second, load);
}

void CFramesetManager::PutView(IParserHost* view, int row, int column) {
    if (!Accepting() || !m_current) return;
    if (!m_open.empty() && !m_open.back().set) return;
    CFrameCell* cell = m_current->GetCell(row - 1, column - 1);
    // A cell already borrowed is turned away here, so that the same test after the call means this
    // request put the view in. Only then is a new layout worth doing.
    if (!cell || cell->borrowed) return;
    m_current->PutView(view, row, column);
    if (!cell->borrowed) return;
    m_host.RecalcFrameLayout();
    ResizeAll();
}

void CFramesetManager::LoadHtmlText(const char* text, std::size_t length, const char* baseUrl,
                                    int row, int column) {
    if (!Accepting() || !m_current) return;
    if (!m_open.empty() && !m_open.back().set) return;
    m_current->LoadHtmlText(text, length, baseUrl ? baseUrl : "", row, column);
}

void CFramesetManager::FitAllToContent() {
    if (!Accepting()) return;
    // Outer sets come before the sets nested in them, so an inner set reads its client area after
    // the outer one has been laid out.
    for (auto& set : m_framesets)
        if (set->m_splitter && set->m_splitter->HasWindow()) set->FitToContent();
}

void CFramesetManager::ResizeAll() {
    for (auto& set : m_framesets) {
        IFrameSplitter* s = set->m_splitter.get();
        if (!s || !s->HasWindow()) continue;
        int w = 0, h = 0;
        s->GetClientSize(&w, &h);
        // An empty client area is skipped, since percentage and relative entries would all come
        // out as 0.
        if (w > 0 && h > 0) set->ApplySizes(w, h);
    }
}

void CFramesetManager::StopAllLoads() {
    for (auto& set : m_framesets) set->StopLoads();
}

// Flag 0 shows the outermost splitter; any other flag, or a missing splitter, shows the main view.
// The frame is laid out before ResizeAll, which reads the client areas that result.
void CFramesetManager::SwapMainPane(int flag) {
    if (m_framesets.empty()) return;
    // Borrowed views go home from every set: a view left in a nested splitter would go with it.
    for (auto& set : m_framesets) set->RestoreViews();
    IFrameSplitter* outermost = m_framesets.front()->m_splitter.get();
    if (flag == 0 && outermost) {
        m_host.ShowFramesets(*outermost);
        m_shown = true;
    } else {
        m_host.ShowMainView(outermost);
        m_shown = false;
    }
    m_host.RecalcFrameLayout();
    ResizeAll();
}

// Takes down all sets and resets the counters, so a new outermost FRAMESET can begin. The flag
// stops a second call that arrives while the windows are being destroyed.
void CFramesetManager::RemoveAll() {
    if (m_tearingDown) return;
    m_tearingDown = true;
    if (!m_framesets.empty()) {
        // This must come before ClearAll: it returns the borrowed views and shows the main view
        // while the splitters still exist.
        SwapMainPane(1);
        ClearAll();
    }
    m_open.clear();
    m_current = nullptr;
    m_level = 0;
    m_panes = 0;
    m_tearingDown = false;
}

void CFramesetManager::ClearAll() {
    // The innermost sets go first, since a nested splitter is a window inside its parent's.
    while (!m_framesets.empty()) {
        // The set leaves the list before it is destroyed, so code that runs during its destruction
        // finds only live sets there.
        std::unique_ptr<CFrameset> set = std::move(m_framesets.back());
        m_framesets.pop_back();
        set.reset();
    }
}
