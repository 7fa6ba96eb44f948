// Whole-file writes by temporary file and rename: the new bytes, the permission bits, a link
// that stays a link, and a failure that leaves the old file and no temporary behind.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Exercises ReplaceFileContents inside a scratch directory that is made anew for each test. Each
// test writes through the function, then reads the file back and looks at its mode, its link or
// the number of entries left in the directory.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test runs going on side by side apart, and the removal below
        // clears what an earlier process with the same number left.
        m_dir = fs::temp_directory_path() / ("qor_file_replace_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Counts the directory's direct entries, so a temporary file left beside the target would show
    // as one too many.
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }
    fs::path m_dir;
};

TEST_F(FileReplaceTest, WritesNewAndReplacesOldFilesWithTheBitsAsked) {
    const fs::path target = m_dir / "a.htm";
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "x".
    const std::string bytes("x\0y\r\n", 5);
    ASSERT_TRUE(platform::ReplaceFileContents(target.string(), bytes.data(), bytes.size(), 0644));
    EXPECT_EQ(Read(target), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask strips the file type from the mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_TRUE(platform::ReplaceFileContents(target.string(), "z", 1, 0600));
    EXPECT_EQ(Read(target), "z");
    // A null pointer is accepted with size 0 and empties the file.
    ASSERT_TRUE(platform::ReplaceFileContents(target.string(), nullptr, 0, 0600));
    EXPECT_EQ(Read(target), "");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileReplaceTest, ALinkStaysALinkToTheReplacedFile) {
    const fs::path real = m_dir / "real.txt";
    const fs::path link = m_dir / "link.txt";
    // The unnamed stream closes at the end of the statement, so the old text is in the file before
    // it is replaced.
    std::ofstream(real) << "alt";
    fs::create_symlink(real, link);
    ASSERT_TRUE(platform::ReplaceFileContents(link.string(), "neu", 3, 0644));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "neu");
}

TEST_F(FileReplaceTest, AFailureLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_dir / "keep.txt";
    std::ofstream(target) << "alt";
    // A directory in the target's place cannot be replaced by a file.
    const fs::path dirTarget = m_dir / "sub";
    fs::create_directories(dirTarget);
    EXPECT_FALSE(platform::ReplaceFileContents(dirTarget.string(), "neu", 3, 0644));
    EXPECT_TRUE(fs::is_directory(dirTarget));
    EXPECT_FALSE(platform::ReplaceFileContents((m_dir / "no/such/x.txt").string(), "n", 1, 0644));
    EXPECT_FALSE(platform::ReplaceFileContents("", "n", 1, 0644));
    EXPECT_EQ(Read(target), "alt");
    // Just keep.txt and sub.
    EXPECT_EQ(Entries(), 2u);
}

}  // namespace
