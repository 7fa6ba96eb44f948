// The history list: chain positions, Back, renames, removal, the list-box mirror and its use from
// two threads at once.
#include "ui/history_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A list box that applies the changes, so that its lines can be compared with the list.
class FakeListBox : public IHistoryObserver {
public:
    void InsertLine(int index, const std::string& line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERT_GE(index, 0);
        ASSERT_LE(static_cast<size_t>(index), m_lines.size());
        m_lines.insert(m_lines.begin() + index, line);
        m_log.push_back("insert " + std::to_string(index) + " " + line);
    }
    void DeleteLine(int index) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), m_lines.size());
        m_lines.erase(m_lines.begin() + index);
        m_log.push_back("delete " + std::to_string(index));
    }
    void SelectLine(int index) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_selected = index;
        m_log.push_back("select " + std::to_string(index));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_log;
    int m_selected = -1;
};

std::vector<std::string> Lines(const CHistoryList& list) {
    std::vector<std::string> out;
    for (const CHistoryEntry& e : list.Entries()) out.push_back(CHistoryList::LineText(e));
    return out;
}

int PositionOf(const CHistoryList& list, const std::string& url) {
    for (const CHistoryEntry& e : list.Entries())
        if (e.m_url == url) return e.m_chainPos;
    return -1000;
}

}  // namespace

TEST(HistoryList, ChainPositionsAndBackWithABranch) {
    CHistoryList list;
    EXPECT_EQ(list.AddHistory("http://a/", "A", nullptr), 1);
    EXPECT_EQ(list.AddHistory("http://b/", "B", nullptr), 1);
    ScrollPos cScroll{5, 70};
    EXPECT_EQ(list.AddHistory("http://c/", "C", &cScroll), 1);
    EXPECT_EQ(PositionOf(list, "http://a/"), 1);
    EXPECT_EQ(PositionOf(list, "http://b/"), 2);
    EXPECT_EQ(PositionOf(list, "http://c/"), 3);
    EXPECT_EQ(list.GetChainPosition(), 3);

    std::string url, title;
    ScrollPos scroll{-1, -1};
    ASSERT_EQ(list.GoBack(url, title, &scroll), 1);
    EXPECT_EQ(url, "http://b/");
    EXPECT_EQ(title, "B");
    EXPECT_EQ(scroll.x, 0);
    EXPECT_EQ(scroll.y, 0);
    EXPECT_EQ(list.GetChainPosition(), 2);

    // Navigation ends at B, then goes elsewhere: D shares C's position.
    EXPECT_EQ(list.AddHistory("http://b/", "B", nullptr), 0);
    EXPECT_EQ(list.AddHistory("http://d/", "D", nullptr), 1);
    EXPECT_EQ(PositionOf(list, "http://d/"), 3);
    EXPECT_EQ(PositionOf(list, "http://c/"), 3);
    ASSERT_EQ(list.GoBack(url, title, nullptr), 1);
    EXPECT_EQ(url, "http://b/");
    ASSERT_EQ(list.GoBack(url, title, nullptr), 1);
    EXPECT_EQ(url, "http://a/");
    EXPECT_EQ(list.GetChainPosition(), 1);
    // Nothing stands at position 0: no result, the position stays.
    url = "unchanged";
    EXPECT_EQ(list.GoBack(url, title, nullptr), 0);
    EXPECT_EQ(url, "unchanged");
    EXPECT_EQ(list.GetChainPosition(), 1);
}

TEST(HistoryList, BackAtPositionZeroOrBelowDoesNotSearch) {
    CHistoryList list;
    std::string url, title;
    EXPECT_EQ(list.GoBack(url, title, nullptr), 0);
    // A revisit and removals push the position below zero; entries made then carry such
    // positions, so z stands at -1 while the current position is 0.
    for (const char* u : {"a", "b", "c", "d"}) list.AddHistory(u, "t", nullptr);
    list.AddHistory("a", "t", nullptr);  // current 1
    for (const char* u : {"b", "c", "d"}) list.RemoveHistory(u);
    EXPECT_EQ(list.GetChainPosition(), -2);
    EXPECT_EQ(list.GoBack(url, title, nullptr), 0);
    list.AddHistory("z", "Z", nullptr);
    list.AddHistory("y", "Y", nullptr);
    ASSERT_EQ(PositionOf(list, "z"), -1);
    ASSERT_EQ(list.GetChainPosition(), 0);
    EXPECT_EQ(list.GoBack(url, title, nullptr), 0);
    EXPECT_EQ(list.GetChainPosition(), 0);
    EXPECT_TRUE(url.empty());
}

