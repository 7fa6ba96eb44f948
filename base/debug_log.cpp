// The debug log: the file is created exclusively on the first call of a run and opened for
// appending, without following links, on every later call.
#include "base/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/paths.h"

namespace {

// The build date the header has always carried; log readers compare it.
constexpr const char* kBuildDate = "Oct 27 1995";

std::mutex g_logMutex;
std::string g_logPath;

void WriteAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Creates the file and writes its header. Leaves the path empty on failure, so that the next
// call tries again (the temporary directory may appear later).
void StartLogFile() {
    int fd = -1;
    std::string path = platform::CreateTempFile("qordb.", "", &fd);
    if (fd < 0 || path.empty()) return;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    char timeText[64] = "";
    if (localtime_r(&now, &local) && !asctime_r(&local, timeText)) timeText[0] = '\0';

    // asctime's text brings its own line break, so the header ends with an empty line.
    char header[kDebugLineMax];
    int n = std::snprintf(header, sizeof header, "QorDebug %s %s\n", kBuildDate, timeText);
    if (n > 0) WriteAll(fd, header, std::min<std::size_t>(n, sizeof header - 1));
    ::close(fd);
    g_logPath = path;
}

}  // namespace

void DebugLog(const char* format, ...) {
    char line[kDebugLineMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);

    std::lock_guard<std::mutex> lock(g_logMutex);
    if (std::getenv("QOR_DEBUG")) WriteAll(STDERR_FILENO, line, length);
    if (g_logPath.empty()) StartLogFile();
    if (g_logPath.empty()) return;
    int fd = ::open(g_logPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    WriteAll(fd, line, length);
    ::close(fd);
}

std::string DebugLogPath() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logPath;
}

void ResetDebugLogForTests() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logPath.clear();
}
