// The "Anzeige" page of the options sheet: the 24 named text styles (paragraph values in edit
// fields, font and colour through the font choice) with a live preview, the two bullet characters
// of unordered lists, the background colour and four switches. Style edits live in the page's
// working copy until OK, which writes everything to the settings and applies it to the active
// view and the application's values at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/font.h>
#include <wx/window.h>

#include "platform/wx/property_page.h"
#include "view/font_style.h"
#include "view/painter.h"

struct COptionsContext;
class CColorButton;
class wxComboBox;

constexpr unsigned kDisplayPageTemplate = 101;
constexpr unsigned kDisplayBullet1Combo = 2110;
constexpr unsigned kDisplayBullet2Combo = 2111;
constexpr unsigned kDisplayStyleCombo = 2112;
constexpr unsigned kDisplayLeftEdit = 2102;
constexpr unsigned kDisplayRightEdit = 2103;
constexpr unsigned kDisplayFirstEdit = 2104;
constexpr unsigned kDisplayAboveEdit = 2105;
constexpr unsigned kDisplayBelowEdit = 2106;
constexpr unsigned kDisplayLeadingEdit = 2108;
constexpr unsigned kDisplayBackgroundButton = 2116;
constexpr unsigned kDisplayFontButton = 2118;
constexpr unsigned kDisplayTestButton = 2119;
constexpr unsigned kDisplayPreviewPlace = 321;
constexpr unsigned kDisplayTableBorderCheck = 248;
constexpr unsigned kDisplayImageBorderCheck = 249;
constexpr unsigned kDisplayBodyTagCheck = 269;
constexpr unsigned kDisplayImagesWhileLoadingCheck = 293;
// The name of a style is the string of its id + this.
constexpr unsigned kStyleNameStringOffset = 1000;
// The preview's texts.
constexpr unsigned kPreviewFirstLineString = 61228;
constexpr unsigned kPreviewSecondLineString = 61229;
constexpr unsigned kPreviewLineEndString = 61230;

// A font of a logical font without the application's font service: a negative height is the em
// in pixels, a positive one the cell height.
wxFont PlainFont(const FontDesc& desc);

// The style ids in the order the page lists them.
const std::vector<int>& DisplayStyleOrder();

// One style of the working copy.
struct StyleEditEntry {
    CParaStyle para;
    CFontStyle font;
    std::string name;
    explicit StyleEditEntry(int id);
};

// Where the preview draws a paragraph format: texts are placed by the bottom of their line.
struct PreviewGeometry {
    int lineEndRight = 0;  // "Zeilenende", right-aligned to here
    int firstX = 0;        // "Erste Zeile"
    int firstBottom = 0;   // bottom of both texts of the first line
    int secondX = 0;       // "Zweite Zeile"
    int secondBottom = 0;
    int ruleLeft = 0, ruleRight = 0, ruleY = 0;  // the line under the paragraph
    bool operator==(const PreviewGeometry&) const = default;
};
// For a client width and a text height cy.
PreviewGeometry ComputePreviewGeometry(const CParaStyle& para, int clientWidth, int cy);

// What the font choice edits: the logical font and the colour (kNoColour for none).
struct FontChoice {
    FontDesc font;
    std::int32_t colour = kNoColour;
};
// Runs the font choice on choice and returns true for OK. The default is a dialog with the
// toolkit's font chooser and, beside it (the chooser has none), colour, underline and
// strike-out; tests put one in that answers without a user. Empty: the default again.
using FontChoiceRunner = std::function<bool(wxWindow* owner, FontChoice& choice)>;
void SetFontChoiceRunner(FontChoiceRunner runner);

// The preview of one style: two lines of a paragraph and the rule below it.
constexpr const char* kStylePreviewClassName = "QorAbsatzTestClass";
class CStylePreview : public wxWindow {
public:
    CStylePreview(wxWindow* parent, const wxRect& rect,
                  const std::vector<std::unique_ptr<StyleEditEntry>>* styles);
    // The style shown and the font to draw with (nothing is repainted by this itself).
    void SetStyle(int index, const wxFont& font);
    int StyleIndex() const { return m_index; }
    const wxFont& DrawFont() const { return m_font; }
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);

    const std::vector<std::unique_ptr<StyleEditEntry>>* m_styles;
    int m_index = 0;
    wxFont m_font;
};

class CQorOptDisplay : public platform::PropertyPage {
public:
    // The context (null: none) outlives the page (the sheet keeps it).
    explicit CQorOptDisplay(const COptionsContext* context);
    ~CQorOptDisplay() override;

    void OnTest();
    void OnSelChangeBullet1();
    void OnSelChangeBullet2();
    void OnSelChangeStyle();
    void OnFont();
    void OnBackground();
    // After the sheet's OK; see the file comment. A page that was never shown has nothing of its
    // own to apply and leaves settings and view alone.
    void OnOK() override;

    const std::vector<std::unique_ptr<StyleEditEntry>>& Styles() const { return m_styles; }
    int CurrentStyle() const { return m_current; }
    ColorRef BackgroundColor() const { return m_bkColor; }
    int Bullet1Index() const { return m_bullet1; }
    int Bullet2Index() const { return m_bullet2; }
    CStylePreview* Preview() const { return m_preview; }
    const wxFont& BulletFont() const { return m_bulletFont; }
    CColorButton* BackgroundButton() const { return m_bkButton; }

protected:
    void OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    wxComboBox* Combo(unsigned id) const;
    int EditInt(unsigned id) const;
    void SetEditInt(unsigned id, int value);
    void StoreEdits(int index);
    void ShowEdits(int index);
    void SendPreviewFont(int index);
    wxFont MakeFont(const FontDesc& desc) const;

    const COptionsContext* m_context;
    int m_imgBorder = 0;
    int m_3dTableBorder = 0;
    int m_bodyTag = 0;
    int m_imagesWhileLoading = 0;
    int m_bullet1 = 0;
    int m_bullet2 = 0;
    wxFont m_bulletFont;
    wxFont m_previewFont;
    ColorRef m_bkColor = 0;
    int m_current = 0;
    CStylePreview* m_preview = nullptr;
    CColorButton* m_bkButton = nullptr;
    std::vector<std::unique_ptr<StyleEditEntry>> m_styles;
};
