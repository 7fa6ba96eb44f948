// The list tags: DL, UL (with DIR and MENU) and OL open a list level and an indented paragraph
// format, their common close gives the formats back; LI puts the item's marker (a number, a
// bullet character, an icon or a picture) into the first-line outdent of the list's style, and
// DT and DD shape the terms and definitions of a definition list.
#include <climits>
#include <cstdio>
#include <string>

#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/font_service.h"
#include "view/img_list_services.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

constexpr int kKindUl = 0;
constexpr int kKindOl = 1;
constexpr int kKindDl = 2;

// The icons of DINGBAT on a list.
constexpr int kFolderIcon = 3;
constexpr int kQuestionIcon = 8;
// The gap behind a marker picture that is wider than the outdent.
constexpr int kWidePictureGap = 5;

// Counters that a page sets and skips stay within the range of int.
int SaturatedAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

}  // namespace

CListLevel& CHtmlParser::ListLevelAt(int depth) {
    const std::size_t index = depth < 0 ? 0 : std::size_t(depth);
    while (m_listLevels.size() <= index) m_listLevels.push_back(std::make_unique<CListLevel>());
    return *m_listLevels[index];
}

void CHtmlParser::OnTagDl() {
    OpenList(kKindDl);
}
void CHtmlParser::OnTagUl() {
    OpenList(kKindUl);
}
void CHtmlParser::OnTagOl() {
    OpenList(kKindOl);
}
void CHtmlParser::OnTagDlEnd() {
    CloseList();
}
void CHtmlParser::OnTagUlEnd() {
    CloseList();
}
void CHtmlParser::OnTagOlEnd() {
    CloseList();
}

void CHtmlParser::OpenList(int kind) {
    CListLevel& level = ListLevelAt(m_listDepth);
    // CONTINUE goes on from where the last list at this depth stopped.
    const int previousCounter = level.m_counter;
    level.Reset();
    m_formatStack->Push();
    FlushWord();
    ClearCommonValues();
    CClearSpec& clear = CurrentClear();
    clear.Reset();

    int start = 1;
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (kind == kKindOl && MatchAttrName("ALIGN")) {
            ParseAlign(GetAttrValue(), &m_alignment);
        } else {
            // A CLEAR holds only while nothing but the attributes before it in the list follows.
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (MatchAttrName("COMPACT")) {
                GetAttrValue();
                level.m_compact = true;
            } else if (kind == kKindUl && MatchAttrName("PLAIN")) {
                GetAttrValue();
                level.m_type = 1;
            } else if (kind == kKindUl && MatchAttrName("SRC")) {
                level.m_src = GetAttrValue();
            } else if (kind == kKindUl && MatchAttrName("DINGBAT")) {
                const char* value = GetAttrValue();
                if (EqualsNoCase(value, "FOLDER"))
                    level.m_dingbat = kFolderIcon;
                else if (EqualsNoCase(value, "QUESTION"))
                    level.m_dingbat = kQuestionIcon;
            } else if (kind == kKindOl && MatchAttrName("CONTINUE")) {
                GetAttrValue();
                start = previousCounter;
            } else if (kind == kKindOl && (MatchAttrName("SEQNUM") || MatchAttrName("START"))) {
                start = ParseNumber(GetAttrValue());
            } else if (kind == kKindOl && MatchAttrName("TYPE")) {
                level.m_type = static_cast<std::uint8_t>(GetAttrValue()[0]);
            } else {
                SkipAttribute();
            }
        }
    }

    static const char* const kNames[] = {"UL", "OL", "DL"};
    static const int kStyles[] = {kStyleUL, kStyleOL, kStyleDL};
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet(kNames[kind], &sheetPara, &sheetFont);
    if (sheetFont) m_curFont = sheetFont;
    CParaStyle* listPara = sheetPara ? sheetPara : m_host->ParaStyles().FindById(kStyles[kind]);
    const CParaStyle* enclosing = m_curPara ? m_curPara : m_defaultPara;
    m_scratchPara.CopyFrom(listPara);
    m_scratchPara.m_leftIndent =
        AddIndent(m_scratchPara.m_leftIndent, enclosing ? enclosing->m_leftIndent : 0);
    // Bullets and numbers hang in an outdent element of their own; only a term keeps the
    // style's hanging indent.
    if (kind != kKindDl) m_scratchPara.m_firstIndent = enclosing ? enclosing->m_firstIndent : 0;
    SetCurrentPara(m_scratchPara);

    BreakLine(false);
    if (kind == kKindOl && m_current) m_current->m_props.SetParaStyle(m_curPara);

    level.m_kind = kind;
    if (kind == kKindUl)
        level.m_counter = BulletCharFor(m_listDepth);
    else if (kind == kKindOl)
        level.m_counter = start;
    if (m_listDepth < INT_MAX) ++m_listDepth;
    SkipRestOfTag();
}

int CHtmlParser::BulletCharFor(int depth) const {
    // The outermost list and every second one inside it take UL_Char_2.
    return m_host->BulletChar(depth % 2 == 0 ? 2 : 1);
}

void CHtmlParser::CloseList() {
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    BreakLine(true);
    if (m_listDepth > 0) --m_listDepth;
    SkipRestOfTag();
}

