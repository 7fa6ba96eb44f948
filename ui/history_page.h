// The history as an HTML page (the "HTML" button of the history window): a heading, then one
// item per entry, newest first, nested in "<ul plain>" levels by chain position.
#pragma once
#include <string>
#include <vector>

#include "ui/history_list.h"

// The page text: "<h1>" heading "</h1>\n<hr>\n", the items, and "</ul>  ." once at the end. Titles
// and URLs come from the pages visited, so they are escaped (& < > ") and can put no markup into
// the page.
std::string BuildHistoryPage(const std::vector<CHistoryEntry>& entries, const std::string& heading);
// & < > " as character references; every other byte as it is.
std::string EscapeHtmlText(const std::string& text);
