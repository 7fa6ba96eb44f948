// Small routines on files and texts that every subsystem uses: the size of an open file, reading
// a whole file into a zero-padded buffer, and replacements in texts.
#pragma once
#include <cstdio>
#include <string>

// The size of an open file, found by seeking to the end and back to where it was; -1 when the
// file cannot seek.
long GetOpenFileSize(std::FILE* file);
long GetOpenFileSize(int fd);

// Reads the whole file into a new block from MemAlloc of its size + 10 bytes, so that the data are
// always followed by ten zero bytes. The block that *buffer held before is released with MemFree.
// Returns 1 and the size in *length; an empty file gives 1, length 0 and ten zero bytes.
// When the file cannot be opened (or is no regular file) returns 0 and length 0 and leaves
// *buffer untouched; when the read falls short returns 0, length 0 and *buffer null.
int ReadWholeFile(const char* name, char** buffer, long* length);

// Replaces the first occurrence of search by replacement; returns its offset, or -1 when there is
// none (the text is unchanged then). An empty search string finds nothing.
int ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement);

struct ReplacePair {
    const char* search;
    const char* replacement;  // null counts as empty
};
// Applies the pairs in table order; the table ends with an entry whose search string is null or
// empty. The search for a pair goes on behind each inserted replacement, so a replacement is
// never searched again. Returns the number of replacements.
int ReplaceAllPairs(std::string& text, const ReplacePair* pairs);

// Removes every occurrence of the character.
void RemoveChar(std::string& text, char c);
