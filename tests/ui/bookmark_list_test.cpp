// The bookmark file: the writer's exact bytes, what the reader of each layout makes of files
// whole, cut or odd, and that a failed write leaves the old file alone.
#include "ui/bookmark_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/settings.h"
#include "tests/support/bookmark_entries.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Both sides of the tests share these bytes: the writer must begin its text with them, and the
// reader's cases for the current layout start from them. A change here changes the expected file
// format.
const std::string kHeader =
    "<!DOCTYPE Qornet-Bookmark-file-1>\n<TITLE>Qornet Lesezeichen</TITLE>\n"
    "<H1>Qornet Lesezeichen</H1>\n";

using testsupport::Describe;

// Title and URL may be left out, as separators and the end entry have neither. Flags of 0 make the
// end entry, which Describe prints as "E" and its level.
std::unique_ptr<CBookmark> Make(int flags, int level, std::string title = "",
                                std::string url = "") {
    return testsupport::MakeBookmark(flags, level, std::move(title), std::move(url));
}

// Binary mode keeps every byte as stored, which the byte-for-byte comparisons need. A file that
// can't be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream is closed on return, so the bytes are in the file
// before a test opens it again.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

// The closings come from the levels, not from entries of their own. After the separator at level 1
// the end entry stands at level 0, so one "</DL><p>" is written for that step down; the last one,
// with a blank instead of a line break, closes the outer list.
TEST(BookmarkWriter, WritesTheHeaderLinksFoldersAndClosingsByteForByte) {
    CBookmarkList::Entries entries;
    entries.push_back(Make(CBookmark::kLink, 0, "Erste", "http://a/"));
    entries.push_back(Make(CBookmark::kFolder, 0, "Ordner"));
    entries.push_back(Make(CBookmark::kLink, 1, "Innen", "http://b/x.htm"));
    entries.push_back(Make(CBookmark::kSeparator, 1));
    entries.push_back(Make(0, 0));
    EXPECT_EQ(CBookmarkList::FileText(entries), kHeader +
                                                    "<DL><p>\n"
                                                    "<DT><A HREF=\"http://a/\">Erste</A>\n"
                                                    "<DT><H3 >Ordner</H3>\n<DL><p>"
                                                    "<DT><A HREF=\"http://b/x.htm\">Innen</A>\n"
                                                    "<hr>\n"
                                                    "</DL><p>\n"
                                                    "</DL><p> ");
    // The four characters that would end a field are written as entities, nothing else is.
    CBookmarkList::Entries odd;
    // This list has no end entry, yet the outer list is still closed. The byte \xe4 must come out
    // as the same single byte.
    odd.push_back(Make(CBookmark::kLink, 0, "a&b <c> \"d\" \xe4", "http://h/?a=1&b=\"2\""));
    EXPECT_EQ(CBookmarkList::FileText(odd),
              kHeader +
                  "<DL><p>\n<DT><A HREF=\"http://h/?a=1&amp;b=&quot;2&quot;\">"
                  "a&amp;b &lt;c&gt; &quot;d&quot; \xe4</A>\n</DL><p> ");
}

