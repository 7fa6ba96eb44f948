#include "app/cairo_canvas.h"

#include <wx/fontutil.h>
#include <wx/graphics.h>

// The few pango and cairo entry points used, declared here: the program links the libraries that
// wx itself draws with but does not need their development headers.
extern "C" {
typedef struct _cairo cairo_t;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _PangoAttrList PangoAttrList;
struct PangoRectangleC {
    int x, y, width, height;
};
PangoLayout* pango_cairo_create_layout(cairo_t* cr);
void pango_cairo_update_layout(cairo_t* cr, PangoLayout* layout);
void pango_cairo_show_layout(cairo_t* cr, PangoLayout* layout);
void pango_layout_set_font_description(PangoLayout* layout, const PangoFontDescription* desc);
void pango_layout_set_text(PangoLayout* layout, const char* text, int length);
void pango_layout_set_attributes(PangoLayout* layout, PangoAttrList* attrs);
int pango_layout_get_line_count(PangoLayout* layout);
PangoLayoutLine* pango_layout_get_line_readonly(PangoLayout* layout, int line);
void pango_layout_line_get_pixel_extents(PangoLayoutLine* line, PangoRectangleC* ink,
                                         PangoRectangleC* logical);
void g_object_unref(void* object);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha);
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height);
void cairo_fill(cairo_t* cr);
}

namespace platform {

namespace {

void SetSource(cairo_t* cr, const wxColour& c) {
    cairo_set_source_rgba(cr, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0,
                          c.Alpha() / 255.0);
}

}  // namespace

CairoCanvas::CairoCanvas(wxDC& dc) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer())
        m_cr = static_cast<cairo_t*>(gc->GetNativeContext());
}

CairoCanvas::~CairoCanvas() {
    if (m_layout) g_object_unref(m_layout);
}

void CairoCanvas::Fill(int x, int y, int width, int height, const wxColour& colour) {
    SetSource(m_cr, colour);
    cairo_rectangle(m_cr, x, y, width, height);
    cairo_fill(m_cr);
}

void CairoCanvas::UseFont(const wxFont& font, std::string_view utf8) {
    if (!m_layout)
        m_layout = pango_cairo_create_layout(m_cr);
    else
        pango_cairo_update_layout(m_cr, m_layout);
    pango_layout_set_font_description(m_layout, font.GetNativeFontInfo()->description);
    pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(utf8.size()));
}

void CairoCanvas::DrawText(const wxFont& font, std::string_view utf8, int x, int y,
                           const wxColour& colour) {
    if (utf8.empty()) return;
    UseFont(font, utf8);
    // Underline and strike-through are attributes of the text, not of pango's font.
    if (!font.GTKSetPangoAttrs(m_layout)) pango_layout_set_attributes(m_layout, nullptr);
    SetSource(m_cr, colour);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, m_layout);
}

void CairoCanvas::LineWidths(const wxFont& font, std::string_view utf8, int* widths, int count) {
    UseFont(font, utf8);
    pango_layout_set_attributes(m_layout, nullptr);
    const int lines = pango_layout_get_line_count(m_layout);
    for (int i = 0; i < count; ++i) {
        PangoRectangleC logical{0, 0, 0, 0};
        if (i < lines)
            pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(m_layout, i),
                                                nullptr, &logical);
        widths[i] = logical.width;
    }
}

}  // namespace platform
