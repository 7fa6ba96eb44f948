// The user's pairs of style-sheet family names and installed font faces ("times new roman" stands
// for the face "Times New Roman"), kept in the section "StyleSheetMapNames" of the settings. One
// map serves the whole program: the application installs it, the style sheets of every parser
// thread look their family names up in it, and the options page replaces it whole.
#pragma once
#include <string>
#include <vector>

constexpr const char* kFontNameMapSection = "StyleSheetMapNames";
constexpr const char* kFontNameMapCountKey = "Entries";

struct FontNameEntry {
    std::string sheetName;  // as the style sheet asks for it: compared exactly
    std::string faceName;
    bool operator==(const FontNameEntry&) const = default;
};

class CFontNameMap {
public:
    // Reads the settings: "Entries" lines under the keys "0", "1", ...; a missing line or one
    // without a quoted, non-empty name gives no entry.
    CFontNameMap();
    explicit CFontNameMap(std::vector<FontNameEntry> entries) : m_entries(std::move(entries)) {}

    // The face of the first entry whose style-sheet name is name (case counts).
    bool FindFaceName(const std::string& name, std::string* face) const;
    // The style-sheet name of the first entry whose face is face.
    bool FindSheetName(const std::string& face, std::string* name) const;
    const std::vector<FontNameEntry>& Entries() const { return m_entries; }

    // A settings line: the name in double quotes, one blank, the face to the end of the line.
    // False (entry untouched) when the line does not start with a quoted, non-empty name.
    static bool ParseLine(const std::string& line, FontNameEntry* entry);
    static std::string FormatLine(const FontNameEntry& entry);
    // Writes "Entries" and one line per entry (an empty name too). False when a write failed.
    static bool WriteSettings(const std::vector<FontNameEntry>& entries);

private:
    std::vector<FontNameEntry> m_entries;
};

// Makes map (not owned; null: none) the one the style sheets ask and returns the one before. The
// swap waits for look-ups running on other threads, so once it returns no reader uses the old
// map any more and its owner may free it. The first call makes the style sheets' family lookup
// ask the installed map.
const CFontNameMap* InstallFontNameMap(const CFontNameMap* map);
// The installed map's answers; empty when there is no map or no entry.
std::string InstalledFaceName(const std::string& sheetName);
std::string InstalledSheetName(const std::string& faceName);
