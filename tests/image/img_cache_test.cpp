// The image cache: which slot a picture takes, what survives eviction, the bytes of its file,
// files cut or damaged anywhere, the file's mode and its atomic replacement, the settings at
// start-up and exit, and its lock under threads.
#include "image/img_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_log.h"
#include "base/settings.h"
#include "image/qor_dib.h"
#include "platform/archive.h"
#include "tests/support/test_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A w x h bitmap of bitCount bits whose bytes count up from seed.
DibPtr MakeDib(int w, int h, int bitCount = 8, int seed = 1, int transparent = -1) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(w, h, bitCount);
    QorRgbQuad colors[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 2, 3, 0}};
    dib->SetColorTable(colors, 4);
    {
        // The writer lives in a block of its own, so it is gone and the pixels are complete before
        // the transparent index is set.
        CQorDib::RowWriter rows(*dib);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = rows.Row(y);
            // Every byte ends up between 0 and 3, so at 8 bits each pixel names one of the four
            // colours set above. With seed 1, row 1 starts at (1 + 31 + 0) % 4 = 0. The loop runs
            // over the stride, so the padding bytes are filled as well.
            for (std::uint32_t x = 0; x < dib->Stride(); ++x)
                row[x] = static_cast<std::uint8_t>((seed + y * 31 + x) % 4);
        }
    }
    // Zero is a valid index, which is why a negative value stands for no transparency.
    if (transparent >= 0) dib->SetTransparentIndex(transparent);
    return dib;
}

// The serialised form covers header, colours, rows and transparent index, so comparing two of
// these buffers compares two bitmaps in full, even when they are different objects.
Bytes DibBytes(const CQorDib& dib) {
    platform::ArchiveWriter w;
    dib.Serialize(w);
    return w.Buffer();
}

Bytes StoreBytes(const CQorImgCache& cache, const CQorImgCache::Progress& progress = {}) {
    platform::ArchiveWriter w;
    cache.Store(w, progress);
    return w.Buffer();
}

// The size is passed apart from the bytes so that a test can show the reader only the front part
// of a file. The default capacity counts only when the file yields none of its own.
void LoadBytes(CQorImgCache& cache, const Bytes& bytes, std::size_t size, int defaultCapacity,
               const CQorImgCache::Progress& progress = {}) {
    platform::ArchiveReader r(bytes.data(), size);
    cache.Load(r, defaultCapacity, progress);
}

// The filled slots as "url@time", blank-separated.
std::string Slots(const CQorImgCache& cache) {
    // Entries come in slot order, so the text shows which slot a picture took as well as its time.
    // Empty slots leave no trace in it.
    std::string out;
    for (const CImgCacheEl& el : cache.Snapshot())
        out += (out.empty() ? "" : " ") + el.m_url + "@" + std::to_string(el.m_lastUse);
    return out;
}

// --- Slots ---------------------------------------------------------------------------------------

struct LruCase {
    const char* name;
    int capacity;
    // "A@100" adds a new bitmap under A at time 100, "A=@100" adds A's present bitmap again,
    // "?A@100" looks A up, "#n" sets the capacity. Results of adds and lookups are collected.
    const char* ops;
    // One digit for each add or lookup in order; a capacity change adds none.
    const char* results;
    const char* slots;
};

