// Tests of the program's places: settings directory overrides, safe temporary files and the
// mapping of file: URLs.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace {

using namespace platform;

// Sets an environment variable for the life of the object and restores the old state after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied because setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        // A null value means the variable is to be unset, which differs from setting it to an
        // empty string.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    // Empty optional: the variable was not set before and is removed again.
    std::optional<std::string> m_old;
};

class TempDirectory {
public:
    TempDirectory() {
        std::string t = "/tmp/qor_paths_test.XXXXXX";
        m_path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDirectory() {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (!m_path.empty()) (void)std::system(cmd.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// lstat reports a link itself, not its target. A missing path gives 0, which matches none of the
// modes the tests expect.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// QORNET_HOME comes first, then qornet under XDG_CONFIG_HOME, then .config/qornet under HOME.
// Asking for the directory also creates the missing levels with mode 0700.
TEST(Paths, SettingsDirectoryChoiceAndCreation) {
    TempDirectory dir;
    const std::string home = dir.Path() + "/home", xdg = dir.Path() + "/xdg";
    {
        // Neither q nor deep exists yet, and the slash at the end must not show up in the results.
        ScopedEnv q("QORNET_HOME", (dir.Path() + "/q/deep/").c_str());
        EXPECT_EQ(SettingsDir(), dir.Path() + "/q/deep");
        EXPECT_EQ(ModeOf(dir.Path() + "/q"), 0700u);
        EXPECT_EQ(ModeOf(dir.Path() + "/q/deep"), 0700u);
        EXPECT_EQ(SettingsFilePath(), dir.Path() + "/q/deep/qornet.INI");
        EXPECT_EQ(ResolveSettingsPath("qorcadoc.qor"), dir.Path() + "/q/deep/qorcadoc.qor");
        EXPECT_EQ(ResolveSettingsPath("/abs/qorbkmrk.htm"), "/abs/qorbkmrk.htm");
        EXPECT_EQ(ResolveSettingsPath(""), "");
    }
    // With QORNET_HOME gone the later choices come into play. The object lives to the end of the
    // test, so a value set outside cannot interfere.
    ScopedEnv q("QORNET_HOME", nullptr);
    ScopedEnv h("HOME", home.c_str());
    {
        ScopedEnv x("XDG_CONFIG_HOME", xdg.c_str());
        EXPECT_EQ(SettingsDir(), xdg + "/qornet");
    }
    // Unset, empty and relative values are all passed over in favour of HOME. The cast gives the
    // list one element type, as nullptr has a type of its own.
    for (const char* x : {static_cast<const char*>(nullptr), "", "relative/xdg"}) {
        ScopedEnv e("XDG_CONFIG_HOME", x);
        EXPECT_EQ(SettingsDir(), home + "/.config/qornet");
    }
    EXPECT_EQ(ModeOf(home + "/.config/qornet"), 0700u);
    // An existing directory keeps its own mode.
    ASSERT_EQ(::chmod((home + "/.config/qornet").c_str(), 0750), 0);
    EXPECT_EQ(SettingsDir(), home + "/.config/qornet");
    EXPECT_EQ(ModeOf(home + "/.config/qornet"), 0750u);
}

// TMP is asked before TMPDIR, an empty value counts as unset, and /tmp is the last resort. The
// stacked objects end in reverse order, so the state from before the test comes back.
TEST(Paths, TempDirectoryChoice) {
    ScopedEnv a("TMP", "/from/tmp/");
    ScopedEnv b("TMPDIR", "/from/tmpdir");
    EXPECT_EQ(TempDir(), "/from/tmp");
    ScopedEnv c("TMP", "");
    EXPECT_EQ(TempDir(), "/from/tmpdir");
    ScopedEnv d("TMPDIR", nullptr);
    EXPECT_EQ(TempDir(), "/tmp");
}

TEST(Paths, TempFilesAreNewPrivateAndNamedAsAsked) {
    TempDirectory dir;
    ScopedEnv t("TMP", dir.Path().c_str());
    // With no bits masked, the 0600 checked below must come from the creation itself.
    const mode_t oldMask = ::umask(0);  // the mode must not depend on it
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        int fd = -1;
        // The caller gets an open descriptor along with the name and has to close it.
        const std::string path = CreateTempFile("qor", ".gif", &fd);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(path.rfind(dir.Path() + "/qor", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".gif");
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_TRUE(seen.insert(path).second) << "name given twice: " << path;
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    ::umask(oldMask);
    // A slash from outside cannot move the file out of the directory.
    int fd = -1;
    const std::string p = CreateTempFile("../evil/", "/x", &fd);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Each slash in the prefix becomes an underscore, so "../evil/" turns into ".._evil_".
    EXPECT_EQ(p.rfind(dir.Path() + "/.._evil_", 0), 0u) << p;
    // The search starts just behind the slash that ends the directory, so any slash it finds would
    // be inside the file name.
    EXPECT_EQ(p.find('/', dir.Path().size() + 1), std::string::npos) << p;
}

TEST(Paths, TempFileFailsCleanlyWithoutADirectory) {
    ScopedEnv t("TMP", "/nonexistent-dir-for-qornet-tests");
    // Starting at 7 shows that a failed call sets the descriptor to -1 itself.
    int fd = 7;
    EXPECT_EQ(CreateTempFile("a", "b", &fd), "");
    EXPECT_EQ(fd, -1);
}

// A drive letter is dropped with its bar or colon, and just then do backslashes become slashes.
// Query and fragment are cut before escapes are decoded, so %23 survives as "#" in the path.
// Another host or a %00 gives an empty string; broken escapes stay as written, and text that is no
// file: URL comes back unchanged.
TEST(Paths, FileUrlToPathTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///home/u/a.htm", "/home/u/a.htm"},
        {"FILE:///home/u/a.htm", "/home/u/a.htm"},
        {"File:/home/u/a.htm", "/home/u/a.htm"},
        {"file:///C|/dir/a.htm", "/dir/a.htm"},
        {"file:///c:/dir/a.htm", "/dir/a.htm"},
        {"file://C|/dir/a.htm", "/dir/a.htm"},
        {"file:C|/dir/a.htm", "/dir/a.htm"},
        {"file:///C|\\dir\\a.htm", "/dir/a.htm"},
        {"file:///C|", "/"},
        {"file:///C|/", "/"},
        {"file:///Cx/a", "/Cx/a"},
        {"file://localhost/x", "/x"},
        {"file://LOCALHOST/x", "/x"},
        {"file://localhost", "/"},
        {"file://otherhost/x", ""},
        {"file://localhostx/x", ""},
        {"file:///a%20b/%7e%41.htm", "/a b/~A.htm"},
        {"file:///a%2", "/a%2"},
        {"file:///a%zz", "/a%zz"},
        {"file:///a%00b", ""},
        {"file:///a.htm#part", "/a.htm"},
        {"file:///a.cgi?x=1", "/a.cgi"},
        {"file:///a%23b%3Fc", "/a#b?c"},
        {"file:///a\\b", "/a\\b"},
        {"http://host/a.htm", "http://host/a.htm"},
        {"/already/a/path", "/already/a/path"},
        {"fil", "fil"},
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(FileUrlToPath(url), want) << url;
}

TEST(Paths, PathToFileUrlEscapesOnlyWhatItMust) {
    // The percent sign must be escaped itself, or "c%d" could be read as an escape on the way
    // back. Bytes above 0x7F pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/a.htm", "file:///home/u/a.htm"}, {"/a b/c%d#e?f", "file:///a%20b/c%25d%23e%3Ff"},
        {"/x~y&z=1;+,@", "file:///x~y&z=1;+,@"},   {"/gr\xFC\xDF", "file:///gr\xFC\xDF"},
        {"/tab\there\n", "file:///tab%09here%0A"}, {"", ""},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(PathToFileUrl(path), want) << path;
    // Relative names are taken in the current directory, and every mapping comes back.
    TempDirectory dir;
    // getcwd allocates the buffer here, hence the free below. The working directory belongs to the
    // whole process, so it is restored before the result is checked.
    char* old = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    const std::string url = PathToFileUrl("sub dir/a#1.htm");
    EXPECT_EQ(::chdir(old), 0);
    std::free(old);
    EXPECT_EQ(FileUrlToPath(url), dir.Path() + "/sub dir/a#1.htm");
    for (const auto& [path, want] : cases) {
        if (*path) {
            EXPECT_EQ(FileUrlToPath(PathToFileUrl(path)), path);
        }
    }
}

}  // namespace
