// Windows-1252 text to wx strings and back.
#include "platform/wx/wx_text.h"

#include <gtest/gtest.h>

namespace {

TEST(WxText, Cp1252RoundTripsThroughWx) {
    struct {
        std::string cp1252;
        const wchar_t* wide;
    } cases[] = {
        {"Zurück", L"Zur\u00fcck"},
        {"\x80 \x84\x93\x9f", L"\u20ac \u201e\u201c\u0178"},
        {"\xdf\xe4\xf6\xfc\xc4\xd6\xdc", L"\u00df\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc"},
        {std::string("a\0b", 3), nullptr},
        {"", L""},
    };
    // "Zurück" above is UTF-8 in this file; make it the single byte of Windows-1252.
    cases[0].cp1252 =
        "Zur\xfc"
        "ck";
    for (const auto& c : cases) {
        const wxString wx = platform::ToWx(c.cp1252);
        if (c.wide) {
            EXPECT_EQ(wx, wxString(c.wide)) << c.cp1252;
        }
        EXPECT_EQ(platform::FromWx(wx), c.cp1252);
    }
}

TEST(WxText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(platform::FromWx(wxString(L"a\u4e2db\u20ac")), "a?b\x80");
}

}  // namespace
