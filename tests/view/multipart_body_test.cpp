// The multipart body builder, byte for byte with boundaries the test chooses.
#include "view/multipart_body.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "../support/fixed_boundaries.h"
#include "../support/test_dir.h"

namespace {

using testsupport::FixedBoundaries;

// Pointer and size are passed together, so NUL bytes in a body survive into the string and the
// comparisons cover them.
std::string BodyOf(const CBodyBuffer& buffer) {
    return std::string(buffer.Data(), buffer.Size());
}

// Binary mode and an explicit length put NUL and CR LF bytes on disk as given. The stream closes
// on return, so the builder then reads the full content.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Leaves isFiles at its default, and the builder then frames the item as a plain value.
CMultipartItem Text(const std::string& name, const std::string& value) {
    CMultipartItem item;
    item.name = name;
    item.value = value;
    return item;
}

CMultipartItem Files(const std::string& name, std::vector<std::string> files) {
    CMultipartItem item;
    item.name = name;
    item.files = std::move(files);
    item.isFiles = true;
    return item;
}

// Starts with the CR LF that ends the boundary line and stops inside the open quote, so each use
// appends the name, the closing quote and the rest of the header.
const std::string kPartHead = "\r\nContent-disposition: form-data; name=\"";

// The caller passes the file name already escaped; nothing is escaped here. The leading CR LF
// belongs to the delimiter, and the trailing blank line means the file's bytes can be appended
// directly.
std::string AttachmentHead(const std::string& inner, const std::string& quoted) {
    return "\r\n--" + inner + "\r\nContent-disposition: attachment; filename=\"" + quoted +
           "\"\r\nContent-type: application/octet-stream\r\n"
           "Content-transfer-encoding: binary\r\n\r\n";
}

TEST(MultipartBody, TextFieldsAreFramedExactly) {
    // One boundary is enough: without files there is no nested part, so no inner boundary is
    // drawn.
    FixedBoundaries b{{"AAAAAAAAAA"}};
    CBodyBuffer buffer;
    const CMultipartResult r =
        ComposeMultipartBody({Text("t", "abc"), Text("u", "x\r\ny")}, b.Source(), buffer);
    ASSERT_EQ(r.error, MultipartError::kNone);
    EXPECT_EQ(r.boundary, "AAAAAAAAAA");
    // The CR LF inside the second value passes through unchanged. The one before each boundary is
    // part of the delimiter, not of the value.
    EXPECT_EQ(BodyOf(buffer), "\r\n--AAAAAAAAAA" + kPartHead + "t\"\r\n\r\nabc" +
                                  "\r\n--AAAAAAAAAA" + kPartHead + "u\"\r\n\r\nx\r\ny" +
                                  "\r\n--AAAAAAAAAA--\r\n");
}

TEST(MultipartBody, FilesGoInOneNestedPartWithTheirPathsQuoted) {
    const auto dir = testsupport::MakeTestDir("multipart");
    // Linux allows both in a file name: the header must carry them escaped.
    const std::string first = (dir / "a\\b.txt").string();
    const std::string second = (dir / "say \"hi\".bin").string();
    WriteFile(first, "first file\n");
    // The length of 5 is needed: built from the literal alone, the string would stop at the
    // leading NUL and be empty.
    WriteFile(second, std::string("\0\x01\xff\r\n", 5));

    // Draw order matters: the outer boundary is taken first, then the one for the nested part.
    FixedBoundaries b{{"OUTEROUTER", "INNERINNER"}};
    CBodyBuffer buffer;
    const CMultipartResult r = ComposeMultipartBody(
        {Text("t", "v"), Files("up", {first, second}), Text("w", "z")}, b.Source(), buffer);
    ASSERT_EQ(r.error, MultipartError::kNone);
    // Both files share one inner boundary. The nested header ends with a single CR LF, and the CR
    // LF that opens the first inner delimiter completes the blank line. The closing inner
    // delimiter has no line end of its own; the next outer delimiter supplies it.
    const std::string expected =
        "\r\n--OUTEROUTER" + kPartHead + "t\"\r\n\r\nv" + "\r\n--OUTEROUTER" + kPartHead +
        "up\"\r\nContent-type: multipart/mixed; boundary=INNERINNER\r\n" +
        AttachmentHead("INNERINNER", (dir / "a\\\\b.txt").string()) + "first file\n" +
        AttachmentHead("INNERINNER", (dir / "say \\\"hi\\\".bin").string()) +
        std::string("\0\x01\xff\r\n", 5) + "\r\n--INNERINNER--" + "\r\n--OUTEROUTER" + kPartHead +
        "w\"\r\n\r\nz" + "\r\n--OUTEROUTER--\r\n";
    EXPECT_EQ(BodyOf(buffer), expected);
}

TEST(MultipartBody, LargeFileGrowsTheBufferAndArrivesWhole) {
    const auto dir = testsupport::MakeTestDir("multipart");
    std::string content(CBodyBuffer::kInitialCapacity * 3 + 17, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 makes the pattern drift, so a block copied
    // twice or to the wrong offset shows up. Byte 0 is 0, for example, while byte 256 is 1792 + 1,
    // which truncates to 1.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(dir / "big", content);

    FixedBoundaries b{{"OUTEROUTER", "INNERINNER"}};
    CBodyBuffer buffer;
    const CMultipartResult r =
        ComposeMultipartBody({Files("f", {(dir / "big").string()})}, b.Source(), buffer);
    ASSERT_EQ(r.error, MultipartError::kNone);
    const std::string body = BodyOf(buffer);
    const std::string head = "\r\n--OUTEROUTER" + kPartHead +
                             "f\"\r\nContent-type: multipart/mixed; boundary=INNERINNER\r\n" +
                             AttachmentHead("INNERINNER", (dir / "big").string());
    ASSERT_GT(body.size(), CBodyBuffer::kInitialCapacity);
    EXPECT_EQ(body, head + content + "\r\n--INNERINNER--\r\n--OUTEROUTER--\r\n");
}

// Nothing of a body whose file cannot be had may be sent: the result names the file.
TEST(MultipartBody, UnreadableFilesAbortTheWholeBody) {
    const auto dir = testsupport::MakeTestDir("multipart");
    // The readable file is listed ahead of the failing one, so the failure comes after a good
    // field and a good file.
    WriteFile(dir / "ok", "fine");
    const std::string fifo = (dir / "fifo").string();
    // No writer ever opens this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"missing", (dir / "missing").string()},
        {"directory", dir.string()},
        {"fifo (opening it must not wait for a writer)", fifo},
    };
    for (const Case& c : cases) {
        FixedBoundaries b;
        CBodyBuffer buffer;
        const CMultipartResult r = ComposeMultipartBody(
            {Text("t", "v"), Files("f", {(dir / "ok").string(), c.file}), Text("u", "w")},
            b.Source(), buffer);
        EXPECT_EQ(r.error, MultipartError::kFileUnreadable) << c.what;
        // Must be the second path of the list, not the readable one before it.
        EXPECT_EQ(r.failedFile, c.file) << c.what;
        EXPECT_EQ(buffer.Size(), 0u) << c.what;
    }
}

TEST(MultipartBody, BodiesAbove256MiBAreRefusedUnread) {
    const auto dir = testsupport::MakeTestDir("multipart");
    const std::string sparse = (dir / "sparse").string();
    WriteFile(sparse, "");
    // A sparse file: the size is checked before anything is read or allocated.
    ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(kMaxMultipartBody)), 0);
    FixedBoundaries b;
    CBodyBuffer buffer;
    // The file alone is as long as the limit, so the headers and delimiters around it take the
    // body over.
    const CMultipartResult r = ComposeMultipartBody({Files("f", {sparse})}, b.Source(), buffer);
    EXPECT_EQ(r.error, MultipartError::kTooLarge);
    EXPECT_EQ(buffer.Size(), 0u);
    // Less than 1 MiB of capacity shows the buffer was not grown to hold the file.
    EXPECT_LT(buffer.Capacity(), std::size_t{1} << 20);
}

