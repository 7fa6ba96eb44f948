// The URL tool bar: eleven places (nine buttons and two separators) cut from the tool-bar bitmap,
// the URL field behind them, and the button-size pop-up of its right mouse button. The buttons
// are the bar's own square windows, so that they have the sizes of the design (22 or 38 pixels)
// rather than the toolkit's tool-button padding, and the field keeps the width that is left.
#include "app/url_tool_bar.h"

#include <wx/dcbuffer.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <algorithm>

#include "app/html_doc.h"
#include "base/app_services.h"
#include "net/doc_interfaces.h"
#include "platform/resource_store.h"
#include "platform/wx/font_pixel_height.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace {

constexpr unsigned kNormalBitmap = 2;
constexpr unsigned kBigBitmap = 254;

const int kButtons[CUrlToolBar::kButtonCount] = {
    57601, 57604, 57607, 0, 32771, 32791, 32789, 0, 32781, 32783, 32786,
};

// The field is made 400 pixels wide; below this width it is not made narrower, since the
// toolkit's entry cannot draw itself in less (it is then cut by the bar's right edge).
constexpr int kFieldWidth = 400;
constexpr int kMinFieldWidth = 24;

// Cuts image i out of a strip of square images; a strip with one place per button (separators
// left out) is read the same way by counting only the buttons.
wxBitmap CutImage(const wxBitmap& strip, int place, int buttonIndex) {
    const int side = strip.GetHeight();
    if (side <= 0) return wxBitmap();
    const int count = strip.GetWidth() / side;
    const int index = count >= CUrlToolBar::kButtonCount ? place : buttonIndex;
    if (index >= count) return wxBitmap();
    return strip.GetSubBitmap(wxRect(index * side, 0, side, side));
}

std::string TipOf(int id) {
    // A command's string holds the fly-by text, a line break and the tool tip.
    const std::string text = platform::LoadResString(id);
    const std::size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

std::string FlyByOf(int id) {
    const std::string text = platform::LoadResString(id);
    return text.substr(0, text.find('\n'));
}

}  // namespace

CUrlEdit::CUrlEdit(wxWindow* parent)
    : wxTextCtrl(parent, kId, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_ENTER | wxBORDER_SUNKEN) {
#ifdef __WXGTK3__
    // The theme's entries are at least 34 pixels high; the field's height comes from its font.
    GTKApplyCssStyle("entry { min-height: 0; padding-top: 0; padding-bottom: 0; }");
#endif
    Bind(wxEVT_TEXT_ENTER, &CUrlEdit::OnEnter, this);
}

void CUrlEdit::OnEnter(wxCommandEvent&) {
    LoadTypedUrl();
}

void CUrlEdit::LoadTypedUrl() {
    const std::string text = platform::FromWx(GetValue());
    IFrameSink* frame = Services().frame;
    IDocument* doc = frame ? frame->GetMainDocument() : nullptr;
    if (!doc) return;
    // A load still running for the old address is stopped first, and its queued pictures
    // with it.
    if (IDocLoader* loader = doc->GetLoader()) {
        loader->StopLoad();
        if (IDocView* view = doc->GetView()) view->DropFetchQueue();
    }
    doc->LoadURL(text);
}

// --- Buttons ----------------------------------------------------------------------------------

CToolButton::CToolButton(wxWindow* parent, int command, const wxBitmap& picture, int side)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(side, side), wxBORDER_NONE),
      m_command(command) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetPicture(picture, side);
    Bind(wxEVT_PAINT, &CToolButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CToolButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CToolButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CToolButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CToolButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CToolButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CToolButton::OnCaptureLost, this);
}

void CToolButton::SetPicture(const wxBitmap& picture, int side) {
    m_picture = picture;
    m_greyed = picture.IsOk() ? picture.ConvertToDisabled() : wxBitmap();
    m_side = side;
    SetMinSize(wxSize(side, side));
    SetSize(wxSize(side, side));
    Refresh();
}

