// Fuzz target for the JPEG decoder's side of the library: its source over the growing data (the
// fake end-of-image marker, skips, the waits), the output object and its row store. The first
// byte chooses how the rest arrives (its low six bits: 0 all at once, else pieces of that many
// bytes) and the screen's depth (its top two bits: 24, 8, 4 or 32); the second byte the decoder's
// settings. Whatever comes back, a success has a bitmap and the bitmap is whole: its rows are
// read to the end.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "fuzz/decoder_fuzz.h"
#include "image/jpeg_decoder.h"
#include "platform/display_caps.h"

namespace {

struct QuietError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void QuietExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<QuietError*>(cinfo->err)->jump, 1);
}
void NoOutput(j_common_ptr) {}

// Files that only claim a huge picture would spend the run decoding its missing rows from
// nothing: the header is read alone first, and such files are passed over.
bool SmallEnough(const std::uint8_t* data, std::size_t size) {
    jpeg_decompress_struct cinfo;
    QuietError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = QuietExit;
    err.pub.output_message = NoOutput;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return true;  // the decoder meets the same error: worth running
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const unsigned long long pixels =
        static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return pixels <= (4u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    const std::uint8_t* file = data + 2;
    const std::size_t fileSize = size - 2;
    if (fileSize && !SmallEnough(file, fileSize)) return 0;
    static const int kDepths[4] = {24, 8, 4, 32};
    platform::ScopedDisplayCaps screen({kDepths[data[0] >> 6], false, 256});
    // Pieces copy the data anew each time: kept to small inputs so a run stays fast.
    const std::size_t piece = fileSize <= (16 << 10) ? data[0] % 64 : 0;
    const int settings = data[1];
    CImgMemoryTarget target(file, fileSize, piece);
    CImgDecodeJob job(&target);
    const int result =
        DecodeJpegImage(0, 0, job, settings % 3, (settings / 3) % 3, (settings & 0x10) == 0,
                        (settings & 0x20) != 0, (settings & 0x40) != 0);
    if (result == 0 && !job.m_dib) __builtin_trap();  // success always has a bitmap
    if (result != 0 && job.m_dib) __builtin_trap();   // a failure drops it
    return ReadWholeBitmap(job);
}
