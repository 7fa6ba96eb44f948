/*
 * Translates between style sheet font names and face names through a table of pairs kept in the
 * settings. The constructor parses the numbered setting lines into entries, and WriteSettings
 * writes the same format back. One map at a time is installed for the whole process; the free
 * lookup functions read it under a shared lock and return copies, empty when no map or entry is
 * found.
 */
#include "view/font_name_map.h"

#include <optional>
#include <shared_mutex>
#include <utility>

#include "base/settings.h"
#include "view/style_sheet.h"

namespace {

std::shared_mutex g_mapMutex;
const CFontNameMap* g_map = nullptr;  // guarded by g_mapMutex

}  // namespace

CFontNameMap::CFontNameMap() {
    const int count = GetProfileInt(kFontNameMapSection, kFontNameMapCountKey, 0);
    for (int i = 0; i < count; ++i) {
        // Lines are read whole: a long name and face must not be cut.
        const std::optional<std::string> line =
            QorProfile().Find(kFontNameMapSection, std::to_string(i));
        FontNameEntry entry;
        // A missing or malformed line is skipped and the rest still load, so an entry's index can
        // differ from its line number.
        if (line && ParseLine(*line, &entry)) m_entries.push_back(std::move(entry));
    }
}

bool CFontNameMap::FindFaceName(const std::string& name, std::string* face) const {
    // With duplicate names the first entry wins.
    for (const FontNameEntry& e : m_entries) {
        if (e.sheetName != name) continue;
        if (face) *face = e.faceName;
        return true;
    }
    return false;
}

bool CFontNameMap::FindSheetName(const std::string& face, std::string* name) const {
    for (const FontNameEntry& e : m_entries) {
        if (e.faceName != face) continue;
        if (name) *name = e.sheetName;
        return true;
    }
    return false;
}

bool CFontNameMap::ParseLine(const std::string& line, FontNameEntry* entry) {
    if (line.size() < 2 || line[0] != '"') return false;
    const std::size_t close = line.find('"', 1);
    // An empty name is refused. In "Serif" Times the closing quote is at 6, so the name is the 5
    // characters from 1 and the face starts at 8.
    if (close == std::string::npos || close == 1) return false;
    entry->sheetName = line.substr(1, close - 1);
    // One blank separates the face; a line that ends at the quote has an empty face.
    std::size_t face = close + 1;
    if (face < line.size() && line[face] == ' ') ++face;
    entry->faceName = line.substr(face);
    return true;
}

std::string CFontNameMap::FormatLine(const FontNameEntry& entry) {
    return "\"" + entry.sheetName + "\" " + entry.faceName;
}

bool CFontNameMap::WriteSettings(const std::vector<FontNameEntry>& entries) {
    bool ok = WriteProfileInt(kFontNameMapSection, kFontNameMapCountKey,
                              static_cast<int>(entries.size()));
    // The write stands before && ok, so one failure does not keep later lines from being written.
    for (std::size_t i = 0; i < entries.size(); ++i)
        ok = WriteProfileString(kFontNameMapSection, std::to_string(i), FormatLine(entries[i])) &&
             ok;
    return ok;
}

const CFontNameMap* InstallFontNameMap(const CFontNameMap* map) {
    SetFaceNameLookup(&InstalledFaceName);
    // The exclusive lock waits for running lookups, so none still reads the old map when it is
    // handed back.
    std::unique_lock lock(g_mapMutex);
    std::swap(map, g_map);
    return map;
}

std::string InstalledFaceName(const std::string& sheetName) {
    std::shared_lock lock(g_mapMutex);
    std::string face;
    if (g_map) g_map->FindFaceName(sheetName, &face);
    return face;
}

std::string InstalledSheetName(const std::string& faceName) {
    std::shared_lock lock(g_mapMutex);
    std::string name;
    if (g_map) g_map->FindSheetName(faceName, &name);
    return name;
}
