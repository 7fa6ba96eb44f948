// Tests of the INI store: the private-profile reading rules, the writes and their atomic
// replacement of the file.
#include "platform/ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using platform::IniFile;

// Owns a fresh directory for one test and removes it with its contents at the end. The path is
// empty if the directory could not be made.
class TempDirectory {
public:
    TempDirectory() {
        std::string t = "/tmp/qor_ini_test.XXXXXX";
        // mkdtemp fills in the X's inside t itself, so after a successful call t already holds the
        // real name.
        m_path = ::mkdtemp(t.data()) ? t : std::string();
    }
    // The mode is put back first because rm cannot unlink entries from a directory left at 0500.
    ~TempDirectory() {
        ::chmod(m_path.c_str(), 0700);
        // The single quotes are enough: the path is a fixed prefix plus the letters and digits
        // mkdtemp chose. With an empty path the command is built but not run.
        std::string cmd = "rm -rf '" + m_path + "'";
        if (!m_path.empty()) (void)std::system(cmd.c_str());
    }
    const std::string& Path() const { return m_path; }
    // Lists hidden names too, leaving out just "." and "..", so a leftover temp file shows up
    // whatever it is called. The order is readdir's, which is unspecified; the callers here expect
    // one name at most.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(m_path.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

private:
    std::string m_path;
};

// Reads in binary so that line ends are compared as stored. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // next one runs.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives a store filled from text alone; its path lies in a directory that should not exist, so no
// file adds to it. The caller must keep the pointer while it uses the reference taken from it.
std::unique_ptr<IniFile> Parsed(const std::string& text) {
    auto ini = std::make_unique<IniFile>("/nonexistent-dir-for-qornet-tests/x.INI");
    ini->ParseText(text);
    return ini;
}

// Blanks around names and values are dropped first, then one matching pair of quotes, which is why
// "  spaced  " keeps its inner blanks. A line splits at its first equals sign: Eq=a=b gives "a=b".
// A lone or mismatched quote is part of the value.
TEST(IniFileRead, StringLookupRules) {
    // The line ends are mixed on purpose. Carriage returns and blanks at the end of a line go
    // together in any mixture, so "w\r \r\n" reads as "w".
    const std::string text =
        "; a comment=not a key\r\n"
        "[Settings]\r\n"
        "HomePage = http://a/b \r\n"
        "\tToolbarSize\t=\tbig\t\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Mismatch=\"x'\r\n"
        "Lone=\"\r\n"
        "Inner=a\"b\"c\r\n"
        "Empty=\r\n"
        "Eq=a=b\r\n"
        "DoubleCr=v\r\r\n"
        "CrBlank=w\r \r\n"
        "First=1\r\n"
        "first=2\r\n"
        "[ other ]\n"
        "k=v\n"
        "[SETTINGS]\n"
        "Shadowed=yes\n";
    auto held = Parsed(text);
    IniFile& ini = *held;
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Settings", "HomePage", "http://a/b"},
        {"settings", "HOMEPAGE", "http://a/b"},
        {"SeTtInGs", "toolbarsize", "big"},
        {"Settings", "Quoted", "  spaced  "},
        {"Settings", "Single", "x"},
        {"Settings", "Mismatch", "\"x'"},
        {"Settings", "Lone", "\""},
        {"Settings", "Inner", "a\"b\"c"},
        {"Settings", "Empty", ""},
        {"Settings", "Eq", "a=b"},
        {"Settings", "DoubleCr", "v"},
        {"Settings", "CrBlank", "w"},
        {"Settings", "first", "1"},        // the first of two equal keys wins
        {"Other", "K", "v"},               // header names are trimmed
        {"Settings", "Shadowed", "dflt"},  // a second section of the same name is not read
        {"Settings", "Missing", "dflt"},
        {"Nowhere", "HomePage", "dflt"},
        {"Settings", "; a comment", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, "dflt"), c.want) << c.section << "/" << c.key;
    // Find tells a missing key from an empty one, while GetString falls back to the default just
    // for the missing key.
    EXPECT_FALSE(ini.Find("Settings", "Missing").has_value());
    EXPECT_EQ(ini.Find("Settings", "Empty"), std::optional<std::string>(""));
}

