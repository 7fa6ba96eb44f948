// The format and element stacks, the list level and the shared end of block tags.
#include "parser/format_stack.h"

#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/style_tables.h"

CFormatStack::CFormatStack(CElementPool* pool, CHtmlParser* parser)
    : m_pool(pool), m_parser(parser) {
    m_entries.push_back(pool && pool->List() ? pool->List()->GetHeadPosition() : nullptr);
    m_depth = 1;
}

void CFormatStack::Reset() {
    // Unlike the constructor's depth of 1, depth 0 lets the first Push overwrite the head node in
    // entry 0.
    m_depth = 0;
    // The nodes saved for the previous document may belong to a list that has been freed since.
    POSITION head = m_pool && m_pool->List() ? m_pool->List()->GetHeadPosition() : nullptr;
    m_entries.assign(1, head);
}

void CFormatStack::Push() {
    POSITION node = m_pool ? m_pool->Cursor() : nullptr;
    // Pop leaves its entry in the vector, so a slot above the depth is overwritten here and the
    // vector grows only when nesting gets deeper than before.
    if (std::size_t(m_depth) < m_entries.size())
        m_entries[std::size_t(m_depth)] = node;
    else
        m_entries.push_back(node);
    ++m_depth;
}

bool CFormatStack::Pop(CParaStyle** para, CFontStyle** font) {
    if (m_depth > 0) --m_depth;
    CLayoutElement* element = nullptr;
    if (std::size_t(m_depth) < m_entries.size())
        element = CElementPool::ElementAt(m_entries[std::size_t(m_depth)]);
    // The formats are read from the element now, not at Push, so they include whatever was written
    // to it since.
    CParaStyle* p = element ? element->m_props.ParaStyle() : nullptr;
    CFontStyle* f = element ? element->m_props.FontStyle() : nullptr;
    if (para) *para = p ? p : m_parser->DefaultParaStyle();
    if (font) *font = f ? f : m_parser->DefaultFontStyle();
    return true;
}

CElementStack::CElementStack(CElementPool* pool) : m_pool(pool) {
    CLayoutElement* first =
        pool && pool->List() ? CElementPool::ElementAt(pool->List()->GetHeadPosition()) : nullptr;
    m_entries.push_back(first);
    m_depth = 1;
}

void CElementStack::Reset(CLayoutElement* bottom) {
    m_depth = 0;
    m_entries.assign(1, bottom);
}

// After Reset, pushing A and B gives entries {A, B} at depth 2; three pops then return B, A and A
// again.
void CElementStack::Push(CLayoutElement* element) {
    if (std::size_t(m_depth) < m_entries.size())
        m_entries[std::size_t(m_depth)] = element;
    else
        m_entries.push_back(element);
    ++m_depth;
}

CLayoutElement* CElementStack::Pop() {
    if (m_depth > 0) --m_depth;
    return std::size_t(m_depth) < m_entries.size() ? m_entries[std::size_t(m_depth)] : nullptr;
}

void CListLevel::Reset() {
    m_kind = 0;
    m_counter = 0;
    m_bulletWidth = 20;
    m_type = 0;
    m_dingbat = 0;
    m_compact = false;
    m_src.clear();
}

void CHtmlParser::RestoreSavedElementState() {
    if (CLayoutElement* saved = m_elementStack->Pop()) {
        m_alignment = saved->m_props.m_align;
        // Only a yes or no is restored: the 1 that FONT sets comes back as 0xFFFF or 0.
        m_noBreak = saved->m_props.IsNoBreak() ? 0xFFFF : 0;
    } else {
        m_alignment = kAlignLeft;
        m_noBreak = 0;
    }
}

// Pops both stacks, so the open tag must have pushed on both. The flush comes first because Pop
// replaces m_curPara and m_curFont, which the pending word still needs.
void CHtmlParser::OnBlockEnd() {
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    BreakLine(true);
    RestoreSavedElementState();
    SkipRestOfTag();
}
