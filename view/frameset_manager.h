// The frame sets of the main document: FRAMESET, BANNER and LINK REL=Banner split the main
// frame's client area into panes, each a view with a document of its own. The parser describes
// them in CFramesetRequest records; the main frame hands each to its CFramesetManager.
//
// The logic lives here, free of windows: the grid splitters and the pane views are reached
// through IFrameSplitter and IFramePane, made by the frame's IFramesetHost, so that the whole
// life of a frame set runs headless in the tests. Everything here runs on the UI thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IParserHost;
struct CFramesetRequest;

// --- Size lists ---------------------------------------------------------------------------------

enum FrameSizeType : int {
    kFrameSizeRelative = 0,  // "*", "3*"
    kFrameSizePercent = 1,   // "25%"
    kFrameSizePixels = 2,    // "120"
    kFrameSizeAuto = 3,      // "A..."
};

struct CFrameSize {
    int value = 1;
    int type = kFrameSizeRelative;
};

// A ROWS or COLS text made ready for ParseFrameSize: a trailing ',' gets a '0' behind it, and a
// ',' is appended, so that every entry ends with a comma. Null reads as empty.
std::string NormalizeSizeList(const char* list);
// The number of entries of a normalized list (its commas; at least 1).
int CountSizeEntries(const std::string& normalized);
// The n-th entry (1-based) of a normalized list. An empty or missing entry is a lone '*'.
// Values saturate at the largest int.
CFrameSize ParseFrameSize(const std::string& normalized, int n);

// The pixel sizes of one dimension: percent and pixel entries first, then the rest shared by
// the relative ones in proportion; automatic entries keep their value. Computed in 64 bits, each
// result between 0 and the largest int.
std::vector<int> ComputeFrameSizes(const std::vector<CFrameSize>& entries, int total);

// --- What the frame provides --------------------------------------------------------------------

// A pane's own view with its document and loader. Destroying it ends its load without
// delivering anything and stops its parse before the view and the document go.
class IFramePane {
public:
    virtual ~IFramePane() = default;
    // The document loads the (resolved) URL.
    virtual void LoadUrl(const std::string& url) = 0;
    // The document's data become a copy of the text, with the base URL as its address, and the
    // view shows it. A running load and parse of the pane stop first.
    virtual void LoadHtmlText(const char* text, std::size_t length, const std::string& baseUrl) = 0;
    // The document's load stops and the view's image fetch queue is deleted.
    virtual void StopLoad() = 0;
    // The laid-out height of the document, and the view's horizontal scroll range.
    virtual int LaidOutHeight() const = 0;
    virtual int HorizontalRange() const = 0;
};

// One frame set's grid of rows x columns panes with bars between them. Destroying it destroys
// its window; the frame sets destroy nested splitters and pane views before their parent.
class IFrameSplitter {
public:
    virtual ~IFrameSplitter() = default;
    // Whether the window exists, and its client size.
    virtual bool HasWindow() const = 0;
    virtual void GetClientSize(int* width, int* height) const = 0;
    // 0-based rows and columns.
    virtual void SetRowInfo(int row, int ideal, int minimum) = 0;
    virtual void SetColumnInfo(int column, int ideal, int minimum) = 0;
    virtual void RecalcLayout() = 0;
    // A new view with a new document of its own in the pane.
    virtual std::unique_ptr<IFramePane> CreatePaneView(int row, int column) = 0;
    // Puts a view from elsewhere into the pane (remembering where it came from) and moves the
    // pane's own view, if any, out of sight; false when the view is not known to the frame.
    virtual bool BorrowView(IParserHost* view, int row, int column, IFramePane* own) = 0;
    // Gives a borrowed view back to where it came from, hidden, and the pane's own view back
    // into the pane, shown.
    virtual void ReturnView(IParserHost* view, int row, int column, IFramePane* own) = 0;
};

// The main frame as the frame sets reach it.
class IFramesetHost {
public:
    virtual ~IFramesetHost() = default;
    // A frame set's splitter of rows x columns panes: with parent null the outermost one, made
    // hidden under the main frame; else in the parent's pane (row, column), with borders.
    virtual std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter* parent, int row,
                                                           int column, int rows, int columns) = 0;
    // The main document's URL, against which FRAME sources are resolved.
    virtual std::string MainDocumentUrl() const = 0;
    // The main view, which alone may build frame sets.
    virtual IParserHost* MainView() const = 0;
    // The outermost splitter becomes the frame's pane and the main view is hidden; or the main
    // view becomes the pane again and the splitter is hidden (null: none).
    virtual void ShowFramesets(IFrameSplitter& outermost) = 0;
    virtual void ShowMainView(IFrameSplitter* outermost) = 0;
    // The frame lays out its bars and pane again.
    virtual void RecalcFrameLayout() = 0;
};

// --- The frame sets -----------------------------------------------------------------------------

