// The document as plain text, made from the view's layout elements: every text in list order,
// CR LF where a line breaks, CR LF twice where a paragraph ends, and CR LF after the element
// that carries a line past column 80 (an element's text is never split). With quoting each
// line after a break starts with '>' (mail quotes use this; the first line gets none here).
#pragma once
#include "base/ptr_list.h"

class CTextExport {
public:
    // The first block's capacity, and by how much a full block grows at least (a block past it
    // doubles).
    static constexpr long kCapacityStep = 31000;
    // Zero bytes behind the capacity of every block.
    static constexpr long kPadding = 10;
    // A line is broken after the element that takes the column counter above this.
    static constexpr long kWrapColumn = 80;

    // Renders the first count elements of list (CLayoutElement nodes) into a new MemAlloc
    // block, *buffer, of *length bytes followed by zero bytes; the caller releases it with
    // MemFree. False (nothing handed out) when the list is missing or count is not above 0, or
    // when memory runs out. The caller keeps the list still meanwhile.
    static bool Render(const CQorPtrList* list, int count, bool quote, char** buffer, long* length);
};
