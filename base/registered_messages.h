// The registered messages by which the worker threads and the network objects hand work to the
// user-interface thread, the main frame and the view. Their numbers are fixed by
// RegisterQorMessages at start-up, before any window exists.
#pragma once
#include "platform/message_bus.h"

// The common find dialog's notification, registered as "commdlg_FindReplace".
extern platform::MsgId g_msgFindReplace;

extern platform::MsgId WM_QOR_GOTSOCKDATA;
extern platform::MsgId WM_QOR_STARTPARSER;
extern platform::MsgId WM_QOR_IMGCONVERTED;
extern platform::MsgId WM_QOR_DRAWSTATUSLINE;
extern platform::MsgId WM_QOR_SETTITLE;
extern platform::MsgId WM_QOR_SETWINDOWPOS;
extern platform::MsgId WM_QOR_GETIMG;
extern platform::MsgId WM_QOR_CREATEFORMWINDOW;
extern platform::MsgId WM_QOR_SHOWBANNER;
extern platform::MsgId WM_QOR_SETISINDEX;
extern platform::MsgId WM_QOR_SETTOOLBAR;
extern platform::MsgId WM_QOR_DESTROYCHILDS;
extern platform::MsgId WM_QOR_LOADDOCUMENT;
extern platform::MsgId WM_QOR_SOCKET_SEND;
extern platform::MsgId WM_QOR_FRAMESET;
extern platform::MsgId WM_QOR_QORPARSED;
extern platform::MsgId WM_QOR_FROMFILE_RESET;

// Registers every message under its name in the program's order. Calling it again changes
// nothing.
void RegisterQorMessages();
