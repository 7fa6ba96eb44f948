// The tokenizer: which elements a text becomes (words, blanks, word-ending characters, tags,
// references, preformatted and plain text), the same elements however the text is cut into
// arrivals, the word limit, progress and the end of the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "parser_test_access.h"
#include "platform/message_bus.h"

using parser_test::SyncParse;
using Lines = std::vector<std::string>;

namespace {

// The elements closed at the end of every document: the paragraph end that clears both margins.
const std::string kEnd = "\"\" P clear3";

// The expected lines hold the text in quotes followed by its marks. An L stands on the element
// that begins after a line break, not on the one before it.
struct Case {
    const char* name;
    std::string text;
    Lines elements;
    bool preformatted = false;
};

// Both the plain run and the cutting test use this list, so a new case is also tried at each cut
// if it has at most 200 bytes. Some results worth knowing: a decoded &lt; does not start a tag,
// &#66 works without its semicolon, and reference names are case-sensitive, so &Amp; stays. The
// preformatted TAB after one letter adds 7 blanks, which puts the b in column 8.
const std::vector<Case>& HtmlCases() {
    static const std::vector<Case> cases = {
        {"two blanks add one", "a  b", {"\"a \"", "\"b\"", kEnd}},
        {"blank after a tag joins the last text", "x<H9>y</H9> z", {"\"xy \"", "\"z\"", kEnd}},
        {"word-ending characters end their word",
         "one.two/three",
         {"\"one.\"", "\"two/\"", "\"three\"", kEnd}},
        {"all word-ending characters",
         "a!b#c$d%e*f+g,h-i:j;k=l?m\\n^o\xA7p\xB0q",
         {"\"a!\"", "\"b#\"", "\"c$\"", "\"d%\"", "\"e*\"", "\"f+\"", "\"g,\"", "\"h-\"", "\"i:\"",
          "\"j;\"", "\"k=\"", "\"l?\"", "\"m\\\"", "\"n^\"", "\"o\xA7\"", "\"p\xB0\"", "\"q\"",
          kEnd}},
        {"a word-ending character before a blank", "end. Next", {"\"end. \"", "\"Next\"", kEnd}},
        {"TAB, LF and CR are blanks; NUL is dropped",
         std::string("a\tb\nc\r\nd\0e", 11),
         {"\"a \"", "\"b \"", "\"c \"", "\"de\"", kEnd}},
        {"leading blanks add nothing", "   word", {"\"word\"", kEnd}},
        {"references",
         "AT&amp;T &lt;b&gt; &#65;&#66 x",
         {"\"AT&T \"", "\"<b> \"", "\"AB \"", "\"x\"", kEnd}},
        {"unknown and unfinished references stay",
         "a&b &Amp; &",
         {"\"a&b \"", "\"&Amp; \"", "\"&\"", kEnd}},
        {"an icon entity is an element of its own",
         "&folder; Docs",
         {"\"\"", "\"\" icon10", "\"Docs\"", kEnd}},
        {"comments and declarations",
         "<!DOCTYPE html>a<!-- x > -- y -->b<!---->c",
         {"\"abc\"", kEnd}},
        {"an unfinished comment costs three bytes", "<!--abcdef", {"\"def\"", kEnd}},
        {"a close tag with attributes leaves nothing", "a</TD >b</HTML foo>c", {"\"abc\"", kEnd}},
        {"a tag at the very end", "x<html>", {"\"x\"", kEnd}},
        {"an unfinished tag drops the rest", "x <b y", {"\"x \"", "\"\"", kEnd}},
        {"a lone < before the end", "a <", {"\"a \"", "\"\"", kEnd}},
        {"a < and one more byte", "a <b", {"\"a \"", "\"b\"", kEnd}},
        // The picture is an element of its own between the two words; none of the ALT text
        // beyond the tag buffer leaks into the page.
        {"a tag longer than the tag buffer is read to its end",
         "a<IMG ALT=\"" + std::string(3000, 'q') + "\">b",
         {"\"a\"", "\"\"", "\"b\"", kEnd}},
        {"preformatted TAB pads to a multiple of 8",
         "a\tb\n\nc",
         {"\"a       b\"", "\"\" L", "\"c\" L", kEnd},
         true},
        {"preformatted blanks are kept", "a  b", {"\"a  b\"", kEnd}, true},
        {"preformatted word-ending characters keep their line",
         "x.y",
         {"\"x.\" N", "\"y\"", kEnd},
         true},
    };
    return cases;
}

// The cuts are byte offsets at which the text is divided into arrivals; with none, it arrives in
// one piece. Preformatted mode is parser state, not markup in the text, so it is set through the
// callback.
void RunCase(SyncParse& parse, const Case& c, std::vector<std::size_t> cuts = {}) {
    parse.Run(c.text, std::move(cuts),
              [&](CHtmlParser& p) { CHtmlParserTestAccess::SetPreformatted(p, c.preformatted); });
}

}  // namespace

