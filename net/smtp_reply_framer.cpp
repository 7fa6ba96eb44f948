// The reply framer: lines up to CR LF, a reply ends at a line whose code is followed by a blank
// or by nothing; a line that has no three-digit code ends its reply too (the caller rejects it).
#include "net/smtp_reply_framer.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code of one line (without CR LF), -1 when it has none; *more says "nnn-" (continued).
int LineCode(const char* line, std::size_t size, bool* more) {
    *more = false;
    if (size < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
    if (size > 3 && line[3] != ' ' && line[3] != '-') return -1;
    *more = size > 3 && line[3] == '-';
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

void CSmtpReplyFramer::Feed(const char* data, std::size_t size) {
    if (m_error != Result::NeedMore || size == 0) return;
    // What was taken goes before the buffer grows, so a long dialogue keeps only its tail.
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_buffer.append(data, size);
}

CSmtpReplyFramer::Result CSmtpReplyFramer::Next(CSmtpReply* reply) {
    if (m_error != Result::NeedMore) return m_error;
    // Lines of the reply in progress that were complete at an earlier call are not read again:
    // only the unfinished line (at most kMaxLineBytes) is searched anew.
    while (true) {
        const std::size_t crlf = m_buffer.find("\r\n", m_scan);
        std::size_t lineEnd = crlf;
        if (crlf == std::string::npos) {
            // A CR at the end may be the first half of the line end: it is no byte of the line.
            lineEnd = m_buffer.size();
            if (lineEnd > m_scan && m_buffer[lineEnd - 1] == '\r') --lineEnd;
        }
        if (lineEnd - m_scan > kMaxLineBytes) {
            m_error = Result::LineTooLong;
            return m_error;
        }
        if (crlf == std::string::npos) return Result::NeedMore;
        if (++m_lines > kMaxLines) {
            m_error = Result::TooManyLines;
            return m_error;
        }
        bool more = false;
        const int code = LineCode(m_buffer.data() + m_scan, lineEnd - m_scan, &more);
        m_scan = crlf + 2;
        if (code < 0 || !more) {
            reply->text.assign(m_buffer, m_start, m_scan - m_start);
            reply->code = code;
            reply->lines = m_lines;
            m_start = m_scan;
            m_lines = 0;
            return Result::Reply;
        }
    }
}

void CSmtpReplyFramer::Clear() {
    m_buffer.clear();
    m_start = 0;
    m_scan = 0;
    m_lines = 0;
    m_error = Result::NeedMore;
}
