#include "app/cairo_canvas.h"

#include <functional>
#include <string>
#include <unordered_map>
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

// What pango takes from a cairo context for shaping: the font options of the context and of its
// target, and the transformation without its offset.
class ShapingState {
public:
    ShapingState() : m_own(cairo_font_options_create()), m_target(cairo_font_options_create()) {}
    ~ShapingState() {
        cairo_font_options_destroy(m_own);
        cairo_font_options_destroy(m_target);
    }
    ShapingState(const ShapingState&) = delete;
    ShapingState& operator=(const ShapingState&) = delete;

    void Read(cairo_t* cr) {
        cairo_get_font_options(cr, m_own);
        cairo_surface_get_font_options(cairo_get_target(cr), m_target);
        cairo_get_matrix(cr, &m_matrix);
    }
    // The options pango shapes with: the context's own over those of its target.
    bool SameOptions(const ShapingState& o) const {
        cairo_font_options_t* mine = cairo_font_options_create();
        cairo_font_options_t* theirs = cairo_font_options_create();
        cairo_font_options_merge(mine, m_target);
        cairo_font_options_merge(mine, m_own);
        cairo_font_options_merge(theirs, o.m_target);
        cairo_font_options_merge(theirs, o.m_own);
        const bool same = cairo_font_options_equal(mine, theirs);
        cairo_font_options_destroy(mine);
        cairo_font_options_destroy(theirs);
        return same;
    }
    bool operator==(const ShapingState& o) const {
        return cairo_font_options_equal(m_own, o.m_own) &&
               cairo_font_options_equal(m_target, o.m_target) && m_matrix.xx == o.m_matrix.xx &&
               m_matrix.yx == o.m_matrix.yx && m_matrix.xy == o.m_matrix.xy &&
               m_matrix.yy == o.m_matrix.yy;
    }

private:
    cairo_font_options_t* m_own;
    cairo_font_options_t* m_target;
    cairo_matrix_t m_matrix{};
};

// The layouts of texts drawn before, each shaped once: a page repeats the same words in the same
// few fonts, and every paint draws them again. They share one pango context, brought up to date
// only when a drawing context shapes differently from the last one: pango's own update marks
// every layout for shaping anew even when nothing changed. Used on the UI thread only; bounded,
// emptied whole when full.
class ShapedTexts {
public:
    ~ShapedTexts() {
        Clear();
        if (m_context) g_object_unref(m_context);
    }

    // Brings the shared context up to date with the drawing context.
    void Prepare(cairo_t* cr) {
        m_probe.Read(cr);
        if (m_context && m_probe == m_state) return;
        if (!m_context)
            m_context = pango_cairo_create_context(cr);
        else
            pango_cairo_update_context(cr, m_context);
        m_state.Read(cr);
    }
    PangoLayout* NewLayout() { return pango_layout_new(m_context); }

    PangoLayout* Find(const wxFont& font, std::string_view utf8) {
        const PangoFontDescription* desc = font.GetNativeFontInfo()->description;
        const Key probe{const_cast<PangoFontDescription*>(desc), Decoration(font),
                        std::string(utf8)};
        auto it = m_layouts.find(probe);
        return it == m_layouts.end() ? nullptr : it->second;
    }

    void Keep(const wxFont& font, std::string_view utf8, PangoLayout* layout) {
        if (m_layouts.size() >= kKept) Clear();
        Key key{pango_font_description_copy(font.GetNativeFontInfo()->description),
                Decoration(font), std::string(utf8)};
        m_layouts.emplace(std::move(key), layout);
    }

private:
    static constexpr std::size_t kKept = 1024;

    struct Key {
        PangoFontDescription* desc;
        int decoration;
        std::string text;
        bool operator==(const Key& o) const {
            return decoration == o.decoration && text == o.text &&
                   pango_font_description_equal(desc, o.desc);
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.text) ^
                   (std::size_t(pango_font_description_hash(k.desc)) << 1) ^
                   std::size_t(k.decoration);
        }
    };

    // Underline and strike-through are attributes of the layout, not of pango's font.
    static int Decoration(const wxFont& font) {
        return (font.GetUnderlined() ? 1 : 0) | (font.GetStrikethrough() ? 2 : 0);
    }

    void Clear() {
        for (auto& [key, layout] : m_layouts) {
            pango_font_description_free(key.desc);
            g_object_unref(layout);
        }
        m_layouts.clear();
    }

    std::unordered_map<Key, PangoLayout*, KeyHash> m_layouts;
    PangoContext* m_context = nullptr;
    ShapingState m_state;
    ShapingState m_probe;
};

ShapedTexts& TheShapedTexts() {
    // Never destroyed: pango may be gone when statics end.
    static ShapedTexts* texts = new ShapedTexts;
    return *texts;
}

// cairo's CAIRO_CONTENT_COLOR.
constexpr int kCairoContentColour = 0x1000;

