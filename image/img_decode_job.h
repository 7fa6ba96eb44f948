// The decode job: what one image decode thread carries, the record side the decoders work
// against, and the waiting reader by which every decoder takes the image's data while they
// arrive. The decoders live here below the view and know nothing of it: the image record (in the
// view's image list) implements IImgDecodeTarget, and drawing becomes an invalidation there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/receive_buffer.h"
#include "platform/event.h"
#include "platform/live_registry.h"
#include "platform/message_bus.h"

class CQorDib;
using DibPtr = std::shared_ptr<CQorDib>;

// The result codes of the decoders and the decode thread: 0, or the id of the string-table text
// that describes the failure.
namespace img_result {
constexpr int kOk = 0;
constexpr int kUnexpectedEnd = 9002;  // also: data of no image kind this program decodes
constexpr int kNotGif = 9003;
constexpr int kBadVersion = 9004;
constexpr int kNoColorTable = 9005;  // has no text: the status line stays empty
constexpr int kTooWide = 9006;
constexpr int kCodeSize = 9007;
constexpr int kNoMemory = 9008;
constexpr int kCodeAboveTable = 9009;
constexpr int kTableFull = 9010;
constexpr int kStackOverflow = 9011;
}  // namespace img_result

// The image record as a decoder sees it. The view's image record implements it. Every member
// may be called on the decode thread; the record stays in memory until its done event is set,
// because its destructor waits for that (serving the bus meanwhile), so a call that arrives
// while the destructor waits must find the record's tag cleared and do nothing harmful.
class IImgDecodeTarget {
public:
    virtual ~IImgDecodeTarget() = default;

    // The download as it stands, taken together under the record's lock: received and total
    // byte counts and the loader's buffer (received bytes of it are readable). The record's
    // destructor empties both counts, which every reader takes as the end of the data.
    struct Data {
        long received = 0;
        long total = 0;
        ReceiveBufferPtr buffer;
    };
    virtual Data DecodeData() const = 0;
    // Set whenever data arrive or the record goes; the reader clears it before it waits.
    virtual platform::Event& DataEvent() = 0;
    // Cleared by whoever starts the thread, set by the thread as its very last touch.
    virtual platform::Event& DoneEvent() = 0;
    // False once the record's destructor has begun (its tag is cleared).
    virtual bool IsDecodeTargetValid() const = 0;
    // The record's image id (1 is the background image).
    virtual std::uint32_t DecodeImageId() const = 0;
    // The content kind the thread found in the data (net/content_kind.h codes).
    virtual void SetDecodedKind(int kind) = 0;
    // A decoder made the record's bitmap and writes into it from now on: the record shows it at
    // once. The implementer stores it as the record's image, and unless the record is the
    // background image (id 1, stored only by the frame at the end) adds it to the image cache
    // under the record's URL, gives it to every record of that URL (AttachDib), requests a layout
    // pass (not while printing) and sets the record's image flag. The record's previous bitmap is
    // only dropped, never deleted. Also: when the program has no palette yet, the bitmap's
    // palette becomes it.
    virtual void HandOverDib(const DibPtr& dib) = 0;
    // The decoder waits for data: what it has decoded so far should be shown. Workers never
    // touch the toolkit, so this becomes an invalidation of the record's element.
    virtual void DrawPartialImage() = 0;
    // The decode is complete: the record's element goes into the view's redraw list.
    virtual void MarkForRedraw() = 0;
    // The decoder has returned: last decode tick = now, thread-started byte cleared. Called
    // before the completion is sent.
    virtual void DecodeEnded() = 0;
};

// One per decode thread; the thread deletes it at its end. The frame receives it (lParam of
// WM_QOR_IMGCONVERTED) and tag-checks it and its record before use.
class CImgDecodeJob : public platform::QorTagged {
public:
    explicit CImgDecodeJob(IImgDecodeTarget* record) : m_record(record) {}
    CImgDecodeJob(const CImgDecodeJob&) = delete;
    CImgDecodeJob& operator=(const CImgDecodeJob&) = delete;

    IImgDecodeTarget* m_record;
    // Where the completion goes (the main frame) and the view whose image list holds the record;
    // both filled in by whoever starts the thread.
    platform::TargetHandle m_frame = 0;
    platform::TargetHandle m_view = 0;
    // 0 on success, else the id of the text that describes the failure (img_result).
    int m_result = img_result::kOk;
    // The decoder's own work block while it runs (each decoder allocates and releases its own).
    void* m_decoderState = nullptr;
    // Set when the decoder has drawn the partial image during the current wait for data.
    bool m_partialDrawn = false;
    // The bitmap the decoder made (also handed to the record), null when it made none.
    DibPtr m_dib;
};

// The waiting reader every decoder uses. Copies up to n bytes of the record's data from
// position pos into dest and returns how many it copied: fewer only at the end of the data
// (the total, or the record's stop, which empties the counts). A byte not yet received is waited
// for: before the first wait of one call drawPartial (when given) runs once and the job's
// partial-drawn flag is set; the data event is then waited on in steps of 500 ms, the counts and
// the buffer re-read after each step. The flag is cleared again when the call returns.
using PartialDrawFn = void (*)(void* context);
std::size_t ReadImageData(CImgDecodeJob& job, std::size_t pos, void* dest, std::size_t n,
                          PartialDrawFn drawPartial = nullptr, void* context = nullptr);

// The readable bytes of a snapshot: received, bounded by the total and by what the buffer holds.
std::size_t ReadableBytes(const IImgDecodeTarget::Data& data);
