// Fuzz target of the resource text parser: any bytes parse or fail with a line number, without
// fault, and what parsed can be read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resource_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto fetch = [](const std::string& name) -> std::optional<std::string> {
        if (name.size() % 3 == 0) return std::nullopt;
        return std::string(name.size() * 7, 'b');
    };
    platform::ResourceStore store;
    std::string error;
    if (!store.Parse(text, fetch, &error)) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();
        return 0;
    }
    // A second parse of the same text adds only duplicates, unless it held no resource at all.
    platform::ResourceStore copy(store);
    (void)copy.Parse(text, fetch, &error);
    for (unsigned id = 0; id < 70000; id += 97) {
        (void)store.GetString(id);
        if (auto m = store.GetMenu(id)) (void)m->items.size();
        if (auto a = store.GetAccelerators(id)) (void)a->entries.size();
        if (auto d = store.GetDialog(id)) (void)d->controls.size();
        (void)store.GetBinary(platform::BinaryKind::Bitmap, id);
    }
    (void)store.Version();
    return 0;
}