TEST(IniFileRead, LongValuesAreCutWhenReadOnly) {
    const std::string v300(300, 'x');
    // The quoted value is 302 characters long in the file. Quotes must go before the cut: cutting
    // first would leave the opening quote and 258 x's.
    auto held = Parsed("[S]\nlong=" + v300 + "\nq=\"" + v300 + "\"\n");
    IniFile& ini = *held;
    EXPECT_EQ(ini.GetString("S", "long"), std::string(259, 'x'));
    EXPECT_EQ(ini.GetString("S", "q"), std::string(259, 'x'));
    // The store holds all 300 characters; the cut to 259 belongs to GetString, which applies it to
    // the default as well.
    EXPECT_EQ(ini.Find("S", "long")->size(), 300u);
    EXPECT_EQ(ini.GetString("S", "none", v300).size(), 259u);
}

// Blanks, one sign and then digits are read up to the first other character, so 12abc gives 12 and
// 0x10 gives 0. Text without leading digits gives 0, but an empty value gives the default, unlike
// GetString. Numbers out of range stop at INT_MIN or INT_MAX.
TEST(IniFileRead, IntegerRules) {
    auto held = Parsed(
        "[S]\n"
        "plain=42\nneg=-7\nplus=+8\nlead=  12\nalpha=12abc\nbad=abc\nsign=-\n"
        "empty=\nquoted=\"33\"\nbig=99999999999999999999\nsmall=-99999999999999999999\n"
        "max=2147483647\nmin=-2147483648\nspacedsign=- 5\nhex=0x10\n");
    IniFile& ini = *held;
    struct Case {
        const char* key;
        int want;
    } cases[] = {
        {"plain", 42},    {"neg", -7},       {"plus", 8},        {"lead", 12},
        {"alpha", 12},    {"bad", 0},        {"sign", 0},        {"empty", 99},
        {"quoted", 33},   {"big", INT_MAX},  {"small", INT_MIN}, {"max", INT_MAX},
        {"min", INT_MIN}, {"spacedsign", 0}, {"hex", 0},         {"absent", 99},
    };
    // No entry holds 99, so a 99 can come from nothing but the default.
    for (const Case& c : cases) EXPECT_EQ(ini.GetInt("S", c.key, 99), c.want) << c.key;
}

// A missing file is no error: the store is simply empty and every lookup answers with the caller's
// default.
TEST(IniFileRead, MissingFileGivesDefaults) {
    IniFile ini("/nonexistent-dir-for-qornet-tests/qornet.INI");
    EXPECT_EQ(ini.GetString("Settings", "ToolbarSize", "normal"), "normal");
    EXPECT_EQ(ini.GetInt("Settings", "DocCache", 10), 10);
    EXPECT_TRUE(ini.GetSections().empty());
}

// A key repeated in another case is listed once, in its first spelling. The second [viewers] adds
// neither its key "late" to the keys nor its name to the sections.
TEST(IniFileRead, KeysAndSectionsInFileOrder) {
    auto held = Parsed(
        "[Viewers]\nimage/gif=xv %s\n;c\nAudio/Basic=play\nimage/GIF=dup\n[Suffixes]\n"
        "image/gif=.gif\n[viewers]\nlate=1\n");
    IniFile& ini = *held;
    EXPECT_EQ(ini.GetKeys("VIEWERS"), (std::vector<std::string>{"image/gif", "Audio/Basic"}));
    EXPECT_EQ(ini.GetSections(), (std::vector<std::string>{"Viewers", "Suffixes"}));
    EXPECT_TRUE(ini.GetKeys("none").empty());
}

TEST(IniFileRead, JunkDoesNotConfuseTheParser) {
    // The length is given because the text holds NUL bytes; without it the string would end at the
    // first one, after 10 of the 16 bytes.
    std::string junk = std::string("[\n]\n==\n[x\n\0\0=\x01\xff\n", 16);
    // No valid header stands between "[x" and this huge line, so the key belongs to section x.
    junk += std::string(100000, 'k') + "=" + std::string(100000, 'v') + "\n[S]\nk=1";
    auto held = Parsed(junk);
    IniFile& ini = *held;
    EXPECT_EQ(ini.GetInt("S", "k", 0), 1);  // the last line needs no line end
    EXPECT_EQ(ini.GetString("x", std::string(100000, 'k')).size(), 259u);  // "[x" is a header
}

