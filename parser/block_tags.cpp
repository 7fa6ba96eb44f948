// The block tags that carry a paragraph format of their own: preformatted text (PRE, LISTING,
// XMP), the rest of a document as plain text (PLAINTEXT), ADDRESS, BLOCKQUOTE and BQ, DIV with
// its abstract, the list header LH, NOTE with its icon and the footnote FN. Except for PRE they
// are closed by the shared block end. Also the helpers that lists and blocks share: the page
// style sheet's formats for a tag, and indents that add up without overflowing.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

// The icons of NOTE by its ROLE or CLASS.
constexpr int kNoteIcon = 4;
constexpr int kCautionIcon = 7;
constexpr int kWarningIcon = 6;

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

int CHtmlParser::AddIndent(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, -kIndentLimit, kIndentLimit));
}

void CHtmlParser::SetCurrentPara(CParaStyle& para) {
    m_curPara = m_host->ParaStyles().Intern(&para, false);
}

void CHtmlParser::LookupSheet(const char* name, CParaStyle** para, CFontStyle** font) {
    *para = nullptr;
    *font = nullptr;
    std::string key = name;
    if (!m_class.empty()) {
        key += '.';
        for (char c : m_class) key += AsciiUpper(c);
    }
    if (!m_host->GetTagStyle(key, para, font, &m_alignment)) {
        *para = nullptr;
        *font = nullptr;
    }
}

void CHtmlParser::CloseSpacer(int width) {
    if (!m_current) return;
    m_current->m_props.m_align = m_alignment;
    m_current->m_width = width;
    m_current = NewElement();
}

void CHtmlParser::BeginBlock() {
    m_elementStack->Push(m_current);
    m_formatStack->Push();
    FlushWord();
    ClearCommonValues();
    CurrentClear().Reset();
}

void CHtmlParser::ClearCommonValues() {
    m_lang.clear();
    m_class.clear();
    m_id.clear();
}

CClearSpec& CHtmlParser::CurrentClear() {
    if (m_current) return m_current->m_props.m_clear;
    m_scratchClear.Reset();
    return m_scratchClear;
}

void CHtmlParser::ReadCommonAttributes() {
    while (HasMoreAttributes()) {
        if (!ReadCommonAttribute()) SkipAttribute();
    }
}

void CHtmlParser::ReadCommonAndClear() {
    CClearSpec& clear = CurrentClear();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else {
            // A CLEAR holds only while nothing but ID, LANG or CLASS follows it.
            clear.Reset();
            if (MatchAttrName("CLEAR"))
                ParseClear(GetAttrValue(), &clear);
            else
                SkipAttribute();
        }
    }
}

void CHtmlParser::OnTagPre() {
    BeginBlock();
    ReadCommonAndClear();
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet("PRE", &sheetPara, &sheetFont);
    m_curFont = sheetFont ? sheetFont : m_host->FontStyles().FindById(kStylePRE);
    const CParaStyle* enclosing = m_curPara ? m_curPara : m_defaultPara;
    CParaStyle pre;
    pre.CopyFrom(sheetPara ? sheetPara : m_host->ParaStyles().FindById(kStylePRE));
    // The block keeps the enclosing indent; a hanging indent of the style moves it right
    // instead, since preformatted lines have no first line of their own.
    const int firstIndent = pre.m_firstIndent == INT_MIN ? INT_MAX : std::abs(pre.m_firstIndent);
    pre.m_leftIndent =
        AddIndent(enclosing ? enclosing->m_leftIndent : 0, std::min(firstIndent, kIndentLimit));
    SetCurrentPara(pre);
    BreakLine(false);
    m_noBreak = 0xFFFF;
    m_preformatted = true;
    SkipRestOfTag();
}

void CHtmlParser::OnTagPreEnd() {
    CLayoutElement* saved = m_elementStack->Pop();
    // The alignment stays as it is: a sheet's alignment for PRE outlives the block.
    m_noBreak = saved && saved->m_props.IsNoBreak() ? 0xFFFF : 0;
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    BreakLine(true);
    m_preformatted = false;
    SkipRestOfTag();
}

void CHtmlParser::OnTagPlainText() {
    // Nothing after the tag is a tag or a reference any more.
    SkipRestOfTag();
    FlushWord();
    m_curPara = m_host->ParaStyles().FindById(kStylePRE);
    m_curFont = m_host->FontStyles().FindById(kStylePRE);
    BreakLine(true);
    m_sourceMode = m_host->IsSourceMode();
    PlainTextLoop();
}

