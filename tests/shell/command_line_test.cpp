// The command line: options only at the start or behind a blank, the start URL behind the last
// c or r option, or the whole line.
#include "app/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsAndStartUrl) {
    struct Case {
        const char* text;
        bool clear;
        bool skip;
        const char* url;
    };
    const Case cases[] = {
        {"", false, false, ""},
        {"   ", false, false, ""},
        {"-c", true, false, ""},
        {"-r", false, true, ""},
        {"-c -r http://x-ray.org/", true, true, "http://x-ray.org/"},
        {"-r -c   http://a/", true, true, "http://a/"},
        {"-x http://a", false, false, "-x http://a"},  // an unknown option keeps the whole line
        {"-c -x http://a", true, false, "-x http://a"},
        {"http://a-b.org/-c", false, false, "http://a-b.org/-c"},  // no '-' inside a URL counts
        {"http://a/ -c", true, false, ""},
        {"http://a/", false, false, "http://a/"},
        {"/home/u/a.htm", false, false, "/home/u/a.htm"},  // a path stays a path
        {"-", false, false, "-"},
        {"- c http://a", false, false, "- c http://a"},
        {"-1 http://a", false, false, "-1 http://a"},
        {"-C http://a", false, false, "-C http://a"},  // the letters are lower case
    };
    for (const Case& c : cases) {
        const CommandLine r = ParseCommandLine(c.text);
        EXPECT_EQ(r.clearCaches, c.clear) << '"' << c.text << '"';
        EXPECT_EQ(r.skipResources, c.skip) << '"' << c.text << '"';
        EXPECT_EQ(r.startUrl, c.url) << '"' << c.text << '"';
    }
}
