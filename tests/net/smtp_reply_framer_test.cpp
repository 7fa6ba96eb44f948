// The reply framer: what counts as one reply, where the limits lie, and that the cut of the
// bytes into pieces changes nothing.
#include "net/smtp_reply_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = CSmtpReplyFramer::Result;

// What came out of one run: the replies in order, and in end the result that stopped the last
// round of reading.
struct Framed {
    std::vector<std::string> texts;
    std::vector<int> codes;
    Result end = Result::NeedMore;
};

// Feeds the bytes in pieces of the given size, which must not be 0 or the loop would not advance.
// It stops at the first error.
Framed FrameIn(const std::string& bytes, std::size_t piece) {
    CSmtpReplyFramer framer;
    Framed out;
    for (std::size_t i = 0; i < bytes.size() && out.end == Result::NeedMore; i += piece) {
        framer.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
        CSmtpReply r;
        Result got;
        // One piece can complete several replies, so Next is called until it has no more to give.
        while ((got = framer.Next(&r)) == Result::Reply) {
            out.texts.push_back(r.text);
            out.codes.push_back(r.code);
        }
        out.end = got;
    }
    return out;
}

std::string Lines(int count, const std::string& line) {
    std::string s;
    for (int i = 0; i < count; ++i) s += line;
    return s;
}

TEST(SmtpReplyFramer, RepliesAreWholeLinesAndMultiLineRepliesEndAtTheirLastLine) {
    struct Case {
        std::string bytes;
        std::vector<std::string> texts;
        std::vector<int> codes;
        Result end;
    };
    // Exactly 1000 characters, 4 + 996, the longest line accepted; its CR LF does not count. One
    // more character is an error even before the line end arrives.
    const std::string line1000 = "250 " + std::string(996, 'a');
    // A hyphen after the code continues the reply. A line without a valid code ends it with code
    // -1, and a bare LF ends no line. The limit is 100 lines: 99 continued lines and a last one
    // pass, 100 and a last one fail.
    const Case cases[] = {
        {"250 ok\r\n", {"250 ok\r\n"}, {250}, Result::NeedMore},
        {"250\r\n", {"250\r\n"}, {250}, Result::NeedMore},
        {"250 ok", {}, {}, Result::NeedMore},
        {"250 ok\n250 x\r", {}, {}, Result::NeedMore},
        {"250-a\r\n250-b\r\n250 c\r\n354 go\r\n",
         {"250-a\r\n250-b\r\n250 c\r\n", "354 go\r\n"},
         {250, 354},
         Result::NeedMore},
        {"250-a\r\n250-b\r\n", {}, {}, Result::NeedMore},
        {"250-a\r\nno code\r\n", {"250-a\r\nno code\r\n"}, {-1}, Result::NeedMore},
        {"\r\n", {"\r\n"}, {-1}, Result::NeedMore},
        {"25 x\r\n2500 y\r\nabc\r\n",
         {"25 x\r\n", "2500 y\r\n", "abc\r\n"},
         {-1, -1, -1},
         Result::NeedMore},
        {line1000 + "\r\n", {line1000 + "\r\n"}, {250}, Result::NeedMore},
        {line1000 + "a", {}, {}, Result::LineTooLong},
        {"220 hi\r\n" + std::string(5000, 'x'), {"220 hi\r\n"}, {220}, Result::LineTooLong},
        {Lines(99, "250-x\r\n") + "250 y\r\n",
         {Lines(99, "250-x\r\n") + "250 y\r\n"},
         {250},
         Result::NeedMore},
        {Lines(100, "250-x\r\n") + "250 y\r\n", {}, {}, Result::TooManyLines},
    };
    for (const Case& c : cases) {
        // Single bytes split each CR from its LF, threes shift the cuts, and size plus one
        // delivers everything in one piece.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, c.bytes.size() + 1}) {
            const Framed f = FrameIn(c.bytes, piece);
            SCOPED_TRACE(c.bytes.substr(0, 40) + " in pieces of " + std::to_string(piece));
            EXPECT_EQ(f.texts, c.texts);
            EXPECT_EQ(f.codes, c.codes);
            EXPECT_EQ(f.end, c.end);
        }
    }
}

// After an error the framer no longer knows where a reply begins, so it must not resume by itself
// at the next line end.
TEST(SmtpReplyFramer, AnErrorStaysAndClearStartsOver) {
    CSmtpReplyFramer framer;
    const std::string tooLong(1001, 'x');
    framer.Feed(tooLong.data(), tooLong.size());
    CSmtpReply r;
    EXPECT_EQ(framer.Next(&r), Result::LineTooLong);
    // These bytes hold a complete valid reply, yet the earlier error is still reported.
    framer.Feed("\r\n250 ok\r\n", 10);
    EXPECT_EQ(framer.Next(&r), Result::LineTooLong);
    framer.Clear();
    framer.Feed("250 ok\r\n", 8);
    EXPECT_EQ(framer.Next(&r), Result::Reply);
    EXPECT_EQ(r.text, "250 ok\r\n");
    // The reply took all 8 bytes, and nothing of the overlong line survived Clear.
    EXPECT_EQ(framer.Pending(), 0u);
}

}  // namespace
