// Tag handlers whose tags later parts of the parser will read. Until a handler is written it only
// steps over its tag, so the table is complete and no tag text leaks into the page; each one
// leaves this file when its real handler lands.
#include "parser/html_parser.h"

void CHtmlParser::OnTagCaption() {
    SkipTag();
}
void CHtmlParser::OnTagCaptionEnd() {
    IgnoreEndTag();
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
void CHtmlParser::OnTagTh() {
    SkipTag();
}
void CHtmlParser::OnTagTr() {
    SkipTag();
}
