// The INI store with the semantics of the Windows private-profile functions: section and key names
// ignore case, values are trimmed and unquoted and cut to 259 characters when read, integers are a
// sign and leading digits, and every write reaches the disk at once, atomically (temp file and
// rename). One instance serves both the application's profile calls and the private-profile calls
// of the viewer table. Thread-safe.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

constexpr std::size_t kProfileValueMax = 259;

class IniFile {
public:
    // Reads the file when it exists; a missing or unreadable file is an empty store.
    explicit IniFile(std::string path);

    const std::string& Path() const { return m_path; }

    // The value, trimmed, with one pair of enclosing quotes removed, cut to 259 characters;
    // the default when the section or key is absent.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def = "") const;
    // Absent key or empty value: the default. Otherwise optional blanks, an optional sign and the
    // leading decimal digits (0 when there are none).
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // The value when present (trimmed and unquoted like GetString, but not cut), for callers that
    // must tell absence from emptiness.
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;

    // Writes the key (creating section and key as needed, keeping the case of the first
    // writer). Returns false when the file could not be written, or when a section or key name
    // could not be read back (empty, or holding a line break, '=' in a key, ']' in a section).
    // Line breaks in a value become blanks and a NUL ends it, so that no value can add lines.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    // Key names of a section in file order (empty when absent).
    std::vector<std::string> GetKeys(const std::string& section) const;
    std::vector<std::string> GetSections() const;

    // Re-reads the file from disk.
    void Reload();

    // Parses INI text (used by the constructor and the fuzz target).
    void ParseText(const std::string& text);
    std::string ToText() const;

private:
    struct Entry {
        std::string key;
        std::string value;  // trimmed, quotes kept: as it stands in the file
        bool raw = false;   // a comment, blank or unparsable line, kept verbatim in value
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        bool preamble = false;  // the lines before the first section header: never found by name
    };
    const Section* FindSection(const std::string& name) const;
    Section* FindSection(const std::string& name);
    std::string TextLocked() const;  // with m_mutex held
    bool Save();                     // with m_mutex held

    std::string m_path;
    mutable std::mutex m_mutex;
    std::vector<Section> m_sections;
};

}  // namespace platform
