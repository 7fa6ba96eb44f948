// The document cache: its file byte for byte, the keys, the choice of the slot a store takes,
// capacity changes, and files that are damaged, cut, lying or unwritable.
#include "net/doc_cache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/debug_log.h"
#include "base/mem.h"
#include "base/settings.h"
#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// The explicit length keeps the final zero byte, which a plain literal would lose: 14 characters,
// then 04 and 00, make 16 bytes. With the two 16-bit counts behind it the file head is 20 bytes
// long, a number several tests below build on.
const std::string kMagic("QorDocCacheV01\x04\x00", 16);

// A file that can't be opened reads as an empty string, so callers that need a real file check for
// that themselves.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a cache
// built on the next line sees the whole content.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Low byte first, whatever the host's byte order: U16(10) gives 0A 00.
std::string U16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// The low half goes first, so U32(0xFFFFFFFE), which is -2 as a signed number, gives FE FF FF FF.
std::string U32(std::uint32_t v) {
    return U16(v & 0xFFFF) + U16(v >> 16);
}
// The archive's string form: a length prefix, then the bytes.
std::string Str(const std::string& s) {
    // One length byte serves up to 254 bytes, because FF in that place announces a longer form.
    if (s.size() < 0xFF) return std::string(1, static_cast<char>(s.size())) + s;
    // The 16-bit form ends at 65533. FF FF in its length field announces the 32-bit form, and
    // 65534 goes to that form too.
    if (s.size() < 0xFFFE) return "\xFF" + U16(static_cast<unsigned>(s.size())) + s;
    return "\xFF\xFF\xFF" + U32(static_cast<std::uint32_t>(s.size())) + s;
}

struct Rec {
    Rec(std::string u = {}, int px = 0, int py = 0, std::string t = {}, std::string h = {},
        std::string d = {})
        : url(std::move(u)),
          x(px),
          y(py),
          title(std::move(t)),
          header(std::move(h)),
          data(std::move(d)) {}
    std::string url;
    int x;
    int y;
    std::string title;
    std::string header;
    std::string data;
};

std::string Record(const Rec& r) {
    return Str(r.url) + U32(static_cast<std::uint32_t>(r.x)) +
           U32(static_cast<std::uint32_t>(r.y)) + Str(r.title) + Str(r.header) +
           U32(static_cast<std::uint32_t>(r.data.size())) + r.data;
}

// The slot count and the entry count are passed apart from the records and not checked against
// them, so a test can write a head that contradicts what follows.
std::string CacheFile(unsigned slots, unsigned count, const std::vector<Rec>& recs) {
    std::string f = kMagic + U16(slots) + U16(count);
    for (const Rec& r : recs) f += Record(r);
    return f;
}

// A clock the test moves by hand.
struct TestClock {
    std::time_t now = 1000;
    std::function<std::time_t()> Fn() {
        // The function keeps a pointer to this object, so the clock must stay in place and outlive
        // the caches that use it. As a fixture member it does: the caches are locals of the test
        // bodies and go first.
        return [this] { return now; };
    }
};

class DocCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run side by side out of each other's directory.
        m_dir = fs::temp_directory_path() /
                ("qornet-doccache-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left its directory behind, and an old cache
        // file in it would be loaded as this test's own.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Both settings lead into the test's directory, so the profile values a test writes vanish
        // with it and don't reach the next test.
        setenv("QORNET_HOME", m_dir.c_str(), 1);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }
    void TearDown() override {
        // With the error code a failed removal is ignored instead of thrown out of TearDown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path File() const { return m_dir / "qorcadoc.qor"; }
    // A cache on the test's file that saves when it goes (clearOnExit 0) unless told otherwise.
    CDocCacheConfig Config(int defaultSlots = 10) {
        // The default slot count matters when the file yields none; a readable head overrides it.
        // Tests that pass -1 here take the count from the settings instead.
        CDocCacheConfig c;
        c.path = File().string();
        c.defaultSlots = defaultSlots;
        c.clearOnExit = 0;
        c.clock = m_clock.Fn();
        return c;
    }
    // This goes through Lookup and therefore counts as a use of the entry, which shifts the
    // replacement order. Where that must not happen the tests call Contains.
    static bool Has(CQorDocCache& cache, const std::string& url, std::string* data = nullptr) {
        // Lookup releases the block it finds in this variable, so it has to start as null. On a
        // hit the new block belongs to the caller and is freed below, after the copy.
        char* block = nullptr;
        long length = 0;
        const int hit = cache.Lookup(url, nullptr, nullptr, nullptr, &block, &length);
        if (hit && data) *data = std::string(block, static_cast<std::size_t>(length));
        MemFree(block);
        return hit == 1;
    }
    static void Put(CQorDocCache& cache, const std::string& url, const std::string& data = "x") {
        cache.Add(url, 0, 0, "t", "h", data.data(), static_cast<long>(data.size()));
    }

    fs::path m_dir;
    TestClock m_clock;
};

