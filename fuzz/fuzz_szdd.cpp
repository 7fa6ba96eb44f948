// Fuzz target of the SZDD expander: any input either gives nothing or exactly the length its
// header claims, never more than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/szdd_expander.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t kBound = 1u << 20;
    const auto out = ExpandSzdd(in, kBound);
    if (out) {
        if (out->size() > kBound) std::abort();
        const std::size_t claimed =
            static_cast<std::uint8_t>(in[10]) | (static_cast<std::uint8_t>(in[11]) << 8) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(in[12])) << 16) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(in[13])) << 24);
        if (out->size() != claimed) std::abort();
    }
    return 0;
}
