// The phrase tags: CODE, EM, STRONG and their kin switch the text to a named character style in
// the colour of the surrounding text until their end tag; Q also puts quotation marks around it.
#include <string>

#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/style_tables.h"

namespace {

constexpr char kQuote = '"';

}  // namespace

void CHtmlParser::OpenPhrase(int styleId) {
    m_formatStack->Push();
    FlushWord();

    // The CLASS that a style sheet rule name takes is the tag's own; a phrase tag without one
    // uses none, never what an earlier tag left.
    m_class.clear();
    while (HasMoreAttributes()) {
        if (MatchAttrName("CLASS"))
            m_class = GetAttrValue();
        else
            SkipAttribute();
    }
    CFontStyle* base = m_host->FontStyles().FindById(styleId);
    if (m_host->HasStyleSheet()) {
        // The sheet's format (or the named style) is the base, in its own colour.
        m_pendingPara = nullptr;
        m_pendingFont = nullptr;
        LookupSheet(StyleNameFromId(styleId).c_str(), &m_pendingPara, &m_pendingFont);
        if (m_pendingFont) base = m_pendingFont;
        m_curFont = base;
    }
    CFontStyle* current = CurrentOrDefaultFont();
    const bool underline = !m_linkUrl.empty();
    const std::uint64_t change =
        DerivedChange(kDerivePhrase, (static_cast<std::uint64_t>(current != nullptr) << 33) |
                                         (static_cast<std::uint64_t>(underline) << 32) |
                                         (current ? std::uint32_t(current->GetColour()) : 0));
    m_curFont = DeriveFont(base, nullptr, change, [&](CFontStyle& f) {
        if (current) f.SetColour(current->GetColour());
        if (underline) f.SetUnderline(1);
    });
    SkipRestOfTag();
}

void CHtmlParser::OnTagCode() {
    OpenPhrase(kStyleTT);
}
void CHtmlParser::OnTagEm() {
    OpenPhrase(kStyleEM);
}
void CHtmlParser::OnTagStrong() {
    OpenPhrase(kStyleSTRONG);
}
void CHtmlParser::OnTagSamp() {
    OpenPhrase(kStyleSAMP);
}
void CHtmlParser::OnTagKbd() {
    OpenPhrase(kStyleKBD);
}
void CHtmlParser::OnTagVar() {
    OpenPhrase(kStyleVAR);
}
void CHtmlParser::OnTagDfn() {
    OpenPhrase(kStyleDFN);
}
void CHtmlParser::OnTagCite() {
    OpenPhrase(kStyleCITE);
}
void CHtmlParser::OnTagAu() {
    OpenPhrase(kStyleADDRESS);
}

void CHtmlParser::OnTagPhraseEnd() {
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    SkipRestOfTag();
}

void CHtmlParser::OnTagQ() {
    OpenPhrase(kStyleEM);
    // The opening mark begins the quoted text.
    AppendChar(kQuote);
}

void CHtmlParser::OnTagQEnd() {
    // The closing mark ends the quoted text, in the quote's format.
    AppendChar(kQuote);
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    SkipRestOfTag();
}
