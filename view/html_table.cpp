// The table model: the cell records, the grid and its growth, the COLSPEC tokens, and the
// view's list of tables.
#include "view/html_table.h"

#include <algorithm>

// CTableCell

void CTableCell::Reset() {
    m_firstNode = nullptr;
    m_endNode = nullptr;
    m_minWidth = 0;
    m_maxWidth = 0;
    m_colSpan = 1;
    m_rowSpan = 1;
    m_width = 0;
    m_align = kCellAlignLeft;
    m_valign = kCellValignTop;
    m_widthUnit = kCellUnitOfTable;
    m_decimal = '.';
    m_flags = 0;
}

void CTableCell::SetNoWrap(bool on) {
    if (on)
        m_flags |= kNoWrap;
    else
        m_flags &= ~kNoWrap;
}

void CTableCell::SetSpanned(bool on) {
    if (on)
        m_flags |= kSpanned;
    else
        m_flags &= ~kSpanned;
}

// CHtmlTable

namespace {

// Columns and a row's places come one at a time: their arrays start with room for a few and then
// double, so that a small table, as most of those nested in others are, allocates nothing for
// them and a long one seldom.
constexpr std::size_t kFirstColumns = 4;
// A new row takes room for as many places as the table has columns, up to this: a table with one
// very wide row does not give every short row below it the same width.
constexpr std::size_t kRowRoomFromColumns = 64;

template <class V>
void GrowTo(V& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(std::max({n, 2 * v.capacity(), kFirstColumns}));
    v.resize(n);
}

}  // namespace

CHtmlTable::CHtmlTable(CHtmlViewCore* view) : m_view(view) {}

CHtmlTable::~CHtmlTable() {
    // A row that moved left null places behind, so each cell is met once.
    if (m_heapCellsPlaced)
        for (CTableCell* cell : m_places)
            if (cell && !cell->m_inStore) delete cell;
    for (CTableCell* cell : m_spilled)
        if (!cell->m_inStore) delete cell;
    m_currentCell = nullptr;
}

CTableCell* CHtmlTable::NewCell() {
    CTableCell* cell = nullptr;
    if (m_inlineUsed < kInlineCells) {
        cell = &m_inlineCells[m_inlineUsed++];
    } else {
        constexpr std::size_t kFirstBlock = 4;
        constexpr std::size_t kLargestBlock = 1024;
        if (m_store.empty() || m_storeUsed == m_storeBlock) {
            m_storeBlock =
                m_store.empty() ? kFirstBlock : std::min(m_storeBlock * 2, kLargestBlock);
            m_store.push_back(std::make_unique<CTableCell[]>(m_storeBlock));
            m_storeUsed = 0;
        }
        cell = &m_store.back()[m_storeUsed++];
    }
    cell->m_inStore = true;
    return cell;
}

void CHtmlTable::GrowRow(RowPlaces& row, std::size_t length) {
    const std::size_t room =
        std::max({length, 2 * static_cast<std::size_t>(row.capacity), kFirstColumns,
                  std::min(static_cast<std::size_t>(m_columns), kRowRoomFromColumns)});
    if (row.first + row.capacity == m_places.size()) {
        // The last row of the array (or an empty array) grows where it is.
        m_places.resize(row.first + room, nullptr);
    } else {
        const std::size_t first = m_places.size();
        m_places.resize(first + room, nullptr);
        CTableCell** places = m_places.data();
        std::copy_n(places + row.first, row.length, places + first);
        std::fill_n(places + row.first, row.length, nullptr);
        row.first = first;
    }
    row.capacity = static_cast<std::uint32_t>(room);
}

