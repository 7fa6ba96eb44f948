// The wx painter. Axis-parallel solid lines and all frames are drawn as filled rectangles, so that
// their pixels are exactly those of the Windows calls whatever the toolkit's line rasteriser does.
#include "app/wx_painter.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <list>
#include <unordered_map>

#include "platform/codepage.h"
#include "view/dib_image.h"

namespace platform {

namespace {

// An enum value outside the listed cases also ends at the shared return and draws solid.
wxPenStyle ToWxPenStyle(PenStyle s) {
    switch (s) {
        case PenStyle::Dash:
            return wxPENSTYLE_SHORT_DASH;
        case PenStyle::Dot:
            return wxPENSTYLE_DOT;
        case PenStyle::Null:
            return wxPENSTYLE_TRANSPARENT;
        case PenStyle::Solid:
            break;
    }
    return wxPENSTYLE_SOLID;
}

// Turns unpacked pixels into a toolkit bitmap. An empty picture gives an invalid bitmap, so
// callers test IsOk before drawing. The image is allocated without clearing, so the colour data
// has to fill it exactly: three bytes per pixel, no row padding.
wxBitmap ToWxBitmap(const DibRgb& rgb) {
    if (rgb.width <= 0 || rgb.height <= 0) return wxBitmap();
    wxImage img(rgb.width, rgb.height, false);
    std::copy(rgb.rgb.begin(), rgb.rgb.end(), img.GetData());
    if (!rgb.alpha.empty()) {
        // InitAlpha has to come first, as an image without an alpha channel has no buffer for
        // GetAlpha to return.
        img.InitAlpha();
        std::copy(rgb.alpha.begin(), rgb.alpha.end(), img.GetAlpha());
    }
    return wxBitmap(img);
}

// What the painters of the user-interface thread made of a dib: its pixels at one change count,
// the whole picture, and the last stretched part. Keyed by the dib; an entry whose dib has gone
// is dropped at the next look-up, and the cache keeps only the pictures drawn last.
struct DibCacheEntry {
    // Weak, so that the cache never keeps a dib alive. Find compares the locked pointer, so a new
    // dib at a reused address is not mistaken for the old one.
    std::weak_ptr<const CQorDib> dib;
    std::uint64_t stamp = 0;
    bool useMask = true;
    DibRgb pixels;  // kept only while stretching needs them
    std::shared_ptr<const WxPaintImage> whole;
    // The stretched bitmap is valid only for this pair: the full target rectangle and the visible
    // piece of it.
    QorRect stretchDest;
    QorRect stretchPart;
    wxBitmap stretched;
};

constexpr std::size_t kDibCacheEntries = 64;
// What the cache may hold in all: past it the pictures drawn longest ago are made again when
// they are drawn next.
constexpr std::size_t kDibCacheBytes = std::size_t{64} << 20;

// An estimate at four bytes per pixel, whatever the real depth: 100 x 50 counts as 20000. The cast
// comes first so that the product is not computed in int.
std::size_t BitmapBytes(const wxBitmap& b) {
    return b.IsOk() ? static_cast<std::size_t>(b.GetWidth()) * b.GetHeight() * 4 : 0;
}

std::size_t EntryBytes(const DibCacheEntry& e) {
    return e.pixels.rgb.size() + e.pixels.alpha.size() + BitmapBytes(e.stretched) +
           (e.whole ? BitmapBytes(e.whole->Bitmap()) : 0);
}

struct DibCache {
    std::list<DibCacheEntry> entries;  // the one used last first
    unsigned long conversions = 0;

    // Looks the dib up in a linear walk and moves it to the front, or adds an empty entry there.
    // The same dib with and without its mask has two entries. The walk stops at a match, so
    // expired entries behind it stay until a later search passes them. The reference holds until
    // the entry is erased, as list nodes do not move.
    DibCacheEntry& Find(const std::shared_ptr<const CQorDib>& dib, bool useMask) {
        for (auto it = entries.begin(); it != entries.end();) {
            std::shared_ptr<const CQorDib> held = it->dib.lock();
            if (!held) {
                it = entries.erase(it);
                continue;
            }
            if (held == dib && it->useMask == useMask) {
                // Splicing relinks the node without copying its bitmaps.
                entries.splice(entries.begin(), entries, it);
                return entries.front();
            }
            ++it;
        }
        entries.push_front(DibCacheEntry{});
        entries.front().dib = dib;
        entries.front().useMask = useMask;
        // A stamp no ordinary change count reaches, so FreshEntry treats the new entry as out of
        // date.
        entries.front().stamp = ~std::uint64_t{0};
        while (entries.size() > kDibCacheEntries) entries.pop_back();
        return entries.front();
    }

