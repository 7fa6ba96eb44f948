// The bookmark editor's rules without its window: what each button does to the list and the
// selection, the block moves of Up and Down, the two presses of Move, what the controls show,
// and OK's writing with an entry still held.
#include "ui/bookmark_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bookmark_entries.h"
#include "tests/support/test_dir.h"

namespace {

using testsupport::Describe;

// A list from "F0:A L1:b S0" (kind, level, title; a link's URL is "u/" and its title), ended by
// the end entry as the reader ends a whole file.
std::unique_ptr<CBookmarkList> ListOf(const std::string& spec) {
    std::unique_ptr<CBookmarkList> list = CBookmarkList::FromData("");
    auto& entries = list->GetEntries();
    std::istringstream in(spec);
    std::string token;
    while (in >> token) {
        const std::size_t colon = token.find(':');
        const int level = std::stoi(token.substr(1, colon - 1));
        const std::string title = colon == std::string::npos ? "" : token.substr(colon + 1);
        const int kind = token[0] == 'F'   ? CBookmark::kFolder
                         : token[0] == 'L' ? CBookmark::kLink
                                           : CBookmark::kSeparator;
        auto e = testsupport::MakeBookmark(kind, level, title,
                                           kind == CBookmark::kLink ? "u/" + title : "");
        if (kind == CBookmark::kLink) e->m_id = list->TakeNextId();
        entries.insert(entries.end() - 1, std::move(e));
    }
    return list;
}

// Runs steps such as "sel 2; title X; url Y; radio 223; ins; chg; del; up; down; move" in
// order, as the dialog would on the user's clicks and typing.
void RunSteps(CBookmarkEditor& ed, const std::string& steps) {
    std::vector<std::string> ops;
    for (std::size_t at = 0; at < steps.size();) {
        const std::size_t end = std::min(steps.find("; ", at), steps.size());
        ops.push_back(steps.substr(at, end - at));
        at = end + 2;
    }
    for (const std::string& op : ops) {
        const std::size_t blank = op.find(' ');
        const std::string verb = op.substr(0, blank);
        const std::string arg = blank == std::string::npos ? "" : op.substr(blank + 1);
        if (verb == "sel")
            ed.OnSelChange(std::stoi(arg));
        else if (verb == "title")
            ed.m_title = arg;
        else if (verb == "url")
            ed.m_url = arg;
        else if (verb == "radio")
            ed.OnRadio(std::stoi(arg));
        else if (verb == "ins")
            ed.OnInsert();
        else if (verb == "chg")
            ed.OnChange();
        else if (verb == "del")
            ed.OnDelete();
        else if (verb == "up")
            ed.OnUp();
        else if (verb == "down")
            ed.OnDown();
        else if (verb == "move")
            ed.OnMove();
        else
            ADD_FAILURE() << "unknown step " << op;
    }
}

}  // namespace

