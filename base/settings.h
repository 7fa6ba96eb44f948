// The program's settings: every key of the section "Settings" with its type and default, and the
// profile functions over the one settings file of the process.
#pragma once
#include <string>
#include <vector>

#include "platform/ini_file.h"

constexpr const char* kSettingsSection = "Settings";

enum class SettingType { Int, Text, Rect, Colour };

struct SettingDef {
    const char* key;
    SettingType type;
    // The default as text; null for the keys whose default depends on the reader (below).
    const char* def;
};

// Every key of "Settings" in the order of the program's documentation.
const std::vector<SettingDef>& SettingsTable();
// The entry of a key (case ignored), or null when the key is not known.
const SettingDef* FindSetting(const std::string& key);

// ImgCache: the number of image cache slots, 10 as the image cache reads it and 20 as the options
// sheet and its Cache page read it.
constexpr int kImgCacheSlotsImageCache = 10;
constexpr int kImgCacheSlotsOptions = 20;
// Resources: the resource bundle's file name, "qorwre01.dll" at start-up and empty on the Misc
// page.
constexpr const char* kResourcesAtStartup = "qorwre01.dll";
constexpr const char* kResourcesOnMiscPage = "";

// The settings file of the process (platform::SettingsFilePath()), opened on first use.
platform::IniFile& QorProfile();
// Replaces the settings file by another one (tests).
void SetProfilePathForTests(const std::string& path);

// The application profile functions, on any section.
int GetProfileInt(const std::string& section, const std::string& key, int def);
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def = "");
bool WriteProfileInt(const std::string& section, const std::string& key, int value);
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value);

// A key of "Settings" with the default of the table. The key must be known and have a single
// default (asserted; 0 or empty when asserts are off). SettingInt serves int and colour keys.
int SettingInt(const std::string& key);
std::string SettingString(const std::string& key);

struct SettingRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const SettingRect&) const = default;
};
// "%d %d %d %d". ParseRect is false (and leaves the rectangle alone) unless the text starts
// with four integers separated by blanks.
bool ParseRect(const std::string& text, SettingRect* rect);
std::string FormatRect(const SettingRect& rect);
// A rectangle key; a value that does not parse gives the table's default.
SettingRect SettingRectValue(const std::string& key);
