// TAB: a horizontal tab element in the text flow. With ID it is a named stop at its own place;
// with TO it reaches the right edge of a stop named earlier; otherwise it moves by its indent.
// The layout turns the element into a position.
#include <memory>
#include <string>

#include "parser/attribute_values.h"
#include "parser/html_parser.h"
#include "view/anchor_list.h"
#include "view/element_pool.h"
#include "view/tab_record.h"

namespace {

constexpr int kDefaultTabIndent = 40;

}  // namespace

CLayoutElement* CHtmlParser::FindTabStop(const std::string& name) const {
    CQorAnchorList* anchors = m_host->AnchorList();
    if (!anchors || name.empty()) return nullptr;
    // Names compare with case, and only stops defined so far are known.
    const POSITION node = anchors->FindAnchor(name);
    return node ? CElementPool::ElementAt(node) : nullptr;
}

void CHtmlParser::OnTagTab() {
    int indent = kDefaultTabIndent;
    CLayoutElement* target = nullptr;
    const int savedAlignment = m_alignment;
    // The pending word goes first, so the current element is the fresh one that becomes the tab.
    FlushWord();
    m_lang.clear();
    m_class.clear();
    m_id.clear();
    while (HasMoreAttributes()) {
        if (MatchAttrName("ID")) {
            m_id = GetAttrValue();
            SetNamedAnchor(m_id);
        } else if (MatchAttrName("LANG")) {
            m_lang = GetAttrValue();
        } else if (MatchAttrName("CLASS")) {
            m_class = GetAttrValue();
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else if (MatchAttrName("INDENT")) {
            indent = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("TO")) {
            target = FindTabStop(GetAttrValue());
        } else {
            SkipAttribute();
        }
    }
    if (target) indent = 0;

    if (m_current) {
        CLayoutElement* tab = m_current;
        tab->m_props.SetTab();
        tab->m_props.SetParaStyle(m_curPara);
        tab->m_width = indent;
        tab->m_height = 0;
        tab->m_props.m_align = m_alignment;
        if (target) {
            auto record = std::make_unique<CTabRecord>();
            record->m_target = target;
            tab->m_props.SetObject(record.release());
        }
        m_current = NewElement();
    }
    // ALIGN of a TAB is the tab element's alone.
    m_alignment = savedAlignment;
    SkipRestOfTag();
}
