// The "Viewer" options page in a bare property sheet: the page's window is made when its tab is
// first shown, its handlers edit the page's own table, and the sheet's OK writes the settings and
// reloads the application's table in place, also for a page that was never shown.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "base/app_services.h"
#include "base/settings.h"
#include "platform/wx/property_page.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/qor_viewers_dlg.h"
#include "ui/viewer_table.h"

namespace {

namespace fs = std::filesystem;

// Drives CQorViewersDlg inside a platform::PropertySheet and compares three places: the page's own
// table, the settings file and the table that Services().viewers points to. The fixture writes
// this text to a settings file of its own, makes that the profile, and only then builds the
// application's table and the page, because both start from the profile. The tests put texts in
// the controls, send button events to the page and close with Accept(). The profile and Services()
// are shared by the whole process, so TearDown puts the old table pointer back. The last test
// needs no window and checks the quoting of program paths alone.
const char* const kStartIni =
    "[Viewers]\nimage/gif=gifview %s\nvideo/mpeg=mpv\naudio/wav=play %s\n"
    "[Suffixes]\nimage/gif=.gif\nvideo/mpeg=.mpg\n"
    "[Settings]\nImgCache=7\n";

// A page on the same template that records what the sheet asked of it.
class CountingPage : public platform::PropertyPage {
public:
    // Both counters belong to the caller. They are written in OnOK and in a saving DoDataExchange,
    // so they must be alive whenever the sheet can run either of these.
    CountingPage(int* oks, int* saves)
        : PropertyPage(kViewersPageTemplate), m_oks(oks), m_saves(saves) {}
    // Counts first and then goes on to the base class, so the page still takes its normal part in
    // the sheet's OK.
    void OnOK() override {
        ++*m_oks;
        PropertyPage::OnOK();
    }

protected:
    // Only the direction from controls to data is counted; a load arrives with save false and
    // leaves the counter alone. The base is not called, so nothing is moved to or from the
    // controls.
    void DoDataExchange(bool save) override {
        if (save) ++*m_saves;
    }

private:
    int* m_oks;
    int* m_saves;
};

class ViewersPageTest : public testing::Test {
protected:
    // The order matters: the file must exist and be the profile before CViewerTable and the page
    // are made, or they would start from other settings.
    void SetUp() override {
        // mkdtemp writes the directory's real name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qorviewpage.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_ini = m_root / "qornet.INI";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the profile is pointed at it.
        std::ofstream(m_ini, std::ios::binary) << kStartIni;
        SetProfilePathForTests(m_ini.string());
        m_app = std::make_unique<CViewerTable>();
        m_savedViewers = Services().viewers;
        // Services() gets a bare pointer; the table stays owned by m_app and must outlive this
        // entry.
        Services().viewers = m_app.get();
        m_sheet = new platform::PropertySheet(nullptr, "Optionen");
        m_page = new CQorViewersDlg;
        // The first page gets its window here, without a call to Show(): most tests use its
        // controls straight after SetUp. Pages added later wait until their tab is chosen.
        m_sheet->AddPage(m_page);
    }
    // The sheet goes first, while the application's table is still in place. The service pointer
    // is then restored before m_app, a member, is destroyed along with the fixture.
    void TearDown() override {
        delete m_sheet;
        Services().viewers = m_savedViewers;
        std::error_code ec;
        // With an error_code a failed removal is ignored instead of throwing out of TearDown.
        fs::remove_all(m_root, ec);
    }

