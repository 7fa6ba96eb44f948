// The multipart body builder: see multipart_body.h.
#include "view/multipart_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// The digits, capitals and small letters are 62 characters. The array also holds the closing NUL,
// so kBoundaryCharCount is kept by hand and not taken from sizeof.
constexpr char kBoundaryChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBoundaryCharCount = 62;
constexpr int kBoundaryLength = 10;
// Block slack beyond the capacity, as the first block has.
constexpr std::size_t kSlack = 10;
// A boundary that keeps occurring in the data is drawn at most this often.
constexpr int kMaxBoundaryDraws = 16;
// The leading CR LF belongs to the delimiter, not to the data before it, so a value or a file's
// bytes need no line end of their own.
constexpr char kDelimiter[] = "\r\n--";
constexpr char kFormData[] = "\r\nContent-disposition: form-data; name=\"";
constexpr char kHeaderEnd[] = "\"\r\n\r\n";

// An empty needle counts as absent. memmem finds an empty needle in any data, so every attempt
// would end as a boundary hit.
bool Contains(const char* data, std::size_t n, const std::string& needle) {
    return !needle.empty() && n >= needle.size() &&
           memmem(data, n, needle.data(), needle.size()) != nullptr;
}

// One attempt at the body with fixed boundaries. The outcome tells the caller to draw again.
enum class Attempt { kDone, kFailed, kBoundaryHit };

// Writes one attempt at the body into the caller's buffer. Errors go into the shared
// CMultipartResult, whose outer boundary must be set before Run. A clash is no error: it only
// comes back as kBoundaryHit, and the partly written bytes stay until the next Run or the caller
// clears them.
class CComposer {
public:
    CComposer(CBodyBuffer& buffer, CMultipartResult& result, const BoundarySource& boundaries)
        : m_buffer(buffer), m_result(result), m_boundaries(boundaries) {}

    Attempt Run(const std::vector<CMultipartItem>& items) {
        // Clear only sets the used size to 0, so an attempt after a hit reuses the block the
        // earlier one has grown.
        m_buffer.Clear();
        m_inner.clear();
        for (const CMultipartItem& item : items) {
            const Attempt a = item.isFiles ? AppendFileParts(item) : AppendText(item);
            if (a != Attempt::kDone) return a;
        }
        if (!Put("\r\n--") || !Put(m_result.boundary) || !Put("--\r\n")) return Attempt::kFailed;
        return Attempt::kDone;
    }

    // Inner boundaries drawn in this attempt; none of them may stand in the data either.
    const std::vector<std::string>& Inner() const { return m_inner; }

private:
    // Keeps the first error, so a later and more general one cannot replace it. It returns false
    // so that callers can report and leave in one statement.
    bool Fail(MultipartError e) {
        if (m_result.error == MultipartError::kNone) m_result.error = e;
        return false;
    }

    bool Room(std::uint64_t n) {
        // n is compared with the limit first, because kMaxMultipartBody - n would wrap for a
        // larger n. With 268435000 bytes used, a request for 456 still passes and one for 457 is
        // too large.
        if (n > kMaxMultipartBody || m_buffer.Size() > kMaxMultipartBody - n)
            return Fail(MultipartError::kTooLarge);
        if (!m_buffer.Grow(static_cast<std::size_t>(n))) return Fail(MultipartError::kNoMemory);
        return true;
    }

    bool Put(const char* bytes, std::size_t n) {
        if (!Room(n)) return false;
        std::memcpy(m_buffer.Tail(), bytes, n);
        m_buffer.Commit(n);
        return true;
    }
    bool Put(const std::string& s) { return Put(s.data(), s.size()); }
    bool Put(const char* s) { return Put(s, std::strlen(s)); }

    // Data of the page or the user: a boundary in it would end its part early.
    bool Clashes(const char* data, std::size_t n) const {
        if (Contains(data, n, m_result.boundary)) return true;
        for (const std::string& b : m_inner)
            if (Contains(data, n, b)) return true;
        return false;
    }
    bool Clashes(const std::string& s) const { return Clashes(s.data(), s.size()); }

