// Tests of the content kinds: the signatures with their strict length checks, and the binary test
// over the first 250 bytes.
#include "net/content_kind.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

TEST(ContentKind, SniffsBySignatureWithStrictLengths) {
    const struct {
        std::string data;
        int kind;
    } cases[] = {
        {"GIF87a\x01"s, CONTENT_GIF87A},
        {"GIF89a\x0A\x00"s, CONTENT_GIF89A},
        {"GIF88a...", CONTENT_UNKNOWN},  // a GIF header of another version: no later test
        {"GIF8xa\x00\x00"s, CONTENT_UNKNOWN},
        {"GIF89a", CONTENT_TEXT},  // exactly six bytes: not a GIF
        {"GIF89b\x00"s, CONTENT_BINARY},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, CONTENT_JPEG},
        {"\xFF\xD8\xFF\xE0\x00\x10"s, CONTENT_JPEG},
        {"\xFF\xD8\xFF\xE0\x00"s, CONTENT_BINARY},  // exactly five bytes
        {"\xFF\xD8\xFF\xE1\x00\x10"
         "Exif"s,
         CONTENT_BINARY},
        {"\xFF\xD8\xFF\xE1\x02\x10"
         "Exif"s,
         CONTENT_TEXT},
        {"#define x_width 8\n", CONTENT_XBM},
        {"#define ", CONTENT_TEXT},  // exactly eight bytes
        {"#define\tx 1", CONTENT_TEXT},
        {"\x89PNG\r\n\x1A\n\x00"s, CONTENT_PNG},
        {"\x89PNG\r\n\x1A\n"s, CONTENT_TEXT},  // exactly eight bytes, none of them binary
        {"\x89PNG\r\n\x1A\r\x00"s, CONTENT_BINARY},
        {"<HTML><BODY>Hallo</BODY></HTML>", CONTENT_TEXT},
        {"", CONTENT_TEXT},
        {"Gr\xFC\xDF\x65 \x02 \x80\xFF"s, CONTENT_TEXT},
        {"text\x03more"s, CONTENT_BINARY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SniffContentKind(c.data.data(), c.data.size()), c.kind)
            << testing::PrintToString(c.data);
    }
}

TEST(ContentKind, BinaryBytesCountOnlyInTheFirst250) {
    for (const unsigned char b : {0x00, 0x01, 0x03}) {
        std::string text(400, 'a');
        text[249] = static_cast<char>(b);
        EXPECT_EQ(IsBinaryData(text.data(), text.size()), 1) << int(b);
        EXPECT_EQ(SniffContentKind(text.data(), text.size()), CONTENT_BINARY);
        text[249] = 'a';
        text[250] = static_cast<char>(b);
        EXPECT_EQ(IsBinaryData(text.data(), text.size()), 0) << int(b);
        EXPECT_EQ(SniffContentKind(text.data(), text.size()), CONTENT_TEXT);
    }
    // Every other byte value is text.
    std::string all;
    for (int v = 0; v < 256; ++v) {
        if (v != 0x00 && v != 0x01 && v != 0x03) all += static_cast<char>(v);
    }
    EXPECT_EQ(IsBinaryData(all.data(), all.size()), 0);
    // The length bounds the look: a binary byte beyond it is not read.
    const std::string shortText = "ab\x00"s;
    EXPECT_EQ(IsBinaryData(shortText.data(), 2), 0);
    EXPECT_EQ(SniffContentKind(shortText.data(), 2), CONTENT_TEXT);
    EXPECT_EQ(IsBinaryData(nullptr, 0), 0);
}

TEST(ContentKind, ImageKindsAreFiveToNine) {
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(IsImageContentKind(k), k >= 5 && k <= 9) << k;
}

}  // namespace
