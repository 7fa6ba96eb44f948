// CMetaRefresh: the clock and the rules of a page's timed refresh (META HTTP-EQUIV Refresh): when
// the deadline has passed, and which targets a page may send the browser to by itself.
#pragma once
#include <string>

class CMetaRefresh {
public:
    // Milliseconds of a steady clock, as the refresh deadline counts them (never 0 once the
    // program runs; the META handler adds the delay to it).
    static long long TickCount();
    // The deadline is set (not 0) and the tick count has passed it.
    static bool IsDue(long long deadline, long long now) { return deadline != 0 && now > deadline; }
    // Whether a refresh of the document at documentUrl may load target (both resolved URLs).
    // Nothing is followed unless the user allowed it (UseMetaTag). A page from the network is
    // only followed to http, ftp or gopher, so that it can neither open local files nor start
    // the mail dialog by itself.
    static bool MayFollow(const std::string& documentUrl, const std::string& target,
                          bool useMetaTag);
    // The scheme of a URL text in lower case, or empty when the text names none.
    static std::string SchemeOf(const std::string& url);
};