    // The fixed pieces are 4, 40 and 5 bytes without their NULs. With a boundary of 10, a name of
    // 3 and a value of 5, Room is asked for 67 bytes.
    Attempt AppendText(const CMultipartItem& item) {
        if (Clashes(item.name) || Clashes(item.value)) return Attempt::kBoundaryHit;
        // Room keeps the limit; the part then fits without growing again.
        if (!Room(std::uint64_t{sizeof kDelimiter + sizeof kFormData + sizeof kHeaderEnd - 3} +
                  m_result.boundary.size() + item.name.size() + item.value.size()) ||
            !AppendPartHeader(m_buffer, item.name, item.value, m_result.boundary))
            return Attempt::kFailed;
        return Attempt::kDone;
    }

    Attempt AppendFileParts(const CMultipartItem& item) {
        const std::string inner = m_boundaries();
        // Listed before the checks below, so that the control's name, the file names and the file
        // contents are compared with this inner boundary as well as the outer one.
        m_inner.push_back(inner);
        if (Clashes(item.name)) return Attempt::kBoundaryHit;
        if (!Put(kDelimiter) || !Put(m_result.boundary) || !Put(kFormData) || !Put(item.name) ||
            !Put("\"\r\nContent-type: multipart/mixed; boundary=") || !Put(inner) || !Put("\r\n"))
            return Attempt::kFailed;
        for (const std::string& file : item.files) {
            const std::string quoted = QuoteFileName(file);
            if (Clashes(quoted)) return Attempt::kBoundaryHit;
            // Before the first file, the CR LF that opens this delimiter also makes the empty line
            // that ends the header of the enclosing part.
            if (!Put("\r\n--") || !Put(inner) ||
                !Put("\r\nContent-disposition: attachment; filename=\"") || !Put(quoted) ||
                !Put("\"\r\nContent-type: application/octet-stream\r\n"
                     "Content-transfer-encoding: binary\r\n\r\n"))
                return Attempt::kFailed;
            // An offset and not a pointer: AppendFile may grow the buffer, and realloc may then
            // move the block.
            const std::size_t start = m_buffer.Size();
            if (!AppendFile(file)) return Attempt::kFailed;
            if (Clashes(m_buffer.Data() + start, m_buffer.Size() - start))
                return Attempt::kBoundaryHit;
        }
        // No line end follows, since the next outer delimiter, or the closing one from Run, brings
        // its own CR LF.
        if (!Put("\r\n--") || !Put(inner) || !Put("--")) return Attempt::kFailed;
        return Attempt::kDone;
    }

    // The whole file, read straight into the body: no copy of it is held anywhere else.
    bool AppendFile(const std::string& file) {
        // Non-blocking, so that a FIFO cannot stop the program before it is refused below.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            m_result.failedFile = file;
            return Fail(MultipartError::kFileUnreadable);
        }
        struct stat st {};
        // Asks the open descriptor, not the path, so the file that was checked is the one that is
        // read. Directories, FIFOs and devices are refused.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Reserves the whole size at once, so the loop can read straight into Tail without
        // growing, and a file over the limit is refused before any of it is read.
        if (ok) ok = Room(static_cast<std::uint64_t>(st.st_size));
        std::uint64_t left = ok ? static_cast<std::uint64_t>(st.st_size) : 0;
        while (ok && left > 0) {
            // A read may deliver less than was asked for, so the loop goes on until left is 0.
            // Bytes added to the file after fstat are not taken.
            const ssize_t got = ::read(fd, m_buffer.Tail(), static_cast<std::size_t>(left));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;  // the file shrank while it was read: what it holds is sent
            m_buffer.Commit(static_cast<std::size_t>(got));
            left -= static_cast<std::uint64_t>(got);
        }
        ::close(fd);
        // When Room has already reported kTooLarge or kNoMemory, that error stands and no file is
        // named.
        if (!ok && m_result.error == MultipartError::kNone) {
            m_result.failedFile = file;
            Fail(MultipartError::kFileUnreadable);
        }
        return ok;
    }

    CBodyBuffer& m_buffer;
    CMultipartResult& m_result;
    const BoundarySource& m_boundaries;
    std::vector<std::string> m_inner;
};

}  // namespace

CBodyBuffer::~CBodyBuffer() {
    std::free(m_data);
}

