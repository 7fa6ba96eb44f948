// Text and solid fills straight on the cairo context behind a wx device context. wx's own calls
// make a new pango context and layout for every word drawn or measured, and measure the word once
// more after drawing it; the paint of a page and the measuring of a font's 256 widths spend most
// of their time there. The calls here give the same pixels and the same sizes with one layout
// for measuring, and draw each text from a layout shaped once and kept for later paints.
#pragma once

#include <string_view>

#include <wx/dc.h>
#include <wx/font.h>

struct _cairo;

namespace platform {

// Makes the context shape text with the font options of the screen's windows (hinting,
// antialiasing), so that what is measured on it is what a window paints, and the fonts that
// measuring loads are the ones painting uses. A context not drawn by cairo is left alone.
void ShapeAsOnScreen(wxDC& dc);
// Whether two contexts shape text with the same font options (their own over their target's).
// False when either is not drawn by cairo.
bool ShapeAlike(wxDC& a, wxDC& b);

class CairoCanvas {
public:
    // Not owned; must outlive the canvas. A context that is not drawn by cairo (a printer's)
    // gives a canvas that is not usable: the caller then draws through wx.
    explicit CairoCanvas(wxDC& dc);
    // Straight on a cairo context (not owned; may be null, giving a canvas that is not usable).
    explicit CairoCanvas(_cairo* cr) : m_cr(cr) {}
    ~CairoCanvas();
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    bool IsOk() const { return m_cr != nullptr; }
    _cairo* Context() const { return m_cr; }

    // As DrawRectangle with a transparent pen and a solid brush.
    void Fill(int x, int y, int width, int height, const wxColour& colour);
    // As DrawText in transparent background mode: text in UTF-8, (x, y) the top left corner.
    void DrawText(const wxFont& font, std::string_view utf8, int x, int y, const wxColour& colour);
    // The width in pixels of each character of the UTF-8 text as GetTextExtent gives it for that
    // character alone; count is the number of widths to write.
    void CharWidths(const wxFont& font, std::string_view utf8, int* widths, int count);

private:
    // The pango context that shapes as the drawing context does, made once per canvas.
    PangoContext* ShapingContext();

    _cairo* m_cr = nullptr;
    PangoContext* m_context = nullptr;
};

}  // namespace platform
