// The MIME multipart body of a form sent as "multipart/form-data": one part per control, and for
// a file-input control a nested "multipart/mixed" part that carries its files. The builder works
// on a plain list of items, so that it knows nothing of controls and can be fed by tests and
// benches directly; boundaries come from a source the caller chooses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A growing byte block. Sizes are 64-bit throughout: a body of several gigabytes must not wrap.
class CBodyBuffer {
public:
    // The first block's capacity: room for a form of text fields without any growth.
    static constexpr std::size_t kInitialCapacity = 32727;

    CBodyBuffer() = default;
    ~CBodyBuffer();
    CBodyBuffer(const CBodyBuffer&) = delete;
    CBodyBuffer& operator=(const CBodyBuffer&) = delete;

    // Takes the first block; false when memory ran out.
    bool Init();
    // Room for n more bytes; false when memory ran out (the buffer is unchanged then).
    bool Grow(std::size_t n);
    // Grow and copy; false when memory ran out.
    bool Append(const char* bytes, std::size_t n);
    bool Append(const std::string& text) { return Append(text.data(), text.size()); }
    // The free room after the used bytes, which a reader may fill before Commit.
    char* Tail() { return m_data + m_used; }
    void Commit(std::size_t n) { m_used += n; }
    void Clear() { m_used = 0; }

    const char* Data() const { return m_data; }
    std::size_t Size() const { return m_used; }
    std::size_t Capacity() const { return m_capacity; }

private:
    char* m_data = nullptr;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

// One entry of a multipart body: a text part, or the files of a file-input control.
struct CMultipartItem {
    std::string name;
    std::string value;               // a text part's bytes
    std::vector<std::string> files;  // a file part's file names, in list order
    bool isFiles = false;
};

// Draws one boundary: ten characters from the letters and digits.
using BoundarySource = std::function<std::string()>;

enum class MultipartError {
    kNone,
    kFileUnreadable,  // a file could not be opened or read: nothing may be sent
    kTooLarge,        // the body would pass kMaxMultipartBody
    kNoMemory,
    kNoBoundary,  // every boundary drawn stood in the data
};

struct CMultipartResult {
    MultipartError error = MultipartError::kNone;
    std::string boundary;    // the outer boundary
    std::string failedFile;  // the file name as listed, for kFileUnreadable
};

// Bodies above this size are refused rather than sent.
constexpr std::uint64_t kMaxMultipartBody = std::uint64_t{256} << 20;

// The boundary alphabet and the C library's generator: each character is rand() scaled by
// RAND_MAX into the 62 characters (glibc's RAND_MAX is far above 32767).
std::string MakeBoundary();
// Seeds the C library's generator with the time; once per multipart submission.
void SeedBoundaries();

// Every backslash doubled, then every double quote preceded by a backslash; CR and LF become %0D
// and %0A so that a file name cannot end the part header it stands in.
std::string QuoteFileName(const std::string& path);

// "\r\n--B\r\nContent-disposition: form-data; name=\"N\"\r\n\r\nV", raw bytes.
bool AppendPartHeader(CBodyBuffer& buffer, const std::string& name, const std::string& value,
                      const std::string& boundary);

// Builds the whole body of the items into buffer (cleared first). A boundary that occurs in any
// text or file of the body is drawn again and the body built anew. On an error the buffer holds
// no usable body.
CMultipartResult ComposeMultipartBody(const std::vector<CMultipartItem>& items,
                                      const BoundarySource& boundaries, CBodyBuffer& buffer);