    // The result is null both when the page has no such control yet and when the control is of
    // another class.
    wxComboBox* Combo() const {
        return dynamic_cast<wxComboBox*>(m_page->GetControl(kViewerTypeCombo));
    }
    wxTextCtrl* Edit(unsigned id) const {
        return dynamic_cast<wxTextCtrl*>(m_page->GetControl(id));
    }
    // Reads the lines of the combo box, while TableTypes() reads the page's table. Comparing the
    // two shows whether line i still stands for entry i after an edit.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (unsigned i = 0; i < Combo()->GetCount(); ++i)
            lines.push_back(platform::FromWx(Combo()->GetString(i)));
        return lines;
    }
    std::vector<std::string> TableTypes() const {
        std::vector<std::string> types;
        for (int i = 0; i < m_page->GetTable().GetCount(); ++i)
            types.push_back(m_page->GetTable().GetType(i));
        return types;
    }
    std::string Shown(unsigned id) const { return platform::FromWx(Edit(id)->GetValue()); }
    // ChangeValue, unlike SetValue, sends no text event, so the page learns of the new texts only
    // when a button or the sheet's OK makes it read the controls.
    void Type(const std::string& type, const std::string& suffix, const std::string& command) {
        Combo()->ChangeValue(platform::ToWx(type));
        Edit(kViewerSuffixEdit)->ChangeValue(platform::ToWx(suffix));
        Edit(kViewerCommandEdit)->ChangeValue(platform::ToWx(command));
    }
    // Builds the button event by hand and processes it at once, so the handler has finished when
    // Click returns. The event carries the toolkit's id for the resource number, since handlers
    // are matched by that id, and as a command event it can travel from the button up to the page.
    void Click(unsigned id) {
        wxCommandEvent ev(wxEVT_BUTTON, platform::WxIdFromResId(id));
        ev.SetEventObject(m_page->GetControl(id));
        m_page->GetControl(id)->GetEventHandler()->ProcessEvent(ev);
    }

    fs::path m_root, m_ini;
    std::unique_ptr<CViewerTable> m_app;
    // The pointer found in Services() at the start, null or not, kept for TearDown.
    CViewerTable* m_savedViewers = nullptr;
    platform::PropertySheet* m_sheet = nullptr;
    // Borrowed: the page is handed to the sheet and not deleted here. It has to be set anew
    // whenever the sheet is replaced.
    CQorViewersDlg* m_page = nullptr;
};

TEST_F(ViewersPageTest, OpensWithTheTableInTheControls) {
    m_sheet->Show();
    ASSERT_TRUE(m_page->WasShown());
    EXPECT_TRUE(m_page->IsShownOnScreen());
    // The controls are placed from the template inside the page.
    const wxRect page(wxPoint(0, 0), m_page->GetClientSize());
    for (unsigned id : {kViewerTypeCombo, kViewerSuffixEdit, kViewerCommandEdit,
                        kViewerBrowseButton, kViewerSetButton, kViewerDeleteButton}) {
        ASSERT_NE(m_page->GetControl(id), nullptr) << id;
        // GetRect is relative to the parent window, which is why the page's rectangle above starts
        // at (0, 0) and not at its place on the screen.
        const wxRect r = m_page->GetControl(id)->GetRect();
        EXPECT_GT(r.width, 0) << id;
        EXPECT_TRUE(page.Contains(r)) << id;
    }
    ASSERT_NE(Combo(), nullptr);
    ASSERT_NE(Edit(kViewerSuffixEdit), nullptr);
    ASSERT_NE(Edit(kViewerCommandEdit), nullptr);
    EXPECT_EQ(platform::FromWx(m_page->GetCaption()), "Viewer");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"image/gif", "video/mpeg", "audio/wav"}));
    EXPECT_EQ(Combo()->GetSelection(), 0);
    EXPECT_EQ(platform::FromWx(Combo()->GetValue()), "image/gif");
    EXPECT_EQ(Shown(kViewerSuffixEdit), ".gif");
    EXPECT_EQ(Shown(kViewerCommandEdit), "gifview %s");
    ASSERT_NE(m_page->GetControl(334), nullptr);
    EXPECT_FALSE(m_page->GetControl(334)->IsEnabled());  // "Hilfe" has nothing to show
    for (unsigned id : {kViewerBrowseButton, kViewerSetButton, kViewerDeleteButton})
        EXPECT_TRUE(m_page->GetControl(id)->IsEnabled()) << id;

    // Choosing a line shows its entry.
    Combo()->SetSelection(1);
    // SetSelection called from code sends no event, so the one a user's choice would cause is sent
    // here; without it the two edit fields would still show entry 0.
    wxCommandEvent ev(wxEVT_COMBOBOX, Combo()->GetId());
    ev.SetEventObject(Combo());
    Combo()->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(Shown(kViewerSuffixEdit), ".mpg");
    EXPECT_EQ(Shown(kViewerCommandEdit), "mpv");
}

