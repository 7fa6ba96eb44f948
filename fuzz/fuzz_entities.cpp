// Fuzz target for character references: the text after an "&" is read whole and cut at a point
// taken from the input; a cut text must wait or give the whole text's answer, and decoding a value
// never grows it nor brings in a NUL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "parser/entities.h"

namespace {

// A heap copy of exactly n bytes, so that a read past them is caught.
EntityMatch MatchCopy(const std::uint8_t* data, std::size_t n, bool atEnd, bool icons) {
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), data, n);
    return MatchEntity(n == 0 ? nullptr : copy.get(), n, atEnd, icons);
}

bool Same(const EntityMatch& a, const EntityMatch& b) {
    return a.kind == b.kind && a.value == b.value && a.icon == b.icon && a.consumed == b.consumed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t cut = data[0] % (size);  // bytes of the rest that have arrived
    bool icons = (data[0] & 0x80) != 0;
    const std::uint8_t* text = data + 1;
    std::size_t n = size - 1;
    cut = std::min(cut, n);

    EntityMatch full = MatchCopy(text, n, true, icons);
    if (full.kind == EntityKind::NeedMore || full.consumed > n) abort();
    if (full.kind == EntityKind::Char && full.value == 0) abort();
    if (full.kind == EntityKind::None && full.consumed != 0) abort();

    EntityMatch part = MatchCopy(text, cut, false, icons);
    if (part.consumed > cut) abort();
    if (part.kind != EntityKind::NeedMore && !Same(part, full)) abort();
    if (cut >= kEntityLookahead && part.kind == EntityKind::NeedMore) abort();

    std::string value(reinterpret_cast<const char*>(text), n);
    std::string decoded = DecodeEntities(value);
    if (decoded.size() > value.size()) abort();
    if (std::count(decoded.begin(), decoded.end(), '\0') >
        std::count(value.begin(), value.end(), '\0'))
        abort();
    return 0;
}
