// P, BR and HR: the tags that break the text flow. P ends a paragraph and sets up the next one,
// BR forces a line break, HR puts a horizontal rule on a paragraph of its own.
#include <cstring>
#include <memory>

#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/anchor_list.h"
#include "view/element_pool.h"
#include "view/layout_element.h"
#include "view/rule_info.h"
#include "view/style_tables.h"

void CHtmlParser::SetNamedAnchor(const std::string& name) {
    if (name.empty()) return;
    if (CQorAnchorList* anchors = m_host->AnchorList())
        anchors->SetAnchor(m_host->ElementPool().Cursor(), name);
}

void CHtmlParser::OnTagP() {
    // P neither opens nor closes a block: the innermost block's state is read and saved again.
    CLayoutElement* block = m_elementStack->Pop();
    const bool itemBegun = m_listItemBegun;
    FlushWord();
    m_listItemBegun = itemBegun;
    if (m_current) m_current->m_props.m_clear.Reset();
    BreakLine(true);
    m_alignment = block ? block->m_props.m_align : kAlignLeft;
    m_noBreak = block && block->m_props.IsNoBreak() ? 0xFFFF : 0;
    m_elementStack->Push(block);

    m_lang.clear();
    m_class.clear();
    m_id.clear();
    if (!m_current) {
        SkipRestOfTag();
        return;
    }
    CClearSpec& clear = m_current->m_props.m_clear;
    clear.Reset();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else {
            // A CLEAR holds only when nothing but ID, LANG, CLASS or ALIGN follows it.
            clear.Reset();
            if (MatchAttrName("CLEAR"))
                ParseClear(GetAttrValue(), &clear);
            else if (MatchAttrName("NOWRAP")) {
                GetAttrValue();
                m_noBreak = 0xFFFF;
            } else
                SkipAttribute();
        }
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagBr() {
    FlushWord();
    if (!m_current) {
        SkipRestOfTag();
        return;
    }
    CClearSpec& clear = m_current->m_props.m_clear;
    clear.Reset();
    while (HasMoreAttributes()) {
        // Any attribute after a CLEAR cancels it.
        clear.Reset();
        if (MatchAttrName("CLEAR"))
            ParseClear(GetAttrValue(), &clear);
        else
            SkipAttribute();
    }
    m_current->m_props.SetLineBreak(true);
    m_lastText = m_current;
    SkipRestOfTag();
}

void CHtmlParser::OnTagHr() {
    const int savedAlignment = m_alignment;
    auto rule = std::make_unique<CRuleInfo>();
    m_formatStack->Push();
    FlushWord();

    m_lang.clear();
    m_class.clear();
    m_id.clear();
    m_alignment = kAlignCenter;
    CClearSpec scratchClear;
    CClearSpec& clear = m_current ? m_current->m_props.m_clear : scratchClear;
    clear.Reset();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else {
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (MatchAttrName("NOSHADE")) {
                rule->m_noShade = true;
            } else if (MatchAttrName("SIZE")) {
                const int size = ParseNumber(GetAttrValue());
                if (size > 1) rule->m_size = size;
            } else if (MatchAttrName("WIDTH")) {
                const char* value = GetAttrValue();
                // Without "%" the width counts in pixels even when the number is not taken, so
                // WIDTH=0 (or a width that is no number) is a rule of 100 pixels.
                rule->m_percent = std::strchr(value, '%') != nullptr;
                const int width = ParseNumber(value);
                if (width >= 1) rule->m_width = width;
            } else {
                SkipAttribute();
            }
        }
    }

    m_curPara = m_host->ParaStyles().FindById(kStyleHR);
    BreakLine(false);
    if (m_current && !m_current->m_props.Object()) {
        m_current->m_props.SetRule();
        m_current->m_props.SetObject(rule.release());
    }
    // The rule element takes the rule's alignment and the HR format; one empty element follows.
    FlushWord();
    FlushWord();

    m_alignment = savedAlignment;
    m_formatStack->Pop(&m_curPara, &m_curFont);
    BreakLine(false);
    SkipRestOfTag();
}
