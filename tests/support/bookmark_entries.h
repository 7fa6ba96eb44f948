// Bookmark entries for tests: made in one line each, and a whole list told as one string.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "ui/bookmark_list.h"

namespace testsupport {

// "F<level>:title", "L<level>#id:url:title", "S<level>", "E<level>" joined by " | ", so that a
// table row states a whole list. Without ids a link is "L<level>:title".
inline std::string Describe(const CBookmarkList::Entries& entries, bool withIds = true) {
    std::ostringstream out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CBookmark& e = *entries[i];
        if (i) out << " | ";
        if (e.IsFolder())
            out << "F" << e.m_level << ":" << e.m_title;
        else if (e.IsLink() && withIds)
            out << "L" << e.m_level << "#" << e.m_id << ":" << e.m_url << ":" << e.m_title;
        else if (e.IsLink())
            out << "L" << e.m_level << ":" << e.m_title;
        else if (e.IsSeparator())
            out << "S" << e.m_level;
        else
            out << "E" << e.m_level;
    }
    return out.str();
}

inline std::unique_ptr<CBookmark> MakeBookmark(int flags, int level, std::string title = "",
                                               std::string url = "") {
    auto e = std::make_unique<CBookmark>();
    e->m_flags = flags;
    e->m_level = level;
    e->m_title = std::move(title);
    e->m_url = std::move(url);
    return e;
}

}  // namespace testsupport
