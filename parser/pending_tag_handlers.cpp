// Tag handlers whose tags later parts of the parser will read. Until a handler is written it only
// steps over its tag, so the table is complete and no tag text leaks into the page; each one
// leaves this file when its real handler lands.
#include "parser/html_parser.h"

void CHtmlParser::OnTagA() {
    SkipTag();
}
void CHtmlParser::OnTagAEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagEm() {
    SkipTag();
}
void CHtmlParser::OnTagPhraseEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagAddress() {
    SkipTag();
}
void CHtmlParser::OnTagAu() {
    SkipTag();
}
void CHtmlParser::OnTagB() {
    SkipTag();
}
void CHtmlParser::OnTagBEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagBanner() {
    SkipTag();
}
void CHtmlParser::OnTagBase() {
    SkipTag();
}
void CHtmlParser::OnTagBgSound() {
    SkipTag();
}
void CHtmlParser::OnTagBig() {
    SkipTag();
}
void CHtmlParser::OnTagFontEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagBlink() {
    SkipTag();
}
void CHtmlParser::OnTagBlinkEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagBlockquote() {
    SkipTag();
}
void CHtmlParser::OnTagBody() {
    SkipTag();
}
void CHtmlParser::OnTagBr() {
    SkipTag();
}
void CHtmlParser::OnTagCaption() {
    SkipTag();
}
void CHtmlParser::OnTagCaptionEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagCenter() {
    SkipTag();
}
void CHtmlParser::OnTagCenterEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagCite() {
    SkipTag();
}
void CHtmlParser::OnTagCode() {
    SkipTag();
}
void CHtmlParser::OnTagDd() {
    SkipTag();
}
void CHtmlParser::OnTagStrike() {
    SkipTag();
}
void CHtmlParser::OnTagStrikeEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagDfn() {
    SkipTag();
}
void CHtmlParser::OnTagUl() {
    SkipTag();
}
void CHtmlParser::OnTagUlEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagDiv() {
    SkipTag();
}
void CHtmlParser::OnTagDl() {
    SkipTag();
}
void CHtmlParser::OnTagDlEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagDt() {
    SkipTag();
}
void CHtmlParser::OnTagImg() {
    SkipTag();
}
void CHtmlParser::OnTagFigEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagFn() {
    SkipTag();
}
void CHtmlParser::OnTagFont() {
    SkipTag();
}
void CHtmlParser::OnTagForm() {
    SkipTag();
}
void CHtmlParser::OnTagFormEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagFrame() {
    SkipTag();
}
void CHtmlParser::OnTagFrameset() {
    SkipTag();
}
void CHtmlParser::OnTagFramesetEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagHr() {
    SkipTag();
}
void CHtmlParser::OnTagI() {
    SkipTag();
}
void CHtmlParser::OnTagIEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagInput() {
    SkipTag();
}
void CHtmlParser::OnTagIsIndex() {
    SkipTag();
}
void CHtmlParser::OnTagKbd() {
    SkipTag();
}
void CHtmlParser::OnTagLh() {
    SkipTag();
}
void CHtmlParser::OnTagLi() {
    SkipTag();
}
void CHtmlParser::OnTagLink() {
    SkipTag();
}
void CHtmlParser::OnTagPre() {
    SkipTag();
}
void CHtmlParser::OnTagPreEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagMeta() {
    SkipTag();
}
void CHtmlParser::OnTagNoBr() {
    SkipTag();
}
void CHtmlParser::OnTagNoFrames() {
    SkipTag();
}
void CHtmlParser::OnTagNote() {
    SkipTag();
}
void CHtmlParser::OnTagOl() {
    SkipTag();
}
void CHtmlParser::OnTagOlEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagOption() {
    SkipTag();
}
void CHtmlParser::OnTagOverlay() {
    SkipTag();
}
void CHtmlParser::OnTagP() {
    SkipTag();
}
void CHtmlParser::OnTagPlainText() {
    SkipTag();
}
void CHtmlParser::OnTagQ() {
    SkipTag();
}
void CHtmlParser::OnTagQEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagSamp() {
    SkipTag();
}
void CHtmlParser::OnTagSelect() {
    SkipTag();
}
void CHtmlParser::OnTagSelectEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagSmall() {
    SkipTag();
}
void CHtmlParser::OnTagStrong() {
    SkipTag();
}
void CHtmlParser::OnTagStyle() {
    SkipTag();
}
void CHtmlParser::OnTagSub() {
    SkipTag();
}
void CHtmlParser::OnTagSup() {
    SkipTag();
}
void CHtmlParser::OnTagTab() {
    SkipTag();
}
void CHtmlParser::OnTagTable() {
    SkipTag();
}
void CHtmlParser::OnTagTableEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagTd() {
    SkipTag();
}
void CHtmlParser::OnTagTextArea() {
    SkipTag();
}
void CHtmlParser::OnTagTh() {
    SkipTag();
}
void CHtmlParser::OnTagTitle() {
    SkipTag();
}
void CHtmlParser::OnTagTr() {
    SkipTag();
}
void CHtmlParser::OnTagU() {
    SkipTag();
}
void CHtmlParser::OnTagUEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagVar() {
    SkipTag();
}
void CHtmlParser::OnTagWbr() {
    SkipTag();
}
