// Storage of the main frame's program-wide switches (see frame_flags.h).
#include "base/frame_flags.h"

std::atomic<bool> g_allImgs{true};
std::atomic<bool> g_unknownTags{false};
