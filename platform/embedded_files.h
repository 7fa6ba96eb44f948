// The table of files that the build embeds into the program (see cmake/EmbedWrite.cmake).
#pragma once
#include <cstddef>

namespace platform {

struct EmbeddedFile {
    const char* name;  // path relative to res/, with '/' separators; null ends the table
    const unsigned char* data;
    std::size_t size;
};

// The resources of res/, ended by an entry whose name is null.
const EmbeddedFile* QorEmbeddedResources();

}  // namespace platform
