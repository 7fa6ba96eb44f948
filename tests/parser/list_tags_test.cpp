#include <gtest/gtest.h>
#include <iostream>
#include "parser_test_access.h"
using parser_test::SyncParse;
TEST(ListTagsTest, Explore) {
    for (const char* t : {"<UL><LI>a<LI>b</UL>c", "<OL><LI>a<LI>b</OL>", "<DL><DT>t<DD>d</DL>", "x<BLOCKQUOTE>q</BLOCKQUOTE>y", "<TITLE>T&amp;x&folder;</TITLE>z", "<PLAINTEXT>a<b>\n\nc\td"}) {
        SyncParse p; p.Run(t);
        std::cout << "== " << t << "\n";
        for (auto& l : p.BlockElements()) std::cout << "  " << l << "\n";
        for (auto& l : p.Host().m_calls) std::cout << "  call " << l << "\n";
    }
}
