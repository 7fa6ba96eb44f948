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
    // A line of a text font is about 1.15 em high, an em 4/3 pixel a point: the first size tried
    // is near the answer without measuring a size of its own first.
    int points = std::clamp(pixelHeight * 2 / 3, 1, kMaxPoints);
    int height = HeightAt(dc, font, points);
    if (height <= pixelHeight) {
        // A line grows by more than a pixel with each point (an em by 4/3), so a size whose
        // line fills the height exactly is the largest that fits; measuring the next size would
        // load one more font for nothing.
        while (height < pixelHeight && points < kMaxPoints) {
            const int next = HeightAt(dc, font, points + 1);
            if (next > pixelHeight) break;
            ++points;
            height = next;
        }
    } else {
        do {
            --points;
        } while (points >= 1 && HeightAt(dc, font, points) > pixelHeight);
        if (points < 1) {
            font.SetPixelSize(wxSize(0, pixelHeight));
            return;
        }
    }
    font.SetPointSize(points);
}

}  // namespace platform