bool CBodyBuffer::Init() {
    std::free(m_data);
    // Both sizes are zeroed before the allocation, so a failure leaves an empty buffer with a null
    // block, not a freed one.
    m_used = 0;
    m_capacity = 0;
    m_data = static_cast<char*>(std::calloc(kInitialCapacity + kSlack, 1));
    if (!m_data) return false;
    m_capacity = kInitialCapacity;
    return true;
}

bool CBodyBuffer::Grow(std::size_t n) {
    // The comparison is strict, so one byte of the capacity stays free. A null block goes on to
    // realloc, which then allocates a new one.
    if (m_data && m_used + n < m_capacity) return true;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() - kSlack;
    if (n > kMax - 1 - m_capacity) return false;
    // At least the room asked for, and half again the capacity: growing by the request alone
    // would copy the whole body for every small part after a large file.
    std::size_t capacity = m_capacity + n + 1;
    // From a capacity of 32727, a request for 1000 gives 33728, which is raised to 32727 + 16363 =
    // 49090. A request for 100000 gives 132728 and stays so.
    const std::size_t half = m_capacity / 2;
    if (capacity < m_capacity + half && half <= kMax - m_capacity) capacity = m_capacity + half;
    // realloc moves large blocks by remapping their pages, without a second copy in memory.
    char* block = static_cast<char*>(std::realloc(m_data, capacity + kSlack));
    // A failed realloc leaves the old block valid. m_data is replaced only after this test, so the
    // bytes so far are neither lost nor leaked.
    if (!block) return false;
    m_data = block;
    m_capacity = capacity;
    return true;
}

bool CBodyBuffer::Append(const char* bytes, std::size_t n) {
    if (!Grow(n)) return false;
    if (n) std::memcpy(m_data + m_used, bytes, n);
    m_used += n;
    return true;
}

// Goes before the first draw, not between draws: seeding again within the same second restarts the
// same sequence, and a redraw would yield the boundary that has just clashed.
void SeedBoundaries() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

std::string MakeBoundary() {
    std::string b;
    for (int i = 0; i < kBoundaryLength; ++i) {
        // Dividing by RAND_MAX + 1 keeps the value below 1, so the index stays within 0 to 61. The
        // sum is made in double because it could overflow an int. A value of 0.5 gives index 31,
        // the letter V.
        const double scaled =
            static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0);
        b += kBoundaryChars[static_cast<int>(scaled * kBoundaryCharCount)];
    }
    return b;
}

std::string QuoteFileName(const std::string& path) {
    std::string out;
    out.reserve(path.size() + 8);
    // A single pass over the input, so a backslash put before a quote is not doubled in turn:
    // a"b\c becomes a\"b\\c.
    for (const char c : path) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The pieces are appended one by one, so after a false return the earlier ones are still in the
// buffer.
bool AppendPartHeader(CBodyBuffer& buffer, const std::string& name, const std::string& value,
                      const std::string& boundary) {
    return buffer.Append(kDelimiter, sizeof kDelimiter - 1) && buffer.Append(boundary) &&
           buffer.Append(kFormData, sizeof kFormData - 1) && buffer.Append(name) &&
           buffer.Append(kHeaderEnd, sizeof kHeaderEnd - 1) && buffer.Append(value);
}

CMultipartResult ComposeMultipartBody(const std::vector<CMultipartItem>& items,
                                      const BoundarySource& boundaries, CBodyBuffer& buffer) {
    CMultipartResult result;
    if (!buffer.Data() && !buffer.Init()) {
        result.error = MultipartError::kNoMemory;
        return result;
    }
    // Each round draws a new outer boundary and rebuilds everything, reading the files again,
    // because the old boundary already stands in the parts written so far.
    for (int draw = 0; draw < kMaxBoundaryDraws; ++draw) {
        result.error = MultipartError::kNone;
        result.failedFile.clear();
        result.boundary = boundaries();
        CComposer composer(buffer, result, boundaries);
        const Attempt a = composer.Run(items);
        if (a == Attempt::kDone) return result;
        // A file, size or memory error would come back with any boundary, so it ends the loop at
        // once.
        if (a == Attempt::kFailed) {
            buffer.Clear();
            return result;
        }
    }
    buffer.Clear();
    result.error = MultipartError::kNoBoundary;
    return result;
}
