// The "Jpeg" page of the options sheet: the JPEG library's settings that apply to the next
// picture decoded. The values are the library's own codes.
#pragma once
#include "platform/wx/property_page.h"

struct COptionsContext;

constexpr unsigned kJpegPageTemplate = 225;
// DCT method radios: 0 slow integer, 1 fast integer, 2 floating point.
constexpr unsigned kJpegDctIntRadio = 260;
constexpr unsigned kJpegDctFastRadio = 261;
constexpr unsigned kJpegDctFloatRadio = 262;
// Dither radios: 0 none, 1 ordered, 2 Floyd-Steinberg.
constexpr unsigned kJpegDitherNoneRadio = 263;
constexpr unsigned kJpegDitherOrderedRadio = 264;
constexpr unsigned kJpegDitherFloydRadio = 265;
constexpr unsigned kJpegSmoothCheck = 266;
constexpr unsigned kJpegTwoPassCheck = 267;
constexpr unsigned kJpegGreyCheck = 268;

class CQorOptJpeg : public platform::PropertyPage {
public:
    // Starts from the application's values (the settings when the context has none).
    explicit CQorOptJpeg(const COptionsContext& context);

    // The radios: each sets its code at once.
    void OnDctInt() { m_dct = 0; }
    void OnDctFast() { m_dct = 1; }
    void OnDctFloat() { m_dct = 2; }
    void OnDitherNone() { m_dither = 0; }
    void OnDitherOrdered() { m_dither = 1; }
    void OnDitherFloydSteinberg() { m_dither = 2; }

    // The application takes the five values, and JPG_2Pass, JPG_Grey, JPG_Smooth, JPG_DCT and
    // JPG_Dither are written.
    void OnOK() override;

    int TwoPass() const { return m_twoPass; }
    int Grey() const { return m_grey; }
    int Smooth() const { return m_smooth; }
    int DctMethod() const { return m_dct; }
    int DitherMode() const { return m_dither; }

protected:
    void OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    const COptionsContext& m_context;
    int m_twoPass = 0;
    int m_grey = 0;
    int m_smooth = 0;
    int m_dct = 0;
    int m_dither = 0;
};