TEST(HistoryList, AmongEqualPositionsBackTakesTheNewest) {
    CHistoryList list;
    list.AddHistory("a", "A", nullptr);  // 1
    list.AddHistory("b", "B", nullptr);  // 2
    std::string url, title;
    list.GoBack(url, title, nullptr);    // current 1
    list.AddHistory("x", "X", nullptr);  // 2, beside b
    list.AddHistory("y", "Y", nullptr);  // 3
    ASSERT_EQ(list.GoBack(url, title, nullptr), 1);
    EXPECT_EQ(url, "x");
}

TEST(HistoryList, RevisitKeepsItsPlaceAndRefreshesTheEntry) {
    CHistoryList list;
    list.AddHistory("http://a/", "A", nullptr);
    list.AddHistory("http://b/", "B", nullptr);
    list.AddHistory("http://c/", "C", nullptr);
    ScrollPos scroll{3, 400};
    EXPECT_EQ(list.AddHistory("http://a/", "A new", &scroll), 0);
    EXPECT_EQ(list.GetChainPosition(), 1);
    auto entries = list.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].m_url, "http://a/");  // still the oldest
    EXPECT_EQ(entries[2].m_title, "A new");
    EXPECT_EQ(entries[2].m_scroll.y, 400);
    EXPECT_EQ(entries[2].m_chainPos, 1);
    // From A's position there is nothing below.
    std::string url, title;
    EXPECT_EQ(list.GoBack(url, title, nullptr), 0);
    EXPECT_EQ(list.GetChainPosition(), 1);
}

TEST(HistoryList, CaseAndFragmentMakeDistinctEntries) {
    CHistoryList list;
    const char* urls[] = {"http://h/a.htm", "http://h/A.htm", "http://h/a.htm#x",
                          "http://h/a.htm#y", "HTTP://h/a.htm"};
    for (const char* u : urls) EXPECT_EQ(list.AddHistory(u, "t", nullptr), 1) << u;
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(list.GetChainPosition(), 5);
    EXPECT_TRUE(list.IsVisited("http://h/a.htm#x"));
    EXPECT_FALSE(list.IsVisited("http://h/a.htm#z"));
    EXPECT_FALSE(list.IsVisited("http://h/a.HTM"));
}

TEST(HistoryList, EmptyTitleBecomesUnknownTitle) {
    CHistoryList list;
    list.AddHistory("u", "", nullptr);
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].m_title, "Unbekannter Titel");
    // A later visit with an empty title keeps the entry titled too.
    list.AddHistory("u", "Echt", nullptr);
    list.AddHistory("u", "", nullptr);
    EXPECT_EQ(list.Entries()[0].m_title, "Unbekannter Titel");
}

TEST(HistoryList, RemoveHistoryCases) {
    CHistoryList list;
    EXPECT_EQ(list.RemoveHistory("none"), 0);
    EXPECT_EQ(list.GetChainPosition(), 0);

    list.AddHistory("only", "O", nullptr);
    EXPECT_EQ(list.RemoveHistory("only"), 1);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetChainPosition(), 0);
    EXPECT_FALSE(list.IsVisited("only"));

    // A redirect replaces the URL just added: the new one takes its position.
    list.AddHistory("a", "A", nullptr);
    list.AddHistory("b", "B", nullptr);
    EXPECT_EQ(list.RemoveHistory("x"), 0);
    EXPECT_EQ(list.GetChainPosition(), 2);
    EXPECT_EQ(list.RemoveHistory("b"), 1);
    list.AddHistory("b2", "B", nullptr);
    EXPECT_EQ(PositionOf(list, "b2"), 2);

    // Removing a known entry that is not the current one still lowers the position by one.
    list.AddHistory("c", "C", nullptr);  // 3
    EXPECT_EQ(list.RemoveHistory("a"), 1);
    EXPECT_EQ(list.GetChainPosition(), 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"C\tc", "B\tb2"}));
}

