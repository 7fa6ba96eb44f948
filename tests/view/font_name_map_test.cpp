// The font-family name map: its settings lines, its two look-ups, its write-back, and its
// installation behind the style sheets' family lookup while parser threads read it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "tests/support/test_dir.h"
#include "view/font_name_map.h"
#include "view/style_sheet.h"

void PrintTo(const FontNameEntry& e, std::ostream* os) {
    *os << "{\"" << e.sheetName << "\", \"" << e.faceName << "\"}";
}

namespace {

class FontNameMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor_fontmap");
        m_ini = m_dir / "qornet.INI";
    }
    void TearDown() override {
        InstallFontNameMap(nullptr);
        SetFaceNameLookup(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    void UseSettings(const std::string& text) {
        std::ofstream(m_ini) << text;
        SetProfilePathForTests(m_ini.string());
    }
    std::filesystem::path m_dir, m_ini;
};

TEST_F(FontNameMapTest, SettingsLinesGiveEntriesInOrder) {
    const std::string longName(400, 'x');
    UseSettings(
        "[StyleSheetMapNames]\n"
        "Entries=9\n"
        "0=\"times new roman\" Times New Roman\n"
        "1=\"\" Arial\n"                    // empty name: no entry
        "3=\"courier\" Courier 10 Pitch\n"  // 2 is missing: no entry
        "4=\"unterminated Foo\n"            // no closing quote: no entry
        "5=helvetica Helvetica\n"           // no quote at all: no entry
        "6=\"sans\"\n"  // the reader takes enclosing quotes off: no quoted name, no entry
        "7=\"" +
        longName +
        "\" DejaVu Sans\n"  // longer than any fixed line
        "8=\"Mono\" DejaVu Sans Mono\n"
        "9=\"beyond\" Count\n");  // past Entries: not read
    const CFontNameMap map;
    const std::vector<FontNameEntry> want = {{"times new roman", "Times New Roman"},
                                             {"courier", "Courier 10 Pitch"},
                                             {longName, "DejaVu Sans"},
                                             {"Mono", "DejaVu Sans Mono"}};
    EXPECT_EQ(map.Entries(), want);

    std::string face;
    EXPECT_TRUE(map.FindFaceName("times new roman", &face));
    EXPECT_EQ(face, "Times New Roman");
    // Exact and case-sensitive: a name typed with capitals never matches a lower-cased word.
    EXPECT_FALSE(map.FindFaceName("mono", &face));
    EXPECT_FALSE(map.FindFaceName("Times New Roman", &face));
    EXPECT_TRUE(map.FindFaceName(longName, &face));
    EXPECT_EQ(face, "DejaVu Sans");
    std::string name;
    EXPECT_TRUE(map.FindSheetName("Courier 10 Pitch", &name));
    EXPECT_EQ(name, "courier");
    EXPECT_FALSE(map.FindSheetName("courier 10 pitch", &name));
}

TEST_F(FontNameMapTest, NoSectionOrNoCountGivesAnEmptyMap) {
    for (const char* text : {"", "[StyleSheetMapNames]\n0=\"a\" B\n",
                             "[StyleSheetMapNames]\nEntries=-3\n0=\"a\" B\n"}) {
        UseSettings(text);
        EXPECT_TRUE(CFontNameMap().Entries().empty()) << text;
    }
}

TEST_F(FontNameMapTest, LinesRoundTripThroughTheSettings) {
    UseSettings("[StyleSheetMapNames]\nEntries=7\n6=\"old\" Old\n");
    const std::vector<FontNameEntry> written = {
        {"serif", "DejaVu Serif"}, {"", "Unnamed Face"}, {"mono", "DejaVu Sans Mono"}};
    ASSERT_TRUE(CFontNameMap::WriteSettings(written));
    EXPECT_EQ(GetProfileInt(kFontNameMapSection, kFontNameMapCountKey, 0), 3);
    EXPECT_EQ(GetProfileString(kFontNameMapSection, "1"), "\"\" Unnamed Face");
    EXPECT_EQ(GetProfileString(kFontNameMapSection, "2"), "\"mono\" DejaVu Sans Mono");
    // Read back: the face without a name gives no entry; the old line past the count is ignored.
    const std::vector<FontNameEntry> back = {{"serif", "DejaVu Serif"},
                                             {"mono", "DejaVu Sans Mono"}};
    EXPECT_EQ(CFontNameMap().Entries(), back);
}

TEST_F(FontNameMapTest, TheInstalledMapAnswersTheStyleSheets) {
    EXPECT_EQ(FindStyleFaceName("times new roman"), "");
    const CFontNameMap map(std::vector<FontNameEntry>{{"times new roman", "Times New Roman"}});
    const CFontNameMap* old = InstallFontNameMap(&map);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(FindStyleFaceName("times new roman"), "Times New Roman");
    EXPECT_EQ(InstalledSheetName("Times New Roman"), "times new roman");
    EXPECT_EQ(InstalledFaceName("arial"), "");
    EXPECT_EQ(InstallFontNameMap(nullptr), &map);
    EXPECT_EQ(FindStyleFaceName("times new roman"), "");
}

TEST_F(FontNameMapTest, ReplacingTheMapWhileParsersLookUpIsSafe) {
    // Readers on other threads ask while the map is swapped over and over; each answer is one of
    // the two maps' faces (the sanitizer builds see any read of a freed map).
    std::atomic<bool> stop{false};
    std::atomic<long> asks{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string face = FindStyleFaceName("serif");
                if (face != "" && face != "Face A" && face != "Face B") ++wrong;
                ++asks;
            }
        });
    // Each map is freed right after it was replaced, as the options page does.
    auto held = std::make_unique<CFontNameMap>(std::vector<FontNameEntry>{{"serif", "Face B"}});
    InstallFontNameMap(held.get());
    for (int i = 0; i < 2000; ++i) {
        auto fresh = std::make_unique<CFontNameMap>(
            std::vector<FontNameEntry>{{"serif", i % 2 ? "Face A" : "Face B"}});
        InstallFontNameMap(fresh.get());
        held = std::move(fresh);
    }
    // Let the readers get some asks in on a busy machine; bounded so the test cannot hang.
    for (int i = 0; i < 500 && asks.load() < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    for (auto& r : readers) r.join();
    InstallFontNameMap(nullptr);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(asks.load(), 0);
}

}  // namespace
