/*
 * Edits four colours and the frame style of links in members that stay private to the page until
 * OK. They start from the active view, or from the settings when there is none. Radio clicks and
 * the colour dialog change the members at once, whereas the frame switch reaches its member only
 * through the data exchange. OK hands the members to the view and its image list, if present, and
 * then stores them in the settings, where colours are kept as decimal text.
 */
#include "ui/qor_opt_links.h"

#include <cstdint>
#include <cstdlib>

#include "base/settings.h"
#include "ui/color_button.h"
#include "ui/option_page_controls.h"
#include "ui/options_context.h"
#include "ui/pick_color.h"
#include "view/img_list.h"

namespace {

// As the view reads its colour settings: decimal text, an unreadable one giving 0.
ColorRef ColourSetting(const char* key) {
    return static_cast<ColorRef>(std::atol(SettingString(key).c_str()));
}

// The controls that make sense only with frames switched on. The three link colour buttons are
// left out because those colours apply without frames too.
constexpr unsigned kFrameControls[] = {kLinksOutwardRadio,  kLinksInwardRadio,
                                       kLinksColoredRadio,  kLinksTransparentRadio,
                                       kLinksInvertedRadio, kLinksFrameColorButton};

}  // namespace

// The context is held by reference and its view is looked up again in OnOK, so it must outlive the
// page.
CQorOptLinks::CQorOptLinks(const COptionsContext& context)
    : PropertyPage(kLinksPageTemplate), m_context(context) {
    if (const CHtmlViewCore* view = context.view) {
        m_useFrame = view->AnchorBorder() ? 1 : 0;
        m_linkColor = view->LinkColor();
        m_visitedColor = view->VLinkColor();
        m_cachedColor = view->CLinkColor();
        m_inward = view->AnchorInner();
        m_frameType = view->AnchorType();
        m_frameColor = view->AnchorColor();
    } else {
        // Only the low byte decides: a stored 256 counts as off, 257 as on.
        m_useFrame = static_cast<unsigned char>(SettingInt("3DAncBorder")) != 0 ? 1 : 0;
        m_linkColor = ColourSetting("LinkColor");
        m_visitedColor = ColourSetting("VLinkColor");
        m_cachedColor = ColourSetting("CLinkColor");
        m_inward = static_cast<unsigned char>(SettingInt("3DAncIn"));
        m_frameType = static_cast<unsigned char>(SettingInt("3DAncType"));
        m_frameColor = ColourSetting("3DAncColor");
    }
}

// This chooses a radio and leaves the stored type alone. A type of 7 shows as transparent, yet
// m_frameType stays 7 and is written back as 7 unless a type radio is clicked.
unsigned CQorOptLinks::TypeRadioFor(unsigned char type) {
    if (type == kLinkFrameColored) return kLinksColoredRadio;
    if (type == kLinkFrameInverted) return kLinksInvertedRadio;
    return kLinksTransparentRadio;
}

unsigned CQorOptLinks::InwardRadioFor(unsigned char inward) {
    return inward != 0 ? kLinksInwardRadio : kLinksOutwardRadio;
}

// The signed cast keeps the text within the range of a 32-bit long, which ColourSetting needs for
// its atol. A colour with all 32 bits set becomes "-1" and is read back to the same bits.
std::string CQorOptLinks::ColorText(ColorRef colour) {
    return std::to_string(static_cast<std::int32_t>(colour));
}

void CQorOptLinks::DoDataExchange(bool save) {
    ExchangeCheck(save, kLinksUseFrameCheck, m_useFrame);
}

// Gives null when the id has no control or the control is not a colour button, so callers must
// test the result.
CColorButton* CQorOptLinks::Button(unsigned id) const {
    return dynamic_cast<CColorButton*>(GetControl(id));
}

void CQorOptLinks::OnInitDialog() {
    // The template's plain buttons become colour buttons before anything is shown in them.
    CColorButton::ReplaceTemplateButton(this, kLinksLinkColorButton, m_linkColor);
    CColorButton::ReplaceTemplateButton(this, kLinksVisitedColorButton, m_visitedColor);
    CColorButton::ReplaceTemplateButton(this, kLinksCachedColorButton, m_cachedColor);
    CColorButton::ReplaceTemplateButton(this, kLinksFrameColorButton, m_frameColor);

    PropertyPage::OnInitDialog();
    // The enabled state stays as the template has it: only a click on the check box changes it.
    optpage::CheckRadio(*this, InwardRadioFor(m_inward));
    optpage::CheckRadio(*this, TypeRadioFor(m_frameType));

    optpage::OnClick(*this, kLinksUseFrameCheck, [this] { OnUse3DFrame(); });
    optpage::OnClick(*this, kLinksOutwardRadio, [this] { OnOutward(); });
    optpage::OnClick(*this, kLinksInwardRadio, [this] { OnInward(); });
    optpage::OnClick(*this, kLinksColoredRadio, [this] { OnColored(); });
    optpage::OnClick(*this, kLinksTransparentRadio, [this] { OnTransparent(); });
    optpage::OnClick(*this, kLinksInvertedRadio, [this] { OnInverted(); });
    optpage::OnClick(*this, kLinksLinkColorButton, [this] { OnLinkColor(); });
    optpage::OnClick(*this, kLinksVisitedColorButton, [this] { OnVisitedColor(); });
    optpage::OnClick(*this, kLinksCachedColorButton, [this] { OnCachedColor(); });
    optpage::OnClick(*this, kLinksFrameColorButton, [this] { OnFrameColor(); });
}

// Reads the check box itself, because m_useFrame changes only in the data exchange and can still
// hold the earlier state during a click.
void CQorOptLinks::OnUse3DFrame() {
    const auto* check = dynamic_cast<wxCheckBox*>(GetControl(kLinksUseFrameCheck));
    if (!check) return;
    const bool on = check->GetValue();
    for (unsigned id : kFrameControls)
        if (wxWindow* control = GetControl(id)) control->Enable(on);
}

// The colour parameter refers to the page's own member, so a choice lands there even if the button
// cannot be found. Any result other than 1 leaves the button as it is.
void CQorOptLinks::PickInto(unsigned buttonId, ColorRef& colour) {
    if (PickColor(this, colour) != 1) return;
    if (CColorButton* button = Button(buttonId)) button->SetColor(colour);
}

void CQorOptLinks::OnOK() {
    PropertyPage::OnOK();
    if (CHtmlViewCore* view = m_context.view) {
        view->SetAnchorFrames(static_cast<unsigned char>(m_useFrame), m_inward, m_frameType,
                              m_frameColor);
        view->SetLinkColors(m_linkColor, m_visitedColor, m_cachedColor);
        // The image list is given the link colour separately from the view, and a view may have no
        // list.
        if (CQorImgList* images = view->ImageList()) images->SetLinkColor(m_linkColor);
    }
    // From here on everything is stored whether or not there is a view, under the same keys the
    // constructor reads.
    WriteProfileInt(kSettingsSection, "3DAncBorder", m_useFrame);
    WriteProfileInt(kSettingsSection, "3DAncIn", m_inward);
    WriteProfileInt(kSettingsSection, "3DAncType", m_frameType);
    // Colours must be written as strings because ColourSetting fetches them with SettingString;
    // the three values above are read as integers.
    WriteProfileString(kSettingsSection, "LinkColor", ColorText(m_linkColor));
    WriteProfileString(kSettingsSection, "VLinkColor", ColorText(m_visitedColor));
    WriteProfileString(kSettingsSection, "CLinkColor", ColorText(m_cachedColor));
    WriteProfileString(kSettingsSection, "3DAncColor", ColorText(m_frameColor));
}
