// Document archives: the file byte for byte against hand-built fixtures, the tags, the URLs it
// accepts, files cut at every offset, caches without slots, and entries that serve the run only.
#include "view/document_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mem.h"
#include "image/qor_dib.h"
#include "platform/archive.h"
#include "tests/support/test_dir.h"
#include "view/img_list.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies by the string's length, not up to a zero, so tags with embedded zeros go in whole.
void Put(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}
// Low byte first, whatever the machine's own order: 0x0102 becomes 02 01.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, so together with Put16 the bytes run from lowest to highest: kTime
// becomes 04 03 02 01.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The length prefix is a single byte here; the longest string the fixtures pass is kHeader with 42
// characters.
void PutStr(Bytes& b, const std::string& s) {
    b.push_back(static_cast<std::uint8_t>(s.size()));  // the fixtures' strings are short
    Put(b, s);
}

// A 1 x 1 picture of 8 bits whose one pixel is index 1 of a two-colour table.
DibPtr OnePixel(std::uint8_t red) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(1, 1, 8);
    // Blue, green, red order: the pixel reads back as (red, 2, 3), which is what the tests compare
    // with. Entry 0 stays black, so a pixel that was never set would show.
    QorRgbQuad colors[2] = {{0, 0, 0, 0}, {3, 2, red, 0}};
    dib->SetColorTable(colors, 2);
    {
        // The block ends the writer's life before the dib is handed out.
        CQorDib::RowWriter rows(*dib);
        rows.SetPixel(0, 0, 1);
    }
    return dib;
}

// The bytes of OnePixel(red) as the bitmap writes them, built by hand.
void PutOnePixel(Bytes& b, std::uint8_t red) {
    // The fields follow the BITMAPINFOHEADER layout: its size of 40, then width and height.
    for (std::uint32_t v : {40u, 1u, 1u}) Put32(b, v);
    Put16(b, 1);  // planes
    Put16(b, 8);  // bits
    // No compression, 4 bytes of pixels (one row of one byte, padded), no resolution, and two
    // colours used and important.
    for (std::uint32_t v : {0u, 4u, 0u, 0u, 2u, 2u}) Put32(b, v);
    // The table is written in full, 256 entries or 1024 bytes, although the picture has two
    // colours; the unused entries are zero.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t q[4] = {static_cast<std::uint8_t>(i == 1 ? 3 : 0),
                                   static_cast<std::uint8_t>(i == 1 ? 2 : 0),
                                   static_cast<std::uint8_t>(i == 1 ? red : 0), 0};
        b.insert(b.end(), q, q + 4);
    }
    for (std::uint8_t v : {1, 0, 0, 0}) b.push_back(v);  // the row, padded to four bytes
    Put16(b, 0xFFFF);                                    // no transparent colour
}

const std::string kPage = "<TITLE>Archiv</TITLE><IMG SRC=a.gif><IMG SRC=b.gif><IMG SRC=c.gif>";
const std::string kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
// The image cache's clock returns this value, so the time stored with a picture is known in
// advance and the bytes can be compared.
constexpr std::uint32_t kTime = 0x01020304;

// The archive of kPage at scroll (5, -7) with the given pictures' red values (one each).
Bytes Fixture(const std::vector<std::uint8_t>& reds) {
    Bytes b;
    // The explicit length keeps the final zero, at which a plain literal would end: 14 characters,
    // 04 and 00 make 16 bytes. The Doc and Images tags are built the same way.
    Put(b, std::string("QorHtmlDoc V03\x04\x00", 16));
    Put(b, std::string("Doc\0", 4));
    PutStr(b, "http://h/dir/seite.html");
    Put32(b, 5);
    // A negative scroll position is stored as two's complement: -7 becomes F9 FF FF FF.
    Put32(b, static_cast<std::uint32_t>(-7));
    PutStr(b, "Archiv");
    PutStr(b, kHeader);
    // The page has a 32-bit length in front, unlike the strings above with their single byte.
    Put32(b, static_cast<std::uint32_t>(kPage.size()));
    Put(b, kPage);
    Put(b, std::string("Images\0", 7));
    Put16(b, static_cast<unsigned>(reds.size()));
    // There are four names, so reds may hold at most four values.
    const char* names[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < reds.size(); ++i) {
        Put16(b, 1);  // a bitmap follows
        PutStr(b, std::string("http://h/dir/") + names[i] + ".gif");
        Put32(b, kTime);
        PutOnePixel(b, reds[i]);
    }
    return b;
}

