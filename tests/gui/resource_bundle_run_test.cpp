// The real program with a resource bundle in its settings directory: a bundle of the program's
// version is taken at start-up (its log line says 1) unless "-r" forbids it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