TEST_F(DocCacheTest, OneEntryFileIsWrittenByteForByteAndReadBack) {
    const std::string expected = kMagic + U16(10) + U16(1) + "\x0Fhttp://h/a.html" + U32(1) +
                                 U32(0xFFFFFFFE) + "\x01T" + std::string("\x03H\r\n") + U32(3) +
                                 "abc";
    {
        CQorDocCache cache(Config());
        cache.Add("http://h/a.html#frag", 1, -2, "T", "H\r\n", "abc", 3);
        ASSERT_TRUE(cache.Save());
        // Read while the cache still lives, so these are the bytes of the explicit Save and not
        // those of the save at destruction.
        EXPECT_EQ(ReadFile(File()), expected);
    }
    // A default of 4 differs from the 10 slots in the file, so the count checked next can't come
    // from the configuration.
    CQorDocCache again(Config(4));
    EXPECT_EQ(again.GetSlotCount(), 10);
    ScrollPos scroll;
    std::string title, header;
    char* data = static_cast<char*>(MemAlloc(0, 5));  // a block the lookup releases
    long length = 0;
    ASSERT_EQ(again.Lookup("http://h/a.html", &scroll, &title, &header, &data, &length), 1);
    EXPECT_EQ(scroll.x, 1);
    EXPECT_EQ(scroll.y, -2);
    EXPECT_EQ(title, "T");
    EXPECT_EQ(header, "H\r\n");
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(data, 3), "abc");
    EXPECT_EQ(std::string(data + 3, 10), std::string(10, '\0')) << "ten zero bytes behind the data";
    MemFree(data);
}

TEST_F(DocCacheTest, StringsOfEveryPrefixFormRoundTrip) {
    // The sizes lie on both sides of the two limits of the prefix forms, 254/255 and 65533/65534,
    // with the empty string and a length beyond 16 bits added.
    const std::vector<std::size_t> sizes = {0, 254, 255, 65533, 65534, 65535, 70000};
    {
        // One slot for each size, so no entry pushes out another.
        CQorDocCache cache(Config(static_cast<int>(sizes.size())));
        // The data string is a temporary that is gone once Add returns, so the cache has to take
        // its own copy of the bytes during the call.
        for (std::size_t n : sizes)
            cache.Add("http://h/" + std::to_string(n), 0, 0, std::string(n, 't'),
                      std::string(n, 'h'), std::string(n, 'd').data(), static_cast<long>(n));
    }
    // The file exists because the cache above went out of scope and saved itself.
    const std::string file = ReadFile(File());
    // The 255-byte title takes the 16-bit form, the 65534-byte one the 32-bit form.
    EXPECT_NE(file.find("\xFF" + U16(255) + std::string(255, 't')), std::string::npos);
    EXPECT_NE(file.find("\xFF\xFF\xFF" + U32(65534) + std::string(65534, 't')), std::string::npos);
    CQorDocCache again(Config());
    for (std::size_t n : sizes) {
        std::string title, header, data;
        char* block = nullptr;
        long length = 0;
        ASSERT_EQ(again.Lookup("http://h/" + std::to_string(n), nullptr, &title, &header, &block,
                               &length),
                  1)
            << n;
        data.assign(block, static_cast<std::size_t>(length));
        MemFree(block);
        EXPECT_EQ(title, std::string(n, 't')) << n;
        EXPECT_EQ(header, std::string(n, 'h')) << n;
        EXPECT_EQ(data, std::string(n, 'd')) << n;
    }
}

