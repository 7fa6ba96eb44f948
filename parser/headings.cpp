// Headings H1 to H6: a heading paragraph in the style of its level, aligned, cleared, with an
// optional folder icon, an optional picture before the text and the optional numbering.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

// The icon of DINGBAT=FOLDER.
constexpr int kFolderIcon = 3;

// Counters wrap instead of overflowing.
int WrappingAdd(int a, int b) {
    return int(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

}  // namespace

void CHtmlParser::OnTagH1() {
    DoHeading(0);
}
void CHtmlParser::OnTagH2() {
    DoHeading(1);
}
void CHtmlParser::OnTagH3() {
    DoHeading(2);
}
void CHtmlParser::OnTagH4() {
    DoHeading(3);
}
void CHtmlParser::OnTagH5() {
    DoHeading(4);
}
void CHtmlParser::OnTagH6() {
    DoHeading(5);
}

void CHtmlParser::DoHeading(int level) {
    if (level < 0 || level > 5) level = 0;
    std::string src;
    int icon = 0;

    // The element saved is the one that the flush fills with the text before the heading.
    m_elementStack->Push(m_current);
    m_formatStack->Push();
    FlushWord();

    m_headingCounters[level] = WrappingAdd(m_headingCounters[level], 1);
    for (int i = level + 1; i < kHeadingCounters; ++i) m_headingCounters[i] = 0;

    m_lang.clear();
    m_class.clear();
    m_id.clear();
    CClearSpec& clear = m_current->m_props.m_clear;
    clear.Reset();

    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            const char* value = GetAttrValue();
            if (EqualsNoCase(value, "LEFT"))
                m_alignment = 0;
            else if (EqualsNoCase(value, "CENTER"))
                m_alignment = 1;
            else if (EqualsNoCase(value, "RIGHT"))
                m_alignment = 2;
            else if (EqualsNoCase(value, "JUSTIFY"))
                m_alignment = 3;
        } else {
            // A CLEAR holds only when no other attribute follows it.
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (MatchAttrName("SEQNUM")) {
                m_headingCounters[level] = ParseNumber(GetAttrValue());
            } else if (MatchAttrName("SKIP")) {
                m_headingCounters[level] =
                    WrappingAdd(m_headingCounters[level], ParseNumber(GetAttrValue()));
            } else if (MatchAttrName("DINGBAT")) {
                if (EqualsNoCase(GetAttrValue(), "FOLDER")) icon = kFolderIcon;
            } else if (MatchAttrName("SRC")) {
                src = GetAttrValue();
            } else if (MatchAttrName("NOWRAP")) {
                GetAttrValue();
                m_noBreak = 0xFFFF;
            } else {
                SkipAttribute();
            }
        }
    }

    m_pendingPara = nullptr;
    m_pendingFont = nullptr;
    if (m_host->HasStyleSheet()) {
        static const char* const kNames[] = {"H1", "H2", "H3", "H4", "H5", "H6"};
        LookupSheet(kNames[level], &m_pendingPara, &m_pendingFont);
    }

    const int styleId = kStyleH1 + level;
    CParaStyle* para = m_pendingPara ? m_pendingPara : m_host->ParaStyles().FindById(styleId);
    m_scratchPara.CopyFrom(para);
    // Headings inside indented blocks stay indented.
    if (m_curPara) m_scratchPara.m_leftIndent += m_curPara->m_leftIndent;
    m_curPara = m_host->ParaStyles().Intern(&m_scratchPara, false);
    m_curFont = m_pendingFont ? m_pendingFont : m_host->FontStyles().FindById(styleId);

    BreakLine(false);

    if (icon != 0) InsertIcon(icon);

    if (m_headingNumbering) {
        // At most six numbers of eleven characters and ". ": far below the word's room.
        for (int i = 0; i <= level; ++i) {
            char number[16];
            const int n = std::snprintf(number, sizeof number, "%d. ", m_headingCounters[i]);
            for (int k = 0; k < n && k < int(sizeof number) - 1; ++k) AppendChar(number[k]);
        }
        FlushWord();
    }

    if (!src.empty()) AddInlineImage(src, nullptr);

    SkipRestOfTag();
}