    // Drops the entries used longest ago while the cache holds more than its bytes; the entry
    // in use (the first) stays whatever its size.
    void Trim() {
        std::size_t total = 0;
        for (const DibCacheEntry& e : entries) total += EntryBytes(e);
        // The limit is 67108864 bytes. One 4096 x 4096 bitmap counts as exactly that and may stay
        // beside nothing else; any further entry with content pushes out the last one. The size
        // test keeps the caller's entry, which Find has just put first.
        while (total > kDibCacheBytes && entries.size() > 1) {
            total -= EntryBytes(entries.back());
            entries.pop_back();
        }
    }
};

DibCache& TheDibCache() {
    static DibCache cache;  // user-interface thread only
    return cache;
}

// The entry of the dib brought up to the dib's change count.
DibCacheEntry& FreshEntry(const CDibPaintImage& image) {
    DibCacheEntry& e = TheDibCache().Find(image.Dib(), image.UsesMask());
    const std::uint64_t stamp = image.Dib()->ChangeCount();
    // A changed dib only has its results thrown away here. The callers then remake just what they
    // need, the whole picture or a stretched part. The stretch rectangles may stay, because an
    // invalid bitmap forces a new stretch anyway.
    if (e.stamp != stamp) {
        e.stamp = stamp;
        e.pixels = DibRgb{};
        e.whole.reset();
        e.stretched = wxBitmap();
    }
    return e;
}

}  // namespace

// Counts whole pictures and stretched parts alike; a draw served from the cache adds nothing.
unsigned long WxPainter::DibConversions() {
    return TheDibCache().conversions;
}

// Gives null for an image that is not a dib, which TileImage uses to go on to plain bitmaps. The
// shared pointer keeps the picture usable even after the cache drops its entry.
std::shared_ptr<const WxPaintImage> WxPainter::DibBitmap(const ImageHandle& image) {
    const auto* d = dynamic_cast<const CDibPaintImage*>(image.get());
    if (!d || !d->Dib()) return nullptr;
    DibCacheEntry& e = FreshEntry(*d);
    if (!e.whole) {
        ++TheDibCache().conversions;
        e.whole = std::make_shared<WxPaintImage>(ToWxBitmap(d->Dib()->ToRgb(d->UsesMask())));
        // Trimming follows the store so that the new bitmap is counted. The entry is at the front
        // and survives, so e is still valid below.
        TheDibCache().Trim();
    }
    return e.whole;
}

// The result says whether the image was a dib, not whether something was drawn: an empty or fully
// clipped target still gives true, so that callers do not try the image again as a plain bitmap.
bool WxPainter::DrawDib(const ImageHandle& image, const QorRect& dest) {
    const auto* d = dynamic_cast<const CDibPaintImage*>(image.get());
    if (!d || !d->Dib()) return false;
    if (dest.IsEmpty()) return true;
    const int w = d->Dib()->Width();
    const int h = d->Dib()->Height();
    // At its natural size the whole picture is converted once and serves every position and clip.
    if (dest.Width() == w && dest.Height() == h) {
        std::shared_ptr<const WxPaintImage> whole = DibBitmap(image);
        if (whole && whole->Bitmap().IsOk())
            m_dc.DrawBitmap(whole->Bitmap(), dest.left, dest.top, whole->Bitmap().HasAlpha());
        return true;
    }
    // Only the visible part of a stretched picture is made, nearest-neighbour.
    const QorRect part = dest.Intersect(GetClipBox());
    if (part.IsEmpty()) return true;
    DibCacheEntry& e = FreshEntry(*d);
    // A moved target or a different clip makes a new stretch, even at the same scale.
    if (!e.stretched.IsOk() || !(e.stretchDest == dest) || !(e.stretchPart == part)) {
        // The unpacked pixels stay in the entry, so the next stretch of an unchanged dib skips
        // ToRgb. FreshEntry empties them when the dib changes.
        if (e.pixels.width == 0) e.pixels = d->Dib()->ToRgb(d->UsesMask());
        ++TheDibCache().conversions;
        e.stretched = ToWxBitmap(StretchDibPixels(e.pixels, dest, part));
        e.stretchDest = dest;
        e.stretchPart = part;
        TheDibCache().Trim();
    }
    if (e.stretched.IsOk())
        m_dc.DrawBitmap(e.stretched, part.left, part.top, e.stretched.HasAlpha());
    return true;
}

wxColour WxPainter::ToWxColour(ColorRef c) {
    return wxColour(static_cast<unsigned char>(ColorRed(c)),
                    static_cast<unsigned char>(ColorGreen(c)),
                    static_cast<unsigned char>(ColorBlue(c)));
}

// Brings the context in line with the default pen and brush members before the first drawing call.
WxPainter::WxPainter(wxDC& dc, WxFontService& fonts) : m_dc(dc), m_fonts(fonts), m_canvas(dc) {
    ApplyPen();
    ApplyBrush();
}

// Setting the null objects takes the painter's pen, brush and font out of the context, which
// outlives the painter.
WxPainter::~WxPainter() {
    m_dc.SetPen(wxNullPen);
    m_dc.SetBrush(wxNullBrush);
    m_dc.SetFont(wxNullFont);
}

// Also called to put the current pen back after a method has set another one on the context. A
// width of 0 draws one pixel wide.
void WxPainter::ApplyPen() {
    if (m_pen.style == PenStyle::Null) {
        m_dc.SetPen(*wxTRANSPARENT_PEN);
        return;
    }
    m_dc.SetPen(
        wxPen(ToWxColour(m_pen.colour), std::max(1, m_pen.width), ToWxPenStyle(m_pen.style)));
}

void WxPainter::ApplyBrush() {
    if (m_brush.style == BrushStyle::Null) {
        m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
        return;
    }
    m_dc.SetBrush(wxBrush(ToWxColour(m_brush.colour)));
}

void WxPainter::SetPen(const PenDesc& pen) {
    m_pen = pen;
    ApplyPen();
}

void WxPainter::SetBrush(const BrushDesc& brush) {
    m_brush = brush;
    ApplyBrush();
}

void WxPainter::SetFont(const FontDesc& font) {
    // TextOut reads this member for both metrics and drawing, so it is stored even when the
    // context's own font is left alone.
    m_font = font;
    // The canvas takes the font with each text; only wx's own drawing needs it set.
    if (!m_canvas.IsOk()) m_dc.SetFont(m_fonts.GetWxFont(font));
}

void WxPainter::SetTextColour(ColorRef colour) {
    m_textColour = colour;
}
void WxPainter::SetBkColour(ColorRef colour) {
    m_bkColour = colour;
}
void WxPainter::SetBkMode(BkMode mode) {
    m_bkMode = mode;
}
void WxPainter::SetTextAlign(TextAlign align) {
    m_align = align;
}

// Lines, frames and text backgrounds all end here. Right and bottom are exclusive, and an empty
// rectangle draws nothing, so callers may pass insets that have collapsed.
void WxPainter::FillSolid(const QorRect& r, ColorRef colour) {
    if (r.IsEmpty()) return;
    if (m_canvas.IsOk()) {
        m_canvas.Fill(r.left, r.top, r.Width(), r.Height(), ToWxColour(colour));
        return;
    }
    // With a visible pen, DrawRectangle would add an outline in the pen's colour. The current pen
    // and brush are put back afterwards because Ellipse and slanted lines rely on them.
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(ToWxColour(colour)));
    m_dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
    ApplyPen();
    ApplyBrush();
}

