// The archive reader and writer of the program's own files (caches, document archives): integers
// little-endian; strings are bytes (Windows-1252) with a length prefix of 1 byte below 255, else
// 0xFF and 16 bits below 0xFFFE, else 0xFF 0xFFFF and 32 bits. A short read or an I/O error
// throws ArchiveError; a length read from a file is checked against what remains before anything
// is allocated.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ArchiveError : public std::runtime_error {
public:
    enum Cause { kEndOfFile, kBadFormat, kIoError };
    ArchiveError(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};

class ArchiveWriter {
public:
    // Writes to a file (created or truncated); throws ArchiveError when it cannot be opened.
    explicit ArchiveWriter(const std::string& path);
    // Writes into memory (see Buffer()).
    ArchiveWriter();
    // Writes to an open descriptor, which the writer takes over and closes.
    explicit ArchiveWriter(int fd);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteBytes(const void* data, std::size_t size);
    void WriteString(const std::string& s);
    // Flushes and closes the file; throws on a write error. Called by the destructor too
    // (which swallows the error).
    void Close();
    const std::vector<std::uint8_t>& Buffer() const { return m_buffer; }

private:
    void Put(const void* data, std::size_t size);
    std::FILE* m_file = nullptr;
    std::vector<std::uint8_t> m_buffer;
};

class ArchiveReader {
public:
    // Reads a file; throws ArchiveError when it cannot be opened.
    explicit ArchiveReader(const std::string& path);
    // Reads from memory (the bytes are not copied: they must outlive the reader).
    ArchiveReader(const void* data, std::size_t size);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    void ReadBytes(void* data, std::size_t size);
    // size bytes into a new vector, after checking that they remain.
    std::vector<std::uint8_t> ReadBlock(std::size_t size);
    std::string ReadString();

    std::uint64_t Remaining() const;
    std::uint64_t Position() const { return m_pos; }

private:
    void Need(std::uint64_t size) const;
    std::FILE* m_file = nullptr;
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
};

// Replaces the file at path by what write puts into the archive, by way of a new temporary file
// beside it (created exclusively, mode 0600) that is renamed over path once it is complete. When
// the temporary file cannot be made or written, or write throws, the temporary file is removed,
// path keeps what it held and the ArchiveError is passed on. A symbolic link at path is
// followed, so that the link stays.
void ReplaceArchiveFile(const std::string& path, const std::function<void(ArchiveWriter&)>& write);

}  // namespace platform
