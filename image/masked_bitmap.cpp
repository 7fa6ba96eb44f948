// Masked device bitmaps. The mask is copied in first and the image laid over it by exclusive or,
// as the raster operations of a screen would: where the mask is set the result is white (the
// picture is black there), elsewhere the picture itself. On shallow screens the operations work
// on palette indices, so white is the index of white.
#include "image/masked_bitmap.h"

#include <memory>

#include "image/bmp_reader.h"
#include "image/bmp_writer.h"
#include "image/qor_dib.h"

DeviceBitmapPtr MakeMaskedBitmap(const CDeviceBitmap* image, const CDeviceBitmap* mask,
                                 const QorPalette* palette) {
    if (!image) return nullptr;
    DeviceBitmapPtr out = CDeviceBitmap::Make(image->width, image->height, image->bitsPerPixel);
    if (!out) return nullptr;
    out->planes = image->planes;
    const bool useMask = mask && mask->width >= 2 && mask->height >= 2;
    const QorPalette& pal = (palette && !palette->entries.empty()) ? *palette : DefaultPalette();
    std::uint32_t white;
    if (image->bitsPerPixel == 24)
        white = 0xFFFFFF;
    else if (image->bitsPerPixel == 1)
        white = 1;
    else
        white = static_cast<std::uint32_t>(pal.NearestIndex(255, 255, 255));
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            std::uint32_t v = image->GetPixel(x, y);
            if (useMask && mask->GetPixel(x, y)) v ^= white;
            out->SetPixel(x, y, v);
        }
    }
    return out;
}

int DrawMaskedBitmap(IDibCanvas& canvas, const CDeviceBitmap* image, const CDeviceBitmap* mask,
                     const QorPalette* palette, const DibRect& dest) {
    DeviceBitmapPtr masked = MakeMaskedBitmap(image, mask, palette);
    if (!masked) return 0;
    std::unique_ptr<PackedDib> packed = ConvertBitmapToDib(masked.get(), palette);
    if (!packed) return 0;
    DecodedBmp bmp;
    if (!ReadPackedDib(packed->data(), packed->size(), bmp)) return 0;
    auto dib = std::make_shared<CQorDib>();
    if (!dib->Create(bmp.width, bmp.height, bmp.bitCount) || dib->Width() != bmp.width ||
        dib->Height() != bmp.height)
        return 0;
    dib->SetColorTable(bmp.colors.data(), static_cast<int>(bmp.colors.size()));
    dib->SetBits(bmp.rows.data(), bmp.rows.size());
    if (!dib->HasBits()) return 0;
    canvas.StretchDib(dib, dest, false);
    return bmp.height;
}
