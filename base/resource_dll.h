// The resource bundle that replaces the program's own texts, menus and dialogs (named by the
// setting Resources). A bundle is data only: a resource text with a VERSION record, found by its
// bare file name in the program's directory or in the settings directory, never loaded as code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class ResourceStore;
}

// The program's file version 1.0.0.9 (the About box shows it as 1.0.009), four 16-bit parts with
// the first in the top bits, as a bundle's VERSION record gives them.
constexpr std::uint64_t kQornetFileVersion = (std::uint64_t{1} << 48) | 9;

struct ResourceDllHooks {
    // Asks the user the version question; true for Yes.
    std::function<bool(const std::string& text)> askYesNo;
    // Where a bundle is looked for, in this order; empty: the program's directory, then the
    // settings directory.
    std::vector<std::string> searchDirs;
    // The store the bundle is laid over; null: the program's store.
    platform::ResourceStore* target = nullptr;
    // The program's version; the program's own unless a test gives another.
    std::uint64_t programVersion = kQornetFileVersion;
};

// Loads the bundle named library (".dll" added when the name has no '.') over the program's
// resources: the items it holds replace the program's, id by id. programFile is the program's
// file name for the log line. Returns 1 when a bundle was laid over the resources, else 0.
long LoadResourceDll(const std::string& library, const std::string& programFile,
                     const ResourceDllHooks& hooks);

// The question asked when the versions differ.
std::string ResourceVersionQuestion(const std::string& library);
