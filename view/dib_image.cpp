// The painter pictures of dibs.
#include "view/dib_image.h"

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