// A boundary found in the data is given up and the whole body built with new ones.
TEST(MultipartBody, BoundariesInTheDataAreDrawnAgain) {
    const auto dir = testsupport::MakeTestDir("multipart");
    // The boundary text sits in mid-line with no CR LF ahead of it, so a match anywhere in the
    // data counts, not only one that looks like a delimiter.
    WriteFile(dir / "f", "xx--INNER00000--xx");
    struct Case {
        const char* what;
        std::vector<CMultipartItem> items;
        std::deque<std::string> draws;
        std::string outer;
        // Each attempt draws a full set: one boundary for text only, so 2 after a retry, and two
        // with files, so 4, although only the inner one collided.
        int drawn;
    } cases[] = {
        {"outer in a value",
         {Text("t", "a\r\n--OUTER00000\r\n")},
         {"OUTER00000", "OUTER11111"},
         "OUTER11111",
         2},
        {"outer in a name",
         {Text("OUTER00000", "a")},
         {"OUTER00000", "OUTER11111"},
         "OUTER11111",
         2},
        {"inner in a file",
         {Files("f", {(dir / "f").string()})},
         {"OUTER00000", "INNER00000", "OUTER11111", "INNER11111"},
         "OUTER11111",
         4},
    };
    for (Case& c : cases) {
        FixedBoundaries b{c.draws};
        CBodyBuffer buffer;
        const CMultipartResult r = ComposeMultipartBody(c.items, b.Source(), buffer);
        ASSERT_EQ(r.error, MultipartError::kNone) << c.what;
        EXPECT_EQ(r.boundary, c.outer) << c.what;
        EXPECT_EQ(b.drawn, c.drawn) << c.what;
        const std::string body = BodyOf(buffer);
        // 14 characters are CR LF, two dashes and the ten of the boundary.
        EXPECT_EQ(body.substr(0, 14), "\r\n--" + c.outer) << c.what;
        const std::string end = "\r\n--" + c.outer + "--\r\n";
        EXPECT_EQ(body.substr(body.size() - end.size()), end) << c.what;
    }
    // A source that never gives a usable boundary ends the attempts.
    FixedBoundaries stuck;
    // Every draw collides with the value. Ending with fewer than 100 drawn shows that the builder
    // stops by its own limit, not because the queue ran out.
    stuck.queue.assign(100, "SAMESAME00");
    CBodyBuffer buffer;
    const CMultipartResult r =
        ComposeMultipartBody({Text("t", "SAMESAME00")}, stuck.Source(), buffer);
    EXPECT_EQ(r.error, MultipartError::kNoBoundary);
    EXPECT_LT(stuck.drawn, 100);
}

