// Fuzz target of the bookmark reader: any bytes read without fault, every entry has one kind or
// none, and what is written from the entries reads back as the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/bookmark_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto list =
        CBookmarkList::FromData(std::string_view(reinterpret_cast<const char*>(data), size));
    int id = kFirstBookmarkId;
    for (const auto& e : list->GetEntries()) {
        const int kinds = e->IsFolder() + e->IsLink() + e->IsSeparator();
        if (kinds > 1) __builtin_trap();
        if (e->IsLink() ? e->m_id != id++ : e->m_id != 0) __builtin_trap();
    }
    // Folder titles lose their line breaks when read, so the comparison is of the second
    // writing against the first.
    const std::string once = CBookmarkList::FileText(list->GetEntries());
    const auto again = CBookmarkList::FromData(once);
    if (again->WasCut()) __builtin_trap();
    if (CBookmarkList::FileText(again->GetEntries()) != once) __builtin_trap();
    return 0;
}
