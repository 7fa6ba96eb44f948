// Reading the response of an HTTP/1.0 server as the loader receives it: where the header ends
// (within the first bytes), the status code, and the values of header lines.
#pragma once
#include <cstddef>
#include <string>

// Only this many first bytes are searched for the end of the header.
constexpr std::size_t kHeaderSearchMax = 1024;
// Content-Length values above this count as this much; the loader never expects more.
constexpr long kMaxContentLength = 1L << 30;

struct CResponseHead {
    enum State {
        kIncomplete,  // no end marker yet: try again with more bytes
        kNoHeader,    // an end marker, but no "HTTP/" at the start: everything is body
        kComplete,    // header text and body offset are known
    };
    State state = kIncomplete;
    std::string headerText;      // up to the marker (line ends normalised when the CR LF CR LF
                                 // marker was missing)
    std::size_t bodyOffset = 0;  // in the received bytes
};

// Looks for the end of the header in the first min(length, kHeaderSearchMax) bytes: "\r\n\r\n";
// else, in a copy whose CR LF pairs lost their CR and whose lone CRs became LF, "\n\n", then
// "\n<HTML>", then "\n<HEAD>" (these two drop the tag from the body).
CResponseHead FindResponseHead(const char* data, std::size_t length);

// The value of a header line whose name (case ignored, colon excluded) starts a line: the bytes
// behind the colon up to the line's '\n', blank and CR kept. Only names at line starts match, so
// "Content-Location:" is not "Location:" and "X-Content-Type:" is not "Content-Type:". Empty when
// there is no such line; the first such line wins.
std::string FindHeaderField(const std::string& header, const std::string& name);

// The status code of "HTTP/<major>.<minor> <code>" on the first line (case ignored); 0 when the
// line does not read so. Numbers that do not fit give 0.
int ParseStatusCode(const std::string& header);

// A Content-Length value as atol reads it (leading blanks, a sign, digits), but capped at
// kMaxContentLength and never overflowing; 0 when there are no digits. Negative values stay
// negative (the caller treats everything below 1 as absent).
long ParseContentLength(const std::string& value);

// The content type with every blank and carriage return removed, as the viewer lookup leaves it.
std::string CleanContentType(const std::string& value);