TEST_F(DocCacheTest, KeysIgnoreTheFragmentAndKeepTheLetterCase) {
    struct Case {
        const char* stored;
        const char* asked;
        bool found;
    };
    const Case cases[] = {
        {"http://h/a.html#x", "http://h/a.html#y", true},
        {"http://h/a.html", "http://h/a.html#top", true},
        {"http://h/a.html#x", "http://h/a.html", true},
        {"http://h/a.html", "http://h/A.html", false},
        {"http://h/a.html", "HTTP://h/a.html", false},
        {"http://h/a.html", "http://h/a.html/", false},
        {"http://h/a.html", "", false},
        {"http://h/a#b#c", "http://h/a#b#d", true},  // the last '#' starts the fragment
        {"http://h/a#b#c", "http://h/a#b", false},
    };
    for (const Case& c : cases) {
        CDocCacheConfig config = Config();
        // A path where no file exists, together with clearing on exit, gives each case an empty
        // cache that leaves nothing for the next one.
        config.path = (m_dir / "none.qor").string();
        config.clearOnExit = 1;
        CQorDocCache cache(config);
        Put(cache, c.stored);
        EXPECT_EQ(Has(cache, c.asked), c.found) << c.stored << " asked as " << c.asked;
        EXPECT_EQ(cache.Contains(c.asked), c.found) << c.stored << " asked as " << c.asked;
    }
}

TEST_F(DocCacheTest, StoringACachedUrlReplacesItsEntryInTheSameSlot) {
    CQorDocCache cache(Config(3));
    Put(cache, "http://h/1", "one");
    Put(cache, "http://h/2", "two");
    Put(cache, "http://h/1#again", "uno");
    // SlotUrls shows the keys without their fragment and an empty string for a free slot. The
    // third store went to slot 0 although slot 2 was free.
    EXPECT_EQ(cache.SlotUrls(), (std::vector<std::string>{"http://h/1", "http://h/2", ""}));
    std::string data;
    ASSERT_TRUE(Has(cache, "http://h/1", &data));
    EXPECT_EQ(data, "uno");
}

TEST_F(DocCacheTest, AFullCacheReplacesTheEntryUsedLeastRecently) {
    CQorDocCache cache(Config(3));
    for (const char* u : {"http://h/a", "http://h/b", "http://h/c"}) {
        Put(cache, u);
        ++m_clock.now;
    }
    // a is used again, so b is now the least recent; a new URL takes its slot.
    ASSERT_TRUE(Has(cache, "http://h/a"));
    ++m_clock.now;
    // The last uses are 1003 for a, 1001 for b and 1002 for c, so slot 1 is the oldest.
    EXPECT_EQ(cache.FindLruSlot(), 1);
    Put(cache, "http://h/d");
    EXPECT_EQ(cache.SlotUrls(),
              (std::vector<std::string>{"http://h/a", "http://h/d", "http://h/c"}));
    // Contains is no use: it leaves the last use alone, so c goes next.
    ++m_clock.now;
    EXPECT_TRUE(cache.Contains("http://h/a"));
    // The last uses now stand at 1003 for a, 1004 for d and 1002 for c, so the new URL takes slot
    // 2.
    Put(cache, "http://h/e");
    EXPECT_EQ(cache.SlotUrls(),
              (std::vector<std::string>{"http://h/a", "http://h/d", "http://h/e"}));
    // All used in this very second: none is earlier than now, so slot 0 is taken.
    m_clock.now += 5;
    for (const char* u : {"http://h/a", "http://h/d", "http://h/e"}) ASSERT_TRUE(Has(cache, u));
    EXPECT_EQ(cache.FindLruSlot(), 0);
}

