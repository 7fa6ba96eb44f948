/*
 * Lays out a grid of child panes and lets the mouse move the bars between them. The setters only
 * store wishes in the row and column tracks; RecalcLayout turns these into positions and sizes,
 * then moves the child windows to match. Hit testing and GetPaneRect read the positions of that
 * last layout, so a changed ideal shows nowhere until RecalcLayout runs. A drag takes the same
 * path: OnMouse rewrites one ideal and lays out again, as OnSize does for a new client size.
 */
#include "app/grid_splitter.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

CGridSplitter::CGridSplitter(wxWindow* parent, wxWindowID id, int rows, int columns, bool border,
                             bool visible)
    : m_border(border) {
    // Made hidden when asked, so that it never flashes up while its panes are built.
    if (!visible) Hide();
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN);
    // At least one track each way gives Distribute a last one to take the rest. At most 15 keeps
    // the ids of PaneId apart, since a row step is 16. Both lists are filled before the handlers
    // below are bound.
    m_rows.resize(static_cast<std::size_t>(std::clamp(rows, 1, kMaxRowsOrColumns)));
    m_columns.resize(static_cast<std::size_t>(std::clamp(columns, 1, kMaxRowsOrColumns)));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_SIZE, &CGridSplitter::OnSize, this);
    Bind(wxEVT_PAINT, &CGridSplitter::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CGridSplitter::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CGridSplitter::OnMouse, this);
    Bind(wxEVT_MOTION, &CGridSplitter::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CGridSplitter::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGridSplitter::OnCaptureLost, this);
}

wxWindow* CGridSplitter::GetPane(int row, int column) const {
    // The range check also guards the ids: row 0, column 16 would give the id of row 1, column 0.
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return nullptr;
    const int id = PaneId(row, column);
    // Only direct children: a nested grid's panes carry the same ids.
    for (wxWindow* child : GetChildren())
        if (child->GetId() == id) return child;
    return nullptr;
}

void CGridSplitter::SetRowInfo(int row, int ideal, int minimum) {
    if (row < 0 || row >= Rows()) return;
    m_rows[static_cast<std::size_t>(row)].ideal = std::max(0, ideal);
    m_rows[static_cast<std::size_t>(row)].minimum = std::max(0, minimum);
}

void CGridSplitter::SetColumnInfo(int column, int ideal, int minimum) {
    if (column < 0 || column >= Columns()) return;
    m_columns[static_cast<std::size_t>(column)].ideal = std::max(0, ideal);
    m_columns[static_cast<std::size_t>(column)].minimum = std::max(0, minimum);
}

int CGridSplitter::GetRowIdeal(int row) const {
    return row >= 0 && row < Rows() ? m_rows[static_cast<std::size_t>(row)].ideal : 0;
}

int CGridSplitter::GetColumnIdeal(int column) const {
    return column >= 0 && column < Columns() ? m_columns[static_cast<std::size_t>(column)].ideal
                                             : 0;
}

// With room 300, inset 2 and ideals 100, 100, 50, the two bars and the inset leave 284: the sizes
// become 100, 100, 84 at positions 2, 108, 214, ending at 298.
void CGridSplitter::Distribute(std::vector<Track>& tracks, int room, int inset) {
    const int n = static_cast<int>(tracks.size());
    int left = std::max(0, room - 2 * inset - (n - 1) * kBarSize);
    int pos = inset;
    for (int i = 0; i < n; ++i) {
        Track& t = tracks[static_cast<std::size_t>(i)];
        // The room left beats even the minimum, and the last track ignores both its ideal and its
        // minimum.
        int size = i == n - 1 ? left : std::min(std::max(t.ideal, t.minimum), left);
        size = std::max(0, size);
        t.pos = pos;
        t.size = size;
        left -= size;
        pos += size + kBarSize;
    }
}

void CGridSplitter::RecalcLayout() {
    const wxSize client = GetClientSize();
    // Both directions must be distributed before the loop, because GetPaneRect reads their
    // results. Places without a child window are skipped.
    Distribute(m_rows, client.y, Inset());
    Distribute(m_columns, client.x, Inset());
    for (int r = 0; r < Rows(); ++r)
        for (int c = 0; c < Columns(); ++c)
            if (wxWindow* pane = GetPane(r, c)) pane->SetSize(GetPaneRect(r, c));
    Refresh();
}