// The inner block ends the first instance before the second opens the path, so what is read back
// can come from the file alone.
TEST(IniFileWrite, WritesReadBackInANewInstance) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/qornet.INI";
    {
        IniFile ini(path);
        EXPECT_TRUE(ini.WriteString("Settings", "HomePage", "http://x/"));
        EXPECT_TRUE(ini.WriteInt("Settings", "DocCache", -12));
        EXPECT_TRUE(ini.WriteString("settings", "HOMEPAGE", "http://y/"));  // same key
        EXPECT_TRUE(ini.WriteString("Styles", "1000", " padded "));
        // Each CR and each LF becomes one blank, so the pair after "a" turns into two.
        EXPECT_TRUE(ini.WriteString("Styles", "Multi", "a\r\nb\nc"));
    }
    IniFile again(path);
    EXPECT_EQ(again.GetString("SETTINGS", "homepage"), "http://y/");
    EXPECT_EQ(again.GetInt("Settings", "DocCache", 10), -12);
    EXPECT_EQ(again.GetString("Styles", "1000"), "padded");
    EXPECT_EQ(again.GetString("Styles", "Multi"), "a  b c");  // a value never adds lines
    EXPECT_EQ(again.GetKeys("Settings"), (std::vector<std::string>{"HomePage", "DocCache"}));
    // The second write to the key changed its value but kept the first spelling, HomePage, and its
    // place. A blank line parts the sections.
    EXPECT_EQ(ReadFile(path),
              "[Settings]\nHomePage=http://y/\nDocCache=-12\n\n[Styles]\n1000=padded\n"
              "Multi=a  b c\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A newly created file can be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFileWrite, NamesThatCannotReadBackAreRefused) {
    TempDirectory dir;
    IniFile ini(dir.Path() + "/q.INI");
    // Each name would come back as something else: "[k" as a header, ";k" as a comment, "a=b" as
    // key a, and a name of blanks as an empty one.
    const std::pair<const char*, const char*> bad[] = {
        {"", "k"},      {"S", ""},   {"S", "a=b"}, {"S", "a\nb"}, {"a]b", "k"},
        {"S\n[T", "k"}, {"S", "[k"}, {"S", ";k"},  {"  ", "k"},
    };
    for (const auto& [section, key] : bad)
        EXPECT_FALSE(ini.WriteString(section, key, "v")) << section << "/" << key;
    // A refusal changes nothing in memory and creates no file, not even a temporary one.
    EXPECT_TRUE(ini.GetSections().empty());
    EXPECT_TRUE(dir.Names().empty());
}

TEST(IniFileWrite, KeepsCommentsAndTheCaseOfExistingNames) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/q.INI";
    WriteFile(path, "; mine\r\n[Settings]\r\nAllImgs=1\r\n\r\n[Other]\r\nx=1\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.WriteInt("SETTINGS", "allimgs", 0));
    EXPECT_TRUE(ini.WriteInt("settings", "ToolBar", 1));
    // The rewrite turns CRLF into LF. The new key goes right after the last entry of its section,
    // ahead of the blank line, not at the end of the file.
    EXPECT_EQ(ReadFile(path), "; mine\n[Settings]\nAllImgs=0\nToolBar=1\n\n[Other]\nx=1\n");
}

TEST(IniFileWrite, DeleteKeyAndSection) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/q.INI";
    WriteFile(path, "[Viewers]\na=1\nB=2\nb=3\nc=4\n[Suffixes]\na=.a\n[viewers]\nd=5\n");
    IniFile ini(path);
    // Both B=2 and b=3 must go. If just the first went, b=3 would become the first match and the
    // deleted key would seem to return.
    EXPECT_TRUE(ini.DeleteKey("viewers", "b"));
    EXPECT_EQ(ini.GetKeys("Viewers"), (std::vector<std::string>{"a", "c"}));
    // Deleting what is not there counts as success, since the wanted state already holds.
    EXPECT_TRUE(ini.DeleteKey("Viewers", "absent"));
    EXPECT_TRUE(ini.DeleteKey("NoSection", "a"));
    // Every section of the name goes, so no stale duplicate shows up in its place.
    EXPECT_TRUE(ini.DeleteSection("VIEWERS"));
    EXPECT_TRUE(ini.GetKeys("Viewers").empty());
    EXPECT_EQ(ini.GetSections(), (std::vector<std::string>{"Suffixes"}));
    // The recreated section is placed after Suffixes and holds nothing but x, which shows that no
    // old key survived on disk.
    EXPECT_TRUE(ini.WriteString("Viewers", "x", "y"));
    IniFile again(path);
    EXPECT_EQ(again.GetSections(), (std::vector<std::string>{"Suffixes", "Viewers"}));
    EXPECT_EQ(again.GetKeys("Viewers"), (std::vector<std::string>{"x"}));
}

