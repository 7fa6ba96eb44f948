// Tests of the external viewers: type matching, the settings sections, the argument vector, and
// starting a real program on a temporary file (a recording shell script written by the test).
#include "ui/viewer_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/settings.h"
#include "ui/temp_file_list.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A private settings file and temporary directory for each test; TMP points at the latter.
class ViewerTableTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qorviewer.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_tmp = m_root / "tmp dir";  // a blank, so the file name must stay one argument
        fs::create_directories(m_tmp);
        m_ini = m_root / "qornet.INI";
        const char* oldTmp = std::getenv("TMP");
        m_hadTmp = oldTmp != nullptr;
        if (oldTmp) m_oldTmp = oldTmp;
        ::setenv("TMP", m_tmp.c_str(), 1);
        SetProfilePathForTests(m_ini.string());
    }
    void TearDown() override {
        if (m_hadTmp) {
            ::setenv("TMP", m_oldTmp.c_str(), 1);
        } else {
            ::unsetenv("TMP");
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    void UseIni(const std::string& text) {
        WriteFile(m_ini, text);
        SetProfilePathForTests(m_ini.string());
    }
    // A viewer that writes its arguments (one a line) to <out>.args and the bytes of its last
    // argument to <out>.data, and makes <out>.done last.
    fs::path RecorderScript() {
        const fs::path script = m_root / "rec viewer.sh";
        WriteFile(script,
                  "#!/bin/sh\n"
                  "out=\"$1\"\n"
                  "shift\n"
                  ": > \"$out.args\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.args\"; last=\"$a\"; done\n"
                  "cat \"$last\" > \"$out.data\"\n"
                  ": > \"$out.done\"\n");
        ::chmod(script.c_str(), 0700);
        return script;
    }
    static bool WaitForFile(const fs::path& p) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(p)) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    fs::path m_root, m_tmp, m_ini;
    bool m_hadTmp = false;
    std::string m_oldTmp;
};

TEST_F(ViewerTableTest, FindTypeNormalisesTheCallersStringAndComparesExactly) {
    UseIni("[Viewers]\ntext/html=v %s\nimage/gif=g %s\n");
    CViewerTable table;
    ASSERT_EQ(table.GetCount(), 2);
    // A type with '=' cannot be a settings key, but the option page may hold one.
    table.InsertAt(2);
    table.SetType(2, "a;b=c");
    const struct {
        std::string in;
        int found;
        std::string after;
    } cases[] = {
        {" text/html\r", 1, "text/html"},
        {"text / html \r\n", 0, "text/html\n"},  // only blanks and carriage returns go
        {"Image/GIF", 0, "Image/GIF"},
        {"image/gif", 1, "image/gif"},
        {"a; b=c", 1, "a;b=c"},
        {"a;\tb=c", 0, "a;\tb=c"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        std::string type = c.in;
        EXPECT_EQ(table.FindType(type), c.found) << testing::PrintToString(c.in);
        EXPECT_EQ(type, c.after) << testing::PrintToString(c.in);
    }
}

TEST_F(ViewerTableTest, LoadsBothSectionsInKeyOrder) {
    UseIni(
        "[Suffixes]\nimage/gif=.gif\nvideo/mpeg=.mpg\n"
        "[Viewers]\nvideo/mpeg=mpv %s\nimage/gif=\"gimp\" %s\naudio/wav=play\n");
    CViewerTable table;
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetType(0), "video/mpeg");
    EXPECT_EQ(table.GetCommand(0), "mpv %s");
    EXPECT_EQ(table.GetSuffix(0), ".mpg");
    EXPECT_EQ(table.GetType(1), "image/gif");
    EXPECT_EQ(table.GetCommand(1), "\"gimp\" %s");
    EXPECT_EQ(table.GetSuffix(2), "");  // no "Suffixes" key
    EXPECT_EQ(table.GetCommand(2), "play");
    EXPECT_EQ(table.GetType(3), "");
    EXPECT_EQ(table.GetType(-1), "");
    table.SetType(7, "x");  // outside: nothing happens
    EXPECT_EQ(table.GetCount(), 3);
}

