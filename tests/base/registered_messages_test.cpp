// The registered messages: names, order and repeated registration.
#include "base/registered_messages.h"

#include <gtest/gtest.h>

namespace {

// Registers the messages and walks a table in the expected order: each ID must be non-zero, be
// found under its name and be larger than the one before. Registering again must leave the IDs
// unchanged.
TEST(RegisteredMessages, RegisteredOnceInTheProgramsOrder) {
    RegisterQorMessages();
    // A message added to the registration belongs at the same place in this table, since the order
    // is part of the check.
    struct {
        const char* name;
        platform::MsgId* id;
    } order[] = {
        {"commdlg_FindReplace", &g_msgFindReplace},
        {"WM_QOR_GOTSOCKDATA", &WM_QOR_GOTSOCKDATA},
        {"WM_QOR_STARTPARSER", &WM_QOR_STARTPARSER},
        {"WM_QOR_IMGCONVERTED", &WM_QOR_IMGCONVERTED},
        {"WM_QOR_DRAWSTATUSLINE", &WM_QOR_DRAWSTATUSLINE},
        {"WM_QOR_SETTITLE", &WM_QOR_SETTITLE},
        {"WM_QOR_SETWINDOWPOS", &WM_QOR_SETWINDOWPOS},
        {"WM_QOR_GETIMG", &WM_QOR_GETIMG},
        {"WM_QOR_CREATEFORMWINDOW", &WM_QOR_CREATEFORMWINDOW},
        {"WM_QOR_SHOWBANNER", &WM_QOR_SHOWBANNER},
        {"WM_QOR_SETISINDEX", &WM_QOR_SETISINDEX},
        {"WM_QOR_SETTOOLBAR", &WM_QOR_SETTOOLBAR},
        {"WM_QOR_DESTROYCHILDS", &WM_QOR_DESTROYCHILDS},
        {"WM_QOR_LOADDOCUMENT", &WM_QOR_LOADDOCUMENT},
        {"WM_QOR_SOCKET_SEND", &WM_QOR_SOCKET_SEND},
        {"WM_QOR_FRAMESET", &WM_QOR_FRAMESET},
        {"WM_QOR_QORPARSED", &WM_QOR_QORPARSED},
        {"WM_QOR_FROMFILE_RESET", &WM_QOR_FROMFILE_RESET},
    };
    platform::MsgId previous = 0;
    for (const auto& m : order) {
        EXPECT_NE(*m.id, 0u) << m.name;
        EXPECT_EQ(platform::FindMessage(m.name), *m.id) << m.name;
        // Strictly greater, so two names that share an ID fail as well.
        EXPECT_GT(*m.id, previous) << m.name << " out of order";
        previous = *m.id;
    }
    platform::MsgId first = WM_QOR_GOTSOCKDATA;
    RegisterQorMessages();
    EXPECT_EQ(WM_QOR_GOTSOCKDATA, first);
    // Registering a known name directly returns its existing ID, so separate callers agree on it.
    EXPECT_EQ(platform::RegisterMessage("WM_QOR_GOTSOCKDATA"), first);
}

}  // namespace
