// The owner-drawn colour buttons of the option pages: the face shows the colour, the caption is
// drawn in the complementary colour, with a raised edge, or a second frame and a shifted caption
// while the button is held down. A click sends wxEVT_BUTTON with the button's id; the page picks
// the new colour and hands it back with SetColor.
#pragma once
#include <wx/control.h>

#include "view/painter.h"

class wxDC;

// Each of red, green and blue replaced by 255 minus it; the top byte 0.
constexpr ColorRef ComplementColor(ColorRef colour) {
    return (~colour) & 0x00FFFFFF;
}

inline wxColour WxColour(ColorRef c) {
    return wxColour(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

class CColorButton : public wxControl {
public:
    CColorButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                 const wxSize& size, ColorRef colour);
    ~CColorButton() override;

    // Swaps the template's push button resId on page for a colour button at the same place, with
    // the same caption and id. Null when page has no such control.
    static CColorButton* ReplaceTemplateButton(wxWindow* page, unsigned resId, ColorRef colour);

    ColorRef GetColor() const { return m_colour; }
    // Takes the colour and repaints.
    void SetColor(ColorRef colour);
    bool IsPressed() const { return m_pressed; }
    // The held-down look, as the mouse sets it while the button is pressed; repaints.
    void SetPressed(bool pressed);

    // Paints the whole button on dc at (0, 0) in its client size.
    void Draw(wxDC& dc);

    // The caption as drawn: at most 79 characters, on one line.
    wxString DrawnLabel() const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void Click();

    ColorRef m_colour;
    bool m_pressed = false;
    bool m_tracking = false;
};
