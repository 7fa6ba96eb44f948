// Fuzz target of the image cache file reader: any bytes load into a cache without a crash or an
// allocation beyond what the file holds, and what is loaded stores and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/img_cache.h"
#include "platform/archive.h"

namespace {

std::vector<std::uint8_t> Stored(const CQorImgCache& cache) {
    platform::ArchiveWriter w;
    cache.Store(w, {});
    return w.Buffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CQorImgCache cache(10);
    platform::ArchiveReader r(data, size);
    cache.Load(r, 10, {});
    if (cache.GetCount() > cache.GetCapacity()) __builtin_trap();
    const std::vector<std::uint8_t> once = Stored(cache);
    CQorImgCache again(3);
    platform::ArchiveReader r2(once.data(), once.size());
    again.Load(r2, 3, {});
    if (Stored(again) != once) __builtin_trap();
    return 0;
}
