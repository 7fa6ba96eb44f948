// Conversion of the program's Windows-1252 text to and from wx strings, where text meets the
// toolkit.
#pragma once
#include <string>

#include <wx/string.h>

namespace platform {

wxString ToWx(const std::string& cp1252);
// Characters that Windows-1252 cannot hold become '?'.
std::string FromWx(const wxString& text);

// A multi-line edit of the toolkit holds its line breaks as LF alone, where the program's texts
// (requests, mails, exported pages) have CR LF: these convert at the edit. ToWxEdit makes every
// CR LF an LF; FromWxEdit gives every LF that has no CR before it one.
wxString ToWxEdit(const std::string& cp1252);
std::string FromWxEdit(const wxString& text);

}  // namespace platform
