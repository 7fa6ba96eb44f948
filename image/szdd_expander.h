// Our expander of the "SZDD" compressed files that the Windows file-expansion library reads (and
// Debian's mscompress writes): a 14-byte header and LZ77 codes over a 4096-byte window. It works in
// memory only and never writes more than the header's length, itself bounded by the caller.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The SZDD magic of the first eight bytes.
inline constexpr std::string_view kSzddMagic{"SZDD\x88\xF0\x27\x33", 8};
inline constexpr std::size_t kSzddHeaderSize = 14;

// The expanded bytes, or nothing when the data are not an SZDD file, claim more than maxBytes,
// or end before the length of their header is reached.
std::optional<std::string> ExpandSzdd(std::string_view data, std::size_t maxBytes);
