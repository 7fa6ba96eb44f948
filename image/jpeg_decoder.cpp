// The JPEG decoder on the JPEG library (a C library whose errors leave by longjmp).
//
// The rule that keeps longjmp sound here: between a setjmp and the library calls it guards no
// object with a destructor is alive, and no C++ exception reaches a library frame. So the driver
// and every function the library calls back hold plain data only; whatever needs C++ objects
// (the bitmap, the record, the bus) runs in helpers that are left before the library is entered
// again and that catch what they throw. An error found by a helper is raised by its caller, after
// the helper has returned.
//
// Beyond the plain reading of the library's interface it decides: the row store that collects the
// decoded rows is the bitmap's own rows, written a batch of rows at a time under the bitmap's row
// lock. A separate whole-image store would double the decoder's memory and cost a third of its
// time in page faults and copies, for nothing a partial draw could not show from the bitmap. So
// the store holds only the bitmap's 3000 x 3000 pixels (further rows and columns are decoded and
// dropped), starts zero-filled (a partial draw shows black where no rows have arrived), and a
// partial draw only brings the colours up to date. A stop of the record ends the row loop too,
// because once the data have ended the library would go on decoding the missing rows from
// nothing.
#include "image/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "image/qor_dib.h"
#include "platform/display_caps.h"

namespace {

// The source reads the data 1024 bytes at a time.
constexpr std::size_t kReadBytes = 1024;
// How many rows the library decodes into the output object's buffer at a time.
constexpr JDIMENSION kBufferRows = 1;
// How many rows the row loop decodes between two looks for a stop.
constexpr JDIMENSION kStopCheckRows = 64;

// The texts of the JPEG library's sample applications for the codes 1000 to 1025, as the program
// installs them (BMP and PPM support, no Targa); only 1005 and 1021 can be raised here.
const char* const kAddOnMessages[] = {
    nullptr,  // 1000
    "Unsupported BMP colormap format",
    "Only 8- and 24-bit BMP files are supported",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "BMP output must be grayscale or RGB",  // 1005
    "Sorry, compressed BMPs not yet supported",
    "Not a BMP file - does not start with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colormapped BMP image",
    "%ux%u 24-bit OS2 BMP image",  // 1010
    "%ux%u 8-bit colormapped OS2 BMP image",
    "PPM output must be grayscale or RGB",
    "Nonnumeric data in PPM file",
    "Not a PPM/PGM file",
    "%ux%u PGM image",  // 1015
    "%ux%u text PGM image",
    "%ux%u PPM image",
    "%ux%u text PPM image",
    "Targa support was not compiled",
    "Color map file is invalid or of unsupported format",  // 1020
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format",
    "Unsupported output file format",
    nullptr,  // 1025
};
static_assert(sizeof kAddOnMessages / sizeof kAddOnMessages[0] ==
              kJpegLastAddOnCode - kJpegFirstAddOnCode + 1);

// Where the library's messages go: the same values from every decode.
std::atomic<platform::TargetHandle> g_frame{0};
std::atomic<platform::MsgId> g_statusMessage{0};

std::mutex g_settingsMutex;
JpegSettings g_settings;

}  // namespace

// The library's progress fields, then the program's.
struct JpegProgress {
    jpeg_progress_mgr pub;
    int completedExtraPasses;
    int totalExtraPasses;
    int percentDone;
};

// The standard error manager, then the jump context of the error exit.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The library's source manager over the record's data.
struct CJpegDownloadSource {
    jpeg_source_mgr pub;
    CImgDecodeJob* job;
    std::size_t taken;  // bytes of the record's data handed to the library so far
    JOCTET* buffer;     // kReadBytes, from the library's permanent pool
    boolean startOfFile;
};

// The output object, in the library's per-image pool.
struct JpegDibDest {
    JSAMPARRAY buffer;  // what the library decodes into: rows of the full width
    JDIMENSION bufferHeight;
    CImgDecodeJob* job;
    JDIMENSION rowWidth;     // output components x output width
    JDIMENSION paddedWidth;  // rowWidth rounded up to a multiple of 4
    JDIMENSION pad;
    JDIMENSION rowsStored;  // rows the library has delivered (stored or dropped)
    // The row store's shape: the bitmap's rows and columns, at most 3000 each.
    JDIMENSION storeRows;
    JDIMENSION storeRowBytes;  // the bytes of a row that hold pixels (the rest is padding)
    int bitsPerPixel;          // of the bitmap: 24 or 8
    boolean colormapWritten;   // the library's own colour map is in the bitmap
    CQorDib* dib;              // the bitmap, owned by the job (m_dib) and the record
};

