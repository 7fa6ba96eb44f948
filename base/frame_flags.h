// The two program-wide switches of the main frame that the engine reads as well: automatic image
// loading (AllImgs) and the display of unknown tags (UnknownTags). Kept free of GUI headers so
// that the parser can read them from its thread.
#pragma once
#include <atomic>

// Fetch inline pictures by themselves; default on.
extern std::atomic<bool> g_allImgs;
// Show tags the parser does not know as text; default off.
extern std::atomic<bool> g_unknownTags;
