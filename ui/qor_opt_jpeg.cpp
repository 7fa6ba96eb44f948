/*
 * Works on five JPEG decoding values, held as plain integers in the page between opening and OK.
 * They are loaded once, from the application's values if the context has them and otherwise from
 * the settings. The three check boxes reach their members through the data exchange, while each
 * radio click stores its code directly. OK copies the members to the application, if there is one,
 * and to the settings in either case.
 */
#include "ui/qor_opt_jpeg.h"

#include "base/settings.h"
#include "ui/option_page_controls.h"
#include "ui/options_context.h"

// The page keeps a reference to the context and reads it again in OnOK, so the context must
// outlive the page.
CQorOptJpeg::CQorOptJpeg(const COptionsContext& context)
    : PropertyPage(kJpegPageTemplate), m_context(context) {
    if (const COptionsAppValues* app = context.app) {
        m_twoPass = app->jpg2Pass;
        m_grey = app->jpgGrey;
        m_smooth = app->jpgSmooth;
        m_dct = app->jpgDct;
        m_dither = app->jpgDither;
    } else {
        // The cast keeps only the low byte, so a stored 256 loads as 0 and 257 as 1. The two codes
        // below are loaded whole and may lie outside 0 to 2.
        m_twoPass = static_cast<unsigned char>(SettingInt("JPG_2Pass"));
        m_grey = static_cast<unsigned char>(SettingInt("JPG_Grey"));
        m_smooth = static_cast<unsigned char>(SettingInt("JPG_Smooth"));
        m_dct = SettingInt("JPG_DCT");
        m_dither = SettingInt("JPG_Dither");
    }
}

void CQorOptJpeg::DoDataExchange(bool save) {
    ExchangeCheck(save, kJpegTwoPassCheck, m_twoPass);
    ExchangeCheck(save, kJpegGreyCheck, m_grey);
    ExchangeCheck(save, kJpegSmoothCheck, m_smooth);
}

void CQorOptJpeg::OnInitDialog() {
    PropertyPage::OnInitDialog();
    // A stored code outside its group checks no radio of another group; the value stays as it
    // was until a radio is chosen.
    if (m_dct >= 0 && m_dct <= 2)
        optpage::CheckRadio(*this, kJpegDctIntRadio + static_cast<unsigned>(m_dct));
    // The code is an offset from the first radio's id, so the three ids must stay consecutive and
    // in code order: 2 gives 263 + 2 = 265, the Floyd-Steinberg radio.
    if (m_dither >= 0 && m_dither <= 2)
        optpage::CheckRadio(*this, kJpegDitherNoneRadio + static_cast<unsigned>(m_dither));

    optpage::OnClick(*this, kJpegDctIntRadio, [this] { OnDctInt(); });
    optpage::OnClick(*this, kJpegDctFastRadio, [this] { OnDctFast(); });
    optpage::OnClick(*this, kJpegDctFloatRadio, [this] { OnDctFloat(); });
    optpage::OnClick(*this, kJpegDitherNoneRadio, [this] { OnDitherNone(); });
    optpage::OnClick(*this, kJpegDitherOrderedRadio, [this] { OnDitherOrdered(); });
    optpage::OnClick(*this, kJpegDitherFloydRadio, [this] { OnDitherFloydSteinberg(); });
}

void CQorOptJpeg::OnOK() {
    PropertyPage::OnOK();
    if (COptionsAppValues* app = m_context.app) {
        app->jpg2Pass = static_cast<unsigned char>(m_twoPass);
        app->jpgGrey = static_cast<unsigned char>(m_grey);
        app->jpgSmooth = static_cast<unsigned char>(m_smooth);
        app->jpgDct = m_dct;
        app->jpgDither = m_dither;
    }
    // Written even without application values. A DCT or dither code outside 0 to 2 goes back
    // unchanged if no radio of its group was clicked.
    WriteProfileInt(kSettingsSection, "JPG_2Pass", m_twoPass);
    WriteProfileInt(kSettingsSection, "JPG_Grey", m_grey);
    WriteProfileInt(kSettingsSection, "JPG_Smooth", m_smooth);
    WriteProfileInt(kSettingsSection, "JPG_DCT", m_dct);
    WriteProfileInt(kSettingsSection, "JPG_Dither", m_dither);
}
