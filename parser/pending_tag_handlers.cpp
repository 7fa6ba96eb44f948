// Tag handlers whose tags later parts of the parser will read. Until a handler is written it only
// steps over its tag, so the table is complete and no tag text leaks into the page; each one
// leaves this file when its real handler lands.
#include "parser/html_parser.h"

void CHtmlParser::OnTagAddress() {
    SkipTag();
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
void CHtmlParser::OnTagBlockquote() {
    SkipTag();
}
void CHtmlParser::OnTagBody() {
    SkipTag();
}
void CHtmlParser::OnTagCaption() {
    SkipTag();
}
void CHtmlParser::OnTagCaptionEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagDd() {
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
void CHtmlParser::OnTagFn() {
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
void CHtmlParser::OnTagInput() {
    SkipTag();
}
void CHtmlParser::OnTagIsIndex() {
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
void CHtmlParser::OnTagPlainText() {
    SkipTag();
}
void CHtmlParser::OnTagSelect() {
    SkipTag();
}
void CHtmlParser::OnTagSelectEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagStyle() {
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