void WxPainter::MoveTo(int x, int y) {
    m_pos = {x, y};
}

void WxPainter::LineTo(int x, int y) {
    const QorPoint from = m_pos;
    // The position moves before the early return, so a null pen still advances it for the next
    // line.
    m_pos = {x, y};
    if (m_pen.style == PenStyle::Null || (from.x == x && from.y == y)) return;
    const int w = std::max(1, m_pen.width);
    // A width of 3 at y = 10 covers rows 9 to 11; a width of 2 covers rows 9 and 10, the extra row
    // lying above the line (for vertical lines, to the left).
    const int off = w / 2;
    if (m_pen.style == PenStyle::Solid && (from.y == y || from.x == x)) {
        QorRect r;
        // Going left from x = 10 to 4 gives left 5 and right 11: pixels 5 to 10 are filled and the
        // end pixel 4 is left out. Going right from 4 to 10 fills 4 to 9.
        if (from.y == y) {
            // From the start point up to, not including, the end point, in either direction.
            r.left = x > from.x ? from.x : x + 1;
            r.right = x > from.x ? x : from.x + 1;
            r.top = y - off;
            r.bottom = r.top + w;
        } else {
            r.top = y > from.y ? from.y : y + 1;
            r.bottom = y > from.y ? y : from.y + 1;
            r.left = x - off;
            r.right = r.left + w;
        }
        FillSolid(r, m_pen.colour);
        return;
    }
    // Slanted, dashed and dotted lines use the pen that ApplyPen left on the context.
    m_dc.DrawLine(from.x, from.y, x, y);
}

