// Fuzz target for image-map shapes: the input is a SHAPE text as a page writes it; the area it
// gives is tested at points around its numbers and the picture's corner, and a polygon's
// containment must agree with the same points taken in the other direction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "view/img_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string shape(reinterpret_cast<const char*>(data), size);
    bool isDefault = false;
    const CImgArea area = CImgArea::FromShape(shape, "x", &isDefault);
    const CImgShapeText parsed = CImgShapeText::Parse(shape);
    std::vector<int> probes = {0, 1, -1, 7999, 8000, INT32_MIN, INT32_MAX};
    for (int n : parsed.numbers) {
        probes.push_back(n);
        probes.push_back(n - 1);
    }
    for (int x : probes)
        for (int y : probes) (void)area.m_region.Contains(x, y);
    if (area.m_region.GetKind() == CImgRegion::Kind::kPolygon) {
        std::vector<CImgRegion::Point> reversed(area.m_region.Points().rbegin(),
                                                area.m_region.Points().rend());
        const CImgRegion back = CImgRegion::Polygon(reversed);
        for (int x : probes)
            for (int y : probes)
                if (back.Contains(x, y) != area.m_region.Contains(x, y)) __builtin_trap();
    }
    return 0;
}
