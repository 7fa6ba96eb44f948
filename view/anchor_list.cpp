// The named anchors of a view: entries in order of creation, one per node.
#include "view/anchor_list.h"

// Keeps a vector of entries and a map from node to vector index in step under one lock; names need
// not be unique, and a search returns the oldest match.
bool CQorAnchorList::SetAnchor(POSITION node, const std::string& name) {
    if (!node) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto it = m_byNode.find(node); it != m_byNode.end()) {
        m_entries[it->second]->m_name = name;
        return true;
    }
    auto entry = std::make_unique<CAnchorEntry>();
    entry->m_node = node;
    entry->m_name = name;
    // Taken before the push, the size is the new entry's index; it stays valid because entries are
    // only appended or cleared all together.
    m_byNode.emplace(node, m_entries.size());
    m_entries.push_back(std::move(entry));
    return true;
}

POSITION CQorAnchorList::FindAnchor(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_entries)
        if (entry->m_name == name) return entry->m_node;
    return nullptr;
}

void CQorAnchorList::RemoveAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_byNode.clear();
}

std::size_t CQorAnchorList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
