// The start-up loading of a resource bundle: name rules, the search order, the version question,
// refused files and the log line, against a store of the test's own.
#include "base/resource_dll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/test_dir.h"
#include "base/debug_log.h"
#include "platform/resource_store.h"

namespace fs = std::filesystem;
using platform::ResourceStore;

namespace {

// Loads bundles over a small set of program resources and checks what is left in the store. The
// fixture parses this text into the store, and Load passes LoadResourceDll the directories, the
// store and a scripted answer, so no dialog opens. String 61231 is the probe: it stays "Optionen"
// unless a bundle replaced it.
constexpr const char* kProgram =
    "STRINGTABLE\n61210 \"Laden der Dokumentvorlage\"\n61231 \"Optionen\"\nEND\n"
    "MENU 2\n POPUP \"&Datei\"\n  MENUITEM \"&Öffnen...\" 57601\n END\nEND\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ResourceDllTest : public ::testing::Test {
protected:
    // The table test calls this again for each case, so it has to set up everything that a load
    // depends on except the store's old contents and the questions.
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-resdll");
        fs::create_directories(m_dir / "prog");
        fs::create_directories(m_dir / "home");
        ASSERT_TRUE(m_store.Parse(kProgram, nullptr));
        ResetDebugLogForTests();
    }
    void TearDown() override {
        ResetDebugLogForTests();
        // With an error code the removal reports failure instead of throwing, and a directory that
        // is already gone is no error.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void Write(const fs::path& rel, const std::string& text) {
        std::ofstream(m_dir / rel, std::ios::binary) << text;
    }
    // Loads with a Yes/No answer, counting the questions.
    long Load(const std::string& name, bool answer) {
        ResourceDllHooks hooks;
        hooks.searchDirs = {(m_dir / "prog").string(), (m_dir / "home").string()};
        hooks.target = &m_store;
        hooks.askYesNo = [this, answer](const std::string& text) {
            // Recording the text lets a test check both how often the question came and its
            // wording.
            m_questions.push_back(text);
            return answer;
        };
        return LoadResourceDll(name, "qornet", hooks);
    }
    std::string Log() const {
        // The path is empty while nothing has been logged, and then there is no file to read.
        const std::string path = DebugLogPath();
        return path.empty() ? std::string() : ReadAll(path);
    }

    fs::path m_dir;
    ResourceStore m_store;
    std::vector<std::string> m_questions;
};

// The version has to equal the program's own, or loading this bundle would raise the version
// question. It must change together with kQornetFileVersion.
constexpr const char* kEnglish = "VERSION 1 0 0 9\nSTRINGTABLE\n61231 \"Options\"\nEND\n";