struct CFrameCell {
    std::uint32_t tag = 0x2142;
    CFrameSize rowSize;
    CFrameSize columnSize;
    // The pane window: the pane's own view, or the splitter of a nested frame set (owned by
    // that frame set).
    std::unique_ptr<IFramePane> pane;
    IFrameSplitter* nested = nullptr;
    IParserHost* borrowed = nullptr;  // a view put in from elsewhere (kind 4)
    std::string url;
    std::string name;
    int marginWidth = 0;
    int marginHeight = 0;
    std::uint8_t noResize = 0;
    std::uint8_t second = 0;

    bool HasPaneWindow() const { return pane || nested; }
};

class CFrameset {
public:
    static constexpr int kMaxRowsOrColumns = 15;

    ~CFrameset();

    // Rows and columns from the two lists (1 x 1 becomes 2 x 1; at most 15 each), every cell
    // with its row's and column's entry.
    void Init(const char* rows, const char* columns);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int Level() const { return m_level; }
    int CurrentRow() const { return m_curRow; }
    int CurrentColumn() const { return m_curCol; }
    bool IsFull() const { return m_curRow >= m_rows; }
    IFrameSplitter* Splitter() const { return m_splitter.get(); }
    // 0-based; null outside.
    CFrameCell* GetCell(int row, int column);
    const CFrameCell* GetCell(int row, int column) const;

    // Steps the current cell to the next column, or the first column of the next row.
    void Advance();
    // A FRAME: the current cell gets a pane view loading the resolved source (none when the
    // source is the page holding the frame set). Beyond the last cell nothing happens.
    void AddFrame(const std::string& resolvedUrl, const char* name, int marginWidth,
                  int marginHeight, std::uint8_t noResize, std::uint8_t second, bool load);
    // Kind 4 and 5, 1-based cells.
    void PutView(IParserHost* view, int row, int column);
    void LoadHtmlText(const char* text, std::size_t length, const std::string& baseUrl, int row,
                      int column);
    IFramePane* CreatePaneView(int row, int column);
    void CreateMissingViews();
    void RestoreViews();
    void ApplySizes(int width, int height);
    void FitToContent();
    void StopLoads();
    // Every pane view goes.
    void DestroyPanes();

private:
    friend class CFramesetManager;
    std::uint32_t m_tag = 0x2143;
    int m_level = 0;
    std::unique_ptr<IFrameSplitter> m_splitter;
    int m_rows = 0;
    int m_columns = 0;
    int m_curRow = 0;
    int m_curCol = 0;
    std::vector<CFrameCell> m_cells;  // row-major
};

class CFramesetManager {
public:
    // Bounds of one main document's frame sets.
    static constexpr int kMaxLevels = 8;
    static constexpr int kMaxPanes = 256;

    explicit CFramesetManager(IFramesetHost& host);
    ~CFramesetManager();
    CFramesetManager(const CFramesetManager&) = delete;
    CFramesetManager& operator=(const CFramesetManager&) = delete;

    // A WM_QOR_FRAMESET: wParam 1 fits the automatic sizes, else the record is dispatched by
    // its kind (when it passes its tag check and comes from the main view).
    void OnFrameSet(std::uintptr_t flag, const CFramesetRequest* request);

    void BeginFrameset(const char* rows, const char* columns);
    void EndFrameset();
    void AddFrame(const char* source, const char* name, int marginWidth, int marginHeight,
                  std::uint8_t noResize, std::uint8_t second);
    void PutView(IParserHost* view, int row, int column);
    void LoadHtmlText(const char* text, std::size_t length, const char* baseUrl, int row,
                      int column);
    void FitAllToContent();
    void RemoveAll();
    void ResizeAll();
    void StopAllLoads();
    // flag 0 shows the frame sets in place of the main view, 1 the main view again.
    void SwapMainPane(int flag);

    bool HasFramesets() const { return !m_framesets.empty(); }
    bool IsShown() const { return m_shown; }
    int FramesetCount() const { return static_cast<int>(m_framesets.size()); }
    CFrameset* GetFrameset(int index) const;
    CFrameset* Current() const { return m_current; }
    int CurrentLevel() const { return m_level; }
    int PaneCount() const { return m_panes; }

private:
    // The set a FRAMESET began at each open nesting level; null where it made no window (its
    // END then ends nothing but its own level).
    struct OpenLevel {
        CFrameset* set = nullptr;
    };
    bool Accepting() const { return !m_tearingDown; }
    void ClearAll();

    std::uint32_t m_tag = 0x2144;
    IFramesetHost& m_host;
    CFrameset* m_current = nullptr;
    std::vector<std::unique_ptr<CFrameset>> m_framesets;
    int m_level = 0;
    // FRAMESETs seen and not yet ended, including those that made no window.
    std::vector<OpenLevel> m_open;
    int m_panes = 0;  // cells of all frame sets
    bool m_tearingDown = false;
    bool m_shown = false;
    // Set once the outermost set was ended: further requests of the document build nothing.
    bool m_complete = false;
};
