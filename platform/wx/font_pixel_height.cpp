#include "platform/wx/font_pixel_height.h"

#include <algorithm>

#include <wx/dcscreen.h>

namespace platform {

namespace {

// Far above any size a page or a bar asks for; bounds the steps on a font that never grows.
constexpr int kMaxPoints = 4096;

// The line height of the font at the size, measured as wx measures it for its pixel sizes.
int HeightAt(wxDC& dc, wxFont& font, int points) {
    font.SetPointSize(points);
    dc.SetFont(font);
    return dc.GetCharHeight();
}

}  // namespace

void FitPixelHeight(wxFont& font, int pixelHeight) {
    if (!font.IsOk() || pixelHeight <= 0) return;
    wxScreenDC dc;
    const int start = std::clamp(font.GetPointSize(), 1, kMaxPoints);
    const int startHeight = HeightAt(dc, font, start);
    int points = startHeight > 0
                     ? std::clamp(int(long(start) * pixelHeight / startHeight), 1, kMaxPoints)
                     : start;
    if (HeightAt(dc, font, points) <= pixelHeight) {
        while (points < kMaxPoints && HeightAt(dc, font, points + 1) <= pixelHeight) ++points;
    } else {
        do {
            --points;
        } while (points >= 1 && HeightAt(dc, font, points) > pixelHeight);
        if (points < 1) {
            font.SetPointSize(start);
            font.SetPixelSize(wxSize(0, pixelHeight));
            return;
        }
    }
    font.SetPointSize(points);
}

}  // namespace platform
