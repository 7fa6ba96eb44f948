// Conversion between Windows-1252 (the program's text) and UTF-8 (resources, the toolkit).
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Characters that Windows-1252 cannot hold become '?'. Invalid UTF-8 bytes are taken as
// Windows-1252 bytes of their own value.
std::string Utf8ToCp1252(std::string_view utf8);
// The five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace platform
