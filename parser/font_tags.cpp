// The font-change tags: I, B, U and the strike-out family switch one attribute of the character
// format until their end tag; BIG, SMALL, SUB, SUP and FONT change the size or colour; CENTER,
// BLINK, NOBR and WBR change the alignment, the blinking and the line breaking.
#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/font_service.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

constexpr int kBoldWeight = 700;
constexpr int kBigStep = 6;
constexpr int kSmallStep = 3;

}  // namespace

CFontStyle* CHtmlParser::FindDerivedFont(const CFontStyle* from, const CFontStyle* with,
                                         std::uint64_t change) const {
    if (!from) return nullptr;
    for (const DerivedFont& d : m_derivedFonts)
        if (d.to && d.from == from && d.with == with && d.change == change) return d.to;
    return nullptr;
}

CFontStyle* CHtmlParser::InternDerivedFont(const CFontStyle* from, const CFontStyle* with,
                                           std::uint64_t change) {
    CFontStyle* to = m_host->FontStyles().Intern(&m_scratchFont, false);
    // Without a font to start from the scratch copy kept what it held: nothing to remember.
    if (!from || !to) return to;
    m_derivedFonts[m_derivedNext] = DerivedFont{from, with, change, to};
    m_derivedNext = (m_derivedNext + 1) % m_derivedFonts.size();
    return to;
}

void CHtmlParser::OpenFontAttribute(FontAttribute which) {
    m_elementStack->Push(m_current);
    FlushWord();
    const std::uint64_t change =
        DerivedChange(kDeriveOpenAttribute, static_cast<std::uint64_t>(which));
    m_curFont = DeriveFont(CurrentOrDefaultFont(), nullptr, change, [which](CFontStyle& f) {
        switch (which) {
            case FontAttribute::kItalic:
                f.SetItalic(1);
                break;
            case FontAttribute::kWeight:
                f.SetWeight(kBoldWeight);
                break;
            case FontAttribute::kUnderline:
                f.SetUnderline(1);
                break;
            case FontAttribute::kStrikeOut:
                f.SetStrikeOut(1);
                break;
        }
    });
    SkipRestOfTag();
}

void CHtmlParser::CloseFontAttribute(FontAttribute which) {
    FlushWord();
    CLayoutElement* saved = m_elementStack->Pop();
    const CFontStyle* old = saved ? saved->m_props.FontStyle() : nullptr;
    if (!old) old = m_defaultFont;
    const std::uint64_t change =
        DerivedChange(kDeriveCloseAttribute, static_cast<std::uint64_t>(which));
    m_curFont = DeriveFont(CurrentOrDefaultFont(), old, change, [which, old](CFontStyle& font) {
        // Only this one attribute returns; what other tags changed in between stays.
        if (!old) return;
        const FontDesc& f = old->LogFont();
        switch (which) {
            case FontAttribute::kItalic:
                font.SetItalic(f.italic);
                break;
            case FontAttribute::kWeight:
                font.SetWeight(f.weight);
                break;
            case FontAttribute::kUnderline:
                font.SetUnderline(f.underline);
                break;
            case FontAttribute::kStrikeOut:
                font.SetStrikeOut(f.strikeOut);
                break;
        }
    });
    SkipRestOfTag();
}

void CHtmlParser::OnTagI() {
    OpenFontAttribute(FontAttribute::kItalic);
}
void CHtmlParser::OnTagIEnd() {
    CloseFontAttribute(FontAttribute::kItalic);
}
void CHtmlParser::OnTagB() {
    OpenFontAttribute(FontAttribute::kWeight);
}
void CHtmlParser::OnTagBEnd() {
    CloseFontAttribute(FontAttribute::kWeight);
}
void CHtmlParser::OnTagU() {
    OpenFontAttribute(FontAttribute::kUnderline);
}
void CHtmlParser::OnTagUEnd() {
    CloseFontAttribute(FontAttribute::kUnderline);
}
void CHtmlParser::OnTagStrike() {
    OpenFontAttribute(FontAttribute::kStrikeOut);
}
void CHtmlParser::OnTagStrikeEnd() {
    CloseFontAttribute(FontAttribute::kStrikeOut);
}

void CHtmlParser::OpenSizeStep(int step) {
    m_formatStack->Push();
    FlushWord();
    m_scratchFont.CopyFrom(CurrentOrDefaultFont());
    m_scratchFont.SetSizeStep(step);
}

void CHtmlParser::OnTagBig() {
    OpenSizeStep(kBigStep);
    m_curFont = m_host->FontStyles().Intern(&m_scratchFont, false);
    SkipRestOfTag();
}

