// The table model: every TABLE of a document becomes one CHtmlTable, a grid of CTableCell records
// that the parser thread fills while it reads the table and that the layout thread reads to size
// and place it. A cell only remembers the element-list nodes at which its content begins and
// ends; the table element (flag 0x200) and every cell-start element (flag 0x8000, id = column in
// the high 16 bits, row in the low 16 bits, both 0-based) point to the table. The view keeps all
// tables of the current document in a CTableList, which owns them.
//
// Threads. The parser changes the grid and the nodes under the table's lock; the layout and
// painting read them under it. The layout never holds a table's lock while it waits for the
// parser or lays out a cell's content: it marks what it works on (the in-use bytes) and lets go.
// Nothing marked is freed: a marked cell that is replaced in the grid moves to the spilled cells,
// and a marked table survives PurgeUnused. Lock order: the view's geometry lock, the list's lock,
// then a table's lock (an enclosing table's before a nested one's).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ptr_list.h"
#include "base/small_array.h"
#include "view/layout_element.h"
#include "view/painter.h"

class CHtmlViewCore;

// Bounds on what a page may ask of a table.
constexpr int kTableMaxSpan = 1000;      // COLSPAN and ROWSPAN are clamped to 1 .. this
constexpr int kTableMaxValue = 10000;    // BORDER, CELLSPACING, CELLPADDING, WIDTH: 0 .. this
constexpr int kTableMaxOpen = 64;        // tables open at once; a deeper TABLE is ignored
constexpr int kTableFillerBase = 10000;  // placeholders and fillers: this + 4 x real cells

// Cell alignments (horizontal, vertical) and width units.
enum : std::int32_t {
    kCellAlignLeft = 0,
    kCellAlignCenter = 1,
    kCellAlignRight = 2,
    kCellAlignJustify = 3,
    kCellAlignDecimal = 4,
};
enum : std::int32_t {
    kCellValignTop = 0,
    kCellValignMiddle = 1,
    kCellValignBottom = 2,
    kCellValignBaseline = 3,
};
enum : std::int32_t {
    kCellUnitPercent = 1,
    kCellUnitPixels = 2,
    kCellUnitOfTable = 3,  // replaced by the table's unit when the cell is placed
};
// Table alignments (ALIGN) and units (UNITS).
enum : std::int32_t {
    kTableAlignBleedLeft = 0,
    kTableAlignLeft = 1,
    kTableAlignCenter = 2,
    kTableAlignRight = 3,
    kTableAlignBleedRight = 4,
    kTableAlignJustify = 5,
};
enum : std::int32_t {
    kTableUnitEn = 0,
    kTableUnitRelative = 1,
    kTableUnitPixels = 2,
};
// Caption placement.
enum : std::int32_t {
    kCaptionAbove = 0,
    kCaptionBelow = 2,
};

// The cell position a cell-start element keeps in its id (0-based).
constexpr std::int32_t TableCellId(int column, int row) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(column) << 16) |
                                     (static_cast<std::uint32_t>(row) & 0xFFFF));
}
constexpr int TableCellColumn(std::int32_t id) {
    return static_cast<int>((static_cast<std::uint32_t>(id) >> 16) & 0xFFFF);
}
constexpr int TableCellRow(std::int32_t id) {
    return static_cast<int>(static_cast<std::uint32_t>(id) & 0xFFFF);
}

// Cells live only in their table's grid (or its spilled cells, or as its row defaults) and are
// never looked for through a loose pointer, so they are not listed in the live registry; their tag
// is still set while they live and cleared when they go.
class CTableCell : public platform::QorBlockTagged {
public:
    static constexpr std::uint32_t kNoWrap = 0x1;
    static constexpr std::uint32_t kSpanned = 0x2;

    CTableCell() = default;
    CTableCell(const CTableCell&) = delete;
    CTableCell& operator=(const CTableCell&) = delete;

    // The values of a new cell, except the background colour and the in-use byte.
    void Reset();
    void SetNoWrap(bool on = true);
    bool IsNoWrap() const { return (m_flags & kNoWrap) != 0; }
    void SetSpanned(bool on = true);
    bool IsSpanned() const { return (m_flags & kSpanned) != 0; }
    bool InUse() const { return m_inUse.load() != 0; }

    POSITION m_firstNode = nullptr;  // where the content begins
    POSITION m_endNode = nullptr;    // where it ends (moved on by the next cell and the table end)
    std::int32_t m_minWidth = 0;     // computed by the width pass
    std::int32_t m_maxWidth = 0;
    std::int32_t m_colSpan = 1;
    std::int32_t m_rowSpan = 1;
    std::int32_t m_width = 0;                // WIDTH, 0 when none
    std::atomic<unsigned char> m_inUse{0};   // set by the layout while it works on the cell
    std::int32_t m_bgColor = -1;             // BGCOLOR as a colour value, -1 when none
    std::int32_t m_align = kCellAlignLeft;   // horizontal
    std::int32_t m_valign = kCellValignTop;  // vertical
    std::int32_t m_widthUnit = kCellUnitOfTable;
    char m_decimal = '.';  // DP
    std::uint32_t m_flags = 0;

private:
    friend class CHtmlTable;
    bool m_inStore = false;  // made by CHtmlTable::NewCell: freed only with its table
};

