/*
 * Lets the user edit the styles, bullets, background colour and display switches on a working
 * copy, and applies them on OK when there is an active view. OnInitDialog builds one
 * StyleEditEntry per style and fills the controls. The six number fields serve all styles in turn:
 * m_current names the style they belong to, and a switch stores them there before it shows
 * another. The preview draws straight from the working copy. OnOK stores the open fields, writes
 * the settings and the view's options while the workers are paused, then has the view reload its
 * styles.
 */
#include "ui/qor_opt_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/fontpicker.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/settings.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/color_button.h"
#include "ui/options_context.h"
#include "ui/pick_color.h"
#include "view/html_view_core.h"
#include "view/style_tables.h"

namespace {

// What a page made without a record works on: nothing.
const COptionsContext kNoContext;

constexpr int kFirstBulletCode = 32;
constexpr int kBulletCodes = 224;  // 32 to 255

// Read once and kept. The fallback of 96 keeps the divisions by it in PlainFont finite when the
// screen reports no usable value.
double ScreenPpi() {
    static const double ppi = [] {
        const int y = wxScreenDC().GetPPI().y;
        return y > 0 ? double(y) : 96.0;
    }();
    return ppi;
}

}  // namespace

wxFont PlainFont(const FontDesc& desc) {
    // The sign of the height picks the measure: a positive one is passed on as a pixel height, a
    // negative one is an em height converted to points. At 96 pixels per inch, -16 gives 16 * 72 /
    // 96 = 12 points, and 0 counts as 13 pixels, which gives 9.75 points.
    const int em = desc.height == 0 ? 13 : std::clamp(std::abs(desc.height), 1, 1000);
    wxFontInfo info =
        desc.height > 0 ? wxFontInfo(wxSize(0, em)) : wxFontInfo(double(em) * 72.0 / ScreenPpi());
    if (!desc.faceName.empty()) info.FaceName(platform::ToWx(desc.faceName));
    info.Italic(desc.italic != 0)
        .Underlined(desc.underline != 0)
        .Strikethrough(desc.strikeOut != 0);
    // A weight of 0 or less means none was given and becomes the normal 400.
    info.Weight(desc.weight <= 0 ? 400 : std::clamp(desc.weight, 1, 1000));
    return wxFont(info);
}

namespace {

// The logical font of a chosen font, the fields the chooser does not know kept from before.
FontDesc DescOfFont(const wxFont& font, FontDesc desc) {
    // The name is cut before the comparison, so a long name that was stored cut still counts as
    // unchanged. For a new face the old pitch and family no longer apply and go back to 0.
    const std::string face = platform::FromWx(font.GetFaceName()).substr(0, kFaceNameMax);
    if (face != desc.faceName) {
        desc.faceName = face;
        desc.pitchAndFamily = 0;
    }
    const double points = font.GetFractionalPointSize();
    // The reverse of the em branch in PlainFont: 12 points at 96 pixels per inch become -16. At
    // least 1 is kept, because a height of 0 would be read back as the default size.
    if (points > 0) desc.height = -std::max(1, int(std::lround(points * ScreenPpi() / 72.0)));
    desc.weight = font.GetNumericWeight();
    // The settings keep an italic font as 255.
    desc.italic = font.GetStyle() == wxFONTSTYLE_NORMAL ? 0 : 255;
    return desc;
}

// The toolkit's font chooser (as a picker button, so that it opens the system dialog), with the
// colour and the two effects it lacks beside it.
bool RunFontChoiceDialog(wxWindow* owner, FontChoice& choice) {
    wxDialog dlg(owner, wxID_ANY, "Schrift");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* picker = new wxFontPickerCtrl(&dlg, wxID_ANY, PlainFont(choice.font), wxDefaultPosition,
                                        wxDefaultSize, wxFNTP_FONTDESC_AS_LABEL);
    sizer->Add(picker, 0, wxEXPAND | wxALL, 8);
    // A style without a colour starts as 0, which is black, just as CStylePreview::Draw paints it.
    ColorRef colour = choice.colour == kNoColour ? 0 : ColorRef(choice.colour);
    auto* colourButton =
        new CColorButton(&dlg, wxID_ANY, "Farbe...", wxDefaultPosition, wxSize(100, 26), colour);
    // The handler captures locals by reference, which holds because ShowModal returns before they
    // go out of scope.
    colourButton->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        if (PickColor(&dlg, colour)) colourButton->SetColor(colour);
    });
    sizer->Add(colourButton, 0, wxLEFT | wxRIGHT, 8);
    auto* underline = new wxCheckBox(&dlg, wxID_ANY, "Unterstrichen");
    underline->SetValue(choice.font.underline != 0);
    auto* strike = new wxCheckBox(&dlg, wxID_ANY, "Durchgestrichen");
    strike->SetValue(choice.font.strikeOut != 0);
    sizer->Add(underline, 0, wxALL, 8);
    sizer->Add(strike, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    wxStdDialogButtonSizer* buttons = dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP);
    // The program has no help to show yet.
    if (wxWindow* help = dlg.FindWindow(wxID_HELP)) help->Disable();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    if (dlg.ShowModal() != wxID_OK) return false;
    choice.font = DescOfFont(picker->GetSelectedFont(), choice.font);
    // The two effects are set after DescOfFont, which hands back their former values along with
    // the other kept fields.
    choice.font.underline = underline->GetValue() ? 1 : 0;
    choice.font.strikeOut = strike->GetValue() ? 1 : 0;
    choice.colour = std::int32_t(colour);
    return true;
}