TEST(HistoryList, ListBoxFollowsEveryChange) {
    CHistoryList list;
    list.AddHistory("before", "Vorher", nullptr);  // made while the window is shut
    FakeListBox box;
    std::vector<std::string> initial;
    list.SetObserver(&box, &initial);
    box.m_lines = initial;
    EXPECT_EQ(initial, (std::vector<std::string>{"Vorher\tbefore"}));

    list.AddHistory("a", "", nullptr);
    EXPECT_EQ(box.m_selected, 0);
    list.AddHistory("b", "B", nullptr);
    box.m_log.clear();
    list.AddHistory("a", "Titel A", nullptr);  // rename: line 1 replaced, then selected
    EXPECT_EQ(box.m_log, (std::vector<std::string>{"delete 1", "insert 1 Titel A\ta", "select 1"}));
    box.m_log.clear();
    list.AddHistory("a", "Titel A", nullptr);  // same title: selection only
    EXPECT_EQ(box.m_log, (std::vector<std::string>{"select 1"}));
    std::string url, title;
    box.m_log.clear();
    list.GoBack(url, title, nullptr);  // from a's position 2 back to "before" at 1
    EXPECT_EQ(url, "before");
    EXPECT_EQ(box.m_log, (std::vector<std::string>{"select 2"}));
    list.RemoveHistory("b");
    EXPECT_EQ(box.m_lines, Lines(list));

    // Shut: no list-box work at all.
    list.SetObserver(nullptr);
    box.m_log.clear();
    list.AddHistory("a", "Anders", nullptr);
    list.AddHistory("c", "C", nullptr);
    list.RemoveHistory("before");
    EXPECT_TRUE(box.m_log.empty());
}

// The TITLE handler of a parser thread and the UI thread record at once; the list, the map, the
// positions and the list box must agree afterwards.
TEST(HistoryList, ConcurrentAddsStayConsistent) {
    CHistoryList list;
    FakeListBox box;
    list.SetObserver(&box, &box.m_lines);
    constexpr int kPerThread = 300;
    // First both threads record new URLs, then both rename theirs (the TITLE tags arrive).
    auto run = [&](auto body) {
        std::atomic<bool> go{false};
        auto worker = [&](const std::string& prefix) {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) body(prefix + std::to_string(i));
        };
        std::thread t1(worker, "http://one/");
        std::thread t2(worker, "http://two/");
        go = true;
        t1.join();
        t2.join();
    };
    run([&](const std::string& url) {
        EXPECT_EQ(list.AddHistory(url, "", nullptr), 1);
        EXPECT_TRUE(list.IsVisited(url));
    });
    std::set<int> positions;
    for (const CHistoryEntry& e : list.Entries()) positions.insert(e.m_chainPos);
    // Every new URL took the next position exactly once: 1..n.
    EXPECT_EQ(positions.size(), 2u * kPerThread);
    EXPECT_EQ(*positions.begin(), 1);
    EXPECT_EQ(*positions.rbegin(), 2 * kPerThread);
    EXPECT_EQ(box.m_lines, Lines(list));

    run([&](const std::string& url) { EXPECT_EQ(list.AddHistory(url, "T" + url, nullptr), 0); });
    EXPECT_EQ(list.GetCount(), 2u * kPerThread);
    for (const CHistoryEntry& e : list.Entries()) EXPECT_EQ(e.m_title, "T" + e.m_url);
    EXPECT_EQ(box.m_lines, Lines(list));
    list.SetObserver(nullptr);
}

// The observer stands for the history window, which answers on the UI thread and may itself ask
// the list: its calls must come without the list's lock held, and a change made from inside a
// call is delivered after it, in order.
TEST(HistoryList, ObserverMayCallBackIntoTheList) {
    CHistoryList list;
    struct Reentrant : FakeListBox {
        CHistoryList* list = nullptr;
        void InsertLine(int index, const std::string& line) override {
            FakeListBox::InsertLine(index, line);
            (void)list->GetCount();
            if (line == "A\ta") list->AddHistory("a", "A2", nullptr);
        }
    } box;
    box.list = &list;
    list.SetObserver(&box, &box.m_lines);
    list.AddHistory("a", "A", nullptr);
    EXPECT_EQ(box.m_log, (std::vector<std::string>{"insert 0 A\ta", "select 0", "delete 0",
                                                   "insert 0 A2\ta", "select 0"}));
    EXPECT_EQ(box.m_lines, Lines(list));
    list.SetObserver(nullptr);
}
