// Windows-1252 <-> wx strings by way of UTF-8, with the program's own code page table.
#include "platform/wx/wx_text.h"

#include "platform/codepage.h"

namespace platform {

// The edit variants wrap the plain ones and change line breaks while the text is still single-byte
// Windows-1252, so comparing single bytes finds every CR and LF.
wxString ToWx(const std::string& cp1252) {
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string FromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
}

wxString ToWxEdit(const std::string& cp1252) {
    std::string lf;
    lf.reserve(cp1252.size());
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        // Only a CR right before an LF goes: "a\r\r\nb" becomes "a\r\nb".
        if (cp1252[i] == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;
        lf += cp1252[i];
    }
    return ToWx(lf);
}

std::string FromWxEdit(const wxString& text) {
    const std::string lf = FromWx(text);
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 16);
    for (std::size_t i = 0; i < lf.size(); ++i) {
        // The test looks at the source text, so "\n\n" gives two CR LF pairs.
        if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r')) crlf += '\r';
        crlf += lf[i];
    }
    return crlf;
}

}  // namespace platform