// Empty until SetFontChoiceRunner fills it; OnFont then falls back to RunFontChoiceDialog.
FontChoiceRunner& Runner() {
    static FontChoiceRunner runner;
    return runner;
}

// A signed number as the dialog manager reads an edit field: optional blanks and sign, then only
// digits; anything else (or nothing, or a number out of range) reads as 0.
int ParseEditInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i >= text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        // The limit is one above the largest int, so that the digits of -2147483648 get through;
        // the same digits without a minus are turned to 0 by the test after the sign is applied.
        // Testing after each digit keeps value far from overflowing.
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return 0;
    return static_cast<int>(value);
}

}  // namespace

// An index into this order is also the index into m_styles, the line in the style combo box and
// the index given to the preview, so all of them follow from this one table. The first entry is
// the style shown when the page opens.
const std::vector<int>& DisplayStyleOrder() {
    static const std::vector<int> order = {
        kStyleStandard, kStyleH1,      kStyleH2,  kStyleH3,        kStyleH4,         kStyleH5,
        kStyleH6,       kStyleADDRESS, kStyleHR,  kStyleTT,        kStyleBLOCKQUOTE, kStylePRE,
        kStyleUL,       kStyleOL,      kStyleDL,  kStyleWingdings, kStyleEM,         kStyleSTRONG,
        kStyleSAMP,     kStyleKBD,     kStyleVAR, kStyleDFN,       kStyleCITE,       kStyleNOTE};
    return order;
}

// The name is the string resource whose number is the style id plus a fixed offset, so each style
// in DisplayStyleOrder needs a string there.
StyleEditEntry::StyleEditEntry(int id)
    : para(id),
      font(id),
      name(platform::ResourceStore::Instance().GetString(unsigned(id) + kStyleNameStringOffset)) {}

// The y values are bottoms of text lines, cy being the height of one. With width 200, left 20,
// right 10, first -5, above 10, below 5, leading 2 and cy 16, the first line starts at x 15 and
// ends at y 26, the second starts at x 20 and ends at y 44, and the rule runs from 20 to 190 at y
// 49.
PreviewGeometry ComputePreviewGeometry(const CParaStyle& p, int clientWidth, int cy) {
    PreviewGeometry g;
    g.lineEndRight = clientWidth - p.m_rightIndent;
    g.firstBottom = p.m_spaceAbove + cy;
    g.firstX = p.m_leftIndent + p.m_firstIndent;
    g.secondX = p.m_leftIndent;
    g.secondBottom = p.m_spaceAbove + p.m_leading + 2 * cy;
    g.ruleLeft = p.m_leftIndent;
    g.ruleRight = clientWidth - p.m_rightIndent;
    g.ruleY = p.m_spaceAbove + p.m_spaceBelow + p.m_leading + 2 * cy;
    return g;
}