TEST_F(ViewerTableTest, EveryKeyIsLoadedAndLongValuesAreCut) {
    // Thirty names of eleven bytes each pass the old 256-byte key list: a table that stopped
    // there would lose the rest at the next WriteAll.
    std::string ini = "[Viewers]\n";
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "type/ab%03d", i);
        ini += std::string(name) + "=cmd" + std::to_string(i) + "\n";
    }
    ini += "[Suffixes]\ntype/ab000=" + std::string(300, 's') + "\n";
    UseIni(ini);
    CViewerTable table;
    ASSERT_EQ(table.GetCount(), 30);
    EXPECT_EQ(table.GetType(29), "type/ab029");
    EXPECT_EQ(table.GetCommand(29), "cmd29");
    EXPECT_EQ(table.GetSuffix(0), std::string(255, 's'));
    ASSERT_TRUE(table.WriteAll());
    SetProfilePathForTests(m_ini.string());
    CViewerTable again;
    EXPECT_EQ(again.GetCount(), 30);
}

TEST_F(ViewerTableTest, ReloadReplacesTheEntriesOfTheSameObject) {
    UseIni("[Viewers]\na/one=one %s\nb/two=two %s\n");
    CViewerTable table;
    ASSERT_EQ(table.GetCount(), 2);
    QorProfile().DeleteSection(kViewersSection);
    QorProfile().WriteString(kViewersSection, "c/three", "three %s");
    table.Reload();
    ASSERT_EQ(table.GetCount(), 1);
    std::string type = "c/three";
    EXPECT_EQ(table.FindType(type), 1);
    type = "a/one";
    EXPECT_EQ(table.FindType(type), 0);
}

TEST_F(ViewerTableTest, WriteAllReplacesBothSectionsAndRoundTrips) {
    UseIni("[Viewers]\nold/type=old %s\n[Suffixes]\nold/type=.old\n[Settings]\nImgCache=7\n");
    CViewerTable table;
    ASSERT_EQ(table.GetCount(), 1);
    table.RemoveAt(0);
    table.InsertAt(0);
    table.SetType(0, "image/gif");
    table.SetCommand(0, "xv");  // lacks "%s"
    table.SetSuffix(0, ".gif");
    table.InsertAt(1);  // an empty type is not written
    table.InsertAt(2);
    table.SetType(2, "text/x-q");
    table.SetCommand(2, "\"/opt/my viewer\" --open=%s");
    table.InsertAt(0);
    table.SetType(0, "a/b");
    table.SetCommand(0, "\"/opt/q v\" \"%s\"");  // quoted at both ends
    table.InsertAt(9);                           // outside: nothing
    ASSERT_EQ(table.GetCount(), 4);
    ASSERT_TRUE(table.WriteAll());
    EXPECT_EQ(table.GetCommand(1), "xv");  // the table itself keeps its text

    SetProfilePathForTests(m_ini.string());  // read back from the disk
    CViewerTable again;
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_EQ(again.GetType(0), "a/b");
    EXPECT_EQ(again.GetCommand(0), "\"/opt/q v\" \"%s\"");
    EXPECT_EQ(again.GetType(1), "image/gif");
    EXPECT_EQ(again.GetCommand(1), "xv %s");
    EXPECT_EQ(again.GetSuffix(1), ".gif");
    EXPECT_EQ(again.GetType(2), "text/x-q");
    EXPECT_EQ(again.GetCommand(2), "\"/opt/my viewer\" --open=%s");
    EXPECT_EQ(again.GetSuffix(2), "");
    EXPECT_EQ(QorProfile().GetString("Viewers", "old/type", "gone"), "gone");
    EXPECT_EQ(QorProfile().GetString("Suffixes", "old/type", "gone"), "gone");
    EXPECT_EQ(QorProfile().GetInt("Settings", "ImgCache", 0), 7);  // other sections stay
}