// A record holds no time of use, so a loaded entry ranks as older than one used since the start.
// Here c is used at 1000, and a and b still give way first, at 1001 and 1002.
TEST_F(DocCacheTest, EntriesFromTheFileAreReplacedFirstInSlotOrder) {
    WriteFile(File(), CacheFile(3, 3, {{"http://h/a"}, {"http://h/b"}, {"http://h/c"}}));
    CQorDocCache cache(Config());
    ASSERT_EQ(cache.SlotUrls(),
              (std::vector<std::string>{"http://h/a", "http://h/b", "http://h/c"}));
    // c is looked at, so of the file's entries a and then b go first.
    ASSERT_TRUE(Has(cache, "http://h/c"));
    ++m_clock.now;
    Put(cache, "http://h/new1");
    ++m_clock.now;
    Put(cache, "http://h/new2");
    EXPECT_EQ(cache.SlotUrls(),
              (std::vector<std::string>{"http://h/new1", "http://h/new2", "http://h/c"}));
}

TEST_F(DocCacheTest, AFullCacheComesBackWholeAtTheNextStart) {
    {
        CQorDocCache cache(Config(10));
        for (int i = 0; i < 10; ++i) Put(cache, "http://h/" + std::to_string(i), std::to_string(i));
    }
    // Bytes 16 to 19 are the two counts behind the magic. Equal counts are the normal state of a
    // full cache and must load completely; a higher entry count is what gets corrected on loading.
    EXPECT_EQ(ReadFile(File()).substr(16, 4), U16(10) + U16(10)) << "entry count = slot count";
    CQorDocCache again(Config(2));
    EXPECT_EQ(again.GetSlotCount(), 10);
    for (int i = 0; i < 10; ++i) {
        std::string data;
        ASSERT_TRUE(Has(again, "http://h/" + std::to_string(i), &data)) << i;
        EXPECT_EQ(data, std::to_string(i));
    }
}

TEST_F(DocCacheTest, SetCapacityDropsTheSlotsBeyondTheNewCount) {
    CQorDocCache cache(Config(5));
    for (int i = 0; i < 5; ++i) Put(cache, "http://h/" + std::to_string(i));
    cache.SetCapacity(3);
    EXPECT_EQ(cache.GetSlotCount(), 3);
    // Slots 0 to 2 survive with their entries; what lay in slots 3 and 4 is lost.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Has(cache, "http://h/" + std::to_string(i)), i < 3) << i;
    // Growing again gives empty slots, not the lost entries.
    cache.SetCapacity(5);
    EXPECT_FALSE(Has(cache, "http://h/3"));
    Put(cache, "http://h/new");
    // The first free slot is taken, which is 3 because 0 to 2 are still filled.
    EXPECT_EQ(cache.SlotUrls()[3], "http://h/new");
    // With no slot nothing is stored.
    cache.SetCapacity(0);
    Put(cache, "http://h/zero");
    EXPECT_FALSE(Has(cache, "http://h/zero"));
}

TEST_F(DocCacheTest, FileHeadsAreTakenAsTheySayOrReplacedByAnEmptyCache) {
    struct Case {
        const char* name;
        std::string file;
        int slots;                      // after loading
        std::vector<std::string> urls;  // the slots, in order
    };
    const std::vector<Rec> three = {{"http://h/a"}, {"http://h/b"}, {"http://h/c"}};
    // With 3 slots and a count of 7, two entries are read and the third slot stays empty, although
    // a third record follows. A count below the number of records ends the reading early, and the
    // rest of the file is ignored.
    const std::vector<Case> cases = {
        // An entry count above the slot count becomes the slot count less one.
        {"count above slots", CacheFile(3, 7, three), 3, {"http://h/a", "http://h/b", ""}},
        {"count above zero slots", CacheFile(0, 2, three), 0, {}},
        {"count below records", CacheFile(4, 1, three), 4, {"http://h/a", "", "", ""}},
        // A file of another kind: DocCache empty slots (here the test's 6), never none.
        {"bad magic",
         "QorImgCacheV02\x04" + std::string(1, '\0') + U16(3) + U16(0),
         6,
         {"", "", "", "", "", ""}},
        {"magic without its zero",
         "QorDocCacheV01\x04X" + U16(3) + U16(0),
         6,
         {"", "", "", "", "", ""}},
        {"empty file", "", 6, {"", "", "", "", "", ""}},
        // An entry without a URL would match an empty one; the next closes up behind it.
        {"empty url", CacheFile(3, 2, {{""}, {"http://h/b"}}), 3, {"http://h/b", "", ""}},
    };
    for (const Case& c : cases) {
        WriteFile(File(), c.file);
        // Six slots occur in none of the files, so a result of six shows that the head was
        // rejected and the default used.
        CDocCacheConfig config = Config(6);
        config.clearOnExit = 1;
        CQorDocCache cache(config);
        EXPECT_EQ(cache.GetSlotCount(), c.slots) << c.name;
        EXPECT_EQ(cache.SlotUrls(), c.urls) << c.name;
        // Free slots have an empty URL, so a plain comparison would find the empty string in them.
        // It must count as not cached.
        EXPECT_FALSE(cache.Contains("")) << c.name;
    }
}

