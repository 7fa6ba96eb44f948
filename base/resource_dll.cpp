// Loading a resource bundle at start-up: name rules, the search, the version check and the log
// line.
#include "base/resource_dll.h"

#include <filesystem>

#include "base/debug_log.h"
#include "platform/paths.h"
#include "platform/resource_store.h"

namespace {

// A bundle is named by a bare file name: anything that could lead to another directory is
// refused, so that a setting cannot make the program read a file from an arbitrary place.
bool IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string FindBundle(const std::string& name, const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return std::string();
}

}  // namespace

std::string ResourceVersionQuestion(const std::string& library) {
    return "The version of Qornet and the version of " + library + " do not match\nUse it anyway?";
}

long LoadResourceDll(const std::string& library, const std::string& programFile,
                     const ResourceDllHooks& hooks) {
    std::string name = library;
    if (name.find('.') == std::string::npos) name += ".dll";
    if (!IsBareFileName(name)) return 0;

    std::vector<std::string> dirs = hooks.searchDirs;
    if (dirs.empty()) dirs = {platform::ProgramDir(), platform::SettingsDir()};
    const std::string path = FindBundle(name, dirs);
    // No file, or a file without a version: the program keeps its own resources silently.
    if (path.empty()) return 0;
    platform::ResourceStore bundle;
    platform::ResourceStore::BundleFailure failure{};
    const bool parsed = bundle.LoadBundle(path, nullptr, &failure);
    if (!parsed && failure != platform::ResourceStore::BundleFailure::NotABundle) return 0;

    if (parsed && bundle.Version() != hooks.programVersion) {
        if (!hooks.askYesNo || !hooks.askYesNo(ResourceVersionQuestion(name))) return 0;
    }
    // A file that does not parse as a bundle is a load that failed.
    const long handle = parsed ? 1 : 0;
    if (parsed) {
        platform::ResourceStore& target =
            hooks.target ? *hooks.target : platform::ResourceStore::Instance();
        target.OverlayWith(bundle);
    }
    DebugLog("%s %s %ld\n", name.c_str(), programFile.c_str(), handle);
    return handle;
}