TEST(TokenizerTest, TextBecomesTheseElements) {
    for (const Case& c : HtmlCases()) {
        SCOPED_TRACE(c.name);
        SyncParse parse;
        RunCase(parse, c);
        EXPECT_EQ(parse.Elements(), c.elements);
    }
}

// A tag, a reference or a word cut across two arrivals gives the same elements, sizes included;
// so does a text that arrives byte by byte.
TEST(TokenizerTest, AnyCutIntoArrivalsGivesTheSameElements) {
    for (const Case& c : HtmlCases()) {
        // Each cut costs a whole parse, so a text of some 3000 bytes would need about as many
        // runs.
        if (c.text.size() > 200) continue;  // the long tag is cut below
        SCOPED_TRACE(c.name);
        SyncParse whole;
        RunCase(whole, c);
        // The uncut run is the reference here, sizes included; the test above checks that its
        // elements are the right ones.
        const auto reference = whole.ElementsFull();
        // Starts at 1 and stops before the size, so neither arrival is empty.
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            SCOPED_TRACE(cut);
            SyncParse parse;
            RunCase(parse, c, {cut});
            ASSERT_EQ(parse.ElementsFull(), reference);
        }
        // A text of n bytes gets n - 1 cuts, which makes each arrival a single byte.
        std::vector<std::size_t> bytes;
        for (std::size_t i = 1; i < c.text.size(); ++i) bytes.push_back(i);
        SyncParse parse;
        RunCase(parse, c, bytes);
        EXPECT_EQ(parse.ElementsFull(), reference);
    }
}

TEST(TokenizerTest, LongTagCutAnywhereIsStillReadToItsEnd) {
    const std::string text = "a<IMG ALT=\"" + std::string(1500, 'q') + "\">b";
    // The text has 1514 bytes: 11 up to the opening quote, 1500 letters and 3 after them. The cuts
    // fall right after the opening bracket, inside the value, just before the closing quote (1511)
    // and between the tag and the b (1513).
    for (std::size_t cut : {std::size_t(2), std::size_t(1020), std::size_t(1024), std::size_t(1030),
                            text.size() - 3, text.size() - 1}) {
        SCOPED_TRACE(cut);
        SyncParse parse;
        parse.Run(text, {cut});
        EXPECT_EQ(parse.Elements(), (Lines{"\"a\"", "\"\"", "\"b\"", kEnd}));
    }
}