TEST_F(ResourceDllTest, BundlesAreLoadedOrRefusedAsTheirFileAndVersionSay) {
    struct Case {
        const char* what;
        const char* setting;  // the Resources value
        const char* file;     // written below prog/ (empty: nothing written)
        std::string contents;
        bool answer;  // to the version question
        long handle;
        int questions;
        const char* logLine;  // the line expected in the log, empty: no line at all
        const char* string61231;
    };
    // The start of an ELF file. The length is given because the bytes contain zeros, at the first
    // of which a plain C string would end. The literal is split because the E would otherwise
    // count as a further hex digit of the escape.
    const std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\x03\0>\0",
        14);
    // The log tells the outcomes apart: a loaded bundle leaves a line ending in 1 and an
    // unreadable one a line ending in 0. A missing file, a refused name, a missing version or the
    // answer No leaves no line. The question comes only for a version that is present but
    // different.
    const Case cases[] = {
        {"a name without a dot gets .dll", "lang", "lang.dll", kEnglish, false, 1, 0,
         "lang.dll qornet 1\n", "Options"},
        {"a name with a dot stays", "lang.qrb", "lang.qrb", kEnglish, false, 1, 0,
         "lang.qrb qornet 1\n", "Options"},
        {"another version loads after Yes", "other", "other.dll",
         "VERSION 1 0 0 8\nSTRINGTABLE\n61231 \"Options\"\nEND\n", true, 1, 1,
         "other.dll qornet 1\n", "Options"},
        {"another version is refused after No", "other", "other.dll",
         "VERSION 2 0 0 9\nSTRINGTABLE\n61231 \"Options\"\nEND\n", false, 0, 1, "", "Optionen"},
        {"no VERSION record", "nover", "nover.dll", "STRINGTABLE\n61231 \"Options\"\nEND\n", true,
         0, 0, "", "Optionen"},
        {"a parse error is a failed load", "broken", "broken.dll",
         "VERSION 1 0 0 9\nSTRINGTABLE\n61231 Options\nEND\n", true, 0, 0, "broken.dll qornet 0\n",
         "Optionen"},
        {"a binary file is a failed load", "native.so", "native.so", binary, true, 0, 0,
         "native.so qornet 0\n", "Optionen"},
        {"a missing file", "absent", "", "", true, 0, 0, "", "Optionen"},
        {"a name with a directory is refused", "prog/lang.dll", "lang.dll", kEnglish, true, 0, 0,
         "", "Optionen"},
        {"an absolute name is refused", "/etc/lang.dll", "lang.dll", kEnglish, true, 0, 0, "",
         "Optionen"},
        {"a parent directory is refused", "../prog/lang.dll", "lang.dll", kEnglish, true, 0, 0, "",
         "Optionen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_store = ResourceStore();
        m_questions.clear();
        // Run by hand, with TearDown at the end of the loop, so that each case starts with a new
        // log and the program's resources alone.
        SetUp();
        if (*c.file) Write(fs::path("prog") / c.file, c.contents);
        EXPECT_EQ(Load(c.setting, c.answer), c.handle);
        EXPECT_EQ(static_cast<int>(m_questions.size()), c.questions);
        if (!m_questions.empty()) {
            // Adding ".dll" is enough here, since the cases that lead to a question have settings
            // without a dot.
            EXPECT_EQ(m_questions[0], std::string("The version of Qornet and the version of ") +
                                          (std::string(c.setting) + ".dll") +
                                          " do not match\nUse it anyway?");
        }
        const std::string log = Log();
        if (*c.logLine) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        } else {
            // Load lines have the program name between blanks, so this rules out a line for
            // whatever file name.
            EXPECT_EQ(log.find(" qornet "), std::string::npos) << log;
        }
        EXPECT_EQ(m_store.GetString(61231), c.string61231);
        // The program's menus are there whatever happened.
        ASSERT_NE(m_store.GetMenu(2), nullptr);
        TearDown();
    }
}

TEST_F(ResourceDllTest, APartialBundleReplacesOnlyWhatItHolds) {
    Write("prog/partial.dll",
          "VERSION 1 0 0 9\nSTRINGTABLE\n61231 \"Options\"\nEND\n"
          "MENU 5\n POPUP \"&File\"\n  MENUITEM \"&Open\" 57601\n END\nEND\n");
    EXPECT_EQ(Load("partial", false), 1);
    EXPECT_EQ(m_store.GetString(61231), "Options");
    // The bundle has a string table but not this string, so tables are merged entry by entry and
    // not replaced whole.
    EXPECT_EQ(m_store.GetString(61210), "Laden der Dokumentvorlage");
    ASSERT_NE(m_store.GetMenu(2), nullptr);
    EXPECT_EQ(m_store.GetMenu(2)->items.at(0).text, "&Datei");
    ASSERT_NE(m_store.GetMenu(5), nullptr);
    EXPECT_EQ(m_store.Version(), kQornetFileVersion);
}

TEST_F(ResourceDllTest, TheProgramDirectoryComesBeforeTheSettingsDirectory) {
    Write("home/lang.dll", "VERSION 1 0 0 9\nSTRINGTABLE\n61231 \"from home\"\nEND\n");
    // With no such file in prog the search goes on to home, which shows that the second directory
    // is used at all.
    EXPECT_EQ(Load("lang", false), 1);
    EXPECT_EQ(m_store.GetString(61231), "from home");
    Write("prog/lang.dll", "VERSION 1 0 0 9\nSTRINGTABLE\n61231 \"from prog\"\nEND\n");
    // Both files exist now and the first directory wins. The new string also replaces the one from
    // the load before.
    EXPECT_EQ(Load("lang", false), 1);
    EXPECT_EQ(m_store.GetString(61231), "from prog");
}

TEST_F(ResourceDllTest, ABundleItemOutsideItsDirectoryIsAFailedLoad) {
    // The file really exists one level above the bundle, so the load fails because of where the
    // path leads and not because nothing is there.
    Write("secret.png", "PNGDATA");
    Write("prog/escape.dll", "VERSION 1 0 0 9\nBITMAP 226 \"../secret.png\"\n");
    EXPECT_EQ(Load("escape", true), 0);
    EXPECT_NE(Log().find("escape.dll qornet 0\n"), std::string::npos);
    // The failed load must not leave the picture in the store.
    EXPECT_EQ(m_store.GetBinary(platform::BinaryKind::Bitmap, 226), nullptr);
}

}  // namespace