TEST_F(DocCacheTest, AFileCutAtAnyByteKeepsTheCompleteEntriesBeforeTheCut) {
    const std::vector<Rec> recs = {{"http://h/a", 1, 2, "A", "HA", "alpha"},
                                   {"http://h/b", 3, 4, "B", "HB", std::string(300, 'b')},
                                   {"http://h/c", 5, 6, "C", "HC", ""}};
    const std::string whole = CacheFile(5, 3, recs);
    std::vector<std::size_t> ends;  // where each record ends
    // The records start behind the 20-byte head. They take 33, 328 and 28 bytes, so they end at
    // 53, 381 and 409.
    std::size_t at = 20;
    for (const Rec& r : recs) ends.push_back(at += Record(r).size());
    ASSERT_EQ(ends.back(), whole.size());

    // The last round cuts nothing and checks the whole file; the first one leaves it empty.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        WriteFile(File(), whole.substr(0, cut));
        CDocCacheConfig config = Config(7);
        // On exit the cache then deletes the file instead of saving over it; the next round writes
        // its own.
        config.clearOnExit = 1;
        CQorDocCache cache(config);
        std::vector<std::string> urls;
        for (std::size_t i = 0; i < recs.size(); ++i)
            if (cut >= ends[i]) urls.push_back(recs[i].url);
        // Without its slot count the file says nothing: the cache starts with DocCache slots.
        const int slots = cut < 18 ? 7 : 5;
        // Filling up with empty strings gives the free slots. A cut at 18 or 19 leaves the slot
        // count but not the entry count: five slots, all free.
        urls.resize(static_cast<std::size_t>(slots));
        ASSERT_EQ(cache.SlotUrls(), urls) << "cut at " << cut;
        EXPECT_FALSE(cache.Contains("")) << "cut at " << cut;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            std::string data;
            // An entry that is found must have its full data; a record cut in the middle must not
            // turn up with a shortened block.
            if (Has(cache, recs[i].url, &data)) {
                EXPECT_EQ(data, recs[i].data) << "cut at " << cut;
            }
        }
    }
}

TEST_F(DocCacheTest, LengthsBeyondTheFileAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::string file;
    };
    // An intact record comes first in each file, to show that a bad length costs the entry it
    // belongs to and not those before it.
    const std::string good = Record({"http://h/ok", 0, 0, "t", "h", "data"});
    const std::vector<Case> cases = {
        // length + 10 wraps to 2 in 32 bits: a two-byte block would take 4 GB of reading.
        {"data length 0xFFFFFFF8", kMagic + U16(5) + U16(2) + good + Str("http://h/big") + U32(0) +
                                       U32(0) + Str("t") + Str("h") + U32(0xFFFFFFF8) + "abc"},
        {"data length one beyond", kMagic + U16(5) + U16(2) + good + Str("http://h/big") + U32(0) +
                                       U32(0) + Str("t") + Str("h") + U32(4) + "abc"},
        {"title length beyond", kMagic + U16(5) + U16(2) + good + Str("http://h/big") + U32(0) +
                                    U32(0) + "\xFF\xFF\xFF" + U32(0x7FFFFFF0) + "tt"},
        {"url length beyond", kMagic + U16(5) + U16(2) + good + "\xFF" + U16(60000) + "http"},
    };
    for (const Case& c : cases) {
        WriteFile(File(), c.file);
        std::size_t largest = 0;
        CDocCacheConfig config = Config();
        config.clearOnExit = 1;
        // The hook notes the largest block requested through it. It refers to a local declared
        // before the cache, which therefore outlives it.
        config.allocate = [&largest](std::size_t n) {
            largest = std::max(largest, n);
            return MemAlloc(0, n);
        };
        CQorDocCache cache(config);
        // A data block is its length plus ten zero bytes, so no honest request can exceed the file
        // size plus ten.
        EXPECT_LE(largest, c.file.size() + 10) << c.name;
        EXPECT_EQ(cache.SlotUrls(), (std::vector<std::string>{"http://h/ok", "", "", "", ""}))
            << c.name;
    }
}

