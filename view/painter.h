// The drawing surface of the view, with the semantics of the Windows GDI calls the view was
// written against: a line leaves out its end point, a rectangle holds its left and top edge but not
// its right and bottom edge, text is placed by the top or the bottom of its cell. The engine draws
// only through this interface; the wx half draws on a wxDC, the tests record the calls.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "view/font_service.h"
#include "view/qor_rect.h"

// A Windows colour reference: 0x00BBGGRR.
using ColorRef = std::uint32_t;
constexpr ColorRef QorRgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned ColorRed(ColorRef c) {
    return c & 0xFF;
}
constexpr unsigned ColorGreen(ColorRef c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned ColorBlue(ColorRef c) {
    return (c >> 16) & 0xFF;
}

enum class PenStyle { Solid, Dash, Dot, Null };
struct PenDesc {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef colour = 0;
    bool operator==(const PenDesc&) const = default;
};

enum class BrushStyle { Solid, Null };
struct BrushDesc {
    BrushStyle style = BrushStyle::Solid;
    ColorRef colour = 0xFFFFFF;
    bool operator==(const BrushDesc&) const = default;
};

// The stock objects the view uses.
constexpr PenDesc kBlackPen{PenStyle::Solid, 1, 0};
constexpr PenDesc kWhitePen{PenStyle::Solid, 1, 0xFFFFFF};
constexpr PenDesc kNullPen{PenStyle::Null, 0, 0};
constexpr BrushDesc kWhiteBrush{BrushStyle::Solid, 0xFFFFFF};
constexpr BrushDesc kLightGrayBrush{BrushStyle::Solid, 0xC0C0C0};
constexpr BrushDesc kGrayBrush{BrushStyle::Solid, 0x808080};
constexpr BrushDesc kDarkGrayBrush{BrushStyle::Solid, 0x404040};
constexpr BrushDesc kBlackBrush{BrushStyle::Solid, 0};
constexpr BrushDesc kNullBrush{BrushStyle::Null, 0};

enum class BkMode { Transparent, Opaque };
// Where the y of TextOut lies: at the top of the text cell or at its bottom.
enum class TextAlign { Top, Bottom };

// A picture the painter can draw. Opaque to the engine: the platform half makes them (the wx
// painter draws the ones the wx half made and ignores others).
class PaintImage {
public:
    virtual ~PaintImage() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};
using ImageHandle = std::shared_ptr<const PaintImage>;

class Painter {
public:
    virtual ~Painter() = default;

    // Drawing state, kept until changed (as objects selected into a device context).
    virtual void SetPen(const PenDesc& pen) = 0;
    virtual void SetBrush(const BrushDesc& brush) = 0;
    virtual void SetFont(const FontDesc& font) = 0;
    virtual void SetTextColour(ColorRef colour) = 0;
    virtual void SetBkColour(ColorRef colour) = 0;
    virtual void SetBkMode(BkMode mode) = 0;
    virtual void SetTextAlign(TextAlign align) = 0;

    // Lines with the current pen from the current position; the end point is not drawn and
    // becomes the current position.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Outline with the current pen, inside with the current brush.
    virtual void Rectangle(const QorRect& rect) = 0;
    virtual void Ellipse(const QorRect& rect) = 0;
    // Fill without outline; a one-pixel frame drawn with a brush; inversion of every pixel.
    virtual void FillRect(const QorRect& rect, const BrushDesc& brush) = 0;
    virtual void FrameRect(const QorRect& rect, const BrushDesc& brush) = 0;
    virtual void InvertRect(const QorRect& rect) = 0;
    // Windows-1252 text in the current font and text colour, with the current background mode;
    // y is the top or the bottom of the cell as the text alignment says.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // The same, cut to a rectangle (the clip region is left alone).
    virtual void TextOutClipped(int x, int y, const QorRect& clip, std::string_view text) = 0;
    // A picture at its own size, or stretched over a rectangle. Masked pixels stay untouched.
    virtual void DrawImage(const ImageHandle& image, int x, int y) = 0;
    virtual void StretchImage(const ImageHandle& image, const QorRect& dest) = 0;
    // The picture repeated over the area as a pattern brush would: copies at origin + (i * width,
    // j * height) for every i and j, drawn where they meet the area. This fallback draws each
    // copy whole; painters that can fill with a pattern do it in one step.
    virtual void TileImage(const ImageHandle& image, const QorRect& area, QorPoint origin) {
        if (!image || area.IsEmpty()) return;
        const int w = image->Width();
        const int h = image->Height();
        if (w <= 0 || h <= 0) return;
        // The first copy at or before the area's left and top edge.
        auto firstAt = [](int edge, int start, int size) {
            int d = (edge - start) % size;
            if (d < 0) d += size;
            return edge - d;
        };
        for (int y = firstAt(area.top, origin.y, h); y < area.bottom; y += h)
            for (int x = firstAt(area.left, origin.x, w); x < area.right; x += w)
                DrawImage(image, x, y);
    }

    // Drawing is limited to the clip rectangle until ResetClip.
    virtual void SetClip(const QorRect& rect) = 0;
    virtual void ResetClip() = 0;
    // The area that needs painting, in the painter's coordinates.
    virtual QorRect GetClipBox() const = 0;
};
