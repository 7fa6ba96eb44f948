// Classification of received data by their first bytes. The length checks are strict on purpose:
// data no longer than a signature are not taken for that kind.
#include "net/content_kind.h"

#include <cstring>

namespace {

bool StartsWith(const unsigned char* p, std::size_t length, const char* sig, std::size_t n) {
    return length >= n && std::memcmp(p, sig, n) == 0;
}

}  // namespace

int IsBinaryData(const void* data, std::size_t length) {
    if (!data) return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t n = length < kBinarySniffBytes ? length : kBinarySniffBytes;
    for (std::size_t i = 0; i < n; ++i) {
        // 0x02 and everything from 0x04 up occur in text of the ANSI code page.
        if (p[i] == 0x00 || p[i] == 0x01 || p[i] == 0x03) return 1;
    }
    return 0;
}

int SniffContentKind(const void* data, std::size_t length) {
    if (!data) length = 0;
    const auto* p = static_cast<const unsigned char*>(data);
    if (length > 6 && StartsWith(p, length, "GIF8", 4) && p[5] == 'a') {
        if (p[4] == '7') return CONTENT_GIF87A;
        if (p[4] == '9') return CONTENT_GIF89A;
        return CONTENT_UNKNOWN;
    }
    if (length > 5 && StartsWith(p, length, "\xFF\xD8\xFF\xE0\x00", 5)) return CONTENT_JPEG;
    if (length > 8 && StartsWith(p, length, "#define ", 8)) return CONTENT_XBM;
    if (length > 8 && StartsWith(p, length, "\x89PNG\r\n\x1A\n", 8)) return CONTENT_PNG;
    return IsBinaryData(data, length) ? CONTENT_BINARY : CONTENT_TEXT;
}