TEST_F(DocCacheTest, ClearCacheOnExitDeletesTheFileAndTheNextStartHasDocCacheSlots) {
    // The -1 values in the configuration below send the cache to the settings for both the slot
    // count and the clearing.
    WriteProfileInt(kSettingsSection, "DocCache", 4);
    {
        CDocCacheConfig config = Config(-1);
        config.clearOnExit = -1;  // from the settings
        CQorDocCache cache(config);
        EXPECT_EQ(cache.GetSlotCount(), 4);
        Put(cache, "http://h/a");
        ASSERT_TRUE(cache.Save());
        ASSERT_TRUE(fs::exists(File()));
        // Written after the cache was built and saved, so the file disappears only if the setting
        // is read when the cache goes, not when it starts.
        WriteProfileInt(kSettingsSection, "ClearCacheOnExit", 1);
    }
    EXPECT_FALSE(fs::exists(File()));
    WriteProfileInt(kSettingsSection, "ClearCacheOnExit", 0);
    // A value other than the earlier 4 shows that the slot count comes from the settings now and
    // not from a file that survived.
    WriteProfileInt(kSettingsSection, "DocCache", 3);
    CDocCacheConfig config = Config(-1);
    config.clearOnExit = -1;
    CQorDocCache again(config);
    EXPECT_EQ(again.GetSlotCount(), 3);
    EXPECT_FALSE(again.Contains("http://h/a"));
}

TEST_F(DocCacheTest, TheFileNameComesFromTheSettingsDirectory) {
    WriteProfileString(kSettingsSection, "DocCacheFile", "mycache.qor");
    {
        CDocCacheConfig config = Config();
        // With no path in the configuration the cache takes the file name from the settings and
        // puts it in the directory that SetUp named.
        config.path.clear();
        CQorDocCache cache(config);
        EXPECT_EQ(cache.FilePath(), (m_dir / "mycache.qor").string());
        Put(cache, "http://h/a");
    }
    EXPECT_TRUE(fs::exists(m_dir / "mycache.qor"));
}

