// The option pages' colour button and colour dialog: the button's face, caption and edges pixel
// by pixel in both states, its place taken over from a template button, and the run-long dialog
// state with its custom colours.
#include <gtest/gtest.h>

#include <vector>

#include <wx/button.h>
#include <wx/colourdata.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "ui/color_button.h"
#include "ui/pick_color.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb At(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class ColorButtonTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "colours", wxDefaultPosition, wxSize(300, 200));
        m_panel = new wxPanel(m_frame);
        m_frame->Show();
    }
    void TearDown() override {
        m_frame->Destroy();
        SetPickColorRunner({});
    }
    wxImage Render(CColorButton* button) {
        const wxSize size = button->GetClientSize();
        wxBitmap bmp(size.x, size.y, 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(wxBrush(wxColour(1, 2, 3)));
            dc.Clear();
            button->Draw(dc);
        }
        return bmp.ConvertToImage();
    }
    // Pixels of the caption: the complement of the face, inside the rectangle given.
    static int CountColour(const wxImage& image, Rgb c, wxRect r) {
        int n = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x)
                if (At(image, x, y) == c) ++n;
        return n;
    }
    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
};

TEST(ComplementColorTest, EachByteFlippedTopByteZero) {
    struct Case {
        ColorRef in, out;
    };
    for (const Case c : std::vector<Case>{{0xFFFFFF, 0x000000},
                                          {0x000000, 0xFFFFFF},
                                          {0x123456, 0xEDCBA9},
                                          {0xFF808080, 0x7F7F7F},
                                          {0x0000FF, 0xFFFF00}})
        EXPECT_EQ(ComplementColor(c.in), c.out) << std::hex << c.in;
}

TEST_F(ColorButtonTest, RaisedFaceFrameEdgesAndCaptionInTheComplement) {
    const ColorRef face = QorRgb(200, 40, 10);
    auto* button =
        new CColorButton(m_panel, 2116, "Hintergrund..", wxPoint(5, 5), wxSize(160, 30), face);
    const wxImage img = Render(button);
    const int w = 160, h = 30;
    const Rgb black{0, 0, 0}, white{255, 255, 255}, grey{128, 128, 128}, faceRgb{200, 40, 10};
    // The outer frame on all four sides.
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(At(img, x, 0), black) << x;
        EXPECT_EQ(At(img, x, h - 1), black) << x;
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(At(img, 0, y), black) << y;
        EXPECT_EQ(At(img, w - 1, y), black) << y;
    }
    // White one and two pixels inside along left and top, grey along right and bottom.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(At(img, w / 2, i), white) << i;
        EXPECT_EQ(At(img, i, h / 2), white) << i;
        EXPECT_EQ(At(img, w / 2, h - 1 - i), grey) << i;
        EXPECT_EQ(At(img, w - 1 - i, h / 2), grey) << i;
    }
    EXPECT_EQ(At(img, 3, 3), faceRgb);
    EXPECT_EQ(At(img, w - 4, h - 4), faceRgb);
    // The caption in the complement, in the middle, nowhere in the corners.
    const Rgb text{55, 215, 245};
    EXPECT_GT(CountColour(img, text, wxRect(3, 3, w - 6, h - 6)), 10);
    EXPECT_EQ(CountColour(img, text, wxRect(3, 3, 6, h - 6)), 0);
    EXPECT_EQ(CountColour(img, text, wxRect(w - 9, 3, 6, h - 6)), 0);
}

TEST_F(ColorButtonTest, PressedHasASecondFrameAndTheCaptionShifted) {
    auto* button =
        new CColorButton(m_panel, 2117, "Farbe ...", wxPoint(5, 5), wxSize(80, 28), 0xFFFFFF);
    const wxImage up = Render(button);
    button->SetPressed(true);
    EXPECT_TRUE(button->IsPressed());
    const wxImage down = Render(button);
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(At(down, 40, 1), black);
    EXPECT_EQ(At(down, 1, 14), black);
    EXPECT_EQ(At(down, 78, 14), black);
    EXPECT_EQ(At(down, 40, 26), black);
    EXPECT_EQ(At(down, 40, 2), white);  // the face (white), no edge lines
    // White face, caption in black: the text's leftmost and topmost dark pixel moves by 3, 3.
    auto firstInk = [](const wxImage& img) {
        int minX = 1000, minY = 1000;
        for (int y = 3; y < img.GetHeight() - 3; ++y)
            for (int x = 3; x < img.GetWidth() - 3; ++x)
                if (At(img, x, y) == Rgb{0, 0, 0}) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                }
        return wxPoint(minX, minY);
    };
    const wxPoint a = firstInk(up), b = firstInk(down);
    ASSERT_LT(a.x, 1000) << "no caption drawn";
    EXPECT_EQ(b.x - a.x, 3);
    EXPECT_EQ(b.y - a.y, 3);
}

