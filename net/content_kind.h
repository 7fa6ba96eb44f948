// The content kind: the small code by which received data are classified, from their first bytes
// or from the response's Content-Type, and the test for binary data.
#pragma once
#include <cstddef>

enum ContentKind : int {
    CONTENT_UNKNOWN = 0,  // not yet known; also a GIF header of an unknown version
    CONTENT_VIEWER = 1,   // the Content-Type has an external viewer
    CONTENT_BINARY = 2,
    CONTENT_TEXT = 3,   // text, shown as HTML
    CONTENT_PLAIN = 4,  // Content-Type "text/plain"
    CONTENT_GIF87A = 5,
    CONTENT_GIF89A = 6,
    CONTENT_JPEG = 7,  // JFIF
    CONTENT_XBM = 8,
    CONTENT_PNG = 9,
};

// The image kinds, for which a document becomes a generated image page.
inline bool IsImageContentKind(int kind) {
    return kind >= CONTENT_GIF87A && kind <= CONTENT_PNG;
}

// How many leading bytes IsBinaryData looks at.
constexpr std::size_t kBinarySniffBytes = 250;

// The kind by the first bytes: at most 8 are read here and at most 250 by IsBinaryData. Each
// signature needs more bytes than its own length (a bare "GIF89a" is not a GIF).
int SniffContentKind(const void* data, std::size_t length);
// 1 when one of the first min(length, 250) bytes is 0x00, 0x01 or 0x03, else 0.
int IsBinaryData(const void* data, std::size_t length);
