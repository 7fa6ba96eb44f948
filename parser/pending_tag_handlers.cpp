// Tag handlers whose tags later parts of the parser will read. Until a handler is written it only
// steps over its tag, so the table is complete and no tag text leaks into the page; each one
// leaves this file when its real handler lands.
#include "parser/html_parser.h"

void CHtmlParser::OnTagBanner() {
    SkipTag();
}
void CHtmlParser::OnTagBgSound() {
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
void CHtmlParser::OnTagLink() {
    SkipTag();
}
void CHtmlParser::OnTagNoFrames() {
    SkipTag();
}
void CHtmlParser::OnTagOption() {
    SkipTag();
}
void CHtmlParser::OnTagSelect() {
    SkipTag();
}
void CHtmlParser::OnTagSelectEnd() {
    IgnoreEndTag();
}
void CHtmlParser::OnTagTab() {
    SkipTag();
}
void CHtmlParser::OnTagTextArea() {
    SkipTag();
}