CArchiveDocument PageDocument() {
    CArchiveDocument d;
    d.url = "http://h/dir/seite.html#teil";  // kept without its fragment
    d.scrollX = 5;
    d.scrollY = -7;
    d.title = "Archiv";
    d.header = kHeader;
    // kPage lives until the program ends, so the pointer outlasts each use of the returned
    // document.
    d.data = kPage.data();
    d.length = kPage.size();
    return d;
}

// Gives each test an empty directory, a document cache of ten slots and an image cache of ten.
// Both caches run on fixed clocks, because the tests compare whole files byte for byte. The
// helpers turn a document or the caches into bytes and read bytes back.
class DocumentArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-docarchive");
        m_docCache = MakeDocCache(10);
        m_imgCache.SetClock([] { return kTime; });
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::unique_ptr<CQorDocCache> MakeDocCache(int slots) {
        CDocCacheConfig config;
        // The counter gives each cache a file of its own, doc1.qor, doc2.qor and so on, so a
        // second cache within a test does not share the first one's file.
        config.path = (m_dir / ("doc" + std::to_string(++m_caches) + ".qor")).string();
        config.defaultSlots = slots;
        config.clearOnExit = 1;
        config.clock = [] { return std::time_t{1000}; };
        return std::make_unique<CQorDocCache>(std::move(config));
    }

    // Writes the archive of PageDocument() with the list's pictures.
    Bytes Write(CQorDocCache* docCache, const CQorImgList& list, CQorImgCache* imgCache) {
        platform::ArchiveWriter out;
        // The document part is written from the struct, the pictures by the callback, which gets a
        // writer for the place after the document. Either cache may be null.
        WriteDocumentArchive(out, PageDocument(), docCache,
                             [&](platform::ArchiveWriter& w) { list.Serialize(w, imgCache); });
        return out.Buffer();
    }

    // The size is separate from the vector so that a test can present a shorter file without
    // copying it; it must not exceed bytes.size(). Contents may be null when just the verdict
    // matters.
    static ArchiveReadResult Read(const Bytes& bytes, std::size_t size, const CQorDocCache& cache,
                                  CArchiveContents* contents) {
        platform::ArchiveReader in(bytes.data(), size);
        return ReadDocumentArchive(in, cache, contents);
    }

    // What the two caches would write to their files now.
    Bytes CacheFiles(CQorDocCache& docCache, const CQorImgCache& imgCache) {
        // Both files go into one buffer, so a single comparison shows a change in either cache.
        platform::ArchiveWriter out;
        docCache.Serialize(out);
        imgCache.Store(out, {});
        return out.Buffer();
    }

    fs::path m_dir;
    int m_caches = 0;
    std::unique_ptr<CQorDocCache> m_docCache;
    CQorImgCache m_imgCache{10};
};

TEST_F(DocumentArchiveTest, GoldenBytesWithoutAndWithThreePictures) {
    CQorImgList list(nullptr);
    // With no pictures the archive still carries the Images tag and a count of zero.
    EXPECT_EQ(Write(m_docCache.get(), list, &m_imgCache), Fixture({}));

    // Three pictures, and one record whose picture never came: it is neither counted nor written.
    const std::uint8_t reds[] = {0x10, 0x20, 0x30};
    const char* urls[] = {"http://h/dir/a.gif", "http://h/dir/b.gif", "http://h/dir/c.gif"};
    for (int i = 0; i < 3; ++i) {
        const ImageId id = list.FindOrAdd(urls[i], "", nullptr, "", 1, 0, 0, 0, 0);
        list.SetDib(id, OnePixel(reds[i]));
        // The record without a picture is added between a.gif and b.gif, so the writer has to step
        // over it in the middle of the list and still count three.
        if (i == 0) list.FindOrAdd("http://h/dir/fehlt.gif", "", nullptr, "", 1, 0, 0, 0, 0);
    }
    EXPECT_EQ(Write(m_docCache.get(), list, &m_imgCache), Fixture({0x10, 0x20, 0x30}));
    // Saving stored the document and the pictures in the caches, as ordinary entries.
    EXPECT_EQ(m_docCache->SlotUrls()[0], "http://h/dir/seite.html");
    EXPECT_FALSE(m_docCache->IsArchiveEntry("http://h/dir/seite.html"));
    EXPECT_EQ(m_imgCache.GetCount(), 3);

    // Caches without slots cannot hold them: the records come from the document and the
    // pictures themselves, the same bytes but for the pictures' times (now).
    auto none = MakeDocCache(0);
    CQorImgCache noImages(0);
    const Bytes want = Fixture({0x10, 0x20, 0x30});
    // An archive without pictures ends with its two-byte count. Dropping those two bytes leaves
    // the part that does not depend on the pictures, up to and including the Images tag.
    const std::size_t documentEnd = Fixture({}).size() - 2;
    // The cast gives both entries the same pointer type, without which the braced list has no type
    // to loop over.
    for (CQorImgCache* images : {&noImages, static_cast<CQorImgCache*>(nullptr)}) {
        const Bytes got = Write(none.get(), list, images);
        // The sizes agree even though the times differ, since a time takes four bytes. The check
        // must also come first so that the comparison below stays within got.
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + documentEnd, got.begin()));
        CArchiveContents contents;
        platform::ArchiveReader in(got.data(), got.size());
        ASSERT_EQ(ReadDocumentArchive(in, *m_docCache, &contents), ArchiveReadResult::kRead);
        ASSERT_EQ(contents.images.size(), 3u);
        EXPECT_EQ(contents.images[1].m_url, "http://h/dir/b.gif");
    }
    // A missing document cache changes nothing, and here the picture times match too, because
    // m_imgCache holds the pictures with kTime.
    EXPECT_EQ(Write(nullptr, list, &m_imgCache), want);
}