class CHtmlTable : public CElementObject {
public:
    explicit CHtmlTable(CHtmlViewCore* view = nullptr);
    // Deletes every cell of the grid and every spilled cell.
    ~CHtmlTable() override;
    CHtmlTable(const CHtmlTable&) = delete;
    CHtmlTable& operator=(const CHtmlTable&) = delete;

    // The table's lock. The parser holds it while it changes the grid or a cell's nodes; the
    // layout and painting while they read them.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_mutex); }

    // A new cell that the table keeps until it goes itself: one that is replaced in the grid
    // is only marked gone (its tag cleared), so a pointer to it that a reader still holds
    // reaches valid memory. Cells made with new are taken over by PlaceCell and deleted as the
    // grid drops them.
    CTableCell* NewCell();

    // The following change or read the grid; the caller holds the lock.
    //
    // Stores the cell at row, column (1-based, values below 1 become 1), growing the table as
    // needed; column comes back as the place taken, past spanned places. A valid cell of unit 3
    // takes the table's unit. A valid cell found at the place is deleted, or moved to the
    // spilled cells when it is in use. Returns 1.
    int PlaceCell(int row, int& column, CTableCell* cell);
    // The first place of the row at or after column (1-based, in and out) that does not hold a
    // spanned cell; returns its index, (row - 1) x columns + column - 1.
    long long NextFreeColumn(int row, int& column) const;
    // Rows = n (the row heights get n entries). The grid only grows: a smaller n is ignored.
    void SetRowCount(int n);
    // Columns = n (the three column-width arrays get n entries, new ones 0). Every row keeps its
    // places, so the cell of a row and column stays there. A smaller n is ignored.
    void SetColumnCount(int n);
    // The cell at row, column (0-based), counted row-major as index row x columns + column: a
    // column equal to the column count gives the first cell of the next row. Null beyond the
    // grid and for an empty place.
    CTableCell* GetCell(int row, int column) const;
    // The n-th blank-separated token of the COLSPEC text (n of 0 or 1: the first);
    // empty when there are fewer.
    std::string GetColSpecToken(int n) const;

    int GetBorder() const { return m_border; }
    void SetBorder(int border) { m_border = border; }
    void SetNoFlow() { m_flags |= kNoFlow; }
    void SetNoWrap() { m_flags |= kNoWrap; }
    bool IsNoFlow() const { return (m_flags & kNoFlow) != 0; }
    bool IsNoWrap() const { return (m_flags & kNoWrap) != 0; }
    bool InUse() const { return m_inUse.load() != 0; }

    // Placeholders and fillers a table may still make: at most kTableFillerBase plus four times
    // its real cells in all. TakeFiller counts one and says whether it may be made.
    bool TakeFiller();
    void CountRealCell() { ++m_realCells; }
    int RealCells() const { return m_realCells; }
    int Fillers() const { return m_fillers; }
    // The cells pushed out of the grid while in use (for tests).
    int SpilledCount() const { return static_cast<int>(m_spilled.size()); }

    // Column widths (layout thread; the caller holds the lock, and a nested table's is taken
    // inside). A of the available width, b of the inset. A closed table of a view computes its
    // columns' smallest and largest widths once per layout pass and inset (and available width,
    // where a percentage depends on it): a table nested n deep is otherwise measured again by
    // each of the n tables around it.
    void ComputeColumnWidths(int available, int inset);
    void DistributeWidths(int available, int inset);
    // Tests: off, every call measures anew (to compare the layouts).
    static inline bool s_keepWidthsWithinPass = true;

    // Painting (UI thread): the table's frame and one cell's frame and background, with the
    // pens 0x808080 and 0xC0C0C0 and the stock white and black pens; 3-D or flat. DrawCell
    // takes the lock to read the cell's colour.
    void DrawBorder(Painter& dc, int left, int top, int right, int bottom, bool threeD) const;
    void DrawCell(Painter& dc, int left, int top, int right, int bottom, bool threeD, int row,
                  int column) const;

