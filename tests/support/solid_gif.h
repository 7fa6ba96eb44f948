// Pictures for the end-to-end tests, made in the test itself.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// A GIF of one colour (0xRRGGBB): a table of two entries, and LZW data in which a clear code
// comes before every two pixels, so that every code stays three bits wide.
inline std::string SolidGif(int width, int height, unsigned long rgb) {
    std::string g = "GIF89a";
    auto u16 = [&g](int v) {
        g += static_cast<char>(v & 0xFF);
        g += static_cast<char>((v >> 8) & 0xFF);
    };
    u16(width);
    u16(height);
    g += '\x80';  // a global table of 2 entries
    g += '\0';
    g += '\0';
    g += static_cast<char>((rgb >> 16) & 0xFF);
    g += static_cast<char>((rgb >> 8) & 0xFF);
    g += static_cast<char>(rgb & 0xFF);
    g += std::string(3, '\0');
    g += ',';
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    g += '\0';
    g += '\x02';  // minimum code size
    std::vector<int> codes;
    for (int i = 0; i < width * height; i += 2) {
        codes.push_back(4);  // clear
        codes.push_back(0);
        if (i + 1 < width * height) codes.push_back(0);
    }
    codes.push_back(5);  // end of information
    std::string data;
    unsigned bits = 0;
    int count = 0;
    for (int c : codes) {
        bits |= static_cast<unsigned>(c) << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        g += static_cast<char>(block.size());
        g += block;
    }
    g += '\0';
    g += ';';
    return g;
}

}  // namespace testsupport
