// The viewer table. Viewers are started from an argument vector by posix_spawnp, never through a
// shell, so that neither the file name nor the data can add commands; the child is reaped by a
// detached thread so that no SIGCHLD handler is needed and no zombie stays behind.
#include "ui/viewer_table.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/settings.h"
#include "platform/paths.h"
#include "ui/temp_file_list.h"

extern char** environ;

namespace {

constexpr const char* kTempPrefix = "$qor";

std::string Cut(std::string s) {
    if (s.size() > kViewerValueMax) s.resize(kViewerValueMax);
    return s;
}

// The reader of the settings file takes one pair of enclosing quotes away; a value that has them
// itself gets another pair so that it reads back unchanged.
std::string Protect(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return '"' + value + '"';
    return value;
}

bool WriteAllBytes(int fd, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Starts the program; the child is waited for by a thread of its own.
bool Spawn(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // The viewer starts with the signal state of a fresh program, not with what this process
    // blocks or ignores.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

CViewerTable::CViewerTable(CTempFileList* tempFiles) : m_tempFiles(tempFiles) {
    Reload();
}

void CViewerTable::Reload() {
    // Every key is loaded: a table that left some out would drop them from the file at the next
    // WriteAll.
    std::vector<std::unique_ptr<CViewerEntry>> entries;
    platform::IniFile& ini = QorProfile();
    for (const std::string& key : ini.GetKeys(kViewersSection)) {
        auto entry = std::make_unique<CViewerEntry>();
        entry->m_type = key;
        entry->m_command = Cut(ini.GetString(kViewersSection, key));
        entry->m_suffix = Cut(ini.GetString(kSuffixesSection, key));
        entries.push_back(std::move(entry));
    }
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    m_entries.swap(entries);
}

CViewerTable::~CViewerTable() {
    m_tag = 0;
    m_entries.clear();
}

CViewerEntry* CViewerTable::Entry(int n) const {
    if (n < 0 || n >= GetCount()) return nullptr;
    CViewerEntry* e = m_entries[static_cast<std::size_t>(n)].get();
    return e && e->m_tag == platform::kQorTag ? e : nullptr;
}

int CViewerTable::FindType(std::string& type) const {
    std::string clean;
    for (char c : type) {
        if (c != ' ' && c != '\r') clean += c;
    }
    type = clean;
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    for (const auto& e : m_entries) {
        if (e && e->m_type == type) return 1;
    }
    return 0;
}

std::vector<std::string> CViewerTable::ViewerArguments(const std::string& command,
                                                       const std::string& path) {
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\\' && i + 1 < command.size() && command[i + 1] == '"') {
            cur += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;  // "" is an empty argument
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) args.push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(cur);

    for (std::string& a : args) {
        const std::size_t at = a.find("%s");
        if (at != std::string::npos) {
            a.replace(at, 2, path);
            return args;
        }
    }
    if (!args.empty()) args.push_back(path);
    return args;
}

int CViewerTable::LaunchViewer(const std::string& type, const void* data, std::size_t length) {
    CViewerEntry found;
    {
        std::lock_guard<std::mutex> lock(m_lookupMutex);
        const CViewerEntry* entry = nullptr;
        for (const auto& e : m_entries) {
            if (e && e->m_type == type) {
                entry = e.get();
                break;
            }
        }
        if (!entry) return 0;
        found.m_command = entry->m_command;
        found.m_suffix = entry->m_suffix;
    }
    const CViewerEntry* entry = &found;
    int fd = -1;
    const std::string path = platform::CreateTempFile(kTempPrefix, entry->m_suffix, &fd);
    if (path.empty() || fd < 0) return 0;
    const bool written = WriteAllBytes(fd, data, data ? length : 0);
    ::close(fd);
    if (!written) {
        // A viewer would show a cut file as if it were whole.
        ::unlink(path.c_str());
        return 0;
    }
    if (m_tempFiles) m_tempFiles->Add(path);
    return Spawn(ViewerArguments(entry->m_command, path)) ? 1 : 0;
}

std::string CViewerTable::GetType(int n) const {
    const CViewerEntry* e = Entry(n);
    return e ? e->m_type : std::string();
}

void CViewerTable::SetType(int n, const std::string& text) {
    if (CViewerEntry* e = Entry(n)) e->m_type = text;
}

std::string CViewerTable::GetSuffix(int n) const {
    const CViewerEntry* e = Entry(n);
    return e ? e->m_suffix : std::string();
}

void CViewerTable::SetSuffix(int n, const std::string& text) {
    if (CViewerEntry* e = Entry(n)) e->m_suffix = text;
}

std::string CViewerTable::GetCommand(int n) const {
    const CViewerEntry* e = Entry(n);
    return e ? e->m_command : std::string();
}

void CViewerTable::SetCommand(int n, const std::string& text) {
    if (CViewerEntry* e = Entry(n)) e->m_command = text;
}

void CViewerTable::InsertAt(int n) {
    if (n < 0 || n > GetCount()) return;
    m_entries.insert(m_entries.begin() + n, std::make_unique<CViewerEntry>());
}

void CViewerTable::RemoveAt(int n) {
    if (n < 0 || n >= GetCount()) return;
    m_entries.erase(m_entries.begin() + n);
}

bool CViewerTable::WriteAll() const {
    platform::IniFile& ini = QorProfile();
    bool ok = ini.DeleteSection(kViewersSection);
    ok = ini.DeleteSection(kSuffixesSection) && ok;
    for (const auto& e : m_entries) {
        if (!e || e->m_tag != platform::kQorTag || e->m_type.empty()) continue;
        std::string command = e->m_command;
        if (command.find("%s") == std::string::npos) command += " %s";
        ok = ini.WriteString(kViewersSection, e->m_type, Protect(command)) && ok;
        ok = ini.WriteString(kSuffixesSection, e->m_type, Protect(e->m_suffix)) && ok;
    }
    return ok;
}
