// The SZDD expander against Debian's mscompress and msexpand: files compressed by the real tool
// expand to the same bytes as msexpand gives, and damaged files are refused without a crash.
#include "image/szdd_expander.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../support/test_dir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool HaveTools() {
    return std::system("command -v mscompress >/dev/null && command -v msexpand >/dev/null") == 0;
}

TEST(SzddExpander, ExpandsWhatMscompressWroteAsMsexpandDoes) {
    ASSERT_TRUE(HaveTools()) << "mscompress/msexpand missing (Debian package mscompress)";
    const fs::path dir = testsupport::MakeTestDir("qor-szdd");
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    std::string runs;
    for (int i = 0; i < 5000; ++i) runs += std::string(1 + i % 40, static_cast<char>('a' + i % 7));
    std::string blanks(9000, ' ');  // matches that reach into the window's blank start
    blanks += "x" + std::string(30, ' ');
    std::string rising;
    for (int i = 0; i < 20000; ++i) rising.push_back(static_cast<char>(i % 251));
    // mscompress itself writes wrong bytes for files under 16 bytes (and msexpand pays no heed
    // to the length in the header), so the smallest cases are the hand-built ones below.
    const std::pair<const char*, std::string> inputs[] = {
        {"sixteen", "0123456789abcdef"},
        {"text", "hello hello hello world\n"},
        {"noise", noise},
        {"runs", runs},
        {"blanks", blanks},
        {"rising", rising},
        {"banner", ReadAll(fs::path(QOR_SOURCE_DIR) / "res/bitmaps/fade.bmp_")},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const fs::path plain = dir / (std::string(name) + ".bin");
        WriteAll(plain, bytes);
        ASSERT_EQ(std::system(
                      ("cd '" + dir.string() + "' && mscompress '" + plain.string() + "'").c_str()),
                  0);
        const std::string packed = ReadAll(plain.string() + "_");
        ASSERT_EQ(packed.substr(0, 8), std::string(kSzddMagic));
        const fs::path expanded = dir / (std::string(name) + ".out");
        ASSERT_EQ(
            std::system(
                ("msexpand < '" + plain.string() + "_' > '" + expanded.string() + "'").c_str()),
            0);
        const std::optional<std::string> ours = ExpandSzdd(packed, 1u << 24);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(*ours, ReadAll(expanded));
        EXPECT_EQ(*ours, bytes);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(SzddExpander, RefusesDamagedFilesAndTooLargeLengths) {
    // "hello hello hello world\n" as mscompress writes it.
    const std::string good(
        "SZDD\x88\xF0\x27\x33\x41\x00\x18\x00\x00\x00\xbf"
        "hello \xf0\xf9w\x1forld\n",
        30);
    ASSERT_EQ(ExpandSzdd(good, 100).value_or("?"), "hello hello hello world\n");
    // Every cut before the end leaves the expansion short of its length.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ExpandSzdd(good.substr(0, cut), 100).has_value()) << cut;
    std::string badMagic = good;
    badMagic[3] = 'E';
    EXPECT_FALSE(ExpandSzdd(badMagic, 100).has_value());
    std::string badMode = good;
    badMode[8] = 'B';
    EXPECT_FALSE(ExpandSzdd(badMode, 100).has_value());
    EXPECT_FALSE(ExpandSzdd(good, 23).has_value()) << "a length above the bound";
    std::string huge = good;
    huge[13] = '\x7f';
    EXPECT_FALSE(ExpandSzdd(huge, 1u << 24).has_value());
    const std::string empty("SZDD\x88\xF0\x27\x33\x41\x00\x00\x00\x00\x00", 14);
    EXPECT_EQ(ExpandSzdd(empty, 100).value_or("?"), "");
    // A match before any literal copies the window's blanks.
    const std::string blanks("SZDD\x88\xF0\x27\x33\x41\x00\x05\x00\x00\x00\x00\x00\x02", 17);
    EXPECT_EQ(ExpandSzdd(blanks, 100).value_or("?"), "     ");
    // A shorter length ends the expansion there.
    std::string shorter = good;
    shorter[10] = 5;
    EXPECT_EQ(ExpandSzdd(shorter, 100).value_or("?"), "hello");
}

}  // namespace
