// Words and elements: how characters become a word, how a word is transformed, measured and
// stored in the current element, and how the next element is opened and a paragraph ended.
#include <cstring>

#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

// Only ASCII letters change case: the bytes above 127 are letters of several code pages.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The sizes of the built-in icons by slot (the icon set draws them; the parser only needs their
// size to reserve room).
int BuiltinIconSize(int slot) {
    switch (slot) {
        case 1:
        case 2:
            return 34;
        case 3:
        case 5:
            return 20;
        case 4:
        case 6:
        case 7:
        case 8:
            return 36;
        case 11:
            return 30;
        default:
            return slot >= 9 && slot <= 17 ? 24 : 0;
    }
}

}  // namespace

void CHtmlParser::ForgetMeasuredFormats() {
    for (MeasuredFormat& m : m_measured) m = MeasuredFormat{};
    m_measuredNext = 0;
    m_measuredService = nullptr;
}

const std::shared_ptr<const FontMetrics>& CHtmlParser::MetricsOf(CFontStyle* style) {
    IFontService* measure = m_measure.load(std::memory_order_relaxed);
    if (measure != m_measuredService) {
        ForgetMeasuredFormats();
        m_measuredService = measure;
    }
    // Interned formats are not changed while a parse runs, so the metrics found for a format stay
    // valid for every later word in it.
    for (const MeasuredFormat& m : m_measured)
        if (m.style == style && m.metrics) return m.metrics;
    std::shared_ptr<const FontMetrics> metrics;
    if (measure) {
        metrics = measure->GetMetrics(style->LogFont());
    } else {
        if (!style->HasFont()) style->CreateFont();
        metrics = style->GetMetricsRecord();
    }
    MeasuredFormat& slot = m_measured[m_measuredNext];
    slot = MeasuredFormat{style, std::move(metrics)};
    m_measuredNext = (m_measuredNext + 1) % m_measured.size();
    return slot.metrics;
}

CLayoutElement* CHtmlParser::NewElement() {
    CLayoutElement* element = m_host->ElementPool().NewElement(m_elementsComplete);
    if (m_current) {
        if (m_noBreak != 0) m_current->m_props.SetNoBreak();
        if (m_blink) m_current->m_props.SetBlink(true);
    }
    // A record reused from the previous document must not carry its break request into this one.
    element->m_props.m_clear.Reset();
    element->m_props.SetFormats(m_curPara, m_curFont);
    if (m_curPara) {
        element->m_leftMargin = m_curPara->m_leftIndent;
        element->m_rightMargin = m_curPara->m_rightIndent;
    }
    return element;
}

void CHtmlParser::AppendChar(char c) {
    if (m_wordLen < kWordMax) m_word[m_wordLen++] = c;
}

void CHtmlParser::AppendSplitting(char c) {
    if (m_wordLen >= kWordMax) {
        // A word longer than the buffer goes on in an element of its own on the next line, as
        // plain text does, instead of losing its end.
        FlushWord();
        if (m_current) m_current->m_props.SetLineBreak(true);
    }
    m_word[m_wordLen++] = c;
}

void CHtmlParser::FlushWord() {
    CFontStyle* font = m_curFont ? m_curFont : m_defaultFont;
    if (font && m_wordLen > 0) {
        if (font->IsSmallCaps()) {
            const bool capital = m_word[0] >= 'A' && m_word[0] <= 'Z';
            for (std::size_t i = 0; i < m_wordLen; ++i) m_word[i] = AsciiUpper(m_word[i]);
            if (capital) {
                // The capital stands alone in a larger font, the rest follows it without a
                // possible break.
                CFontStyle* before = m_curFont;
                m_scratchFont.CopyFrom(font);
                m_scratchFont.SetHeight(int(font->GetHeight() * 1.3));
                m_curFont = m_host->FontStyles().Intern(&m_scratchFont, false);
                const std::size_t length = m_wordLen;
                const char rest0 = m_word[1];
                m_wordLen = 1;
                EmitWord();
                if (m_current) m_current->m_props.SetNoBreak();
                m_curFont = before;
                // EmitWord emptied the word; the rest of it is still in the buffer behind the
                // capital.
                m_word[1] = rest0;
                std::memmove(m_word, m_word + 1, length - 1);
                m_wordLen = length - 1;
                font = m_curFont ? m_curFont : m_defaultFont;
            }
        }
        if (m_wordLen > 0) {
            if (font->IsCapitalize()) m_word[0] = AsciiUpper(m_word[0]);
            if (font->IsUpperCase())
                for (std::size_t i = 0; i < m_wordLen; ++i) m_word[i] = AsciiUpper(m_word[i]);
            if (font->IsLowerCase())
                for (std::size_t i = 0; i < m_wordLen; ++i) m_word[i] = AsciiLower(m_word[i]);
        }
    }
    EmitWord();
}