int CHtmlTable::PlaceCell(int row, int& column, CTableCell* cell) {
    row = std::max(row, 1);
    column = std::max(column, 1);
    const bool valid = cell && cell->m_tag == platform::kQorTag;
    if (valid && cell->m_widthUnit == kCellUnitOfTable) cell->m_widthUnit = m_unit;
    if (cell && !cell->m_inStore) m_heapCellsPlaced = true;
    if (row > m_rows) SetRowCount(row);
    if (column > m_columns) SetColumnCount(column);
    NextFreeColumn(row, column);
    // Spanned places may push the cell past the last column: the table grows to hold it rather
    // than letting it fall into the next row.
    if (column > m_columns) SetColumnCount(column);
    RowPlaces& places = m_rowPlaces[static_cast<std::size_t>(row - 1)];
    const auto at = static_cast<std::size_t>(column - 1);
    if (places.length <= at) {
        if (places.capacity <= at) GrowRow(places, at + 1);
        places.length = static_cast<std::uint32_t>(at + 1);
    }
    CTableCell*& slot = m_places[places.first + at];
    CTableCell* old = slot;
    if (old && old != cell && old->m_tag == platform::kQorTag) {
        if (old->InUse())
            m_spilled.push_back(old);
        else if (old->m_inStore)
            old->m_tag = 0;
        else
            delete old;
        if (m_currentCell == old) m_currentCell = nullptr;
    }
    slot = cell;
    return 1;
}

long long CHtmlTable::NextFreeColumn(int row, int& column) const {
    row = std::max(row, 1);
    column = std::max(column, 1);
    if (static_cast<std::size_t>(row - 1) < m_rowPlaces.size()) {
        const RowPlaces& places = m_rowPlaces[static_cast<std::size_t>(row - 1)];
        while (static_cast<std::size_t>(column - 1) < places.length) {
            const CTableCell* c = m_places[places.first + static_cast<std::size_t>(column - 1)];
            if (!c || !c->IsSpanned()) break;
            ++column;
        }
    }
    return static_cast<long long>(row - 1) * m_columns + (column - 1);
}

void CHtmlTable::SetRowCount(int n) {
    if (n <= m_rows) return;
    m_rows = n;
    m_rowHeights.resize(static_cast<std::size_t>(n), 0);
    m_rowPlaces.resize(static_cast<std::size_t>(n), RowPlaces{});
}

void CHtmlTable::SetColumnCount(int n) {
    if (n <= m_columns) return;
    m_columns = n;
    GrowTo(m_colMin, static_cast<std::size_t>(n));
    GrowTo(m_colMax, static_cast<std::size_t>(n));
    GrowTo(m_colWidth, static_cast<std::size_t>(n));
}

CTableCell* CHtmlTable::GetCell(int row, int column) const {
    if (row < 0 || column < 0 || m_columns <= 0) return nullptr;
    long long r = row;
    long long c = column;
    // Inside the row there is nothing to carry over into the next one.
    if (column >= m_columns) {
        const long long index = r * m_columns + c;
        r = index / m_columns;
        c = index % m_columns;
    }
    if (r >= static_cast<long long>(m_rowPlaces.size())) return nullptr;
    const RowPlaces& places = m_rowPlaces[static_cast<std::size_t>(r)];
    if (c >= static_cast<long long>(places.length)) return nullptr;
    return m_places[places.first + static_cast<std::size_t>(c)];
}

std::string CHtmlTable::GetColSpecToken(int n) const {
    n = std::max(n, 1);
    std::size_t i = 0;
    const std::size_t len = m_colSpec.size();
    for (int k = 1;; ++k) {
        while (i < len && m_colSpec[i] == ' ') ++i;
        if (i >= len) return {};
        std::size_t end = i;
        while (end < len && m_colSpec[end] != ' ') ++end;
        if (k == n) return m_colSpec.substr(i, end - i);
        i = end;
    }
}

bool CHtmlTable::TakeFiller() {
    if (static_cast<long long>(m_fillers) >= kTableFillerBase + 4LL * m_realCells) return false;
    ++m_fillers;
    return true;
}

// CTableList

CTableList::~CTableList() {
    for (CHtmlTable* t : m_tables)
        if (platform::TagCheck(t)) delete t;
}

void CTableList::Add(CHtmlTable* table) {
    if (!platform::TagCheck(table)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tables.push_back(table);
}

void CTableList::PurgeUnused() {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto kept = std::stable_partition(m_tables.begin(), m_tables.end(),
                                      [](const CHtmlTable* t) { return t->InUse(); });
    for (auto it = kept; it != m_tables.end(); ++it) delete *it;
    m_tables.erase(kept, m_tables.end());
}

bool CTableList::Use(CHtmlTable* table) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A purge frees tables only under this lock, so a table the registry still knows here stays
    // until its use ends.
    if (!platform::TagCheck(table)) return false;
    table->m_inUse.fetch_add(1);
    return true;
}