TEST(BookmarkEditor, EachButtonGivesTheListAndSelectionOfTheTable) {
    struct Case {
        const char* name;
        const char* list;
        const char* steps;  // separated by "; "
        const char* after;
        int selection;
    };
    const Case cases[] = {
        // At once after opening: the preset page goes before line 0, at that line's level.
        {"insert at the first line", "F0:A L1:b", "ins", "L0:Neu | F0:A | L1:b | E0", 0},
        {"insert inside a folder", "F0:A L1:b", "sel 1; title c; ins", "F0:A | L1:c | L1:b | E0",
         1},
        // The empty last line checks the separator kind; with the link kind a link is appended.
        {"insert at the end line", "F0:A L1:b", "sel 2; ins", "F0:A | L1:b | S0 | E0", 2},
        {"insert a link at the end line", "F0:A L1:b", "sel 2; radio 222; title X; ins",
         "F0:A | L1:b | L0:X | E0", 2},
        {"insert a folder", "L0:a", "sel 0; radio 223; title M; ins", "F0:M | L0:a | E0", 0},
        {"change a link", "F0:A L1:b", "sel 1; title B2; chg", "F0:A | L1:B2 | E0", 1},
        {"change a folder's title only", "F0:A L1:b", "sel 0; title A2; chg", "F0:A2 | L1:b | E0",
         0},
        {"change never touches the end entry", "L0:a", "sel 1; radio 222; chg", "L0:a | E0", 1},
        // A folder's contents stay, one level higher; the next line is selected.
        {"delete a folder", "F0:A L1:b F1:C L2:d L0:e", "sel 0; del",
         "L0:b | F0:C | L1:d | L0:e | E0", 0},
        {"delete never takes the end entry", "L0:a", "sel 1; del", "L0:a | E0", 1},
        {"up into a folder", "F0:A L1:b L0:c", "sel 2; up", "F0:A | L1:c | L1:b | E0", 1},
        {"up out of a folder", "F0:A L1:b", "sel 1; up", "L0:b | F0:A | E0", 0},
        {"up moves a folder with its contents", "L0:x F0:A L1:a1", "sel 1; up",
         "F0:A | L1:a1 | L0:x | E0", 0},
        {"up on the end line does nothing", "L0:a", "sel 1; up", "L0:a | E0", 1},
        {"up on the first line does nothing", "L0:a L0:b", "sel 0; up", "L0:a | L0:b | E0", 0},
        {"down into a folder", "L0:a F0:B L1:c", "sel 0; down", "F0:B | L1:a | L1:c | E0", 1},
        {"down out of a folder", "F0:A L1:b L0:c", "sel 1; down", "F0:A | L0:c | L0:b | E0", 2},
        // A folder entering a folder takes its contents along by the same change of level.
        {"a folder down past a folder", "F0:A L1:a1 F0:B L1:b1", "sel 0; down",
         "F0:B | F1:A | L2:a1 | L1:b1 | E0", 1},
        {"a folder down past a link", "F0:A L1:a1 L0:z", "sel 0; down", "L0:z | F0:A | L1:a1 | E0",
         1},
        {"down onto the end line does nothing", "L0:a", "sel 0; down", "L0:a | E0", 0},
        {"a folder's block stops before the end line", "F0:A L1:a1", "sel 0; down",
         "F0:A | L1:a1 | E0", 0},
        {"move a link to the end", "L0:a L0:b L0:c", "sel 0; move; sel 2; move",
         "L0:b | L0:c | L0:a | E0", 2},
        // Only the folder's line moves: its contents stay, one level higher.
        {"move a folder", "F0:A L1:a1 L0:z", "sel 0; move; sel 2; move", "L0:a1 | L0:z | F0:A | E0",
         2},
        {"move a separator into a folder", "S0 F0:A L1:a1", "sel 0; move; sel 1; move",
         "F0:A | S1 | L1:a1 | E0", 1},
        {"move never takes the end entry", "L0:a", "sel 1; move", "L0:a | E0", 1},
        {"nothing selected: the buttons do nothing", "L0:a F0:B",
         "sel 9; ins; chg; del; up; down; move", "L0:a | F0:B | E0", -1},
    };
    for (const Case& c : cases) {
        CBookmarkEditor ed(ListOf(c.list));
        ed.m_title = "Neu";
        ed.m_url = "http://neu/";
        ed.Init();
        RunSteps(ed, c.steps);
        EXPECT_EQ(Describe(ed.Entries(), false), c.after) << c.name;
        EXPECT_EQ(ed.GetSelection(), c.selection) << c.name;
        EXPECT_FALSE(ed.IsMovePending()) << c.name;
    }
}

TEST(BookmarkEditor, InsertedLinksAreNumberedByTheEditorsListAndTakeTheEdits) {
    CBookmarkEditor ed(ListOf("L0:a L0:b"));
    ed.m_title = "Seite";
    ed.m_url = "http://127.0.0.1/s.htm";
    ed.Init();
    ed.OnInsert();
    ed.OnInsert();
    ASSERT_EQ(ed.Entries().size(), 5u);
    EXPECT_EQ(Describe(ed.Entries()),
              "L0#1127:http://127.0.0.1/s.htm:Seite | L0#1126:http://127.0.0.1/s.htm:Seite | "
              "L0#1124:u/a:a | L0#1125:u/b:b | E0");
}

TEST(BookmarkEditor, TheControlsFollowTheSelectedEntryAndTheRadios) {
    CBookmarkEditor ed(ListOf("F0:A L1:b S1"));
    ed.m_title = "T";
    ed.m_url = "U";
    ed.Init();
    EXPECT_EQ(ed.GetSelection(), 0);
    EXPECT_EQ(ed.GetCheckedRadio(), CBookmarkEditor::kRadioLink);
    EXPECT_FALSE(ed.IsUpShown());
    EXPECT_FALSE(ed.IsDownShown());
    EXPECT_TRUE(ed.IsTitleShown());
    EXPECT_TRUE(ed.IsUrlShown());
    EXPECT_EQ(ed.m_title, "T");  // the preset stays until a line is chosen

    ed.OnSelChange(0);  // the folder
    EXPECT_EQ(ed.GetCheckedRadio(), CBookmarkEditor::kRadioFolder);
    EXPECT_EQ(ed.m_title, "A");
    EXPECT_EQ(ed.m_url, "U");
    EXPECT_TRUE(ed.IsTitleShown());
    EXPECT_FALSE(ed.IsUrlShown());
    EXPECT_FALSE(ed.IsUpShown());
    EXPECT_TRUE(ed.IsDownShown());

    ed.OnSelChange(1);  // the link
    EXPECT_EQ(ed.GetCheckedRadio(), CBookmarkEditor::kRadioLink);
    EXPECT_EQ(ed.m_title, "b");
    EXPECT_EQ(ed.m_url, "u/b");
    EXPECT_TRUE(ed.IsUrlShown());
    EXPECT_TRUE(ed.IsUpShown());

    ed.OnSelChange(3);  // the end line: texts stay, both edits hidden
    EXPECT_EQ(ed.GetCheckedRadio(), CBookmarkEditor::kRadioSeparator);
    EXPECT_EQ(ed.m_title, "b");
    EXPECT_FALSE(ed.IsTitleShown());
    EXPECT_FALSE(ed.IsUrlShown());
    EXPECT_FALSE(ed.IsDownShown());

    ed.OnRadio(CBookmarkEditor::kRadioFolder);
    EXPECT_TRUE(ed.IsTitleShown());
    EXPECT_FALSE(ed.IsUrlShown());
    ed.OnRadio(CBookmarkEditor::kRadioLink);
    EXPECT_TRUE(ed.IsUrlShown());

    EXPECT_EQ(ed.Lines(), (std::vector<std::string>{"A", "    b", "----------", ""}));
}

