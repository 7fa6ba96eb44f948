// The record side over bytes held in memory, for decoding a picture without an image record:
// all bytes there at once, or arriving in pieces (one more piece at every look at the data), so
// the decoders' waiting path runs without a second thread. Nothing is shown or handed on.
#pragma once
#include <cstddef>

#include "image/img_decode_job.h"

class CImgMemoryTarget : public IImgDecodeTarget {
public:
    // The bytes must outlive the target. piece 0: all there from the start.
    CImgMemoryTarget(const void* data, std::size_t size, std::size_t piece = 0);

    Data DecodeData() const override;
    platform::Event& DataEvent() override { return m_dataEvent; }
    platform::Event& DoneEvent() override { return m_doneEvent; }
    bool IsDecodeTargetValid() const override { return true; }
    std::uint32_t DecodeImageId() const override { return 100; }
    void SetDecodedKind(int) override {}
    void HandOverDib(const DibPtr&) override {}
    void DrawPartialImage() override {}
    void MarkForRedraw() override {}
    void DecodeEnded() override {}

private:
    // A fresh buffer of the bytes received so far, as when a loader grows its buffer.
    void Publish() const;

    const char* m_data;
    std::size_t m_size;
    std::size_t m_piece;
    mutable std::size_t m_received;
    mutable ReceiveBufferPtr m_buffer;
    mutable platform::Event m_dataEvent{true};
    platform::Event m_doneEvent{true};
};