bool CToolButton::Enable(bool enable) {
    if (!wxWindow::Enable(enable)) return false;
    if (!enable) {
        m_hot = m_pressed = false;
        if (HasCapture()) ReleaseMouse();
    }
    Refresh();
    return true;
}

void CToolButton::UpdateWindowUI(long) {
    wxUpdateUIEvent event(m_command);
    event.SetEventObject(this);
    if (ProcessWindowEvent(event) && event.GetSetEnabled()) Enable(event.GetEnabled());
}

void CToolButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const bool enabled = IsEnabled();
    if (enabled && (m_hot || m_pressed)) {
        // Flat buttons: raised under the mouse, sunken while pressed.
        const wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        const wxPen dark(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
        const wxPen& topLeft = m_pressed ? dark : light;
        const wxPen& bottomRight = m_pressed ? light : dark;
        const int r = size.x - 1, b = size.y - 1;
        dc.SetPen(topLeft);
        dc.DrawLine(0, b, 0, 0);
        dc.DrawLine(0, 0, r, 0);
        dc.SetPen(bottomRight);
        dc.DrawLine(r, 0, r, b);
        dc.DrawLine(r, b, -1, b);
    }
    const wxBitmap& picture = enabled ? m_picture : m_greyed;
    if (picture.IsOk()) {
        const int shift = m_pressed ? 1 : 0;
        dc.DrawBitmap(picture, (size.x - picture.GetWidth()) / 2 + shift,
                      (size.y - picture.GetHeight()) / 2 + shift, true);
    }
}

void CToolButton::GiveHelp(bool show) {
    // The fly-by text of the command goes to the status line while the mouse is over it.
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame))
        frame->DoGiveHelp(show ? m_flyBy : wxString(), show);
}

void CToolButton::OnEnter(wxMouseEvent&) {
    m_hot = true;
    if (IsEnabled()) Refresh();
    GiveHelp(true);
}

void CToolButton::OnLeave(wxMouseEvent&) {
    m_hot = false;
    Refresh();
    GiveHelp(false);
}

void CToolButton::OnLeftDown(wxMouseEvent&) {
    if (!IsEnabled()) return;
    m_pressed = true;
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CToolButton::OnLeftUp(wxMouseEvent& event) {
    if (!m_pressed) return;
    m_pressed = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    if (!IsEnabled() || !GetClientRect().Contains(event.GetPosition())) return;
    // The command goes up to the frame as a tool bar command does.
    wxCommandEvent command(wxEVT_TOOL, m_command);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void CToolButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    Refresh();
}

// --- The bar ----------------------------------------------------------------------------------

const int* CUrlToolBar::ButtonIds() {
    return kButtons;
}

CUrlToolBar::CUrlToolBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    platform::AllowResourceCommandIds();
    m_sizeMenu.AppendCheckItem(32793, platform::ToWx(platform::LoadResString(61236)));
    m_sizeMenu.AppendCheckItem(32794, platform::ToWx(platform::LoadResString(61237)));
    m_sizeMenu.Append(32795, platform::ToWx(platform::LoadResString(61238)));
    m_sizeMenu.Enable(32795, false);
    Bind(wxEVT_RIGHT_UP, &CUrlToolBar::OnRightUp, this);
    Bind(wxEVT_SIZE, &CUrlToolBar::OnSize, this);
}

bool CUrlToolBar::LoadPictures(bool big, std::vector<wxBitmap>* pictures) const {
    const wxBitmap strip = platform::LoadResBitmap(big ? kBigBitmap : kNormalBitmap);
    if (!strip.IsOk()) return false;
    pictures->assign(kButtonCount, wxBitmap());
    int button = 0;
    for (int place = 0; place < kButtonCount; ++place) {
        if (kButtons[place] != 0) (*pictures)[place] = CutImage(strip, place, button++);
    }
    return true;
}

