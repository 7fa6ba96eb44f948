// The history window's logic without a window: the generated page, the correction of the stored
// rectangle, the lines that Back and Forward pick, and the case-blind prefix search.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/settings.h"
#include "ui/history_dlg.h"
#include "ui/history_list.h"
#include "ui/history_page.h"

namespace {

// Entries newest first, with the given (URL, title, chain position).
std::vector<CHistoryEntry> Entries(
    std::initializer_list<std::tuple<std::string, std::string, int>> items) {
    std::vector<CHistoryEntry> out;
    for (const auto& [url, title, pos] : items) {
        CHistoryEntry e;
        e.m_url = url;
        e.m_title = title;
        e.m_chainPos = pos;
        out.push_back(e);
    }
    return out;
}

TEST(HistoryPage, NestsTheItemsByChainPositionAndClosesOnce) {
    struct Case {
        const char* name;
        std::vector<CHistoryEntry> entries;
        std::string page;
    };
    const std::string head = "<h1>Qornet Bisher</h1>\n<hr>\n";
    const std::vector<Case> cases = {
        {"empty history", {}, head + "</ul>  ."},
        {"positions 3 2 1",
         Entries({{"http://h/c", "C", 3}, {"http://h/b", "B", 2}, {"http://h/a", "A", 1}}),
         head + "<ul plain><ul plain><ul plain><li> 3 <a href=\"http://h/c\">'C'</a>\n"
                "</ul><li> 2 <a href=\"http://h/b\">'B'</a>\n"
                "</ul><li> 1 <a href=\"http://h/a\">'A'</a>\n"
                "</ul>  ."},
        {"a branch 3 3 2",
         Entries({{"http://h/d", "D", 3}, {"http://h/c", "C", 3}, {"http://h/b", "B", 2}}),
         head + "<ul plain><ul plain><ul plain><li> 3 <a href=\"http://h/d\">'D'</a>\n"
                "<li> 3 <a href=\"http://h/c\">'C'</a>\n"
                "</ul><li> 2 <a href=\"http://h/b\">'B'</a>\n"
                "</ul>  ."},
        {"rising again 1 2", Entries({{"http://h/a", "A", 1}, {"http://h/b", "B", 2}}),
         head + "<ul plain><li> 1 <a href=\"http://h/a\">'A'</a>\n"
                "<ul plain><li> 2 <a href=\"http://h/b\">'B'</a>\n"
                "</ul>  ."},
        {"position 0", Entries({{"http://h/z", "Z", 0}}),
         head + "<li> 0 <a href=\"http://h/z\">'Z'</a>\n</ul>  ."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildHistoryPage(c.entries, "Qornet Bisher"), c.page) << c.name;
}

TEST(HistoryPage, TitlesAndUrlsFromPagesCannotPutMarkupIntoIt) {
    const std::string page = BuildHistoryPage(
        Entries({{"http://h/a\"><img src=x>", "<img src=x> & <meta http-equiv=refresh>", 1}}),
        "Qornet Bisher");
    EXPECT_EQ(page,
              "<h1>Qornet Bisher</h1>\n<hr>\n<ul plain><li> 1 <a "
              "href=\"http://h/a&quot;&gt;&lt;img src=x&gt;\">'&lt;img src=x&gt; &amp; "
              "&lt;meta http-equiv=refresh&gt;'</a>\n</ul>  .");
    // Only the page's own tags are left as markup.
    std::string tags;
    for (std::size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1))
        tags += page.substr(i, page.find_first_of(" >", i) - i) + " ";
    EXPECT_EQ(tags, "<h1 </h1 <hr <ul <li <a </a </ul ");
}

TEST(HistoryWindowRect, TheStoredRectangleIsCorrectedInOrder) {
    struct Case {
        const char* stored;
        SettingRect rect;
    };
    const Case cases[] = {
        {"-5 -5 -10 -20", {0, 0, 100, 0}},  // width 100, height 0
        {"20 20 100 100", {20, 20, 100, 100}},
        {"300 200 250 150", {300, 200, 400, 200}},
        {"-30 40 -10 50", {0, 40, 100, 50}},  // the right is compared with the corrected left
        {"10 10 10 10", {10, 10, 10, 10}},
        // Fewer than four numbers, or none: the default rectangle.
        {"1 2 3", {20, 20, 100, 100}},
        {"", {20, 20, 100, 100}},
        {"links oben", {20, 20, 100, 100}},
    };
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("qornet-hwrect-" + std::to_string(::getpid()));
    SetProfilePathForTests(ini.string());
    for (const Case& c : cases) {
        WriteProfileString(kSettingsSection, "HistoryWindow", c.stored);
        EXPECT_EQ(CHistoryDlg::ReadRect(), c.rect) << c.stored;
    }
    std::filesystem::remove(ini);
}

TEST(HistoryWindowModel, BackTakesTheNewestEntryOnePositionBelow) {
    // Newest first: d(3) c(3) b(2) x(2) a(1).
    const auto entries =
        Entries({{"d", "D", 3}, {"c", "C", 3}, {"b", "B", 2}, {"x", "X", 2}, {"a", "A", 1}});
    struct Case {
        int current;
        int line;
    };
    const Case cases[] = {{4, 0}, {3, 2}, {2, 4}, {1, -1}, {0, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CHistoryDlg::FindBackLine(entries, c.current), c.line) << c.current;
}

TEST(HistoryWindowModel, ForwardLooksFromTheSelectionTowardsTheNewest) {
    const auto entries = Entries({{"d", "D", 3}, {"c", "C", 2}, {"b", "B", 3}, {"a", "A", 1}});
    struct Case {
        int current;
        int selected;
        int line;
    };
    const Case cases[] = {
        {1, 3, 1},    // from a (line 3) upward the first position 2 is c (line 1)
        {2, 3, 2},    // from a (line 3) upward the first position 3 is b (line 2)
        {2, 2, 2},    // the selected entry itself counts
        {2, 1, 0},    // from c upward: d
        {2, 0, 0},    // the newest line selected: only it is looked at, and it qualifies
        {3, 0, -1},   // the newest line selected: only it is looked at, and it does not
        {0, 3, -1},   // no current position
        {2, -1, -1},  // no selection
        {2, 4, -1},   // a selection beyond the list
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHistoryDlg::FindForwardLine(entries, c.current, c.selected), c.line)
            << "current " << c.current << " selected " << c.selected;
}

TEST(HistoryWindowModel, TheTitleIsFoundAsAPrefixOfALineWhateverItsCase) {
    const std::vector<std::string> lines = {"Erste Seite\thttp://h/1",
                                            "\xC4pfel und Birnen\thttp://h/2", "zweite\thttp://h/3",
                                            "Zweite Seite\thttp://h/4"};
    struct Case {
        std::string title;
        int line;
    };
    const Case cases[] = {
        {"erste", 0},    {"ZWEITE SEITE", 3}, {"zweite", 2},
        {"\xE4PFEL", 1}, {"Dritte", -1},      {"Erste Seite\thttp://h/1 und mehr", -1},
        {"", 0},  // an empty title matches the first line, as the list box's search does
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHistoryDlg::FindPrefixLine(lines, c.title), c.line) << c.title;
    EXPECT_EQ(CHistoryDlg::FindPrefixLine({}, ""), -1);
}

}  // namespace