TEST(TokenizerTest, LongWordsAreSplitNotCut) {
    struct LongCase {
        const char* name;
        bool preformatted;
    };
    for (const LongCase& lc : {LongCase{"text", false}, LongCase{"preformatted", true}}) {
        SCOPED_TRACE(lc.name);
        SyncParse parse;
        // 600 letters split as 254 + 254 + 92, and the second and third parts each begin a line.
        // In preformatted text a blank does not end a word, so " z" stays with the 92 letters;
        // otherwise the blank joins them and z is an element of its own.
        const std::string word(600, 'w');
        parse.Run(word + " z", {}, [&](CHtmlParser& p) {
            CHtmlParserTestAccess::SetPreformatted(p, lc.preformatted);
        });
        Lines expected = {"\"" + std::string(254, 'w') + "\"",
                          "\"" + std::string(254, 'w') + "\" L",
                          "\"" + std::string(92, 'w') + (lc.preformatted ? " z\" L" : " \" L")};
        if (!lc.preformatted) expected.push_back("\"z\"");
        expected.push_back(kEnd);
        EXPECT_EQ(parse.Elements(), expected);
    }
    // A word of exactly 254 characters keeps its following blank on the element.
    SyncParse parse;
    // The element ends up with 255 characters: the blank does not count towards the limit of 254
    // and causes no split.
    parse.Run(std::string(254, 'v') + " u");
    EXPECT_EQ(parse.Elements(), (Lines{"\"" + std::string(254, 'v') + " \"", "\"u\"", kEnd}));
}

TEST(TokenizerTest, WordsAreMeasuredInTheirFont) {
    SyncParse parse;
    parse.Run("ab cd");
    CFontStyle* standard = parse.Host().m_font.FindById(kStyleStandard);
    // Measured from the same logical font the parser's style uses, so the expected sizes follow
    // that font rather than fixed numbers.
    const FontMetrics m = FixedWidthFontService::Measure(standard->LogFont());
    const auto full = parse.ElementsFull();
    ASSERT_EQ(full.size(), 4u);
    // The blank that ends a word is part of its element, so its width counts too.
    EXPECT_EQ(full[0].width, m.widths['a'] + m.widths['b'] + m.widths[' ']);
    EXPECT_EQ(full[0].height, m.height);
    EXPECT_EQ(full[0].descent, m.descent);
    EXPECT_EQ(full[1].width, m.widths['c'] + m.widths['d']);
    // An empty element has no size.
    EXPECT_EQ(full[2].width, 0);
    EXPECT_EQ(full[2].height, 0);
}

TEST(TokenizerTest, BlankAfterATagDecrementsTheNoBreakCount) {
    SyncParse parse;
    // Kept so that the count can be read after the run; it points into the parse object and is
    // valid only as long as that lives.
    CHtmlParser* parser = nullptr;
    parse.Run("x. y", {}, [&](CHtmlParser& p) {
        parser = &p;
        CHtmlParserTestAccess::SetNoBreak(p, 2);
    });
    // The blank went to the closed "x." (no-break 2 to 1); "y" then closed with the flag.
    EXPECT_EQ(parse.Elements(), (Lines{"\"x. \" N", "\"y\" N", "\"\" P N clear3"}));
    // Only the blank lowered the count. Closing "y" and the end of the document took nothing from
    // it, which is why the final element still carries N.
    EXPECT_EQ(parser->NoBreakCount(), 1);
}

