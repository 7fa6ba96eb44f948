/*
 * Shapes a small set of characters once and later draws texts made of them straight from the
 * stored glyphs. Prepare lays out a probe text with pango and fills a table indexed by character
 * code, but only if each glyph turns out independent of its neighbours. Draw reads that table, the
 * scaled font and the baseline, so it needs a Prepare that succeeded. Each Prepare starts by
 * dropping the earlier result, so a failed one leaves nothing to draw with.
 */
#include "app/charset_glyphs.h"

#include <string>

#include <wx/fontutil.h>

#include "app/cairo_api.h"

namespace platform {

namespace {

// Pango counts in 1/1024 of a pixel: a baseline of 12800 units lies 12.5 pixels below the top.
constexpr int kPangoScale = 1024;
constexpr unsigned int kGlyphEmpty = 0x0FFFFFFF;
constexpr unsigned int kGlyphUnknownFlag = 0x10000000;
// The size of Draw's glyph array on the stack; a longer text is refused, not cut.
constexpr size_t kMaxText = 64;

}  // namespace

CharsetGlyphs::~CharsetGlyphs() {
    Reset();
}

void CharsetGlyphs::Reset() {
    if (m_font) cairo_scaled_font_destroy(m_font);
    m_font = nullptr;
    m_glyphs = {};
    m_baseline = 0;
}

bool CharsetGlyphs::Prepare(_cairo* cr, const wxFont& font, std::string_view charset) {
    Reset();
    if (!cr || !font.IsOk() || charset.empty()) return false;
    // ASCII takes one byte per character in UTF-8, so a byte's position in the probe is also its
    // glyph's, and its code fits the table of 128.
    for (char c : charset)
        if (static_cast<unsigned char>(c) >= 128 || c == '\0') return false;
    // Every character after every other: a pair that kerns or joins shows as a glyph unlike the
    // same character elsewhere in the probe.
    std::string probe;
    // The charset "01" gives the probe "00011011", which holds the pairs 00, 01, 10 and 11.
    for (char a : charset)
        for (char b : charset) {
            probe += a;
            probe += b;
        }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
    bool ok = !font.GTKSetPangoAttrs(layout);
    pango_layout_set_text(layout, probe.data(), static_cast<int>(probe.size()));
    std::array<Glyph, 128> glyphs{};
    PangoFont* runFont = nullptr;
    int runs = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoGlyphItemHead* run = pango_layout_iter_get_run_readonly(iter);
        if (!run) continue;
        ++runs;
        const PangoGlyphStringHead* string = run->glyphs;
        // A second run or a differing glyph count means a fallback font, a ligature or a split
        // character, and one font with one glyph per byte would no longer describe the text.
        if (runs > 1 || run->item->offset != 0 ||
            run->item->length != static_cast<int>(probe.size()) ||
            string->num_glyphs != static_cast<int>(probe.size())) {
            ok = false;
            break;
        }
        runFont = run->item->font;
        for (int i = 0; i < string->num_glyphs && ok; ++i) {
            const PangoGlyphInfoHead& info = string->glyphs[i];
            if (string->log_clusters[i] != i || (info.glyph & kGlyphUnknownFlag) != 0) {
                ok = false;
                break;
            }
            Glyph& g = glyphs[static_cast<unsigned char>(probe[static_cast<size_t>(i)])];
            const Glyph seen{true, info.glyph, info.width, info.x_offset, info.y_offset};
            if (!g.known) {
                g = seen;
            } else if (g.index != seen.index || g.width != seen.width ||
                       g.xOffset != seen.xOffset || g.yOffset != seen.yOffset) {
                ok = false;
            }
        }
    } while (ok && pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    cairo_scaled_font_t* scaled =
        ok && runs == 1 && runFont ? pango_cairo_font_get_scaled_font(runFont) : nullptr;
    if (scaled) {
        // The scaled font belongs to the pango font, so a reference of our own keeps it for Draw
        // after the layout is released.
        m_font = cairo_scaled_font_reference(scaled);
        m_glyphs = glyphs;
        m_baseline = pango_layout_get_baseline(layout);
    }
    g_object_unref(layout);
    return m_font != nullptr;
}

bool CharsetGlyphs::Draw(_cairo* cr, std::string_view text, int x, int y,
                         const wxColour& colour) const {
    if (!m_font || !cr || text.size() > kMaxText) return false;
    // The places pango's cairo renderer gives the glyphs of one run: the pen moves by each
    // glyph's width from the line's start, the baseline lies the line's ascent below its top.
    cairo_glyph_t glyphs[kMaxText];
    int count = 0;
    int pen = 0;
    const double baseY = y + static_cast<double>(m_baseline) / kPangoScale;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The whole text is checked before anything is drawn, so a refusal leaves the context as
        // it was.
        if (u >= m_glyphs.size() || !m_glyphs[u].known) return false;
        const Glyph& g = m_glyphs[u];
        if (g.index != kGlyphEmpty) {
            glyphs[count].index = g.index;
            glyphs[count].x = x + static_cast<double>(pen + g.xOffset) / kPangoScale;
            glyphs[count].y =
                g.yOffset == 0 ? baseY : baseY + static_cast<double>(g.yOffset) / kPangoScale;
            ++count;
        }
        pen += g.width;
    }
    cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                          colour.Alpha() / 255.0);
    cairo_set_scaled_font(cr, m_font);
    cairo_show_glyphs(cr, glyphs, count);
    return true;
}

}  // namespace platform