TEST_F(DocCacheTest, TheSavedFileIsTheUsersAloneAndNoTemporaryFileStays) {
    WriteFile(File(), "old");
    ::chmod(File().c_str(), 0644);
    // The old file is readable by others and the umask masks nothing, so mode 0600 can come from
    // neither of them; the save has to set it. The umask applies to the whole process and is put
    // back after the cache has saved on leaving the block.
    const mode_t old = ::umask(0);  // even a permissive umask gives no one else a look
    {
        CQorDocCache cache(Config());
        Put(cache, "http://h/secret");
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int files = 0;
    // Counts names that begin like the cache file, which includes a temporary file named after it.
    for (const auto& e : fs::directory_iterator(m_dir))
        if (e.path().filename().string().rfind("qorcadoc", 0) == 0) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(DocCacheTest, AWriteErrorDuringASaveLeavesThePreviousFileIntact) {
    {
        CQorDocCache cache(Config());
        Put(cache, "http://h/old", "old data");
    }
    // The reference copy is taken after the first cache has saved and before the second one tries
    // to.
    const std::string before = ReadFile(File());
    ASSERT_FALSE(before.empty());

    CQorDocCache cache(Config());
    Put(cache, "http://h/big", std::string(256 * 1024, 'x'));
    // Files may grow to 64 KB only while this save runs: the write fails half-way.
    bool saved_ok = true;
    testsupport::WithFileSizeLimit(64 * 1024, [&] { saved_ok = cache.Save(); });

    // The limit is lifted by now, and the cache saves once more when the test ends. The checks
    // have to come before that, while the file is still the old one.
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(File()), before);
    int files = 0;
    for (const auto& e : fs::directory_iterator(m_dir))
        if (e.path().filename().string().rfind("qorcadoc", 0) == 0) ++files;
    EXPECT_EQ(files, 1) << "the temporary file is removed";
}

TEST_F(DocCacheTest, ABadOrDamagedFileLeavesALineWithItsNameAndOffsetInTheDebugLog) {
    const char* old = std::getenv("TMP");
    // A copy, because setenv may invalidate what getenv returned. Further down the old pointer
    // merely tells whether TMP was set at all.
    const std::string oldTmp = old ? old : "";
    fs::create_directories(m_dir / "tmp");
    setenv("TMP", (m_dir / "tmp").c_str(), 1);
    ResetDebugLogForTests();

    WriteFile(File(), "QorImgCacheV02\x04" + std::string(1, '\0') + U16(3) + U16(0));
    {
        CDocCacheConfig config = Config();
        config.clearOnExit = 1;
        CQorDocCache cache(config);
    }
    const Rec a("http://h/a", 0, 0, "A", "", "aaaa");
    const std::string whole = CacheFile(3, 2, {a, Rec("http://h/b", 0, 0, "B", "", "bbbb")});
    // The second record announces four data bytes and two are left, so it is dropped and the first
    // one stays.
    WriteFile(File(), whole.substr(0, whole.size() - 2));
    {
        CDocCacheConfig config = Config();
        config.clearOnExit = 1;
        CQorDocCache cache(config);
        EXPECT_EQ(cache.SlotUrls(), (std::vector<std::string>{"http://h/a", "", ""}));
    }
    const std::string log = ReadFile(DebugLogPath());
    EXPECT_NE(log.find(File().string() + " has no cache magic"), std::string::npos) << log;
    // The logged offset is where the damaged record starts, not where the bytes run out: 20 + 30 =
    // 50 in a file of 78 bytes.
    const std::string offset = std::to_string(20 + Record(a).size());
    EXPECT_NE(log.find(File().string() + " damaged at offset " + offset), std::string::npos) << log;

    ResetDebugLogForTests();
    if (old)
        setenv("TMP", oldTmp.c_str(), 1);
    else
        unsetenv("TMP");
}

TEST_F(DocCacheTest, TheSavingStepIsShownOnlyWhenTheFileCanBeWritten) {
    // Declared before the caches, because the first one saves again on destruction and still
    // reports through the callback then.
    std::vector<std::string> shown;
    CDocCacheConfig config = Config();
    config.showStatus = [&shown](const std::string& text) { shown.push_back(text); };
    {
        CQorDocCache cache(config);
        Put(cache, "http://h/a");
        ASSERT_TRUE(cache.Save());
        // Checked inside the block, before the save at destruction adds its own line; the clear
        // below removes that one.
        EXPECT_EQ(shown, std::vector<std::string>{"Speichern des Dokumenten Caches"});
    }
    shown.clear();
    config.path = (m_dir / "no such dir" / "qorcadoc.qor").string();
    // Without this the cache would try the impossible save again when it goes.
    config.clearOnExit = 1;
    CQorDocCache cache(config);
    Put(cache, "http://h/a");
    EXPECT_FALSE(cache.Save());
    EXPECT_TRUE(shown.empty());
}

TEST_F(DocCacheTest, FillHistoryHandsOverTheEntriesInSlotOrder) {
    WriteFile(File(), CacheFile(4, 3,
                                {{"http://h/a", 1, 2, "A", "", "a"},
                                 {"http://h/b", 3, 4, "", "", "b"},
                                 {"http://h/c", 5, 6, "C", "", "c"}}));
    CQorDocCache cache(Config());
    std::vector<std::string> seen;
    cache.FillHistory([&](const std::string& url, const std::string& title, const ScrollPos& s) {
        // The second entry has no title, which leaves two blanks in a row in the expected text.
        // The free fourth slot is not handed over.
        seen.push_back(url + " " + title + " " + std::to_string(s.x) + "," + std::to_string(s.y));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"http://h/a A 1,2", "http://h/b  3,4",
                                              "http://h/c C 5,6"}));
}