CHtmlTable* CTableList::UseTableOf(const CElementProps& props) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CHtmlTable* table = TableOf(props);
    if (table) table->m_inUse.fetch_add(1);
    return table;
}

void CTableList::Release(CHtmlTable* table) {
    // A purge frees no table in use, so the table a use ends is still there: it needs neither
    // the lock nor the tag check. (A purge that reads the count as it falls frees the table only
    // once it is 0, after this use.)
    if (!table) return;
    unsigned char n = table->m_inUse.load();
    while (n > 0 && !table->m_inUse.compare_exchange_weak(n, static_cast<unsigned char>(n - 1))) {
    }
}

int CTableList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_tables.size());
}

CHtmlTable* CTableList::GetAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_tables.size())) return nullptr;
    return m_tables[static_cast<std::size_t>(index)];
}

// Drawing

namespace {

constexpr PenDesc kTableDarkPen{PenStyle::Solid, 1, 0x808080};
constexpr PenDesc kTableLightPen{PenStyle::Solid, 1, 0xC0C0C0};

}  // namespace

void CHtmlTable::DrawBorder(Painter& dc, int left, int top, int right, int bottom,
                            bool threeD) const {
    if (bottom < top) return;
    dc.SetPen(kTableLightPen);
    dc.MoveTo(left + 1, bottom - 2);
    dc.LineTo(left + 1, top + 1);
    dc.LineTo(right - 1, top + 1);
    dc.SetPen(kTableDarkPen);
    dc.MoveTo(right - 1, top + 1);
    dc.LineTo(right - 1, bottom - 1);
    dc.LineTo(left, bottom - 1);
    if (threeD) {
        const int border = m_border;
        for (int i = 2; i <= border + 1; ++i) {
            dc.SetPen(kWhitePen);
            dc.MoveTo(left + i, bottom - i - 1);
            dc.LineTo(left + i, top + i);
            dc.LineTo(right - i, top + i);
            dc.SetPen(kBlackPen);
            dc.MoveTo(right - i, top + i);
            dc.LineTo(right - i, bottom - i);
            dc.LineTo(left + i - 1, bottom - i);
        }
    }
}

void CHtmlTable::DrawCell(Painter& dc, int left, int top, int right, int bottom, bool threeD,
                          int row, int column) const {
    const int x0 = left - 2;
    const int y0 = top - 2;
    const long long w = static_cast<long long>(right) - left + 3;
    const long long h = static_cast<long long>(bottom) - top + 3;
    if (w <= 3 || h <= 3) return;
    std::int32_t colour = -1;
    {
        std::unique_lock<std::mutex> lock = Lock();
        if (const CTableCell* cell = GetCell(row, column)) colour = cell->m_bgColor;
    }
    if (colour != -1) {
        dc.SetPen(kNullPen);
        dc.SetBrush(BrushDesc{BrushStyle::Solid, static_cast<ColorRef>(colour)});
        dc.Rectangle(QorRect{left, top, right, bottom});
    }
    const int wi = static_cast<int>(w);
    const int hi = static_cast<int>(h);
    if (threeD) {
        dc.SetPen(kTableDarkPen);
        dc.MoveTo(x0, y0 + hi - 1);
        dc.LineTo(x0, y0);
        dc.LineTo(x0 + wi - 1, y0);
        dc.SetPen(kWhitePen);
        dc.LineTo(x0 + wi - 1, y0 + hi - 1);
        dc.LineTo(x0, y0 + hi - 1);
        dc.SetPen(kBlackPen);
        dc.MoveTo(x0 + 1, y0 + hi - 2);
        dc.LineTo(x0 + 1, y0 + 1);
        dc.LineTo(x0 + wi - 2, y0 + 1);
        dc.SetPen(kTableLightPen);
        dc.LineTo(x0 + wi - 2, y0 + hi - 2);
        dc.LineTo(x0 + 1, y0 + hi - 2);
    } else {
        dc.SetPen(kBlackPen);
        dc.MoveTo(x0, y0);
        dc.LineTo(x0 + wi, y0);
        dc.LineTo(x0 + wi, y0 + hi);
        dc.LineTo(x0, y0 + hi);
        dc.LineTo(x0, y0);
    }
}
