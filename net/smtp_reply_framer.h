// CSmtpReplyFramer: cuts the bytes an SMTP server sends into whole replies. Bytes are buffered up
// to CR LF; the lines of a multi-line reply ("250-first", "250-second", "250 last") are taken
// together at the last one, so replies that TCP splits or merges come out one by one and in step
// with the commands that asked for them.
#pragma once
#include <cstddef>
#include <string>

struct CSmtpReply {
    std::string text;  // every line of the reply with its CR LF, as received
    int code = -1;     // the three-digit code of its last line; -1 when a line has none
    int lines = 0;
};

class CSmtpReplyFramer {
public:
    // A reply line longer than this (without its CR LF) ends the dialogue as an error.
    static constexpr std::size_t kMaxLineBytes = 1000;
    // A reply of more lines than this ends the dialogue as an error.
    static constexpr int kMaxLines = 100;

    enum class Result {
        NeedMore,      // no whole reply buffered yet
        Reply,         // one reply taken out
        LineTooLong,   // a line passed kMaxLineBytes (with or without its CR LF yet)
        TooManyLines,  // a reply passed kMaxLines
    };

    void Feed(const char* data, std::size_t size);
    // Takes the next whole reply out of the buffer. After an error the framer stays in error.
    Result Next(CSmtpReply* reply);
    // Bytes buffered and not yet taken.
    std::size_t Pending() const { return m_buffer.size() - m_start; }
    void Clear();

private:
    std::string m_buffer;
    std::size_t m_start = 0;  // the first byte not yet taken
    std::size_t m_scan = 0;   // the start of the first line not yet complete
    int m_lines = 0;          // complete lines of the reply in progress
    Result m_error = Result::NeedMore;
};
