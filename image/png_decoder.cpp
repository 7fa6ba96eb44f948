// The PNG decoder on libpng. The library reports errors by calling our error function, which
// leaves through the library's jump buffer back into DecodePngImage: every function that runs
// between the setjmp and a library call it guards holds only plain data, and nothing that can
// throw runs inside a library frame without being caught there.
//
// The bitmap is shared with the user-interface thread from the moment it is handed over, so rows
// are decoded into a row buffer of the image's width and copied into the bitmap under its row
// lock; the same buffer cuts rows wider than the bitmap's 3000 pixels.
#include "image/png_decoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/qor_dib.h"

struct PngDecodeState {
    CImgDecodeJob* job = nullptr;
    IImgDecodeTarget* record = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int passes = 1;
    int pass = 0;
    png_uint_32 row = 0;
    std::size_t copied = 0;   // by the last read
    std::size_t readPos = 0;  // in the record's data
    bool created = false;
    bool staticPalette = false;

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    DibPtr dib;
    int dibWidth = 0;
    int dibHeight = 0;
    std::uint8_t* rowBuffer = nullptr;  // width bytes, from malloc
    // The colours the rows index: the image's palette (reduced in place by the library when it
    // has more entries than we keep), or the fixed palette; none for grey images.
    png_color palette[256] = {};
    png_uint_16 histogram[256] = {};  // the image's, filled up as the palette is
    int paletteCount = 0;
};

namespace {

constexpr int kMaxWidth = CQorDib::kMaxSide;
// The library reads image data in pieces of this size: small enough that rows appear while a
// large data chunk still arrives.
constexpr std::size_t kDataReadBytes = 1024;

[[noreturn]] void PngErrorFn(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarningFn(png_structp, png_const_charp) {}
png_voidp PngMallocFn(png_structp png, png_alloc_size_t size) {
    if (!png || size == 0) return nullptr;
    return std::malloc(size);
}
void PngFreeFn(png_structp png, png_voidp block) {
    if (png && block) std::free(block);
}

void DrawPartialThunk(void* context) {
    DrawPartialImage(*static_cast<PngDecodeState*>(context));
}

// Ends the library's use and the work block; the bitmap stays with the job and the record.
void ReleaseState(PngDecodeState* s) {
    if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
    std::free(s->rowBuffer);
    s->job->m_decoderState = nullptr;
    delete s;
}

// The transformations that make every row one byte per pixel, from the header. May leave
// through the library's error.
void SetTransformations(PngDecodeState& s) {
    png_structp png = s.png;
    png_infop info = s.info;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    s.width = width;
    s.height = height;
    // Only the grey values are widened: a tRNS chunk must not become an alpha channel.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
    // Grey with alpha shows its grey bytes; RGBA quantises as RGB.
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (colorType & PNG_COLOR_MASK_COLOR) {
        png_colorp plte = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &plte, &n) && plte && n > 0) {
            n = std::min(n, 256);
            std::memcpy(s.palette, plte, sizeof(png_color) * static_cast<std::size_t>(n));
            png_uint_16p histogram = nullptr;
            png_get_hIST(png, info, &histogram);
            if (colorType == PNG_COLOR_TYPE_PALETTE) {
                // The indices are mapped onto the reduced palette; a palette that fits as it is
                // stays untouched. The library maps only indices below the palette's size, but
                // the rows may hold any byte: the palette is filled up to 256 with copies of its
                // last colour (never used, so dropped first), and every byte lands in the table.
                if (n > kPngStaticColors) {
                    for (int i = n; i < 256; ++i) s.palette[i] = s.palette[n - 1];
                    png_uint_16p counts = nullptr;
                    if (histogram) {
                        std::memcpy(s.histogram, histogram, sizeof(png_uint_16) * n);
                        counts = s.histogram;
                    }
                    png_set_quantize(png, s.palette, 256, kPngStaticColors, counts, 0);
                }
            } else {
                png_set_quantize(png, s.palette, n, kPngStaticColors, histogram, 1);
            }
            s.paletteCount = std::min(n, kPngStaticColors);
        } else {
            std::memcpy(s.palette, PngStaticPalette(), sizeof(png_color) * kPngStaticColors);
            png_set_quantize(png, s.palette, kPngStaticColors, kPngStaticColors, nullptr, 1);
            s.paletteCount = kPngStaticColors;
            s.staticPalette = true;
        }
    }
    if (bitDepth < 8) png_set_packing(png);
    s.passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    // Anything but one byte per pixel would overrun the rows.
    if (png_get_rowbytes(png, info) != width) png_error(png, "row size");
    // Passes merge into the rows they fill, which a cut bitmap row cannot hold.
    if (s.passes > 1 && width > static_cast<png_uint_32>(kMaxWidth)) png_error(png, "too wide");
}