// What a cache would write to its file now, as text for searching.
std::string DocFile(CQorDocCache& cache) {
    platform::ArchiveWriter out;
    cache.Serialize(out);
    return std::string(out.Buffer().begin(), out.Buffer().end());
}
// The URLs the image cache's file would bring back.
std::vector<std::string> ImgFileUrls(const CQorImgCache& cache) {
    platform::ArchiveWriter out;
    cache.Store(out, {});
    platform::ArchiveReader in(out.Buffer().data(), out.Buffer().size());
    // Storing and loading again is the point: the live cache also lists entries that its file
    // leaves out.
    CQorImgCache reread(1);
    reread.Load(in, 1, {});
    std::vector<std::string> urls;
    for (const CImgCacheEl& el : reread.Snapshot()) urls.push_back(el.m_url);
    return urls;
}

TEST_F(DocumentArchiveTest, ReadIsCommittedOnlyForThisRun) {
    // The first page lands in slot 0 and the second in slot 1, which lets the checks below tell
    // the replaced slot from the untouched one.
    m_docCache->Add("http://h/alt.html", 0, 0, "alt", "", "x", 1);
    m_docCache->Add("http://h/zwei.html", 0, 0, "zwei", "", "y", 1);
    for (const char* url : {"http://h/1.gif", "http://h/2.gif", "http://h/3.gif", "http://h/4.gif"})
        m_imgCache.Add(url, OnePixel(1));
    // Taken before the read, to show later that parsing an archive has no effect until it is
    // committed.
    const Bytes filesBefore = CacheFiles(*m_docCache, m_imgCache);

    const Bytes bytes = Fixture({0x10, 0x20, 0x30});
    CArchiveContents contents;
    ASSERT_EQ(Read(bytes, bytes.size(), *m_docCache, &contents), ArchiveReadResult::kRead);
    EXPECT_EQ(contents.document.m_url, "http://h/dir/seite.html");
    EXPECT_EQ(contents.document.m_scrollX, 5);
    EXPECT_EQ(contents.document.m_scrollY, -7);
    EXPECT_EQ(contents.document.m_title, "Archiv");
    EXPECT_EQ(contents.document.m_header, kHeader);
    EXPECT_EQ(std::string(contents.document.m_data.get(), contents.document.m_length), kPage);
    ASSERT_EQ(contents.images.size(), 3u);
    EXPECT_EQ(contents.images[2].m_url, "http://h/dir/c.gif");
    EXPECT_EQ(contents.images[2].m_dib->ToRgb(false).rgb, (std::vector<std::uint8_t>{0x30, 2, 3}));
    // Reading alone changes no cache.
    EXPECT_EQ(CacheFiles(*m_docCache, m_imgCache), filesBefore);

    // The document takes slot 0, the pictures slots 0 to 2, each replacing what was there.
    CommitDocumentArchive(contents, m_docCache.get(), &m_imgCache);
    ScrollPos scroll;
    std::string title;
    char* data = nullptr;
    long length = 0;
    // The stored key has no fragment, and the lookup drops the one it is given, so "#x" finds the
    // page.
    ASSERT_EQ(
        m_docCache->Lookup("http://h/dir/seite.html#x", &scroll, &title, nullptr, &data, &length),
        1);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), kPage);
    EXPECT_EQ(title, "Archiv");
    EXPECT_EQ(scroll.y, -7);
    // The lookup hands the page over in a buffer that the caller must release with MemFree.
    MemFree(data);
    EXPECT_EQ(m_docCache->SlotUrls()[0], "http://h/dir/seite.html");
    EXPECT_EQ(m_docCache->SlotUrls()[1], "http://h/zwei.html");
    EXPECT_TRUE(m_docCache->IsArchiveEntry("http://h/dir/seite.html"));
    DibPtr dib;
    ASSERT_EQ(m_imgCache.Lookup("http://h/dir/b.gif", &dib), 1);
    EXPECT_EQ(dib->ToRgb(false).rgb, (std::vector<std::uint8_t>{0x20, 2, 3}));
    std::vector<std::string> slots;
    for (const CImgCacheEl& el : m_imgCache.Snapshot()) slots.push_back(el.m_url);
    EXPECT_EQ(slots, (std::vector<std::string>{"http://h/dir/a.gif", "http://h/dir/b.gif",
                                               "http://h/dir/c.gif", "http://h/4.gif"}));

    // The files keep nothing of the archive for later runs.
    const std::string docFile = DocFile(*m_docCache);
    EXPECT_EQ(docFile.find("seite.html"), std::string::npos);
    EXPECT_NE(docFile.find("zwei.html"), std::string::npos);
    // Of the four live pictures just 4.gif was added in the ordinary way, so it alone comes back
    // from the file.
    EXPECT_EQ(ImgFileUrls(m_imgCache), std::vector<std::string>{"http://h/4.gif"});

    // A second archive's pictures take the first one's place; a real store of a URL makes its
    // entry an ordinary one again.
    CArchiveContents second;
    const Bytes one = Fixture({0x40});
    ASSERT_EQ(Read(one, one.size(), *m_docCache, &second), ArchiveReadResult::kRead);
    // The three pictures of the first archive go, which leaves 4.gif, and the new picture then
    // takes its slot: four entries become one.
    CommitDocumentArchive(second, m_docCache.get(), &m_imgCache);
    EXPECT_EQ(m_imgCache.GetCount(), 1);  // its one picture replaced 4.gif in slot 0
    EXPECT_EQ(m_imgCache.Lookup("http://h/dir/b.gif", nullptr), 0);
    // An ordinary Add for the same URL removes the archive mark, so the page is written to the
    // file from now on.
    m_docCache->Add("http://h/dir/seite.html", 0, 0, "neu", "", "neu", 3);
    EXPECT_FALSE(m_docCache->IsArchiveEntry("http://h/dir/seite.html"));
    EXPECT_NE(DocFile(*m_docCache).find("seite.html"), std::string::npos);
    m_imgCache.Add("http://h/dir/a.gif", OnePixel(0x50));
    EXPECT_EQ(ImgFileUrls(m_imgCache), std::vector<std::string>{"http://h/dir/a.gif"});
}