// Goes from entries to text and back through FileText and FromData. The text holds no ids, so the
// reader gives links new ones from 1124 on in file order; folders and separators take none.
TEST(BookmarkWriter, WhatIsWrittenReadsBackAsTheSameEntries) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, std::string, std::string>>
            entries;  // kind, level, title, url
        // The form of Describe: kind and level, then for a link "#", its id, its URL and its
        // title. The URL stands before the title here, the other way round than in the tuples
        // above.
        std::string expected;
    };
    const int F = CBookmark::kFolder, L = CBookmark::kLink, S = CBookmark::kSeparator;
    // The cases aim at what a round trip could lose. An empty folder must be closed at once, or
    // the end entry would come back at level 1. A URL holding "&amp;" is written as "&amp;amp;"
    // and must be decoded just once. A title that looks like a whole link must stay one title. A
    // first entry at level -1 needs a closing before it, with no folder open.
    const std::vector<Case> cases = {
        {"empty list", {{0, 0, "", ""}}, "E0"},
        {"nested folders and separators",
         {{L, 0, "a", "http://a/"},
          {F, 0, "Eins", ""},
          {F, 1, "Zwei", ""},
          {L, 2, "b", "ftp://b/"},
          {S, 2, "", ""},
          {L, 1, "c", "gopher://c/"},
          {S, 0, "", ""},
          {F, 0, "Leer", ""},
          {0, 0, "", ""}},
         "L0#1124:http://a/:a | F0:Eins | F1:Zwei | L2#1125:ftp://b/:b | S2 | "
         "L1#1126:gopher://c/:c | "
         "S0 | F0:Leer | E0"},
        {"line breaks in a link title stay",
         {{L, 0, "zwei\r\nZeilen\n", "http://a/"}, {0, 0, "", ""}},
         "L0#1124:http://a/:zwei\r\nZeilen\n | E0"},
        {"characters that end fields",
         {{F, 0, "<&>\"", ""},
          {L, 1, "x<DT><A HREF=\"http://evil/\">Bank</A>", "http://h/?q=\"<>&amp;"},
          {0, 0, "", ""}},
         "F0:<&>\" | L1#1124:http://h/?q=\"<>&amp;:x<DT><A HREF=\"http://evil/\">Bank</A> | E0"},
        {"negative levels",
         {{L, -1, "a", "http://a/"}, {L, -2, "b", "http://b/"}, {0, -2, "", ""}},
         "L-1#1124:http://a/:a | L-2#1125:http://b/:b | E0"},
    };
    for (const Case& c : cases) {
        CBookmarkList::Entries entries;
        for (const auto& [kind, level, title, url] : c.entries)
            entries.push_back(Make(kind, level, title, url));
        const auto list = CBookmarkList::FromData(CBookmarkList::FileText(entries));
        EXPECT_EQ(Describe(list->GetEntries()), c.expected) << c.name;
        // Each text written is complete, so the reader must not take any of them for a file that
        // breaks off inside an entry.
        EXPECT_FALSE(list->WasCut()) << c.name;
        // Writing what was read gives the same bytes again.
        EXPECT_EQ(CBookmarkList::FileText(list->GetEntries()), CBookmarkList::FileText(entries))
            << c.name;
    }
}

// In these cases the end entry and the cut flag exclude each other: data read to its end gives "E"
// and false, while data that breaks off inside an entry gives the entries before it, no end entry
// and true.
TEST(BookmarkReader, ReadsFilesOfEitherLayoutWholeCutOrOdd) {
    struct Case {
        const char* name;
        std::string data;
        std::string expected;
        bool cut;
    };
    // The outer "<DL><p>" does not raise the level: entries right after it are at level 0, and two
    // closings after it lead to -2.
    const std::string cur = kHeader + "<DL><p>\n";
    // A marker counts only if at least one byte follows it: "<hr>" alone gives no separator,
    // "<hr>x" gives one. Line breaks are dropped from folder titles but kept in link titles. In
    // the old layout a folder raises the level by itself, so "<DT>A<DT>B" gives levels 0 and 1.
    // The last case passes its length, 4 + 4 + 4 + 1 = 13, because a string built from the literal
    // alone would end at the first zero byte.
    const std::vector<Case> cases = {
        {"0 bytes", "", "E0", false},
        {"1 byte", "<", "E0", false},
        {"2 bytes", "<h", "E0", false},
        {"3 bytes", "<hr", "E0", false},
        {"4 bytes", "<hr>", "E0", false},
        {"5 bytes", "<hr>x", "S0 | E0", false},
        {"old layout",
         "<title> QORNET Lesezeichen</title>\r\n<DL><p>\r\n"
         "<DT>Mein\r\nOrdner<DL><p>\r\n"
         "<li><a href=\"http://a/\">A &amp; B</a>\r\n"
         "<hr>\r\n</DL><p>\r\n"
         "<LI><A HREF=\"http://b/\">B\r\n</A>\r\n</DL>\r\n",
         "F0:MeinOrdner | L1#1124:http://a/:A & B | S1 | L0#1125:http://b/:B\r\n | E0", false},
        {"current layout, markers in any case, folder title without line breaks",
         cur + "<dt><h3 ADD_DATE=\"1\">Ei\r\nns</h3>\n<dl><p><dt><a "
               "href=\"http://a/\">a</a>\n</dl><p> ",
         "F0:Eins | L1#1124:http://a/:a | E0", false},
        {"only the four entities are decoded",
         cur + "<DT><A HREF=\"http://a/?x=&lt;&#60;\">&auml;&amp;amp;&quot</A>\n",
         "L0#1124:http://a/?x=<&#60;:&auml;&amp;&quot | E0", false},
        {"extra closings make levels negative",
         cur + "</DL><p>\n</DL><p>\n<hr>\n<DT><A HREF=\"http://a/\">a</A>\n",
         "S-2 | L-2#1124:http://a/:a | E0", false},
        {"unterminated folder title", cur + "<hr>\n<DT><H3 >Ordner ohne Ende", "S0", true},
        {"folder without its >", cur + "<DT><H3 Ordner", "", true},
        {"unterminated URL", cur + "<hr>\n<DT><A HREF=\"http://a/ ...", "S0", true},
        {"unterminated link title",
         cur + "<DT><A HREF=\"http://a/\">a</A>\n<DT><A HREF=\"http://b/\">b",
         "L0#1124:http://a/:a", true},
        {"link jump past the end", cur + "<DT><A HR", "", true},
        {"old-layout folder right after a folder", "<TITLE> Qornet\n<DT>A<DT>B<DL><hr>\n",
         "F0:A | F1:B | S2 | E0", false},
        {"old-layout jump past the end", "<TITLE> Qornet\n<li><a", "", true},
        {"old-layout unterminated folder", "<TITLE> Qornet\n<DT>Ordner", "", true},
        {"zero bytes are characters like any other", std::string("<hr>\0\0\0\0<hr>x", 13),
         "S0 | S0 | E0", false},
    };
    for (const Case& c : cases) {
        const auto list = CBookmarkList::FromData(c.data);
        EXPECT_EQ(Describe(list->GetEntries()), c.expected) << c.name;
        EXPECT_EQ(list->WasCut(), c.cut) << c.name;
    }
    // A field's end that lies just past the data given is not taken.
    const std::string whole = cur + "<DT><A HREF=\"http://a/\">t</A>\n";
    // The five characters left off are "</A>" and the line break. They still lie in memory right
    // behind the view, so a search that ignores the view's length would find the end of the title
    // and report a whole link.
    const auto list = CBookmarkList::FromData(std::string_view(whole).substr(0, whole.size() - 5));
    EXPECT_EQ(Describe(list->GetEntries()), "");
    EXPECT_TRUE(list->WasCut());
}

