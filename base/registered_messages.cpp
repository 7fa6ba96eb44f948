// The registered messages: the main frame's module registers the find notification and its own
// messages first, then the parser's and the forms module's, and that order stays.
#include "base/registered_messages.h"

#include <mutex>

// Holds the numbers of the registered messages and fills them in one pass. Each variable starts at
// 0 and gets its number from platform::RegisterMessage when RegisterQorMessages runs, so code that
// posts or compares one of them before that call works with 0.
platform::MsgId g_msgFindReplace = 0;
platform::MsgId WM_QOR_GOTSOCKDATA = 0;
platform::MsgId WM_QOR_STARTPARSER = 0;
platform::MsgId WM_QOR_IMGCONVERTED = 0;
platform::MsgId WM_QOR_DRAWSTATUSLINE = 0;
platform::MsgId WM_QOR_SETTITLE = 0;
platform::MsgId WM_QOR_SETWINDOWPOS = 0;
platform::MsgId WM_QOR_GETIMG = 0;
platform::MsgId WM_QOR_CREATEFORMWINDOW = 0;
platform::MsgId WM_QOR_SHOWBANNER = 0;
platform::MsgId WM_QOR_SETISINDEX = 0;
platform::MsgId WM_QOR_SETTOOLBAR = 0;
platform::MsgId WM_QOR_DESTROYCHILDS = 0;
platform::MsgId WM_QOR_LOADDOCUMENT = 0;
platform::MsgId WM_QOR_SOCKET_SEND = 0;
platform::MsgId WM_QOR_FRAMESET = 0;
platform::MsgId WM_QOR_QORPARSED = 0;
platform::MsgId WM_QOR_FROMFILE_RESET = 0;

// While one thread runs the registrations, others that call at the same moment wait in
// std::call_once, so no caller returns with the numbers half filled.
void RegisterQorMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
#define QOR_REGISTER(var, name) var = platform::RegisterMessage(name)
        // The string must stay spelt exactly so: it is the name under which the Windows common
        // dialogs register their find notification.
        QOR_REGISTER(g_msgFindReplace, "commdlg_FindReplace");
        // Variable and string are written separately, so a mismatch between them still compiles. A
        // new message needs a definition above, an extern in the header and a line here.
        QOR_REGISTER(WM_QOR_GOTSOCKDATA, "WM_QOR_GOTSOCKDATA");
        QOR_REGISTER(WM_QOR_STARTPARSER, "WM_QOR_STARTPARSER");
        QOR_REGISTER(WM_QOR_IMGCONVERTED, "WM_QOR_IMGCONVERTED");
        QOR_REGISTER(WM_QOR_DRAWSTATUSLINE, "WM_QOR_DRAWSTATUSLINE");
        QOR_REGISTER(WM_QOR_SETTITLE, "WM_QOR_SETTITLE");
        QOR_REGISTER(WM_QOR_SETWINDOWPOS, "WM_QOR_SETWINDOWPOS");
        QOR_REGISTER(WM_QOR_GETIMG, "WM_QOR_GETIMG");
        QOR_REGISTER(WM_QOR_CREATEFORMWINDOW, "WM_QOR_CREATEFORMWINDOW");
        QOR_REGISTER(WM_QOR_SHOWBANNER, "WM_QOR_SHOWBANNER");
        QOR_REGISTER(WM_QOR_SETISINDEX, "WM_QOR_SETISINDEX");
        QOR_REGISTER(WM_QOR_SETTOOLBAR, "WM_QOR_SETTOOLBAR");
        QOR_REGISTER(WM_QOR_DESTROYCHILDS, "WM_QOR_DESTROYCHILDS");
        QOR_REGISTER(WM_QOR_LOADDOCUMENT, "WM_QOR_LOADDOCUMENT");
        QOR_REGISTER(WM_QOR_SOCKET_SEND, "WM_QOR_SOCKET_SEND");
        QOR_REGISTER(WM_QOR_FRAMESET, "WM_QOR_FRAMESET");
        QOR_REGISTER(WM_QOR_QORPARSED, "WM_QOR_QORPARSED");
        QOR_REGISTER(WM_QOR_FROMFILE_RESET, "WM_QOR_FROMFILE_RESET");
#undef QOR_REGISTER
    });
}