bool CUrlToolBar::Build(bool big) {
    std::vector<wxBitmap> pictures;
    if (!LoadPictures(big, &pictures)) return false;
    m_big = big;
    m_buttons.assign(kButtonCount, nullptr);
    for (int place = 0; place < kButtonCount; ++place) {
        const int id = kButtons[place];
        if (id == 0) continue;
        auto* button = new CToolButton(this, id, pictures[place], ButtonSide());
        button->SetToolTip(platform::ToWx(TipOf(id)));
        button->SetFlyBy(platform::ToWx(FlyByOf(id)));
        m_buttons[place] = button;
    }

    m_urlEdit = new CUrlEdit(this);
    wxFont font(wxFontInfo().FaceName("Arial").Family(wxFONTFAMILY_SWISS));
    platform::FitPixelHeight(font, 14);
    m_urlEdit->SetFont(font);
    int w = 0, h = 0, descent = 0, leading = 0;
    m_urlEdit->GetTextExtent("Ag", &w, &h, &descent, &leading, &font);
    // The toolkit's entry needs its border and a line of text; a font that measures smaller
    // than that must not make the field smaller than the entry can draw.
    m_urlFieldHeight = std::max(h + leading + 8, m_urlEdit->GetMinSize().GetHeight());
    m_urlEdit->SetSize(wxSize(kFieldWidth, m_urlFieldHeight));
    LayoutItems();
    return true;
}

bool CUrlToolBar::SetBig(bool big) {
    std::vector<wxBitmap> pictures;
    if (!LoadPictures(big, &pictures)) return false;
    m_big = big;
    for (int place = 0; place < kButtonCount; ++place) {
        if (m_buttons[place]) m_buttons[place]->SetPicture(pictures[place], ButtonSide());
    }
    LayoutItems();
    return true;
}

wxRect CUrlToolBar::GetItemRect(int place) const {
    int x = kBorder;
    const int side = ButtonSide();
    for (int p = 0; p < kButtonCount; ++p) {
        const int width = kButtons[p] == 0 ? kSeparatorWidth : side;
        if (p == place) return wxRect(x, kBorder, width, side);
        x += width;
    }
    return wxRect();
}

CToolButton* CUrlToolBar::FindTool(int id) const {
    for (CToolButton* button : m_buttons)
        if (button && button->GetCommand() == id) return button;
    return nullptr;
}

bool CUrlToolBar::GetToolEnabled(int id) const {
    const CToolButton* button = FindTool(id);
    return button && button->IsEnabled();
}

void CUrlToolBar::SetUrlText(const std::string& url) {
    if (m_urlEdit) m_urlEdit->ChangeValue(platform::ToWx(url));
}

std::string CUrlToolBar::GetUrlText() const {
    return m_urlEdit ? platform::FromWx(m_urlEdit->GetValue()) : std::string();
}

void CUrlToolBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    LayoutItems();
}

void CUrlToolBar::LayoutItems() {
    if (m_buttons.empty()) return;
    const int side = ButtonSide();
    for (int place = 0; place < kButtonCount; ++place) {
        if (m_buttons[place]) m_buttons[place]->SetSize(GetItemRect(place));
    }
    // The bar is as high as its buttons; a field taller than them makes it the field's height
    // plus 6.
    const int height = std::max(side + 2 * kBorder, m_urlFieldHeight + 6);
    if (GetMinSize().GetHeight() != height) {
        SetMinSize(wxSize(-1, height));
        if (GetParent()) GetParent()->Layout();
    }
    if (!m_urlEdit) return;
    // A bar narrower than the buttons leave room for would make the width negative.
    const wxRect stop = GetItemRect(kStopPlace);
    const int width =
        std::max(kMinFieldWidth, GetClientSize().GetWidth() - stop.x - kFieldWidthLess);
    m_urlEdit->SetSize(stop.x + kFieldOffset, stop.y + 1, width, m_urlFieldHeight);
}

void CUrlToolBar::OnRightUp(wxMouseEvent& event) {
    m_sizeMenu.Check(32793, !m_big);
    m_sizeMenu.Check(32794, m_big);
    // The pop-up's commands travel up to the frame, which handles the button size.
    PopupMenu(&m_sizeMenu, event.GetPosition());
}
