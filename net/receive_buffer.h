// The loader's receive buffer, shared with the threads that read it while it fills (the parser
// and the image decoders). Bytes below Size() never change once published; growing makes a new,
// larger buffer (geometrically, so large downloads stay linear) and readers keep the old one
// alive through their reference until they are handed the new one.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

class CReceiveBuffer {
public:
    // capacity bytes of data plus ten spare bytes; the byte behind the published data is always
    // zero, so text is terminated. The rest is not cleared: zero-filling a large buffer that is
    // about to be overwritten costs a full extra pass over its memory.
    explicit CReceiveBuffer(std::size_t capacity)
        : m_data(new char[capacity + 10]), m_capacity(capacity) {
        std::memset(m_data.get(), 0, capacity < 10 ? capacity + 10 : 10);
    }
    CReceiveBuffer(const CReceiveBuffer&) = delete;
    CReceiveBuffer& operator=(const CReceiveBuffer&) = delete;

    const char* Data() const { return m_data.get(); }
    std::size_t Capacity() const { return m_capacity; }
    // The published length: readers may read [0, Size()).
    std::size_t Size() const { return m_size.load(std::memory_order_acquire); }

    // Writer side: room behind the published bytes, then Publish.
    char* WritableTail() { return m_data.get() + m_size.load(std::memory_order_relaxed); }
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
    char* MutableData() { return m_data.get(); }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity;
    std::atomic<std::size_t> m_size{0};
};

using ReceiveBufferPtr = std::shared_ptr<CReceiveBuffer>;