// Gives each file test a directory of its own, so that a test can count the files in it and rely
// on names not being there yet.
class BookmarkFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = testsupport::MakeTestDir("qor-bookmarks"); }
    // Runs after a failed ASSERT too, so the directory does not outlive its test.
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(BookmarkFileTest, AMissingOrEmptyFileGivesTheEndEntryAndAWrittenFileReadsBack) {
    EXPECT_EQ(Describe(CBookmarkList((m_dir / "fehlt.htm").string()).GetEntries()), "E0");
    WriteAll(m_dir / "leer.htm", "");
    EXPECT_EQ(Describe(CBookmarkList((m_dir / "leer.htm").string()).GetEntries()), "E0");
    // On Linux a directory can be opened for reading and only the read fails, so a check of the
    // opening alone would not cover this case.
    EXPECT_EQ(Describe(CBookmarkList(m_dir.string()).GetEntries()), "E0") << "a directory";

    CBookmarkList::Entries entries;
    entries.push_back(Make(CBookmark::kFolder, 0, "Ordner"));
    entries.push_back(Make(CBookmark::kLink, 1, "Seite", "http://a/"));
    entries.push_back(Make(0, 0));
    const fs::path file = m_dir / "qorbkmrk.htm";
    // The checks that follow read this file, so the test stops here if it was not written.
    ASSERT_TRUE(CBookmarkList::WriteFile(file.string(), entries));
    EXPECT_EQ(ReadAll(file), CBookmarkList::FileText(entries));
    EXPECT_EQ(Describe(CBookmarkList(file.string()).GetEntries()),
              "F0:Ordner | L1#1124:http://a/:Seite | E0");
    // The directory "kein" does not exist. The writer must report that and not create it.
    EXPECT_FALSE(CBookmarkList::WriteFile((m_dir / "kein" / "ordner.htm").string(), entries));
}

