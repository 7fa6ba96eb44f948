// Whole-file reading and the text replacements.
#include "base/text_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/mem.h"

namespace {

// Checks file reading and size queries on real files, and the replacing and removing of text on
// strings in memory. ReadWholeFile works through a pointer to the caller's buffer: on success it
// puts a new block there, which the caller releases with MemFree, and on failure the pointer stays
// as it was. The fixture supplies a directory per process and writes the files byte for byte,
// while the string tests need no fixture.
class TextUtilsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_text_utils_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (m_dir / name).string();
        // The temporary stream closes at the end of the statement, so the returned path names a
        // complete file. Binary mode keeps the bytes and the expected lengths exact.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path m_dir;
};

TEST_F(TextUtilsFiles, ReadWholeFileGivesDataAndTenZeroBytes) {
    // The length is given because construction from the bare literal would stop at the embedded
    // zero and keep just "abc".
    const std::string data("abc\0def", 7);
    std::string path = Write("data.bin", data);
    char* buffer = static_cast<char*>(MemAlloc(66, 4));  // an old block that must be released
    long length = -1;
    ASSERT_EQ(ReadWholeFile(path.c_str(), &buffer, &length), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(std::string(buffer, 7), data);
    // The zeros are at indexes 7 to 16, so the block must be at least 17 bytes long for 7 bytes of
    // data. They are not part of the reported length.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[7 + i], 0) << i;
    MemFree(buffer);
}

TEST_F(TextUtilsFiles, ReadWholeFileOfAnEmptyFile) {
    std::string path = Write("empty.txt", "");
    char* buffer = nullptr;
    long length = -1;
    ASSERT_EQ(ReadWholeFile(path.c_str(), &buffer, &length), 1);
    EXPECT_EQ(length, 0);
    ASSERT_NE(buffer, nullptr);
    // An empty file is a success with a block of its own, so a caller can treat the result as a
    // terminated string without a special case.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], 0);
    MemFree(buffer);
}

TEST_F(TextUtilsFiles, ReadWholeFileFailuresLeaveTheBufferAlone) {
    // This array is on the stack and not from MemAlloc, so a failing read must neither free nor
    // replace it. The length, by contrast, is set back from 5 to 0.
    char old[] = "keep";
    // The directory is the less obvious case: on Linux it can be opened for reading, and the error
    // comes only with the read itself.
    for (std::string name : {(m_dir / "missing").string(), m_dir.string()}) {
        char* buffer = old;
        long length = 5;
        EXPECT_EQ(ReadWholeFile(name.c_str(), &buffer, &length), 0) << name;
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, old);
    }
}

TEST_F(TextUtilsFiles, GetOpenFileSizeKeepsThePosition) {
    std::string path = Write("sized.txt", "0123456789");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The position is neither the start nor the end, so a size query that seeks and doesn't return
    // to where it was is noticed. The descriptor overload gets the same test with offset 4.
    std::fseek(f, 3, SEEK_SET);
    EXPECT_EQ(GetOpenFileSize(f), 10);
    EXPECT_EQ(std::ftell(f), 3);
    std::fclose(f);

    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 4, SEEK_SET);
    EXPECT_EQ(GetOpenFileSize(fd), 10);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    ::close(fd);
    EXPECT_EQ(GetOpenFileSize(-1), -1);
}

// The result is the index of the replaced occurrence, so 0 is a hit and -1 means nothing was
// found. In "a+b+c" the first plus is at index 1 and the second stays. An empty search text
// matches nothing, although std::string::find would report it at 0.
TEST(TextUtils, ReplaceFirst) {
    struct {
        const char* text;
        const char* search;
        const char* replacement;
        int result;
        const char* after;
    } cases[] = {
        {"a+b+c", "+", "%2B", 1, "a%2Bb+c"}, {"abc", "x", "y", -1, "abc"},
        {"abc", "", "y", -1, "abc"},         {"abcabc", "abc", "", 0, "abc"},
        {"xyz", "z", "12", 2, "xy12"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceFirst(text, c.search, c.replacement), c.result) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
    // The text behind the occurrence may be far longer than any holding buffer.
    std::string longText = "x" + std::string(5000, 'r');
    EXPECT_EQ(ReplaceFirst(longText, "x", "yy"), 0);
    EXPECT_EQ(longText, "yy" + std::string(5000, 'r'));
}

TEST(TextUtils, ReplaceAllPairs) {
    const ReplacePair backslash[] = {{"\\", "\\\\"}, {nullptr, nullptr}};
    const ReplacePair several[] = {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"", "never"}};
    // An empty search text ends a list just as a null one does. "aaa" becomes "bbb" with a count
    // of 3, and the pair that would turn b into c is never reached.
    const ReplacePair stopAtEmpty[] = {{"a", "b"}, {"", "x"}, {"b", "c"}, {nullptr, nullptr}};
    struct {
        const char* text;
        const ReplacePair* pairs;
        int count;
        const char* after;
    } cases[] = {
        {"C:\\dir\\a.htm", backslash, 2, "C:\\\\dir\\\\a.htm"},
        {"\\\\", backslash, 2, "\\\\\\\\"},
        {"plain", backslash, 0, "plain"},
        {"<a&b>", several, 3, "&lt;a&amp;b&gt;"},
        {"&lt;", several, 1, "&amp;lt;"},
        {"aaa", stopAtEmpty, 3, "bbb"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The count is of replacements, and inserted text is not replaced again: two backslashes
        // become four and count 2. Likewise "<a&b>" counts 3, since the ampersands brought in by
        // "&lt;" and "&gt;" are not escaped a second time.
        EXPECT_EQ(ReplaceAllPairs(text, c.pairs), c.count) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
    std::string text = "x";
    EXPECT_EQ(ReplaceAllPairs(text, nullptr), 0);
}

TEST(TextUtils, RemoveChar) {
    std::string s = " a b  c ";
    RemoveChar(s, ' ');
    EXPECT_EQ(s, "abc");
    RemoveChar(s, 'q');
    EXPECT_EQ(s, "abc");
}

}  // namespace
