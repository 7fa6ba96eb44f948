// Fuzz target of the INI parser: any bytes parse, answer queries and print without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::IniFile ini("/nonexistent-dir-for-qornet-fuzz/q.INI");
    const std::string text(reinterpret_cast<const char*>(data), size);
    ini.ParseText(text);
    for (const std::string& section : ini.GetSections()) {
        for (const std::string& key : ini.GetKeys(section)) {
            (void)ini.GetString(section, key, "d");
            (void)ini.GetInt(section, key, 7);
            (void)ini.Find(section, key);
        }
    }
    (void)ini.GetInt("Settings", "DocCache", 10);
    // The printed text must parse to the same sections and keys.
    const std::string out = ini.ToText();
    const auto sections = ini.GetSections();
    ini.ParseText(out);
    if (ini.GetSections() != sections) __builtin_trap();
    if (ini.ToText() != out) __builtin_trap();
    return 0;
}