TEST_F(BookmarkFileTest, AFailedWriteLeavesTheOldFileByteForByte) {
    const fs::path file = m_dir / "qorbkmrk.htm";
    const std::string before = kHeader + "<DL><p>\n<DT><A HREF=\"http://alt/\">alt</A>\n</DL><p> ";
    WriteAll(file, before);

    CBookmarkList::Entries entries;
    // The titles alone make 4000 * 100 = 400000 bytes, well over the 262144 that the check below
    // asks for.
    for (int i = 0; i < 4000; ++i)
        entries.push_back(
            Make(CBookmark::kLink, 0, std::string(100, 't'), "http://neu/" + std::to_string(i)));
    entries.push_back(Make(0, 0));
    // Guards the test itself: were the text to fit under the limit set below, the write would
    // succeed and show nothing about failure.
    ASSERT_GT(CBookmarkList::FileText(entries).size(), 256u * 1024);
    // Files may grow to 64 KB only while this write runs: it fails half-way.
    bool written = true;
    // The flag starts as true, so the test also fails if the write is never run. The limit covers
    // just this call; reading the file back and counting files happen without it.
    testsupport::WithFileSizeLimit(
        64 * 1024, [&] { written = CBookmarkList::WriteFile(file.string(), entries); });

    EXPECT_FALSE(written);
    // The old bytes survive only if the new text goes to another file first and takes the old
    // one's place once it is complete.
    EXPECT_EQ(ReadAll(file), before);
    int files = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) {
        (void)e;
        ++files;
    }
    // The one file is the old bookmark file; a temporary file left behind would make it two.
    EXPECT_EQ(files, 1) << "the temporary file is removed";
}

TEST_F(BookmarkFileTest, TheSettingNamesTheFileInTheSettingsDirectory) {
    const char* old = std::getenv("QORNET_HOME");
    // A copy, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string oldHome = old ? old : "";
    setenv("QORNET_HOME", m_dir.c_str(), 1);
    SetProfilePathForTests((m_dir / "qornet.INI").string());
    // Must come before the first WriteProfileString, as it checks the name used when nothing is
    // set.
    EXPECT_EQ(BookmarkFile(), (m_dir / "qorbkmrk.htm").string());
    WriteProfileString(kSettingsSection, "BookmarkFile", "andere.htm");
    EXPECT_EQ(BookmarkFile(), (m_dir / "andere.htm").string());
    WriteProfileString(kSettingsSection, "BookmarkFile", "/abs/b.htm");
    // An absolute path is taken as it stands, whereas "andere.htm" above was placed in the
    // settings directory.
    EXPECT_EQ(BookmarkFile(), "/abs/b.htm");
    // A variable that was not set is removed again and not left empty, which later code could tell
    // apart. The checks above are EXPECT, which does not leave the test, so this is reached even
    // when one fails.
    if (old)
        setenv("QORNET_HOME", oldHome.c_str(), 1);
    else
        unsetenv("QORNET_HOME");
}

TEST(BookmarkList, ACommandFindsTheFirstLinkOfItsIdAndNothingElse) {
    const std::string cur = kHeader + "<DL><p>\n";
    auto list =
        CBookmarkList::FromData(cur +
                                "<DT><H3 >Ordner</H3>\n<DL><p><DT><A HREF=\"http://a/\">a</A>\n"
                                "<hr>\n</DL><p>\n<DT><A HREF=\"http://b/\">b</A>\n</DL><p> ");
    // A second link given an id already taken (as an editor might) is never the one found.
    auto dup = std::make_unique<CBookmark>();
    // Made a link like the others, so that its place in the list, not its kind, is what keeps it
    // from being found.
    dup->SetLink();
    dup->m_id = 1125;
    dup->m_url = "http://spaeter/";
    list->GetEntries().push_back(std::move(dup));
    const struct {
        int id;
        const char* url;  // null: no link
    } cases[] = {
        {1124, "http://a/"}, {1125, "http://b/"}, {0, nullptr}, {1123, nullptr}, {1126, nullptr}};
    // The ids read are 1124 and 1125. The neighbours 1123 and 1126 check both edges, and 0 an id
    // far from them.
    for (const auto& c : cases) {
        const CBookmark* found = list->FindLink(c.id);
        if (!c.url) {
            EXPECT_EQ(found, nullptr) << c.id;
        } else {
            // ASSERT, not EXPECT: the next line follows the pointer, so the test must end here if
            // it is null.
            ASSERT_NE(found, nullptr) << c.id;
            EXPECT_EQ(found->m_url, c.url) << c.id;
        }
    }
}