wxRect CGridSplitter::GetPaneRect(int row, int column) const {
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return {};
    const Track& r = m_rows[static_cast<std::size_t>(row)];
    const Track& c = m_columns[static_cast<std::size_t>(column)];
    return wxRect(c.pos, r.pos, c.size, r.size);
}

int CGridSplitter::HitRowBar(int y) const {
    for (int i = 0; i + 1 < Rows(); ++i) {
        const Track& t = m_rows[static_cast<std::size_t>(i)];
        // A track at 2 of size 100 has its bar at 102 to 107; 108 belongs to the next pane. The
        // last track has no bar.
        if (y >= t.pos + t.size && y < t.pos + t.size + kBarSize) return i;
    }
    return -1;
}

int CGridSplitter::HitColumnBar(int x) const {
    for (int i = 0; i + 1 < Columns(); ++i) {
        const Track& t = m_columns[static_cast<std::size_t>(i)];
        if (x >= t.pos + t.size && x < t.pos + t.size + kBarSize) return i;
    }
    return -1;
}

void CGridSplitter::OnSize(wxSizeEvent& event) {
    RecalcLayout();
    event.Skip();
}

void CGridSplitter::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The bars are the background between the panes; the border is a sunken edge.
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_border) {
        const wxSize s = GetClientSize();
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(0, 0, s.x - 1, 0);
        dc.DrawLine(0, 0, 0, s.y - 1);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        // DrawLine leaves out its end point, so running to s.y includes the bottom right corner.
        dc.DrawLine(s.x - 1, 0, s.x - 1, s.y);
        dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
    }
}

void CGridSplitter::OnMouse(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (event.LeftDown()) {
        m_dragRow = HitRowBar(p.y);
        // Where two bars cross, the row bar wins, so at most one index is set.
        m_dragColumn = m_dragRow < 0 ? HitColumnBar(p.x) : -1;
        if (m_dragRow >= 0) {
            const Track& t = m_rows[static_cast<std::size_t>(m_dragRow)];
            m_dragOffset = p.y - (t.pos + t.size);
        } else if (m_dragColumn >= 0) {
            const Track& t = m_columns[static_cast<std::size_t>(m_dragColumn)];
            m_dragOffset = p.x - (t.pos + t.size);
        }
        // Capture keeps the drag going when the mouse leaves the bar or the window.
        if ((m_dragRow >= 0 || m_dragColumn >= 0) && !HasCapture()) CaptureMouse();
        return;
    }
    if (event.Dragging() && (m_dragRow >= 0 || m_dragColumn >= 0)) {
        // The bar follows the mouse; the track before it takes the new size.
        if (m_dragRow >= 0) {
            Track& t = m_rows[static_cast<std::size_t>(m_dragRow)];
            // Grabbed at 105 on a bar starting at 102, the offset is 3; moving to 145 with the
            // track at 2 gives 140. Distribute caps the size, not this stored ideal.
            t.ideal = std::max(t.minimum, p.y - m_dragOffset - t.pos);
        } else {
            Track& t = m_columns[static_cast<std::size_t>(m_dragColumn)];
            t.ideal = std::max(t.minimum, p.x - m_dragOffset - t.pos);
        }
        RecalcLayout();
        return;
    }
    if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        m_dragRow = m_dragColumn = -1;
        return;
    }
    if (event.Moving() || event.Leaving()) {
        const bool row = !event.Leaving() && HitRowBar(p.y) >= 0;
        const bool column = !event.Leaving() && !row && HitColumnBar(p.x) >= 0;
        SetCursor(row      ? wxCursor(wxCURSOR_SIZENS)
                  : column ? wxCursor(wxCURSOR_SIZEWE)
                           : wxNullCursor);
    }
    event.Skip();
}

// The capture is already gone here, so only the drag ends; the last ideal size stays.
void CGridSplitter::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragRow = m_dragColumn = -1;
}
