// The bookmarks in the toolkit: the list put into a real menu (nesting, separators, what is left
// out, positions past the end) and taken out again, the choice of a link, and in the whole
// browser against nginx the editor opened by its menu command, a page inserted and OK, the menu
// holding it at once and after the browser is started again, and the page loaded from there; an
// OK whose write fails tells it and still rebuilds the menu from the file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/bookmark_dlg.h"
#include "net/doc_interfaces.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"
#include "tests/support/bookmark_entries.h"
#include "tests/support/file_size_limit.h"
#include "ui/bookmark_list.h"

namespace {

using browsertest::ReadFile;
using testsupport::MakeBookmark;

constexpr int kCmdBookmarks = 32783;

// A document that only records what it is asked to load.
class RecordingDocument : public IDocument {
public:
    int LoadURL(const std::string& text) override {
        m_loads.push_back(text);
        return 0;
    }
    IDocView* GetView() const override { return nullptr; }
    IDocLoader* GetLoader() const override { return nullptr; }
    CUrl* GetUrlObject() const override { return nullptr; }
    const std::string& GetUrl() const override { return m_none; }
    void SetHeader(std::string) override {}
    bool SetData(const char*, std::size_t) override { return false; }
    void ReleaseData() override {}
    void SetScroll(int, int) override {}
    void SetTitleText(std::string) override {}
    const std::string& GetTitle() const override { return m_none; }
    bool TakeGeneratedPage(const std::string&, const std::string&) override { return false; }

    std::vector<std::string> m_loads;

private:
    std::string m_none;
};

// A frame with four menus, the fourth holding six fixed items as the browser's does.
wxFrame* MenuFrame() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Lesezeichen-Test");
    auto* bar = new wxMenuBar();
    for (int i = 0; i < 3; ++i) {
        auto* menu = new wxMenu();
        menu->Append(100 + i, "x");
        bar->Append(menu, wxString::Format("M%d", i));
    }
    auto* nav = new wxMenu();
    for (int i = 0; i < 5; ++i) nav->Append(200 + i, wxString::Format("Fest %d", i));
    nav->AppendSeparator();
    bar->Append(nav, "&Navigation");
    frame->SetMenuBar(bar);
    return frame;
}

// The items of a menu from position on, "text=id", "-" for a separator, "text{...}" for a
// pop-up with its own items.
std::string Items(wxMenu* menu, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < menu->GetMenuItemCount(); ++i) {
        const wxMenuItem* item = menu->FindItemByPosition(i);
        if (!out.empty()) out += " ";
        if (item->IsSeparator())
            out += "-";
        else if (item->IsSubMenu())
            out += platform::FromWx(item->GetItemLabel()) + "{" + Items(item->GetSubMenu()) + "}";
        else
            out += platform::FromWx(item->GetItemLabel()) + "=" +
                   std::to_string(CBookmarkList::CommandOfMenuId(item->GetId()));
    }
    return out;
}

// The list of a file's text.
std::unique_ptr<CBookmarkList> ListOfFile(const std::string& body) {
    return CBookmarkList::FromData(
        "<!DOCTYPE Qornet-Bookmark-file-1>\n<TITLE>Qornet Lesezeichen</TITLE>\n"
        "<H1>Qornet Lesezeichen</H1>\n<DL><p>\n" +
        body + "</DL><p> ");
}

}  // namespace

TEST(BookmarkMenu, TheListGoesIntoTheFourthMenuAfterItsFixedItemsAndOutAgain) {
    wxFrame* frame = MenuFrame();
    wxMenu* nav = frame->GetMenuBar()->GetMenu(3);
    auto list = ListOfFile(
        "<DT><A HREF=\"http://a/\">&amp;Erste</A>\n"
        "<DT><H3 >Ordner</H3>\n<DL><p>"
        "<DT><A HREF=\"http://b/\">Innen</A>\n<hr>\n"
        "<DT><H3 >Tiefer</H3>\n<DL><p><DT><A HREF=\"http://c/\">Ganz innen</A>\n"
        "</DL><p>\n</DL><p>\n"
        "<hr>\n<DT><A HREF=\"http://d/\">Letzte</A>\n");
    ASSERT_EQ(list->InsertIntoMenu(frame, kBookmarkMenuIndex, kBookmarkMenuPosition), 1);
    EXPECT_EQ(Items(nav, 6),
              "&Erste=1124 Ordner{Innen=1125 - Tiefer{Ganz innen=1126}} - Letzte=1127");
    // The fixed items stay in front.
    EXPECT_EQ(platform::FromWx(nav->FindItemByPosition(0)->GetItemLabel()), "Fest 0");
    // The menu's ids lie beyond the program's commands and the toolkit's reserved range.
    EXPECT_GT(CBookmarkList::MenuIdOf(kFirstBookmarkId), 65535);
    EXPECT_EQ(CBookmarkList::CommandOfMenuId(CBookmarkList::MenuIdOf(1127)), 1127);
    EXPECT_EQ(CBookmarkList::CommandOfMenuId(32783), 0);

    DeleteBookmarkMenuItems(frame, kBookmarkMenuIndex, kBookmarkMenuPosition);
    EXPECT_EQ(nav->GetMenuItemCount(), 6u);
    EXPECT_EQ(Items(nav, 5), "-");
    // Built again from the same list, as after the editor's OK.
    ASSERT_EQ(list->InsertIntoMenu(frame, kBookmarkMenuIndex, kBookmarkMenuPosition), 1);
    EXPECT_EQ(nav->GetMenuItemCount(), 10u);
    frame->Destroy();
}

