// The response header reader. The end search runs on a normalised copy only when the proper
// blank line is missing, and keeps a map from the copy back to the received bytes so that the
// body starts at the right byte whatever mix of line ends a server sends.
#include "net/http_response.h"

#include <cctype>
#include <cstring>
#include <vector>

CResponseHead FindResponseHead(const char* data, std::size_t length) {
    CResponseHead head;
    const std::size_t n = length < kHeaderSearchMax ? length : kHeaderSearchMax;
    const std::string text(data, n);

    std::string headerText;
    std::size_t bodyOffset = 0;
    const std::size_t crlf = text.find("\r\n\r\n");
    if (crlf != std::string::npos) {
        headerText = text.substr(0, crlf);
        bodyOffset = crlf + 4;
    } else {
        std::string copy;
        std::vector<std::size_t> origin;  // origin[i]: index in text of copy[i]
        copy.reserve(n);
        origin.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '\r') {
                if (i + 1 < n && text[i + 1] == '\n') continue;  // the CR of a CR LF pair
                // A CR at the end of what has arrived may be the first half of a CR LF: taken
                // for a line end, it would end the header one line early.
                if (i + 1 == n) break;
                copy += '\n';
            } else {
                copy += text[i];
            }
            origin.push_back(i);
        }
        static const char* const kMarkers[] = {"\n\n", "\n<HTML>", "\n<HEAD>"};
        std::size_t at = std::string::npos;
        std::size_t len = 0;
        for (const char* m : kMarkers) {
            at = copy.find(m);
            if (at != std::string::npos) {
                len = std::strlen(m);
                break;
            }
        }
        if (at == std::string::npos) return head;  // not yet complete
        headerText = copy.substr(0, at);
        bodyOffset = origin[at + len - 1] + 1;
    }
    if (text.compare(0, 5, "HTTP/") != 0) {
        head.state = CResponseHead::kNoHeader;
        head.bodyOffset = 0;
        return head;
    }
    head.state = CResponseHead::kComplete;
    head.headerText = std::move(headerText);
    head.bodyOffset = bodyOffset;
    return head;
}

std::string FindHeaderField(const std::string& header, const std::string& name) {
    std::size_t lineStart = 0;
    while (lineStart < header.size()) {
        std::size_t lineEnd = header.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = header.size();
        const std::size_t lineLen = lineEnd - lineStart;
        if (lineLen > name.size() && header[lineStart + name.size()] == ':') {
            bool match = true;
            for (std::size_t i = 0; match && i < name.size(); ++i)
                match = std::toupper(static_cast<unsigned char>(header[lineStart + i])) ==
                        std::toupper(static_cast<unsigned char>(name[i]));
            if (match) {
                const std::size_t from = lineStart + name.size() + 1;
                return header.substr(from, lineEnd - from);
            }
        }
        lineStart = lineEnd + 1;
    }
    return {};
}

namespace {

// Reads a decimal number at pos; false when there is no digit or it does not fit an int.
bool ReadInt(const std::string& s, std::size_t& pos, int* out) {
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
    long long v = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos] - '0');
        if (v > 0x7FFFFFFF) return false;
        ++pos;
    }
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int ParseStatusCode(const std::string& header) {
    std::string line = header.substr(0, header.find('\n'));
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (line.compare(0, 5, "HTTP/") != 0) return 0;
    std::size_t pos = 5;
    int major = 0;
    int minor = 0;
    int code = 0;
    if (!ReadInt(line, pos, &major)) return 0;
    if (pos >= line.size() || line[pos] != '.') return 0;
    ++pos;
    if (!ReadInt(line, pos, &minor)) return 0;
    // sscanf's " %d" skips any white space before the number.
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    if (!ReadInt(line, pos, &code)) return 0;
    return code;
}

long ParseContentLength(const std::string& value) {
    std::size_t pos = 0;
    while (pos < value.size() && std::isspace(static_cast<unsigned char>(value[pos]))) ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
        negative = value[pos] == '-';
        ++pos;
    }
    long v = 0;
    while (pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos]))) {
        if (v < kMaxContentLength) v = v * 10 + (value[pos] - '0');
        ++pos;
    }
    if (v > kMaxContentLength) v = kMaxContentLength;
    return negative ? -v : v;
}

std::string CleanContentType(const std::string& value) {
    std::string clean;
    for (char c : value)
        if (c != ' ' && c != '\r') clean += c;
    return clean;
}
