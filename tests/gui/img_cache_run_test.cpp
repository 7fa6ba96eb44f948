// The image cache across runs of the real program: read from its file at start-up and written
// back (anew, mode 0600) at exit, sized by ImgCache when there is no file, deleted at exit with
// ClearCacheOnExit and at start-up with -c.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "tests/support/program_run.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

class ImgCacheRunTest : public ::testing::Test {
protected:
    void SetUp() override { m_home = testsupport::MakeTestDir("qornet-imgcache"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }
    fs::path CacheFile() const { return m_home / "qorcaimg.qor"; }
    fs::path m_home;
};

struct RunCase {
    const char* name;
    const char* settings;  // lines of [Settings]
    std::vector<std::string> args;
    bool fileBefore;  // a cache of 5 slots with two pictures
    bool fileAfter;
    int capacityAfter;
    std::vector<std::string> urlsAfter;
};

TEST_F(ImgCacheRunTest, CacheFileAcrossAStartAndAnExit) {
    const RunCase cases[] = {
        {"read at start-up and written anew at exit",
         "",
         {},
         true,
         true,
         5,
         {"http://h/a.gif", "http://h/b.gif"}},
        {"without a file ImgCache sizes the cache", "ImgCache=3\n", {}, false, true, 3, {}},
        {"without a file or setting ten slots", "", {}, false, true, 10, {}},
        {"ClearCacheOnExit deletes the file", "ClearCacheOnExit=1\n", {}, true, false, 0, {}},
        {"-c deletes the file before it is read", "ImgCache=4\n", {"-c"}, true, true, 4, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(CacheFile());
        std::ofstream(m_home / "qornet.INI") << "[Settings]\n" << c.settings;
        ino_t before = 0;
        if (c.fileBefore) {
            CQorImgCache cache(5);
            auto a = std::make_shared<CQorDib>();
            a->Create(3, 2, 8);
            auto b = std::make_shared<CQorDib>();
            b->Create(1, 1, 24);
            cache.Add("http://h/a.gif", a);
            cache.Add("http://h/b.gif", b);
            ASSERT_TRUE(cache.SaveFile(CacheFile().string(), {}));
            struct stat st {};
            ASSERT_EQ(::stat(CacheFile().c_str(), &st), 0);
            before = st.st_ino;
            // A second name keeps the old inode alive, so a file written anew cannot get its
            // number back from the file system.
            fs::remove(m_home / "old-cache");
            fs::create_hard_link(CacheFile(), m_home / "old-cache");
        }
        const testsupport::ProgramRun run =
            testsupport::RunProgram(QORNET_BINARY, c.args, m_home, m_home / "err");
        ASSERT_TRUE(run.started) << QORNET_BINARY;
        ASSERT_TRUE(run.ExitedCleanly()) << "status " << run.status << ", standard error:\n"
                                         << run.err;
        ASSERT_EQ(fs::exists(CacheFile()), c.fileAfter);
        if (!c.fileAfter) continue;
        struct stat st {};
        ASSERT_EQ(::stat(CacheFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        if (c.fileBefore) {
            EXPECT_NE(st.st_ino, before) << "the file was not written anew";
        }
        CQorImgCache after(1);
        ASSERT_TRUE(after.LoadFile(CacheFile().string(), 1, {}));
        EXPECT_EQ(after.GetCapacity(), c.capacityAfter);
        std::vector<std::string> urls;
        for (const CImgCacheEl& el : after.Snapshot()) urls.push_back(el.m_url);
        EXPECT_EQ(urls, c.urlsAfter);
    }
}

}  // namespace