// The work block of one decode, zero-filled; the job's decoder state names it.
struct JpegWork {
    jpeg_decompress_struct cinfo;
    JpegProgress progress;
    JpegErrorManager err;
    JpegDibDest* dest;
};

namespace {

// --- Helpers that hold C++ objects: called from plain frames, they catch what they throw. --------

// The record's stop: its destructor has begun, or it emptied the counts.
bool StopRequested(CImgDecodeJob& job) noexcept {
    IImgDecodeTarget* record = job.m_record;
    if (!record || !record->IsDecodeTargetValid()) return true;
    try {
        return record->DecodeData().total <= 0;
    } catch (...) {
        return true;
    }
}

// Makes the bitmap and keeps it in the job. False when it could not be made.
bool CreateDib(JpegDibDest* dest, JDIMENSION width, JDIMENSION height, int bits) noexcept {
    try {
        auto dib = std::make_shared<CQorDib>();
        if (!dib->Create(static_cast<int>(width), static_cast<int>(height), bits) ||
            !dib->HasBits())
            return false;
        dest->job->m_dib = dib;
        dest->dib = dib.get();
        return true;
    } catch (...) {
        return false;
    }
}

// Hands the bitmap to the program. False when the record side failed.
bool HandOverDib(JpegDibDest* dest) noexcept {
    try {
        dest->job->m_record->HandOverDib(dest->job->m_dib);
        return true;
    } catch (...) {
        return false;
    }
}

void SetDibColors(CQorDib* dib, const QorRgbQuad* colors, int n) noexcept {
    dib->SetColorTable(colors, n);
}

void FinishDibColors(CQorDib* dib, int colorsUsed, bool rebuildPalette) noexcept {
    if (!dib->IsValid()) return;
    if (rebuildPalette) dib->MakePalette(2);
    dib->SetColorsUsed(colorsUsed);
    dib->MakePalette(0);
}

// Copies count decoded rows into the bitmap's rows from row first on, bytes of each, under the
// bitmap's row lock. The padding behind them stays as Create made it: zero.
void WriteDibRows(CQorDib* dib, JDIMENSION first, const JSAMPARRAY rows, JDIMENSION count,
                  std::size_t bytes) noexcept {
    CQorDib::RowWriter writer(*dib);
    bytes = std::min<std::size_t>(bytes, dib->Stride());
    for (JDIMENSION i = 0; i < count; ++i) {
        std::uint8_t* out = writer.Row(static_cast<int>(first + i));
        if (!out) break;
        std::memcpy(out, rows[i], bytes);
    }
}

void DrawPartial(CImgDecodeJob& job) {
    job.m_record->DrawPartialImage();
}

void Release(CImgDecodeJob& job, JpegWork* work, bool failed) noexcept {
    job.m_decoderState = nullptr;
    // The decoder's reference only: the record and the image cache keep theirs.
    if (failed) job.m_dib.reset();
    std::free(work);
}

// --- The error manager ---------------------------------------------------------------------------

void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    const platform::TargetHandle frame = g_frame.load();
    if (!frame) return;
    try {
        // Sent, not posted: the text lives on this stack.
        platform::MessageBus::Instance().Send(frame, g_statusMessage.load(), 1,
                                              reinterpret_cast<platform::LParam>(text));
    } catch (...) {
    }
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void JpegProgressMonitor(j_common_ptr) {}

// --- The output object ---------------------------------------------------------------------------

// Writes the colour table into the bitmap; 0, or the library's colour count when it exceeds n.
int WriteColormapEntries(j_decompress_ptr cinfo, JpegDibDest* dest, int n) {
    QorRgbQuad colors[256];
    n = std::clamp(n, 0, 256);
    int written = 0;
    if (cinfo->colormap) {
        const int count = cinfo->actual_number_of_colors;
        if (count > n) return count;
        for (int i = 0; i < count; ++i) {
            QorRgbQuad& c = colors[i];
            if (cinfo->out_color_components == 3) {
                c.blue = cinfo->colormap[2][i];
                c.green = cinfo->colormap[1][i];
                c.red = cinfo->colormap[0][i];
            } else {
                c.blue = c.green = c.red = cinfo->colormap[0][i];
            }
            c.reserved = 0;
        }
        written = count;
    } else {
        for (int i = 0; i < n; ++i) {
            const auto grey = static_cast<std::uint8_t>(i);
            colors[i] = QorRgbQuad{grey, grey, grey, 0};
        }
        written = n;
    }
    for (int i = written; i < n; ++i) colors[i] = QorRgbQuad{};
    SetDibColors(dest->dib, colors, n);
    return 0;
}

void JpegWriteColormap(j_decompress_ptr cinfo, JpegDibDest* dest, int n) {
    if (const int count = WriteColormapEntries(cinfo, dest, n))
        ERREXIT1(cinfo, kJpegTooManyColorsCode, count);
}

// Without create on a partial draw: the library's colour map may not exceed 256 entries, so
// nothing is raised from inside the reader.
void JpegStartDibOutput(j_decompress_ptr cinfo, JpegDibDest* dest, boolean create) {
    const int bits = dest->bitsPerPixel;
    bool rebuild = false;
    if (create) {
        if (!CreateDib(dest, cinfo->output_width, cinfo->output_height, bits))
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
        if (bits == 8) JpegWriteColormap(cinfo, dest, 256);
        if (!HandOverDib(dest)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    } else if (bits == 8 && cinfo->colormap && !dest->colormapWritten) {
        // The library's map is fixed from the moment it exists (after the first pass when
        // there are two): written once.
        if (WriteColormapEntries(cinfo, dest, 256) == 0) dest->colormapWritten = TRUE;
        rebuild = true;
    }
    if (dest->dib) FinishDibColors(dest->dib, bits == 8 ? 256 : 0, rebuild);
}

// Puts the rows the library decoded into the row store, dropping those below its 3000 rows.
// Grey and colour-mapped rows are bytes as they stand; RGB rows the library gives in the
// bitmap's order already (blue, green, red): see JpegInitDibDest.
void JpegPutRows(j_decompress_ptr, JpegDibDest* dest, JDIMENSION rows) {
    if (dest->rowsStored < dest->storeRows && dest->dib)
        WriteDibRows(dest->dib, dest->rowsStored, dest->buffer,
                     std::min(rows, dest->storeRows - dest->rowsStored), dest->storeRowBytes);
    dest->rowsStored += rows;
}

JpegDibDest* JpegInitDibDest(j_decompress_ptr cinfo) {
    if (cinfo->out_color_space != JCS_GRAYSCALE && cinfo->out_color_space != JCS_RGB)
        ERREXIT(cinfo, kJpegOutputColorSpaceCode);
    auto* dest = static_cast<JpegDibDest*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JpegDibDest)));
    std::memset(dest, 0, sizeof *dest);
    const bool mapped = cinfo->out_color_space == JCS_GRAYSCALE || cinfo->quantize_colors;
    dest->bitsPerPixel = mapped ? 8 : 24;
    // RGB as the library's converter writes it straight in the bitmap's order: the same values
    // as swapping each pixel afterwards, without the pass over every byte.
    if (!mapped) cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(cinfo);
    const auto components = static_cast<JDIMENSION>(cinfo->output_components);
    dest->rowWidth = cinfo->output_width * components;
    dest->paddedWidth = (dest->rowWidth + 3) & ~JDIMENSION{3};
    dest->pad = dest->paddedWidth - dest->rowWidth;
    // Only what the bitmap can hold is kept: a header's size alone never sets the allocation.
    const auto maxSide = static_cast<JDIMENSION>(CQorDib::kMaxSide);
    dest->storeRows = std::min(cinfo->output_height, maxSide);
    dest->storeRowBytes = std::min(cinfo->output_width, maxSide) * components;
    dest->bufferHeight = kBufferRows;
    dest->buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               dest->paddedWidth, dest->bufferHeight);
    if (cinfo->progress) reinterpret_cast<JpegProgress*>(cinfo->progress)->totalExtraPasses++;
    return dest;
}