void WxPainter::Rectangle(const QorRect& r) {
    if (m_pen.style == PenStyle::Null) {
        // Without a pen, Windows fills one pixel less in each direction.
        if (m_brush.style != BrushStyle::Null)
            FillSolid(QorRect{r.left, r.top, r.right - 1, r.bottom - 1}, m_brush.colour);
        return;
    }
    if (r.IsEmpty()) return;
    // The interior is inset by the full pen width, so a 10 x 8 rectangle with a pen of 2 fills 6 x
    // 4. If the pen is too thick for an interior, the inset rectangle is empty and is skipped.
    const int w = std::max(1, m_pen.width);
    if (m_brush.style != BrushStyle::Null)
        FillSolid(QorRect{r.left + w, r.top + w, r.right - w, r.bottom - w}, m_brush.colour);
    if (m_pen.style == PenStyle::Solid) {
        // The top and bottom bars take the full width and the sides fit between them. The min and
        // max keep a thick pen inside the rectangle: with top 0, bottom 3 and a pen of 5, both
        // bars become rows 0 to 2 and the sides vanish.
        FillSolid(QorRect{r.left, r.top, r.right, std::min(r.bottom, r.top + w)}, m_pen.colour);
        FillSolid(QorRect{r.left, std::max(r.top, r.bottom - w), r.right, r.bottom}, m_pen.colour);
        FillSolid(QorRect{r.left, r.top + w, std::min(r.right, r.left + w), r.bottom - w},
                  m_pen.colour);
        FillSolid(QorRect{std::max(r.left, r.right - w), r.top + w, r.right, r.bottom - w},
                  m_pen.colour);
    } else {
        // The interior is already filled, so the toolkit draws only the outline; ApplyBrush then
        // restores the brush.
        m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
        m_dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
        ApplyBrush();
    }
}

void WxPainter::Ellipse(const QorRect& r) {
    if (r.IsEmpty()) return;
    m_dc.DrawEllipse(r.left, r.top, r.Width(), r.Height());
}

void WxPainter::FillRect(const QorRect& r, const BrushDesc& brush) {
    if (brush.style == BrushStyle::Null) return;
    FillSolid(r, brush.colour);
}

// The frame is one pixel wide, lies inside the rectangle and uses the given brush, not the current
// pen. The side bars leave out the corners, which the top and bottom bars cover.
void WxPainter::FrameRect(const QorRect& r, const BrushDesc& brush) {
    if (brush.style == BrushStyle::Null || r.IsEmpty()) return;
    FillSolid(QorRect{r.left, r.top, r.right, r.top + 1}, brush.colour);
    FillSolid(QorRect{r.left, r.bottom - 1, r.right, r.bottom}, brush.colour);
    FillSolid(QorRect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush.colour);
    FillSolid(QorRect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush.colour);
}

