// The waiting reader of the decoders: it takes what has arrived and sleeps on the record's data
// event for the rest, in bounded steps so that a stop is seen even if a wake-up was missed.
#include "image/img_decode_job.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kWaitStepMs = 500;
}  // namespace

std::size_t ReadableBytes(const IImgDecodeTarget::Data& data) {
    if (!data.buffer || data.received <= 0 || data.total <= 0) return 0;
    std::size_t n = static_cast<std::size_t>(std::min(data.received, data.total));
    return std::min(n, data.buffer->Size());
}

std::size_t ReadImageData(CImgDecodeJob& job, std::size_t pos, void* dest, std::size_t n,
                          PartialDrawFn drawPartial, void* context) {
    IImgDecodeTarget* record = job.m_record;
    if (!record || n == 0) return 0;
    char* out = static_cast<char*>(dest);
    std::size_t copied = 0;
    IImgDecodeTarget::Data data = record->DecodeData();
    while (copied < n) {
        const std::size_t p = pos + copied;
        const std::size_t readable = ReadableBytes(data);
        if (p < readable) {
            const std::size_t take = std::min(n - copied, readable - p);
            std::memcpy(out + copied, data.buffer->Data() + p, take);
            copied += take;
            continue;
        }
        if (data.total <= 0 || p >= static_cast<std::size_t>(data.total)) break;  // the end
        if (!job.m_partialDrawn) {
            job.m_partialDrawn = true;
            if (drawPartial) drawPartial(context);
        }
        // Cleared before the counts are read again: a report that lands in between sets it
        // anew, so no wake-up is lost.
        record->DataEvent().Reset();
        data = record->DecodeData();
        if (p < ReadableBytes(data) || data.total <= 0 || p >= static_cast<std::size_t>(data.total))
            continue;
        record->DataEvent().Wait(kWaitStepMs);
        data = record->DecodeData();
    }
    job.m_partialDrawn = false;
    return copied;
}
