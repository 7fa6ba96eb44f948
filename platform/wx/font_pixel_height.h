// Fonts asked for by the height of their lines in pixels, as the toolkit's pixel sizes give them,
// at a fraction of the cost. The toolkit finds the size by halving an interval of point sizes and
// measures a font of each size it tries (nine here for 14 pixels, each a font loaded afresh). The
// heights grow with the size, so a first guess from the usual proportions of a line lands on or
// next to the answer, and a step or two confirms it.
#pragma once

#include <wx/font.h>

namespace platform {

// Gives the font the largest whole point size at which a line of it is at most pixelHeight
// pixels high on the screen: the size wx's SetPixelSize(wxSize(0, pixelHeight)) gives it. A
// height that no size fits is left to wx.
void FitPixelHeight(wxFont& font, int pixelHeight);

}  // namespace platform
