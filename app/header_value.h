// Reading one value out of a response header text, as the loader and the document cache's users
// do it. Header-only, so that the network layer uses it without the application library.
#pragma once
#include <cctype>
#include <string>
#include <utility>

// The value of the key (given in upper case, colon included, e.g. "CONTENT-TYPE:") found anywhere
// in the upper-case copy of the header: the characters of the header as received from right
// behind the key up to the next '\n' (or the end), so a blank after the colon and a carriage
// return at the line end are kept. Empty when the key is missing. The two texts must be of the
// same length (upper is an upper-case copy of text).
inline std::string GetHeaderValue(const std::string& upper, const std::string& text,
                                  const std::string& key) {
    if (key.empty() || upper.size() != text.size()) return {};
    const std::size_t at = upper.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    return text.substr(from, end - from);
}

// The same on a header alone: the upper-case copies of the header and the key are made here.
inline std::string GetHeaderValue(const std::string& header, std::string key) {
    auto toUpper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    return GetHeaderValue(toUpper(header), header, toUpper(std::move(key)));
}
