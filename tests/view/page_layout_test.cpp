// Pages parsed by the real parser into a view core and laid out with the fixed-width font fake
// (13-pixel text: 6 pixels a character): list markers in the outdent, nested indents, definition
// lists with and without COMPACT, blocks on their own margins. Also what the core makes of the
// document-level tags: the document changes it hands to the UI thread (dropped for a page that
// has gone), the BODY colours and the timed refresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/registered_messages.h"
#include "base/settings.h"
#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/html_view_core.h"
#include "view/style_sheet.h"

using Lines = std::vector<std::string>;

namespace {

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_pagelayout_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        m_core = std::make_unique<CHtmlViewCore>(&m_fonts, MakeHtmlParser);
        m_core->ReadSettings();
        m_core->SetLayoutSize(400, 400);
    }
    void TearDown() override {
        m_core.reset();
        platform::MessageBus::Instance().ResetForTests();
        std::filesystem::remove_all(m_dir);
    }

    // Parses the text to its end and lays it out.
    void Show(const std::string& text) {
        ASSERT_EQ(view_test::ParseAndLayOut(*m_core, m_text, text), "");
    }

    // Each element that shows something, as "left,top text" ("[icon n]" for an icon).
    Lines Dump() {
        Lines out;
        CElementPool& pool = m_core->ElementPool();
        std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            std::string what(e->m_props.m_text);
            if (e->m_props.IsIcon()) what = "[icon " + std::to_string(e->m_props.Id()) + "]";
            if (what.empty()) continue;
            std::ostringstream s;
            s << e->m_rect.left << "," << e->m_rect.top << " " << what;
            out.push_back(s.str());
        }
        return out;
    }

    std::filesystem::path m_dir;
    FixedWidthFontService m_fonts;
    std::unique_ptr<CHtmlViewCore> m_core;
    std::string m_text;
};

}  // namespace

