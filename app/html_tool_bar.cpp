// The link tool bar, built from its dialog template. Its buttons send their command ids (236 to
// 245) up to the main frame, which loads the stored URL and enables each button by it.
#include "app/html_tool_bar.h"

#include "base/settings.h"
#include "platform/wx/res_widgets.h"

CHtmlToolBar::CHtmlToolBar(wxWindow* parent) : wxPanel(parent, kTemplateId) {
    SetFont(platform::TemplateFont(kTemplateId));
    // The saved rectangle placed the bar where it was docked; the bar stays at the left here,
    // so the value is only carried over to the next run.
}

void CHtmlToolBar::EnsureControls() {
    if (m_controlsMade) return;
    m_controlsMade = true;
    platform::CreateTemplateControls(this, kTemplateId);
    const wxSize size = platform::TemplateSizeInPixels(this, kTemplateId);
    if (size != wxDefaultSize) SetMinSize(size);
}

bool CHtmlToolBar::Show(bool show) {
    if (show) EnsureControls();
    return wxPanel::Show(show);
}

wxWindow* CHtmlToolBar::GetButton(int id) const {
    if (id < kFirstButton || id > kLastButton) return nullptr;
    const_cast<CHtmlToolBar*>(this)->EnsureControls();
    return FindWindow(id);
}

CHtmlToolBar::~CHtmlToolBar() {
    SaveRect();
}

void CHtmlToolBar::SaveRect() {
    if (m_rectSaved) return;
    m_rectSaved = true;
    const wxRect r = GetScreenRect();
    WriteProfileString(kSettingsSection, "HtmlToolBarRect",
                       FormatRect({r.x, r.y, r.x + r.width, r.y + r.height}));
}

std::string CHtmlToolBar::GetLinkUrl(int id) const {
    if (id < kFirstButton || id > kLastButton) return std::string();
    return m_urls[id - kFirstButton];
}

bool CHtmlToolBar::SetLinkUrl(int id, const std::string& url) {
    if (!GetButton(id)) return false;
    m_urls[id - kFirstButton] = url;
    return true;
}

bool CHtmlToolBar::Reset() {
    if (!IsShown()) return false;
    for (std::string& u : m_urls) u.clear();
    Hide();
    return true;
}
