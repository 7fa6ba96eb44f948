// Files and text replacements. The replacements work on std::string, so no holding buffer can be
// overrun however long the text behind an occurrence is.
#include "base/text_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/mem.h"

namespace {

// Measures and reads files, and edits strings in place. ReadWholeFile takes the length from
// GetOpenFileSize and fills a block that is kZeroPad bytes longer; it writes no zeros itself, so
// the padding depends on MemAlloc returning zeroed memory.
constexpr long kZeroPad = 10;

}  // namespace

long GetOpenFileSize(std::FILE* file) {
    if (!file) return -1;
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

long GetOpenFileSize(int fd) {
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    return size < 0 ? -1 : static_cast<long>(size);
}

int ReadWholeFile(const char* name, char** buffer, long* length) {
    *length = 0;
    if (!name) return 0;
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // A directory or a device opens on this system but has no size worth reading; it counts as a
    // file that cannot be opened.
    struct stat st {};
    long size = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = GetOpenFileSize(fd);
    if (size < 0) {
        ::close(fd);
        return 0;
    }

    // The old block goes before the new one is requested, so a failure from here on leaves *buffer
    // null instead of the old data. On entry *buffer must not be an uninitialised pointer.
    MemFree(*buffer);
    *buffer = static_cast<char*>(MemAlloc(66, static_cast<std::size_t>(size) + kZeroPad));
    if (!*buffer) {
        ::close(fd);
        return 0;
    }
    long done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, *buffer + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    // True after a read error or when the file shrank after it was measured; bytes added since
    // then are not read.
    if (done < size) {
        MemFree(*buffer);
        *buffer = nullptr;
        return 0;
    }
    *length = size;
    return 1;
}

int ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement) {
    // std::string::find would match an empty string at offset 0 and the replacement would be
    // inserted there.
    if (search.empty()) return -1;
    std::size_t at = text.find(search);
    if (at == std::string::npos) return -1;
    text.replace(at, search.size(), replacement);
    return static_cast<int>(at);
}

// Each pair runs over the whole text before the next, so a later pair also sees what earlier ones
// inserted: "ab" with a to b, then b to c, becomes "bb", then "cc", and the count is 3.
int ReplaceAllPairs(std::string& text, const ReplacePair* pairs) {
    int count = 0;
    for (const ReplacePair* p = pairs; p && p->search && *p->search; ++p) {
        const std::string search = p->search;
        const std::string replacement = p->replacement ? p->replacement : "";
        std::size_t from = 0;
        for (;;) {
            std::size_t at = text.find(search, from);
            if (at == std::string::npos) break;
            text.replace(at, search.size(), replacement);
            // Starting again at the match itself would never end for a pair such as a to aa.
            from = at + replacement.size();
            ++count;
        }
    }
    return count;
}

void RemoveChar(std::string& text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}
