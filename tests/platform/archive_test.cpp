// Tests of the archive reader and writer: the byte layout, the three string length forms at their
// boundaries, and the refusal of short or lying files.
#include "platform/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using platform::ArchiveError;
using platform::ArchiveReader;
using platform::ArchiveWriter;

// Taking int lets the tables mix values such as 0xFF with character literals without a cast on
// each; every value is cut to its low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Runs f and returns the cause of the ArchiveError it throws; an exception of another type passes
// through and fails the test. The value returned when nothing is thrown only satisfies the
// signature: ADD_FAILURE has already failed the test, even where kIoError is the expected cause.
template <typename F>
ArchiveError::Cause CauseOf(F&& f) {
    try {
        f();
    } catch (const ArchiveError& e) {
        return e.GetCause();
    }
    ADD_FAILURE() << "no ArchiveError thrown";
    return ArchiveError::kIoError;
}

class TempFile {
public:
    TempFile() {
        // mkstemp overwrites the six X in place, so it needs a writable string rather than a
        // literal. It also creates the file, so the path exists before a writer opens it.
        std::string t = "/tmp/qor_archive_test.XXXXXX";
        int fd = ::mkstemp(t.data());
        if (fd >= 0) ::close(fd);
        m_path = t;
    }
    ~TempFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(Archive, IntegersAreLittleEndian) {
    ArchiveWriter w;
    w.WriteU8(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    // In two's complement -2 is 0xFFFFFFFE, which gives the last four bytes FE FF FF FF.
    w.WriteI32(-2);
    EXPECT_EQ(w.Buffer(),
              Bytes({0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF}));
    ArchiveReader r(w.Buffer().data(), w.Buffer().size());
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_EQ(r.ReadU16(), 0x1234);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadI32(), -2);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(r.Position(), 11u);
}

// Lengths up to 254 take one byte. 0xFF announces a 16-bit length, used from 255 to 0xFFFD, and FF
// FF FF a 32-bit one. So 255 becomes FF, then 0x00FF as FF 00. 0xFFFE already needs the long form,
// because FF FE FF is refused as a bad format further down.
TEST(Archive, StringPrefixFormsAtTheirBoundaries) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    } cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {256, Bytes({0xFF, 0x00, 0x01})},
        {0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
        {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {0x10000, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        std::string s(c.length, '\0');
        // The pattern repeats only after 256 bytes, so a string read back from a shifted position
        // would not compare equal.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
        ArchiveWriter w;
        w.WriteString(s);
        w.WriteU8(0x5A);  // what follows the string must be found right after it
        const auto& b = w.Buffer();
        // This has to be an ASSERT: the comparison below would run past the end of a buffer
        // shorter than the prefix.
        ASSERT_EQ(b.size(), c.prefix.size() + c.length + 1) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin())) << c.length;
        ArchiveReader r(b.data(), b.size());
        EXPECT_EQ(r.ReadString(), s) << c.length;
        EXPECT_EQ(r.ReadU8(), 0x5A) << c.length;
    }
}

TEST(Archive, ReadsTheLongFormsEvenWhenAShorterOneWouldDo) {
    // Other writers may use a wider prefix than needed; the length is what counts.
    const auto b = Bytes({0xFF, 0x02, 0x00, 'h', 'i', 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'x'});
    ArchiveReader r(b.data(), b.size());
    EXPECT_EQ(r.ReadString(), "hi");
    EXPECT_EQ(r.ReadString(), "x");
}

// The source holds three bytes, so a read of four fails at once, while the second u16 fails with
// one byte left. The comma operator fixes the order of the paired reads.
TEST(Archive, ShortReadsThrowEndOfFile) {
    const auto b = Bytes({1, 2, 3});
    struct Case {
        const char* what;
        std::function<void(ArchiveReader&)> read;
    } cases[] = {
        {"u32", [](ArchiveReader& r) { r.ReadU32(); }},
        {"u16 after u16", [](ArchiveReader& r) { r.ReadU16(), r.ReadU16(); }},
        {"bytes",
         [](ArchiveReader& r) {
             char x[4];
             r.ReadBytes(x, 4);
         }},
        {"block", [](ArchiveReader& r) { r.ReadBlock(4); }},
        // length 1 and its byte fit; then the length 3 finds nothing left
        {"string", [](ArchiveReader& r) { r.ReadString(), r.ReadString(); }},
    };
    for (const Case& c : cases) {
        ArchiveReader r(b.data(), b.size());
        EXPECT_EQ(CauseOf([&] { c.read(r); }), ArchiveError::kEndOfFile) << c.what;
    }
    // A null pointer with size zero is a valid empty source: reading a byte from it throws,
    // reading a block of zero bytes does not.
    ArchiveReader empty(nullptr, 0);
    EXPECT_EQ(CauseOf([&] { empty.ReadU8(); }), ArchiveError::kEndOfFile);
    EXPECT_NO_THROW(empty.ReadBlock(0));
}