void CHtmlParser::OnTagDt() {
    if (m_listDepth == 0) {
        SkipRestOfTag();
        return;
    }
    FlushWord();
    ClearCommonValues();
    CurrentClear().Reset();
    ReadCommonAndClear();
    CParaStyle* sheetPara = nullptr;
    CFontStyle* sheetFont = nullptr;
    LookupSheet("DL", &sheetPara, &sheetFont);
    const CParaStyle* term = sheetPara ? sheetPara : m_host->ParaStyles().FindById(kStyleDL);
    m_scratchPara.CopyFrom(m_curPara ? m_curPara : m_defaultPara);
    if (term) m_scratchPara.m_firstIndent = term->m_firstIndent;
    SetCurrentPara(m_scratchPara);
    if (sheetFont) m_curFont = sheetFont;
    BreakLine(false);
    SkipRestOfTag();
}

void CHtmlParser::OnTagDd() {
    ClearCommonValues();
    ReadCommonAttributes();
    FlushWord();
    m_scratchPara.CopyFrom(m_curPara ? m_curPara : m_defaultPara);
    m_scratchPara.m_firstIndent = 0;
    SetCurrentPara(m_scratchPara);
    if (m_current) {
        m_current->m_props.SetDefinition();
        if (m_listDepth > 0 && ListLevelAt(m_listDepth - 1).m_compact)
            m_current->m_props.SetCompactDefinition();
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagLi() {
    const std::uint16_t savedNoBreak = m_noBreak;
    // The marker and its gap never break from the item's first word.
    m_noBreak = 0xFFFF;
    FlushWord();
    BreakLine(true);
    if (m_listDepth == 0) {
        m_noBreak = savedNoBreak;
        SkipRestOfTag();
        return;
    }
    CListLevel& level = ListLevelAt(m_listDepth - 1);
    int dingbat = level.m_dingbat;
    std::string src = level.m_src;
    ClearCommonValues();
    CClearSpec& clear = CurrentClear();
    clear.Reset();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else {
            clear.Reset();
            if (MatchAttrName("CLEAR")) {
                ParseClear(GetAttrValue(), &clear);
            } else if (MatchAttrName("SKIP")) {
                level.m_counter = SaturatedAdd(level.m_counter, ParseNumber(GetAttrValue()));
            } else if (MatchAttrName("SRC")) {
                src = GetAttrValue();
            } else if (MatchAttrName("DINGBAT")) {
                dingbat = ImageServices().IconIndex(std::string("&") + GetAttrValue() + ";");
            } else {
                SkipAttribute();
            }
        }
    }

    if (level.m_kind == kKindOl)
        PutNumberMarker(level);
    else if (level.m_type == 0)
        PutBulletMarker(level, src, dingbat);

    m_wordLen = 0;
    m_spaceWidth = 0;
    m_listItemBegun = true;
    if (m_current) {
        m_current->m_props.m_align = m_alignment;
        m_current = NewElement();
    }
    m_noBreak = savedNoBreak;
    SkipRestOfTag();
}

void CHtmlParser::PutNumberMarker(CListLevel& level) {
    const CParaStyle* ol = m_host->ParaStyles().FindById(kStyleOL);
    const int outdent = ol ? ol->m_firstIndent : 0;
    CloseSpacer(outdent);
    // The longest text: "r", eleven characters of a number and ";-)".
    char number[24];
    switch (level.m_type) {
        case 'A':
        case 'a':
            std::snprintf(number, sizeof number, "%c.)",
                          static_cast<char>(SaturatedAdd(level.m_type, level.m_counter - 1)));
            break;
        case 'I':
            std::snprintf(number, sizeof number, "r%d;-)", level.m_counter);
            break;
        case 'i':
            std::snprintf(number, sizeof number, "R%d;-)", level.m_counter);
            break;
        default:
            std::snprintf(number, sizeof number, "%d.)", level.m_counter);
            break;
    }
    m_wordLen = 0;
    for (const char* c = number; *c; ++c) AppendChar(*c);
    FlushWord();
    level.m_counter = SaturatedAdd(level.m_counter, 1);
    if (m_current) m_current->m_width = -(outdent + m_wordWidth);
}

void CHtmlParser::PutBulletMarker(CListLevel& level, const std::string& src, int dingbat) {
    const CParaStyle* ul = m_host->ParaStyles().FindById(kStyleUL);
    const int outdent = ul ? ul->m_firstIndent : 0;
    CloseSpacer(outdent);
    if (!src.empty() || dingbat != 0) {
        int w = 0;
        if (!src.empty()) {
            QorPoint size;
            AddInlineImage(src, &size);
            w = size.x;
        } else {
            w = InsertIcon(dingbat);
        }
        if (m_current) m_current->m_width = w > -outdent ? kWidePictureGap : -(outdent + w);
    } else {
        CFontStyle* before = m_curFont;
        if (CFontStyle* bullets = m_host->FontStyles().FindById(kStyleWingdings))
            m_curFont = bullets;
        const char bullet = static_cast<char>(level.m_counter);
        int width = 0;
        if (bullet == '\0') {
            // Character 0 (a DL level's bullet field) keeps its room but no text: a NUL would end
            // the element's text wherever it is drawn.
            const std::shared_ptr<const FontMetrics> metrics = MetricsOf(CurrentOrDefaultFont());
            width = metrics ? metrics->widths[0] : 0;
            if (m_current) m_current->m_props.SetFormats(m_curPara, m_curFont);
            CloseSpacer(width);
        } else {
            m_wordLen = 0;
            m_word[m_wordLen++] = bullet;
            FlushWord();
            width = m_wordWidth;
        }
        m_curFont = before;
        if (m_current) m_current->m_width = -(outdent + width);
    }
    m_listItemBegun = true;
}
