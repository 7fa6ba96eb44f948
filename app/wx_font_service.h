// The font service on wx: makes one wxFont per font description on the UI thread, measures it
// in a memory device context and keeps the metrics. A worker that meets a new font asks the UI
// thread through the message bus and blocks until it has been measured.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/string.h>

#include "platform/message_bus.h"
#include "view/font_service.h"

namespace platform {

class WxFontService : public IFontService {
public:
    // Made and destroyed on the UI thread. Font heights and metrics are in the pixels of a
    // device with the given resolution (0: the screen's). Glyphs are measured at the height as
    // given; a device whose pixels are not square stretches the widths by dpiX / dpiY. With
    // late widths the characters from FontMetrics::kLateFrom up are measured when first asked
    // for (FontMetrics::Width), else together with the rest.
    explicit WxFontService(int dpiX = 0, int dpiY = 0, bool lateWidths = true);
    ~WxFontService() override;
    WxFontService(const WxFontService&) = delete;
    WxFontService& operator=(const WxFontService&) = delete;

    std::shared_ptr<const FontMetrics> GetMetrics(const FontDesc& desc) override;

    // UI thread only: the wx font of a description, made once and kept.
    const wxFont& GetWxFont(const FontDesc& desc);
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }
    // How many measurements a worker asked the UI thread for (tests).
    int RemoteRequests() const;
    // How many characters were measured late, and in how many rounds (tests).
    int LateMeasured() const;
    int LateRounds() const;

    // A font whose character codes stand for pictures (Wingdings) rather than letters.
    static bool IsSymbolFont(const FontDesc& desc);
    // The Unicode character shown for a code of the symbol font.
    static wchar_t SymbolChar(unsigned char code);
    // The text as the toolkit draws it in that font: Windows-1252 for text fonts, the shapes of
    // the symbol font for Wingdings.
    static wxString DisplayText(const FontDesc& desc, std::string_view text);
    // The wx font for a description (without caching).
    static wxFont MakeFont(const FontDesc& desc);

private:
    class Target;
    class LateWidths;
    struct Request;
    struct CharRequest;
    struct Link;

    std::shared_ptr<const FontMetrics> MeasureOnUi(const FontDesc& desc);
    FontMetrics Measure(const FontDesc& desc);
    wxMemoryDC& MeasuringDc();
    // UI thread: the widths of characters alone, in the device's pixels.
    void MeasureChars(const FontDesc& desc, const unsigned char* codes, int count, int* widths);
    // UI thread: MeasureChars for characters measured late, counted.
    void MeasureLateOnUi(const FontDesc& desc, const unsigned char* codes, int count, int* widths);

    int m_dpiX;
    int m_dpiY;
    mutable std::mutex m_mutex;
    std::unordered_map<FontDesc, std::shared_ptr<const FontMetrics>, FontDescHash> m_metrics;
    // UI thread only.
    std::unordered_map<FontDesc, wxFont, FontDescHash> m_fonts;
    std::unique_ptr<wxBitmap> m_bitmap;
    std::unique_ptr<wxMemoryDC> m_dc;
    MsgId m_msgMeasure;
    std::unique_ptr<Target> m_target;
    int m_remoteRequests = 0;
    bool m_lateWidths;
    // Shared with the late tables of the records, which may outlive the service.
    std::shared_ptr<Link> m_link;
    std::atomic<int> m_lateMeasured{0};
    std::atomic<int> m_lateRounds{0};
};

}  // namespace platform