TEST(TokenizerTest, PlainTextAndSource) {
    struct PlainCase {
        const char* name;
        bool source;
        std::string text;
        Lines elements;
    };
    // Plain text is in the PRE style; its loop and the end of the document each flush the word.
    const std::string pre = " font=PRE";
    const Lines tail = {"\"\"" + pre, "\"\"" + pre + " P clear3"};
    // Takes its list by value and returns it with the two closing elements added, so each case
    // spells out only its own lines.
    auto with = [&](Lines lines) {
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    // Tags and references stay literal text here, and CR LF counts as one line break. The TAB
    // after two letters adds 6 blanks to reach column 8. In source mode the text up to and
    // including the first > is passed over; when there is none, only the first byte is missing
    // from the result.
    const std::vector<PlainCase> cases = {
        {"lines and paragraphs", false, "a b\r\nc\n\nd<b>&amp;",
         with({"\"\"", "\"a b\"" + pre + " P", "\"c\"" + pre + " L", "\"\"" + pre + " L",
               "\"d<b>&amp;\"" + pre + " P clear5/12"})},
        {"TAB", false, "ab\tc", with({"\"\"", "\"ab      c\"" + pre + " P"})},
        {"source starts after the first >", true, "<html>x y\n<b>",
         with({"\"\"", "\"x y\"" + pre + " P", "\"<b>\"" + pre + " L"})},
        {"source without >", true, "abc", with({"\"\"", "\"bc\"" + pre + " P"})},
        {"NUL is dropped", false, std::string("a\0b", 3), with({"\"\"", "\"ab\"" + pre + " P"})},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut 0 stands for the uncut run; the other values divide the text at that byte.
        for (std::size_t cut = 0; cut < c.text.size(); ++cut) {
            SCOPED_TRACE(cut);
            SyncParse parse;
            // Exactly one of the two modes is on, and both are set before the run starts.
            parse.Host().m_plainText = !c.source;
            parse.Host().m_sourceMode = c.source;
            parse.Run(c.text, cut == 0 ? std::vector<std::size_t>{} : std::vector{cut});
            ASSERT_EQ(parse.Elements(), c.elements);
        }
    }
    // Plain-text lines longer than the word are broken.
    SyncParse parse;
    parse.Host().m_plainText = true;
    // 300 letters give 254 and 46; the second part starts a new line (L), not a new paragraph.
    parse.Run(std::string(300, 'p'));
    EXPECT_EQ(parse.Elements(), with({"\"\"", "\"" + std::string(254, 'p') + "\"" + pre + " P",
                                      "\"" + std::string(46, 'p') + "\"" + pre + " L"}));
}

namespace {

class ProgressFrame : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        // Other messages, and status lines with another wParam, are ignored, so the list holds
        // nothing but percentages in the order they were delivered.
        if (msg.id == WM_QOR_DRAWSTATUSLINE && msg.wParam == 7)
            m_percents.push_back(int(msg.lParam));
        return 0;
    }
    std::vector<int> m_percents;
};

}  // namespace

TEST(TokenizerTest, ProgressIsReportedOnlyWhenItGrowsAndResetAtTheEnd) {
    // The bus is a process-wide singleton. It is cleared, the messages registered and the UI
    // thread bound before the frame exists and anything is sent to it.
    platform::MessageBus::Instance().ResetForTests();
    RegisterQorMessages();
    platform::MessageBus::Instance().BindUiThread({});
    ProgressFrame frame;
    // The phrase has 25 bytes, so the loop stops at exactly 5000, after 200 repeats.
    std::string text;
    while (text.size() < 5000) text += "word <H9>and &amp; more. ";
    for (bool pieces : {false, true}) {
        SCOPED_TRACE(pieces);
        // The frame serves both passes; without this the second would see the first one's values,
        // and the growth check would fail at their reset to 0.
        frame.m_percents.clear();
        SyncParse parse;
        parse.Host().m_frame = frame.Handle();
        // Steps of 37 share no factor with the 25-byte phrase, so the 135 cuts fall at every
        // position within it, inside the tag and the reference as well.
        std::vector<std::size_t> cuts;
        if (pieces)
            for (std::size_t i = 37; i < text.size(); i += 37) cuts.push_back(i);
        parse.Run(text, cuts);
        // Sent messages wait in the queue until this call hands them to the frame, so the list is
        // checked only afterwards.
        platform::MessageBus::Instance().DispatchPending();
        ASSERT_GE(frame.m_percents.size(), 90u);
        EXPECT_EQ(frame.m_percents.back(), 0);
        // The loop leaves out the last value, the reset to 0, which would break the strict growth.
        for (std::size_t i = 1; i + 1 < frame.m_percents.size(); ++i)
            EXPECT_GT(frame.m_percents[i], frame.m_percents[i - 1]);
        // The assertion on the size above keeps this index in range.
        EXPECT_EQ(frame.m_percents[frame.m_percents.size() - 2], 99);
    }
    platform::MessageBus::Instance().ResetForTests();
}

TEST(TokenizerTest, EmptyDocumentStillEndsCleanly) {
    SyncParse parse;
    // Without any text there are still two elements: an empty one for the word that never came,
    // then the paragraph end.
    parse.Run("");
    EXPECT_EQ(parse.Elements(), (Lines{"\"\"", kEnd}));
}
