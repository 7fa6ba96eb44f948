// Fuzz target for the GIF decoder: the first byte chooses how the rest arrives (0: all at once,
// else in pieces of that many bytes, one piece per look at the data), the rest is the file.
// Whatever comes back, a bitmap must be whole: its rows are read to the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/gif_decoder.h"
#include "image/qor_dib.h"

namespace {

class FuzzTarget : public IImgDecodeTarget {
public:
    FuzzTarget(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : m_data(data), m_size(size), m_piece(piece), m_received(piece ? 0 : size) {
        Grow();
    }
    Data DecodeData() const override {
        if (m_piece && m_received < m_size) {
            m_received = std::min(m_size, m_received + m_piece);
            Grow();
        }
        return {static_cast<long>(m_received), static_cast<long>(m_size), m_buffer};
    }
    platform::Event& DataEvent() override { return m_event; }
    platform::Event& DoneEvent() override { return m_event; }
    bool IsDecodeTargetValid() const override { return true; }
    std::uint32_t DecodeImageId() const override { return 100; }
    void SetDecodedKind(int) override {}
    void HandOverDib(const DibPtr&) override {}
    void DrawPartialImage() override {}
    void MarkForRedraw() override {}
    void DecodeEnded() override {}

private:
    void Grow() const {
        m_buffer = std::make_shared<CReceiveBuffer>(m_received);
        if (m_received) std::memcpy(m_buffer->WritableTail(), m_data, m_received);
        m_buffer->Publish(m_received);
        m_event.Set();
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_piece;
    mutable std::size_t m_received;
    mutable ReceiveBufferPtr m_buffer;
    mutable platform::Event m_event{true};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    FuzzTarget target(data + 1, size - 1, data[0] % 64);
    CImgDecodeJob job(&target);
    const int result = DecodeGifImage(job);
    if (result == 0 && !job.m_dib) __builtin_trap();  // success always has a bitmap
    if (job.m_dib) {
        unsigned sum = 0;
        const DibRgb rgb = job.m_dib->ToRgb(true);
        for (std::uint8_t b : rgb.rgb) sum += b;
        if (sum == 0xFFFFFFFFu) return 1;
    }
    return 0;
}
