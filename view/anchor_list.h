// CQorAnchorList: the named anchors of one view (A NAME, and every ID attribute), which fragment
// jumps, link following and TAB TO look up. The parser thread adds to it while the UI thread looks
// names up, so every operation takes the list's lock.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ptr_list.h"

// One named anchor: the element node it names and the name as written.
class CAnchorEntry {
public:
    POSITION m_node = nullptr;
    std::string m_name;
};

class CQorAnchorList {
public:
    CQorAnchorList() = default;
    CQorAnchorList(const CQorAnchorList&) = delete;
    CQorAnchorList& operator=(const CQorAnchorList&) = delete;

    // Names a node: an entry for the same node is renamed (so of NAME and ID on one tag only the
    // later name is found), otherwise a new entry is appended. Always true; a null node names
    // nothing and is not kept.
    bool SetAnchor(POSITION node, const std::string& name);
    // The node of the first entry whose name equals the given one byte for byte (case counts),
    // else null.
    POSITION FindAnchor(const std::string& name) const;
    // Forgets every entry.
    void RemoveAll();
    std::size_t GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CAnchorEntry>> m_entries;  // in order of creation
    // Where each node's entry is, so that renaming does not search the whole list for every ID
    // of a long document.
    std::unordered_map<POSITION, std::size_t> m_byNode;
};
