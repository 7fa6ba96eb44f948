// Writing a whole file so that the old one is never half overwritten: the bytes go to a
// temporary file beside the target, which replaces the target by rename only when every byte
// is on the disk. A crash, a full disk or a failed write leave the old file as it was.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <string>

namespace platform {

// Writes length bytes to path through a temporary file in its directory; the new file gets
// the given permission bits. A symbolic link at path is followed, so that the link stays and
// the file it names is replaced. False (and no temporary left behind) on any failure.
bool ReplaceFileContents(const std::string& path, const char* data, std::size_t length,
                         mode_t mode);

}  // namespace platform
