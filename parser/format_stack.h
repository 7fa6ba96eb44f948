// The parser's small records: the two stacks through which tags that change the text until their
// end tag find the old state again, and the state of one open list.
//
// The stacks keep no copies of formats: they keep the element that was current when the open tag
// began, which the tag's own flush then fills with the text before the tag in the old state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/ptr_list.h"
#include "platform/live_registry.h"
#include "view/layout_element.h"

class CElementPool;
class CHtmlParser;
class CParaStyle;
class CFontStyle;

// Saved nodes of the pool's element list (paragraph and character formats). Never empty: a pop
// at depth 0 reads the bottom entry again.
class CFormatStack : public platform::QorTagged {
public:
    // Depth 1; entry 0 is the head node of the pool's list.
    CFormatStack(CElementPool* pool, CHtmlParser* parser);

    // The start of a document: depth 0, and the bottom entry the head node of the list as it is
    // now, so that a pop before the first push reads an element of this document.
    void Reset();
    // Saves the node of the current element (the pool's cursor).
    void Push();
    // Lowers the depth when it is above 0 and gives the formats of the element saved there; a
    // null format (or none at all) is the parser's default. Always true.
    bool Pop(CParaStyle** para, CFontStyle** font);
    int Depth() const { return m_depth; }

private:
    std::vector<POSITION> m_entries;
    int m_depth = 0;
    CElementPool* m_pool;
    CHtmlParser* m_parser;
};

// Saved elements (alignment, no-break state and single font attributes). Never empty.
class CElementStack : public platform::QorTagged {
public:
    // Depth 1; entry 0 is the pool's first element.
    explicit CElementStack(CElementPool* pool);

    // The start of a document: depth 0 and the bottom entry the given element (the first one of
    // the document).
    void Reset(CLayoutElement* bottom);
    void Push(CLayoutElement* element);
    // Lowers the depth when it is above 0 and returns the entry there (the bottom at depth 0).
    CLayoutElement* Pop();
    int Depth() const { return m_depth; }

private:
    std::vector<CLayoutElement*> m_entries;
    int m_depth = 0;
    CElementPool* m_pool;
};

// One open list, kept by list depth; the list handlers fill it.
class CListLevel : public platform::QorTagged {
public:
    CListLevel() { Reset(); }
    void Reset();

    int m_kind = 0;
    int m_counter = 0;  // the item counter, or the bullet character
    int m_bulletWidth = 20;
    std::uint8_t m_type = 0;  // the TYPE letter, or the PLAIN flag
    int m_dingbat = 0;        // icon of the DINGBAT attribute
    bool m_compact = false;
    std::string m_src;  // bullet picture URL
};
