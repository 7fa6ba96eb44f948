// A document's scroll offsets, as the history, the document cache and the documents keep them.
#pragma once

// x then y, in pixels of the document.
struct ScrollPos {
    int x = 0;
    int y = 0;
};
