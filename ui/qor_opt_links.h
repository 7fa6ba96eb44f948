// The "Links" page of the options sheet: the colours of links, visited links and links to cached
// documents, and the 3-D frames drawn around links (on or off, raised or sunken, filled with a
// colour, inverted or transparent).
#pragma once
#include <string>

#include "platform/wx/property_page.h"
#include "view/painter.h"

struct COptionsContext;
class CColorButton;

constexpr unsigned kLinksPageTemplate = 256;
constexpr unsigned kLinksUseFrameCheck = 320;
constexpr unsigned kLinksOutwardRadio = 322;
constexpr unsigned kLinksInwardRadio = 323;
constexpr unsigned kLinksFrameColorButton = 324;
constexpr unsigned kLinksColoredRadio = 325;
constexpr unsigned kLinksTransparentRadio = 326;
constexpr unsigned kLinksInvertedRadio = 327;
constexpr unsigned kLinksLinkColorButton = 2117;
constexpr unsigned kLinksVisitedColorButton = 286;
constexpr unsigned kLinksCachedColorButton = 291;

// Frame types of the link frames.
constexpr unsigned char kLinkFrameTransparent = 0;
constexpr unsigned char kLinkFrameColored = 1;
constexpr unsigned char kLinkFrameInverted = 2;

class CQorOptLinks : public platform::PropertyPage {
public:
    // Starts from the active view's values (the settings when the context has no view).
    explicit CQorOptLinks(const COptionsContext& context);

    // The radio the page checks first for a frame type: coloured and inverted have their own,
    // any other value shows as transparent; and for the inward byte (any non-zero is sunken).
    static unsigned TypeRadioFor(unsigned char type);
    static unsigned InwardRadioFor(unsigned char inward);

    // Click on the check box: the style and type radios and the frame-colour button follow it.
    void OnUse3DFrame();
    // The radios: each sets its value at once.
    void OnOutward() { m_inward = 0; }
    void OnInward() { m_inward = 1; }
    void OnColored() { m_frameType = kLinkFrameColored; }
    void OnTransparent() { m_frameType = kLinkFrameTransparent; }
    void OnInverted() { m_frameType = kLinkFrameInverted; }
    // The colour buttons: the colour dialog on the button's colour; OK takes the choice into the
    // page and the button.
    void OnLinkColor() { PickInto(kLinksLinkColorButton, m_linkColor); }
    void OnVisitedColor() { PickInto(kLinksVisitedColorButton, m_visitedColor); }
    void OnCachedColor() { PickInto(kLinksCachedColorButton, m_cachedColor); }
    void OnFrameColor() { PickInto(kLinksFrameColorButton, m_frameColor); }

    // The view takes the values (its image list the link colour), then 3DAncBorder, 3DAncIn,
    // 3DAncType, LinkColor, VLinkColor, CLinkColor and 3DAncColor are written.
    void OnOK() override;

    int UseFrame() const { return m_useFrame; }
    ColorRef LinkColor() const { return m_linkColor; }
    ColorRef VisitedColor() const { return m_visitedColor; }
    ColorRef CachedColor() const { return m_cachedColor; }
    unsigned char Inward() const { return m_inward; }
    unsigned char FrameType() const { return m_frameType; }
    ColorRef FrameColor() const { return m_frameColor; }

    // A colour as the settings hold it: signed decimal text.
    static std::string ColorText(ColorRef colour);

protected:
    void OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void PickInto(unsigned buttonId, ColorRef& colour);
    CColorButton* Button(unsigned id) const;

    const COptionsContext& m_context;
    int m_useFrame = 1;
    ColorRef m_linkColor = 0;
    ColorRef m_visitedColor = 0;
    ColorRef m_cachedColor = 0;
    unsigned char m_inward = 0;
    unsigned char m_frameType = 0;
    ColorRef m_frameColor = 0;
};