// The rows are in the bitmap already: this only reports them to the progress record.
void JpegFinishDibOutput(j_decompress_ptr cinfo, JpegDibDest* dest) {
    if (jpeg_progress_mgr* progress = cinfo->progress) {
        progress->pass_counter = static_cast<long>(std::min(dest->rowsStored, dest->storeRows));
        progress->pass_limit = static_cast<long>(dest->storeRows);
        (*progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

// --- The source manager --------------------------------------------------------------------------

// The partial draw before the reader's first wait of a request.
void PartialDrawThunk(void* context) {
    auto* work = static_cast<JpegWork*>(context);
    JpegDibDest* dest = work->dest;
    if (!dest) return;
    j_decompress_ptr cinfo = &work->cinfo;
    JpegStartDibOutput(cinfo, dest, FALSE);
    JpegFinishDibOutput(cinfo, dest);
    DrawPartial(*dest->job);
}

// Up to max bytes of the record's data into the source's buffer, waiting while they have not
// arrived; 0 at the end of the data or after a stop, -1 when the record side failed.
long JpegReadDownloadData(j_decompress_ptr cinfo, std::size_t max) noexcept {
    auto* src = reinterpret_cast<CJpegDownloadSource*>(cinfo->src);
    CImgDecodeJob& job = *src->job;
    try {
        if (!job.m_record || !job.m_record->IsDecodeTargetValid()) return 0;
        const std::size_t n =
            ReadImageData(job, src->taken, src->buffer, max, PartialDrawThunk, job.m_decoderState);
        src->taken += n;
        return static_cast<long>(n);
    } catch (...) {
        job.m_partialDrawn = false;
        return -1;
    }
}

void JpegInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<CJpegDownloadSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<CJpegDownloadSource*>(cinfo->src);
    long n = JpegReadDownloadData(cinfo, kReadBytes);
    if (n < 0) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    if (n == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An end-of-image marker, so that the library ends the image with what it has.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<std::size_t>(n);
    src->startOfFile = FALSE;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (static_cast<std::size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void JpegSetDownloadSource(j_decompress_ptr cinfo, CImgDecodeJob* job) {
    if (!cinfo->src) {
        auto* src = static_cast<CJpegDownloadSource*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CJpegDownloadSource)));
        std::memset(src, 0, sizeof *src);
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kReadBytes));
        cinfo->src = &src->pub;
    }
    auto* src = reinterpret_cast<CJpegDownloadSource*>(cinfo->src);
    src->pub.init_source = JpegInitSource;
    src->pub.fill_input_buffer = JpegFillInputBuffer;
    src->pub.skip_input_data = JpegSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->job = job;
    src->taken = 0;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

}  // namespace

