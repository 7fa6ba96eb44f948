// Device bitmaps drawn through a mask: the picture is laid on the mask so that masked pixels
// come out white, then stretched over a rectangle as one opaque picture.
#pragma once
#include "image/dib_types.h"

// A new device bitmap of the image's size, planes and depth: the mask (1 bit: 1 masked) with the
// image combined into it by exclusive or, when the mask is at least 2 x 2 pixels; otherwise a copy
// of the image. Null without image. The palette (the default one when null) gives the indices of
// black and white on shallow screens.
DeviceBitmapPtr MakeMaskedBitmap(const CDeviceBitmap* image, const CDeviceBitmap* mask,
                                 const QorPalette* palette);
// Makes the masked bitmap, reads it into device-independent form with the palette and stretches
// it over the rectangle opaquely. The number of rows drawn, or 0 when a step fails.
int DrawMaskedBitmap(IDibCanvas& canvas, const CDeviceBitmap* image, const CDeviceBitmap* mask,
                     const QorPalette* palette, const DibRect& dest);
