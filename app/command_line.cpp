// Parsing the command line.
#include "app/command_line.h"

#include <cctype>

CommandLine ParseCommandLine(const std::string& text) {
    CommandLine result;
    std::size_t urlFrom = std::string::npos;  // behind the last c or r option
    // Stops one short of the end, so that a '-' has a character behind it to read.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && text[i - 1] != ' ')) continue;
        const unsigned char letter = static_cast<unsigned char>(text[i + 1]);
        if (!std::isalpha(letter)) continue;
        if (letter == 'c') {
            result.clearCaches = true;
            urlFrom = i + 2;
        } else if (letter == 'r') {
            result.skipResources = true;
            urlFrom = i + 2;
        }
    }
    if (urlFrom == std::string::npos) {
        result.startUrl = text;
    } else {
        // With "-c -r a-c.html", urlFrom ends at 5, behind the r, and the URL starts at 6. The '-'
        // in "a-c.html" follows a letter and is passed over. With nothing but blanks behind the
        // option, startUrl stays empty.
        const std::size_t start = text.find_first_not_of(' ', urlFrom);
        if (start != std::string::npos) result.startUrl = text.substr(start);
    }
    if (result.startUrl.find_first_not_of(' ') == std::string::npos) result.startUrl.clear();
    return result;
}