// Makes the bitmap and hands it over; false when that failed. Calls no library function.
bool CreateBitmap(PngDecodeState& s) {
    s.rowBuffer = static_cast<std::uint8_t*>(std::calloc(s.width, 1));
    if (!s.rowBuffer) return false;
    try {
        DibPtr dib = std::make_shared<CQorDib>();
        const int w = static_cast<int>(std::min<png_uint_32>(s.width, kMaxWidth));
        const int h = static_cast<int>(std::min<png_uint_32>(s.height, kMaxWidth));
        if (!dib->Create(w, h, 8) || !dib->HasBits()) return false;
        QorRgbQuad table[256];
        int n = 256;
        if (s.paletteCount) {
            n = s.paletteCount;
            for (int i = 0; i < n; ++i) {
                table[i].red = s.palette[i].red;
                table[i].green = s.palette[i].green;
                table[i].blue = s.palette[i].blue;
            }
        } else {
            for (int i = 0; i < n; ++i)
                table[i].red = table[i].green = table[i].blue = static_cast<std::uint8_t>(i);
        }
        dib->SetColorTable(table, n);
        dib->MakePalette(0);
        s.dib = dib;
        s.dibWidth = dib->Width();
        s.dibHeight = dib->Height();
        s.job->m_dib = dib;
        s.created = true;
        s.record->HandOverDib(dib);
    } catch (...) {
        return false;
    }
    return true;
}

// The bitmap's row y into the row buffer, for a pass to merge its pixels into.
void LoadRow(PngDecodeState& s, png_uint_32 y) {
    if (y >= static_cast<png_uint_32>(s.dibHeight)) return;
    CQorDib::RowWriter writer(*s.dib);
    if (const std::uint8_t* row = writer.Row(static_cast<int>(y)))
        std::memcpy(s.rowBuffer, row, static_cast<std::size_t>(s.dibWidth));
}

// The row buffer into the bitmap's row y, cut to its width; rows below it are dropped.
void StoreRow(PngDecodeState& s, png_uint_32 y) {
    if (y >= static_cast<png_uint_32>(s.dibHeight)) return;
    CQorDib::RowWriter writer(*s.dib);
    if (std::uint8_t* row = writer.Row(static_cast<int>(y)))
        std::memcpy(row, s.rowBuffer, static_cast<std::size_t>(s.dibWidth));
}

// Every row of every pass. An interlaced pass goes through the display row, so it fills the
// rows and columns later passes refine. May leave through the library's error.
void ReadRows(PngDecodeState& s) {
    for (s.pass = 0; s.pass < s.passes; ++s.pass) {
        for (s.row = 0; s.row < s.height; ++s.row) {
            if (s.passes > 1) {
                LoadRow(s, s.row);
                png_read_row(s.png, nullptr, s.rowBuffer);
            } else {
                png_read_row(s.png, s.rowBuffer, nullptr);
            }
            StoreRow(s, s.row);
        }
    }
}

}  // namespace

const png_color* PngStaticPalette() {
    static const std::array<png_color, kPngStaticColors> palette = [] {
        std::array<png_color, kPngStaticColors> p{};
        for (int i = 0; i < 64; ++i) {
            const auto v = static_cast<png_byte>(4 * i);
            p[i] = {v, 0, 0};
            p[64 + i] = {0, v, 0};
            p[128 + i] = {0, 0, v};
        }
        for (int i = 0; i < 40; ++i) {
            const auto v = static_cast<png_byte>(4 * i);
            p[192 + i] = {v, v, v};
        }
        return p;
    }();
    return palette.data();
}

void PngAttachJob(png_structp png, CImgDecodeJob* job) {
    png_set_read_fn(png, job, png_read_data);
}

void png_read_data(png_structp png, png_bytep dest, png_size_t length) {
    auto* job = static_cast<CImgDecodeJob*>(png_get_io_ptr(png));
    auto* s = job ? static_cast<PngDecodeState*>(job->m_decoderState) : nullptr;
    if (!s) png_error(png, "no job");
    job->m_partialDrawn = false;
    std::size_t got = 0;
    bool failed = false;
    // Nothing may be thrown through the library's frames.
    try {
        got = ReadImageData(*job, s->readPos, dest, length, DrawPartialThunk, s);
    } catch (...) {
        // The reader had marked its wait's partial draw before that draw threw.
        job->m_partialDrawn = false;
        failed = true;
    }
    s->readPos += got;
    s->copied = got;
    if (failed || got < length) png_error(png, "Read Error");
}

void DrawPartialImage(PngDecodeState& state) {
    if (state.created) state.record->DrawPartialImage();
}

int DecodePngImage(CImgDecodeJob& job) {
    IImgDecodeTarget* record = job.m_record;
    if (!record) return img_result::kNoMemory;
    {
        const IImgDecodeTarget::Data data = record->DecodeData();
        if (!data.buffer || data.total <= 0) return img_result::kNoMemory;
    }
    PngDecodeState* s = new (std::nothrow) PngDecodeState;
    if (!s) return img_result::kNoMemory;
    s->job = &job;
    s->record = record;
    job.m_decoderState = s;
    s->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, s, PngErrorFn, PngWarningFn, nullptr,
                                      PngMallocFn, PngFreeFn);
    if (s->png) s->info = png_create_info_struct(s->png);
    if (!s->png || !s->info) {
        ReleaseState(s);
        return img_result::kNoMemory;
    }
    if (setjmp(png_jmpbuf(s->png))) {
        ReleaseState(s);
        return img_result::kNoMemory;
    }
    PngAttachJob(s->png, &job);
    png_set_compression_buffer_size(s->png, kDataReadBytes);
    png_read_info(s->png, s->info);
    SetTransformations(*s);
    if (!CreateBitmap(*s)) png_error(s->png, "Out of Memory");
    ReadRows(*s);
    png_read_end(s->png, nullptr);
    ReleaseState(s);
    // The finished image.
    record->DrawPartialImage();
    return img_result::kOk;
}
