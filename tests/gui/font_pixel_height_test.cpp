// Fonts fitted to a line height in pixels get the size the toolkit's own pixel sizes give them.
#include "platform/wx/font_pixel_height.h"

#include <gtest/gtest.h>

#include <wx/dcscreen.h>
#include <wx/font.h>

namespace {

TEST(FitPixelHeight, GivesTheToolkitsSizeForEveryHeight) {
    struct Face {
        const char* name;
        wxFontFamily family;
    };
    int compared = 0;
    for (const Face face :
         {Face{"Arial", wxFONTFAMILY_SWISS}, Face{"Courier New", wxFONTFAMILY_MODERN},
          Face{"Times New Roman", wxFONTFAMILY_ROMAN}, Face{"", wxFONTFAMILY_DEFAULT}})
        for (bool bold : {false, true})
            for (int pixels : {4, 7, 9, 12, 13, 14, 17, 22, 31, 48, 75}) {
                wxFontInfo info;
                if (*face.name) info.FaceName(face.name);
                info.Family(face.family).Bold(bold);
                const wxFont theirs(wxFontInfo(wxSize(0, pixels))
                                        .FaceName(face.name)
                                        .Family(face.family)
                                        .Bold(bold));
                wxFont mine(info);
                platform::FitPixelHeight(mine, pixels);
                const std::string what = std::string(face.name) + (bold ? " bold " : " ") +
                                         std::to_string(pixels) + " px";
                EXPECT_EQ(mine.GetFractionalPointSize(), theirs.GetFractionalPointSize()) << what;
                wxScreenDC dc;
                dc.SetFont(mine);
                EXPECT_LE(dc.GetCharHeight(), pixels) << what;
                ++compared;
            }
    EXPECT_EQ(compared, 4 * 2 * 11);
}

TEST(FitPixelHeight, LeavesAHeightNoSizeFitsToTheToolkit) {
    for (int pixels : {1, 2}) {
        wxFont mine(wxFontInfo().FaceName("Arial"));
        platform::FitPixelHeight(mine, pixels);
        const wxFont theirs(wxFontInfo(wxSize(0, pixels)).FaceName("Arial"));
        EXPECT_EQ(mine.GetFractionalPointSize(), theirs.GetFractionalPointSize()) << pixels;
    }
    // Nothing to fit: the font stays as it was.
    wxFont font(wxFontInfo(11).FaceName("Arial"));
    platform::FitPixelHeight(font, 0);
    EXPECT_EQ(font.GetPointSize(), 11);
}

}  // namespace