TEST_F(PageLayoutTest, MarkersHangInTheOutdentAndTextStartsAtTheParagraphEdge) {
    struct Case {
        std::string text;
        Lines dump;
    };
    // The standard paragraph starts at 20; UL adds 20, OL 30, DL 60 to the enclosing indent.
    const std::vector<Case> cases = {
        // Bullet at 40 - 20, its text at 40.
        {"<UL><LI>one two<LI>three</UL>",
         {"20,21 l", "40,21 one ", "64,21 two", "20,40 l", "40,40 three"}},
        // Nested: the inner list's markers hang in its own outdent.
        {"<UL><LI>a<OL><LI>b<LI>c</OL><LI>d</UL>",
         {"20,21 l", "40,21 a", "40,46 1.)", "70,46 b", "40,65 2.)", "70,65 c", "20,90 l",
          "40,90 d"}},
        // A number wider than the outdent pushes nothing: the text still starts at the edge.
        {"<OL START=10000><LI>x</OL>", {"20,21 10000.)", "50,21 x"}},
        // The icon element is 2 wider than the icon, the gap 0.
        {"<UL DINGBAT=FOLDER><LI>f</UL>", {"20,21 [icon 3]", "42,33 f"}},
        // Terms hang at 80 - 60; a short term keeps its definition on its line, a long one
        // moves it to the next line unless the list is compact.
        {"<DL><DT>t<DD>def<DT>a-long-term<DD>x</DL>",
         {"20,21 t", "80,21 def", "20,40 a-", "32,40 long-", "62,40 term", "80,56 x"}},
        {"<DL COMPACT><DT>a-long-term<DD>x</DL>",
         {"20,21 a-", "32,21 long-", "62,21 term", "86,21 x"}},
        // A block's first word takes the block's margin, and so does the first word after it.
        {"x<BLOCKQUOTE>q</BLOCKQUOTE>y", {"20,6 x", "50,31 q", "20,58 y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show(c.text);
        EXPECT_EQ(Dump(), c.dump);
    }
}

TEST_F(PageLayoutTest, DocumentChangesGoToTheUiThreadInOrderOnlyForTheirPage) {
    Show("<TITLE>T</TITLE><BASE HREF=http://o/d/><META NAME=a><TITLE>U</TITLE>x y z");
    const CViewInvalidation inv = m_core->TakeInvalidation();
    std::vector<std::string> changes;
    for (const CDocumentChange& c : inv.document)
        changes.push_back(std::to_string(int(c.kind)) + c.text);
    EXPECT_EQ(changes, (Lines{"0'T'", "1http://o/d/", "2\nMeta: NAME=a", "0'U'"}));
    // What a parse asked for but the UI thread has not done yet goes with its page.
    Show("<TITLE>V</TITLE>x y z");
    m_core->ResetPageState();
    EXPECT_TRUE(m_core->TakeInvalidation().document.empty());
}

TEST_F(PageLayoutTest, BodyColoursRefreshAndStyleTextReachTheCore) {
    // The colours that BODY does not name stay as they were in use.
    const ColorRef link = m_core->LinkColorInUse();
    Show(
        "<BODY BGCOLOR=#FF0000 TEXT=#FFFFFF><STYLE>\nP {}\n</STYLE>"
        "<META HTTP-EQUIV=Refresh CONTENT=\"5; URL=next.html\">x y z");
    EXPECT_EQ(m_core->BackgroundColor(), 0x0000FFu);
    EXPECT_EQ(m_core->TextColor(), 0xFFFFFFu);
    EXPECT_EQ(m_core->LinkColorInUse(), link);
    EXPECT_EQ(m_core->RefreshUrl(), "next.html");
    EXPECT_GT(m_core->RefreshDeadline(), 0);
    EXPECT_EQ(m_core->PageStyleSheetText(), ">\nP {}\n");
    // The red background repaints the whole view at once.
    m_core->SetColors(0, 0, 0, 0);
    Show("<BODY BGCOLOR=#FF0000>x y z");
    const CViewInvalidation inv = m_core->TakeInvalidation();
    EXPECT_TRUE(inv.all && inv.eraseAll && inv.updateNow);
    m_core->ResetPageState();
    EXPECT_EQ(m_core->RefreshDeadline(), 0);
    EXPECT_EQ(m_core->PageStyleSheetText(), "");
}

namespace {

// The elements that show text, as "left,top text" and their font: the height, "bold" for a
// weight of 700 and the colour in hex when it has one.
Lines DumpWithFonts(CHtmlViewCore& core) {
    Lines out;
    CElementPool& pool = core.ElementPool();
    std::lock_guard<std::mutex> lock(core.GeometryMutex());
    int n = 0;
    for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount(); p = p->next, ++n) {
        const CLayoutElement* e = CElementPool::ElementAt(p);
        const std::string what(e->m_props.m_text);
        if (what.empty()) continue;
        std::ostringstream s;
        s << e->m_rect.left << "," << e->m_rect.top << " " << what;
        if (const CFontStyle* f = e->m_props.FontStyle()) {
            s << " h" << f->GetHeight();
            if (f->GetWeight() == 700) s << " bold";
            if (f->GetColour() != kNoColour) s << " c" << std::hex << f->GetColour();
        }
        out.push_back(s.str());
    }
    return out;
}

}  // namespace

TEST_F(PageLayoutTest, APageStyleSheetGivesItsTagsTheirFormatsAndAlignments) {
    struct Case {
        std::string text;
        Lines dump;
    };
    const std::vector<Case> cases = {
        {"<STYLE>\nH1, H2: text-color=dark-blue\nH1: font-size=30\n</STYLE><H1>a</H1><H2>b</H2>"
         "<H3>c</H3>",
         {"20,21 a h-30 bold c800000", "20,75 b h-21 bold c800000", "20,120 c h-19 bold"}},
        // The rule line is not ended by a line feed: nothing changes.
        {"<STYLE>\nH1: font-size=30</STYLE><H1>a</H1>", {"20,21 a h-24 bold"}},
        // CLASS picks the selector with the class; a selector of its own aligns left, also
        // inside CENTER, while the plain heading keeps the centre.
        {"<STYLE>\nH2.INTRO: text-color=red\n</STYLE><CENTER><H2 CLASS=intro>a</H2><H2>b</H2>"
         "</CENTER>",
         {"20,24 a h-21 bold cc0", "184,69 b h-21 bold"}},
        {"<STYLE>\nADDRESS: align=right\nBLOCKQUOTE: margin-left=100\n</STYLE>"
         "<ADDRESS>a</ADDRESS><BLOCKQUOTE>b</BLOCKQUOTE>",
         {"353,21 a h-15", "100,60 b h-15"}},
        // Phrase tags take the sheet's format and its colour; a phrase tag without a rule
        // takes its named style in that style's own colour while the page has a sheet.
        {"<STYLE>\nEM: text-color=dark-green, font-weight=bold\n</STYLE><FONT COLOR=#FF0000>"
         "<EM>a</EM><CODE>b</CODE>c</FONT>",
         {"20,6 a h-13 bold c8000", "27,6 b h-13", "33,6 c h-13 cff"}},
        {"<STYLE>\nUL: margin-left=100\nPRE: font-size=20\n</STYLE><UL><LI>a</UL><PRE>b</PRE>",
         {"100,21 l h-13", "120,21 a h-13", "20,58 b h-20"}},
        // A second sheet is in force for the tags after it.
        {"<STYLE>\nH1: font-size=30\n</STYLE><H1>a</H1><STYLE>\nH1: font-size=40\n</STYLE>"
         "<H1>b</H1>",
         {"20,21 a h-30 bold", "20,75 b h-40 bold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show(c.text);
        EXPECT_EQ(DumpWithFonts(*m_core), c.dump);
        m_core->ResetPageState();
    }
}

TEST_F(PageLayoutTest, TabStopsMoveTheTextToTheirPlace) {
    struct Case {
        std::string text;
        Lines dump;
    };
    const std::vector<Case> cases = {
        // 6 pixels a character; a plain stop moves by 40.
        {"a<TAB>b", {"20,6 a", "66,6 b"}},
        {"a<TAB INDENT=100>b", {"20,6 a", "126,6 b"}},
        // TO reaches the right edge of the stop named earlier, from before it or after it.
        {"<TAB ID=col>x<BR>abc<TAB TO=col>y", {"60,6 x", "20,22 abc", "60,22 y"}},
        {"abcdefghij<TAB ID=col>x<BR>a<TAB TO=col>y",
         {"20,6 abcdefghij", "120,6 x", "20,22 a", "120,22 y"}},
        // A stop named later, or in another case, is not found: the tab moves by its indent.
        {"<TAB TO=col>x<TAB ID=col>y", {"60,6 x", "106,6 y"}},
        {"<TAB ID=col>x<BR>a<TAB TO=COL>y", {"60,6 x", "20,22 a", "66,22 y"}},
        // A right stop puts the rest of the line at the right edge; the next line keeps the
        // alignment in force before it.
        {"a<TAB ALIGN=RIGHT>b c<BR>d", {"20,6 a", "342,6 b ", "354,6 c", "20,22 d"}},
        // ALIGN is the tab's own: the line stays centred around it.
        {"<CENTER>a<TAB ALIGN=LEFT INDENT=10>b</CENTER>", {"179,12 a", "195,12 b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show(c.text);
        EXPECT_EQ(Dump(), c.dump);
    }
}

TEST_F(PageLayoutTest, ThePagesSheetsLiveUntilThePageIsReset) {
    const std::string page =
        "<STYLE>\nH1: font-size=30\n</STYLE><H1>a</H1><STYLE>\nH1: font-size=40\n</STYLE>"
        "<H1>b</H1>";
    Show(page);
    ASSERT_TRUE(m_core->HasPageStyles());
    const CStyleSheet* second = m_core->CurrentStyleSheet();
    ASSERT_NE(second, nullptr);
    // The first heading still points into the first sheet, which stays alive.
    EXPECT_EQ(DumpWithFonts(*m_core), (Lines{"20,21 a h-30 bold", "20,75 b h-40 bold"}));
    // The same page parsed again finds its sheets instead of making new ones.
    Show(page);
    EXPECT_EQ(m_core->CurrentStyleSheet(), second);
    // A page without a sheet uses none, even before the reset.
    Show("<H1>c</H1>");
    EXPECT_EQ(m_core->CurrentStyleSheet(), nullptr);
    EXPECT_EQ(DumpWithFonts(*m_core), (Lines{"20,21 c h-24 bold"}));
    m_core->ResetPageState();
    EXPECT_FALSE(m_core->HasPageStyles());
    Show("<H1>d</H1>");
    EXPECT_EQ(DumpWithFonts(*m_core), (Lines{"20,21 d h-24 bold"}));
}
