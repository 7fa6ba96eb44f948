// CIsIndexRequest: what an ISINDEX element asks of the main frame, built on the parser's stack
// and passed by address with a sent WM_QOR_SETISINDEX, so it is valid only while it is handled.
#pragma once

struct CIsIndexRequest {
    const char* action = nullptr;  // the HREF text; empty when there was none
    const char* prompt = nullptr;  // the PROMPT text; empty when there was none
};
