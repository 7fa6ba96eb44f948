// Parsing of the no-proxy setting and the exact host and port lookup.
#include "base/no_proxy_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/settings.h"

namespace {

// Builds lists from a given string or from the stored setting and looks up host and port pairs in
// them. Blanks separate the entries, an entry without a colon is dropped, and a match needs the
// same host, case included, and the same port.
struct LookupCase {
    const char* setting;
    const char* host;
    int port;
    int expected;
};

TEST(CQorNoProxyList, Lookup) {
    // The first colon ends the host, and the port is read up to the first character that is not a
    // digit: "h:12abc" gives 12, "h:1:2" gives 1 and "h:abc" gives 0.
    const LookupCase cases[] = {
        {"a.b.c:80 d.e:8080", "a.b.c", 80, 1},
        {"a.b.c:80 d.e:8080", "a.b.c", 8080, 0},
        {"a.b.c:80 d.e:8080", "d.e", 8080, 1},
        {"a.b.c:80 d.e:8080", "A.B.C", 80, 0},
        {"a.b.c:80 d.e:8080", "b.c", 80, 0},
        {"nocolon d.e:81", "nocolon", 80, 0},
        {"nocolon d.e:81", "nocolon", 0, 0},
        {"nocolon d.e:81", "d.e", 81, 1},
        {":80", "", 80, 1},
        {":80", "x", 80, 0},
        {"a:1  b:2", "b", 2, 1},
        {"h:abc", "h", 0, 1},
        {"h:12abc ", "h", 12, 1},
        {"", "", 0, 0},
        {"   ", "", 0, 0},
        {"h:1:2", "h", 1, 1},
    };
    for (const auto& c : cases) {
        CQorNoProxyList list(c.setting);
        EXPECT_EQ(list.Lookup(c.host, c.port), c.expected)
            << "'" << c.setting << "' " << c.host << ":" << c.port;
    }
}

// A colon alone is enough for an entry, so ": :" counts as two with empty hosts, while "x  y:1"
// counts as one.
TEST(CQorNoProxyList, EntriesAndSkips) {
    struct {
        const char* setting;
        int count;
    } cases[] = {{"a.b.c:80 d.e:8080", 2},
                 {"a.b.c:80 d.e:8080 ", 2},
                 {"x  y:1", 1},
                 {"", 0},
                 {"nocolon", 0},
                 {": :", 2}};
    for (const auto& c : cases) {
        CQorNoProxyList list(c.setting);
        EXPECT_EQ(list.GetCount(), c.count) << c.setting;
    }
    CQorNoProxyList list("a.b.c:80 d.e:8080");
    EXPECT_EQ(list.GetAt(1)->m_host, "d.e");
    EXPECT_EQ(list.GetAt(1)->m_port, 8080);
    EXPECT_TRUE(platform::TagCheck(list.GetAt(0)));
}

TEST(CQorNoProxyList, ReadsTheSetting) {
    auto dir = std::filesystem::temp_directory_path() / "qor_noproxy_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SetProfilePathForTests((dir / "qornet.INI").string());
    // Nothing has been written to the new profile yet, so the default constructor finds no
    // entries.
    EXPECT_EQ(CQorNoProxyList().GetCount(), 0);
    WriteProfileString("Settings", "Proxy_No", "intra.net:80 Local:8080");
    // Constructed after the write, so that it sees the new value.
    CQorNoProxyList list;
    EXPECT_EQ(list.Lookup("Local", 8080), 1);
    EXPECT_EQ(list.Lookup("intra.net", 80), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
