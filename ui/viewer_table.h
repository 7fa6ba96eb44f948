// The table of external viewers: MIME type -> command line and file suffix, kept in the sections
// "Viewers" and "Suffixes" of the settings file, and the start of a viewer on received data.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/live_registry.h"

class CTempFileList;

constexpr const char* kViewersSection = "Viewers";
constexpr const char* kSuffixesSection = "Suffixes";
// A command line or suffix is read up to this many characters.
constexpr std::size_t kViewerValueMax = 255;

class CViewerEntry : public platform::QorTagged {
public:
    std::string m_type;     // the key; compared exactly, letter case included
    std::string m_command;  // "%s" stands for the file name
    std::string m_suffix;   // appended unchanged to the temporary file's name
};

class CViewerTable : public platform::QorTagged {
public:
    // Loads the table from the settings file (QorProfile()). The files that LaunchViewer makes
    // are added to tempFiles, which must outlive the table (null: they are not listed).
    explicit CViewerTable(CTempFileList* tempFiles = nullptr);
    ~CViewerTable();
    CViewerTable(const CViewerTable&) = delete;
    CViewerTable& operator=(const CViewerTable&) = delete;

    void SetTempFileList(CTempFileList* tempFiles) { m_tempFiles = tempFiles; }
    // Loads the table anew from the settings file, every key of "Viewers". The object stays the
    // same, so those who hold its address see the new entries at once; lookups on other threads
    // see the old or the new table whole.
    void Reload();

    // Removes every blank and carriage return from the caller's string (which keeps that form),
    // then 1 when an entry's type equals it exactly, else 0.
    int FindType(std::string& type) const;
    // Writes the data to a new temporary file named "$qor" + random characters + the viewer's
    // suffix (mode 0600), lists it, and starts the viewer on it without a shell. 1 when the
    // viewer was started; 0 when the type has no viewer, the file could not be made or the
    // program could not be started (a file made stays listed).
    int LaunchViewer(const std::string& type, const void* data, std::size_t length);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // Outside the table (or on an entry whose tag is gone) getters give "" and setters do
    // nothing.
    std::string GetType(int n) const;
    void SetType(int n, const std::string& text);
    std::string GetSuffix(int n) const;
    void SetSuffix(int n, const std::string& text);
    std::string GetCommand(int n) const;
    void SetCommand(int n, const std::string& text);
    // A new empty entry at n, 0 to the count (the count appends).
    void InsertAt(int n);
    // Removes entry n (below the count).
    void RemoveAt(int n);

    // Replaces both settings sections by the table: every entry with a type, its command
    // followed by " %s" when it lacks "%s". False when a write failed (the others are still
    // made).
    bool WriteAll() const;

    // The argument vector of a viewer start: the command split at blanks and tabs (double quotes
    // group, \" is a quote), the first "%s" replaced by the path as plain text, or the path added
    // as the last argument when there is no "%s". Other '%' characters stay as written.
    static std::vector<std::string> ViewerArguments(const std::string& command,
                                                    const std::string& path);

private:
    CViewerEntry* Entry(int n) const;

    std::vector<std::unique_ptr<CViewerEntry>> m_entries;
    CTempFileList* m_tempFiles = nullptr;
    // The application's table is looked up by the loaders' threads while the options sheet's OK
    // reloads it on the UI thread: FindType, LaunchViewer and Reload take this. The editing
    // accessors are for a table that one thread owns.
    mutable std::mutex m_lookupMutex;
};