TEST_F(ColorButtonTest, TakesTheTemplateButtonsPlaceAndSendsItsClick) {
    auto* first = new wxButton(m_panel, 10, "a", wxPoint(1, 1), wxSize(20, 20));
    auto* old = new wxButton(m_panel, 324, "Farbe", wxPoint(40, 50), wxSize(70, 24));
    auto* last = new wxButton(m_panel, 11, "b", wxPoint(1, 90), wxSize(20, 20));
    (void)old;
    CColorButton* button = CColorButton::ReplaceTemplateButton(m_panel, 324, 0x00FF00);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(m_panel->FindWindow(324), button);
    EXPECT_EQ(button->GetPosition(), wxPoint(40, 50));
    EXPECT_EQ(button->GetSize(), wxSize(70, 24));
    EXPECT_EQ(button->GetLabel(), "Farbe");
    EXPECT_EQ(button->GetColor(), 0x00FF00u);
    // Tab order as in the template: between its neighbours.
    const wxWindowList& kids = m_panel->GetChildren();
    std::vector<wxWindow*> order(kids.begin(), kids.end());
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], first);
    EXPECT_EQ(order[1], button);
    EXPECT_EQ(order[2], last);
    EXPECT_EQ(CColorButton::ReplaceTemplateButton(m_panel, 999, 0), nullptr);

    int clicks = 0;
    m_panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == 324) ++clicks;
    });
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(10, 10));
    button->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(button->IsPressed());
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(10, 10));
    button->GetEventHandler()->ProcessEvent(up);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 1);
    // Released outside: no click.
    button->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent away(wxEVT_LEFT_UP);
    away.SetPosition(wxPoint(500, 500));
    button->GetEventHandler()->ProcessEvent(away);
    EXPECT_EQ(clicks, 1);
    button->SetColor(0x123456);
    EXPECT_EQ(button->GetColor(), 0x123456u);
}

TEST_F(ColorButtonTest, PickColorOkCancelAndCustomColoursKeptForTheRun) {
    // The dialog state starts with 16 white custom colours.
    for (int i = 0; i < wxColourData::NUM_CUSTOM; ++i)
        EXPECT_EQ(PickColorData().GetCustomColour(i), *wxWHITE) << i;

    wxColour offered;
    SetPickColorRunner([&](wxWindow* owner, wxColourData& data) {
        EXPECT_EQ(owner, m_frame);
        offered = data.GetColour();
        data.SetColour(wxColour(10, 20, 30));
        data.SetCustomColour(3, wxColour(1, 2, 3));
        return true;
    });
    ColorRef c = QorRgb(0x80, 0x40, 0x20);
    EXPECT_EQ(PickColor(m_frame, c), 1);
    EXPECT_EQ(offered, wxColour(0x80, 0x40, 0x20));
    EXPECT_EQ(c, QorRgb(10, 20, 30));

    // Cancel: the colour stays; the next dialog still sees the custom colour defined before.
    wxColour custom3;
    SetPickColorRunner([&](wxWindow*, wxColourData& data) {
        custom3 = data.GetCustomColour(3);
        data.SetColour(*wxRED);
        return false;
    });
    EXPECT_EQ(PickColor(m_frame, c), 0);
    EXPECT_EQ(c, QorRgb(10, 20, 30));
    EXPECT_EQ(custom3, wxColour(1, 2, 3));
    PickColorData().SetCustomColour(3, *wxWHITE);  // other tests see the first-use state
}

}  // namespace
