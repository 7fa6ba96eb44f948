// Fuzz target for page style sheets: the input is the sheet's text. Every record a selector may
// ask for is read back, the value readers run on the input's first line, and the bounds are
// checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "view/font_service.h"
#include "view/font_style.h"
#include "view/style_sheet.h"

namespace {

std::string KnowsOne(const std::string& family) {
    return family == "arial" ? "Liberation Sans" : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FixedWidthFontService fonts;
    SetFaceNameLookup(&KnowsOne);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CStyleSheet sheet(text.data(), text.size(), &fonts);
    if (sheet.OwnSelectors() > CStyleSheet::kMaxSelectors) std::abort();
    if (sheet.PairsApplied() > CStyleSheet::kMaxPairs) std::abort();

    const std::string line = text.substr(0, text.find('\n'));
    int number = 0;
    std::string unit;
    if (ParseStyleNumber(line, &number, &unit) && unit.size() > kStyleUnitMax) std::abort();
    (void)ParseStyleColor(line);

    for (int id = kFirstStyleId; id <= kLastStyleId; ++id) {
        CFontStyle* font = nullptr;
        CParaStyle* para = nullptr;
        int align = 0;
        if (sheet.GetTagStyle(StyleNameFromId(id), &font, &para, &align) && font) {
            if (font->GetHeight() > kMaxFontHeight || font->GetHeight() < -kMaxFontHeight)
                std::abort();
            (void)fonts.GetMetrics(font->LogFont());
        }
    }
    return 0;
}
