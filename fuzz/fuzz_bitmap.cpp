// Fuzz target of the bitmap readers: the input is read as a bitmap file, as a packed bitmap and
// as a bitmap record of an archive. Whatever is accepted must be drawable and storable again, and
// a stored record must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/bmp_reader.h"
#include "image/qor_dib.h"
#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedBmp bmp;
    if (ReadBmpFile(data, size, bmp) && bmp.rows.size() != DibStride(bmp.width, bmp.bitCount) *
                                                               static_cast<std::size_t>(bmp.height))
        std::abort();
    if (ReadPackedDib(data, size, bmp) &&
        bmp.rows.size() !=
            DibStride(bmp.width, bmp.bitCount) * static_cast<std::size_t>(bmp.height))
        std::abort();

    CQorDib dib;
    platform::ArchiveReader ar(data, size);
    const bool ok = dib.Serialize(ar);
    const DibRgb rgb = dib.ToRgb();
    if (rgb.rgb.size() != static_cast<std::size_t>(rgb.width) * rgb.height * 3) std::abort();
    platform::ArchiveWriter out;
    dib.Serialize(out);
    if (ok) {
        CQorDib again;
        platform::ArchiveReader back(out.Buffer().data(), out.Buffer().size());
        if (!again.Serialize(back)) std::abort();
        platform::ArchiveWriter second;
        again.Serialize(second);
        if (second.Buffer() != out.Buffer()) std::abort();
    }
    return 0;
}