TEST(BookmarkMenu, EntriesBelowTheFirstLevelAreLeftOutAndPositionsPastTheEndAppend) {
    wxFrame* frame = MenuFrame();
    wxMenu* nav = frame->GetMenuBar()->GetMenu(3);
    // An extra "</DL>" puts B and the end entry at level -1: the build stops there.
    auto below =
        ListOfFile("<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n<DT><A HREF=\"http://b/\">B</A>\n");
    ASSERT_EQ(below->InsertIntoMenu(frame, kBookmarkMenuIndex, kBookmarkMenuPosition), 1);
    EXPECT_EQ(Items(nav, 6), "A=1124");
    DeleteBookmarkMenuItems(frame, kBookmarkMenuIndex, kBookmarkMenuPosition);

    // A first entry below 0 sets the top level: everything at it or deeper is shown.
    auto negative = CBookmarkList::FromData(
        "</DL><DT><A HREF=\"http://a/\">A</A>\n<hr>\n<DT><H3 >F</H3>\n<DL><p>"
        "<DT><A HREF=\"http://b/\">B</A>\n");
    ASSERT_EQ(negative->InsertIntoMenu(frame, kBookmarkMenuIndex, kBookmarkMenuPosition), 1);
    EXPECT_EQ(Items(nav, 6), "A=1124 - F{B=1125}");
    DeleteBookmarkMenuItems(frame, kBookmarkMenuIndex, kBookmarkMenuPosition);

    // Position 6 of a menu of two items appends; an empty title still makes an item.
    auto* shortMenu = frame->GetMenuBar()->GetMenu(1);
    shortMenu->Append(101, "y");
    auto blank = ListOfFile("<DT><A HREF=\"http://e/\"></A>\n");
    ASSERT_EQ(blank->InsertIntoMenu(frame, 1, 6), 1);
    ASSERT_EQ(shortMenu->GetMenuItemCount(), 3u);
    EXPECT_EQ(CBookmarkList::CommandOfMenuId(shortMenu->FindItemByPosition(2)->GetId()), 1124);
    frame->Destroy();
}

TEST(BookmarkMenu, NothingIsPutWithoutAMenuOrEntries) {
    wxFrame* frame = MenuFrame();
    auto list = ListOfFile("<DT><A HREF=\"http://a/\">A</A>\n");
    EXPECT_EQ(list->InsertIntoMenu(frame, 7, 6), 0);
    EXPECT_EQ(list->InsertIntoMenu(nullptr, 3, 6), 0);
    auto* bare = new wxFrame(nullptr, wxID_ANY, "ohne Menü");
    EXPECT_EQ(list->InsertIntoMenu(bare, 3, 6), 0);
    // A file cut in its first field leaves the list empty.
    auto empty = CBookmarkList::FromData("<DT><A HREF=\"http://cut");
    ASSERT_TRUE(empty->GetEntries().empty());
    EXPECT_EQ(empty->InsertIntoMenu(frame, 3, 6), 0);
    EXPECT_EQ(frame->GetMenuBar()->GetMenu(3)->GetMenuItemCount(), 6u);
    DeleteBookmarkMenuItems(bare, 3, 6);  // no menu: nothing happens
    bare->Destroy();
    frame->Destroy();
}

TEST(BookmarkMenu, ACommandLoadsTheFirstLinkWithItsIdAndOthersAreNotTaken) {
    auto list = ListOfFile(
        "<DT><H3 >F</H3>\n<DL><p><DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n<hr>\n"
        "<DT><A HREF=\"http://b/\">B</A>\n");
    // A second link with an id already used: the first in list order wins.
    auto twin = MakeBookmark(CBookmark::kLink, 0, "B2", "http://b2/");
    twin->m_id = 1125;
    list->GetEntries().push_back(std::move(twin));
    RecordingDocument doc;
    struct Case {
        int command;
        int result;
        const char* loaded;
    };
    const Case cases[] = {{1124, 1, "http://a/"},
                          {1125, 1, "http://b/"},
                          {0, 0, nullptr},
                          {1126, 0, nullptr},
                          {32783, 0, nullptr}};
    for (const Case& c : cases) {
        doc.m_loads.clear();
        EXPECT_EQ(list->HandleCommand(c.command, &doc), c.result) << c.command;
        if (c.loaded)
            EXPECT_EQ(doc.m_loads, std::vector<std::string>{c.loaded}) << c.command;
        else
            EXPECT_TRUE(doc.m_loads.empty()) << c.command;
    }
    // Without a document the command is still the bookmark's.
    EXPECT_EQ(list->HandleCommand(1124, nullptr), 1);
}

