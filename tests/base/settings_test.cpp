// The settings table over the process's settings file.
#include "base/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Points the settings code at a file in a scratch directory and checks that the lookups by key
// alone, the profile calls that take a section and a default, and a separate IniFile reader agree
// on its contents. SetUp names the path without creating the file, so a test sees pure defaults
// until UseFile or one of the write calls puts something there. UseFile sets the path again after
// it has replaced the contents. The conversion between text and rectangle needs no file, so its
// test stands outside the fixture.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Ids are reused, so a
        // directory left by an earlier run is removed first; otherwise its settings file could
        // hide the defaults.
        m_dir =
            std::filesystem::temp_directory_path() / ("qor_settings_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "qornet.INI").string();
        SetProfilePathForTests(m_path);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void UseFile(const std::string& text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is set again on the next line. A named stream could still hold
        // the text in its buffer at that point.
        std::ofstream(m_path, std::ios::binary) << text;
        SetProfilePathForTests(m_path);
    }
    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    struct {
        const char* key;
        int value;
    } ints[] = {{"AllImgs", 1},
                {"UnknownTags", 0},
                {"ToolBar", 1},
                {"BKColor", 12632256},
                {"LinkColor", 8388608},
                {"VLinkColor", 8388608},
                {"CLinkColor", 8388608},
                {"UL_Char_1", 109},
                {"UL_Char_2", 108},
                {"3DTableBorder", 1},
                {"3DAncBorder", 1},
                {"3DAncIn", 0},
                {"3DAncType", 0},
                {"3DAncColor", 0},
                {"BodyTag", 1},
                {"HeaderCounting", 0},
                {"ClearCacheOnExit", 0},
                {"DocCache", 10},
                {"Proxy_HTTP_Port", 0},
                {"ImgBorder", 1},
                {"ImagesWhileLoading", 1},
                {"UseMetaTag", 0},
                {"Defy", 0},
                {"MaxSockets", 4},
                {"PreviewPages", 1},
                {"JPG_DCT", 0}};
    for (const auto& c : ints) EXPECT_EQ(SettingInt(c.key), c.value) << c.key;

    struct {
        const char* key;
        const char* value;
    } texts[] = {{"ToolbarSize", "normal"},
                 {"HomePage", ""},
                 {"ImgCacheFile", "qorcaimg.qor"},
                 {"DocCacheFile", "qorcadoc.qor"},
                 {"BookmarkFile", "qorbkmrk.htm"},
                 {"Proxy_No", ""},
                 {"email", ""},
                 {"MainWndRect", "50 0 400 400"}};
    for (const auto& c : texts) EXPECT_EQ(SettingString(c.key), c.value) << c.key;

    // The same default that reads as the text "50 0 400 400" above must come back here as four
    // numbers.
    EXPECT_EQ(SettingRectValue("MainWndRect"), (SettingRect{50, 0, 400, 400}));
    EXPECT_EQ(SettingRectValue("HtmlToolBarRect"), (SettingRect{0, 0, 0, 0}));
    EXPECT_EQ(SettingRectValue("HistoryWindow"), (SettingRect{20, 20, 100, 100}));
    EXPECT_FALSE(std::filesystem::exists(m_path)) << "reading must not write the file";
}

TEST_F(SettingsTest, TableIsCompleteAndReaderDependentKeysHaveNoSingleDefault) {
    // The exact count makes an added or dropped setting show up here, so it has to change together
    // with the table.
    EXPECT_EQ(SettingsTable().size(), 50u);
    for (const SettingDef& d : SettingsTable()) {
        // The keys are C strings, so they are turned into std::string to compare characters and
        // not addresses.
        bool readerDependent =
            std::string(d.key) == "ImgCache" || std::string(d.key) == "Resources";
        // The check works both ways: these two keys must have a null default, and no other key may
        // have one.
        EXPECT_EQ(d.def == nullptr, readerDependent) << d.key;
        // Comparing addresses demands the table's own entry, not a copy. It also finds a key
        // listed twice: whichever entry the search returned, the other one would fail.
        EXPECT_EQ(FindSetting(d.key), &d);
    }
    EXPECT_EQ(FindSetting("NoSuchKey"), nullptr);
    // With no file, the answer is the default handed in by the caller. The two readers of ImgCache
    // disagree, 10 against 20, which is why the table can't hold one value for it.
    EXPECT_EQ(GetProfileInt(kSettingsSection, "ImgCache", kImgCacheSlotsImageCache), 10);
    EXPECT_EQ(GetProfileInt(kSettingsSection, "ImgCache", kImgCacheSlotsOptions), 20);
    EXPECT_EQ(GetProfileString(kSettingsSection, "Resources", kResourcesAtStartup), "qorwre01.dll");
    EXPECT_EQ(GetProfileString(kSettingsSection, "Resources", kResourcesOnMiscPage), "");
}

