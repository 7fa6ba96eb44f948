// The browser's command line: the options -c (clear the caches) and -r (do without the resource
// bundle) and the start URL.
#pragma once
#include <string>

struct CommandLine {
    bool clearCaches = false;
    bool skipResources = false;
    std::string startUrl;  // empty: no start URL
};

// Parses the text behind the program name (the arguments joined by blanks). An option is a '-'
// and a letter at the start of the text or behind a blank, so a '-' inside a URL never is one;
// letters other than c and r are ignored. The start URL is the text behind the last c or r option
// without its leading blanks, or, with no such option, the whole text unchanged. A text of
// blanks only gives no start URL.
CommandLine ParseCommandLine(const std::string& text);