TEST(ViewerArguments, SplitsLikeACommandLineAndPutsThePathInAsText) {
    const std::string path = "/tmp/$qorAB %d.gif";
    const struct {
        std::string command;
        std::vector<std::string> args;
    } cases[] = {
        {"xv %s", {"xv", path}},
        {"xv", {"xv", path}},
        {"  xv\t-geometry  +0+0 ", {"xv", "-geometry", "+0+0", path}},
        {"\"/opt/my viewer\" \"%s\"", {"/opt/my viewer", path}},
        {"view --file=%s --again=%s", {"view", "--file=" + path, "--again=%s"}},
        {"printf 100%% %d %s", {"printf", "100%%", "%d", path}},  // no format is applied
        {"a \"\" \\\"q\\\" %s", {"a", "", "\"q\"", path}},
        {"a\\b %s", {"a\\b", path}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CViewerTable::ViewerArguments(c.command, path), c.args) << c.command;
    }
}

TEST_F(ViewerTableTest, LaunchViewerWritesTheFileAndStartsTheProgramOnIt) {
    const fs::path script = RecorderScript();
    const fs::path out = m_root / "out";
    UseIni("[Viewers]\napplication/x-q=\"" + script.string() + "\" \"" + out.string() +
           "\" -v %s\n[Suffixes]\napplication/x-q=.q/x\n");
    CTempFileList files;
    CViewerTable table(&files);
    const std::string data = "bin\0ary\xff data"s;
    ASSERT_EQ(table.LaunchViewer("application/x-q", data.data(), data.size()), 1);
    ASSERT_EQ(files.GetCount(), 1);
    const fs::path temp = files.GetNames()[0];
    EXPECT_EQ(temp.parent_path(), m_tmp);
    EXPECT_EQ(temp.filename().string().rfind("$qor", 0), 0u);
    const std::string name = temp.filename().string();
    ASSERT_GT(name.size(), 4u + 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".q_x");  // a '/' cannot leave the directory
    EXPECT_EQ(ReadFile(temp), data);
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(WaitForFile(out.string() + ".done"));
    EXPECT_EQ(ReadFile(out.string() + ".args"), "-v\n" + temp.string() + "\n");
    EXPECT_EQ(ReadFile(out.string() + ".data"), data);

    files.DeleteAll();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(files.GetCount(), 0);
}

TEST_F(ViewerTableTest, LaunchFailuresGiveZero) {
    UseIni("[Viewers]\nx/missing=/nonexistent/qor-no-such-viewer %s\nx/empty=\"\"\n");
    CTempFileList files;
    CViewerTable table(&files);
    // A type without viewer makes no file.
    EXPECT_EQ(table.LaunchViewer("x/none", "a", 1), 0);
    EXPECT_EQ(table.LaunchViewer("X/MISSING", "a", 1), 0);
    EXPECT_EQ(files.GetCount(), 0);
    // A program that cannot be started leaves its file listed for the later clean-up.
    EXPECT_EQ(table.LaunchViewer("x/missing", "abc", 3), 0);
    EXPECT_EQ(table.LaunchViewer("x/empty", "abc", 3), 0);
    ASSERT_EQ(files.GetCount(), 2);
    for (const std::string& f : files.GetNames()) EXPECT_EQ(ReadFile(f), "abc");
    // Nothing can be created in a temporary directory that does not exist.
    ::setenv("TMP", (m_root / "no such dir").c_str(), 1);
    EXPECT_EQ(table.LaunchViewer("x/missing", "abc", 3), 0);
    EXPECT_EQ(files.GetCount(), 2);
}

TEST_F(ViewerTableTest, DeleteAllToleratesFilesThatAreGone) {
    CTempFileList files;
    const fs::path a = m_tmp / "a", b = m_tmp / "b";
    WriteFile(a, "1");
    WriteFile(b, "2");
    files.Add(a.string());
    files.Add((m_tmp / "never made").string());
    files.Add(b.string());
    fs::remove(a);
    files.DeleteAll();
    EXPECT_EQ(files.GetCount(), 0);
    EXPECT_FALSE(fs::exists(b));
    files.DeleteAll();  // an empty list is fine too
    EXPECT_EQ(files.GetCount(), 0);
}

}  // namespace
