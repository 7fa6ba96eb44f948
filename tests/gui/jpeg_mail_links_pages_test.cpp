// The "Jpeg", "Mail" and "Links" pages of the options sheet in a bare sheet: what each page shows
// from its starting values, what its controls change, and what the sheet's OK leaves in the
// settings file, the application's values and the active view. Cancel leaves the file as it was;
// a new link colour taken at the options sheet's OK repaints the links of the shown page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/wx/property_page.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/view_window_test.h"
#include "tests/support/test_dir.h"
#include "ui/color_button.h"
#include "ui/options_context.h"
#include "ui/pick_color.h"
#include "ui/qor_opt_jpeg.h"
#include "ui/qor_opt_links.h"
#include "ui/qor_opt_mail.h"
#include "ui/qor_options_sheet.h"
#include "view/img_list.h"

namespace {

namespace fs = std::filesystem;
using viewtest::PumpUntil;

// Opens in binary mode, so line ends come back exactly as stored and the Cancel test can compare
// byte for byte. A file that can't be opened gives an empty string, not an error.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a user's click does: the box or radio changes, then the page hears of it.
void ClickRadio(platform::PropertyPage* page, unsigned id) {
    // The cast gives null both for an id the page lacks and for a control of another kind. The
    // ASSERT then leaves this helper only; the calling test goes on with the failure recorded.
    auto* radio = dynamic_cast<wxRadioButton*>(page->GetControl(id));
    ASSERT_NE(radio, nullptr) << id;
    // SetValue changes the button without sending wxEVT_RADIOBUTTON, so the event is built and
    // sent by hand below. Without it the page would not hear of the change.
    radio->SetValue(true);
    wxCommandEvent ev(wxEVT_RADIOBUTTON, radio->GetId());
    ev.SetEventObject(radio);
    ev.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(ev);
}

// Flips the box, so the result depends on the state before: a second call on the same id restores
// the first state. The tests use this to set and to clear boxes with the same list of ids.
void ClickCheck(platform::PropertyPage* page, unsigned id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->GetControl(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(!box->GetValue());
    wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
    ev.SetEventObject(box);
    // The event carries the state after the flip, which is what a handler reads through IsChecked
    // or GetInt.
    ev.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(ev);
}

// Takes any window, since a button has no state to change first. The handler runs inside
// ProcessEvent, so a button that asks for a colour needs its colour runner installed before this
// call.
void ClickButton(platform::PropertyPage* page, unsigned id) {
    wxWindow* button = page->GetControl(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// Tries the radio first and then the box. A control that is neither is reported with ADD_FAILURE
// because ASSERT macros return nothing and so can't be used in a function that returns bool.
bool Checked(platform::PropertyPage* page, unsigned id) {
    if (auto* radio = dynamic_cast<wxRadioButton*>(page->GetControl(id))) return radio->GetValue();
    if (auto* box = dynamic_cast<wxCheckBox*>(page->GetControl(id))) return box->GetValue();
    ADD_FAILURE() << "no radio or check box " << id;
    return false;
}

void Type(platform::PropertyPage* page, unsigned id, const std::string& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(page->GetControl(id));
    ASSERT_NE(edit, nullptr) << id;
    // ChangeValue replaces the whole text and sends no wxEVT_TEXT, so unlike the click helpers
    // this one tells the page nothing; the typed text has to be picked up from the field later, as
    // the OK does. The text is UTF-8.
    edit->ChangeValue(platform::ToWx(text));
}

// A settings directory of the test's own with a sheet over it.
class JpegMailLinksPagesTest : public testing::Test {
protected:
    void SetUp() override { m_dir = testsupport::MakeTestDir("qor_optpages"); }
    // Runs after a failed ASSERT as well, so the sheet and the directory go away in either case.
    // The empty runner keeps a colour answer of one test from reaching the next, and the
    // error_code form of remove_all reports a failure without throwing.
    void TearDown() override {
        CloseSheet();
        SetPickColorRunner({});
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void StartSettings(const std::string& ini) {
        m_ini = m_dir / "qornet.INI";
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the profile is pointed at it. Opening it also cuts off what an earlier case left
        // there, which gives each row of a table the same start.
        std::ofstream(m_ini, std::ios::binary) << ini;
        SetProfilePathForTests(m_ini.string());
    }
    // Closes the sheet of the previous case first, so page pointers from before this call must not
    // be used again. The tests make their pages with new and leave deleting them to the sheet.
    void OpenSheet() {
        CloseSheet();
        m_sheet = new platform::PropertySheet(nullptr, "Optionen");
    }
    // May be called twice, as in the Cancel test, where TearDown calls it again: the pointer is
    // reset and deleting null does nothing.
    void CloseSheet() {
        delete m_sheet;
        m_sheet = nullptr;
    }
    // The settings as the file holds them after the sheet's OK.
    std::string Stored(const std::string& key) {
        SetProfilePathForTests(m_ini.string());
        // The fallback text tells a missing key from one stored with an empty value, which the
        // Mail test relies on for its emptied fields.
        return QorProfile().GetString(kSettingsSection, key, "<none>");
    }

    fs::path m_dir, m_ini;
    // The pages reach this object through the pointer in m_context.app, so a test can change it in
    // place between cases and read the result of an OK straight from it.
    COptionsAppValues m_app;
    COptionsContext m_context;
    platform::PropertySheet* m_sheet = nullptr;
};

// --- All three --------------------------------------------------------------------------------

TEST_F(JpegMailLinksPagesTest, ThePagesOpenInTheSheetWithTheirControlsAndRadioGroups) {
    StartSettings("[Settings]\n");
    m_context.app = &m_app;
    OpenSheet();
    auto* jpeg = new CQorOptJpeg(m_context);
    auto* mail = new CQorOptMail(m_context);
    auto* links = new CQorOptLinks(m_context);
    // The tab numbers in the table below follow the order of these AddPage calls, not the order in
    // which the pages were made: links is 0, jpeg 1, mail 2.
    m_sheet->AddPage(links);
    m_sheet->AddPage(jpeg);
    m_sheet->AddPage(mail);
    m_sheet->Show();
    const struct {
        platform::PropertyPage* page;
        int tab;
        const char* caption;
        std::vector<unsigned> controls;
        // Each inner list is one set of radios that exclude each other. The order matters: the
        // clicks go through a list from front to back, so its last radio is the one left checked.
        std::vector<std::vector<unsigned>> groups;
    } pages[] = {
        {links,
         0,
         "Links",
         {kLinksUseFrameCheck, kLinksOutwardRadio, kLinksInwardRadio, kLinksColoredRadio,
          kLinksTransparentRadio, kLinksInvertedRadio, kLinksFrameColorButton,
          kLinksLinkColorButton, kLinksVisitedColorButton, kLinksCachedColorButton},
         {{kLinksOutwardRadio, kLinksInwardRadio},
          {kLinksColoredRadio, kLinksTransparentRadio, kLinksInvertedRadio}}},
        {jpeg,
         1,
         "Jpeg",
         {kJpegDctIntRadio, kJpegDctFastRadio, kJpegDctFloatRadio, kJpegDitherNoneRadio,
          kJpegDitherOrderedRadio, kJpegDitherFloydRadio, kJpegSmoothCheck, kJpegTwoPassCheck,
          kJpegGreyCheck},
         {{kJpegDctIntRadio, kJpegDctFastRadio, kJpegDctFloatRadio},
          {kJpegDitherNoneRadio, kJpegDitherOrderedRadio, kJpegDitherFloydRadio}}},
        {mail,
         2,
         "Mail",
         {kMailServerEdit, kMailNameEdit, kMailAddressEdit, kMailOrganisationEdit},
         {}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.caption);
        // Brings the page to the front, since the checks on size and position below need a page
        // that is really on screen. The wait lets the event loop run until that has happened.
        m_sheet->SetActivePage(p.tab);
        ASSERT_TRUE(p.page->WasShown());
        ASSERT_TRUE(PumpUntil([&] { return p.page->IsShownOnScreen(); }, 5000))
            << "the page did not come on screen";
        EXPECT_EQ(platform::FromWx(p.page->GetCaption()), p.caption);
        // A child's rectangle is measured from the client area of its parent, hence the origin 0,
        // 0. Contains wants the whole control inside, so one cut off at an edge fails too.
        const wxRect inside(wxPoint(0, 0), p.page->GetClientSize());
        for (unsigned id : p.controls) {
            wxWindow* control = p.page->GetControl(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_GT(control->GetRect().width, 0) << id;
            EXPECT_TRUE(inside.Contains(control->GetRect())) << id;
        }
        // A radio checks itself and clears only the others of its own group.
        for (const auto& group : p.groups) {
            for (unsigned chosen : group) {
                ClickRadio(p.page, chosen);
                for (unsigned id : group) EXPECT_EQ(Checked(p.page, id), id == chosen) << id;
            }
        }
        // Clicking through a later group must not have disturbed an earlier one, which still has
        // its last radio checked. With two groups only g = 0 is looked at. The sum on the left
        // keeps the Mail page's empty list right, as size() - 1 would wrap round for it.
        for (std::size_t g = 0; g + 1 < p.groups.size(); ++g)
            EXPECT_TRUE(Checked(p.page, p.groups[g].back())) << "group " << g;
    }
    // The colour buttons are the owner-drawn kind on the Links page.
    for (unsigned id : {kLinksFrameColorButton, kLinksLinkColorButton, kLinksVisitedColorButton,
                        kLinksCachedColorButton})
        EXPECT_NE(dynamic_cast<CColorButton*>(links->GetControl(id)), nullptr) << id;
    // The Jpeg page's ids 260 to 262 are its own radios, whatever else uses them.
    EXPECT_NE(dynamic_cast<wxRadioButton*>(jpeg->GetControl(260)), nullptr);
    // The clicks went into the pages' values.
    EXPECT_EQ(jpeg->DctMethod(), 2);
    // The loop ended on kJpegDitherFloydRadio, the third of its group and so 2 when counted from
    // 0.
    EXPECT_EQ(jpeg->DitherMode(), 2);
    EXPECT_EQ(links->Inward(), 1);
    EXPECT_EQ(links->FrameType(), kLinkFrameInverted);
}

// --- Jpeg ---------------------------------------------------------------------------------------

TEST_F(JpegMailLinksPagesTest, JpegRadiosAndBoxesGiveTheLibrarysCodes) {
    struct Case {
        const char* name;
        // The application's values when the page is made. The page must show these, as the file
        // holds no Jpeg keys at that point.
        COptionsAppValues before;
        unsigned shownDct,
            shownDither;               // the radios checked when the page opens (0: not looked at)
        std::vector<unsigned> radios;  // radios clicked
        std::vector<unsigned> boxes;   // check boxes clicked
        // Settings keys and the text expected under them after the OK. Only the keys listed here
        // are compared with fixed values.
        std::map<std::string, std::string> after;
    };
    COptionsAppValues none;
    COptionsAppValues floatOrdered;
    floatOrdered.jpgDct = 2;
    floatOrdered.jpgDither = 1;
    floatOrdered.jpgSmooth = 1;
    COptionsAppValues fastFloyd;
    fastFloyd.jpgDct = 1;
    fastFloyd.jpgDither = 2;
    fastFloyd.jpg2Pass = 1;
    fastFloyd.jpgGrey = 1;
    // A DCT code no radio stands for: the radio that many ids on is a dither radio.
    COptionsAppValues strange;
    // With jpgDither left at its default, the row for this value expects the dither radio for
    // "none" to be the only one checked, and the 5 to be stored again as it came.
    strange.jpgDct = 5;
    // Within a group the last click counts. In the second row the DCT clicks are Float, then Fast,
    // which gives 1, and the dither clicks are Floyd, then Ordered, which also gives 1. In the
    // third row each box is flipped once: smoothing goes from 1 to 0, two-pass and grey from 0 to
    // 1.
    const Case cases[] = {
        {"nothing changed",
         none,
         kJpegDctIntRadio,
         kJpegDitherNoneRadio,
         {},
         {},
         {{"JPG_DCT", "0"},
          {"JPG_Dither", "0"},
          {"JPG_2Pass", "0"},
          {"JPG_Grey", "0"},
          {"JPG_Smooth", "0"}}},
        {"every DCT and dither radio in turn",
         none,
         kJpegDctIntRadio,
         kJpegDitherNoneRadio,
         {kJpegDctFloatRadio, kJpegDitherFloydRadio, kJpegDctFastRadio, kJpegDitherOrderedRadio},
         {},
         {{"JPG_DCT", "1"}, {"JPG_Dither", "1"}}},
        {"shown from the application, changed back",
         floatOrdered,
         kJpegDctFloatRadio,
         kJpegDitherOrderedRadio,
         {kJpegDctIntRadio, kJpegDitherNoneRadio},
         {kJpegSmoothCheck, kJpegTwoPassCheck, kJpegGreyCheck},
         {{"JPG_DCT", "0"},
          {"JPG_Dither", "0"},
          {"JPG_2Pass", "1"},
          {"JPG_Grey", "1"},
          {"JPG_Smooth", "0"}}},
        {"boxes cleared",
         fastFloyd,
         kJpegDctFastRadio,
         kJpegDitherFloydRadio,
         {},
         {kJpegTwoPassCheck, kJpegGreyCheck},
         {{"JPG_DCT", "1"}, {"JPG_Dither", "2"}, {"JPG_2Pass", "0"}, {"JPG_Grey", "0"}}},
        {"a DCT code outside its group checks no dither radio and stays",
         strange,
         0,
         kJpegDitherNoneRadio,
         {},
         {},
         {{"JPG_DCT", "5"}, {"JPG_Dither", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ImgCache belongs to no control of this page. It is there to show at the end that the OK
        // changes its own keys and leaves others in the section alone.
        StartSettings("[Settings]\nImgCache=7\n");
        // The OK of the previous row wrote into m_app, so each row has to put its own starting
        // values back.
        m_app = c.before;
        m_context.app = &m_app;
        OpenSheet();
        auto* page = new CQorOptJpeg(m_context);
        m_sheet->AddPage(page);
        // Holds without Show or SetActivePage, because the first page added to a sheet gets its
        // window at once. The controls looked up below depend on that.
        ASSERT_TRUE(page->WasShown());
        EXPECT_EQ(platform::FromWx(page->GetCaption()), "Jpeg");
        if (c.shownDct != 0) {
            for (unsigned id : {kJpegDctIntRadio, kJpegDctFastRadio, kJpegDctFloatRadio})
                EXPECT_EQ(Checked(page, id), id == c.shownDct) << id;
        }
        // Checked in every row, including the one with DCT code 5, where a radio picked by
        // counting ids from the DCT group would show up here as a wrong dither radio.
        for (unsigned id : {kJpegDitherNoneRadio, kJpegDitherOrderedRadio, kJpegDitherFloydRadio})
            EXPECT_EQ(Checked(page, id), id == c.shownDither) << id;
        EXPECT_EQ(Checked(page, kJpegSmoothCheck), c.before.jpgSmooth != 0);
        EXPECT_EQ(Checked(page, kJpegTwoPassCheck), c.before.jpg2Pass != 0);
        EXPECT_EQ(Checked(page, kJpegGreyCheck), c.before.jpgGrey != 0);
        for (unsigned id : c.radios) ClickRadio(page, id);
        for (unsigned id : c.boxes) ClickCheck(page, id);
        // This is the path of the OK button. It is an ASSERT because a refused OK would leave
        // nothing worth comparing.
        ASSERT_TRUE(m_sheet->TryAccept());
        for (const auto& [key, value] : c.after) EXPECT_EQ(Stored(key), value) << key;
        EXPECT_EQ(Stored("ImgCache"), "7");
        // The application's values are the written ones.
        EXPECT_EQ(std::to_string(m_app.jpgDct), Stored("JPG_DCT"));
        EXPECT_EQ(std::to_string(m_app.jpgDither), Stored("JPG_Dither"));
        EXPECT_EQ(std::to_string(m_app.jpg2Pass), Stored("JPG_2Pass"));
        EXPECT_EQ(std::to_string(m_app.jpgGrey), Stored("JPG_Grey"));
        EXPECT_EQ(std::to_string(m_app.jpgSmooth), Stored("JPG_Smooth"));
    }
}

TEST_F(JpegMailLinksPagesTest, PagesNeverShownStoreTheirStartingValues) {
    // The file and the application disagree on purpose: JPG_DCT is 2 here and 1 in m_app, and the
    // two mail addresses differ. Finding the application's values in the file afterwards shows
    // that the pages started from them and did store them.
    StartSettings("[Settings]\nJPG_DCT=2\nemail=alt@example.org\nLinkColor=255\n");
    m_app.jpgDct = 1;
    m_app.jpgDither = 2;
    m_app.jpgGrey = 1;
    m_app.email = "neu@example.org";
    m_app.mailServer = "mail.example.org";
    m_context.app = &m_app;
    OpenSheet();
    // The first page gets its window; the others stay unshown behind their tabs.
    m_sheet->AddPage(new CQorOptMail(m_context));
    auto* jpeg = new CQorOptJpeg(m_context);
    auto* links = new CQorOptLinks(m_context);
    m_sheet->AddPage(jpeg);
    m_sheet->AddPage(links);
    // The point of the test hangs on these two conditions: if adding a page made its window, the
    // OK below would say nothing about unshown pages.
    ASSERT_FALSE(jpeg->WasShown());
    ASSERT_FALSE(links->WasShown());
    ASSERT_TRUE(m_sheet->TryAccept());
    EXPECT_EQ(Stored("JPG_DCT"), "1");
    EXPECT_EQ(Stored("JPG_Dither"), "2");
    EXPECT_EQ(Stored("JPG_Grey"), "1");
    EXPECT_EQ(Stored("email"), "neu@example.org");
    EXPECT_EQ(Stored("MailServer"), "mail.example.org");
    // Without a view the Links page starts from the settings and writes them back as they were.
    EXPECT_EQ(Stored("LinkColor"), "255");
    // The file names neither this key nor 3DAncBorder, so the defaults are written out. 8388608 is
    // 128 * 65536, which is blue 128 with red in the lowest byte.
    EXPECT_EQ(Stored("VLinkColor"), "8388608");
    EXPECT_EQ(Stored("3DAncBorder"), "1");
}

// --- Mail ---------------------------------------------------------------------------------------

TEST_F(JpegMailLinksPagesTest, MailFieldsGoToTheSettingsAndTheApplication) {
    struct Case {
        const char* name;
        // Control id and the text put in it. A field that isn't listed keeps what the page showed
        // when it opened.
        std::map<unsigned, std::string> typed;
        // What both the file and the application must hold after the OK. The underscore in name_
        // only sets the user's name apart from the row's label.
        std::string email, server, name_, organisation;
    };
    // Text outside ASCII is written as UTF-8 bytes. A hex escape takes in every hex digit that
    // follows, so a letter from a to f right after one would need the literal split in two. The
    // ampersand checks that it is kept as plain text.
    const Case cases[] = {
        {"untouched", {}, "ich@example.org", "smtp.example.org", "Ich", "Firma"},
        {"all four",
         {{kMailAddressEdit, "du@example.net"},
          {kMailServerEdit, "127.0.0.1"},
          {kMailNameEdit, "J\xC3\xB6rg M\xC3\xBCller"},
          {kMailOrganisationEdit, "Gr\xC3\xBC\xC3\x9F & S\xC3\xB6hne"}},
         "du@example.net",
         "127.0.0.1",
         "J\xC3\xB6rg M\xC3\xBCller",
         "Gr\xC3\xBC\xC3\x9F & S\xC3\xB6hne"},
        {"emptied",
         {{kMailAddressEdit, ""}, {kMailOrganisationEdit, ""}},
         "",
         "smtp.example.org",
         "Ich",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSettings("[Settings]\nemail=alt@example.org\nDocCache=5\n");
        // The previous row's OK left its typed texts in m_app. Clearing it first makes the four
        // values below the whole starting state.
        m_app = {};
        m_app.email = "ich@example.org";
        m_app.mailServer = "smtp.example.org";
        m_app.myName = "Ich";
        m_app.myOrganisation = "Firma";
        m_context.app = &m_app;
        OpenSheet();
        auto* page = new CQorOptMail(m_context);
        m_sheet->AddPage(page);
        ASSERT_TRUE(page->WasShown());
        EXPECT_EQ(platform::FromWx(page->GetCaption()), "Mail");
        // The page shows the application's values, not the file's.
        auto shown = [&](unsigned id) {
            return platform::FromWx(dynamic_cast<wxTextCtrl*>(page->GetControl(id))->GetValue());
        };
        EXPECT_EQ(shown(kMailAddressEdit), "ich@example.org");
        EXPECT_EQ(shown(kMailServerEdit), "smtp.example.org");
        EXPECT_EQ(shown(kMailNameEdit), "Ich");
        EXPECT_EQ(shown(kMailOrganisationEdit), "Firma");
        for (const auto& [id, text] : c.typed) Type(page, id, text);
        ASSERT_TRUE(m_sheet->TryAccept());
        // In the "emptied" row this must be an empty string and not the fallback of Stored: a
        // cleared field overwrites the old address with an empty value, it doesn't drop the key.
        EXPECT_EQ(Stored("email"), c.email);
        EXPECT_EQ(Stored("MailServer"), c.server);
        EXPECT_EQ(Stored("MyName"), c.name_);
        EXPECT_EQ(Stored("MyOrganisation"), c.organisation);
        EXPECT_EQ(Stored("DocCache"), "5");
        EXPECT_EQ(m_app.email, c.email);
        EXPECT_EQ(m_app.mailServer, c.server);
        EXPECT_EQ(m_app.myName, c.name_);
        EXPECT_EQ(m_app.myOrganisation, c.organisation);
    }
}

TEST_F(JpegMailLinksPagesTest, CancelLeavesTheSettingsFileByteForByte) {
    // The comment line and the blanks round the first equals sign are there because a rewrite of
    // the file could lose them even with every value unchanged, and the byte comparison would
    // notice.
    const std::string ini =
        "; eigene Zeile\n[Settings]\nemail = a@b.c\nJPG_DCT=1\n3DAncType=2\nLinkColor=-1\n";
    StartSettings(ini);
    m_app.email = "a@b.c";
    m_app.jpgDct = 1;
    m_context.app = &m_app;
    OpenSheet();
    auto* mail = new CQorOptMail(m_context);
    auto* jpeg = new CQorOptJpeg(m_context);
    auto* links = new CQorOptLinks(m_context);
    m_sheet->AddPage(mail);
    m_sheet->AddPage(jpeg);
    m_sheet->AddPage(links);
    // Each of the two pages gets its window when its tab is first activated, and the clicks below
    // need their controls. The Mail page has its window from AddPage, being the first.
    m_sheet->SetActivePage(1);
    m_sheet->SetActivePage(2);
    ASSERT_TRUE(jpeg->WasShown() && links->WasShown());
    Type(mail, kMailAddressEdit, "x@y.z");
    ClickRadio(jpeg, kJpegDctFloatRadio);
    ClickCheck(jpeg, kJpegGreyCheck);
    ClickRadio(links, kLinksColoredRadio);
    ClickCheck(links, kLinksUseFrameCheck);
    // Stands in for the colour dialog: it puts a colour into the data and returns true, which
    // means the user took it. It has to be in place before the button is clicked, because the
    // click asks for the colour straight away.
    SetPickColorRunner([](wxWindow*, wxColourData& data) {
        data.SetColour(wxColour(1, 2, 3));
        return true;
    });
    ClickButton(links, kLinksLinkColorButton);

    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(m_sheet->FindWindow(wxID_CANCEL));
    m_sheet->GetEventHandler()->ProcessEvent(cancel);
    // The sheet is destroyed before the file is read, so that a write made while the pages go away
    // would be caught as well.
    CloseSheet();
    EXPECT_EQ(FileBytes(m_ini), ini);
    EXPECT_EQ(m_app.email, "a@b.c");
    EXPECT_EQ(m_app.jpgDct, 1);
    EXPECT_EQ(m_app.jpgGrey, 0);
}

// --- Links --------------------------------------------------------------------------------------

class LinksPageTest : public viewtest::ViewWindowTest {
protected:
    // The view reads settings when it is made; these are put in place first.
    void Open(const std::string& ini) {
        // The callback already uses m_dir and m_view, so it depends on OpenView having set up
        // both. ReadSettings then loads the file just written into the view's core, which is where
        // the Links page takes its starting values.
        OpenView("qor_linkspage", "Links", wxSize(420, 240), [&] {
            m_ini = m_dir / "qornet.INI";
            std::ofstream(m_ini, std::ios::binary) << ini;
            SetProfilePathForTests(m_ini.string());
            m_view->Core().ReadSettings();
        });
        m_context.view = &m_view->Core();
    }
    // The sheet goes first because its page's context points into the view's core, and the view is
    // closed last. The runner is cleared because it holds pointers to this fixture and perhaps to
    // a colour in the test's body.
    void TearDown() override {
        delete m_sheet;
        m_sheet = nullptr;
        SetPickColorRunner({});
        CloseView();
    }
    // The returned page has its window already, as the only page of a new sheet, and is valid
    // until the next call, which deletes the sheet under it.
    CQorOptLinks* NewPage() {
        delete m_sheet;
        m_sheet = new platform::PropertySheet(nullptr, "Optionen");
        auto* page = new CQorOptLinks(m_context);
        m_sheet->AddPage(page);
        return page;
    }
    std::string Stored(const std::string& key) {
        SetProfilePathForTests(m_ini.string());
        return QorProfile().GetString(kSettingsSection, key, "<none>");
    }
    // The colour dialog answers with colour (or Cancel when null) and counts its runs.
    void AnswerColour(const wxColour* colour) {
        // Keeps the pointer, not a copy of the colour, so the caller's wxColour must live until
        // the button has been clicked. The offered colour is noted before the answer overwrites
        // it.
        SetPickColorRunner([this, colour](wxWindow*, wxColourData& data) {
            ++m_dialogs;
            m_offered = data.GetColour();
            if (!colour) return false;
            data.SetColour(*colour);
            return true;
        });
    }

    fs::path m_ini;
    COptionsContext m_context;
    platform::PropertySheet* m_sheet = nullptr;
    // Counts over the whole test and isn't reset by AnswerColour.
    int m_dialogs = 0;
    wxColour m_offered;
};

// The controls that go with the frame check box. The box itself is left out, since it has to stay
// usable to switch them on again.
constexpr unsigned kFrameControls[] = {kLinksOutwardRadio,  kLinksInwardRadio,
                                       kLinksColoredRadio,  kLinksTransparentRadio,
                                       kLinksInvertedRadio, kLinksFrameColorButton};

TEST_F(LinksPageTest, OpensWithTheViewsFrameStyleAndTypeChecked) {
    struct Case {
        // Held as int so that the trace message prints numbers; unsigned char values would come
        // out as characters.
        int border, inward, type;
        unsigned styleRadio, typeRadio;
    };
    // Any style other than 0 counts as inward, here 7 and 255. For the type, 1 is coloured and 2
    // inverted, while 0 and unknown values such as 3 and 255 fall back to transparent. The codes
    // therefore don't follow the order of the radios on the page.
    const Case cases[] = {
        {1, 0, 0, kLinksOutwardRadio, kLinksTransparentRadio},
        {1, 1, 1, kLinksInwardRadio, kLinksColoredRadio},
        {1, 7, 2, kLinksInwardRadio, kLinksInvertedRadio},
        {0, 0, 3, kLinksOutwardRadio, kLinksTransparentRadio},
        {0, 255, 255, kLinksInwardRadio, kLinksTransparentRadio},
    };
    Open("[Settings]\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.border << " " << c.inward << " " << c.type);
        // The view's own values count, not the file's.
        m_view->Core().SetAnchorFrames(static_cast<unsigned char>(c.border),
                                       static_cast<unsigned char>(c.inward),
                                       static_cast<unsigned char>(c.type), 0);
        CQorOptLinks* page = NewPage();
        ASSERT_TRUE(page->WasShown());
        EXPECT_EQ(platform::FromWx(page->GetCaption()), "Links");
        EXPECT_EQ(Checked(page, kLinksUseFrameCheck), c.border != 0);
        EXPECT_TRUE(Checked(page, c.styleRadio));
        EXPECT_TRUE(Checked(page, c.typeRadio));
        for (unsigned id : {kLinksOutwardRadio, kLinksInwardRadio}) {
            if (id != c.styleRadio) {
                EXPECT_FALSE(Checked(page, id)) << id;
            }
        }
        for (unsigned id : {kLinksColoredRadio, kLinksTransparentRadio, kLinksInvertedRadio}) {
            if (id != c.typeRadio) {
                EXPECT_FALSE(Checked(page, id)) << id;
            }
        }
        // Even with the frames off the radios and the frame-colour button stay usable until the
        // box is clicked.
        for (unsigned id : kFrameControls) EXPECT_TRUE(page->GetControl(id)->IsEnabled()) << id;
    }
}

TEST_F(LinksPageTest, TheCheckBoxClickSwitchesTheFrameControls) {
    Open("[Settings]\n3DAncBorder=1\n");
    CQorOptLinks* page = NewPage();
    // The settings start with the border on, so this first click clears the box and the second one
    // checks it again.
    ClickCheck(page, kLinksUseFrameCheck);
    for (unsigned id : kFrameControls) EXPECT_FALSE(page->GetControl(id)->IsEnabled()) << id;
    // The colour buttons of the links stay.
    for (unsigned id : {kLinksLinkColorButton, kLinksVisitedColorButton, kLinksCachedColorButton})
        EXPECT_TRUE(page->GetControl(id)->IsEnabled()) << id;
    ClickCheck(page, kLinksUseFrameCheck);
    for (unsigned id : kFrameControls) EXPECT_TRUE(page->GetControl(id)->IsEnabled()) << id;
}

TEST_F(LinksPageTest, OkGivesTheViewAndTheSettingsThePagesValues) {
    // LinkColor tests the signed form: -1 is read as 0xFFFFFFFF. CLinkColor is left out so that
    // its default is written, and ImgCache is a key that the page must not touch.
    Open("[Settings]\nLinkColor=-1\nVLinkColor=32896\n3DAncColor=65280\nImgCache=3\n");
    const CHtmlViewCore& core = m_view->Core();
    ASSERT_EQ(core.LinkColor(), 0xFFFFFFFFu);
    struct Case {
        const char* name;
        std::vector<unsigned> radios;
        bool toggleFrame;
        std::vector<std::pair<unsigned, wxColour>> picks;  // button, answer of the dialog
        std::map<std::string, std::string> after;
    };
    // The rows run in order on one view that isn't reset, so each starts from what the one before
    // stored. The last row needs its final Outward click because the second left 3DAncIn at 1, and
    // its toggle gives 0 because the border was still on. Colours are red + green * 256 + blue *
    // 65536: 1, 2, 3 gives 1 + 512 + 196608 = 197121.
    const Case cases[] = {
        {"nothing changed: the colours go back as signed decimals",
         {},
         false,
         {},
         {{"LinkColor", "-1"},
          {"VLinkColor", "32896"},
          {"CLinkColor", "8388608"},
          {"3DAncColor", "65280"},
          {"3DAncBorder", "1"},
          {"3DAncIn", "0"},
          {"3DAncType", "0"}}},
        {"sunken, coloured, every colour picked",
         {kLinksInwardRadio, kLinksColoredRadio},
         false,
         {{kLinksLinkColorButton, wxColour(255, 0, 0)},
          {kLinksVisitedColorButton, wxColour(0, 0, 255)},
          {kLinksCachedColorButton, wxColour(1, 2, 3)},
          {kLinksFrameColorButton, wxColour(255, 255, 255)}},
         {{"LinkColor", "255"},
          {"VLinkColor", "16711680"},
          {"CLinkColor", "197121"},
          {"3DAncColor", "16777215"},
          {"3DAncIn", "1"},
          {"3DAncType", "1"}}},
        {"frames off, inverted, raised again",
         {kLinksInvertedRadio, kLinksInwardRadio, kLinksOutwardRadio},
         true,
         {},
         {{"3DAncBorder", "0"}, {"3DAncIn", "0"}, {"3DAncType", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQorOptLinks* page = NewPage();
        for (unsigned id : c.radios) ClickRadio(page, id);
        if (c.toggleFrame) ClickCheck(page, kLinksUseFrameCheck);
        for (const auto& [id, colour] : c.picks) {
            // The runner is set anew for each pick. It points at the colour inside the table,
            // which outlives the click.
            AnswerColour(&colour);
            ClickButton(page, id);
            auto* button = dynamic_cast<CColorButton*>(page->GetControl(id));
            ASSERT_NE(button, nullptr) << id;
            // The button takes the new colour at once, before any OK.
            EXPECT_EQ(button->GetColor(), QorRgb(colour.Red(), colour.Green(), colour.Blue()));
        }
        ASSERT_TRUE(m_sheet->TryAccept());
        for (const auto& [key, value] : c.after) EXPECT_EQ(Stored(key), value) << key;
        EXPECT_EQ(Stored("ImgCache"), "3");
        // The view holds what was written; its image list has the new link colour.
        EXPECT_EQ(CQorOptLinks::ColorText(core.LinkColor()), Stored("LinkColor"));
        // ColorText writes the signed decimal form that the file uses, so 0xFFFFFFFF becomes -1. A
        // plain to_string of the unsigned value would give 4294967295 and not match.
        EXPECT_EQ(CQorOptLinks::ColorText(core.VLinkColor()), Stored("VLinkColor"));
        EXPECT_EQ(CQorOptLinks::ColorText(core.CLinkColor()), Stored("CLinkColor"));
        EXPECT_EQ(CQorOptLinks::ColorText(core.AnchorColor()), Stored("3DAncColor"));
        EXPECT_EQ(std::to_string(core.AnchorBorder() ? 1 : 0), Stored("3DAncBorder"));
        EXPECT_EQ(std::to_string(core.AnchorInner()), Stored("3DAncIn"));
        EXPECT_EQ(std::to_string(core.AnchorType()), Stored("3DAncType"));
        ASSERT_NE(m_view->Core().ImageList(), nullptr);
        EXPECT_EQ(m_view->Core().ImageList()->GetLinkColor(), core.LinkColor());
    }
}

TEST_F(LinksPageTest, TheColourDialogStartsOnTheButtonsColourAndCancelKeepsIt) {
    // 255 + 128 * 256 + 64 * 65536 = 4227327. Three different channels make a swap of red and blue
    // visible.
    Open("[Settings]\nCLinkColor=4227327\n");  // RGB 255, 128, 64
    CQorOptLinks* page = NewPage();
    AnswerColour(nullptr);
    ClickButton(page, kLinksCachedColorButton);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_offered, wxColour(255, 128, 64));
    EXPECT_EQ(page->CachedColor(), 4227327u);
    EXPECT_EQ(dynamic_cast<CColorButton*>(page->GetControl(kLinksCachedColorButton))->GetColor(),
              4227327u);
    // The button face is painted in its colour.
    auto* button = dynamic_cast<CColorButton*>(page->GetControl(kLinksCachedColorButton));
    // The bitmap is as large as the button's client area, so the share of matching pixels below is
    // a share of the whole face.
    const wxSize size = button->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner block ends the DC's life and so releases the bitmap before it is turned into
        // an image.
        wxMemoryDC dc(bitmap);
        button->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    int face = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 128 &&
                image.GetBlue(x, y) == 64)
                ++face;
    // Only exact matches are counted, and a third of the area is enough, which leaves room for
    // whatever else the button draws. At 60 by 24 pixels, more than 480 would have to match.
    EXPECT_GT(face, size.x * size.y / 3);
}

// The page is parsed with the links underlined in the link colour (no frames); after the options
// sheet's OK with a new link colour on its Links page, the links are drawn in the new colour.
TEST_F(LinksPageTest, ANewLinkColourRepaintsTheLinks) {
    // Frames are off so that their colour can't mix into the count. The links start as blue 128 on
    // white, which the pixel test below can tell apart from the red picked later.
    Open("[Settings]\n3DAncBorder=0\nLinkColor=8388608\nBKColor=16777215\n");
    CHtmlViewCore& core = m_view->Core();
    const std::string html =
        "<html><body><p><a href=\"http://127.0.0.1:9/x\">Verweis Verweis Verweis Verweis</a>"
        "</body></html>";
    ASSERT_TRUE(m_doc.SetData(html.data(), html.size()));
    m_view->Redisplay();
    // Waits until at least that many parses have begun to count and more than that many passes
    // have finished. Being idle alone isn't enough, as that is also true before the work starts.
    auto settle = [&](int parses, int passes) {
        return PumpUntil([&] {
            CHtmlParser* p = HtmlParserOf(core);
            return p && p->ParseCount() >= parses && p->IdleEvent().IsSet() &&
                   core.PassesFinished() > passes && core.IdleEvent().IsSet() &&
                   !core.StartEvent().IsSet() && core.DocumentHeight() > 0;
        });
    };
    // Pixels of the view as it paints now in which one channel stands out from the other two
    // (the edges of the letters are blended with the background).
    enum Channel { kRed, kBlue };
    auto count = [&](Channel channel) {
        m_view->DrainInvalidations();
        const wxSize client = m_view->GetClientSize();
        wxBitmap bitmap(client.x, client.y, 24);
        {
            wxMemoryDC dc(bitmap);
            m_view->PaintTo(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                // A full link pixel of 0, 0, 128 stands out by 128, and one blended half with
                // white, about 127, 127, 191, still by 64. White, black and grey give 0, so
                // background and plain text don't count.
                if (channel == kRed ? r - std::max(g, b) > 60 : b - std::max(r, g) > 60) ++n;
            }
        return n;
    };
    ASSERT_TRUE(settle(1, 0)) << "the first parse and pass did not end";
    // The counts are taken before the options change. Waiting for one parse more and a later pass
    // keeps the second settle from returning at once with the old picture.
    const int parses = HtmlParserOf(core)->ParseCount();
    const int passes = core.PassesFinished();
    // Shows that the measure works before the change: the links are found as blue, and no red is
    // there that could be mistaken for the new colour.
    EXPECT_GT(count(kBlue), 20);
    EXPECT_EQ(count(kRed), 0);

    // Declared before options, so it is destroyed after the sheet whose context points to it.
    COptionsAppValues app;
    m_context.app = &app;
    CQorOptionsSheet options(nullptr, m_context);
    CQorOptLinks* page = options.LinksPage();
    ASSERT_NE(page, nullptr);
    // TabOf looks the tab number up, so the test doesn't depend on the order of the pages in the
    // sheet. The page has to be active before its button can be clicked.
    options.Sheet().SetActivePage(options.TabOf(page));
    const wxColour red(200, 0, 0);
    AnswerColour(&red);
    ClickButton(page, kLinksLinkColorButton);
    // What the OK button and the end of the sheet's run do.
    ASSERT_TRUE(options.Sheet().TryAccept());
    // Comes after the accept, which must have succeeded. The new colour reaches the links through
    // a fresh parse, which is why the wait below asks for parses + 1.
    options.ApplyAfterAccept();
    ASSERT_TRUE(settle(parses + 1, passes)) << "the parse after the style rebuild did not end";
    EXPECT_GT(count(kRed), 20);
    // No link may be left in the old colour, so a repaint of only part of the text would fail
    // here.
    EXPECT_EQ(count(kBlue), 0);
}

}  // namespace