TEST(IniFileWrite, ReplacesTheFileWithoutLeavingATempFile) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/q.INI";
    WriteFile(path, "[S]\nk=old\n");
    IniFile ini(path);
    // A reader that opened the old file keeps seeing it whole: the new text went to another
    // file that took the old one's name, instead of overwriting it in place.
    const int old = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(ini.WriteInt("S", "n", i));
    char buf[64] = {};
    // The old text is 10 bytes: 4 for "[S]\n" and 6 for "k=old\n". Reading at most 63 of the 64
    // zeroed bytes leaves a terminator for the string comparison below.
    EXPECT_EQ(::pread(old, buf, sizeof buf - 1, 0), 10);
    ::close(old);
    EXPECT_STREQ(buf, "[S]\nk=old\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"q.INI"});
    EXPECT_EQ(IniFile(path).GetInt("S", "n", -1), 19);
}

TEST(IniFileWrite, FailedWriteLeavesTheOriginalAndNoTempFile) {
    TempDirectory dir;
    // A directory in place of the file: the temp file is written but cannot be renamed over it.
    const std::string path = dir.Path() + "/q.INI";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // The file inside shows whether the failed write touched the directory's contents.
    WriteFile(path + "/keep", "x");
    IniFile ini(path);
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"q.INI"});
    EXPECT_EQ(ReadFile(path + "/keep"), "x");

    IniFile nowhere(dir.Path() + "/missing/q.INI");  // the directory is not created
    EXPECT_FALSE(nowhere.WriteString("S", "k", "v"));
    // A failed write is reported by the result, but the value is not rolled back in memory.
    EXPECT_EQ(nowhere.GetString("S", "k"), "v");  // the running program keeps the value

    if (::geteuid() != 0) {  // root writes into read-only directories
        const std::string ro = dir.Path() + "/ro.INI";
        WriteFile(ro, "[S]\nk=orig\n");
        // Without write permission on the directory no temp file can be created in it, so this
        // fails earlier than the rename case above.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
        IniFile r(ro);
        EXPECT_FALSE(r.WriteString("S", "k", "new"));
        ::chmod(dir.Path().c_str(), 0700);
        EXPECT_EQ(ReadFile(ro), "[S]\nk=orig\n");
    }
}

TEST(IniFileWrite, WritesFollowASymbolicLink) {
    TempDirectory dir;
    const std::string real = dir.Path() + "/real.INI", link = dir.Path() + "/link.INI";
    WriteFile(real, "[S]\nk=1\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    IniFile ini(link);
    EXPECT_TRUE(ini.WriteInt("S", "k", 2));
    struct stat st;
    // lstat looks at the link itself; stat would report on real.INI and hide a replaced link.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "[S]\nk=2\n");
}

// Four threads share one instance, each writing 25 keys to its own section while also reading. A
// writer that put an older state on disk last would show up as a section with fewer than 25 keys.
TEST(IniFileWrite, ConcurrentWritersLoseNothing) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/q.INI";
    IniFile ini(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ini, t] {
            for (int i = 0; i < 25; ++i) {
                ini.WriteInt("T" + std::to_string(t), "k" + std::to_string(i), i);
                (void)ini.GetInt("T0", "k0", 0);
            }
        });
    for (std::thread& th : threads) th.join();
    IniFile again(path);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(again.GetKeys("T" + std::to_string(t)).size(), 25u) << t;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"q.INI"});
}

TEST(IniFileWrite, ReloadSeesChangesOnDisk) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/q.INI";
    IniFile ini(path);
    WriteFile(path, "[S]\nk=5\n");
    // The file was read when the instance was made, before it existed, and is not looked at again
    // until Reload.
    EXPECT_EQ(ini.GetInt("S", "k", 0), 0);
    ini.Reload();
    EXPECT_EQ(ini.GetInt("S", "k", 0), 5);
    ::unlink(path.c_str());
    ini.Reload();
    // Reload on a vanished file drops the old values instead of keeping them.
    EXPECT_EQ(ini.GetInt("S", "k", 0), 0);
}

}  // namespace
