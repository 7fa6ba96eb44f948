// Fuzz target of the fade banner's bitmap check: the input is taken as a packed bitmap (and, with
// an SZDD header, as the banner's resource). Whatever is accepted renders to exactly its size and
// steps through the whole fade without reading outside the bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/fade_banner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CFadeBanner banner;
    if (banner.PrepareFadeDib(bytes)) {
        if (banner.N() != 15 && banner.N() != 16) std::abort();
        banner.ComputeFadeSteps();
        for (int step = 1; step <= kFadeStepCount; ++step) banner.FadeStep(step);
        const auto rgb = banner.RenderRgb();
        if (rgb.size() != static_cast<std::size_t>(banner.Width()) * banner.Height() * 3)
            std::abort();
        for (int j = 0; j < banner.N(); ++j)
            if (banner.Current(banner.N() + j) != banner.Target(j)) std::abort();
    }
    CFadeBanner resource;
    if (resource.LoadFadeImage(std::string_view(bytes)) && resource.RenderRgb().empty())
        std::abort();
    return 0;
}
