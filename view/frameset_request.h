// CFramesetRequest: what the parser asks of the main frame's frame sets. A FRAMESET, FRAME,
// BANNER or LINK REL=Banner becomes a record on the parser's stack, sent (never posted) to the
// main frame as WM_QOR_FRAMESET with wParam 0 and the record's address as lParam; the parser
// waits until the UI thread has handled it, so the pointers in it only need to live that long.
// Once handled its tag is cleared, so that a stale address never passes the frame's check.
// WM_QOR_FRAMESET with wParam 1 carries no record: a layout pass has finished and automatic
// sizes may grow.
#pragma once
#include <cstdint>

#include "platform/message_bus.h"

class IParserHost;

struct CFramesetRequest {
    static constexpr std::uint16_t kTag = 0x2141;

    enum Kind : std::uint16_t {
        kBegin = 1,     // begin a frame set: rows, columns
        kEnd = 2,       // end the current frame set
        kFrame = 3,     // a frame: source, name, margins, no-resize
        kPutView = 4,   // put an existing view into a cell: view, row, column
        kHtmlText = 5,  // HTML text for a cell: text, length, base URL, row, column
    };

    // wParam of WM_QOR_FRAMESET.
    static constexpr platform::WParam kRecord = 0;
    static constexpr platform::WParam kFitToContent = 1;

    std::uint16_t tag = kTag;
    std::uint16_t kind = 0;
    const char* text = nullptr;     // kind 5: the characters of an HTML text
    std::uint32_t textLength = 0;   // kind 5
    const char* baseUrl = nullptr;  // kind 5: NUL-terminated
    std::int32_t row = 0;           // kinds 4 and 5, 1-based
    std::int32_t column = 0;        // kinds 4 and 5, 1-based
    IParserHost* view = nullptr;    // kind 4: the view to put into the cell (its parser host)
    std::uint32_t reserved[2] = {0, 0};
    const char* rows = nullptr;     // kind 1: the ROWS text
    const char* columns = nullptr;  // kind 1: the COLS text
    const char* source = nullptr;   // kind 3: the SRC text
    const char* name = nullptr;     // kind 3: the NAME text
    std::int32_t marginWidth = 0;   // kind 3
    std::int32_t marginHeight = 0;  // kind 3
    std::uint8_t noResize = 0;      // kind 3
    std::uint8_t second = 0;        // kind 3, always 0
    // The view whose parser sent the record (every kind). The frame takes requests from the main
    // view only: a pane's own document cannot build frame sets inside the ones it is shown in,
    // which is also what stops a frame set that loads itself.
    IParserHost* sender = nullptr;

    CFramesetRequest() = default;
    CFramesetRequest(const CFramesetRequest&) = delete;
    CFramesetRequest& operator=(const CFramesetRequest&) = delete;
    ~CFramesetRequest() { tag = 0; }

    bool IsValid() const { return tag == kTag; }

    // The records of each kind, with every field the kind does not use left empty.
    static void MakeBegin(CFramesetRequest& r, IParserHost* sender, const char* rows,
                          const char* columns);
    static void MakeEnd(CFramesetRequest& r, IParserHost* sender);
    static void MakeFrame(CFramesetRequest& r, IParserHost* sender, const char* source,
                          const char* name, int marginWidth, int marginHeight, bool noResize);
    static void MakePutView(CFramesetRequest& r, IParserHost* sender, IParserHost* view, int row,
                            int column);
    static void MakeHtmlText(CFramesetRequest& r, IParserHost* sender, const char* text,
                             std::uint32_t length, const char* baseUrl, int row, int column);
};

// Sends the record to the host's main frame (IParserHost::FrameHandle) and clears its tag once
// the frame has handled it. Without a frame nothing is sent and the tag is cleared all the same.
// Returns the frame's result (0).
platform::LResult SendFramesetRequest(IParserHost& host, CFramesetRequest& request);
