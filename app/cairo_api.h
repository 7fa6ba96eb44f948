// The few pango, cairo and gdk entry points the program calls itself, declared here: it links the
// libraries that wx draws with but does not need their development headers. Records are declared
// only as far as their leading fields, which pango has kept since its first release.
#pragma once

extern "C" {
// Opaque types, used through pointers that the libraries hand out. The tags are the libraries'
// own, so a typedef repeated by a toolkit header still names the same type.
typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _PangoLayoutIter PangoLayoutIter;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoAttribute PangoAttribute;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoFont PangoFont;
typedef struct _PangoContext PangoContext;
typedef struct _GdkWindow GdkWindow;

// Order and types of the fields must match pango's record. It is read through pointers from
// pango_itemize and must not be created or copied by value, because the real record goes on after
// the font.
struct PangoItemHead {
    // Offset and length count bytes of the UTF-8 text, num_chars counts characters: an item "aé"
    // has length 3 and num_chars 2.
    int offset;
    int length;
    int num_chars;
    // The analysis: the shaping and language engines, then the font the item is shaped in.
    void* shape_engine;
    void* lang_engine;
    PangoFont* font;
};
// These lie in an array, so the size has to match pango's as well as the order; attr keeps the
// elements the right distance apart.
struct PangoGlyphInfoHead {
    unsigned int glyph;
    // 1024 units make one pixel; 6656 is 6.5 pixels, which CharWidths would round up to 7.
    int width;  // the geometry, in pango units
    int x_offset;
    int y_offset;
    unsigned int attr;
};
// Both arrays have num_glyphs entries. Pango's record has private fields after these, so instances
// come from pango_glyph_string_new.
struct PangoGlyphStringHead {
    int num_glyphs;
    PangoGlyphInfoHead* glyphs;
    int* log_clusters;
};
// CharWidths fills one on the stack from an item and the glyphs just shaped for it; it owns
// neither.
struct PangoGlyphItemHead {
    PangoItemHead* item;
    PangoGlyphStringHead* glyphs;
};
struct GListHead {
    void* data;
    GListHead* next;
    GListHead* prev;
};
// Passed when the context rounds glyph positions, so that separately shaped text gets the same
// advances as a layout.
constexpr int kPangoShapeRoundPositions = 1;
struct cairo_glyph_t {
    unsigned long index;
    double x;
    double y;
};

PangoLayout* pango_cairo_create_layout(cairo_t* cr);
// Draws in the current source colour with the layout's top left corner at the current point, so
// both must be set first.
void pango_cairo_show_layout(cairo_t* cr, PangoLayout* layout);
cairo_scaled_font_t* pango_cairo_font_get_scaled_font(PangoFont* font);
void pango_layout_set_font_description(PangoLayout* layout, const PangoFontDescription* desc);
// The length is in bytes, so the text needs no terminating zero; the layout keeps its own copy.
void pango_layout_set_text(PangoLayout* layout, const char* text, int length);
void pango_layout_set_attributes(PangoLayout* layout, PangoAttrList* attrs);
int pango_layout_get_baseline(PangoLayout* layout);
PangoLayoutIter* pango_layout_get_iter(PangoLayout* layout);
void pango_layout_iter_free(PangoLayoutIter* iter);
// Returns null at the end of a line, so a loop over the runs has to test for it.
PangoGlyphItemHead* pango_layout_iter_get_run_readonly(PangoLayoutIter* iter);
int pango_layout_iter_next_run(PangoLayoutIter* iter);
// Takes the whole text that the item's offset refers to, not the item's part; logical_widths needs
// room for num_chars entries.
void pango_glyph_item_get_logical_widths(PangoGlyphItemHead* glyph_item, const char* text,
                                         int* logical_widths);
PangoAttrList* pango_attr_list_new(void);
// The list takes over the attribute, so the caller releases just the list.
void pango_attr_list_insert(PangoAttrList* list, PangoAttribute* attr);
void pango_attr_list_unref(PangoAttrList* list);
PangoAttribute* pango_attr_font_features_new(const char* features);
PangoAttribute* pango_attr_font_desc_new(const PangoFontDescription* desc);
int pango_context_get_round_glyph_positions(PangoContext* context);
// Of PangoItemHead, each with its font; the analysis starts at the item's shape_engine.
GListHead* pango_itemize(PangoContext* context, const char* text, int start_index, int length,
                         PangoAttrList* attrs, void* cached_iter);
PangoGlyphStringHead* pango_glyph_string_new(void);
void pango_glyph_string_free(PangoGlyphStringHead* string);
// Takes the item's own part and the whole paragraph for context. The glyph string is refilled by
// each call, so one can serve many items.
void pango_shape_with_flags(const char* item_text, int item_length, const char* paragraph_text,
                            int paragraph_length, const void* analysis,
                            PangoGlyphStringHead* glyphs, int flags);
void pango_item_free(PangoItemHead* item);
// Frees the list's nodes but not their data; the items need pango_item_free first.
void g_list_free(GListHead* list);
void g_object_unref(void* object);
PangoFontDescription* pango_font_description_copy(const PangoFontDescription* desc);
void pango_font_description_free(PangoFontDescription* desc);
int pango_font_description_equal(const PangoFontDescription* a, const PangoFontDescription* b);
// Descriptions that compare equal have equal hashes, which lets the two functions serve as the key
// of a hash map.
unsigned int pango_font_description_hash(const PangoFontDescription* desc);
typedef struct _cairo_font_options cairo_font_options_t;
typedef struct _cairo_surface cairo_surface_t;
// Cairo writes into this record, so the order matters: x becomes xx*x + xy*y + x0, y becomes yx*x
// + yy*y + y0. Scaling by 2 and moving by (10, 5) takes (3, 4) to (16, 13).
struct cairo_matrix_t {
    double xx, yx, xy, yy, x0, y0;
};
PangoContext* pango_cairo_create_context(cairo_t* cr);
void pango_cairo_update_context(cairo_t* cr, PangoContext* context);
PangoLayout* pango_layout_new(PangoContext* context);
// The surface still belongs to the context and must not be destroyed by the caller.
cairo_surface_t* cairo_get_target(cairo_t* cr);
void cairo_get_matrix(cairo_t* cr, cairo_matrix_t* matrix);
void cairo_get_font_options(cairo_t* cr, cairo_font_options_t* options);
void cairo_surface_get_font_options(cairo_surface_t* surface, cairo_font_options_t* options);
cairo_font_options_t* cairo_font_options_create(void);
void cairo_font_options_destroy(cairo_font_options_t* options);
int cairo_font_options_equal(const cairo_font_options_t* a, const cairo_font_options_t* b);

cairo_t* gdk_cairo_create(GdkWindow* window);
GdkWindow* gdk_get_default_root_window(void);
cairo_surface_t* gdk_window_create_similar_surface(GdkWindow* window, int content, int width,
                                                   int height);
void cairo_surface_destroy(cairo_surface_t* surface);
void cairo_set_font_options(cairo_t* cr, const cairo_font_options_t* options);
// Settings made in other win over those in options, so the options with precedence are merged
// last.
void cairo_font_options_merge(cairo_font_options_t* options, const cairo_font_options_t* other);
void cairo_destroy(cairo_t* cr);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha);
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height);
void cairo_clip(cairo_t* cr);
// Uses up the current path, as cairo_clip does, so the next fill needs a new rectangle.
void cairo_fill(cairo_t* cr);
void cairo_set_scaled_font(cairo_t* cr, const cairo_scaled_font_t* scaled_font);
void cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int num_glyphs);
// Adds a reference that must be matched by cairo_scaled_font_destroy.
cairo_scaled_font_t* cairo_scaled_font_reference(cairo_scaled_font_t* scaled_font);
void cairo_scaled_font_destroy(cairo_scaled_font_t* scaled_font);
}
