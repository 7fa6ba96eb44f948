// The painter on a wxDC: the view's GDI-style drawing calls carried out by wx, keeping the pixel
// rules of the Windows calls (lines without their end point, rectangles without their right and
// bottom edge). UI thread only.
#pragma once
#include <wx/bitmap.h>
#include <wx/dc.h>

#include "app/cairo_canvas.h"
#include "app/wx_font_service.h"
#include "view/painter.h"

namespace platform {

// A picture made by the wx half, with its mask when it has transparent pixels.
class WxPaintImage : public PaintImage {
public:
    explicit WxPaintImage(const wxBitmap& bitmap) : m_bitmap(bitmap) {}
    int Width() const override { return m_bitmap.GetWidth(); }
    int Height() const override { return m_bitmap.GetHeight(); }
    const wxBitmap& Bitmap() const { return m_bitmap; }
    // The picture repeated into a tile of at least minSide pixels each way (whole copies), made
    // once: a tiled background of a small picture then needs few draws per paint.
    const wxBitmap& PatternTile(int minSide) const;

private:
    wxBitmap m_bitmap;
    mutable wxBitmap m_pattern;  // UI thread
};

class WxPainter : public Painter {
public:
    // Neither is owned; both must outlive the painter. Text is measured and fonts are made by
    // the service, so that drawing and layout agree on the sizes.
    WxPainter(wxDC& dc, WxFontService& fonts);
    ~WxPainter() override;

    void SetPen(const PenDesc& pen) override;
    void SetBrush(const BrushDesc& brush) override;
    void SetFont(const FontDesc& font) override;
    void SetTextColour(ColorRef colour) override;
    void SetBkColour(ColorRef colour) override;
    void SetBkMode(BkMode mode) override;
    void SetTextAlign(TextAlign align) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(const QorRect& rect) override;
    void Ellipse(const QorRect& rect) override;
    void FillRect(const QorRect& rect, const BrushDesc& brush) override;
    void FrameRect(const QorRect& rect, const BrushDesc& brush) override;
    void InvertRect(const QorRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;
    void TextOutClipped(int x, int y, const QorRect& clip, std::string_view text) override;
    void DrawImage(const ImageHandle& image, int x, int y) override;
    void StretchImage(const ImageHandle& image, const QorRect& dest) override;
    void TileImage(const ImageHandle& image, const QorRect& area, QorPoint origin) override;
    void SetClip(const QorRect& rect) override;
    void ResetClip() override;
    QorRect GetClipBox() const override;

    static wxColour ToWxColour(ColorRef c);
    // How often a dib's pixels were turned into a toolkit bitmap (whole or stretched) since the
    // start: a repaint of an unchanged dib adds nothing. For tests.
    static unsigned long DibConversions();

private:
    // The toolkit picture of a dib picture at the dib's current change count, made once per
    // change; null for a picture that is no dib.
    std::shared_ptr<const WxPaintImage> DibBitmap(const ImageHandle& image);
    // A dib picture stretched over dest, drawn where dest meets the clip box.
    bool DrawDib(const ImageHandle& image, const QorRect& dest);
    void TileBitmap(const WxPaintImage& img, const QorRect& area, QorPoint origin);
    void FillSolid(const QorRect& rect, ColorRef colour);
    void ApplyPen();
    void ApplyBrush();

    wxDC& m_dc;
    WxFontService& m_fonts;
    CairoCanvas m_canvas;
    PenDesc m_pen = kBlackPen;
    BrushDesc m_brush = kWhiteBrush;
    FontDesc m_font;
    ColorRef m_textColour = 0;
    ColorRef m_bkColour = 0xFFFFFF;
    BkMode m_bkMode = BkMode::Opaque;
    TextAlign m_align = TextAlign::Top;
    QorPoint m_pos;
    bool m_emptyClip = false;
};

}  // namespace platform
