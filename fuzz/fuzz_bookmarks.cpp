// Fuzz target of the bookmark reader: any bytes read without fault, every entry has one kind or
// none, and what is written from the entries reads back as the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/bookmark_list.h"

namespace {

std::vector<const CBookmark*> Real(const CBookmarkList& list) {
    std::vector<const CBookmark*> out;
    for (const auto& e : list.GetEntries())
        if (!e->IsEnd()) out.push_back(e.get());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto list =
        CBookmarkList::FromData(std::string_view(reinterpret_cast<const char*>(data), size));
    int id = kFirstBookmarkId;
    for (const auto& e : list->GetEntries()) {
        const int kinds = e->IsFolder() + e->IsLink() + e->IsSeparator();
        if (kinds > 1) __builtin_trap();
        if (e->IsLink() ? e->m_id != id++ : e->m_id != 0) __builtin_trap();
    }
    const auto again = CBookmarkList::FromData(CBookmarkList::FileText(list->GetEntries()));
    if (again->WasCut()) __builtin_trap();
    const auto first = Real(*list);
    const auto second = Real(*again);
    if (first.size() != second.size()) __builtin_trap();
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i]->m_flags != second[i]->m_flags || first[i]->m_level != second[i]->m_level ||
            first[i]->m_title != second[i]->m_title || first[i]->m_url != second[i]->m_url ||
            first[i]->m_id != second[i]->m_id)
            __builtin_trap();
    }
    return 0;
}
