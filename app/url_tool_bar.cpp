// The URL tool bar: eleven button places (nine buttons and two separators) cut from the tool-bar
// bitmap, the URL field behind them, and the button-size pop-up of its right mouse button.
#include "app/url_tool_bar.h"

#include <wx/font.h>

#include <algorithm>

#include "app/html_doc.h"
#include "base/app_services.h"
#include "net/doc_interfaces.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"

namespace {

constexpr unsigned kNormalBitmap = 2;
constexpr unsigned kBigBitmap = 254;

const int kButtons[CUrlToolBar::kButtonCount] = {
    57601, 57604, 57607, 0, 32771, 32791, 32789, 0, 32781, 32783, 32786,
};

// The field starts 400 pixels wide and then takes the bar's width less the buttons and this gap;
// it never gets narrower than the minimum, so that it stays on the bar.
constexpr int kFieldWidth = 400;
constexpr int kFieldRightGap = 20;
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

const int* CUrlToolBar::ButtonIds() {
    return kButtons;
}

CUrlToolBar::CUrlToolBar(wxWindow* parent)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TOP) {
    platform::AllowResourceCommandIds();
    m_sizeMenu.AppendCheckItem(32793, platform::ToWx(platform::LoadResString(61236)));
    m_sizeMenu.AppendCheckItem(32794, platform::ToWx(platform::LoadResString(61237)));
    m_sizeMenu.Append(32795, platform::ToWx(platform::LoadResString(61238)));
    m_sizeMenu.Enable(32795, false);
    Bind(wxEVT_RIGHT_UP, &CUrlToolBar::OnRightUp, this);
    Bind(wxEVT_SIZE, &CUrlToolBar::OnSize, this);
}

bool CUrlToolBar::Build(bool big) {
    m_big = big;
    const wxBitmap strip = platform::LoadResBitmap(big ? kBigBitmap : kNormalBitmap);
    if (!strip.IsOk()) return false;
    const int side = big ? 32 : 16;
    SetToolBitmapSize(wxSize(side, side));
    int button = 0;
    for (int place = 0; place < kButtonCount; ++place) {
        const int id = kButtons[place];
        if (id == 0) {
            AddSeparator();
            continue;
        }
        AddTool(id, wxString(), CutImage(strip, place, button++), platform::ToWx(TipOf(id)),
                wxITEM_NORMAL);
        SetToolLongHelp(id, platform::ToWx(FlyByOf(id)));
    }
    AddSeparator();

    m_urlEdit = new CUrlEdit(this);
    wxFont font(wxFontInfo(wxSize(0, 14)).FaceName("Arial").Family(wxFONTFAMILY_SWISS));
    m_urlEdit->SetFont(font);
    int w = 0, h = 0, descent = 0, leading = 0;
    m_urlEdit->GetTextExtent("Ag", &w, &h, &descent, &leading, &font);
    m_urlFieldHeight = std::max(h + leading + 8, m_urlEdit->GetBestSize().GetHeight());
    m_urlEdit->SetSize(wxSize(kFieldWidth, m_urlFieldHeight));
    AddControl(m_urlEdit);
    Realize();
    return true;
}

bool CUrlToolBar::SetBitmaps(bool big) {
    const wxBitmap strip = platform::LoadResBitmap(big ? kBigBitmap : kNormalBitmap);
    if (!strip.IsOk()) return false;
    const int side = big ? 32 : 16;
    SetToolBitmapSize(wxSize(side, side));
    int button = 0;
    for (int place = 0; place < kButtonCount; ++place) {
        if (kButtons[place] == 0) continue;
        SetToolNormalBitmap(kButtons[place], CutImage(strip, place, button++));
    }
    return true;
}

bool CUrlToolBar::SetBig(bool big) {
    if (!SetBitmaps(big)) return false;
    m_big = big;
    Realize();
    PlaceUrlField();
    return true;
}

void CUrlToolBar::SetUrlText(const std::string& url) {
    if (m_urlEdit) m_urlEdit->ChangeValue(platform::ToWx(url));
}

std::string CUrlToolBar::GetUrlText() const {
    return m_urlEdit ? platform::FromWx(m_urlEdit->GetValue()) : std::string();
}

void CUrlToolBar::OnSize(wxSizeEvent& event) {
    event.Skip();
    // A size set while the toolkit allocates the bar is overridden by that allocation, so the
    // field is placed once the allocation is over.
    if (m_placePending) return;
    m_placePending = true;
    CallAfter([this] {
        m_placePending = false;
        PlaceUrlField();
    });
}

void CUrlToolBar::PlaceUrlField() {
    if (!m_urlEdit) return;
    const int fieldWidth = m_urlEdit->GetSize().GetWidth();
    // What the buttons and separators take: the bar's natural width without the field.
    InvalidateBestSize();
    const int buttons = GetBestSize().GetWidth() - fieldWidth;
    const int width =
        std::max(kMinFieldWidth, GetClientSize().GetWidth() - buttons - kFieldRightGap);
    if (width == fieldWidth) return;
    m_urlEdit->SetSize(wxSize(width, m_urlFieldHeight));
    Realize();
}

void CUrlToolBar::OnRightUp(wxMouseEvent& event) {
    m_sizeMenu.Check(32793, !m_big);
    m_sizeMenu.Check(32794, m_big);
    // The pop-up's commands travel up to the frame, which handles the button size.
    PopupMenu(&m_sizeMenu, event.GetPosition());
}
