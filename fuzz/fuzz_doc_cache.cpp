// Fuzz target of the document cache's file reader: any bytes load without a crash, allocate no
// more than the file holds, keep no entry that an empty URL would find, and what was loaded
// saves and loads again to the same slots.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mem.h"
#include "fuzz/doc_cache_fuzz_config.h"
#include "net/doc_cache.h"
#include "platform/archive.h"

namespace {

CDocCacheConfig Config(std::size_t limit) {
    return FuzzDocCacheConfig(limit, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CQorDocCache cache(Config(size));
    platform::ArchiveReader in(data, size);
    cache.Serialize(in);
    if (cache.Contains("")) __builtin_trap();
    const std::vector<std::string> urls = cache.SlotUrls();
    for (const std::string& url : urls) {
        if (url.empty()) continue;
        char* block = nullptr;
        long length = 0;
        // A URL is looked up by its text before the last '#': one with a '#' of its own (a file
        // may hold any) is found with a fragment added.
        if (cache.Lookup(url + "#", nullptr, nullptr, nullptr, &block, &length) != 1)
            __builtin_trap();
        MemFree(block);
    }

    platform::ArchiveWriter out;
    cache.Serialize(out);
    CQorDocCache again(Config(out.Buffer().size()));
    platform::ArchiveReader back(out.Buffer().data(), out.Buffer().size());
    again.Serialize(back);
    if (again.GetSlotCount() != cache.GetSlotCount()) __builtin_trap();
    if (again.SlotUrls() != urls) __builtin_trap();
    return 0;
}