namespace {

const std::string kPage =
    "<html><head><title>Meine Seite</title></head><body><p>Hallo Lesezeichen</body></html>\n";

class BookmarksBrowserTest : public browsertest::BrowserTest {
protected:
    BookmarksBrowserTest() : BrowserTest("qornet-bkmrk-") {}

    // Runs the editor through the frame's menu command; act gets the dialog once it is modal
    // and must end it. False when the dialog was never found.
    bool RunEditor(const std::function<void(CBookmarkDlg&)>& act) {
        auto search = std::make_shared<EditorSearch>();
        search->act = act;
        wxTheApp->CallAfter([search] { LookForEditor(search); });
        wxCommandEvent cmd(wxEVT_MENU, kCmdBookmarks);
        m_frame->ProcessWindowEvent(cmd);
        // A search still going (the dialog never became modal) stops at its next round.
        search->over = true;
        return search->found;
    }

    // Shared with the calls still queued, which may outlive the test's frame on a failure.
    struct EditorSearch {
        std::function<void(CBookmarkDlg&)> act;
        bool found = false;
        bool over = false;
        int tries = 0;
    };
    static void LookForEditor(const std::shared_ptr<EditorSearch>& search) {
        if (search->over) return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<CBookmarkDlg*>(w);
            if (dlg && dlg->IsModal()) {
                search->found = true;
                search->act(*dlg);
                if (dlg->IsModal()) dlg->EndModal(wxID_CANCEL);
                return;
            }
        }
        // Bounded: about ten seconds, then the failure is reported.
        if (++search->tries < 2000) {
            wxMilliSleep(5);
            wxTheApp->CallAfter([search] { LookForEditor(search); });
        }
    }

    wxMenu* Navigation() const { return m_frame->GetMenuBar()->GetMenu(kBookmarkMenuIndex); }

    static std::vector<std::string> ListLines(CBookmarkDlg& dlg) {
        std::vector<std::string> lines;
        if (auto* list = dynamic_cast<wxListBox*>(dlg.GetControl(CBookmarkDlg::kList)))
            for (unsigned i = 0; i < list->GetCount(); ++i)
                lines.push_back(platform::FromWx(list->GetString(i)));
        return lines;
    }
    static std::string EditText(CBookmarkDlg& dlg, unsigned id) {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg.GetControl(id));
        return edit ? platform::FromWx(edit->GetValue()) : std::string("(no edit)");
    }
};

}  // namespace

TEST_F(BookmarksBrowserTest, APageInsertedInTheEditorIsInTheMenuAndAfterARestart) {
    StartBrowserAndServer();
    Serve("page.html", kPage);
    const std::string url = Url("/page.html");
    TypeUrl(url);
    // The document's title carries the quotes its TITLE handler puts round the text.
    const std::string title = "'Meine Seite'";
    ASSERT_TRUE(PumpUntil([&] { return m_doc->GetTitle() == title; }))
        << "waited for the page's title, have \"" << m_doc->GetTitle() << "\"";
    m_frame->DoMenuUpdates();
    EXPECT_TRUE(m_frame->GetMenuBar()->IsEnabled(kCmdBookmarks));
    EXPECT_EQ(Navigation()->GetMenuItemCount(), 6u);  // no bookmark file yet

    std::vector<std::string> linesAfterInsert;
    ASSERT_TRUE(RunEditor([&](CBookmarkDlg& dlg) {
        // The edits hold the page; the list only the end line.
        EXPECT_EQ(EditText(dlg, CBookmarkDlg::kTitleEdit), title);
        EXPECT_EQ(EditText(dlg, CBookmarkDlg::kUrlEdit), url);
        EXPECT_EQ(ListLines(dlg), std::vector<std::string>{""});
        EXPECT_EQ(platform::FromWx(dlg.GetControl(CBookmarkDlg::kMoveButton)->GetLabel()),
                  "Verschieben");
        EXPECT_FALSE(dlg.GetControl(CBookmarkDlg::kUpButton)->IsShown());
        dlg.RunCommand(CBookmarkDlg::kInsertButton);
        linesAfterInsert = ListLines(dlg);
        dlg.OnOK();
    })) << "the editor did not open";
    EXPECT_EQ(linesAfterInsert, (std::vector<std::string>{title, ""}));
    EXPECT_EQ(Items(Navigation(), 6), title + "=1124");
    EXPECT_NE(ReadFile(m_dir / "qorbkmrk.htm").find("HREF=\"" + url + "\">" + title + "</A>"),
              std::string::npos);

    // The next run reads the file at the frame's creation.
    EndBrowser();
    StartBrowser();
    ASSERT_EQ(Items(Navigation(), 6), title + "=1124");
    wxCommandEvent choose(wxEVT_MENU, CBookmarkList::MenuIdOf(1124));
    m_frame->ProcessWindowEvent(choose);
    EXPECT_EQ(m_doc->GetUrl(), url);
    EXPECT_TRUE(PumpUntil([&] { return DocumentHolds(kPage); })) << "waited for the page's data";
}

