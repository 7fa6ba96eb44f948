// The painter pictures of dibs.
#include "view/dib_image.h"

#include <vector>

// Wraps shared dibs as painter pictures and, separately, resamples raw pixels in memory. DrawDib
// makes a canvas for one call and passes it to the dib's own Draw; each StretchDib call on that
// canvas reaches the painter as a picture from MakeDibImage. StretchDibPixels uses no painter.
int CDibPaintImage::Width() const {
    return m_dib ? m_dib->Width() : 0;
}

int CDibPaintImage::Height() const {
    return m_dib ? m_dib->Height() : 0;
}

ImageHandle MakeDibImage(std::shared_ptr<const CQorDib> dib, bool useMask) {
    if (!dib) return nullptr;
    return std::make_shared<CDibPaintImage>(std::move(dib), useMask);
}

// The cast gives null for a null handle as well as for another picture class; the pointer is
// borrowed and does not keep the dib alive.
const CQorDib* DibOfImage(const ImageHandle& image) {
    const auto* d = dynamic_cast<const CDibPaintImage*>(image.get());
    return d ? d->Dib().get() : nullptr;
}

void CPainterDibCanvas::StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                                   bool useMask) {
    if (!dib || dest.IsEmpty()) return;
    m_painter.StretchImage(MakeDibImage(dib, useMask),
                           QorRect{dest.left, dest.top, dest.right, dest.bottom});
}

void DrawDib(Painter& painter, const CQorDib& dib, const QorRect& dest) {
    CPainterDibCanvas canvas(painter);
    dib.Draw(canvas, ToDibRect(dest));
}

DibRgb StretchDibPixels(const DibRgb& src, const QorRect& dest, const QorRect& part) {
    DibRgb out;
    out.changeCount = src.changeCount;
    const QorRect a = dest.Intersect(part);
    // Even an empty result carries the change count set above. Past this line the divisions by the
    // size of dest cannot meet zero.
    if (a.IsEmpty() || src.width <= 0 || src.height <= 0 || dest.IsEmpty()) return out;
    out.width = a.Width();
    out.height = a.Height();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    const bool alpha = !src.alpha.empty();
    if (alpha) out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
    // The source column of every destination column, once.
    std::vector<int> columns(static_cast<std::size_t>(out.width));
    // The product is formed in long long so that large sizes do not overflow int. With dest from
    // 10 to 14, a.left 12 and a source 2 wide, x = 0 gives (12 - 10) * 2 / 4, column 1.
    for (int x = 0; x < out.width; ++x)
        columns[x] = static_cast<int>(static_cast<long long>(a.left + x - dest.left) * src.width /
                                      dest.Width());
    for (int y = 0; y < out.height; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(a.top + y - dest.top) * src.height /
                                        dest.Height());
        // Rows are packed without padding, three bytes to a pixel.
        const std::uint8_t* srow = src.rgb.data() + static_cast<std::size_t>(sy) * src.width * 3;
        std::uint8_t* drow = out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3;
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* sp = srow + static_cast<std::size_t>(columns[x]) * 3;
            drow[3 * x] = sp[0];
            drow[3 * x + 1] = sp[1];
            drow[3 * x + 2] = sp[2];
        }
        if (alpha) {
            const std::uint8_t* sa = src.alpha.data() + static_cast<std::size_t>(sy) * src.width;
            std::uint8_t* da = out.alpha.data() + static_cast<std::size_t>(y) * out.width;
            for (int x = 0; x < out.width; ++x) da[x] = sa[columns[x]];
        }
    }
    return out;
}
