// Plain-text rendering of layout elements: where lines break and wrap, quoting, and blocks
// that must grow past one step for a single long text.
#include "view/text_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "view/element_pool.h"

namespace {

struct Elem {
    std::string text;
    std::uint32_t flags = 0;
};

constexpr std::uint32_t kPar = kElemParagraphEnd;
constexpr std::uint32_t kBr = kElemLineBreak;

// Fills a pool with the elements (after its start element) and renders all of them but the
// start element's successors beyond count; returns the text or "<fail>".
std::string Render(const std::vector<Elem>& elems, bool quote, int count = -1) {
    CElementPool pool;
    for (const Elem& e : elems) {
        CLayoutElement* el = pool.NewElement(true);
        el->m_props.m_text = e.text;
        el->m_props.m_flags = e.flags;
    }
    if (count < 0) count = pool.UsedCount();
    char* buffer = nullptr;
    long length = -1;
    if (!CTextExport::Render(pool.List(), count, quote, &buffer, &length)) {
        EXPECT_EQ(buffer, nullptr);
        return "<fail>";
    }
    std::string out(buffer, static_cast<std::size_t>(length));
    // The block is zero-padded behind the text, so a caller may read it as a C string.
    EXPECT_EQ(buffer[length], '\0');
    MemFree(buffer);
    return out;
}

TEST(TextExport, BreaksWrapsAndQuotes) {
    const std::string w10 = "abcdefghi ";  // ten characters
    struct Case {
        const char* name;
        std::vector<Elem> elems;
        bool quote;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"words run on", {{"a "}, {"b "}, {"c"}}, false, "a b c"},
        {"line break", {{"a"}, {"b", kBr}}, false, "a\r\nb"},
        {"line break quoted", {{"a"}, {"b", kBr}}, true, "a\r\n>b"},
        {"paragraph end", {{"a"}, {"b", kPar}}, false, "a\r\n\r\nb"},
        {"paragraph end quoted", {{"a"}, {"b", kPar}}, true, "a\r\n>\r\n>b"},
        {"paragraph and break on one element", {{"a"}, {"b", kPar | kBr}}, false, "a\r\n\r\n\r\nb"},
        {"an element without text still breaks", {{"a"}, {"", kBr}, {"b"}}, false, "a\r\nb"},
        // Eight words reach column 80 exactly: no wrap; the ninth takes it past and the break
        // follows it, not the eighth.
        {"wrap after the element that passes column 80", std::vector<Elem>(9, Elem{w10}), false,
         std::string() + w10 + w10 + w10 + w10 + w10 + w10 + w10 + w10 + w10 + "\r\n"},
        {"wrap quoted and the counter starts again", std::vector<Elem>(10, Elem{w10}), true,
         std::string() + w10 + w10 + w10 + w10 + w10 + w10 + w10 + w10 + w10 + "\r\n>" + w10},
        {"one text longer than a line is not split",
         {{std::string(100, 'x')}, {"y"}},
         false,
         std::string(100, 'x') + "\r\ny"},
        {"a break resets the column",
         {{std::string(70, 'x')}, {std::string(70, 'y'), kBr}},
         false,
         std::string(70, 'x') + "\r\n" + std::string(70, 'y')},
    };
    for (const Case& c : cases) EXPECT_EQ(Render(c.elems, c.quote), c.want) << c.name;
}

TEST(TextExport, CountBoundsTheWalkAndNothingToWalkFails) {
    // The pool's start element comes first and has no text.
    EXPECT_EQ(Render({{"a "}, {"b "}, {"c"}}, false, 3), "a b ");
    EXPECT_EQ(Render({{"a "}}, false, 1), "");
    EXPECT_EQ(Render({{"a"}}, false, 0), "<fail>");
    EXPECT_EQ(Render({}, false), "");  // a fresh pool holds only its start element
    char* buffer = nullptr;
    long length = 0;
    EXPECT_FALSE(CTextExport::Render(nullptr, 3, false, &buffer, &length));
    EXPECT_EQ(buffer, nullptr);
}

TEST(TextExport, BlocksGrowToFitTextsOfAnySize) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const std::vector<Case> cases = {
        {"one piece just below a step", {30000}},
        {"pieces crossing a step", {20000, 20000, 20000}},
        {"one piece over 62 KB", {64 * 1024}},
        {"a small piece, then one of several steps", {10, 100000}},
        {"many pieces through several doublings", std::vector<std::size_t>(120, 5000)},
    };
    for (const Case& c : cases) {
        std::vector<Elem> elems;
        std::string want;
        char fill = 'a';
        for (std::size_t size : c.sizes) {
            elems.push_back({std::string(size, fill)});
            // Every piece here passes column 80, so each one is followed by CR LF.
            want += std::string(size, fill) + (size > 80 ? "\r\n" : "");
            fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
        }
        EXPECT_EQ(Render(elems, false), want) << c.name;
    }
}

}  // namespace