void CHtmlParser::OnTagSmall() {
    OpenSizeStep(kSmallStep);
    m_curFont = m_host->FontStyles().Intern(&m_scratchFont, false);
    SkipRestOfTag();
}

void CHtmlParser::OpenSubSup(bool sup) {
    CFontStyle* oldFont = CurrentOrDefaultFont();
    OpenSizeStep(kSmallStep);
    CFontStyle* newFont = m_host->FontStyles().Intern(&m_scratchFont, false);
    if (oldFont && newFont) {
        // Measured as the words are, so that the next word finds its font selected already and
        // keeps the shifted descent.
        const std::shared_ptr<const FontMetrics> old = MetricsOf(oldFont);
        const std::shared_ptr<const FontMetrics> small = MetricsOf(newFont);
        if (sup)
            m_descent = m_descent + old->descent - (4 * old->ascent) / 5 + small->descent;
        else
            m_descent = m_descent + small->descent - old->descent / 3;
        m_selectedFont = small;
    }
    m_curFont = newFont;
    SkipRestOfTag();
}

void CHtmlParser::OnTagSub() {
    OpenSubSup(false);
}

void CHtmlParser::OnTagSup() {
    OpenSubSup(true);
}

void CHtmlParser::OnTagFont() {
    CFontStyle* font = CurrentOrDefaultFont();
    std::uint32_t colour = font ? std::uint32_t(font->GetColour()) : 0;
    long long size = 0;
    bool relative = false;
    while (HasMoreAttributes()) {
        if (MatchAttrName("SIZE")) {
            const char* value = GetAttrValue();
            size = ParseNumber(value);
            if (value[0] == '+' || value[0] == '-') {
                relative = true;
                size += 3;
            }
        } else if (MatchAttrName("COLOR")) {
            ParseHexColor(GetAttrValue(), &colour);
        } else {
            SkipAttribute();
        }
    }

    m_formatStack->Push();
    FlushWord();
    // The elements closed from here on stay with the text before them until a blank follows.
    m_noBreak = 1;

    const CFontStyle* standard = relative ? nullptr : m_host->FontStyles().FindById(kStyleStandard);
    // Steps outside 1 to 8 keep the height, so a size far out of range is one of them.
    const int step = size == 0 ? 0 : (size > 100 || size < -100 ? 0 : int(size + 1));
    const std::uint64_t change = DerivedChange(
        kDeriveFontTag, (static_cast<std::uint64_t>(relative) << 41) |
                            (static_cast<std::uint64_t>(size != 0) << 40) |
                            (static_cast<std::uint64_t>(static_cast<std::uint8_t>(step)) << 32) |
                            static_cast<std::uint32_t>(colour));
    m_curFont = DeriveFont(CurrentOrDefaultFont(), standard, change, [&](CFontStyle& f) {
        if (standard) f.SetHeight(standard->GetHeight());
        if (size != 0) f.SetSizeStep(step);
        f.SetColour(std::int32_t(colour));
    });
    SkipRestOfTag();
}

void CHtmlParser::OnTagFontEnd() {
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    // The restored font is selected at once with its own descent, so that the shift of a SUB or
    // SUP ends with its end tag: otherwise a later run in the same small font (SMALL after SUB)
    // would inherit it, and empty SUB pairs would pile it up for the next one.
    if (CFontStyle* font = CurrentOrDefaultFont()) {
        m_selectedFont = MetricsOf(font);
        m_descent = m_selectedFont->descent;
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagCenter() {
    m_elementStack->Push(m_current);
    FlushWord();
    if (m_current) m_current->m_props.SetLineBreak(true);
    m_alignment = kAlignCenter;
    SkipRestOfTag();
}

void CHtmlParser::OnTagCenterEnd() {
    FlushWord();
    if (m_current) m_current->m_props.SetLineBreak(true);
    CLayoutElement* saved = m_elementStack->Pop();
    m_alignment = saved ? saved->m_props.m_align : kAlignLeft;
    SkipRestOfTag();
}

void CHtmlParser::OnTagBlink() {
    FlushWord();
    SkipRestOfTag();
    m_blink = true;
}

void CHtmlParser::OnTagBlinkEnd() {
    FlushWord();
    SkipRestOfTag();
    m_blink = false;
}

void CHtmlParser::OnTagNoBr() {
    m_noBreak = 0xFFFF;
    SkipRestOfTag();
}

void CHtmlParser::OnTagWbr() {
    m_noBreak = 0;
    SkipRestOfTag();
}
