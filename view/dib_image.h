// Bitmaps of the image layer as pictures of the painter: a dib is handed to Painter::DrawImage or
// StretchImage as a DibPaintImage; the painter draws it nearest-neighbour, its mask (when asked)
// as transparency. The wx painter converts a dib once per change of the dib and keeps the result.
#pragma once
#include <memory>

#include "image/qor_dib.h"
#include "view/painter.h"

class CDibPaintImage : public PaintImage {
public:
    CDibPaintImage(std::shared_ptr<const CQorDib> dib, bool useMask)
        : m_dib(std::move(dib)), m_useMask(useMask) {}
    int Width() const override;
    int Height() const override;
    const std::shared_ptr<const CQorDib>& Dib() const { return m_dib; }
    // Whether masked pixels stay untouched (Draw) or the picture is drawn opaque (DrawToDC).
    bool UsesMask() const { return m_useMask; }

private:
    std::shared_ptr<const CQorDib> m_dib;
    bool m_useMask;
};

// A painter picture of the dib; null for a null dib.
ImageHandle MakeDibImage(std::shared_ptr<const CQorDib> dib, bool useMask = true);
// The dib behind a picture made by MakeDibImage, else null.
const CQorDib* DibOfImage(const ImageHandle& image);

// The drawing target of the image layer on a painter: every stretch becomes StretchImage.
class CPainterDibCanvas : public IDibCanvas {
public:
    explicit CPainterDibCanvas(Painter& painter) : m_painter(painter) {}
    void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                    bool useMask) override;

private:
    Painter& m_painter;
};

inline DibRect ToDibRect(const QorRect& r) {
    return DibRect{r.left, r.top, r.right, r.bottom};
}
// CQorDib::Draw onto a painter.
void DrawDib(Painter& painter, const CQorDib& dib, const QorRect& dest);

// The pixels of the picture stretched over dest, nearest-neighbour as a screen stretches a
// bitmap, only for the part of dest that is asked for (the visible part: a stretched background
// need not be made whole). Column x of dest shows source column (x - dest.left) * width /
// dest width, rows alike. The result covers part intersected with dest (empty when they miss).
DibRgb StretchDibPixels(const DibRgb& src, const QorRect& dest, const QorRect& part);
