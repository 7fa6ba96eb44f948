#include "app/cairo_canvas.h"

#include <vector>

#include <wx/fontutil.h>
#include <wx/graphics.h>

#include "app/cairo_api.h"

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

void CairoCanvas::CharWidths(const wxFont& font, std::string_view utf8, int* widths, int count) {
    for (int i = 0; i < count; ++i) widths[i] = 0;
    if (utf8.empty()) return;
    UseFont(font, utf8);
    // Without kerning and ligatures the characters of one text are as wide as each alone; one
    // run is shaped instead of one text per character.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    pango_layout_set_attributes(m_layout, attrs);
    pango_attr_list_unref(attrs);
    // The index of the character that starts at each byte.
    std::vector<int> charAt(utf8.size() + 1, -1);
    int n = 0;
    for (size_t b = 0; b < utf8.size(); ++b)
        if ((static_cast<unsigned char>(utf8[b]) & 0xC0) != 0x80) charAt[b] = n++;
    std::vector<int> units;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    do {
        PangoGlyphItemHead* run = pango_layout_iter_get_run_readonly(iter);
        if (!run) continue;
        const PangoItemHead& item = *run->item;
        if (item.offset < 0 || static_cast<size_t>(item.offset) >= utf8.size()) continue;
        units.assign(static_cast<size_t>(item.num_chars), 0);
        pango_glyph_item_get_logical_widths(run, utf8.data(), units.data());
        const int first = charAt[static_cast<size_t>(item.offset)];
        for (int k = 0; k < item.num_chars; ++k) {
            const int c = first + k;
            // A character alone is as wide as its logical extent, rounded up to whole pixels.
            if (first >= 0 && c < count) widths[c] = units[k] <= 0 ? 0 : (units[k] + 1023) / 1024;
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    pango_layout_set_attributes(m_layout, nullptr);
}

}  // namespace platform