    static constexpr std::uint32_t kNoFlow = 0x2;
    static constexpr std::uint32_t kNoWrap = 0x4;

    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    std::atomic<unsigned char> m_inUse{0};  // the layout's uses of the table (CTableList::Use)
    POSITION m_endNode = nullptr;           // set by the TABLE end tag
    POSITION m_captionFirst = nullptr;
    POSITION m_captionLast = nullptr;
    std::int32_t m_captionAlign = 1;  // 0 left, 1 centre, 2 right
    std::int32_t m_captionPlacement = kCaptionAbove;
    std::int32_t m_totalMin = 0;  // computed by the width pass
    std::int32_t m_totalMax = 0;
    std::int32_t m_tableWidth = 0;
    std::int32_t m_cellSpacing = 2;
    std::int32_t m_cellPadding = 2;
    // One entry per column and per row. Kept as 32-bit values that are never below 0, so that a
    // wide page does not wrap them. Four columns or rows fit in the table itself.
    CSmallArray<std::int32_t, 4> m_colMin;
    CSmallArray<std::int32_t, 4> m_colMax;
    CSmallArray<std::int32_t, 4> m_colWidth;
    CSmallArray<std::int32_t, 4> m_rowHeights;
    std::int32_t m_align = kTableAlignCenter;
    std::int32_t m_unit = kTableUnitRelative;
    std::string m_colSpec;
    char m_decimal = '.';
    std::int32_t m_width = 0;  // WIDTH, 0 when none
    bool m_widthPercent = false;
    CTableCell m_rowDefaults;  // ALIGN, VALIGN, DP and NOWRAP of the current row
    CTableCell* m_currentCell = nullptr;
    std::int32_t m_currentColumn = 0;  // 1-based; 0 before the first cell of a row
    std::int32_t m_currentRow = 0;     // 1-based; 0 before the first row
    CHtmlViewCore* m_view = nullptr;
    std::int32_t m_border = 0;
    std::uint32_t m_flags = 0;

private:
    // The grid, row-major: row r holds its places from column 0 up to its last place that was
    // ever filled, so a wide row costs nothing in the others and a new column moves no cell.
    // Places without a cell hold null. The rows' places lie one after the other in one array
    // (a row's from m_places[first] on, with room for capacity of them); a row that outgrows its
    // room while another lies behind it moves to the end, and the places it leaves stay null.
    struct RowPlaces {
        std::size_t first = 0;
        std::uint32_t length = 0;
        std::uint32_t capacity = 0;
    };
    // Room for at least length places in the row (the caller sets its length).
    void GrowRow(RowPlaces& row, std::size_t length);
    CSmallArray<RowPlaces, 1> m_rowPlaces;
    CSmallArray<CTableCell*, 4> m_places;
    std::vector<CTableCell*> m_spilled;
    // Whether a cell made outside the store was ever placed: only then does the end of the table
    // look at every place to find the cells it must free.
    bool m_heapCellsPlaced = false;
    // The cells of NewCell: the first two in the table itself, then blocks that double up to a
    // bound, so that a small table allocates none and a long one few.
    static constexpr int kInlineCells = 2;
    CTableCell m_inlineCells[kInlineCells];
    int m_inlineUsed = 0;
    std::vector<std::unique_ptr<CTableCell[]>> m_store;
    std::size_t m_storeBlock = 0;  // the size of the last block
    std::size_t m_storeUsed = 0;   // the cells of the last block handed out
    int m_realCells = 0;
    int m_fillers = 0;
    // What the kept column widths were computed for: the view's pass (0: nothing kept), the
    // inset, and the available width when a percentage made them depend on it.
    int m_widthsPass = 0;
    int m_widthsInset = 0;
    int m_widthsAvailable = 0;
    bool m_widthsUseAvailable = false;
    mutable std::mutex m_mutex;
};

// The table a record points to (a table element's, or a cell start's), null for any other
// object and for none.
inline CHtmlTable* TableOf(const CElementProps& props) {
    CElementObject* object = props.Object();
    return platform::TagCheck(object) ? dynamic_cast<CHtmlTable*>(object) : nullptr;
}

// The tables of the view's current document, owned.
class CTableList : public platform::QorTagged {
public:
    CTableList() = default;
    ~CTableList();
    CTableList(const CTableList&) = delete;
    CTableList& operator=(const CTableList&) = delete;

    // Appends the table when its tag is valid (the TABLE handler, parser thread).
    void Add(CHtmlTable* table);
    // Deletes every table that is not in use (at each parse start); those in use stay.
    void PurgeUnused();
    // Counts the table in use when it is still one of the list's (layout thread), so that no
    // purge frees it until the matching Release; false when it is gone. Uses nest.
    bool Use(CHtmlTable* table);
    // The table a record points to, counted in use as Use does; null when it points to none or
    // to one that is gone. One tag check, under the lock, where TableOf and Use make two.
    CHtmlTable* UseTableOf(const CElementProps& props);
    // Ends one use of a table that Use took (a release beyond the uses is harmless).
    void Release(CHtmlTable* table);

    int GetCount() const;
    // The table at index (0-based; null beyond the list). For tests: the list may change.
    CHtmlTable* GetAt(int index) const;

private:
    mutable std::mutex m_mutex;
    std::vector<CHtmlTable*> m_tables;
};