TEST(BookmarkEditor, ANegativeLevelIndentsAsTheTopLevel) {
    EXPECT_EQ(CBookmarkEditor::LineText(*testsupport::MakeBookmark(CBookmark::kLink, -2, "x")),
              "x");
    EXPECT_EQ(CBookmarkEditor::LineText(*testsupport::MakeBookmark(CBookmark::kFolder, 2, "F")),
              "        F");
}

TEST(BookmarkEditor, MoveHoldsTheEntryBetweenItsTwoPressesAndNamesItsButton) {
    CBookmarkEditor ed(ListOf("L0:a L0:b"));
    ed.Init();
    EXPECT_EQ(ed.MoveTextId(), CBookmarkEditor::kMoveTextId);
    ed.OnSelChange(0);
    ed.OnMove();
    EXPECT_TRUE(ed.IsMovePending());
    EXPECT_EQ(ed.MoveTextId(), CBookmarkEditor::kSetTextId);
    EXPECT_EQ(Describe(ed.Entries(), false), "L0:b | E0");
    // Choosing another line between the presses changes the edits, not the held entry.
    ed.OnSelChange(1);
    ed.OnMove();
    EXPECT_FALSE(ed.IsMovePending());
    EXPECT_EQ(ed.MoveTextId(), CBookmarkEditor::kMoveTextId);
    EXPECT_EQ(Describe(ed.Entries()), "L0#1125:u/b:b | L0#1126:u/a:a | E0");
}

TEST(BookmarkEditor, AnEntryWithEmptyTextsIsNotLostByMove) {
    auto list = ListOf("L0:b");
    list->GetEntries().insert(list->GetEntries().begin(),
                              testsupport::MakeBookmark(CBookmark::kLink, 0));
    CBookmarkEditor ed(std::move(list));
    ed.Init();
    ed.OnSelChange(0);
    ed.OnMove();
    EXPECT_TRUE(ed.IsMovePending());
    ed.OnSelChange(1);
    ed.OnMove();
    EXPECT_EQ(Describe(ed.Entries(), false), "L0:b | L0: | E0");
}

TEST(BookmarkEditor, OkWithAMovePendingPutsTheEntryBackAndWritesTheFile) {
    const auto dir = testsupport::MakeTestDir("qornet-bmedit");
    const std::string path = (dir / "qorbkmrk.htm").string();
    {
        CBookmarkEditor ed(ListOf("L0:a F0:B L1:c"));
        ed.Init();
        ed.OnSelChange(0);
        ed.OnMove();  // a is held, B selected
        ASSERT_TRUE(ed.Save(path));
        EXPECT_FALSE(ed.IsMovePending());
    }
    // Read again, the ids are counted anew in file order.
    CBookmarkList again(path);
    EXPECT_EQ(Describe(again.GetEntries()), "L0#1124:u/a:a | F0:B | L1#1125:u/c:c | E0");

    // Nothing selected when OK comes: the held entry goes at the end.
    {
        CBookmarkEditor ed(ListOf("L0:a L0:b"));
        ed.Init();
        ed.OnSelChange(1);
        ed.OnMove();
        ed.OnSelChange(7);
        ASSERT_TRUE(ed.Save(path));
        EXPECT_EQ(Describe(ed.Entries(), false), "L0:a | L0:b | E0");
    }
    EXPECT_EQ(Describe(CBookmarkList(path).GetEntries(), false), "L0:a | L0:b | E0");
    std::filesystem::remove_all(dir);
}

TEST(BookmarkEditor, AFailedWriteIsReported) {
    const auto dir = testsupport::MakeTestDir("qornet-bmedit");
    CBookmarkEditor ed(ListOf("L0:a"));
    ed.Init();
    EXPECT_FALSE(ed.Save((dir / "missing" / "qorbkmrk.htm").string()));
    std::filesystem::remove_all(dir);
}