TEST(ImgCacheSlots, TakeTheFirstEmptySlotElseTheLeastRecentlyUsed) {
    // In the first case B and C share the oldest time, 50. B sits in the earlier slot, so D takes
    // slot 1 and the result reads A, D, C. In the lookup case A moves from 100 to 120, which
    // leaves B at 110 as the oldest, and C replaces it. In the shrinking case only A's slot is
    // left, so D must evict A.
    const LruCase cases[] = {
        {"the oldest goes, the first of equal times", 3, "A@100 B@50 C@50 D@200", "1111",
         "A@100 D@200 C@50"},
        {"adding the same bitmap again changes nothing", 3, "A@100 A=@300", "11", "A@100"},
        {"a new bitmap under a cached URL keeps its slot", 3, "A@100 B@110 A@300", "111",
         "A@300 B@110"},
        {"a lookup makes a slot recent", 2, "A@100 B@110 ?A@120 C@130", "1111", "A@120 C@130"},
        {"a lookup of an unknown URL changes nothing", 2, "A@100 ?B@200 ?a@200", "100", "A@100"},
        {"URLs differ by case", 3, "A@1 a@2", "11", "A@1 a@2"},
        {"a cache without slots stores nothing", 0, "A@1 ?A@2", "00", ""},
        {"shrinking drops the last slots", 3, "A@1 B@2 C@3 #1 D@4", "1111", "D@4"},
        {"growing adds empty slots", 1, "A@1 #3 B@2 C@3", "111", "A@1 B@2 C@3"},
        {"a full cache of one slot replaces it", 1, "A@1 B@2 ?A@3", "110", "B@2"},
    };
    for (const LruCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQorImgCache cache(c.capacity);
        std::uint32_t now = 0;
        // The clock reads the local variable by reference, so each operation sets the time the
        // cache sees just by assigning to it.
        cache.SetClock([&now] { return now; });
        // Holds the latest bitmap made for each URL, also after the cache has dropped it, so a
        // lookup can be checked against the very object that was added.
        std::map<std::string, DibPtr> dibs;
        std::string results;
        std::istringstream in(c.ops);
        std::string op;
        while (in >> op) {
            // A capacity change carries no time, so it has to be handled before the search for the
            // at sign.
            if (op[0] == '#') {
                cache.SetCapacity(std::stoi(op.substr(1)));
                continue;
            }
            const std::size_t at = op.find('@');
            now = static_cast<std::uint32_t>(std::stoul(op.substr(at + 1)));
            if (op[0] == '?') {
                DibPtr found;
                // For "?A@120" the at sign is at position 2, so one character from position 1
                // gives the URL "A".
                const int r = cache.Lookup(op.substr(1, at - 1), &found);
                results += std::to_string(r);
                if (r) {
                    // Shared pointers compare by address: the lookup has to return the same
                    // bitmap, not an equal copy.
                    EXPECT_EQ(found, dibs[op.substr(1, at - 1)]);
                }
            } else if (op[at - 1] == '=') {
                // For "A=@300" the equals sign sits just before the at sign and is cut off, which
                // leaves "A" and the bitmap already made for it.
                const std::string url = op.substr(0, at - 1);
                results += std::to_string(cache.Add(url, dibs[url]));
            } else {
                const std::string url = op.substr(0, at);
                // These bitmaps all have equal pixels. What makes one new to the cache is that it
                // is another object, and the case that adds A twice relies on this to see its time
                // move to 300.
                dibs[url] = MakeDib(1, 1);
                results += std::to_string(cache.Add(url, dibs[url]));
            }
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(Slots(cache), c.slots);
    }
}

TEST(ImgCacheSlots, EvictedBitmapLivesOnOnlyWhileSomebodyShowsIt) {
    CQorImgCache cache(1);
    DibPtr shown = MakeDib(3, 3, 8, 7);
    const Bytes before = DibBytes(*shown);
    std::weak_ptr<CQorDib> unshown;
    {
        // This pointer dies at the end of the block, which leaves the cache as the only owner. The
        // weak pointer can then tell when the cache lets go.
        DibPtr other = MakeDib(2, 2);
        unshown = other;
        ASSERT_EQ(cache.Add("http://h/b.gif", other), 1);
    }
    ASSERT_EQ(cache.Add("http://h/a.gif", shown), 1);
    EXPECT_TRUE(unshown.expired()) << "nobody shows the evicted picture: it is gone";
    ASSERT_EQ(cache.Add("http://h/c.gif", MakeDib(2, 2)), 1);
    // With a single slot, adding c.gif pushed a.gif out, while the test's own pointer keeps that
    // bitmap alive.
    EXPECT_FALSE(cache.ContainsDib(shown.get()));
    EXPECT_EQ(DibBytes(*shown), before) << "the view still draws the evicted picture";

    // A bitmap given up for a newer one under the same URL stays with its holder as well.
    DibPtr newer = MakeDib(2, 2, 8, 3);
    ASSERT_EQ(cache.Add("http://h/c.gif", newer), 1);
    EXPECT_TRUE(cache.ContainsDib(newer.get()));
    // A null bitmap is refused for an unknown URL and for a cached one, and the cached entry stays
    // as it was.
    EXPECT_EQ(cache.Add("http://h/d.gif", nullptr), 0);
    EXPECT_EQ(cache.Add("http://h/c.gif", nullptr), 0);
    // The URL is 14 characters long. The time behind it is cut off because this test runs on the
    // cache's own clock.
    EXPECT_EQ(Slots(cache).substr(0, 14), "http://h/c.gif");
    EXPECT_EQ(cache.Release("http://h/c.gif"), 1);
    EXPECT_EQ(cache.Release("http://h/x.gif"), 0);
}

TEST(ImgCacheSlots, ResetEmptiesInPlaceForThoseWhoHoldTheCache) {
    CQorImgCache cache(3);
    cache.Add("A", MakeDib(1, 1));
    CQorImgCache* held = &cache;
    cache.Reset(5);
    EXPECT_EQ(held->GetCapacity(), 5);
    EXPECT_EQ(held->GetCount(), 0);
    // After the reset every slot is empty and the first one is offered. A cache without slots has
    // none to offer and answers -1.
    EXPECT_EQ(held->FindLruSlot(), 0);
    EXPECT_EQ(CQorImgCache(0).FindLruSlot(), -1);
}

// --- The file format
// ------------------------------------------------------------------------------

void Put16(Bytes& b, unsigned v) {
    // The low byte goes first, so 10 becomes 10, 0. The 32-bit version builds on this and writes
    // 0x01020304 as 4, 3, 2, 1.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

TEST(ImgCacheFile, GoldenBytesOfASmallCache) {
    CQorImgCache cache(10);
    // The four bytes of this time all differ, so a wrong byte order cannot go unnoticed in the
    // comparison.
    cache.SetClock([] { return 0x01020304u; });
    auto dib = std::make_shared<CQorDib>();
    dib->Create(2, 1, 8);
    QorRgbQuad colors[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    dib->SetColorTable(colors, 2);
    {
        CQorDib::RowWriter rows(*dib);
        rows.SetPixel(0, 0, 1);
        rows.SetPixel(1, 0, 0);
    }
    dib->SetTransparentIndex(1);
    ASSERT_EQ(cache.Add("http://h/a.gif", dib), 1);

    // These sixteen bytes put the capacity at offset 16 and the count at offset 18. Other tests
    // read and patch the file at those fixed offsets.
    Bytes want = {'Q', 'o', 'r', 'I', 'm', 'g', 'C', 'a', 'c', 'h', 'e', 'V', '0', '2', 4, 0};
    Put16(want, 10);  // capacity
    Put16(want, 1);   // count
    Put16(want, 1);   // a bitmap follows
    // A short URL has its length in a single byte.
    want.push_back(14);
    for (char ch : std::string("http://h/a.gif")) want.push_back(static_cast<std::uint8_t>(ch));
    Put32(want, 0x01020304);
    // The bitmap: its header, the colour table with the true colour of the transparent entry,
    // one row padded to four bytes, the transparent index.
    Put32(want, 40);
    Put32(want, 2);
    Put32(want, 1);
    Put16(want, 1);
    Put16(want, 8);
    Put32(want, 0);
    // The image size counts the padding: one row of two pixels takes four bytes, times one row.
    Put32(want, 4);
    Put32(want, 0);
    Put32(want, 0);
    Put32(want, 2);
    Put32(want, 2);
    // The table is written with all 256 entries although only two colours were set; the others are
    // zero.
    for (int i = 0; i < 256; ++i) {
        const QorRgbQuad c = i < 2 ? colors[i] : QorRgbQuad{};
        for (std::uint8_t v : {c.blue, c.green, c.red, c.reserved}) want.push_back(v);
    }
    // The two pixels hold 1 and 0, followed by two bytes of padding.
    for (std::uint8_t v : {1, 0, 0, 0}) want.push_back(v);
    Put16(want, 1);
    EXPECT_EQ(StoreBytes(cache), want);

    // Read back, the bitmap is the same again, its mask rebuilt.
    CQorImgCache back(3);
    // The reading cache starts with three slots and also gets three as its default, so the ten
    // expected below can only come from the file.
    LoadBytes(back, want, want.size(), 3);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetCapacity(), 10);
    const CImgCacheEl el = back.Snapshot()[0];
    EXPECT_EQ(el.m_url, "http://h/a.gif");
    EXPECT_EQ(el.m_lastUse, 0x01020304u);
    EXPECT_EQ(DibBytes(*el.m_dib), DibBytes(*dib));
    // Pixel 0 holds index 1, the transparent one, and pixel 1 holds index 0, so only the first has
    // its mask bit set.
    EXPECT_TRUE(el.m_dib->MaskBit(0, 0));
    EXPECT_FALSE(el.m_dib->MaskBit(1, 0));
}

TEST(ImgCacheFile, CountFollowsTheFilledSlotsAndCapacityZeroEndsTheFile) {
    CQorImgCache cache(10);
    for (const char* u : {"a", "b", "c", "d"}) cache.Add(u, MakeDib(2, 2));
    const Bytes bytes = StoreBytes(cache);
    // Stops the test before the bytes up to offset 19 are read from a buffer that is too short.
    ASSERT_GE(bytes.size(), 20u);
    // The shift binds tighter than the or, so this joins low and high byte into one 16-bit number.
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 10);
    EXPECT_EQ(bytes[18] | bytes[19] << 8, 4);
    CQorImgCache back(1);
    LoadBytes(back, bytes, bytes.size(), 1);
    EXPECT_EQ(Slots(back), Slots(cache));

    CQorImgCache none(0);
    const Bytes empty = StoreBytes(none);
    // Sixteen leading bytes and the 16-bit capacity make 18; with no slots, not even a count
    // follows.
    EXPECT_EQ(empty.size(), 18u);
    // The zero read from the file wins over the default of seven, and the entries loaded before
    // are gone.
    LoadBytes(back, empty, empty.size(), 7);
    EXPECT_EQ(back.GetCapacity(), 0);
    EXPECT_EQ(back.Add("a", MakeDib(1, 1)), 0);
}

TEST(ImgCacheFile, MoreElementsThanSlotsLoadOneFewerThanTheSlots) {
    CQorImgCache cache(12);
    for (int i = 0; i < 12; ++i) cache.Add("u" + std::to_string(i), MakeDib(1, 1, 8, i));
    Bytes bytes = StoreBytes(cache);
    bytes[16] = 10;  // the capacity now says 10, the count still 12
    CQorImgCache back(1);
    LoadBytes(back, bytes, bytes.size(), 1);
    EXPECT_EQ(back.GetCapacity(), 10);
    // Twelve elements are announced for ten slots, so loading ends after nine: u0 to u8, and the
    // tenth slot stays empty.
    EXPECT_EQ(back.GetCount(), 9);
    EXPECT_EQ(back.Snapshot()[8].m_url, "u8");
}

TEST(ImgCacheFile, OtherMagicGivesAnEmptyCacheOfTheDefaultSize) {
    CQorImgCache cache(4);
    cache.Add("a", MakeDib(1, 1));
    Bytes bytes = StoreBytes(cache);
    bytes[13] = '1';  // "QorImgCacheV01"
    CQorImgCache back(2);
    // This entry must vanish although nothing useful can be read from the file.
    back.Add("x", MakeDib(1, 1));
    LoadBytes(back, bytes, bytes.size(), 10);
    // The capacity comes from the argument, neither the 4 in the file nor the 2 the cache had
    // before.
    EXPECT_EQ(back.GetCapacity(), 10);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(ImgCacheFile, ProgressTextsOfLoadingAndSaving) {
    CQorImgCache cache(3);
    cache.Add("a", MakeDib(1, 1));
    cache.Add("b", MakeDib(1, 1));
    std::vector<std::string> saving;
    const Bytes bytes = StoreBytes(cache, [&saving](const std::string& t) { saving.push_back(t); });
    // Saving reports every slot, so three texts come for two pictures. Loading reports only the
    // elements in the file, which gives two.
    EXPECT_EQ(saving, (std::vector<std::string>{"Speichern des Bilder Caches Bild Nr: 0",
                                                "Speichern des Bilder Caches Bild Nr: 1",
                                                "Speichern des Bilder Caches Bild Nr: 2"}));
    std::vector<std::string> loading;
    CQorImgCache back(1);
    LoadBytes(back, bytes, bytes.size(), 1,
              [&loading](const std::string& t) { loading.push_back(t); });
    EXPECT_EQ(loading, (std::vector<std::string>{"Laden des Bilder CachesBild Nr: 0",
                                                 "Laden des Bilder CachesBild Nr: 1"}));
}

// A file of three elements of different kinds, and where each element's record ends.
struct ThreeElementFile {
    ThreeElementFile() {
        cache.SetClock([] { return 1000u; });
        // An 8-bit, a 24-bit and a 1-bit bitmap, the last with a transparent index, so the records
        // differ in length and in the parts they contain.
        dibs = {MakeDib(1, 1, 8, 1), MakeDib(3, 2, 24, 2), MakeDib(5, 3, 1, 3, 1)};
        cache.Add("http://h/one.gif", dibs[0]);
        cache.Add(std::string(300, 'u'), dibs[1]);  // a long URL takes the wider length prefix
        cache.Add("three", dibs[2]);
        bytes = StoreBytes(cache);
        // The first record begins behind the sixteen leading bytes, the capacity and the count: 16
        // + 2 + 2 = 20.
        std::size_t end = 20;
        for (const DibPtr& d : dibs) {
            platform::ArchiveWriter w;
            // Writing one record alone gives its length, and adding up the lengths gives the
            // offset where each record ends.
            EXPECT_EQ(cache.StoreElementOf(w, d.get()), 1);
            end += w.Buffer().size();
            ends.push_back(end);
        }
        // The sums must meet the file's size exactly. This shows that nothing lies between or
        // behind the records and that the empty fourth slot takes no bytes.
        EXPECT_EQ(ends.back(), bytes.size());
    }
    CQorImgCache cache{4};
    std::vector<DibPtr> dibs;
    Bytes bytes;
    std::vector<std::size_t> ends;  // offset behind each element record
};

TEST(ImgCacheFile, FileCutAtEveryOffsetKeepsTheElementsReadWhole) {
    ThreeElementFile f;
    const std::vector<CImgCacheEl> whole = f.cache.Snapshot();
    // The loop includes the full size, so the last round reads the undamaged file.
    for (std::size_t cut = 0; cut <= f.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        CQorImgCache back(2);
        // Loading replaces the old contents whatever the cut, so this entry must never show up
        // afterwards.
        back.Add("stale", MakeDib(1, 1));
        LoadBytes(back, f.bytes, cut, 7);
        if (cut < 18) {
            // No capacity: an empty cache of the default size.
            EXPECT_EQ(back.GetCapacity(), 7);
            EXPECT_EQ(back.GetCount(), 0);
            continue;
        }
        // From offset 18 on the capacity has been read, and it holds even if no element can be.
        EXPECT_EQ(back.GetCapacity(), 4);
        // An element counts as whole when its record ends at or before the cut; one missing byte
        // drops it.
        int complete = 0;
        while (complete < 3 && f.ends[complete] <= cut) ++complete;
        if (cut < 20) complete = 0;
        const std::vector<CImgCacheEl> got = back.Snapshot();
        // The sizes have to agree before the loop below uses the indexes.
        ASSERT_EQ(static_cast<int>(got.size()), complete);
        for (int i = 0; i < complete; ++i) {
            EXPECT_EQ(got[i].m_url, whole[i].m_url);
            EXPECT_EQ(got[i].m_lastUse, 1000u);
            EXPECT_EQ(DibBytes(*got[i].m_dib), DibBytes(*f.dibs[i]));
        }
    }
}

TEST(ImgCacheFile, DamagedElementIsDroppedWithEverythingAfterIt) {
    const std::filesystem::path dir = testsupport::MakeTestDir("qor-imgcache-log");
    // TMP is changed before the log is reset, so the log read at the end belongs to this test's
    // own directory. Both are put back before that directory is removed.
    setenv("TMP", dir.c_str(), 1);
    ResetDebugLogForTests();

    struct Damage {
        const char* name;
        std::size_t offset;  // from the start of the second element's bitmap header
        std::uint8_t value;
    };
    // The offsets point into the bitmap header of a 3 x 2 picture with 24 bits. Byte 14 turns the
    // bit count 24 into 7. Byte 20 turns the image size, two rows of 12 bytes, from 24 into 255.
    // Byte 7 is the top byte of the width and turns 3 into 0x7F000003.
    const Damage cases[] = {
        {"a bit count the program never writes", 14, 7},
        {"no such plane count", 12, 2},
        {"an image size that does not match the rows", 20, 0xFF},
        {"a width beyond the largest bitmap", 7, 0x7F},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        ThreeElementFile f;
        Bytes bytes = f.bytes;
        // Second record: present (2), URL prefix 0xFF + 16-bit length (3) + 300, time (4).
        const std::size_t header = f.ends[0] + 2 + 3 + 300 + 4;
        bytes[header + d.offset] = d.value;
        CQorImgCache back(2);
        LoadBytes(back, bytes, bytes.size(), 2);
        // The third record is intact, yet it is lost too: loading ends at the first damaged
        // element.
        EXPECT_EQ(Slots(back), "http://h/one.gif@1000");
        EXPECT_EQ(back.GetCapacity(), 4);
    }

    // A URL length far beyond the file ends the load the same way, without allocating it.
    ThreeElementFile f;
    // Keeps the header, which still announces three elements, and the first record only.
    Bytes bytes(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(f.ends[0]));
    // The present mark 1 is followed by the length prefix: 0xFF, then 0xFFFF, each passing on to a
    // wider field, then 0x7FFFFFF0 with the low byte first. That claims about two gigabytes.
    for (std::uint8_t v : {1, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F}) bytes.push_back(v);
    CQorImgCache back(2);
    LoadBytes(back, bytes, bytes.size(), 2);
    EXPECT_EQ(Slots(back), "http://h/one.gif@1000");

    std::ifstream log(DebugLogPath());
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Elements are counted from zero in the log, so the second record is number 1.
    EXPECT_NE(text.find("element 1 of 3 is damaged"), std::string::npos) << text;
    unsetenv("TMP");
    ResetDebugLogForTests();
    std::filesystem::remove_all(dir);
}

// --- The file on disk and the settings ----------------------------------------------------------

class ImgCacheDisk : public ::testing::Test {
protected:
    // Each test gets a fresh directory that holds both the home and the settings file, so no
    // setting or cache file carries over from another test.
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-imgcache");
        setenv("QORNET_HOME", m_dir.c_str(), 1);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }
    void TearDown() override {
        unsetenv("QORNET_HOME");
        std::filesystem::remove_all(m_dir);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path m_dir;
};

TEST_F(ImgCacheDisk, SavedFileIsTheUsersAloneAndReplacesTheOldOneWhole) {
    const std::string path = (m_dir / "cache.qor").string();
    CQorImgCache cache(3);
    cache.Add("a", MakeDib(4, 4));
    ::umask(022);
    ASSERT_TRUE(cache.SaveFile(path, {}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A umask of 022 alone would let group and others read the file, so 0600 has to come from the
    // save itself. The mask 0777 strips the file type from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The finished file is the only name left, so nothing temporary remains beside it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"cache.qor"}));

    // A save that cannot replace the file leaves nothing behind.
    const std::string blocked = (m_dir / "dir.qor").string();
    // A directory with something in it cannot be replaced by a file, which makes the save fail at
    // its last step.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(cache.SaveFile(blocked, {}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"cache.qor", "dir.qor"}));

    CQorImgCache back(1);
    EXPECT_TRUE(back.LoadFile(path, 1, {}));
    EXPECT_EQ(Slots(back), Slots(cache));
    // A missing file still resets the cache: it ends up empty with the default size, not with its
    // previous contents.
    EXPECT_FALSE(back.LoadFile((m_dir / "missing.qor").string(), 6, {}));
    EXPECT_EQ(back.GetCapacity(), 6);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST_F(ImgCacheDisk, StartAndExitThroughTheSettings) {
    // No file and no ImgCache: ten slots.
    CQorImgCache first(1);
    EXPECT_FALSE(first.LoadFromSettings({}));
    EXPECT_EQ(first.GetCapacity(), 10);
    // The setting is read at each load, so the same object takes the new size on the next call.
    WriteProfileInt(kSettingsSection, "ImgCache", 4);
    EXPECT_FALSE(first.LoadFromSettings({}));
    EXPECT_EQ(first.GetCapacity(), 4);

    first.Add("http://h/a.gif", MakeDib(2, 2));
    ASSERT_TRUE(first.SaveToSettings({}));
    EXPECT_EQ(CQorImgCache::SettingsFilePath(), (m_dir / "qorcaimg.qor").string());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "qorcaimg.qor"));

    CQorImgCache second(1);
    EXPECT_TRUE(second.LoadFromSettings({}));
    EXPECT_EQ(Slots(second), Slots(first));

    // ClearCacheOnExit deletes the file; the next start begins empty.
    WriteProfileInt(kSettingsSection, "ClearCacheOnExit", 1);
    // Deleting the file is this save's whole task, so it reports success without leaving a file.
    ASSERT_TRUE(second.SaveToSettings({}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "qorcaimg.qor"));
    CQorImgCache third(1);
    EXPECT_FALSE(third.LoadFromSettings({}));
    EXPECT_EQ(third.GetCount(), 0);

    // A file name that names a directory is never deleted.
    WriteProfileString(kSettingsSection, "ImgCacheFile", "sub");
    std::filesystem::create_directories(m_dir / "sub");
    // ClearCacheOnExit is still set here, so this save would delete whatever the configured name
    // stands for.
    third.SaveToSettings({});
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "sub"));
}

// --- Threads ------------------------------------------------------------------------------------

// Parser threads look pictures up and decode threads add them while the UI thread stores the
// cache: every file written in between reads back whole.
TEST(ImgCacheThreads, AddLookupAndStoreAtOnce) {
    constexpr int kThreads = 4;
    CQorImgCache cache(8);
    std::atomic<int> finished{0};
    std::vector<DibPtr> dibs;
    // The bitmaps are finished before the first thread starts, and each URL belongs to one of them
    // for the whole test.
    for (int i = 0; i < 16; ++i) dibs.push_back(MakeDib(1 + i % 5, 1 + i % 3, 8, i));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it. The rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const int k = (i * 5 + t) % 16;
                const std::string url = "u" + std::to_string(k);
                if ((i + t) % 2) {
                    cache.Add(url, dibs[k]);
                } else {
                    DibPtr found;
                    if (cache.Lookup(url, &found)) {
                        EXPECT_EQ(found, dibs[k]);
                    }
                    cache.Release(url);
                }
            }
            ++finished;
        });
    }
    int rounds = 0;
    // The body runs before the condition is tested, so at least one file is checked even if the
    // threads finish first.
    do {
        const Bytes bytes = StoreBytes(cache);
        CQorImgCache back(1);
        LoadBytes(back, bytes, bytes.size(), 1);
        EXPECT_EQ(back.GetCapacity(), 8);
        // The count in the file must equal the number of elements read back. If the cache could
        // change between writing the count and the records, the two would drift apart.
        EXPECT_EQ(back.GetCount(), bytes[18] | bytes[19] << 8);
        ++rounds;
    } while (finished < kThreads);
    // All threads have to end before the final count, and destroying a thread that was not joined
    // would terminate the program.
    for (std::thread& t : threads) t.join();
    EXPECT_GE(rounds, 1);
    // Adds happen when i + t is odd, and k is then odd too. That makes eight URLs, u1 to u15, one
    // for each slot.
    EXPECT_EQ(cache.GetCount(), 8);
}

}  // namespace
