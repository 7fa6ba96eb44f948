// Tests of the Windows-1252 <-> UTF-8 conversion that every resource and control text passes.
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

TEST(Codepage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    // Byte by byte as well, so that no character leans on its neighbours.
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << c;
    }
}

TEST(Codepage, KnownCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"A", "A"},
        {"\x80", "\xE2\x82\xAC"},  // euro sign
        {"\x84", "\xE2\x80\x9E"},  // low double quote of German texts
        {"\x9F", "\xC5\xB8"},      // Y with diaeresis
        {"\x81", "\xC2\x81"},      // unassigned: the C1 control of the same value
        {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // the umlauts and sharp s
        {"\xA0", "\xC2\xA0"},
        {"\xFF", "\xC3\xBF"},
    };
    for (const auto& [cp, utf] : cases) {
        EXPECT_EQ(Cp1252ToUtf8(cp), utf) << cp;
        EXPECT_EQ(Utf8ToCp1252(utf), cp) << utf;
    }
}

TEST(Codepage, Utf8OutsideTheCodePage) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x82\xAC", "\x80"},  {"\xE4\xB8\xAD", "?"},  // a CJK character
        {"\xF0\x9F\x98\x80", "?"},                         // outside the basic plane
        {"a\xC3", "a\xC3"},  // cut sequence: the byte stands for itself
        {"\xE4x", "\xE4x"},  // a Windows-1252 letter mistaken for a lead byte
        {"\xC3(", "\xC3("},        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [utf, cp] : cases) EXPECT_EQ(Utf8ToCp1252(utf), cp);
}

}  // namespace
