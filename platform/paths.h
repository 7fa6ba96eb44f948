// Where the program keeps its files: the settings directory, temporary files, and the mapping
// between file: URLs and local paths.
#pragma once
#include <string>

namespace platform {

// $QORNET_HOME, else $XDG_CONFIG_HOME/qornet, else ~/.config/qornet; created when missing.
std::string SettingsDir();
// The settings file "qornet.INI" in the settings directory.
std::string SettingsFilePath();
// A relative name is taken in the settings directory; an absolute one is kept; an empty one
// stays empty.
std::string ResolveSettingsPath(const std::string& name);
// The directory the running program's file lies in, and that file's name; empty when the system
// does not tell.
std::string ProgramDir();
std::string ProgramFileName();
// $TMP, else $TMPDIR, else /tmp.
std::string TempDir();
// Creates a new file in the temporary directory exclusively with mode 0600, named prefix +
// random characters + suffix ('/' in them becomes '_'). Returns its path and an open descriptor (-1
// and an empty path on failure). The caller closes the descriptor.
std::string CreateTempFile(const std::string& prefix, const std::string& suffix, int* fdOut);

// "file:///home/u/a.htm" -> "/home/u/a.htm"; the drive form "file:///C|/dir/a.htm" -> "/dir/a.htm";
// "file://localhost/x" -> "/x". %XX escapes are decoded; fragment and query are dropped. A text
// that is not a file URL is returned unchanged; a file URL of another host, or one whose name
// would hold a NUL, gives an empty path.
std::string FileUrlToPath(const std::string& url);
// "/home/u/a.htm" -> "file:///home/u/a.htm" (relative paths are made absolute first). Only
// controls, blank, '%', '#' and '?' are escaped. An empty path gives an empty text.
std::string PathToFileUrl(const std::string& path);

}  // namespace platform
