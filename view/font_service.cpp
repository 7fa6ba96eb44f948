// Text width by table walk and the fixed-width font service used where no display is at hand.
#include "view/font_service.h"

#include <cstdlib>

int TextWidth(const FontMetrics& metrics, std::string_view text) {
    int width = 0;
    bool prepared = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code >= metrics.lateFrom && metrics.late && !prepared) {
            metrics.late->Prepare(text.substr(i));
            prepared = true;
        }
        width += metrics.Width(code);
    }
    return width;
}

FontMetrics FixedWidthFontService::Measure(const FontDesc& desc) {
    FontMetrics m;
    // A default size (0) stands for the usual 13-pixel text; a height that cannot be negated is
    // clamped so that nothing below overflows.
    long h = desc.height == 0 ? 13 : std::labs(static_cast<long>(desc.height));
    if (h > 100000) h = 100000;
    int height = static_cast<int>(h);
    m.height = height;
    m.ascent = height * 8 / 10;
    m.descent = height - m.ascent;
    m.internalLeading = 0;
    m.externalLeading = 0;
    int w = height / 2;
    if (w < 1) w = 1;
    if (desc.weight >= 600) ++w;
    m.aveCharWidth = w;
    m.maxCharWidth = w;
    m.widths.fill(w);
    return m;
}

std::shared_ptr<const FontMetrics> FixedWidthFontService::GetMetrics(const FontDesc& desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_cache.find(desc);
    if (it != m_cache.end()) return it->second;
    auto rec = std::make_shared<const FontMetrics>(Measure(desc));
    m_cache.emplace(desc, rec);
    return rec;
}

int FixedWidthFontService::MeasuredCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_cache.size());
}