void CHtmlParser::EmitWord() {
    CLayoutElement* element = m_current;
    if (!element) return;
    CParaStyle* para = m_curPara ? m_curPara : m_defaultPara;
    CFontStyle* font = m_curFont ? m_curFont : m_defaultFont;
    element->m_props.m_align = m_alignment;
    if (const CParaStyle* opened = element->m_props.ParaStyle(); opened && para && opened != para) {
        // The element was opened before a block tag changed the paragraph format (a block's
        // first word, or the first word after its end): its margins follow the format it is
        // filled in, by the difference, so that whatever else moved them stays.
        element->m_leftMargin += para->m_leftIndent - opened->m_leftIndent;
        element->m_rightMargin += para->m_rightIndent - opened->m_rightIndent;
    }
    m_word[m_wordLen] = '\0';
    element->m_props.m_text.assign(m_word, m_wordLen);
    if (!m_linkUrl.empty()) {
        element->m_props.SetFormats(para, font, m_linkUrl);
        element->m_props.SetLink();
    } else {
        element->m_props.SetFormats(para, font);
    }

    int width = 0;
    int height = 0;
    if (font) {
        // Held only until the next look-up: no other one happens before the word is stored.
        const std::shared_ptr<const FontMetrics>& metrics = MetricsOf(font);
        if (metrics != m_selectedFont) {
            // The descent stays as it is while the font does not change; SUB and SUP shift it.
            m_selectedFont = metrics;
            m_descent = metrics->descent;
        }
        if (m_wordLen > 0) {
            m_spaceWidth = metrics->widths[' '];
            m_lastText = element;
            width = TextWidth(*metrics, std::string_view(m_word, m_wordLen));
            height = metrics->height;
            m_wordWidth = width;
            m_listItemBegun = false;
            m_ascent = height - m_descent;
        }
    }
    element->m_width = width;
    element->m_height = height;
    element->m_descent = m_descent;
    if (height != 0) m_lineHeight = height;

    m_current = NewElement();
    m_wordLen = 0;
    m_word[0] = '\0';
}

void CHtmlParser::BreakLine(bool resetClear) {
    if (!m_current) return;
    if (m_current->m_props.IsParagraphEnd() && m_wordLen == 0) {
        // The paragraph has just ended: only the element before takes the new state.
        if (CLayoutElement* prev = m_host->ElementPool().GetPrevElement()) {
            prev->m_props.m_align = m_alignment;
            prev->m_props.SetFormats(m_curPara, m_curFont);
        }
        return;
    }
    if (!m_listItemBegun) {
        if (resetClear) m_current->m_props.m_clear.Reset();
        m_current->m_props.SetParagraphEnd(true);
    }
    m_lastText = m_current;
}

void CHtmlParser::AddBlankToLastText() {
    CLayoutElement* last = m_lastText;
    if (!last) return;
    CElementText& text = last->m_props.m_text;
    if (text.empty() || text.back() == ' ') return;
    if (m_noBreak != 0) --m_noBreak;
    text.push_back(' ');
    last->m_width += m_spaceWidth;
}

int CHtmlParser::InsertIcon(int slot) {
    if (!m_current) return 0;
    const int size = BuiltinIconSize(slot) + 2;
    m_current->m_props.SetIcon();
    m_current->m_width = size;
    m_current->m_height = size;
    m_current->m_props.SetId(slot);
    m_current->m_props.SetParaStyle(m_curPara);
    m_current = NewElement();
    return size - 2;
}
