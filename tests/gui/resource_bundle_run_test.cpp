// The real program with a resource bundle in its settings directory: a bundle of the program's
// version is taken at start-up (its log line says 1) unless "-r" forbids it; the menus built after
// it show its texts, and a bundle without menus leaves the program's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/resource_dll.h"
#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"
#include "tests/support/program_run.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ResourceBundleRun, TheProgramTakesTheBundleOfItsVersionAndSkipsItWithR) {
    const fs::path home = testsupport::MakeTestDir("qornet-bundle");
    std::ofstream(home / "qorwre01.dll")
        << "VERSION 1 0 0 9\nSTRINGTABLE\n61210 \"Loading the template\"\nEND\n";
    std::ofstream(home / "page.htm") << "<p>Seite\n";
    const std::string url = "file://" + (home / "page.htm").string();
    // The debug log goes to standard error too.
    ::setenv("QOR_DEBUG", "1", 1);
    const testsupport::ProgramRun with =
        testsupport::RunProgram(QORNET_BINARY, {url}, home, home / "err-with");
    const testsupport::ProgramRun without =
        testsupport::RunProgram(QORNET_BINARY, {"-r", url}, home, home / "err-without");
    ::unsetenv("QOR_DEBUG");
    ASSERT_TRUE(with.started) << QORNET_BINARY;
    EXPECT_TRUE(with.ExitedCleanly()) << with.err;
    EXPECT_NE(with.err.find("qorwre01.dll qornet 1\n"), std::string::npos) << with.err;
    EXPECT_TRUE(without.ExitedCleanly()) << without.err;
    EXPECT_EQ(without.err.find("qorwre01.dll"), std::string::npos) << without.err;
    std::error_code ec;
    fs::remove_all(home, ec);
}

// The program's menu bar with the first pop-up's text replaced.
std::string MenuWithFirstPopup(const std::string& text) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/res/shell.qrc", std::ios::binary);
    const std::string qrc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bar ends at the first END at the start of a line (its pop-ups' END lines are indented).
    const std::size_t begin = qrc.find("MENU 2\n");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = qrc.find("\nEND\n", begin);
    if (end == std::string::npos) return std::string();
    std::string menu = qrc.substr(begin, end + 5 - begin);
    const std::size_t datei = menu.find("\"&Datei\"");
    if (datei == std::string::npos) return std::string();
    return menu.replace(datei, 8, "\"" + text + "\"");
}

TEST(ResourceBundleMenus, MenusBuiltAfterABundleShowItsTextsAndAPartialOneKeepsTheProgramsOwn) {
    const fs::path dir = testsupport::MakeTestDir("qornet-bundle-menu");
    const std::string menu = MenuWithFirstPopup("&Fichier");
    ASSERT_FALSE(menu.empty());
    ResourceDllHooks hooks;
    hooks.searchDirs = {dir.string()};
    auto firstLabel = [] {
        std::unique_ptr<wxMenuBar> bar(platform::BuildMenuBar(2));
        return bar && bar->GetMenuCount() > 0 ? bar->GetMenuLabel(0).ToStdString() : "";
    };
    auto menuCount = [] {
        std::unique_ptr<wxMenuBar> bar(platform::BuildMenuBar(2));
        return bar ? bar->GetMenuCount() : 0u;
    };
    const std::size_t count = menuCount();
    ASSERT_EQ(firstLabel(), "&Datei");

    std::ofstream(dir / "qorwre01.dll") << "VERSION 1 0 0 9\n" << menu;
    EXPECT_EQ(LoadResourceDll("qorwre01.dll", "qornet", hooks), 1);
    EXPECT_EQ(firstLabel(), "&Fichier");
    EXPECT_EQ(menuCount(), count);
    platform::ResourceStore::Instance().UseEmbedded();

    std::ofstream(dir / "strings.dll") << "VERSION 1 0 0 9\nSTRINGTABLE\n61231 \"Options\"\nEND\n";
    EXPECT_EQ(LoadResourceDll("strings", "qornet", hooks), 1);
    EXPECT_EQ(platform::LoadResString(61231), "Options");
    EXPECT_EQ(firstLabel(), "&Datei");
    EXPECT_EQ(menuCount(), count);
    platform::ResourceStore::Instance().UseEmbedded();
    EXPECT_EQ(platform::LoadResString(61231), "Optionen");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
