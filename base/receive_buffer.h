// The loader's receive buffer, shared with the threads that read it while it fills (the parser
// and the image decoders). Bytes below Size() never change once published; growing a shared
// buffer makes a new, larger one (geometrically, so large downloads stay linear) and readers keep
// the old one alive through their reference until they are handed the new one.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

class CReceiveBuffer {
public:
    // Blocks from this size on are mapped pages of their own: they grow without a copy (the
    // kernel moves the pages) and go back to the system when freed.
    static constexpr std::size_t kMapThreshold = std::size_t{256} << 10;

    // capacity bytes of data plus ten spare bytes; the byte behind the published data is always
    // zero, so text is terminated. The rest is not cleared: zero-filling a large buffer that is
    // about to be overwritten costs a full extra pass over its memory. Throws std::bad_alloc.
    explicit CReceiveBuffer(std::size_t capacity) : m_capacity(capacity) {
        if (!Allocate(capacity + kSpare)) throw std::bad_alloc();
        std::memset(m_data, 0, capacity < kSpare ? capacity + kSpare : kSpare);
    }
    ~CReceiveBuffer() { Release(); }
    CReceiveBuffer(const CReceiveBuffer&) = delete;
    CReceiveBuffer& operator=(const CReceiveBuffer&) = delete;

    const char* Data() const { return m_data; }
    std::size_t Capacity() const { return m_capacity; }
    // The published length: readers may read [0, Size()).
    std::size_t Size() const { return m_size.load(std::memory_order_acquire); }

    // Writer side: room behind the published bytes, then Publish.
    char* WritableTail() { return m_data + m_size.load(std::memory_order_relaxed); }
    std::size_t Room() const { return m_capacity - m_size.load(std::memory_order_relaxed); }
    void Publish(std::size_t added) {
        const std::size_t size = m_size.load(std::memory_order_relaxed) + added;
        m_data[size] = 0;
        m_size.store(size, std::memory_order_release);
    }
    // Writer side, for the header removal before any reader sees the data.
    void SetSizeUnpublished(std::size_t size) {
        m_data[size] = 0;
        m_size.store(size, std::memory_order_release);
    }
    char* MutableData() { return m_data; }

    // Writer side, only while nobody else holds the buffer (its address may change): makes room
    // for capacity bytes keeping the published ones. A mapped block is moved by the kernel, so a
    // large body is neither copied nor faulted in again as it grows. False when memory ran out;
    // the buffer is unchanged then.
    bool GrowExclusive(std::size_t capacity) {
        if (capacity <= m_capacity) return true;
        const std::size_t want = capacity + kSpare;
        if (m_mapped) {
            const std::size_t length = MapLength(want);
            if (length > m_mappedLength) {
                void* p = ::mremap(m_data, m_mappedLength, length, MREMAP_MAYMOVE);
                if (p == MAP_FAILED) return false;
                m_data = static_cast<char*>(p);
                m_mappedLength = length;
            }
            m_capacity = capacity;
            return true;
        }
        // A small heap block: a new block of the right kind, and the few bytes copied.
        const std::size_t keep = m_size.load(std::memory_order_relaxed) + 1;
        char* oldData = m_data;
        const bool oldMapped = m_mapped;
        const std::size_t oldLength = m_mappedLength;
        if (!Allocate(want)) {
            m_data = oldData;
            m_mapped = oldMapped;
            m_mappedLength = oldLength;
            return false;
        }
        std::memcpy(m_data, oldData, keep);
        Free(oldData, oldMapped, oldLength);
        m_capacity = capacity;
        return true;
    }

private:
    static constexpr std::size_t kSpare = 10;

    static std::size_t MapLength(std::size_t bytes) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }

    bool Allocate(std::size_t bytes) {
        if (bytes < kMapThreshold) {
            m_data = static_cast<char*>(std::malloc(bytes));
            m_mapped = false;
            m_mappedLength = 0;
            return m_data != nullptr;
        }
        std::size_t length = MapLength(bytes);
        void* p = TakeSpare(length);
        if (!p) {
            p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                m_data = nullptr;
                return false;
            }
        }
        m_data = static_cast<char*>(p);
        m_mapped = true;
        m_mappedLength = length;
        return true;
    }

    // The one large block kept after its buffer went. A fresh block costs the kernel a zero-fill
    // of every page before the body is written into it, and a page faulted in once is cheap to
    // write again: loads follow each other, so the next large load takes it. Kept lazily freed,
    // the kernel may still take its pages back when memory runs short.
    static constexpr std::size_t kSpareMax = std::size_t{256} << 20;
    struct SpareBlock {
        std::mutex mutex;
        void* data = nullptr;
        std::size_t length = 0;
    };
    static SpareBlock& Spare() {
        static SpareBlock* spare = new SpareBlock;  // never destroyed: buffers may outlive exit
        return *spare;
    }
    // The spare block made length bytes long (in place or moved by the kernel), or null. length
    // becomes the block's length, which may be more than asked for.
    static void* TakeSpare(std::size_t& length) {
        SpareBlock& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        if (!spare.data) return nullptr;
        void* p = spare.data;
        if (spare.length < length) {
            p = ::mremap(p, spare.length, length, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) return nullptr;  // the spare stays for a smaller load
        } else {
            length = spare.length;
        }
        spare.data = nullptr;
        spare.length = 0;
        return p;
    }
    static void Free(char* data, bool mapped, std::size_t length) {
        if (!data) return;
        if (!mapped) {
            std::free(data);
            return;
        }
        if (length <= kSpareMax) {
            SpareBlock& spare = Spare();
            std::lock_guard<std::mutex> lock(spare.mutex);
            if (spare.length < length) {
                // The larger block stays: it serves every load the smaller one would.
                if (spare.data) ::munmap(spare.data, spare.length);
#ifdef MADV_FREE
                ::madvise(data, length, MADV_FREE);
#endif
                spare.data = data;
                spare.length = length;
                return;
            }
        }
        ::munmap(data, length);
    }
    void Release() {
        Free(m_data, m_mapped, m_mappedLength);
        m_data = nullptr;
    }

    char* m_data = nullptr;
    std::size_t m_capacity;
    bool m_mapped = false;
    std::size_t m_mappedLength = 0;  // the mapping's length when mapped
    std::atomic<std::size_t> m_size{0};
};

using ReceiveBufferPtr = std::shared_ptr<CReceiveBuffer>;
