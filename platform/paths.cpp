// Where the program keeps its files on Linux: the settings directory in place of the Windows
// directory, temporary files created safely, and file: URLs mapped to local paths.
#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string HomeDir() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// Creates every missing directory of the path with mode 0700; existing ones are left as they are.
void MakeDirs(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDrive(const std::string& s, std::size_t at) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return s.size() >= at + 2 && letter(s[at]) && (s[at + 1] == '|' || s[at + 1] == ':') &&
           (s.size() == at + 2 || s[at + 2] == '/' || s[at + 2] == '\\');
}

// Temporary names come from callers that may take a part of them from outside (a viewer's file
// suffix): a '/' would move the file to another directory, so it cannot pass.
std::string SafeNamePart(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\0') break;
        out += c == '/' ? '_' : c;
    }
    return out;
}

}  // namespace

std::string SettingsDir() {
    std::string dir = Env("QORNET_HOME");
    if (dir.empty()) {
        // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base-directory rules say.
        const std::string xdg = Env("XDG_CONFIG_HOME");
        dir = (!xdg.empty() && xdg[0] == '/') ? xdg + "/qornet" : HomeDir() + "/.config/qornet";
    }
    dir = StripTrailingSlashes(dir);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) MakeDirs(dir);
    return dir;
}

std::string SettingsFilePath() {
    return SettingsDir() + "/qornet.INI";
}

std::string ResolveSettingsPath(const std::string& name) {
    if (name.empty()) return std::string();
    if (name[0] == '/') return name;
    return SettingsDir() + "/" + name;
}

namespace {

// The running program's file; empty when the system does not tell.
std::filesystem::path ProgramFile() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

}  // namespace

std::string ProgramDir() {
    return ProgramFile().parent_path().string();
}

std::string ProgramFileName() {
    return ProgramFile().filename().string();
}

std::string TempDir() {
    std::string dir = Env("TMP");
    if (dir.empty()) dir = Env("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    return StripTrailingSlashes(dir);
}

std::string CreateTempFile(const std::string& prefix, const std::string& suffix, int* fdOut) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (fdOut) *fdOut = -1;
    const std::string dir = TempDir();
    const std::string pre = SafeNamePart(prefix), suf = SafeNamePart(suffix);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        for (int i = 0; i < 10; ++i) name += kChars[rd() % (sizeof kChars - 1)];
        const std::string path = dir + "/" + pre + name + suf;
        // O_EXCL makes the creation fail on any existing name, a symbolic link included, so that
        // no one can point the program at another file by placing a link in a shared /tmp.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return std::string();
        }
        ::fchmod(fd, 0600);  // the mode does not depend on the umask
        if (fdOut)
            *fdOut = fd;
        else
            ::close(fd);
        return path;
    }
    return std::string();
}

std::string FileUrlToPath(const std::string& url) {
    if (!StartsWithNoCase(url, "file:")) return url;
    std::string rest = url.substr(5);
    // Fragment and query are not part of the file name; a '#' or '?' that is part of it comes
    // escaped (PathToFileUrl does so).
    rest = rest.substr(0, rest.find_first_of("#?"));
    if (rest.compare(0, 2, "//") == 0) {
        std::size_t slash = rest.find('/', 2);
        std::string host =
            rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        std::string path = slash == std::string::npos ? std::string("/") : rest.substr(slash);
        if (IsDrive(host, 0) && host.size() == 2) {
            rest = "/" + host + path;  // "file://C|/dir": the drive in the host's place
        } else if (host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
            rest = path;
        } else {
            return std::string();  // a file on another machine: there is no local path for it
        }
    }
    // The drive of a Windows path has no meaning here: what follows it is the path, and its
    // backslashes are separators.
    bool drive = false;
    if (IsDrive(rest, 1) && rest[0] == '/') {
        rest = rest.size() > 3 ? rest.substr(3) : std::string("/");
        drive = true;
    } else if (IsDrive(rest, 0)) {
        rest = rest.size() > 2 ? rest.substr(2) : std::string("/");
        drive = true;
    }
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
            // A NUL would cut the name short at the system's door: no file is named so.
            if (c == '\0') return std::string();
        } else if (drive && c == '\\') {
            c = '/';
        }
        out += c;
    }
    if (drive && (out.empty() || out[0] != '/')) out.insert(out.begin(), '/');
    return out;
}

std::string PathToFileUrl(const std::string& path) {
    if (path.empty()) return std::string();
    std::string abs = path;
    if (abs[0] != '/') {
        std::string cwd;
        if (char* c = ::getcwd(nullptr, 0)) {
            cwd = c;
            std::free(c);
        }
        abs = StripTrailingSlashes(cwd.empty() ? std::string("/") : cwd);
        if (abs != "/") abs += '/';
        abs += path;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (char ch : abs) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Only what a URL cannot hold literally, or what would end the path part, is escaped:
        // other bytes (Windows-1252 letters too) stay readable.
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '#' || c == '?') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace platform
