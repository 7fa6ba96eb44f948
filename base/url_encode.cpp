// Form field encoding: see url_encode.h.
#include "base/url_encode.h"

namespace {

// The zero byte is not counted as blank, so one at either end of the text survives the trimming
// and comes out as %00.
bool IsBlankOrControl(unsigned char c) {
    return c >= 0x01 && c <= 0x20;
}

bool StaysAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '@' || c == '_';
}

}  // namespace

char HexDigitChar(int value) {
    return "0123456789ABCDEF"[value & 0x0F];
}

std::string UrlEncodeField(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) --end;

    std::string out;
    // Three characters per byte is the worst case, so the appends below never need to grow the
    // buffer.
    out.reserve((end - begin) * 3);
    for (std::size_t i = begin; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only inner blanks get here. An inner tab is no blank and becomes %09.
        if (c == ' ') {
            out += '+';
        } else if (StaysAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            // Byte 0xE4 gives the digits 14 and 4, so "%E4" is written.
            out += '%';
            out += HexDigitChar(c >> 4);
            out += HexDigitChar(c);
        }
    }
    return out;
}
