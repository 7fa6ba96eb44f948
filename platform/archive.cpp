// The archive reader and writer: the byte layout of the program's cache and document files, with
// every read checked against what the file still holds.
#include "platform/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Takes the reason from errno, so it has to run before another call can overwrite the value left
// by the failure.
std::string Describe(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

ArchiveWriter::ArchiveWriter(const std::string& path) {
    // The caches hold the pages a user has seen: the files are the user's alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ArchiveError(ArchiveError::kIoError, Describe("cannot create", path));
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        throw ArchiveError(ArchiveError::kIoError, Describe("cannot create", path));
    }
}

// With m_file left null, Put collects the bytes in m_buffer and Close has nothing to do.
ArchiveWriter::ArchiveWriter() = default;

// The descriptor belongs to the writer from the call on: it is closed even when fdopen fails, so
// the caller must not close it again.
ArchiveWriter::ArchiveWriter(int fd) {
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        throw ArchiveError(ArchiveError::kIoError, Describe("cannot write", "descriptor"));
    }
}

ArchiveWriter::~ArchiveWriter() {
    try {
        Close();
    } catch (const ArchiveError&) {
        // A destructor cannot report; callers that care call Close() themselves.
    }
}

// Every write ends here, and m_file alone decides between the stream and the memory buffer.
void ArchiveWriter::Put(const void* data, std::size_t size) {
    if (size == 0) return;
    if (m_file) {
        // The stream buffers, so a full disk may show up only when Close flushes.
        if (std::fwrite(data, 1, size, m_file) != size)
            throw ArchiveError(ArchiveError::kIoError, "write error");
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
}

void ArchiveWriter::WriteU8(std::uint8_t v) {
    Put(&v, 1);
}

void ArchiveWriter::WriteU16(std::uint16_t v) {
    // Shifting fixes the byte order whatever the host's own is: 0x1234 is stored as 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Put(b, 2);
}

void ArchiveWriter::WriteU32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    Put(b, 4);
}

void ArchiveWriter::WriteBytes(const void* data, std::size_t size) {
    Put(data, size);
}

// The prefix grows with the length: 254 bytes give FE, 255 give FF FF 00, and 65534 give FF FF FF
// FE FF 00 00. The 16-bit form stops short of 0xFFFE because ReadString takes that value for the
// mark of a wide string.
void ArchiveWriter::WriteString(const std::string& s) {
    const std::size_t n = s.size();
    if (n < 0xFF) {
        WriteU8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        WriteU8(0xFF);
        WriteU16(static_cast<std::uint16_t>(n));
    } else {
        // Checked before the first prefix byte goes out, so a refused string leaves nothing in the
        // archive.
        if (n > 0xFFFFFFFFu) throw ArchiveError(ArchiveError::kBadFormat, "string too long");
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<std::uint32_t>(n));
    }
    Put(s.data(), n);
}

void ArchiveWriter::Close() {
    if (!m_file) return;
    std::FILE* f = m_file;
    // Cleared before anything can throw, so that a second Close, such as the destructor's, does
    // not close the stream twice.
    m_file = nullptr;
    const bool flushed = std::fflush(f) == 0;
    // Runs even after a failed flush, because the stream must be released either way.
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed) throw ArchiveError(ArchiveError::kIoError, "write error on close");
}

void ReplaceArchiveFile(const std::string& path, const std::function<void(ArchiveWriter&)>& write) {
    std::string target = path;
    // For a path that does not exist yet realpath returns null, and the path is used as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // A half-written file must never take the place of a complete one: the old file stays until
    // the new one is whole.
    std::string tmp = target + ".XXXXXX";
    // mkstemp writes the chosen name into tmp. Being in the target's directory keeps the later
    // rename within one file system.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw ArchiveError(ArchiveError::kIoError, Describe("cannot create", tmp));
    try {
        // No writer owns the descriptor yet, so a failure here has to close it by hand.
        if (::fchmod(fd, 0600) != 0) {
            ::close(fd);
            throw ArchiveError(ArchiveError::kIoError, Describe("cannot protect", tmp));
        }
        ArchiveWriter out(fd);
        write(out);
        // Closed explicitly because the destructor would swallow a write error, and the rename
        // would then install an incomplete file.
        out.Close();
        if (::rename(tmp.c_str(), target.c_str()) != 0)
            throw ArchiveError(ArchiveError::kIoError, Describe("cannot replace", target));
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
}

ArchiveReader::ArchiveReader(const std::string& path) {
    m_file = std::fopen(path.c_str(), "rbe");
    if (!m_file) throw ArchiveError(ArchiveError::kIoError, Describe("cannot open", path));
    struct stat st;
    // Only a regular file has a size that can serve as the limit for all later reads.
    if (::fstat(::fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The destructor does not run when a constructor throws, so the stream is closed here.
        std::fclose(m_file);
        m_file = nullptr;
        throw ArchiveError(ArchiveError::kIoError, "not a regular file \"" + path + "\"");
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
}

ArchiveReader::ArchiveReader(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}

ArchiveReader::~ArchiveReader() {
    if (m_file) std::fclose(m_file);
}

std::uint64_t ArchiveReader::Remaining() const {
    return m_pos < m_size ? m_size - m_pos : 0;
}

void ArchiveReader::Need(std::uint64_t size) const {
    // Comparing with the remainder, not adding to m_pos, keeps a huge size from overflowing the
    // sum.
    if (size > Remaining()) throw ArchiveError(ArchiveError::kEndOfFile, "unexpected end of file");
}

void ArchiveReader::ReadBytes(void* data, std::size_t size) {
    Need(size);
    if (size == 0) return;
    if (m_file) {
        // The file may have shrunk since it was opened: a short read is still the end of it.
        if (std::fread(data, 1, size, m_file) != size) {
            if (std::ferror(m_file)) throw ArchiveError(ArchiveError::kIoError, "read error");
            throw ArchiveError(ArchiveError::kEndOfFile, "unexpected end of file");
        }
    } else {
        std::memcpy(data, m_data + m_pos, size);
    }
    // Reached only after a complete read, so m_pos never passes m_size.
    m_pos += size;
}

std::uint8_t ArchiveReader::ReadU8() {
    std::uint8_t b;
    ReadBytes(&b, 1);
    return b;
}

std::uint16_t ArchiveReader::ReadU16() {
    std::uint8_t b[2];
    ReadBytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ArchiveReader::ReadU32() {
    std::uint8_t b[4];
    ReadBytes(b, 4);
    // Each byte is widened before the shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::vector<std::uint8_t> ArchiveReader::ReadBlock(std::size_t size) {
    Need(size);
    std::vector<std::uint8_t> out(size);
    ReadBytes(out.data(), size);
    return out;
}

// Undoes WriteString: the prefix FF 2C 01 announces 300 bytes.
std::string ArchiveReader::ReadString() {
    std::uint32_t n = ReadU8();
    if (n == 0xFF) {
        n = ReadU16();
        if (n == 0xFFFE) {
            // The class library's mark of a wide-character string: never written by this program.
            throw ArchiveError(ArchiveError::kBadFormat, "wide string in archive");
        }
        if (n == 0xFFFF) n = ReadU32();
    }
    // Without this check a damaged prefix could ask for almost 4 GiB of memory.
    Need(n);
    std::string s(n, '\0');
    ReadBytes(s.data(), n);
    return s;
}

}  // namespace platform