TEST(MultipartBody, BoundariesAreTenLettersOrDigitsAndReachTheWholeAlphabet) {
    // A fixed seed makes draws from std::rand the same on each run.
    std::srand(1);
    std::set<char> seen;
    for (int i = 0; i < 5000; ++i) {
        const std::string b = MakeBoundary();
        ASSERT_EQ(b.size(), 10u);
        for (char c : b) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << static_cast<int>(c);
            seen.insert(c);
        }
    }
    // 10 digits and 2 × 26 letters. 5000 boundaries give 50000 characters, roughly 800 for each
    // symbol if drawn evenly, so a missing one points to the alphabet and not to chance.
    EXPECT_EQ(seen.size(), 62u);
}

TEST(MultipartBody, QuoteFileNameEscapesWhatWouldEndTheHeader) {
    // In the third case two characters become four. Escaping the quote first would double its new
    // backslash as well, giving four backslashes and a bare quote that ends the file name early.
    // CR and LF become %0D and %0A, so a name cannot start a header line of its own.
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\tmp\\a.txt", "C:\\\\tmp\\\\a.txt"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"\\\"", "\\\\\\\""},  // backslashes first, so the quote's own backslash stays single
        {"a\r\nContent-type: text/html", "a%0D%0AContent-type: text/html"},
        {"/home/u/plain.bin", "/home/u/plain.bin"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteFileName(c.in), c.out) << c.in;
}

// Growing by what one append asks for would copy a large body again for every small part after
// it.
TEST(BodyBuffer, SmallAppendsAfterALargeOneDoNotRegrowEachTime) {
    CBodyBuffer buffer;
    ASSERT_TRUE(buffer.Init());
    EXPECT_EQ(buffer.Capacity(), CBodyBuffer::kInitialCapacity);
    const std::string large(4 << 20, 'x');
    ASSERT_TRUE(buffer.Append(large));
    int grows = 0;
    std::size_t capacity = buffer.Capacity();
    // 2000 appends of 100 bytes add 200000 in total, little next to the 4 MiB already held. A
    // changed capacity counts as one regrowth, and growing by exact need would give far more than
    // the one allowed.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(buffer.Append(std::string(100, 'y')));
        if (buffer.Capacity() != capacity) ++grows;
        capacity = buffer.Capacity();
        // Strictly greater: at least one spare byte remains after each append.
        ASSERT_GT(buffer.Capacity(), buffer.Size());
    }
    EXPECT_LE(grows, 1);
    EXPECT_EQ(buffer.Size(), large.size() + 200000);
    // The first small append must start right where the large one ended, also after a regrowth.
    EXPECT_EQ(std::string(buffer.Data() + large.size(), 3), "yyy");
}

}  // namespace