// The first two cases claim 0xFFFFFFFF and 0xFFFD bytes but hold one and two. The next two break
// off inside the length itself. The last starts with FF FE FF, which is a format error and not the
// length 0xFFFE.
TEST(Archive, LyingLengthsThrowBeforeAllocating) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        ArchiveError::Cause cause;
    } cases[] = {
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), ArchiveError::kEndOfFile},
        {Bytes({0xFF, 0xFD, 0xFF, 'a', 'b'}), ArchiveError::kEndOfFile},
        {Bytes({0xFF, 0xFF}), ArchiveError::kEndOfFile},
        {Bytes({0xFF, 0xFF, 0xFF, 0x00}), ArchiveError::kEndOfFile},
        {Bytes({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0}), ArchiveError::kBadFormat},
    };
    for (const Case& c : cases) {
        ArchiveReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(CauseOf([&] { r.ReadString(); }), c.cause);
    }
    const auto tiny = Bytes({1, 2});
    ArchiveReader r(tiny.data(), tiny.size());
    EXPECT_EQ(CauseOf([&] { r.ReadBlock(SIZE_MAX); }), ArchiveError::kEndOfFile);
    EXPECT_EQ(r.Position(), 0u);  // a refused read consumes nothing
}

TEST(Archive, FileRoundTripAndFileSize) {
    TempFile f;
    {
        ArchiveWriter w(f.Path());
        // The text has 14 characters and \x04 is the 15th; the 16th byte written is the literal's
        // own terminating zero.
        w.WriteBytes("QorDocCacheV01\x04", 16);
        w.WriteU32(10);
        w.WriteString(std::string(300, 'u'));
        w.WriteString("");
        w.Close();
        w.Close();  // a second close does nothing
    }
    struct stat st;
    ASSERT_EQ(::stat(f.Path().c_str(), &st), 0);
    // mkstemp creates the file with mode 0600, so this checks that writing through the archive
    // leaves it readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ArchiveReader r(f.Path());
    // Magic, u32, the three-byte prefix of the 300-character string, its bytes, and the single
    // zero byte of the empty string: 324 in all.
    EXPECT_EQ(r.Remaining(), 16u + 4 + 3 + 300 + 1);
    char magic[16];
    r.ReadBytes(magic, 16);
    EXPECT_EQ(std::string(magic, 16), std::string("QorDocCacheV01\x04\0", 16));
    EXPECT_EQ(r.ReadU32(), 10u);
    EXPECT_EQ(r.ReadString(), std::string(300, 'u'));
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(CauseOf([&] { r.ReadU8(); }), ArchiveError::kEndOfFile);
}

TEST(Archive, HugeLengthInATinyFileThrows) {
    TempFile f;
    // The temporary stream is destroyed at the end of the statement, which flushes the file before
    // the reader opens it. The literal is split because "abc" would otherwise be taken as more hex
    // digits of the last \xFF.
    std::ofstream(f.Path(), std::ios::binary)
        .write(
            "\xFF\xFF\xFF\xF0\xFF\xFF\xFF"
            "abc",
            10);
    ArchiveReader r(f.Path());
    EXPECT_EQ(CauseOf([&] { r.ReadString(); }), ArchiveError::kEndOfFile);
    ArchiveReader r2(f.Path());
    EXPECT_EQ(CauseOf([&] { r2.ReadBlock(1u << 30); }), ArchiveError::kEndOfFile);
}

TEST(Archive, OpenFailuresThrowIoError) {
    EXPECT_EQ(CauseOf([] { ArchiveReader r("/nonexistent-dir-for-qornet-tests/a.qor"); }),
              ArchiveError::kIoError);
    // Linux lets a directory be opened for reading and fails only when it is read, so a successful
    // open alone proves nothing here.
    EXPECT_EQ(CauseOf([] { ArchiveReader r("/tmp"); }), ArchiveError::kIoError);
    EXPECT_EQ(CauseOf([] { ArchiveWriter w("/nonexistent-dir-for-qornet-tests/a.qor"); }),
              ArchiveError::kIoError);
}

// /dev/full opens normally but fails each write with "no space left". The 400000 bytes may overrun
// a buffer before Close, so the loop and Close share one lambda and the error may come from
// either.
TEST(Archive, WriteErrorsSurfaceAtClose) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ArchiveWriter w("/dev/full");
    EXPECT_EQ(CauseOf([&] {
                  for (int i = 0; i < 100000; ++i) w.WriteU32(static_cast<std::uint32_t>(i));
                  w.Close();
              }),
              ArchiveError::kIoError);
}

}  // namespace
