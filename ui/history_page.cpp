// The generated history page.
#include "ui/history_page.h"

// One pass over the source characters, so the ampersand of an inserted reference is not escaped
// again. The double quote matters because BuildHistoryPage puts the URL inside a quoted href
// attribute.
std::string EscapeHtmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string BuildHistoryPage(const std::vector<CHistoryEntry>& entries,
                             const std::string& heading) {
    std::string page = "<h1>" + EscapeHtmlText(heading) + "</h1>\n<hr>\n";
    int level = 0;
    for (const CHistoryEntry& e : entries) {
        // level counts the lists open so far. Entries at positions 3, 2, 2 open three lists, close
        // one, then change nothing.
        while (level < e.m_chainPos) {
            page += "<ul plain>";
            ++level;
        }
        while (level > e.m_chainPos) {
            page += "</ul>";
            --level;
        }
        page += "<li> " + std::to_string(e.m_chainPos) + " <a href=\"" + EscapeHtmlText(e.m_url) +
                "\">'" + EscapeHtmlText(e.m_title) + "'</a>\n";
    }
    page += "</ul>  .";
    return page;
}