void CHtmlParser::OpenQuoteBlock(const char* sheetName, int styleId, bool readAlign) {
    BeginBlock();
    CClearSpec& clear = CurrentClear();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else {
            // ALIGN comes after CLEAR in the order of the tests, so it cancels a CLEAR before it.
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (readAlign && MatchAttrName("ALIGN")) {
                ParseAlign(GetAttrValue(), &m_alignment);
            } else if (MatchAttrName("NOWRAP")) {
                GetAttrValue();
                m_noBreak = 0xFFFF;
            } else {
                SkipAttribute();
            }
        }
    }
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet(sheetName, &sheetPara, &sheetFont);
    m_curFont = sheetFont ? sheetFont : m_host->FontStyles().FindById(styleId);
    m_curPara = sheetPara ? sheetPara : m_host->ParaStyles().FindById(styleId);
    BreakLine(false);
    SkipRestOfTag();
}

void CHtmlParser::OnTagAddress() {
    OpenQuoteBlock("ADDRESS", kStyleADDRESS, true);
}

void CHtmlParser::OnTagBlockquote() {
    OpenQuoteBlock("BLOCKQUOTE", kStyleBLOCKQUOTE, false);
}

void CHtmlParser::OnTagDiv() {
    BeginBlock();
    CClearSpec& clear = CurrentClear();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else {
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (MatchAttrName("NOWRAP")) {
                GetAttrValue();
                m_noBreak = 0xFFFF;
            } else {
                SkipAttribute();
            }
        }
    }
    if (EqualsNoCase(m_class.c_str(), "ABSTRACT")) {
        m_curPara = m_host->ParaStyles().FindById(kStyleH2);
        m_curFont = m_host->FontStyles().FindById(kStyleH2);
        BreakLine(false);
        m_wordLen = 0;
        for (const char* c = "Abstract"; *c; ++c) AppendChar(*c);
        FlushWord();
        BreakLine(true);
        m_curPara = m_host->ParaStyles().FindById(kStyleBLOCKQUOTE);
        m_curFont = m_host->FontStyles().FindById(kStyleBLOCKQUOTE);
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagLh() {
    if (m_listDepth == 0) {
        SkipRestOfTag();
        return;
    }
    ClearCommonValues();
    ReadCommonAttributes();
    m_elementStack->Push(m_current);
    m_formatStack->Push();
    FlushWord();
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet("LH", &sheetPara, &sheetFont);
    m_curFont = sheetFont ? sheetFont : m_host->FontStyles().FindById(kStyleH3);
    const int kind = ListLevelAt(m_listDepth - 1).m_kind;
    const int listStyle = kind == 1 ? kStyleOL : kind == 2 ? kStyleDL : kStyleUL;
    const CParaStyle* list = m_host->ParaStyles().FindById(listStyle);
    CParaStyle header;
    header.CopyFrom(sheetPara ? sheetPara : m_curPara ? m_curPara : m_defaultPara);
    header.m_firstIndent = 0;
    // The header starts where the item markers hang.
    header.m_leftIndent = AddIndent(header.m_leftIndent, list ? list->m_firstIndent : 0);
    SetCurrentPara(header);
    BreakLine(true);
    SkipRestOfTag();
}

void CHtmlParser::OnTagNote() {
    m_elementStack->Push(m_current);
    m_formatStack->Push();
    FlushWord();
    ClearCommonValues();
    std::string src;
    std::string role;
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("SRC")) {
            src = GetAttrValue();
        } else if (MatchAttrName("ROLE")) {
            role = GetAttrValue();
        } else {
            SkipAttribute();
        }
    }
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet("NOTE", &sheetPara, &sheetFont);
    m_curFont = sheetFont ? sheetFont : m_host->FontStyles().FindById(kStyleNOTE);
    m_curPara = sheetPara ? sheetPara : m_host->ParaStyles().FindById(kStyleNOTE);
    BreakLine(true);
    if (!role.empty() || !m_class.empty()) {
        const auto either = [&](const char* name) {
            return EqualsNoCase(role.c_str(), name) || EqualsNoCase(m_class.c_str(), name);
        };
        const int icon = either("NOTE")      ? kNoteIcon
                         : either("CAUTION") ? kCautionIcon
                         : either("WARNING") ? kWarningIcon
                                             : 0;
        if (icon != 0) InsertIcon(icon);
    }
    if (!src.empty()) AddInlineImage(src, nullptr);
    SkipRestOfTag();
}

void CHtmlParser::OnTagFn() {
    ClearCommonValues();
    ReadCommonAttributes();
    SkipRestOfTag();
}