void SetJpegSettings(const JpegSettings& settings) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
}

JpegSettings GetJpegSettings() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings;
}

const char* const* JpegAddOnMessages() {
    return kAddOnMessages;
}

int DecodeJpegImage(platform::TargetHandle frame, platform::MsgId statusMessage, CImgDecodeJob& job,
                    int dctMethod, int ditherMode, bool fancyUpsampling, bool twoPass,
                    bool greyscale) {
    g_frame.store(frame);
    g_statusMessage.store(statusMessage);
    auto* work = static_cast<JpegWork*>(std::calloc(1, sizeof(JpegWork)));
    if (!work) return JERR_OUT_OF_MEMORY;
    job.m_decoderState = work;
    j_decompress_ptr cinfo = &work->cinfo;
    cinfo->err = jpeg_std_error(&work->err.pub);
    work->err.pub.error_exit = JpegErrorExit;
    work->err.pub.output_message = JpegOutputMessage;
    if (setjmp(work->err.jump)) {
        const int code = work->err.pub.msg_code;
        jpeg_destroy_decompress(cinfo);
        Release(job, work, true);
        return code;
    }

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegMaxMemory;
    work->err.pub.addon_message_table = kAddOnMessages;
    work->err.pub.first_addon_message = kJpegFirstAddOnCode;
    work->err.pub.last_addon_message = kJpegLastAddOnCode;
    JpegSetDownloadSource(cinfo, &job);
    (void)jpeg_read_header(cinfo, TRUE);

    const int depth = platform::GetDisplayCaps().bitsPerPixel;
    if (depth != 24) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = depth == 4 ? 16 : 256;
    }
    cinfo->dct_method = static_cast<J_DCT_METHOD>(dctMethod);
    cinfo->dither_mode = static_cast<J_DITHER_MODE>(ditherMode);
    cinfo->do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
    cinfo->two_pass_quantize = twoPass ? TRUE : FALSE;
    if (greyscale) cinfo->out_color_space = JCS_GRAYSCALE;

    work->progress.pub.progress_monitor = JpegProgressMonitor;
    work->progress.percentDone = -1;
    cinfo->progress = &work->progress.pub;

    JpegDibDest* dest = JpegInitDibDest(cinfo);
    dest->job = &job;
    JpegStartDibOutput(cinfo, dest, TRUE);
    work->dest = dest;

    (void)jpeg_start_decompress(cinfo);
    JDIMENSION sinceCheck = 0;
    boolean stopped = FALSE;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION n = jpeg_read_scanlines(cinfo, dest->buffer, dest->bufferHeight);
        JpegPutRows(cinfo, dest, n);
        if ((sinceCheck += n) >= kStopCheckRows) {
            sinceCheck = 0;
            if (StopRequested(job)) {
                stopped = TRUE;
                break;
            }
        }
    }

    work->progress.completedExtraPasses = work->progress.totalExtraPasses;
    JpegStartDibOutput(cinfo, dest, FALSE);
    JpegFinishDibOutput(cinfo, dest);
    if (stopped)
        jpeg_abort_decompress(cinfo);
    else
        (void)jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    Release(job, work, false);
    return 0;
}
