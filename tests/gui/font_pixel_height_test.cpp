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
            // Among them heights that a size fills exactly (11, 14, 16, 19 for Arial), where
            // the search stops without measuring the next size.
            for (int pixels : {4, 7, 9, 11, 12, 13, 14, 16, 17, 19, 22, 31, 48, 75}) {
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
    EXPECT_EQ(compared, 4 * 2 * 14);
}

// What the search relies on to stop early: one point more always makes a line higher.
TEST(FitPixelHeight, EveryPointMoreMakesTheLineHigher) {
    wxScreenDC dc;
    for (const char* face : {"Arial", "Courier New", "Times New Roman", "Wingdings", ""})
        for (bool bold : {false, true}) {
            wxFontInfo info;
            if (*face) info.FaceName(face);
            wxFont font(info.Bold(bold));
            int previous = 0;
            for (int points = 1; points <= 72; ++points) {
                font.SetPointSize(points);
                dc.SetFont(font);
                const int height = dc.GetCharHeight();
                EXPECT_GT(height, previous) << face << (bold ? " bold " : " ") << points << " pt";
                previous = height;
            }
        }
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
