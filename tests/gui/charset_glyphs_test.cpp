// Texts drawn from the shaped glyphs of a small charset against the same texts laid out in full,
// pixel by pixel, and the fonts and texts it must leave to the full layout.
#include "app/charset_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/cairo_canvas.h"

namespace {

using platform::CairoCanvas;
using platform::CharsetGlyphs;

constexpr char kTimeChars[] = "0123456789 -";

_cairo* CairoOf(wxDC& dc) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    return gc ? static_cast<_cairo*>(gc->GetNativeContext()) : nullptr;
}

// Draws on a white bitmap either with the glyphs (prepared on that bitmap's context) or through
// the full layout; gives the pixels and whether the glyphs were ready and drew.
struct Drawn {
    wxImage image;
    bool prepared = false;
    bool drew = false;
};

Drawn DrawOn(const wxFont& font, const std::string& charset, const std::string& text, bool glyphs) {
    Drawn out;
    wxBitmap bmp(120, 40, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        _cairo* cr = CairoOf(dc);
        const wxColour ink(20, 40, 160);
        if (cr && glyphs) {
            CharsetGlyphs g;
            out.prepared = g.Prepare(cr, font, charset);
            out.drew = g.Draw(cr, text, 5, 3, ink);
        } else if (cr) {
            CairoCanvas(cr).DrawText(font, text, 5, 3, ink);
        }
    }
    out.image = bmp.ConvertToImage();
    return out;
}

int DifferingBytes(const wxImage& a, const wxImage& b) {
    const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 3;
    int differ = 0;
    for (size_t i = 0; i < n; ++i) differ += a.GetData()[i] != b.GetData()[i];
    return differ;
}

int InkedBytes(const wxImage& a) {
    const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 3;
    int inked = 0;
    for (size_t i = 0; i < n; ++i) inked += a.GetData()[i] != 255;
    return inked;
}

// Fonts of several families, weights, slants and sizes, fractional ones among them (whose
// advances are not whole pixels before pango rounds them), whose digits neither kern nor join.
std::vector<wxFont> TextFonts() {
    std::vector<wxFont> out{wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)};
    for (const char* face : {"Liberation Sans", "Liberation Mono", "DejaVu Sans", "DejaVu Serif"})
        for (double points : {7.0, 9.5, 10.0, 13.25, 20.0}) {
            out.push_back(wxFont(wxFontInfo(points).FaceName(face)));
            if (points == 10.0) {
                out.push_back(wxFont(wxFontInfo(points).FaceName(face).Bold()));
                out.push_back(wxFont(wxFontInfo(points).FaceName(face).Italic()));
            }
        }
    return out;
}

TEST(CharsetGlyphs, TextsHaveThePixelsOfTheirFullLayout) {
    const std::vector<std::string> texts = {"00 - 00", "59 - 59", "12 - 34", "07 - 18",
                                            "6",       "- -",     "  1 ",    ""};
    // The status bar's font comes first.
    int prepared = 0;
    for (const wxFont& font : TextFonts()) {
        const std::string name = font.GetNativeFontInfoUserDesc().utf8_string();
        for (const std::string& text : texts) {
            const Drawn mine = DrawOn(font, kTimeChars, text, true);
            const Drawn full = DrawOn(font, kTimeChars, text, false);
            if (!mine.prepared) {
                ADD_FAILURE() << name << ": not prepared";
                break;
            }
            if (&text == &texts.front()) ++prepared;
            EXPECT_TRUE(mine.drew) << name << " '" << text << "'";
            EXPECT_EQ(DifferingBytes(mine.image, full.image), 0) << name << " '" << text << "'";
            if (text.find_first_of("0123456789-") != std::string::npos) {
                EXPECT_GT(InkedBytes(full.image), 4) << name << " '" << text << "'";
            }
        }
    }
    EXPECT_EQ(prepared, static_cast<int>(TextFonts().size()));
}

TEST(CharsetGlyphs, LeavesToTheLayoutWhatItWouldDrawDifferently) {
    const wxFont sans(wxFontInfo(12).FaceName("Liberation Sans"));
    const wxFont serif(wxFontInfo(12).FaceName("Liberation Serif"));
    struct Case {
        const char* what;
        wxFont font;
        std::string charset;
    };
    const std::vector<Case> refused = {
        {"a kerning pair", sans, "AV"},
        {"a kerning pair among others", serif, "0123456789 -ToAV"},
        {"digits that kern (11)", serif, kTimeChars},
        {"an underlined font", wxFont(wxFontInfo(12).FaceName("Liberation Sans").Underlined()),
         kTimeChars},
        {"a struck-through font",
         wxFont(wxFontInfo(12).FaceName("Liberation Sans").Strikethrough()), kTimeChars},
        {"a character beyond ASCII", sans, "12\xC3\xA4"},
        {"no characters", sans, ""},
    };
    for (const Case& c : refused) {
        const Drawn d = DrawOn(c.font, c.charset, c.charset.substr(0, 1), true);
        EXPECT_FALSE(d.prepared) << c.what;
        EXPECT_FALSE(d.drew) << c.what;
        EXPECT_EQ(InkedBytes(d.image), 0) << c.what;
    }
    // A text with a character the charset lacks draws nothing, not a part of itself.
    for (const std::string text : {"12:34", "1a", "\xC3\xA4"}) {
        const Drawn d = DrawOn(sans, kTimeChars, text, true);
        EXPECT_TRUE(d.prepared);
        EXPECT_FALSE(d.drew) << text;
        EXPECT_EQ(InkedBytes(d.image), 0) << text;
    }
    // Without a context nothing is prepared or drawn.
    CharsetGlyphs g;
    EXPECT_FALSE(g.Prepare(nullptr, sans, kTimeChars));
    EXPECT_FALSE(g.Draw(nullptr, "12", 0, 0, *wxBLACK));
}

}  // namespace