TEST_F(BookmarksBrowserTest, CancelWritesNothingAndAFolderMovesInTheDialog) {
    // A file of an earlier run: a folder with a link, and a link after it.
    const std::string before =
        "<!DOCTYPE Qornet-Bookmark-file-1>\n<TITLE>Qornet Lesezeichen</TITLE>\n"
        "<H1>Qornet Lesezeichen</H1>\n<DL><p>\n<DT><H3 >Ordner</H3>\n<DL><p>"
        "<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n<DT><A HREF=\"http://b/\">B</A>\n</DL><p> ";
    std::ofstream(m_dir / "qorbkmrk.htm", std::ios::binary) << before;
    StartBrowser();
    ASSERT_TRUE(RunEditor([&](CBookmarkDlg& dlg) {
        EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{"Ordner", "    A", "B", ""}));
        // The folder's line selected by the user: its title, no URL edit, the folder radio.
        auto* list = dynamic_cast<wxListBox*>(dlg.GetControl(CBookmarkDlg::kList));
        list->SetSelection(0);
        wxCommandEvent sel(wxEVT_LISTBOX, list->GetId());
        sel.SetInt(0);
        sel.SetEventObject(list);
        list->ProcessWindowEvent(sel);
        EXPECT_EQ(EditText(dlg, CBookmarkDlg::kTitleEdit), "Ordner");
        EXPECT_FALSE(dlg.GetControl(CBookmarkDlg::kUrlEdit)->IsShown());
        EXPECT_TRUE(dlg.GetControl(CBookmarkDlg::kDownButton)->IsShown());
        // Down takes the folder and its link past B.
        wxCommandEvent down(wxEVT_BUTTON, static_cast<int>(CBookmarkDlg::kDownButton));
        dlg.GetControl(CBookmarkDlg::kDownButton)->ProcessWindowEvent(down);
        EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{"B", "Ordner", "    A", ""}));
        EXPECT_EQ(list->GetSelection(), 1);
        dlg.EndModal(wxID_CANCEL);
    })) << "the editor did not open";
    EXPECT_EQ(ReadFile(m_dir / "qorbkmrk.htm"), before);
    EXPECT_EQ(Items(Navigation(), 6), "Ordner{A=1124} B=1125");
}

TEST_F(BookmarksBrowserTest, AFailedWriteIsToldAndTheMenuComesFromTheFileAsItIs) {
    const std::string head =
        "<!DOCTYPE Qornet-Bookmark-file-1>\n<TITLE>Qornet Lesezeichen</TITLE>\n"
        "<H1>Qornet Lesezeichen</H1>\n<DL><p>\n";
    std::ofstream(m_dir / "qorbkmrk.htm", std::ios::binary)
        << head << "<DT><A HREF=\"http://alt/\">Alt</A>\n</DL><p> ";
    StartBrowser();
    ASSERT_EQ(Items(Navigation(), 6), "Alt=1124");
    // Changed behind the browser's back: the menu after OK shows this file, not the old list.
    const std::string now = head + "<DT><A HREF=\"http://jetzt/\">Jetzt</A>\n</DL><p> ";
    std::ofstream(m_dir / "qorbkmrk.htm", std::ios::binary | std::ios::trunc) << now;
    {
        CBookmarkDlg dlg(m_frame, std::string(100, 't'), "http://neu/");
        std::vector<std::string> told;
        dlg.m_showMessage = [&](const std::string& text) { told.push_back(text); };
        // Far more than the files may hold while OK writes.
        for (int i = 0; i < 4000; ++i) dlg.Editor().OnInsert();
        testsupport::WithFileSizeLimit(64 * 1024, [&] { dlg.OnOK(); });
        EXPECT_EQ(told,
                  std::vector<std::string>{"Eine Datei-Ausnahmesituation hat sich eingestellt!"});
    }
    EXPECT_EQ(ReadFile(m_dir / "qorbkmrk.htm"), now);
    EXPECT_EQ(Items(Navigation(), 6), "Jetzt=1124");
}
