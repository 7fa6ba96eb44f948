// A stand-in for the image record the decoders work against: it holds the image's bytes and
// lets them "arrive" in pieces, and it records what the decoder asked of the record.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/img_decode_job.h"

class FakeDecodeTarget : public IImgDecodeTarget {
public:
    // piece 0: all bytes are there from the start. Otherwise every look at the data after the
    // first finds piece more bytes, each time in a fresh buffer (as when the loader grows its
    // buffer), so the decoder sees the data arrive while it reads.
    explicit FakeDecodeTarget(std::string bytes, std::size_t piece = 0, std::uint32_t id = 100)
        : m_bytes(std::move(bytes)), m_piece(piece), m_id(id) {
        m_received = piece ? 0 : m_bytes.size();
        m_total = static_cast<long>(m_bytes.size());
        m_buffer = Copy(m_received);
    }

    Data DecodeData() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_piece && !m_stopped && m_received < m_bytes.size() && m_looks++ > 0) {
            m_received = std::min(m_bytes.size(), m_received + m_piece);
            m_buffer = Copy(m_received);
            // As a loader's report would.
            const_cast<platform::Event&>(m_dataEvent).Set();
        }
        Data d;
        d.received = m_stopped ? 0 : static_cast<long>(m_received);
        d.total = m_stopped ? 0 : m_total;
        d.buffer = m_buffer;
        return d;
    }
    // Only the reader's wait path asks for the data event: a sign that the decoder is about to
    // wait.
    platform::Event& DataEvent() override {
        ++m_waits;
        if (m_onWait) m_onWait();
        return m_dataEvent;
    }
    platform::Event& DoneEvent() override { return m_doneEvent; }
    bool IsDecodeTargetValid() const override { return m_valid; }
    std::uint32_t DecodeImageId() const override { return m_id; }
    void SetDecodedKind(int kind) override { m_kind = kind; }
    void HandOverDib(const DibPtr& dib) override {
        ++m_handOvers;
        if (m_throwOnHandOver) throw std::runtime_error("the record side failed");
        m_dib = dib;
    }
    void DrawPartialImage() override {
        ++m_partialDraws;
        if (m_onPartial) m_onPartial();
    }
    void MarkForRedraw() override { ++m_redraws; }
    void DecodeEnded() override { ++m_ended; }

    // Makes more bytes arrive (for a test that feeds from another thread); wakes the decoder.
    void Arrive(std::size_t upTo) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received = std::min(m_bytes.size(), upTo);
            m_buffer = Copy(m_received);
        }
        m_dataEvent.Set();
    }
    // What the record's destructor does to a running decoder: the counts emptied, and (unless
    // told otherwise) the data event set.
    void Stop(bool setEvent = true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        if (setEvent) m_dataEvent.Set();
    }
    std::size_t Received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

    std::atomic<bool> m_valid{true};
    bool m_throwOnHandOver = false;
    std::atomic<int> m_kind{-1};
    std::atomic<int> m_handOvers{0};
    std::atomic<int> m_partialDraws{0};
    std::atomic<int> m_redraws{0};
    std::atomic<int> m_ended{0};
    DibPtr m_dib;
    std::atomic<int> m_waits{0};
    std::function<void()> m_onPartial;
    std::function<void()> m_onWait;
    platform::Event m_dataEvent{false};
    platform::Event m_doneEvent{true};

private:
    ReceiveBufferPtr Copy(std::size_t n) const {
        auto buffer = std::make_shared<CReceiveBuffer>(n);
        std::memcpy(buffer->WritableTail(), m_bytes.data(), n);
        buffer->Publish(n);
        return buffer;
    }

    std::string m_bytes;
    std::size_t m_piece;
    std::uint32_t m_id;
    mutable std::mutex m_mutex;
    mutable std::size_t m_received = 0;
    mutable std::size_t m_looks = 0;
    mutable ReceiveBufferPtr m_buffer;
    long m_total = 0;
    bool m_stopped = false;
};
