// The debug log: one new file per run in the temporary directory, header, appending, cutting.
#include "base/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs the log against a directory of each test's own: the fixture points TMP there and resets the
// log before and after, so a test's first DebugLog call opens a new file. The tests read that file
// back, let HeaderLength measure the header, whose time differs from run to run, and compare the
// rest exactly.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        const char* old = std::getenv("TMP");
        m_oldTmp = old ? old : "";
        // Tells an unset TMP from an empty one, so that TearDown can restore either state.
        m_hadTmp = old != nullptr;
        // Worked out before TMP changes, since temp_directory_path may itself read TMP. The
        // process ID keeps parallel runs apart.
        m_dir =
            std::filesystem::temp_directory_path() / ("qor_debuglog_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("TMP", m_dir.c_str(), 1);
        ResetDebugLogForTests();
    }
    void TearDown() override {
        ResetDebugLogForTests();
        if (m_hadTmp)
            ::setenv("TMP", m_oldTmp.c_str(), 1);
        else
            ::unsetenv("TMP");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

// The length of the header at the start of the text ("QorDebug", the build date, asctime's text
// with its line break, and the format's own line break), or 0 when the text does not start with
// one.
std::size_t HeaderLength(const std::string& text) {
    const std::string prefix = "QorDebug Oct 27 1995 ";
    // asctime: "Www Mmm dd hh:mm:ss yyyy\n", 25 characters.
    const std::string shape = "AAA AAA #9 99:99:99 9999\n\n";
    if (text.compare(0, prefix.size(), prefix) != 0) return 0;
    // Keeps the index below inside the text: 21 characters of prefix and 26 of shape, so a header
    // is 47 long.
    if (text.size() < prefix.size() + shape.size()) return 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char may hold.
        unsigned char c = static_cast<unsigned char>(text[prefix.size() + i]);
        bool ok = false;
        switch (shape[i]) {
            case 'A':
                ok = std::isalpha(c);
                break;
            case '9':
                ok = std::isdigit(c);
                break;
            // asctime pads a one-digit day with a blank, as in "Oct  7".
            case '#':
                ok = c == ' ' || std::isdigit(c);
                break;
            default:
                ok = c == static_cast<unsigned char>(shape[i]);
        }
        if (!ok) return 0;
    }
    return prefix.size() + shape.size();
}

TEST_F(DebugLogTest, FirstCallCreatesAPrivateFileWithAHeader) {
    EXPECT_EQ(DebugLogPath(), "");
    DebugLog("Resourcen: %s Version %d\n", "qorwre01.dll", 3);
    std::string path = DebugLogPath();
    ASSERT_FALSE(path.empty());
    std::filesystem::path p(path);
    EXPECT_EQ(p.parent_path(), m_dir);
    EXPECT_EQ(p.filename().string().rfind("qordb.", 0), 0u) << path;

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string text = ReadFile(path);
    std::size_t header = HeaderLength(text);
    ASSERT_GT(header, 0u) << text;
    EXPECT_EQ(text.substr(header), "Resourcen: qorwre01.dll Version 3\n");
}

TEST_F(DebugLogTest, LaterCallsAppendAndANewRunStartsANewFile) {
    DebugLog("one\n");
    std::string first = DebugLogPath();
    // The log adds no line break of its own, so the next call continues this line.
    DebugLog("two %s", "no newline");
    DebugLog("|three\n");
    EXPECT_EQ(DebugLogPath(), first);
    std::string text = ReadFile(first);
    ASSERT_GT(HeaderLength(text), 0u) << text;
    EXPECT_EQ(text.substr(HeaderLength(text)), "one\ntwo no newline|three\n");

    ResetDebugLogForTests();
    DebugLog("again\n");
    std::string second = DebugLogPath();
    EXPECT_NE(second, first);
    std::string text2 = ReadFile(second);
    ASSERT_GT(HeaderLength(text2), 0u) << text2;
    EXPECT_EQ(text2.substr(HeaderLength(text2)), "again\n");
    EXPECT_EQ(ReadFile(first), text);  // the old run's file is left as it was
}

TEST_F(DebugLogTest, PercentInAnArgumentIsWrittenUnchanged) {
    DebugLog("%s\n", "GET /a%20b%s%n.htm");
    std::string text = ReadFile(DebugLogPath());
    // The leading line break in the pattern is the header's last character, which shows that the
    // text starts a line.
    EXPECT_NE(text.find("\nGET /a%20b%s%n.htm\n"), std::string::npos) << text;
}

TEST_F(DebugLogTest, LongLineIsCutToTheBuffer) {
    std::string big(2048, 'x');
    // The cut takes the line break as well, so "next" follows the last x directly.
    DebugLog("%s|tail\n", big.c_str());
    DebugLog("next\n");
    std::string text = ReadFile(DebugLogPath());
    ASSERT_GT(HeaderLength(text), 0u) << text;
    EXPECT_EQ(text.substr(HeaderLength(text)), std::string(kDebugLineMax - 1, 'x') + "next\n");
}

TEST_F(DebugLogTest, AReplacedFileIsNotFollowedThroughALink) {
    DebugLog("one\n");
    std::string path = DebugLogPath();
    std::string victim = (m_dir / "victim").string();
    std::ofstream(victim) << "keep";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    // The log's path now names a link to the other file, and this write must not reach its target.
    DebugLog("two\n");
    EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(DebugLogTest, MissingTemporaryDirectoryIsNoCrash) {
    ::setenv("TMP", (m_dir / "does" / "not" / "exist").c_str(), 1);
    DebugLog("lost %d\n", 1);
    EXPECT_EQ(DebugLogPath(), "");
}

}  // namespace