void SetFontChoiceRunner(FontChoiceRunner runner) {
    Runner() = std::move(runner);
}

// The preview.

CStylePreview::CStylePreview(wxWindow* parent, const wxRect& rect,
                             const std::vector<std::unique_ptr<StyleEditEntry>>* styles)
    : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(),
               wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, kStylePreviewClassName),
      m_styles(styles) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // Gives a paint that comes before the first SetStyle a usable font.
    if (m_styles && !m_styles->empty()) m_font = PlainFont((*m_styles)[0]->font.LogFont());
    Bind(wxEVT_PAINT, &CStylePreview::OnPaint, this);
}

// Only stores the values; the caller asks for the repaint, as SendPreviewFont does.
void CStylePreview::SetStyle(int index, const wxFont& font) {
    m_index = index;
    m_font = font;
}

void CStylePreview::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc);
}

void CStylePreview::Draw(wxDC& dc) {
    // m_styles points to the page's own vector, not to a copy, so the index is tested against its
    // present size at each paint.
    if (!m_font.IsOk() || !m_styles || m_index < 0 || m_index >= static_cast<int>(m_styles->size()))
        return;
    const StyleEditEntry& entry = *(*m_styles)[static_cast<std::size_t>(m_index)];
    const platform::ResourceStore& res = platform::ResourceStore::Instance();
    const wxString lineEnd = platform::ToWx(res.GetString(kPreviewLineEndString));
    const wxString first = platform::ToWx(res.GetString(kPreviewFirstLineString));
    const wxString second = platform::ToWx(res.GetString(kPreviewSecondLineString));
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const std::int32_t colour = entry.font.GetColour();
    dc.SetTextForeground(colour == kNoColour ? *wxBLACK : WxColour(ColorRef(colour)));
    const int cy = dc.GetTextExtent(lineEnd).y;
    const PreviewGeometry g = ComputePreviewGeometry(entry.para, GetClientSize().x, cy);
    // DrawText takes the top left corner, so the text height is taken off each bottom, and the
    // line-end text also gives up its width to finish at the right indent.
    dc.DrawText(lineEnd, g.lineEndRight - dc.GetTextExtent(lineEnd).x, g.firstBottom - cy);
    dc.DrawText(first, g.firstX, g.firstBottom - dc.GetTextExtent(first).y);
    dc.DrawText(second, g.secondX, g.secondBottom - dc.GetTextExtent(second).y);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(g.ruleLeft, g.ruleY, g.ruleRight, g.ruleY);
}

// The page.

CQorOptDisplay::CQorOptDisplay(const COptionsContext* context)
    : PropertyPage(kDisplayPageTemplate), m_context(context ? context : &kNoContext) {}

CQorOptDisplay::~CQorOptDisplay() {
    // The preview paints from the working copy, which goes with the page's members: the
    // children go first.
    DestroyChildren();
}

// Null when the page has no such control or it is not a combo box; callers test for that.
wxComboBox* CQorOptDisplay::Combo(unsigned id) const {
    return dynamic_cast<wxComboBox*>(GetControl(id));
}

int CQorOptDisplay::EditInt(unsigned id) const {
    auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(id));
    return edit ? ParseEditInt(platform::FromWx(edit->GetValue())) : 0;
}

// ChangeValue, unlike SetValue, sends no text event, so filling a field is not taken for typing.
void CQorOptDisplay::SetEditInt(unsigned id, int value) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(id)))
        edit->ChangeValue(wxString::Format("%d", value));
}

wxFont CQorOptDisplay::MakeFont(const FontDesc& desc) const {
    if (m_context->makeFont) return m_context->makeFont(desc);
    return PlainFont(desc);
}