TEST_F(DocumentArchiveTest, SavingAnArchivesPageKeepsItsEntryForThisRun) {
    const Bytes bytes = Fixture({});
    CArchiveContents contents;
    ASSERT_EQ(Read(bytes, bytes.size(), *m_docCache, &contents), ArchiveReadResult::kRead);
    CommitDocumentArchive(contents, m_docCache.get(), &m_imgCache);
    CQorImgList list(nullptr);
    // Saving normally stores the page as an ordinary entry. Here the cache already holds it from
    // an archive, and the mark has to survive the save, or the page would stay for later runs.
    EXPECT_EQ(Write(m_docCache.get(), list, &m_imgCache), bytes);
    EXPECT_TRUE(m_docCache->IsArchiveEntry("http://h/dir/seite.html"));
}

TEST_F(DocumentArchiveTest, TagsDecideWhatIsAnArchive) {
    struct Case {
        const char* name;
        std::size_t offset;
        char byte;
        ArchiveReadResult want;
    };
    // The offsets follow Fixture: 16 bytes of magic, 4 of the Doc tag, the URL's length byte and
    // 23 characters, 8 of scroll position, the title, the header, then the page with its length.
    // Two more reach the third letter of "Images", where a capital A shows that case matters.
    const Case cases[] = {
        {"magic", 3, 'x', ArchiveReadResult::kNotArchive},
        {"magic's last byte", 15, 1, ArchiveReadResult::kNotArchive},
        {"Doc tag", 17, 'O', ArchiveReadResult::kNotArchive},
        {"Doc tag's zero", 19, ' ', ArchiveReadResult::kNotArchive},
        {"Images tag", 20 + 1 + 23 + 8 + 1 + 6 + 1 + kHeader.size() + 4 + kPage.size() + 2, 'A',
         ArchiveReadResult::kNotArchive},
    };
    const Bytes good = Fixture({0x10});
    for (const Case& c : cases) {
        // Each case starts from a good copy, so one wrong byte alone decides the result.
        Bytes bytes = good;
        ASSERT_LT(c.offset, bytes.size()) << c.name;
        bytes[c.offset] = static_cast<std::uint8_t>(c.byte);
        EXPECT_EQ(Read(bytes, bytes.size(), *m_docCache, nullptr), c.want) << c.name;
    }
    EXPECT_EQ(Read(good, good.size(), *m_docCache, nullptr), ArchiveReadResult::kRead);
}

