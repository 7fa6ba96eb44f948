/*
 * Fills the parser's request records and delivers them to the main frame. Each Make function
 * resets the caller's record through one shared helper, then sets the fields of its own kind, so
 * one record can serve several requests in turn. Texts and views are kept as bare pointers, never
 * copied.
 */
#include "view/frameset_request.h"

#include "base/registered_messages.h"
#include "view/parser_host.h"

namespace {
// Resets field by field, since the record's deleted assignment rules out overwriting it with a
// fresh one. A field added to the struct needs a line here too, or a reused record carries its old
// value into the next request.
void Start(CFramesetRequest& r, IParserHost* sender, std::uint16_t kind) {
    r.tag = CFramesetRequest::kTag;
    r.kind = kind;
    r.text = nullptr;
    r.textLength = 0;
    r.baseUrl = nullptr;
    r.row = 0;
    r.column = 0;
    r.view = nullptr;
    r.reserved[0] = r.reserved[1] = 0;
    r.rows = nullptr;
    r.columns = nullptr;
    r.source = nullptr;
    r.name = nullptr;
    r.marginWidth = 0;
    r.marginHeight = 0;
    r.noResize = 0;
    r.second = 0;
    r.sender = sender;
}
}  // namespace

void CFramesetRequest::MakeBegin(CFramesetRequest& r, IParserHost* sender, const char* rows,
                                 const char* columns) {
    // Has to run before the assignments below, as it nulls both lists.
    Start(r, sender, kBegin);
    r.rows = rows;
    r.columns = columns;
}

void CFramesetRequest::MakeEnd(CFramesetRequest& r, IParserHost* sender) {
    Start(r, sender, kEnd);
}

void CFramesetRequest::MakeFrame(CFramesetRequest& r, IParserHost* sender, const char* source,
                                 const char* name, int marginWidth, int marginHeight,
                                 bool noResize) {
    Start(r, sender, kFrame);
    r.source = source;
    r.name = name;
    r.marginWidth = marginWidth;
    r.marginHeight = marginHeight;
    // Stored as exactly 1 or 0; second keeps the 0 from Start.
    r.noResize = noResize ? 1 : 0;
}

void CFramesetRequest::MakePutView(CFramesetRequest& r, IParserHost* sender, IParserHost* view,
                                   int row, int column) {
    Start(r, sender, kPutView);
    r.view = view;
    r.row = row;
    r.column = column;
}

void CFramesetRequest::MakeHtmlText(CFramesetRequest& r, IParserHost* sender, const char* text,
                                    std::uint32_t length, const char* baseUrl, int row,
                                    int column) {
    Start(r, sender, kHtmlText);
    r.text = text;
    r.textLength = length;
    r.baseUrl = baseUrl;
    r.row = row;
    r.column = column;
}

platform::LResult SendFramesetRequest(IParserHost& host, CFramesetRequest& request) {
    platform::LResult result = 0;
    if (const platform::TargetHandle frame = host.FrameHandle())
        result =
            platform::MessageBus::Instance().Send(frame, WM_QOR_FRAMESET, CFramesetRequest::kRecord,
                                                  reinterpret_cast<platform::LParam>(&request));
    // Correct only because Send returns after the handling: with a queued message the frame would
    // find tag 0 and IsValid would fail. Sending the record again takes another Make call first.
    request.tag = 0;
    return result;
}