void CQorOptDisplay::OnInitDialog() {
    // 1. The working copy.
    m_current = 0;
    m_styles.clear();
    for (int id : DisplayStyleOrder()) m_styles.push_back(std::make_unique<StyleEditEntry>(id));

    // 2. The preview over the place the template keeps for it.
    if (wxWindow* place = GetControl(kDisplayPreviewPlace)) place->Hide();
    // The preview gets the address of m_styles, so a changed entry shows at the next repaint
    // without being handed over again.
    m_preview =
        new CStylePreview(this, platform::DialogUnitsToPixels(this, 15, 95, 175, 70), &m_styles);

    // 3. The bullet font (of the symbol style) and the preview font; the bullet characters.
    FontDesc bulletDesc = CFontStyle(kStyleWingdings).LogFont();
    // The symbol style built above is only the fallback; the one in the application's global
    // tables wins when it is there.
    if (m_context->styles && m_context->styles->font)
        if (const CFontStyle* s = m_context->styles->font->FindById(kStyleWingdings))
            bulletDesc = s->LogFont();
    m_bulletFont = MakeFont(bulletDesc);
    m_previewFont = MakeFont(m_styles[0]->font.LogFont());
    for (unsigned id : {kDisplayBullet1Combo, kDisplayBullet2Combo}) {
        wxComboBox* combo = Combo(id);
        if (!combo) continue;
        combo->SetFont(m_bulletFont);
        wxArrayString items;
        // Item n must stand for code 32 + n, because selections are turned into codes and back by
        // that offset alone: code 183 is item 151. Leaving out a code would shift all later ones.
        for (int code = kFirstBulletCode; code < kFirstBulletCode + kBulletCodes; ++code) {
            const std::string one(1, static_cast<char>(code));
            items.Add(m_context->displayText ? m_context->displayText(bulletDesc, one)
                                             : platform::ToWx(one));
        }
        combo->Append(items);
    }

    // 4. The values of the active view and of the application.
    if (m_context->view) {
        CHtmlViewCore* view = m_context->view;
        m_bullet1 = view->BulletChar1() - kFirstBulletCode;
        m_bullet2 = view->BulletChar2() - kFirstBulletCode;
        m_bkColor = view->BKColor();
        m_3dTableBorder = view->TableBorder3D() ? 1 : 0;
        m_bodyTag = view->HonourBodyTag() ? 1 : 0;
        if (m_context->app && view->ImageList())
            m_imgBorder = m_context->app->GetFlag(COptionsAppValues::kImgBorder) ? 1 : 0;
    }
    if (m_context->app)
        m_imagesWhileLoading =
            m_context->app->GetFlag(COptionsAppValues::kImagesWhileLoading) ? 1 : 0;
    // A view's code below 32 gives a negative index and selects nothing. The member keeps that
    // index, so OnOK gets the same code back if the user picks no other: 7 becomes -25 and then 7
    // again.
    if (wxComboBox* c = Combo(kDisplayBullet1Combo);
        c && m_bullet1 >= 0 && m_bullet1 < kBulletCodes)
        c->SetSelection(m_bullet1);
    if (wxComboBox* c = Combo(kDisplayBullet2Combo);
        c && m_bullet2 >= 0 && m_bullet2 < kBulletCodes)
        c->SetSelection(m_bullet2);
    m_bkButton = CColorButton::ReplaceTemplateButton(this, kDisplayBackgroundButton, m_bkColor);

    // 5. The style names, the values of the first style, and the switch to it.
    if (wxComboBox* styles = Combo(kDisplayStyleCombo)) {
        for (const auto& e : m_styles) styles->Append(platform::ToWx(e->name));
        // The fields must be filled before OnSelChangeStyle runs, because it first stores them
        // into style m_current, here 0. Empty fields read as 0 and would wipe the indents and
        // spacing of the first style.
        ShowEdits(0);
        styles->SetSelection(0);
        OnSelChangeStyle();
    }

    // 6. The check boxes from the switches.
    PropertyPage::OnInitDialog();

    // The inner handler copies this and the member pointer, since the parameters of this lambda
    // are gone by the time a click arrives. A control the template lacks is passed over.
    const auto bindButton = [this](unsigned id, void (CQorOptDisplay::*handler)()) {
        if (wxWindow* b = GetControl(id))
            b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    bindButton(kDisplayTestButton, &CQorOptDisplay::OnTest);
    bindButton(kDisplayFontButton, &CQorOptDisplay::OnFont);
    bindButton(kDisplayBackgroundButton, &CQorOptDisplay::OnBackground);
    const auto bindCombo = [this](unsigned id, void (CQorOptDisplay::*handler)()) {
        if (wxComboBox* c = Combo(id))
            c->Bind(wxEVT_COMBOBOX, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    bindCombo(kDisplayBullet1Combo, &CQorOptDisplay::OnSelChangeBullet1);
    bindCombo(kDisplayBullet2Combo, &CQorOptDisplay::OnSelChangeBullet2);
    bindCombo(kDisplayStyleCombo, &CQorOptDisplay::OnSelChangeStyle);
}

// Only the four switches travel this way. The bullets and the background colour are kept by their
// own handlers, and the number fields by StoreEdits.
void CQorOptDisplay::DoDataExchange(bool save) {
    ExchangeCheck(save, kDisplayImageBorderCheck, m_imgBorder);
    ExchangeCheck(save, kDisplayTableBorderCheck, m_3dTableBorder);
    ExchangeCheck(save, kDisplayBodyTagCheck, m_bodyTag);
    ExchangeCheck(save, kDisplayImagesWhileLoadingCheck, m_imagesWhileLoading);
}

// index must be the style whose numbers are in the fields now, not the one about to be shown. A
// field that does not hold a number stores 0, and an index out of range stores nothing.
void CQorOptDisplay::StoreEdits(int index) {
    if (index < 0 || index >= static_cast<int>(m_styles.size())) return;
    CParaStyle& p = m_styles[static_cast<std::size_t>(index)]->para;
    p.m_leftIndent = EditInt(kDisplayLeftEdit);
    p.m_rightIndent = EditInt(kDisplayRightEdit);
    p.m_firstIndent = EditInt(kDisplayFirstEdit);
    p.m_spaceAbove = EditInt(kDisplayAboveEdit);
    p.m_spaceBelow = EditInt(kDisplayBelowEdit);
    p.m_leading = EditInt(kDisplayLeadingEdit);
}

// The counterpart of StoreEdits. Both must cover the same fields: one stored but not shown would
// carry the number of one style into the next.
void CQorOptDisplay::ShowEdits(int index) {
    if (index < 0 || index >= static_cast<int>(m_styles.size())) return;
    const CParaStyle& p = m_styles[static_cast<std::size_t>(index)]->para;
    SetEditInt(kDisplayAboveEdit, p.m_spaceAbove);
    SetEditInt(kDisplayBelowEdit, p.m_spaceBelow);
    SetEditInt(kDisplayLeadingEdit, p.m_leading);
    SetEditInt(kDisplayLeftEdit, p.m_leftIndent);
    SetEditInt(kDisplayRightEdit, p.m_rightIndent);
    SetEditInt(kDisplayFirstEdit, p.m_firstIndent);
}

// The index is not tested here; OnSelChangeStyle and OnFont have both done so. The font is made
// anew from the working copy, so this must follow any change to the entry's font.
void CQorOptDisplay::SendPreviewFont(int index) {
    m_previewFont = MakeFont(m_styles[static_cast<std::size_t>(index)]->font.LogFont());
    if (!m_preview) return;
    m_preview->SetStyle(index, m_previewFont);
    m_preview->Refresh();
}

// Selecting the same style again stores the typed numbers and repaints the preview with them.
void CQorOptDisplay::OnTest() {
    OnSelChangeStyle();
}

// Keeps the item index, not the character code; OnOK adds the offset of 32.
void CQorOptDisplay::OnSelChangeBullet1() {
    if (wxComboBox* c = Combo(kDisplayBullet1Combo)) m_bullet1 = c->GetSelection();
}

void CQorOptDisplay::OnSelChangeBullet2() {
    if (wxComboBox* c = Combo(kDisplayBullet2Combo)) m_bullet2 = c->GetSelection();
}

void CQorOptDisplay::OnSelChangeStyle() {
    wxComboBox* combo = Combo(kDisplayStyleCombo);
    if (!combo) return;
    const int s = combo->GetSelection();
    if (s < 0 || s >= static_cast<int>(m_styles.size())) return;
    // The order matters: the fields are saved to the old style before ShowEdits overwrites them,
    // and m_current changes last. Going from style 0 to 3 stores the fields in 0, shows the font
    // and numbers of 3, and then sets m_current to 3. When the style stays the same, the numbers
    // are stored and shown again.
    StoreEdits(m_current);
    SendPreviewFont(s);
    ShowEdits(s);
    m_current = s;
}

void CQorOptDisplay::OnFont() {
    wxComboBox* combo = Combo(kDisplayStyleCombo);
    const int s = combo ? combo->GetSelection() : -1;
    if (s < 0 || s >= static_cast<int>(m_styles.size())) return;
    StyleEditEntry& entry = *m_styles[static_cast<std::size_t>(s)];
    // The dialog works on a copy, so Cancel leaves the entry as it was.
    FontChoice choice{entry.font.LogFont(), entry.font.GetColour()};
    const bool ok = Runner() ? Runner()(this, choice) : RunFontChoiceDialog(this, choice);
    if (!ok) return;
    entry.font.SetColour(choice.colour);
    entry.font.SetLogFont(choice.font);
    SendPreviewFont(s);
    // Also stores the numbers typed since the last switch, so that the new font is previewed with
    // them.
    OnSelChangeStyle();
    if (m_preview) m_preview->Refresh();
}

// Only the page's copy of the colour changes here; the view gets it in OnOK.
void CQorOptDisplay::OnBackground() {
    if (!PickColor(this, m_bkColor)) return;
    if (m_bkButton) m_bkButton->SetColor(m_bkColor);
}

void CQorOptDisplay::OnOK() {
    // 1. Without an active view nothing is done; a page never shown has no values of its own.
    if (!m_context->view || !WasShown()) return;
    CHtmlViewCore* view = m_context->view;
    // The switches as the check boxes show them now; 2. the edits of the style shown.
    DoDataExchange(true);
    // Numbers typed since the last style switch exist only in the fields until this stores them,
    // so it must come before the styles are written below.
    OnSelChangeStyle();
    // 3. to 8., with the view's workers held: they read the bullets, the switches and the
    //    page state that is reset here.
    view->PauseWorkers();
    const unsigned char bullet1 = static_cast<unsigned char>(m_bullet1 + kFirstBulletCode);
    const unsigned char bullet2 = static_cast<unsigned char>(m_bullet2 + kFirstBulletCode);
    // to_string writes the code as a decimal number, so item 151 is stored as the text 183 and not
    // as the character itself.
    WriteProfileString(kSettingsSection, "UL_Char_1", std::to_string(bullet1));
    WriteProfileString(kSettingsSection, "UL_Char_2", std::to_string(bullet2));
    view->SetDisplayOptions(bullet1, bullet2, m_bkColor, m_3dTableBorder != 0, m_bodyTag != 0);
    if (m_context->app)
        m_context->app->SetFlag(COptionsAppValues::kImagesWhileLoading, m_imagesWhileLoading);
    if (!m_bodyTag) {
        // With the body tag switched off, the chosen background takes effect at once; the link
        // colours are passed back unchanged.
        view->SetColors(m_bkColor, 0, view->LinkColor(), view->VLinkColor());
        view->ResetPageState();
    }
    if (view->ImageList() && m_context->app)
        m_context->app->SetFlag(COptionsAppValues::kImgBorder, m_imgBorder);
    WriteProfileInt(kSettingsSection, "ImgBorder", m_imgBorder);
    WriteProfileInt(kSettingsSection, "3DTableBorder", m_3dTableBorder);
    WriteProfileInt(kSettingsSection, "BodyTag", m_bodyTag);
    WriteProfileInt(kSettingsSection, "ImagesWhileLoading", m_imagesWhileLoading);
    WriteProfileString(kSettingsSection, "BKColor",
                       std::to_string(static_cast<std::int32_t>(m_bkColor)));
    // Every style is written, edited or not, and before ReloadStyles, which takes the styles from
    // the settings.
    for (const auto& e : m_styles) WriteStyleEntry(e->para, e->font);
    view->ResumeWorkers();
    // 9. The view's styles anew from the settings (it holds its workers itself).
    view->ReloadStyles();
    // 10.
    PropertyPage::OnOK();
}
