// Conversion of the program's Windows-1252 text to and from wx strings, where text meets the
// toolkit.
#pragma once
#include <string>

#include <wx/string.h>

namespace platform {

wxString ToWx(const std::string& cp1252);
// Characters that Windows-1252 cannot hold become '?'.
std::string FromWx(const wxString& text);

}  // namespace platform
