// An array of plain values that holds its first N values in itself and only a longer one on the
// heap, growing by doubling: the small tables that a page has by the thousand (a row or two of a
// few cells) then allocate nothing for their columns, rows and places.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

template <class T, std::size_t N>
class CSmallArray {
    static_assert(std::is_trivially_copyable_v<T> && N > 0);

public:
    CSmallArray() = default;
    CSmallArray(const CSmallArray&) = delete;
    CSmallArray& operator=(const CSmallArray&) = delete;
    ~CSmallArray() { ::operator delete(m_heap); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    T* data() { return m_heap ? m_heap : m_inline; }
    const T* data() const { return m_heap ? m_heap : m_inline; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

    void reserve(std::size_t n) {
        if (n > m_capacity) Grow(n);
    }
    // New values are value (the value is taken as a copy: it may be one of the array's own).
    void resize(std::size_t n, T value = T{}) {
        if (n > m_capacity) Grow(std::max(n, 2 * m_capacity));
        T* d = data();
        for (std::size_t i = m_size; i < n; ++i) d[i] = value;
        m_size = n;
    }
    void assign(std::size_t n, T value) {
        m_size = 0;
        resize(n, value);
    }
    void push_back(T value) {
        if (m_size == m_capacity) Grow(2 * m_capacity);
        data()[m_size++] = value;
    }
    void clear() { m_size = 0; }

private:
    void Grow(std::size_t n) {
        T* p = static_cast<T*>(::operator new(n * sizeof(T)));
        if (m_size > 0) std::memcpy(static_cast<void*>(p), data(), m_size * sizeof(T));
        ::operator delete(m_heap);
        m_heap = p;
        m_capacity = n;
    }

    T* m_heap = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = N;
    T m_inline[N];
};
