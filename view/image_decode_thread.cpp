// The image decode thread: dispatch by content kind and the one completion per thread.
#include "view/image_decode_thread.h"

#include "base/registered_messages.h"
#include "image/gif_decoder.h"
#include "net/content_kind.h"

ImageDecoderFn ImageDecoderForKind(int kind) {
    switch (kind) {
        case CONTENT_GIF87A:
        case CONTENT_GIF89A:
            return DecodeGifImage;
        // The JPEG (CONTENT_JPEG), XBM (CONTENT_XBM) and PNG (CONTENT_PNG) decoders join here;
        // the JPEG one also invalidates the record's element after it returns.
        default:
            return nullptr;
    }
}

unsigned ImageDecodeThreadProc(CImgDecodeJob* job) {
    IImgDecodeTarget* record = job->m_record;
    if (!record->IsDecodeTargetValid()) {
        // The record's destructor already waits for this thread: nothing to decode or report.
        platform::Event& done = record->DoneEvent();
        delete job;
        done.Set();
        return 0;
    }
    const IImgDecodeTarget::Data data = record->DecodeData();
    const std::size_t readable = ReadableBytes(data);
    const int kind = SniffContentKind(readable ? data.buffer->Data() : nullptr, readable);
    record->SetDecodedKind(kind);

    job->m_result = img_result::kOk;
    try {
        if (ImageDecoderFn decode = ImageDecoderForKind(kind))
            job->m_result = decode(*job);
        else
            job->m_result = img_result::kUnexpectedEnd;
    } catch (...) {
        // Nothing may leave the thread without its completion: the record's destructor waits
        // for the done event. What a decoder throws (only memory runs out) is its failure.
        job->m_result = img_result::kNoMemory;
    }

    record->DecodeEnded();
    // Sent, not posted: the frame reads the job and the record while this thread waits.
    platform::MessageBus::Instance().Send(job->m_frame, WM_QOR_IMGCONVERTED, 0,
                                          reinterpret_cast<platform::LParam>(job));
    platform::Event& done = record->DoneEvent();
    delete job;
    // The last touch of the record: its destructor may free it as soon as this is set.
    done.Set();
    return 0;
}