TEST_F(DocumentArchiveTest, OnlyUrlsTheProgramLoadsAreAccepted) {
    const std::pair<const char*, bool> urls[] = {
        {"http://h/a.html", true},
        {"HTTP://h/a.html", true},
        {"ftp://h/a", true},
        {"gopher://h/1", true},
        {"file:///tmp/a.htm", true},
        {"https://h/a", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b", false},
        {"about:blank", false},
        {"", false},
        {"a.html", false},
        {"ht tp://h/", false},
        {"http://h/a.html#teil", true},
        // Its key would still hold a fragment, which a load cuts off: it would miss the entry
        // and open the file.
        {"file:///etc/passwd#a#b", false},
    };
    for (const auto& [url, ok] : urls) {
        // The function judges a URL whose fragment is already cut off, so those with '#' are tried
        // through the reader, which does the cutting.
        if (std::string(url).find('#') == std::string::npos) {
            EXPECT_EQ(IsArchiveUrlAccepted(url), ok) << url;
        }
        // The smallest archive around the URL: no scroll, title or header, one byte of page and no
        // pictures, so that the URL decides the outcome.
        Bytes b;
        Put(b, std::string("QorHtmlDoc V03\x04\x00", 16));
        Put(b, std::string("Doc\0", 4));
        PutStr(b, url);
        Put32(b, 0);
        Put32(b, 0);
        PutStr(b, "");
        PutStr(b, "");
        Put32(b, 1);
        Put(b, "x");
        Put(b, std::string("Images\0", 7));
        Put16(b, 0);
        // A refused URL counts as damage and not as a foreign file, since the tags before it
        // matched.
        EXPECT_EQ(Read(b, b.size(), *m_docCache, nullptr),
                  ok ? ArchiveReadResult::kRead : ArchiveReadResult::kDamaged)
            << url;
    }
}

TEST_F(DocumentArchiveTest, FileCutAtEveryOffsetIsNeverRead) {
    const Bytes bytes = Fixture({0x10, 0x20, 0x30});
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CArchiveContents contents;
        // A preset value shows that a failed read leaves the caller's contents alone, not merely
        // empty.
        contents.document.m_url = "unberührt";
        const ArchiveReadResult got = Read(bytes, cut, *m_docCache, &contents);
        // The first 20 bytes are the magic and the Doc tag. A shorter file cannot be recognised;
        // from there on it is a known archive that ends too early, even when the cut falls inside
        // the Images tag.
        EXPECT_EQ(got, cut < 20 ? ArchiveReadResult::kNotArchive : ArchiveReadResult::kDamaged)
            << "cut at " << cut;
        EXPECT_EQ(contents.document.m_url, "unberührt") << "cut at " << cut;
        EXPECT_TRUE(contents.images.empty()) << "cut at " << cut;
    }
}

TEST_F(DocumentArchiveTest, CacheWithoutSlotsTakesNoDocumentButThePicturesAreFound) {
    auto none = MakeDocCache(0);
    CQorImgCache noImages(0);
    const Bytes bytes = Fixture({0x10, 0x20});
    CArchiveContents contents;
    ASSERT_EQ(Read(bytes, bytes.size(), *none, &contents), ArchiveReadResult::kRead);
    // Committing does not fail when the document cache has no room: the page is dropped and the
    // pictures are still stored.
    CommitDocumentArchive(contents, none.get(), &noImages);
    EXPECT_EQ(none->GetSlotCount(), 0);
    EXPECT_FALSE(none->Contains("http://h/dir/seite.html"));
    // The image cache grows to the archive's count.
    EXPECT_EQ(noImages.GetCapacity(), 2);
    // b.gif is the second picture, so finding it shows that the cache really grew by more than one
    // slot.
    EXPECT_EQ(noImages.Lookup("http://h/dir/b.gif", nullptr), 1);
}

}  // namespace
