/*
 * Walks the list once, building each element's bytes in a reused string and then appending them to
 * one growing heap block. Breaks asked for by an element's flags go before its own text, and the
 * wrap break goes after it. The outputs are set only at the end, so a failed run leaves them
 * untouched.
 */
#include "view/text_export.h"

#include <cstring>
#include <string>

#include "base/mem.h"
#include "view/layout_element.h"

namespace {

void AppendBreak(std::string& piece, bool quote) {
    piece += "\r\n";
    if (quote) piece += '>';
}

}  // namespace

bool CTextExport::Render(const CQorPtrList* list, int count, bool quote, char** buffer,
                         long* length) {
    if (!list || count <= 0 || !buffer || !length) return false;
    long capacity = kCapacityStep;
    char* block = static_cast<char*>(MemAlloc(0, static_cast<std::size_t>(capacity + kPadding)));
    if (!block) return false;
    long used = 0;
    long column = 0;
    std::string piece;
    POSITION pos = list->GetHeadPosition();
    // Null nodes use up count too, and a list shorter than count just ends the loop early.
    for (int i = 0; i < count && pos; ++i) {
        const auto* element = static_cast<const CLayoutElement*>(list->GetNext(pos));
        if (!element) continue;
        const CElementProps& props = element->m_props;
        piece.clear();
        if (props.IsParagraphEnd()) {
            AppendBreak(piece, quote);
            AppendBreak(piece, quote);
            column = 0;
        }
        if (props.IsLineBreak()) {
            AppendBreak(piece, quote);
            column = 0;
        }
        piece.append(props.m_text.view());
        // Counts bytes, including the breaks put before the text: a quoted paragraph end starts
        // the line at 6.
        column += static_cast<long>(piece.size());
        if (column > kWrapColumn) {
            AppendBreak(piece, quote);
            column = 0;
        }
        const long size = static_cast<long>(piece.size());
        // used never exceeds capacity, so the subtraction gives the room left. With 30000 used, a
        // piece of 40000 takes capacity from 31000 through 62000 to 124000.
        if (size > capacity - used) {
            // One text may be longer than a whole step: the block grows until the piece fits.
            // It at least doubles, so a long document is copied a few times, not once per step.
            long grown = capacity;
            while (size > grown - used) grown += grown > kCapacityStep ? grown : kCapacityStep;
            char* bigger =
                static_cast<char*>(MemAlloc(0, static_cast<std::size_t>(grown + kPadding)));
            if (!bigger) {
                MemFree(block);
                return false;
            }
            std::memcpy(bigger, block, static_cast<std::size_t>(used));
            MemFree(block);
            block = bigger;
            capacity = grown;
        }
        std::memcpy(block + used, piece.data(), piece.size());
        used += size;
    }
    *buffer = block;
    *length = used;
    // Succeeds even when no element gave text; the caller then still owns a block, with length 0.
    return true;
}
