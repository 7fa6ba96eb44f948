// Tables between the parser and the layout thread: a document of nested tables that arrives in
// pieces while passes lay out what has come, and parses started again while a pass still works on
// the last parse's tables, end in the rectangles of one pass over the whole text; the table list
// keeps no more than the last parse's tables once nothing is in use.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "layout_fixture.h"
#include "view/html_table.h"

using view_test::Buffer;
using view_test::Rects;
using view_test::RunPass;
using view_test::WaitUntil;
using namespace std::chrono_literals;

namespace {

class TableThreadsTest : public view_test::LayoutFixture {};

std::string NestedPage() {
    std::string text = "<p>start";
    for (int block = 0; block < 6; ++block) {
        text +=
            "<table border cellpadding=2><caption>block " + std::to_string(block) + "</caption>";
        for (int r = 0; r < 8; ++r) {
            text += "<tr><td>row " + std::to_string(r) + " <b>bold</b><td bgcolor=#00ff00>";
            if (r % 3 == 0)
                text += "<table border><tr><td>inner " + std::to_string(r) +
                        "<td rowspan=2>tall<tr><td>below</table>";
            else
                text += "cell <a href=x.html>link</a> words";
            text += "<td colspan=" + std::to_string(1 + r % 2) + ">last";
        }
        text += "</table><p>between " + std::to_string(block);
    }
    return text;
}

// The rectangles after a parse of the whole text at once and one pass.
std::vector<QorRect> OnePass(std::unique_ptr<CHtmlViewCore> core, const std::string& text) {
    core->Parser()->StoreData(Buffer(text, text.size()), text.size(), long(text.size()));
    core->Parser()->Restart();
    EXPECT_TRUE(WaitUntil([&] {
        return HtmlParserOf(*core)->ParseCount() == 1 && core->Parser()->IdleEvent().IsSet();
    })) << "the parse of the whole text did not end";
    EXPECT_TRUE(RunPass(*core));
    return Rects(*core);
}

TEST_F(TableThreadsTest, PiecesLaidOutWhileTheyArriveEndAsOnePass) {
    const std::string text = NestedPage();
    auto fed = MakeCore(500);
    CHtmlParser* parser = HtmlParserOf(*fed);
    auto buffer = std::make_shared<CReceiveBuffer>(text.size());
    std::size_t published = 0;
    const int parts = 16;
    for (int part = 1; part <= parts; ++part) {
        const std::size_t upto = text.size() * static_cast<std::size_t>(part) / parts;
        std::memcpy(buffer->WritableTail(), text.data() + published, upto - published);
        buffer->Publish(upto - published);
        published = upto;
        if (part == 1) {
            parser->StoreData(buffer, published, long(text.size()));
            parser->Restart();
        } else {
            parser->SetData(buffer, published, long(text.size()));
        }
        // Passes run over the part that has come, or not, as the machine allows.
        fed->RequestLayout();
        std::this_thread::sleep_for(3ms);
        fed->TakeInvalidation();
    }
    ASSERT_TRUE(
        WaitUntil([&] { return parser->ParseCount() == 1 && parser->IdleEvent().IsSet(); }, 30000))
        << "the parse of the pieces did not end";
    ASSERT_TRUE(RunPass(*fed));
    const std::vector<QorRect> pieces = Rects(*fed);
    const std::vector<QorRect> whole = OnePass(MakeCore(500), text);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(fed->Tables().GetCount(), 6 + 6 * 3);
}

TEST_F(TableThreadsTest, ASecondPassLaysTheTablesOutAsTheFirst) {
    const std::string text = NestedPage();
    auto core = MakeCore(500);
    ASSERT_TRUE(ParseToEnd(*core, text));
    ASSERT_TRUE(RunPass(*core));
    const std::vector<QorRect> first = Rects(*core);
    ASSERT_TRUE(RunPass(*core));
    EXPECT_EQ(Rects(*core), first);
}

TEST_F(TableThreadsTest, ParsesStartedAgainDuringPassesKeepOnlyTheLastParsesTables) {
    const std::string text = NestedPage();
    auto core = MakeCore(500);
    CHtmlParser* parser = HtmlParserOf(*core);
    core->SetDocumentText(text.data(), long(text.size()));
    // Each new parse begins while a pass may be laying out the last one's tables: those in use
    // stay until a later parse start, none is freed under the pass.
    for (int round = 0; round < 8; ++round) {
        const int before = parser->ParseCount();
        core->RestartParser();
        core->RequestLayout();
        ASSERT_TRUE(WaitUntil([&] { return parser->ParseCount() > before; }, 30000))
            << "parse " << round << " did not begin";
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
    }
    ASSERT_TRUE(WaitUntil([&] { return parser->IdleEvent().IsSet(); }, 30000))
        << "the last parse did not end";
    ASSERT_TRUE(RunPass(*core));
    EXPECT_EQ(Rects(*core), OnePass(MakeCore(500), text));
    // Only the last parse's tables, and perhaps some an earlier pass was using at its start.
    const int count = core->Tables().GetCount();
    EXPECT_GE(count, 24);
    // Once more with nothing in use: exactly one parse's tables.
    const int before = parser->ParseCount();
    core->RestartParser();
    ASSERT_TRUE(WaitUntil(
        [&] { return parser->ParseCount() > before && parser->IdleEvent().IsSet(); }, 30000));
    EXPECT_EQ(core->Tables().GetCount(), 24);
}

}  // namespace
