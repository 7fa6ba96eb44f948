// CGridSplitter: a window divided into rows x columns panes (up to 15 each) with bars between
// them that the mouse drags. wx's own splitter holds two panes; a frame set needs a grid, and a
// pane may hold another grid for a nested set.
//
// Panes are the child windows whose ids are PaneId(row, column). Each row and column has an
// ideal size and a minimum; the layout gives the rows their ideal sizes from the top, as far as
// the room goes, and the last row whatever is left (columns the same), so that a resize of the
// window goes to the last row and column. Dragging a bar sets the ideal size of the row or
// column before it.
#pragma once
#include <wx/window.h>

#include <vector>

class CGridSplitter : public wxWindow {
public:
    static constexpr int kMaxRowsOrColumns = 15;
    // The toolkit takes window ids below 32767, so the panes count from here.
    static constexpr int kFirstPaneId = 0x6900;
    static constexpr int kBarSize = 6;

    // With border, the grid draws a sunken edge of its own (a nested set's look).
    CGridSplitter(wxWindow* parent, wxWindowID id, int rows, int columns, bool border,
                  bool visible = true);

    static int PaneId(int row, int column) { return kFirstPaneId + 16 * row + column; }

    int Rows() const { return static_cast<int>(m_rows.size()); }
    int Columns() const { return static_cast<int>(m_columns.size()); }
    // The pane at row, column (0-based), or null.
    wxWindow* GetPane(int row, int column) const;

    void SetRowInfo(int row, int ideal, int minimum);
    void SetColumnInfo(int column, int ideal, int minimum);
    int GetRowIdeal(int row) const;
    int GetColumnIdeal(int column) const;
    // Places every pane from the ideal sizes and the client size.
    void RecalcLayout();
    // The rectangle the last layout gave a pane (client coordinates).
    wxRect GetPaneRect(int row, int column) const;

private:
    struct Track {
        int ideal = 0;
        int minimum = 0;
        int pos = 0;   // where the last layout put it
        int size = 0;  // and how large
    };
    static void Distribute(std::vector<Track>& tracks, int room, int inset);
    // The bar under a client point: its index (the row or column before it), or -1.
    int HitRowBar(int y) const;
    int HitColumnBar(int x) const;
    int Inset() const { return m_border ? 2 : 0; }

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::vector<Track> m_rows;
    std::vector<Track> m_columns;
    bool m_border = false;
    // The bar being dragged: a row bar or a column bar, its index, and the offset of the mouse
    // within the bar.
    int m_dragRow = -1;
    int m_dragColumn = -1;
    int m_dragOffset = 0;
};