TEST_F(ViewersPageTest, SetTakesTheTextsIntoTheEntryOfTheTypedType) {
    const struct {
        const char* name;
        std::string type, suffix, command;
        std::vector<std::string> lines;
        int entry;  // the entry that holds the texts afterwards, -1: none changed
    } cases[] = {
        {"new type goes in at the selection",
         "text/x-new",
         ".n",
         "newview %s",
         {"text/x-new", "image/gif", "video/mpeg", "audio/wav"},
         0},
        {"a listed type sets its own line",
         "audio/wav",
         ".wav",
         "aplay",
         {"image/gif", "video/mpeg", "audio/wav"},
         2},
        {"letter case makes no second key",
         "VIDEO/MPEG",
         ".mpeg",
         "vlc %s",
         {"image/gif", "VIDEO/MPEG", "audio/wav"},
         1},
        {"an empty type is never added",
         "",
         ".e",
         "empty %s",
         {"image/gif", "video/mpeg", "audio/wav"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new sheet and page. Accept() is not called in this test, so the
        // edits of the case before are gone with its page and the three entries are back.
        delete m_sheet;
        m_sheet = new platform::PropertySheet(nullptr, "Optionen");
        m_page = new CQorViewersDlg;
        m_sheet->AddPage(m_page);
        Combo()->SetSelection(0);
        Type(c.type, c.suffix, c.command);
        Click(kViewerSetButton);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(TableTypes(), c.lines);  // line i always names entry i
        if (c.entry >= 0) {
            EXPECT_EQ(m_page->GetTable().GetType(c.entry), c.type);
            EXPECT_EQ(m_page->GetTable().GetSuffix(c.entry), c.suffix);
            EXPECT_EQ(m_page->GetTable().GetCommand(c.entry), c.command);
            EXPECT_EQ(Combo()->GetSelection(), c.entry);
        } else {
            // Entry 0 is the selected one and would be the first to suffer if an empty type were
            // taken as an edit of the selection.
            EXPECT_EQ(m_page->GetTable().GetCommand(0), "gifview %s");
        }
    }
}

TEST_F(ViewersPageTest, DeleteRemovesTheSelectedLineAndShowsTheFirst) {
    Combo()->SetSelection(0);
    Click(kViewerDeleteButton);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"video/mpeg", "audio/wav"}));
    EXPECT_EQ(TableTypes(), Lines());
    EXPECT_EQ(platform::FromWx(Combo()->GetValue()), "video/mpeg");
    EXPECT_EQ(Shown(kViewerSuffixEdit), ".mpg");
    EXPECT_EQ(Shown(kViewerCommandEdit), "mpv");

    Combo()->SetSelection(1);
    Click(kViewerDeleteButton);
    EXPECT_EQ(TableTypes(), (std::vector<std::string>{"video/mpeg"}));

    Combo()->SetSelection(wxNOT_FOUND);  // nothing chosen: nothing goes
    Click(kViewerDeleteButton);
    EXPECT_EQ(TableTypes(), (std::vector<std::string>{"video/mpeg"}));

    // Deleting the last entry leaves no first line to show, and the command field must be emptied
    // rather than keep "mpv".
    Combo()->SetSelection(0);
    Click(kViewerDeleteButton);
    EXPECT_TRUE(TableTypes().empty());
    EXPECT_EQ(Shown(kViewerCommandEdit), "");
}

