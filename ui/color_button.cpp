/*
 * Draws a push button by hand and turns mouse and key input into wxEVT_BUTTON. The mouse handlers
 * share two flags: m_tracking says that a press began here and is not over, m_pressed says which
 * look Draw shows. They change the look only through SetPressed, which repaints at once. A release
 * inside the client area and the keyboard both end in Click.
 */
#include "ui/color_button.h"

#include <wx/button.h>
#include <wx/dcclient.h>

#include "platform/wx/res_widgets.h"

namespace {

// A filled one-pixel-wide run: lines drawn this way hit exactly the pixels named, whatever the
// pen's end-point rules are.
void FillRun(wxDC& dc, int x, int y, int w, int h) {
    // Tiny buttons yield empty runs, such as w = 2 at inset 1 (2 - 2 = 0); dropping them here
    // spares Draw the checks.
    if (w > 0 && h > 0) dc.DrawRectangle(x, y, w, h);
}

}  // namespace

CColorButton::CColorButton(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxPoint& pos, const wxSize& size, ColorRef colour)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_colour(colour) {
    SetLabel(label);
    // The toolkit no longer erases the background, so Draw must cover the whole client area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CColorButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CColorButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; unbound, it would be lost.
    Bind(wxEVT_LEFT_DCLICK, &CColorButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CColorButton::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CColorButton::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CColorButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_UP, &CColorButton::OnKeyUp, this);
}

CColorButton* CColorButton::ReplaceTemplateButton(wxWindow* page, unsigned resId, ColorRef colour) {
    if (!page) return nullptr;
    const int id = platform::WxIdFromResId(resId);
    wxWindow* old = page->FindWindow(id);
    if (!old || old->GetParent() != page) return nullptr;
    const wxString label = old->GetLabel();
    const wxPoint pos = old->GetPosition();
    const wxSize size = old->GetSize();
    wxWindow* before = nullptr;  // keeps the tab order of the template
    const wxWindowList& children = page->GetChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (*it != old) continue;
        // The neighbour must be found before old is destroyed. It stays null when old came last,
        // where a new child lands anyway.
        if (++it != children.end()) before = *it;
        break;
    }
    old->Destroy();
    auto* button = new CColorButton(page, id, label, pos, size, colour);
    if (before) button->MoveBeforeInTabOrder(before);
    return button;
}

CColorButton::~CColorButton() {
    if (HasCapture()) ReleaseMouse();
}

void CColorButton::SetColor(ColorRef colour) {
    m_colour = colour;
    Refresh();
}

wxString CColorButton::DrawnLabel() const {
    wxString text = wxControl::RemoveMnemonics(GetLabel());
    text.Replace("\n", " ");
    // After the line above, "A\r\nB" is "A\r B"; dropping the return leaves "A B".
    text.Replace("\r", "");
    return text.Left(79);
}

wxSize CColorButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CColorButton*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(DrawnLabel());
    return wxSize(text.x + 12, text.y + 10);
}

void CColorButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}

void CColorButton::Draw(wxDC& dc) {
    const wxSize size = GetClientSize();
    const int w = size.x, h = size.y;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(WxColour(m_colour)));
    FillRun(dc, 0, 0, w, h);

    dc.SetBrush(*wxBLACK_BRUSH);
    auto frame = [&](int inset) {
        FillRun(dc, inset, inset, w - 2 * inset, 1);
        FillRun(dc, inset, h - 1 - inset, w - 2 * inset, 1);
        FillRun(dc, inset, inset, 1, h - 2 * inset);
        FillRun(dc, w - 1 - inset, inset, 1, h - 2 * inset);
    };
    frame(0);
    int shift = 0;
    if (m_pressed) {
        frame(1);
        shift = 3;
    } else {
        // White runs stop one pixel short so that grey owns the shared corners: with w = 20 and
        // inset 1, white covers x 1 to 17 and the grey column stands at 18.
        for (int inset = 1; inset <= 2; ++inset) {
            dc.SetBrush(*wxWHITE_BRUSH);
            FillRun(dc, inset, inset, w - 2 * inset - 1, 1);
            FillRun(dc, inset, inset, 1, h - 2 * inset - 1);
            dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
            FillRun(dc, inset, h - 1 - inset, w - 2 * inset, 1);
            FillRun(dc, w - 1 - inset, inset, 1, h - 2 * inset);
        }
    }

    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(WxColour(ComplementColor(m_colour)));
    const wxString text = DrawnLabel();
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (w - extent.x) / 2 + shift, (h - extent.y) / 2 + shift);
}

void CColorButton::SetPressed(bool pressed) {
    // Motion events repeat the same state constantly; only a change repaints.
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    Refresh();
    Update();
}

void CColorButton::Click() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void CColorButton::OnLeftDown(wxMouseEvent&) {
    SetFocus();
    if (!HasCapture() && IsShownOnScreen()) CaptureMouse();
    m_tracking = true;
    SetPressed(true);
}

void CColorButton::OnMotion(wxMouseEvent& event) {
    if (m_tracking) SetPressed(wxRect(GetClientSize()).Contains(event.GetPosition()));
}

void CColorButton::OnLeftUp(wxMouseEvent& event) {
    if (!m_tracking) return;
    // The state is reset, the capture released and the raised look painted before Click, so a
    // handler that opens a dialog finds the button at rest.
    m_tracking = false;
    if (HasCapture()) ReleaseMouse();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    SetPressed(false);
    if (inside) Click();
}

// The capture is already gone here, so nothing is released, and the press ends without a click.
void CColorButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_tracking = false;
    SetPressed(false);
}

void CColorButton::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) {
        Click();
        return;
    }
    event.Skip();
}
