// Fuzz target for URL resolution: the first line is the base, the rest the reference; every getter
// runs on the base, the reference and the result, and resolution is run again on its own result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t nl = input.find('\n');
    std::string baseText = nl == std::string::npos ? input : input.substr(0, nl);
    std::string refText = nl == std::string::npos ? "" : input.substr(nl + 1);

    CUrl base(nullptr, baseText);
    CUrl url(&base, refText);
    CUrl raw(&base);
    raw.m_url = refText;

    for (const CUrl* u : {&base, &url, &raw}) {
        int port = 0;
        (void)u->GetScheme();
        (void)u->GetHostPort(&port);
        (void)u->GetPath();
        (void)u->GetFragment();
        (void)u->GetUrlWithoutFragment();
    }
    CUrl again(&url, url.m_url);
    // A base cycle must end too.
    base.SetBase(&url);
    CUrl cyc(&base, refText);
    (void)cyc.GetPath();
    (void)cyc.GetScheme();
    std::string collapsed = input;
    CUrl::CollapseDotSegments(collapsed);
    return 0;
}