// The document as the cache fills it on a hit.
class FakeDocument : public IDocument {
public:
    int LoadURL(const std::string&) override { return 0; }
    // The fake has no view, loader or URL object, so a hit must be delivered through the setters
    // alone.
    IDocView* GetView() const override { return nullptr; }
    IDocLoader* GetLoader() const override { return nullptr; }
    CUrl* GetUrlObject() const override { return nullptr; }
    const std::string& GetUrl() const override { return m_url; }
    void SetHeader(std::string header) override { m_header = std::move(header); }
    bool SetData(const char* bytes, std::size_t length) override {
        // The bytes are copied because the block stays with the cache, and the counter shows how
        // often that happens.
        m_data.assign(bytes, length);
        ++m_copies;
        return true;
    }
    void ReleaseData() override { m_data.clear(); }
    void SetScroll(int x, int y) override { m_scroll = {x, y}; }
    void SetTitleText(std::string title) override { m_title = std::move(title); }
    const std::string& GetTitle() const override { return m_title; }
    bool TakeGeneratedPage(const std::string&, const std::string&) override { return false; }

    std::string m_url, m_header, m_data, m_title;
    ScrollPos m_scroll;
    int m_copies = 0;
};

TEST_F(DocCacheTest, ALookupFillsTheDocumentWithOneCopyAndMarksTheUse) {
    CQorDocCache cache(Config(2));
    cache.Add("http://h/a", 7, 8, "Titel", "HTTP/1.0 200 OK\r\n", "bytes", 5);
    cache.Add("http://h/b", 0, 0, "", "", "b", 1);
    FakeDocument doc;
    ++m_clock.now;
    ASSERT_TRUE(cache.Lookup("http://h/a#part", &doc));
    EXPECT_EQ(doc.m_data, "bytes");
    EXPECT_EQ(doc.m_copies, 1);
    EXPECT_EQ(doc.m_title, "Titel");
    EXPECT_EQ(doc.m_header, "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(doc.m_scroll.x, 7);
    EXPECT_EQ(doc.m_scroll.y, 8);
    EXPECT_FALSE(cache.Lookup("http://h/c", &doc));
    // a was used later than b, so b goes first.
    ++m_clock.now;
    // Both were stored at 1000 and a was looked up at 1001, so b in slot 1 is the older one.
    EXPECT_EQ(cache.FindLruSlot(), 1);
}

TEST_F(DocCacheTest, ContainsFromAnotherThreadWhileStoresAndLookupsRun) {
    CQorDocCache cache(Config(4));
    Put(cache, "http://h/stays", "s");
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    // The thread refers to locals of this test and has to be joined before they go.
    std::thread parser([&] {
        while (!stop) {
            if (!cache.Contains("http://h/stays#x")) ++misses;
            // The result is ignored, since this entry may not be stored yet. The call is there to
            // meet the entry while it is being replaced.
            cache.Contains("http://h/moving");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The data length runs from 0 to 49 and starts over, so the block changes size as it is
        // replaced. Two URLs in four slots never compete for room, so a miss on the other entry
        // would be an error in the locking.
        Put(cache, "http://h/moving", std::string(static_cast<std::size_t>(i % 50), 'm'));
        ASSERT_TRUE(Has(cache, "http://h/moving"));
        ASSERT_TRUE(Has(cache, "http://h/stays"));  // keeps it the most recent
        // The time is a plain variable that this thread changes, so Contains must not read the
        // clock from the other one.
        ++m_clock.now;
    }
    stop = true;
    // After the join the thread can add no more misses, so the count read next is final.
    parser.join();
    EXPECT_EQ(misses, 0);
}

}  // namespace