void WxPainter::InvertRect(const QorRect& rect) {
    // Clipping first limits the read-back bitmap to the visible pixels.
    QorRect a = rect.Intersect(GetClipBox());
    if (a.IsEmpty()) return;
    // Cairo-backed contexts (memory and window paint contexts alike on GTK 3) have no inverting
    // raster operation: wxINVERT there draws nothing at all. So the pixels are read back from
    // whatever context this is, inverted and drawn again; only a context that cannot be read
    // (a printer's) is left to the toolkit's logical function.
    wxBitmap tmp(a.Width(), a.Height(), 24);
    bool copied = false;
    {
        // The inner scope ends the memory context, and so releases the bitmap, before it is
        // converted to an image.
        wxMemoryDC t(tmp);
        copied = t.Blit(0, 0, a.Width(), a.Height(), &m_dc, a.left, a.top);
    }
    if (copied) {
        wxImage img = tmp.ConvertToImage();
        unsigned char* d = img.GetData();
        const long n = static_cast<long>(a.Width()) * a.Height() * 3;
        // Each colour byte is mirrored, 200 becoming 55, so inverting the same area twice restores
        // it.
        for (long i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(255 - d[i]);
        m_dc.DrawBitmap(wxBitmap(img), a.left, a.top, false);
        return;
    }
    m_dc.SetLogicalFunction(wxINVERT);
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(*wxBLACK_BRUSH);
    m_dc.DrawRectangle(a.left, a.top, a.Width(), a.Height());
    // Without the return to wxCOPY, later drawing on this context would go on inverting.
    m_dc.SetLogicalFunction(wxCOPY);
    ApplyPen();
    ApplyBrush();
}

void WxPainter::TextOut(int x, int y, std::string_view text) {
    if (text.empty()) return;
    std::shared_ptr<const FontMetrics> metrics = m_fonts.GetMetrics(m_font);
    // With bottom alignment y is the lower edge of the text: y = 100 and a height of 16 put the
    // top at 84.
    const int top = m_align == TextAlign::Bottom ? y - metrics->height : y;
    // The background box is painted here from the font service's width and height, before the text
    // so as not to cover it. The direct path below then sets a transparent background mode, so the
    // toolkit adds no box of its own.
    if (m_bkMode == BkMode::Opaque) {
        const int width = TextWidth(*metrics, text);
        FillSolid(QorRect{x, top, x + width, top + metrics->height}, m_bkColour);
    }
    if (m_canvas.IsOk()) {
        // Symbol font codes must go through DisplayText to become the matching shapes; read as
        // Windows-1252 they would come out as letters.
        const std::string utf8 =
            WxFontService::IsSymbolFont(m_font)
                ? std::string(WxFontService::DisplayText(m_font, text).utf8_str())
                : Cp1252ToUtf8(text);
        m_canvas.DrawText(m_fonts.GetWxFont(m_font), utf8, x, top, ToWxColour(m_textColour));
        return;
    }
    m_dc.SetFont(m_fonts.GetWxFont(m_font));
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc.SetTextForeground(ToWxColour(m_textColour));
    m_dc.DrawText(WxFontService::DisplayText(m_font, text), x, top);
}

void WxPainter::TextOutClipped(int x, int y, const QorRect& clip, std::string_view text) {
    if (clip.IsEmpty()) return;
    // The clip holds until clipper leaves scope, so it covers the whole TextOut call, including an
    // opaque background.
    wxDCClipper clipper(m_dc, clip.left, clip.top, clip.Width(), clip.Height());
    TextOut(x, y, text);
}

void WxPainter::DrawImage(const ImageHandle& image, int x, int y) {
    // The target has the image's own size, which leads DrawDib to its unscaled path when the dib
    // reports the same size.
    if (image && DrawDib(image, QorRect{x, y, x + image->Width(), y + image->Height()})) return;
    auto* img = dynamic_cast<const WxPaintImage*>(image.get());
    if (!img || !img->Bitmap().IsOk()) return;
    m_dc.DrawBitmap(img->Bitmap(), x, y, img->Bitmap().GetMask() != nullptr);
}

void WxPainter::StretchImage(const ImageHandle& image, const QorRect& dest) {
    // A null image passes through: the casts here and in DrawDib give null, and nothing is drawn.
    if (DrawDib(image, dest)) return;
    auto* img = dynamic_cast<const WxPaintImage*>(image.get());
    if (!img || !img->Bitmap().IsOk() || dest.IsEmpty()) return;
    const wxBitmap& bmp = img->Bitmap();
    wxMemoryDC src;
    // The bitmap is const and only read, so it is selected as a source. It is released again after
    // the blit, as a bitmap can be selected into only one context at a time.
    src.SelectObjectAsSource(bmp);
    m_dc.StretchBlit(dest.left, dest.top, dest.Width(), dest.Height(), &src, 0, 0, bmp.GetWidth(),
                     bmp.GetHeight(), wxCOPY, bmp.GetMask() != nullptr);
    src.SelectObject(wxNullBitmap);
}

// Repeats a small picture into a larger tile so that filling an area takes fewer draw calls. The
// enlarged tile is made once and kept; later calls get it whatever minSide they pass. A picture
// already large enough both ways is returned itself.
const wxBitmap& WxPaintImage::PatternTile(int minSide) const {
    if (m_pattern.IsOk() || !m_bitmap.IsOk()) return m_pattern.IsOk() ? m_pattern : m_bitmap;
    const int w = m_bitmap.GetWidth();
    const int h = m_bitmap.GetHeight();
    if (w <= 0 || h <= 0 || (w >= minSide && h >= minSide)) return m_bitmap;
    // Rounds up to whole copies: for a minimum of 64, a width of 20 gives 4 copies and a tile 80
    // wide.
    const int nx = (minSide + w - 1) / w;
    const int ny = (minSide + h - 1) / h;
    const wxImage src = m_bitmap.ConvertToImage();
    // The image is not cleared, which is fine because the copies cover it exactly. Alpha and mask
    // colour are set up before pasting so that the transparency carries over into the tile.
    wxImage big(w * nx, h * ny, false);
    if (src.HasAlpha()) big.InitAlpha();
    if (src.HasMask()) big.SetMaskColour(src.GetMaskRed(), src.GetMaskGreen(), src.GetMaskBlue());
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) big.Paste(src, i * w, j * h);
    m_pattern = wxBitmap(big);
    return m_pattern;
}