// The options of a surface made like the ones the windows of the screen are painted on; the
// defaults when there is no screen.
const cairo_font_options_t* ScreenFontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        if (GdkWindow* root = gdk_get_default_root_window()) {
            if (cairo_surface_t* s =
                    gdk_window_create_similar_surface(root, kCairoContentColour, 1, 1)) {
                cairo_surface_get_font_options(s, o);
                cairo_surface_destroy(s);
            }
        }
        return o;
    }();
    return options;
}

}  // namespace

void ShapeAsOnScreen(wxDC& dc) {
    CairoCanvas canvas(dc);
    if (canvas.IsOk()) cairo_set_font_options(canvas.Context(), ScreenFontOptions());
}

bool ShapeAlike(wxDC& a, wxDC& b) {
    CairoCanvas ca(a);
    CairoCanvas cb(b);
    if (!ca.IsOk() || !cb.IsOk()) return false;
    ShapingState sa;
    ShapingState sb;
    sa.Read(ca.Context());
    sb.Read(cb.Context());
    return sa.SameOptions(sb);
}

CairoCanvas::CairoCanvas(wxDC& dc) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer())
        m_cr = static_cast<cairo_t*>(gc->GetNativeContext());
}

CairoCanvas::~CairoCanvas() {
    if (m_context) g_object_unref(m_context);
}

void CairoCanvas::Fill(int x, int y, int width, int height, const wxColour& colour) {
    SetSource(m_cr, colour);
    cairo_rectangle(m_cr, x, y, width, height);
    cairo_fill(m_cr);
}

PangoContext* CairoCanvas::ShapingContext() {
    if (!m_context)
        m_context = pango_cairo_create_context(m_cr);
    else
        pango_cairo_update_context(m_cr, m_context);
    return m_context;
}

void CairoCanvas::DrawText(const wxFont& font, std::string_view utf8, int x, int y,
                           const wxColour& colour) {
    if (utf8.empty()) return;
    ShapedTexts& shaped = TheShapedTexts();
    shaped.Prepare(m_cr);
    PangoLayout* layout = shaped.Find(font, utf8);
    if (!layout) {
        layout = shaped.NewLayout();
        pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        // Underline and strike-through are attributes of the text, not of pango's font.
        if (!font.GTKSetPangoAttrs(layout)) pango_layout_set_attributes(layout, nullptr);
        shaped.Keep(font, utf8, layout);
    }
    SetSource(m_cr, colour);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, layout);
}

void CairoCanvas::CharWidths(const wxFont& font, std::string_view utf8, int* widths, int count) {
    for (int i = 0; i < count; ++i) widths[i] = 0;
    if (utf8.empty()) return;
    // The text is itemized and shaped as a layout would, without one: a layout measures the
    // extents of its lines, which loads and hints every glyph of the text, and widths need only
    // the advances.
    PangoContext* context = ShapingContext();
    const int length = static_cast<int>(utf8.size());
    // Without kerning and ligatures the characters of one text are as wide as each alone; one
    // run is shaped instead of one text per character.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(font.GetNativeFontInfo()->description));
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    GListHead* items = pango_itemize(context, utf8.data(), 0, length, attrs, nullptr);
    pango_attr_list_unref(attrs);
    const int flags =
        pango_context_get_round_glyph_positions(context) ? kPangoShapeRoundPositions : 0;
    // The index of the character that starts at each byte.
    std::vector<int> charAt(utf8.size() + 1, -1);
    int n = 0;
    for (size_t b = 0; b < utf8.size(); ++b)
        if ((static_cast<unsigned char>(utf8[b]) & 0xC0) != 0x80) charAt[b] = n++;
    std::vector<int> units;
    PangoGlyphStringHead* glyphs = pango_glyph_string_new();
    for (GListHead* i = items; i; i = i->next) {
        auto* item = static_cast<PangoItemHead*>(i->data);
        if (!item) continue;
        if (item->offset >= 0 && item->length > 0 &&
            static_cast<size_t>(item->offset) + static_cast<size_t>(item->length) <= utf8.size()) {
            pango_shape_with_flags(utf8.data() + item->offset, item->length, utf8.data(), length,
                                   &item->shape_engine, glyphs, flags);
            PangoGlyphItemHead run{item, glyphs};
            units.assign(static_cast<size_t>(item->num_chars), 0);
            pango_glyph_item_get_logical_widths(&run, utf8.data(), units.data());
            const int first = charAt[static_cast<size_t>(item->offset)];
            for (int k = 0; k < item->num_chars; ++k) {
                const int c = first + k;
                // A character alone is as wide as its logical extent, rounded up to whole pixels.
                if (first >= 0 && c < count)
                    widths[c] = units[k] <= 0 ? 0 : (units[k] + 1023) / 1024;
            }
        }
        pango_item_free(item);
    }
    pango_glyph_string_free(glyphs);
    g_list_free(items);
}

}  // namespace platform
