// The list of the viewers' temporary files.
#include "ui/temp_file_list.h"

#include <unistd.h>

CTempFileList::~CTempFileList() {
    // Cleared before anything else, so that a pointer check during destruction fails.
    m_tag = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names.clear();
}

void CTempFileList::Add(std::string name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names.push_back(std::move(name));
}

void CTempFileList::DeleteAll() {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        names.swap(m_names);
    }
    // A viewer may still hold its file open or have removed it; either way the name is done with.
    for (const std::string& name : names) ::unlink(name.c_str());
}

int CTempFileList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_names.size());
}

std::vector<std::string> CTempFileList::GetNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names;
}
