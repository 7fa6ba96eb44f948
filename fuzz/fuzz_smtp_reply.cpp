// Fuzz target for the SMTP reply framer: the input (after its first byte, which sets the size of
// the pieces) is fed in pieces and all at once. Both must give the same replies; every reply is
// whole lines within the limits, and the replies together are exactly the bytes they came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/smtp_reply_framer.h"

namespace {

struct Outcome {
    std::vector<CSmtpReply> replies;
    CSmtpReplyFramer::Result end = CSmtpReplyFramer::Result::NeedMore;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

void Drain(CSmtpReplyFramer& framer, Outcome& out) {
    while (out.end == CSmtpReplyFramer::Result::NeedMore) {
        CSmtpReply reply;
        const CSmtpReplyFramer::Result r = framer.Next(&reply);
        if (r == CSmtpReplyFramer::Result::NeedMore) return;
        if (r != CSmtpReplyFramer::Result::Reply) {
            out.end = r;
            return;
        }
        out.replies.push_back(reply);
    }
}

Outcome Frame(const std::string& input, std::size_t piece) {
    CSmtpReplyFramer framer;
    Outcome out;
    for (std::size_t i = 0; i < input.size(); i += piece) {
        framer.Feed(input.data() + i, std::min(piece, input.size() - i));
        Drain(framer, out);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome pieces = Frame(input, piece);
    const Outcome whole = Frame(input, input.size() + 1);

    std::string joined;
    for (const CSmtpReply& r : pieces.replies) {
        Check(r.lines >= 1 && r.lines <= CSmtpReplyFramer::kMaxLines);
        Check(r.text.size() >= 2 && r.text.compare(r.text.size() - 2, 2, "\r\n") == 0);
        Check(r.code == -1 || (r.code >= 0 && r.code <= 999));
        std::size_t lines = 0;
        for (std::size_t p = 0; p < r.text.size();) {
            const std::size_t e = r.text.find("\r\n", p);
            Check(e != std::string::npos && e - p <= CSmtpReplyFramer::kMaxLineBytes);
            ++lines;
            p = e + 2;
        }
        Check(lines == static_cast<std::size_t>(r.lines));
        joined += r.text;
    }
    Check(input.compare(0, joined.size(), joined) == 0);
    // However the bytes were cut, the same replies and the same end.
    Check(pieces.end == whole.end);
    Check(pieces.replies.size() == whole.replies.size());
    for (std::size_t i = 0; i < pieces.replies.size(); ++i)
        Check(pieces.replies[i].text == whole.replies[i].text &&
              pieces.replies[i].code == whole.replies[i].code);
    return 0;
}
