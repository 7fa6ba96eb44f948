// The record side over bytes in memory.
#include "image/img_memory_target.h"

#include <algorithm>
#include <cstring>

// Serves a picture's bytes from memory, each look at the data first letting one more piece arrive
// until all are there.
CImgMemoryTarget::CImgMemoryTarget(const void* data, std::size_t size, std::size_t piece)
    : m_data(static_cast<const char*>(data)),
      m_size(size),
      m_piece(piece),
      m_received(piece ? 0 : size) {
    Publish();
}

void CImgMemoryTarget::Publish() const {
    if (m_buffer && m_buffer->Size() == m_received) return;
    // A new buffer, never a grown one: snapshots handed out earlier keep theirs unchanged.
    m_buffer = std::make_shared<CReceiveBuffer>(m_received);
    if (m_received) std::memcpy(m_buffer->WritableTail(), m_data, m_received);
    m_buffer->Publish(m_received);
    m_dataEvent.Set();
}

IImgDecodeTarget::Data CImgMemoryTarget::DecodeData() const {
    // Size 10, piece 4: successive calls report 4, 8, 10.
    if (m_piece && m_received < m_size) {
        m_received = std::min(m_size, m_received + m_piece);
        Publish();
    }
    return {static_cast<long>(m_received), static_cast<long>(m_size), m_buffer};
}
