// Fuzz target of the archive reader: the first bytes choose a mix of reads over the rest, which
// may fail only by throwing ArchiveError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t ops = data[0] % 16 + 1;
    if (size < 1 + ops) return 0;
    platform::ArchiveReader r(data + 1 + ops, size - 1 - ops);
    try {
        for (std::size_t i = 0; i < ops; ++i) {
            const std::uint64_t before = r.Remaining();
            switch (data[1 + i] % 6) {
                case 0:
                    (void)r.ReadU8();
                    break;
                case 1:
                    (void)r.ReadU16();
                    break;
                case 2:
                    (void)r.ReadU32();
                    break;
                case 3:
                    (void)r.ReadString();
                    break;
                case 4:
                    (void)r.ReadBlock(data[1 + i] >> 3);
                    break;
                case 5: {
                    // A length taken from the data, as the cache readers do.
                    const std::uint32_t n = r.ReadU32();
                    (void)r.ReadBlock(n);
                    break;
                }
            }
            if (r.Remaining() > before || r.Position() + r.Remaining() != size - 1 - ops)
                __builtin_trap();
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}