TEST_F(SettingsTest, ValuesFromTheFile) {
    UseFile(
        "[Settings]\n"
        "BKColor=red\n"
        "LinkColor=255\n"
        "mainwndrect=1 2 3 4\n"
        "HistoryWindow=1 2 x 4\n"
        "ToolbarSize=big\n"
        "ImgCache=33\n"
        "[Other]\n"
        "AllImgs=0\n");
    // A key that is present but not a number counts as 0; the default 12632256 applies just when
    // the key is missing.
    EXPECT_EQ(SettingInt("BKColor"), 0) << "a non-numeric colour reads as black";
    EXPECT_EQ(SettingInt("LinkColor"), 255);
    EXPECT_EQ(SettingInt("allimgs"), 1) << "the key of another section does not count";
    EXPECT_EQ(SettingRectValue("MainWndRect"), (SettingRect{1, 2, 3, 4}));
    // The third part of "1 2 x 4" is no number, so the whole default rectangle is used and not a
    // mixture that starts with 1 2.
    EXPECT_EQ(SettingRectValue("HistoryWindow"), (SettingRect{20, 20, 100, 100}));
    EXPECT_EQ(SettingString("TOOLBARSIZE"), "big");
    // The value in the file wins over the default passed in, and the section name is matched
    // without regard to case, like the key.
    EXPECT_EQ(GetProfileInt("settings", "imgcache", kImgCacheSlotsImageCache), 33);
    EXPECT_EQ(GetProfileInt("Other", "AllImgs", 1), 0);
}

TEST_F(SettingsTest, BothApisShareOneFile) {
    EXPECT_TRUE(WriteProfileInt(kSettingsSection, "Defy", 1));
    EXPECT_TRUE(WriteProfileString(kSettingsSection, "HomePage", "http://h/"));
    EXPECT_TRUE(QorProfile().WriteString("Viewers", "image/x-foo", "foo %s"));
    EXPECT_EQ(SettingInt("Defy"), 1);
    EXPECT_EQ(SettingString("homepage"), "http://h/");
    EXPECT_EQ(GetProfileString("VIEWERS", "Image/X-Foo"), "foo %s");

    // Another reader of the same file sees everything.
    platform::IniFile other(m_path);
    // This reader was built after the writes and has nothing but the path, so it finds the values
    // only if they have already reached the disk.
    EXPECT_EQ(other.GetInt("Settings", "Defy", 0), 1);
    EXPECT_EQ(other.GetString("Settings", "HomePage"), "http://h/");
    SetProfilePathForTests(m_path);
    EXPECT_EQ(GetProfileString("Viewers", "image/x-foo"), "foo %s");
}

TEST(SettingsRect, ParseAndFormat) {
    struct {
        const char* text;
        bool ok;
        SettingRect rect;
    } cases[] = {{"50 0 400 400", true, {50, 0, 400, 400}},
                 {"-5 -6 7 8", true, {-5, -6, 7, 8}},
                 {" 1  2 3 4 trailing", true, {1, 2, 3, 4}},
                 {"1 2 3", false, {9, 9, 9, 9}},
                 {"", false, {9, 9, 9, 9}},
                 {"1 2 3 99999999999", false, {9, 9, 9, 9}},
                 {"a b c d", false, {9, 9, 9, 9}}};
    for (const auto& c : cases) {
        // The nines show whether a failed parse touched the result. "1 2 3" holds three good
        // numbers and still must leave all four nines in place, as must a last number too large
        // for an int. Leading and repeated spaces are accepted, and text behind the fourth number
        // is ignored.
        SettingRect r{9, 9, 9, 9};
        EXPECT_EQ(ParseRect(c.text, &r), c.ok) << c.text;
        EXPECT_EQ(r, c.rect) << c.text;
    }
    EXPECT_EQ(FormatRect({-1, 0, 640, 480}), "-1 0 640 480");
}

}  // namespace
