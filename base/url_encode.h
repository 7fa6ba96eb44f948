// The program's encoding of form field names and values (a blank as '+', every byte outside a
// small safe set as %XX), shared by form submission, the search bar and form images.
#pragma once
#include <string>

// '0' to '9' and 'A' to 'F' for 0 to 15 (only the low four bits are used).
char HexDigitChar(int value);

// Skips leading and trailing bytes 0x01 to 0x20, then encodes each remaining byte: a blank
// becomes '+', letters, digits and "*-.@_" stay, every other byte becomes '%' and two upper-case
// hexadecimal digits. The empty text for an empty input.
std::string UrlEncodeField(const std::string& text);
