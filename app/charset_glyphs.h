// Texts made of a few characters only, such as the elapsed time that an idle program draws once a
// second. The characters are shaped once; each text is then drawn as the glyphs pango would place
// for it, without a layout, an itemization, a shaping or a font lookup of its own. An idle tick
// pays for little more than the drawing itself, and touches few of the toolkit's libraries.
#pragma once

#include <array>
#include <string_view>

#include <wx/colour.h>
#include <wx/font.h>

struct _cairo;
struct _cairo_scaled_font;

namespace platform {

class CharsetGlyphs {
public:
    CharsetGlyphs() = default;
    ~CharsetGlyphs();
    CharsetGlyphs(const CharsetGlyphs&) = delete;
    CharsetGlyphs& operator=(const CharsetGlyphs&) = delete;

    // Shapes the characters of the charset (ASCII) in the font, as text drawn on cr would be.
    // Gives false, and leaves the glyphs unusable, when a character does not come out as one glyph
    // of one font that is the same whatever its neighbours (kerning, ligatures, a fallback font)
    // or the font draws lines of its own (underline): such texts are for the toolkit to draw.
    bool Prepare(_cairo* cr, const wxFont& font, std::string_view charset);
    bool IsReady() const { return m_font != nullptr; }

    // Draws the text with the top left corner of its line at (x, y), as DrawText places it, in
    // the colour. Draws nothing and gives false when not ready or when a character of the text
    // is not in the charset.
    bool Draw(_cairo* cr, std::string_view text, int x, int y, const wxColour& colour) const;

private:
    struct Glyph {
        bool known = false;
        unsigned int index = 0;
        int width = 0;  // pango units, as are the offsets
        int xOffset = 0;
        int yOffset = 0;
    };

    void Reset();

    std::array<Glyph, 128> m_glyphs{};
    _cairo_scaled_font* m_font = nullptr;
    int m_baseline = 0;  // pango units below the top of the line
};

}  // namespace platform
