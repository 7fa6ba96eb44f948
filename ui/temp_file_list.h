// The temporary files handed to external viewers: listed when they are made and deleted together
// when the main document changes and at exit.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/live_registry.h"

class CTempFileList : public platform::QorTagged {
public:
    CTempFileList() = default;
    // Forgets the names; the files themselves are left to DeleteAll.
    ~CTempFileList();
    CTempFileList(const CTempFileList&) = delete;
    CTempFileList& operator=(const CTempFileList&) = delete;

    // Lists a file by its full name.
    void Add(std::string name);
    // Deletes every listed file (a file already gone or still in use is skipped silently) and
    // empties the list.
    void DeleteAll();

    int GetCount() const;
    std::vector<std::string> GetNames() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};
