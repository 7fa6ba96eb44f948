// TAB as the parser records it: the tab element's width, its stop record and its alignment, the
// named stop it makes, and the alignment of the text after it; each text also cut into arrivals
// at every byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "parser_test_access.h"
#include "view/tab_record.h"

using parser_test::ExpectSameAtEveryCut;
using parser_test::FakeHost;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;

namespace {

// Each closed element: a tab as "tab", its width, "->" and the sequence number of its target's
// element when it has one; text in quotes; the alignment when it is not 0.
Lines DescribeTabs(FakeHost& host) {
    Lines out;
    int n = host.m_pool.UsedCount() - 1;
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
        const CLayoutElement* e = CElementPool::ElementAt(pos);
        std::ostringstream s;
        if (e->m_props.IsTab()) {
            s << "tab w" << e->m_width << " h" << e->m_height;
            if (const auto* r = dynamic_cast<const CTabRecord*>(e->m_props.Object()))
                s << " ->" << (r->m_target ? r->m_target->m_seq : -1);
            s << " #" << e->m_seq;
        } else {
            s << '"' << e->m_props.m_text << '"';
        }
        if (e->m_props.m_align != 0) s << " align" << int{e->m_props.m_align};
        out.push_back(s.str());
    }
    return out;
}

struct Case {
    std::string text;
    Lines elements;
    std::size_t anchors;
};

}  // namespace

TEST(TabTagTest, TheTabElementItsStopAndItsAlignment) {
    const std::vector<Case> cases = {
        {"a<TAB>b", {"\"a\"", "tab w40 h0 #1", "\"b\""}, 0},
        {"a<TAB INDENT=100>b", {"\"a\"", "tab w100 h0 #1", "\"b\""}, 0},
        // As written; the layout gives a stop no negative room.
        {"<TAB INDENT=-5>", {"\"\"", "tab w-5 h0 #1", "\"\""}, 0},
        // A stop named earlier: width 0 and the stop's element as the target.
        {"<TAB ID=c>x<TAB TO=c>y",
         {"\"\"", "tab w40 h0 #1", "\"x\"", "tab w0 h0 ->1 #3", "\"y\""},
         1},
        // Named later, or in another case: not found.
        {"<TAB TO=c>x<TAB ID=c>y", {"\"\"", "tab w40 h0 #1", "\"x\"", "tab w40 h0 #3", "\"y\""}, 1},
        {"<TAB ID=c>x<TAB TO=C>y", {"\"\"", "tab w40 h0 #1", "\"x\"", "tab w40 h0 #3", "\"y\""}, 1},
        // Any earlier anchor names a stop, also a link's NAME.
        {"<A NAME=n>m</A><TAB TO=n>y", {"\"\"", "\"m\"", "\"\"", "tab w0 h0 ->1 #3", "\"y\""}, 1},
        // ALIGN is the tab element's alone.
        {"a<TAB ALIGN=RIGHT>b", {"\"a\"", "tab w40 h0 #1 align2", "\"b\""}, 0},
        {"<CENTER>a<TAB ALIGN=left>b</CENTER>",
         {"\"\"", "\"a\" align1", "tab w40 h0 #2", "\"b\" align1", "\"\""},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SyncParse parse;
        parse.Run(c.text);
        Lines got = DescribeTabs(parse.Host());
        // The element the end of the document closes says nothing here.
        if (!got.empty()) got.pop_back();
        EXPECT_EQ(got, c.elements);
        EXPECT_EQ(parse.Host().m_anchors.GetCount(), c.anchors);
        ExpectSameAtEveryCut(c.text);
    }
}
