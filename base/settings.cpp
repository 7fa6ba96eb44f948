// The settings table and the process-wide settings file.
#include "base/settings.h"

#include <strings.h>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/paths.h"

namespace {

using T = SettingType;

// Gives each setting its type and its default. The functions below find a row with FindSetting and
// then ask the settings file for the stored value, with the row's default as the fallback.
// Defaults are text whatever the type; a colour has to be written in decimal, since std::atoi
// reads a number with an 0x prefix as 0. ImgCache and Resources have a null default, so their
// readers must call the profile functions with a default of their own.
const std::vector<SettingDef> kTable = {
    {"MainWndRect", T::Rect, "50 0 400 400"},
    {"AllImgs", T::Int, "1"},
    {"UnknownTags", T::Int, "0"},
    {"ToolBar", T::Int, "1"},
    {"ToolbarSize", T::Text, "normal"},
    {"HtmlToolBarRect", T::Rect, "0 0 0 0"},
    {"HomePage", T::Text, ""},
    {"BKColor", T::Colour, "12632256"},
    {"LinkColor", T::Colour, "8388608"},
    {"VLinkColor", T::Colour, "8388608"},
    {"CLinkColor", T::Colour, "8388608"},
    {"UL_Char_1", T::Int, "109"},
    {"UL_Char_2", T::Int, "108"},
    {"3DTableBorder", T::Int, "1"},
    {"3DAncBorder", T::Int, "1"},
    {"3DAncIn", T::Int, "0"},
    {"3DAncType", T::Int, "0"},
    {"3DAncColor", T::Colour, "0"},
    {"BodyTag", T::Int, "1"},
    {"HeaderCounting", T::Int, "0"},
    {"ImgCacheFile", T::Text, "qorcaimg.qor"},
    {"ImgCache", T::Int, nullptr},
    {"ClearCacheOnExit", T::Int, "0"},
    {"DocCacheFile", T::Text, "qorcadoc.qor"},
    {"DocCache", T::Int, "10"},
    {"Resources", T::Text, nullptr},
    {"Proxy_HTTP", T::Text, ""},
    {"Proxy_HTTP_Port", T::Int, "0"},
    {"Proxy_FTP", T::Text, ""},
    {"Proxy_FTP_Port", T::Int, "0"},
    {"Proxy_Gopher", T::Text, ""},
    {"Proxy_Gopher_Port", T::Int, "0"},
    {"Proxy_No", T::Text, ""},
    {"JPG_2Pass", T::Int, "0"},
    {"JPG_Grey", T::Int, "0"},
    {"JPG_Smooth", T::Int, "0"},
    {"JPG_DCT", T::Int, "0"},
    {"JPG_Dither", T::Int, "0"},
    {"ImgBorder", T::Int, "1"},
    {"email", T::Text, ""},
    {"MyName", T::Text, ""},
    {"MailServer", T::Text, ""},
    {"MyOrganisation", T::Text, ""},
    {"ImagesWhileLoading", T::Int, "1"},
    {"UseMetaTag", T::Int, "0"},
    {"Defy", T::Int, "0"},
    {"MaxSockets", T::Int, "4"},
    {"HistoryWindow", T::Rect, "20 20 100 100"},
    {"BookmarkFile", T::Text, "qorbkmrk.htm"},
    {"PreviewPages", T::Int, "1"},
};

// Guards the creation and replacement of g_profile, not the reads and writes made through the
// reference that QorProfile returns.
std::mutex g_profileMutex;
std::unique_ptr<platform::IniFile> g_profile;

// A signed decimal integer at *p, blanks before it skipped; false when there is none or it does
// not fit an int.
bool ReadInt(const char*& p, int* out) {
    while (*p == ' ') ++p;
    const char* start = p;
    if (*p == '-' || *p == '+') ++p;
    // Without this test strtol would answer 0 for text that holds no number. It also refuses a
    // sign with a blank behind it, as in "- 5".
    if (*p < '0' || *p > '9') return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look too large.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    p = end;
    return true;
}

}  // namespace

const std::vector<SettingDef>& SettingsTable() {
    return kTable;
}

const SettingDef* FindSetting(const std::string& key) {
    for (const SettingDef& d : kTable)
        if (strcasecmp(d.key, key.c_str()) == 0) return &d;
    return nullptr;
}

platform::IniFile& QorProfile() {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    if (!g_profile) g_profile = std::make_unique<platform::IniFile>(platform::SettingsFilePath());
    return *g_profile;
}

// Destroys the file object in use, so nobody may still hold a reference from QorProfile when this
// is called.
void SetProfilePathForTests(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    g_profile = std::make_unique<platform::IniFile>(path);
}

int GetProfileInt(const std::string& section, const std::string& key, int def) {
    return QorProfile().GetInt(section, key, def);
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def) {
    return QorProfile().GetString(section, key, def);
}

bool WriteProfileInt(const std::string& section, const std::string& key, int value) {
    return QorProfile().WriteInt(section, key, value);
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value) {
    return QorProfile().WriteString(section, key, value);
}

int SettingInt(const std::string& key) {
    const SettingDef* d = FindSetting(key);
    assert(d && d->def && (d->type == SettingType::Int || d->type == SettingType::Colour) &&
           "SettingInt: unknown key, or one without a single default");
    // Repeats the assert for builds without asserts, where std::atoi would otherwise be handed a
    // null pointer.
    if (!d || !d->def) return 0;
    return GetProfileInt(kSettingsSection, key, std::atoi(d->def));
}

std::string SettingString(const std::string& key) {
    const SettingDef* d = FindSetting(key);
    assert(d && d->def && "SettingString: unknown key, or one without a single default");
    if (!d || !d->def) return "";
    return GetProfileString(kSettingsSection, key, d->def);
}

// Collects all four numbers in v before touching *rect, so a text that breaks off, such as "20 20
// 100", changes nothing. ReadInt moves p behind each number it takes; whatever follows the fourth
// is ignored.
bool ParseRect(const std::string& text, SettingRect* rect) {
    const char* p = text.c_str();
    int v[4];
    for (int& x : v)
        if (!ReadInt(p, &x)) return false;
    *rect = {v[0], v[1], v[2], v[3]};
    return true;
}

std::string FormatRect(const SettingRect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

SettingRect SettingRectValue(const std::string& key) {
    SettingRect rect;
    const SettingDef* d = FindSetting(key);
    assert(d && d->type == SettingType::Rect && "SettingRectValue: not a rectangle key");
    if (!d || !d->def) return rect;
    // The default goes in first and stays when the stored text does not parse. With "5 5 50"
    // stored for HistoryWindow, the second call fails and the result is 20 20 100 100.
    ParseRect(d->def, &rect);
    ParseRect(GetProfileString(kSettingsSection, key, d->def), &rect);
    return rect;
}