TEST_F(ViewersPageTest, OkWritesTheSettingsAndTheApplicationsTableHasThemAtOnce) {
    // The address is kept to compare after OK: the table object must be the same one with new
    // contents.
    CViewerTable* app = Services().viewers;
    const int wav = Combo()->FindString("audio/wav");
    ASSERT_NE(wav, wxNOT_FOUND);
    Combo()->SetSelection(wav);
    Click(kViewerDeleteButton);
    // The texts left in the controls are taken as by "Setzen".
    Combo()->SetSelection(0);
    // The texts are typed without a click on the set button, so Accept() alone has to take them.
    // The page then holds "application/x-q", "image/gif" and "video/mpeg" in this order.
    Type("application/x-q", ".q", "qview");
    m_sheet->Accept();
    EXPECT_TRUE(m_page->LastWriteSucceeded());

    SetProfilePathForTests(m_ini.string());  // what the file holds
    platform::IniFile& ini = QorProfile();
    EXPECT_EQ(ini.GetString("Viewers", "application/x-q"), "qview %s");
    EXPECT_EQ(ini.GetString("Suffixes", "application/x-q"), ".q");
    // The stored "mpv" had no place for the file name; writing adds " %s" to it, as to "qview"
    // above.
    EXPECT_EQ(ini.GetString("Viewers", "video/mpeg"), "mpv %s");
    // The fallback "gone" comes back only if the key is really absent, so the deleted type was
    // removed from the file and not merely left out of the table.
    EXPECT_EQ(ini.GetString("Viewers", "audio/wav", "gone"), "gone");
    EXPECT_EQ(ini.GetInt("Settings", "ImgCache", 0), 7);
    EXPECT_EQ(m_page->GetTable().GetCommand(0), "qview");  // the page keeps its own text

    ASSERT_EQ(Services().viewers, app);  // reloaded in place: hooks keep their pointer
    std::string type = "application/x-q";
    EXPECT_EQ(app->FindType(type), 1);
    type = "audio/wav";
    EXPECT_EQ(app->FindType(type), 0);
    // Three entries at the start, less "audio/wav", plus "application/x-q".
    EXPECT_EQ(app->GetCount(), 3);
}

TEST_F(ViewersPageTest, PagesGetTheirWindowOnFirstShowAndAllTakePartInOk) {
    int oks = 0, saves = 0;
    auto* counting = new CountingPage(&oks, &saves);
    auto* hidden = new CQorViewersDlg;
    m_sheet->AddPage(counting);
    m_sheet->AddPage(hidden);
    ASSERT_EQ(m_sheet->GetPageCount(), 3);
    EXPECT_TRUE(m_page->WasShown());
    EXPECT_FALSE(counting->WasShown());
    EXPECT_FALSE(hidden->WasShown());
    EXPECT_EQ(hidden->GetControl(kViewerTypeCombo), nullptr);

    // Neither added page has a window yet. OnOK still reaches the counting page, but no save is
    // asked of it.
    m_sheet->Accept();
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(saves, 0);  // no window, nothing to take from the controls

    // Index 1 is the counting page, as the fixture's page has index 0. The hidden page at index 2
    // stays without a window to the end.
    m_sheet->SetActivePage(1);
    EXPECT_TRUE(counting->WasShown());
    EXPECT_NE(counting->GetControl(kViewerTypeCombo), nullptr);
    m_sheet->Accept();
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(saves, 1);

    // The hidden page, last in tab order, rewrote both sections from the table it loaded, each
    // command now with " %s".
    SetProfilePathForTests(m_ini.string());
    EXPECT_EQ(QorProfile().GetString("Viewers", "video/mpeg"), "mpv %s");
    EXPECT_EQ(QorProfile().GetString("Suffixes", "image/gif"), ".gif");
    EXPECT_EQ(Services().viewers->GetCount(), 3);
}

TEST(ViewersPagePath, ProgramPathsStayOneArgument) {
    // Blanks and tabs would split the path into several arguments, so such a path is put in double
    // quotes, and a double quote inside it gets a backslash. The last path grows from 11 to 14
    // characters: two quotes around it and one backslash.
    const struct {
        std::string path, text;
    } cases[] = {
        {"/usr/bin/xv", "/usr/bin/xv"},
        {"/opt/my viewer/run", "\"/opt/my viewer/run\""},
        {"/opt/tab\there", "\"/opt/tab\there\""},
        {"/opt/say\"hi", "\"/opt/say\\\"hi\""},
    };
    for (const auto& c : cases) {
        const std::string text = CQorViewersDlg::QuoteProgramPath(c.path);
        EXPECT_EQ(text, c.text) << c.path;
        // The viewer start splits it back into the path and the file name.
        EXPECT_EQ(CViewerTable::ViewerArguments(text, "/tmp/f"),
                  (std::vector<std::string>{c.path, "/tmp/f"}))
            << c.path;
    }
}

}  // namespace