void WxPainter::TileImage(const ImageHandle& image, const QorRect& area, QorPoint origin) {
    // The pointer keeps the picture alive while it is tiled. A changed dib gets a new picture, and
    // with it a new enlarged tile.
    if (std::shared_ptr<const WxPaintImage> dib = DibBitmap(image)) {
        TileBitmap(*dib, area, origin);
        return;
    }
    auto* img = dynamic_cast<const WxPaintImage*>(image.get());
    if (img) TileBitmap(*img, area, origin);
}

void WxPainter::TileBitmap(const WxPaintImage& img, const QorRect& area, QorPoint origin) {
    if (!img.Bitmap().IsOk() || area.IsEmpty()) return;
    const wxBitmap& tile = img.PatternTile(64);
    const int w = tile.GetWidth();
    const int h = tile.GetHeight();
    if (w <= 0 || h <= 0) return;
    // The enlarged tile holds whole copies, so its copies still sit on the picture's grid.
    auto firstAt = [](int edge, int start, int size) {
        // The remainder takes the sign of the dividend, so a negative one is shifted up. With edge
        // 10, start 30 and size 64 it is -20, then 44, and the first tile starts at -34; the next
        // one falls on 30, the origin.
        int d = (edge - start) % size;
        if (d < 0) d += size;
        return edge - d;
    };
    // The first and last tiles in each direction may reach past the area, and the clip cuts them
    // off.
    wxDCClipper clipper(m_dc, area.left, area.top, area.Width(), area.Height());
    const bool masked = tile.GetMask() != nullptr || tile.HasAlpha();
    for (int y = firstAt(area.top, origin.y, h); y < area.bottom; y += h)
        for (int x = firstAt(area.left, origin.x, w); x < area.right; x += w)
            m_dc.DrawBitmap(tile, x, y, masked);
}

// Replaces the clip rather than narrowing it: the old region is destroyed first because
// SetClippingRegion intersects with what is there. An inverted rectangle is clamped to size zero.
void WxPainter::SetClip(const QorRect& rect) {
    m_emptyClip = rect.IsEmpty();
    m_dc.DestroyClippingRegion();
    m_dc.SetClippingRegion(rect.left, rect.top, std::max(0, rect.Width()),
                           std::max(0, rect.Height()));
}

void WxPainter::ResetClip() {
    m_emptyClip = false;
    m_dc.DestroyClippingRegion();
}

QorRect WxPainter::GetClipBox() const {
    // wx reports an empty clipping region like none at all.
    if (m_emptyClip) return QorRect{};
    wxCoord x = 0, y = 0, w = 0, h = 0;
    m_dc.GetClippingBox(&x, &y, &w, &h);
    // Without a clip the box is the whole device area, converted to logical coordinates like the
    // clipping box. DrawDib and InvertRect can therefore intersect with the result in both cases.
    if (w <= 0 || h <= 0) {
        wxSize s = m_dc.GetSize();
        return QorRect{m_dc.DeviceToLogicalX(0), m_dc.DeviceToLogicalY(0),
                       m_dc.DeviceToLogicalX(s.x), m_dc.DeviceToLogicalY(s.y)};
    }
    return QorRect{x, y, x + w, y + h};
}

}  // namespace platform
