// The debug log: one file per run in the temporary directory, with a header line, to which every
// call appends one formatted text. Used by the resource-library loader and the SMTP client.
//
// Nothing that carries a password or an Authorization header value may be handed to DebugLog;
// this module offers no helper that would log credentials, and callers log server replies and
// file names only.
#pragma once
#include <cstddef>
#include <string>

// The size of the line buffer: a longer formatted text is cut to this size less one byte.
constexpr std::size_t kDebugLineMax = 512;

// printf-style. No line break is added; callers end their formats with "\n". The formatted text
// is written unchanged (a '%' that an argument brings stays). Also written to stderr when the
// environment variable QOR_DEBUG is set. Thread-safe.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The path of this run's log file, empty before the first DebugLog call (or when the file could
// not be created).
std::string DebugLogPath();
// Forgets the log file, so that the next call starts a new one as a new run would.
void ResetDebugLogForTests();
