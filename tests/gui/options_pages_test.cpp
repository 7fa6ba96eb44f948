// The options sheet, above all its Cache, Proxies and "Sonstiges" pages: what each page shows from
// the settings and the application's values, what its OK writes, the values the sheet refuses
// before anything is written, Cancel, clearing a cache at once, and the cache resizes after OK.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/app_services.h"
#include "base/no_proxy_list.h"
#include "base/settings.h"
#include "image/img_cache.h"
#include "net/doc_cache.h"
#include "platform/resource_store.h"
#include "platform/wx/property_page.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/options_context.h"
#include "ui/qor_opt_cache.h"
#include "ui/qor_opt_display.h"
#include "ui/qor_opt_jpeg.h"
#include "ui/qor_opt_links.h"
#include "ui/qor_opt_mail.h"
#include "ui/qor_opt_misc.h"
#include "ui/qor_opt_proxies.h"
#include "ui/qor_options_sheet.h"
#include "ui/qor_st_sh_map.h"
#include "ui/qor_viewers_dlg.h"
#include "view/font_service.h"
#include "view/html_view_core.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that CR LF pairs and other bytes come back exactly as stored, which the
// byte-for-byte comparisons need. A file that is missing or empty gives an empty string, not an
// error.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A picture just big enough to give the image cache something to store. It gets a table of two
// colours; the pixels themselves are not filled in here, so no test may rely on them.
DibPtr SmallDib() {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(2, 2, 8);
    QorRgbQuad colors[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    dib->SetColorTable(colors, 2);
    return dib;
}

// Gives each test a private directory as QORNET_HOME, with its own settings file and its own
// no-proxy list put into the shared services. Environment and services are process-wide, so
// whatever SetUp replaces there has to be put back in TearDown, or later tests would see this
// one's leftovers.
class OptionsPagesTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/qoroptpages.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_ini = m_root / "qornet.INI";
        // The old value is copied before setenv, because the pointer from getenv may not survive a
        // change of the environment. m_hadHome is kept apart from the text so that TearDown can
        // tell a variable that was set but empty from one that was not set.
        if (const char* home = ::getenv("QORNET_HOME")) m_oldHome = home;
        m_hadHome = ::getenv("QORNET_HOME") != nullptr;
        ::setenv("QORNET_HOME", m_root.c_str(), 1);
        WriteIni("");
        CQorStShMap::SetFaceListForTests({"Alpha Face", "Beta Face"});
        // The services hold a plain pointer and do not own the list, so the previous pointer is
        // remembered here and the fixture's own list is lent to them for the length of the test.
        m_savedNoProxy = Services().noProxyList;
        m_noProxy = std::make_unique<CQorNoProxyList>();
        Services().noProxyList = m_noProxy.get();
    }
    void TearDown() override {
        // The sheet goes first, while the list and values its context points to still exist. The
        // services get their old pointer back before the fixture's list is destroyed along with
        // the fixture.
        m_sheet.reset();
        CQorStShMap::SetFaceListForTests({});
        Services().noProxyList = m_savedNoProxy;
        if (m_hadHome)
            ::setenv("QORNET_HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("QORNET_HOME");
        // With an error code, remove_all reports a failure instead of throwing, so a directory
        // that cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void WriteIni(const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the text has
        // reached the file before the profile is pointed at it in the next one.
        std::ofstream(m_ini, std::ios::binary) << text;
        SetProfilePathForTests(m_ini.string());
    }
    // A key as the file holds it now ("<none>" when missing).
    std::string Stored(const std::string& key) {
        SetProfilePathForTests(m_ini.string());
        return QorProfile().GetString(kSettingsSection, key, "<none>");
    }

    // Sets the application values, the no-proxy list and the message sink anew on each call, but
    // leaves the caches, the view and takeAppValues as the test set them. Those must therefore be
    // in m_context before the call. A test that opens a second sheet resets m_sheet first, because
    // the assignment below would build the new sheet before destroying the old one.
    void OpenSheet() {
        m_context.app = &m_values;
        // The address of the owning pointer is passed, not the list, so that OK can put a newly
        // built list in its place and the tests can see it through m_noProxy.
        m_context.noProxyList = &m_noProxy;
        m_context.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        m_sheet = std::make_unique<CQorOptionsSheet>(nullptr, m_context);
        m_sheet->Sheet().Show();
    }
    platform::PropertyPage* Page(int tab) { return m_sheet->Sheet().GetPage(tab); }
    int TabOf(const platform::PropertyPage* page) { return m_sheet->TabOf(page); }
    // Looks only among the direct children of the sheet and gives null if no notebook is there;
    // the callers use the result unchecked.
    wxNotebook* Book() {
        for (wxWindow* w : m_sheet->Sheet().GetChildren())
            if (auto* book = dynamic_cast<wxNotebook*>(w)) return book;
        return nullptr;
    }
    // Shows the page and gives the control the text (an edit) or the state ("0"/"1", a check
    // box).
    void Set(platform::PropertyPage* page, unsigned id, const std::string& value) {
        // A page gets its window when it is first shown, so it has to be made active before a
        // control is looked up on it. Shown and Click start the same way for the same reason.
        m_sheet->Sheet().SetActivePage(TabOf(page));
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // runs on with the control unchanged. ChangeValue below sets the text without sending a
        // text event, unlike SetValue on a text control.
        wxWindow* control = page->GetControl(id);
        ASSERT_NE(control, nullptr) << id;
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
            edit->ChangeValue(platform::ToWx(value));
        else if (auto* box = dynamic_cast<wxCheckBox*>(control))
            box->SetValue(value == "1");
        else
            FAIL() << "no edit or check box: " << id;
    }
    std::string Shown(platform::PropertyPage* page, unsigned id) {
        m_sheet->Sheet().SetActivePage(TabOf(page));
        wxWindow* control = page->GetControl(id);
        // dynamic_cast of a null pointer gives null, so a missing control needs no test of its
        // own: it falls through both casts and yields "<no control>", as does a control of another
        // kind.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
            return platform::FromWx(edit->GetValue());
        if (auto* box = dynamic_cast<wxCheckBox*>(control)) return box->GetValue() ? "1" : "0";
        return "<no control>";
    }
    void Click(platform::PropertyPage* page, unsigned id) {
        m_sheet->Sheet().SetActivePage(TabOf(page));
        wxWindow* button = page->GetControl(id);
        ASSERT_NE(button, nullptr) << id;
        // The event is built by hand and handled before ProcessEvent returns, so the effects of
        // the click can be checked straight after the call and no mouse or running event loop is
        // needed.
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }
    // What the OK button does, and what follows it.
    bool PressOk() {
        // When a value is refused the second step is left out. That is why the tests see neither a
        // cache resize nor a takeAppValues call after a refusal.
        if (!m_sheet->Sheet().TryAccept()) return false;
        m_sheet->ApplyAfterAccept();
        return true;
    }

    fs::path m_root, m_ini;
    std::string m_oldHome;
    bool m_hadHome = false;
    // Stands for the application's own values. The context points here, and OK writes the proxies
    // back into it, so changes last from one sheet to the next within a test.
    COptionsAppValues m_values;
    COptionsContext m_context;
    std::vector<std::string> m_messages;
    std::unique_ptr<CQorNoProxyList> m_noProxy;
    CQorNoProxyList* m_savedNoProxy = nullptr;
    // Declared last, so it is destroyed before the members above, to which its context holds
    // pointers.
    std::unique_ptr<CQorOptionsSheet> m_sheet;
};

TEST_F(OptionsPagesTest, EveryPageOpensInTheSheetInItsPlace) {
    OpenSheet();
    platform::PropertySheet& sheet = m_sheet->Sheet();
    EXPECT_EQ(platform::FromWx(sheet.GetTitle()), "Optionen");
    // Has to be a fatal check: the loops below use the page count as index into vectors of nine
    // entries.
    ASSERT_EQ(sheet.GetPageCount(), 9);
    const std::vector<std::string> captions = {"Anzeige",   "Links",       "Cache",
                                               "Proxies",   "Jpeg",        "Mail",
                                               "Sonstiges", "StyleSheets", "Viewer"};
    // One row per tab, in tab order, with the control ids that must be present. The first row is
    // empty, so for "Anzeige" only the page itself is checked and none of its controls.
    const std::vector<std::vector<unsigned>> controls = {
        {},
        {320, 322, 323, 324, 325, 326, 327, 2117, 286, 291},
        {211, 212, 250, 251, 246, 247, 292},
        {257, 258, 259, 260, 261, 262, 318},
        {260, 261, 262, 263, 264, 265, 266, 267, 268},
        {273, 274, 275, 276},
        {252, 253, 254, 319, 335},
        {315, 316, 317},
        {328, 329, 330},
    };
    const std::vector<const platform::PropertyPage*> pages = {
        m_sheet->DisplayPage(), m_sheet->LinksPage(),      m_sheet->CachePage(),
        m_sheet->ProxiesPage(), m_sheet->JpegPage(),       m_sheet->MailPage(),
        m_sheet->MiscPage(),    m_sheet->StyleNamesPage(), m_sheet->ViewersPage()};
    for (int n = 0; n < sheet.GetPageCount(); ++n) EXPECT_EQ(sheet.GetPage(n), pages[n]) << n;
    for (int n = 0; n < sheet.GetPageCount(); ++n) {
        SCOPED_TRACE(captions[n]);
        EXPECT_EQ(platform::FromWx(sheet.GetPage(n)->GetCaption()), captions[n]);
        EXPECT_EQ(platform::FromWx(Book()->GetPageText(n)), captions[n]);
        sheet.SetActivePage(n);
        platform::PropertyPage* page = sheet.GetPage(n);
        ASSERT_TRUE(page->WasShown());
        EXPECT_TRUE(page->IsShownOnScreen());
        // Control rectangles are relative to the page, so the area starts at 0,0. Contains wants
        // the whole rectangle inside; a control cut off at the edge fails.
        const wxRect area(wxPoint(0, 0), page->GetClientSize());
        for (unsigned id : controls[n]) {
            wxWindow* c = page->GetControl(id);
            ASSERT_NE(c, nullptr) << id;
            EXPECT_GT(c->GetRect().width, 0) << id;
            EXPECT_TRUE(area.Contains(c->GetRect())) << id;
        }
    }
    // Ids 260 to 262 are ports on one page and radio buttons on another.
    EXPECT_NE(dynamic_cast<wxTextCtrl*>(m_sheet->ProxiesPage()->GetControl(260)), nullptr);
    EXPECT_NE(dynamic_cast<wxRadioButton*>(m_sheet->JpegPage()->GetControl(260)), nullptr);
    // The lookup has to stay within its own page. Cache has no control 260, so the answer must be
    // null even though two other pages have one and were shown before.
    EXPECT_EQ(m_sheet->CachePage()->GetControl(260), nullptr);
}

// (settings before, application values, control changes, settings after OK)
TEST_F(OptionsPagesTest, OkWritesWhatThePagesHold) {
    // One edit to make before OK. The page number is an index into the pages array built in the
    // loop below, not a tab position.
    struct Change {
        int page;  // 0 Cache, 1 Proxies, 2 Misc
        unsigned id;
        std::string value;
    };
    const struct {
        const char* name;
        std::string ini;
        std::vector<Change> changes;
        // Checked before any change is made. An empty map checks nothing, and in the same way keys
        // left out of the map that follows are not compared.
        std::map<unsigned, std::string> shownCache, shownMisc;
        std::map<std::string, std::string> after;
        // How many notices OK shows: 1 when the resource name differs from the one in use before,
        // otherwise 0. The third case goes from qorwre01.dll to other.dll and so expects 1; the
        // second keeps mine.dll and expects 0.
        std::size_t messages;
    } cases[] = {
        {"empty settings store the pages' defaults",
         "",
         {},
         {{212, "20"}, {211, "10"}, {251, "qorcadoc.qor"}, {250, "qorcaimg.qor"}, {292, "0"}},
         {{253, ""}, {254, "qorbkmrk.htm"}, {252, "4"}, {319, "qorwre01.dll"}, {335, "0"}},
         {{"ImgCache", "20"},
          {"DocCache", "10"},
          {"DocCacheFile", "qorcadoc.qor"},
          {"ImgCacheFile", "qorcaimg.qor"},
          {"ClearCacheOnExit", "0"},
          {"BookmarkFile", "qorbkmrk.htm"},
          {"HomePage", ""},
          {"MaxSockets", "4"},
          {"UseMetaTag", "0"},
          {"Resources", "qorwre01.dll"},
          {"Proxy_No", ""},
          {"Proxy_HTTP", ""},
          {"Proxy_HTTP_Port", "0"}},
         0},
        {"stored values are shown and kept",
         "[Settings]\nImgCache=33\nDocCache=4\nDocCacheFile=d.qor\nImgCacheFile=/abs/i.qor\n"
         "ClearCacheOnExit=1\nMaxSockets=9\nHomePage=http://h/\nResources=mine.dll\n"
         "UseMetaTag=1\n",
         {},
         {{212, "33"}, {211, "4"}, {251, "d.qor"}, {250, "/abs/i.qor"}, {292, "1"}},
         {{253, "http://h/"}, {252, "9"}, {319, "mine.dll"}, {335, "1"}},
         {{"ImgCache", "33"},
          {"DocCache", "4"},
          {"ImgCacheFile", "/abs/i.qor"},
          {"ClearCacheOnExit", "1"},
          {"MaxSockets", "9"},
          {"Resources", "mine.dll"},
          {"UseMetaTag", "1"}},
         0},
        {"every field changed",
         "[Settings]\nResources=qorwre01.dll\n",
         {{0, 212, "1000"},
          {0, 211, "0"},
          {0, 251, "docs.qor"},
          {0, 250, "pics.qor"},
          {0, 292, "1"},
          {2, 253, "http://home/"},
          {2, 254, "marks.htm"},
          {2, 252, " 100 "},
          {2, 319, "other.dll"},
          {2, 335, "1"},
          {1, 257, "proxy.example"},
          {1, 258, "3128"},
          {1, 259, "ftp.proxy"},
          {1, 260, "65535"},
          {1, 261, "gopher.proxy"},
          {1, 262, "0"}},
         {},
         {},
         {{"ImgCache", "1000"},
          {"DocCache", "0"},
          {"DocCacheFile", "docs.qor"},
          {"ImgCacheFile", "pics.qor"},
          {"ClearCacheOnExit", "1"},
          {"HomePage", "http://home/"},
          {"BookmarkFile", "marks.htm"},
          {"MaxSockets", "100"},
          {"Resources", "other.dll"},
          {"UseMetaTag", "1"},
          {"Proxy_HTTP", "proxy.example"},
          {"Proxy_HTTP_Port", "3128"},
          {"Proxy_FTP", "ftp.proxy"},
          {"Proxy_FTP_Port", "65535"},
          {"Proxy_Gopher", "gopher.proxy"},
          {"Proxy_Gopher_Port", "0"}},
         1},
        {"an emptied bundle name is stored empty, after the notice",
         "",
         {{2, 319, ""}},
         {},
         {},
         {{"Resources", ""}},
         1},
    };
    // The settings file is written anew for each case, but m_values is not reset. The proxies
    // stored by the third case are still there in the fourth, so that one checks only Resources; a
    // case that expects empty proxies has to come before the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sheet.reset();
        m_messages.clear();
        WriteIni(c.ini);
        OpenSheet();
        platform::PropertyPage* pages[] = {m_sheet->CachePage(), m_sheet->ProxiesPage(),
                                           m_sheet->MiscPage()};
        for (const auto& [id, text] : c.shownCache) EXPECT_EQ(Shown(pages[0], id), text) << id;
        for (const auto& [id, text] : c.shownMisc) EXPECT_EQ(Shown(pages[2], id), text) << id;
        for (const Change& ch : c.changes) Set(pages[ch.page], ch.id, ch.value);
        ASSERT_TRUE(PressOk());
        EXPECT_FALSE(m_sheet->Sheet().IsShown());
        for (const auto& [key, value] : c.after) EXPECT_EQ(Stored(key), value) << key;
        // Must be fatal, since the first message is read by index below. The text there holds the
        // umlaut as the single byte FC, so the sink gets one byte per character and not UTF-8.
        ASSERT_EQ(m_messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(m_messages[0],
                      "Sie m\xFCssen das Program erneut starten, um die neuen Resourcen zu laden");
        }
    }
}

// Accepting must not depend on a page having controls. Here OK is pressed with only the first page
// created, and the others have to write what they were loaded with: DocCache=3 from the file and
// ImgCache=20 as the default for a missing key.
TEST_F(OptionsPagesTest, PagesNeverShownStillAcceptTheirStartingValues) {
    WriteIni("[Settings]\nDocCache=3\n");
    m_values.proxyHttp = "app.proxy";
    m_values.proxyHttpPort = 8080;
    OpenSheet();
    // Only the first page got its window.
    EXPECT_TRUE(m_sheet->Sheet().GetPage(0)->WasShown());
    EXPECT_FALSE(m_sheet->CachePage()->WasShown());
    EXPECT_FALSE(m_sheet->MiscPage()->WasShown());
    EXPECT_FALSE(m_sheet->ProxiesPage()->WasShown());
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Stored("DocCache"), "3");
    EXPECT_EQ(Stored("ImgCache"), "20");
    EXPECT_EQ(Stored("MaxSockets"), "4");
    // The proxies come from the application's values, not from the file.
    EXPECT_EQ(Stored("Proxy_HTTP"), "app.proxy");
    EXPECT_EQ(Stored("Proxy_HTTP_Port"), "8080");
    EXPECT_EQ(Stored("Resources"), "qorwre01.dll");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OptionsPagesTest, TheApplicationTakesItsValuesOnlyAfterOk) {
    m_values.proxyFtp = "old.ftp";
    int taken = 0;
    COptionsAppValues seen;
    // Copies the values at the moment of the call. Looking at the copy afterwards proves that the
    // sheet had already filled m_values when it told the application to take them.
    m_context.takeAppValues = [&] {
        ++taken;
        seen = m_values;
    };
    OpenSheet();
    Set(m_sheet->ProxiesPage(), kProxyFtpHostEdit, "new.ftp");
    Set(m_sheet->ProxiesPage(), kProxyFtpPortEdit, "21");
    Set(m_sheet->ProxiesPage(), kProxyHttpHostEdit, "web.proxy");
    EXPECT_EQ(m_values.proxyFtp, "old.ftp");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(seen.proxyFtp, "new.ftp");
    EXPECT_EQ(seen.proxyFtpPort, 21);
    EXPECT_EQ(seen.proxyHttp, "web.proxy");
}

TEST_F(OptionsPagesTest, CancelLeavesTheSettingsFileByteForByte) {
    // Comment, CR LF line ends and a foreign section are there on purpose: even a rewrite that
    // kept the same settings would be likely to disturb one of them and show up in the comparison.
    const std::string ini =
        "; a comment\r\n[Settings]\r\nImgCache=3\r\nProxy_No=a:1 b:2\r\nResources=x.dll\r\n"
        "HomePage=http://h/\r\n[Other]\r\nKey=Value\r\n";
    WriteIni(ini);
    m_values.proxyHttp = "keep";
    int taken = 0;
    m_context.takeAppValues = [&] { ++taken; };
    OpenSheet();
    CQorNoProxyList* list = m_noProxy.get();
    // The values typed here are within their ranges, so the page switches below are not refused
    // and really do carry the new values into the pages.
    Set(m_sheet->CachePage(), kCacheImgSizeEdit, "999");
    Set(m_sheet->MiscPage(), kMiscResourcesEdit, "y.dll");
    Set(m_sheet->MiscPage(), kMiscSocketsEdit, "50");
    Set(m_sheet->ProxiesPage(), kProxyNoEdit, "c:3");
    Set(m_sheet->ProxiesPage(), kProxyHttpHostEdit, "changed");
    // Switching pages takes the values into the pages, but writes nothing.
    for (int n = 0; n < m_sheet->Sheet().GetPageCount(); ++n) Book()->SetSelection(n);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    m_sheet->Sheet().GetEventHandler()->ProcessEvent(cancel);
    // The sheet is destroyed before the file is compared, so a write made while closing would be
    // caught as well.
    m_sheet.reset();
    EXPECT_EQ(FileBytes(m_ini), ini);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(m_values.proxyHttp, "keep");
    EXPECT_EQ(m_noProxy.get(), list);
    EXPECT_EQ(Services().noProxyList, list);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OptionsPagesTest, RefusedValuesKeepTheSheetOpenOnTheirPageAndWriteNothing) {
    const struct {
        int page;  // 0 Cache, 1 Proxies, 2 Misc
        unsigned id;
        const char* text;
        // The wording shows which check failed. Text that does not parse gets "ganze Zahl", as do
        // "4x" and 99999999999999999999, which is too large to be read at all; 70000 can be read
        // and so gets the range message. The sockets field accepts no sign below zero, so "-1"
        // fails there as not positive, while in the cache sizes "-1" is a number outside 0 to
        // 1000.
        const char* message;
    } cases[] = {
        {2, kMiscSocketsEdit, "0", "Geben Sie eine ganze Zahl zwischen 1 und 100 ein."},
        {2, kMiscSocketsEdit, "101", "Geben Sie eine ganze Zahl zwischen 1 und 100 ein."},
        {2, kMiscSocketsEdit, "-1", "Geben Sie eine positive ganze Zahl ein."},
        {2, kMiscSocketsEdit, "", "Geben Sie eine positive ganze Zahl ein."},
        {0, kCacheImgSizeEdit, "1001", "Geben Sie eine ganze Zahl zwischen 0 und 1000 ein."},
        {0, kCacheImgSizeEdit, "-1", "Geben Sie eine ganze Zahl zwischen 0 und 1000 ein."},
        {0, kCacheDocSizeEdit, "101", "Geben Sie eine ganze Zahl zwischen 0 und 100 ein."},
        {0, kCacheDocSizeEdit, "4x", "Geben Sie eine ganze Zahl ein."},
        {1, kProxyHttpPortEdit, "70000", "Geben Sie eine ganze Zahl zwischen 0 und 65535 ein."},
        {1, kProxyFtpPortEdit, "65536", "Geben Sie eine ganze Zahl zwischen 0 und 65535 ein."},
        {1, kProxyGopherPortEdit, "-1", "Geben Sie eine ganze Zahl zwischen 0 und 65535 ein."},
        {1, kProxyHttpPortEdit, "99999999999999999999", "Geben Sie eine ganze Zahl ein."},
        {1, kProxyHttpPortEdit, "eighty", "Geben Sie eine ganze Zahl ein."},
    };
    const std::string ini = "[Settings]\nMaxSockets=4\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\"");
        m_sheet.reset();
        m_messages.clear();
        WriteIni(ini);
        int taken = 0;
        m_context.takeAppValues = [&] { ++taken; };
        OpenSheet();
        platform::PropertyPage* pages[] = {m_sheet->CachePage(), m_sheet->ProxiesPage(),
                                           m_sheet->MiscPage()};
        // A good value on another page must not be written either.
        Set(pages[c.page == 0 ? 2 : 0], c.page == 0 ? kMiscHomePageEdit : kCacheDocFileEdit,
            "changed");
        Set(pages[c.page], c.id, c.text);
        // Moves to an uninvolved page first, so that finding the refusing page in front afterwards
        // shows that OK brought it back. The single message expected below leaves room for one
        // refusal only, the one from OK.
        m_sheet->Sheet().SetActivePage(TabOf(m_sheet->ViewersPage()));
        EXPECT_FALSE(PressOk());
        EXPECT_TRUE(m_sheet->Sheet().IsShown());
        EXPECT_EQ(Book()->GetSelection(), TabOf(pages[c.page]));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], c.message);
        // Unchanged bytes here mean that the checks of the pages come before the first write, so
        // the good value on the other page was held back too.
        EXPECT_EQ(FileBytes(m_ini), ini);
        EXPECT_EQ(taken, 0);
        // Mended, the same sheet accepts.
        Set(pages[c.page], c.id, "1");
        EXPECT_TRUE(PressOk());
        EXPECT_EQ(taken, 1);
    }
}

TEST_F(OptionsPagesTest, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    const struct {
        int page;
        unsigned id;
        const char* text;
        const char* key;
        // The number as written back, not the text as typed: "+100" is stored as 100, and "\t100 "
        // loses its tab and blank.
        const char* stored;
    } cases[] = {
        {2, kMiscSocketsEdit, "1", "MaxSockets", "1"},
        {2, kMiscSocketsEdit, "+100", "MaxSockets", "100"},
        {0, kCacheImgSizeEdit, "0", "ImgCache", "0"},
        {0, kCacheDocSizeEdit, "\t100 ", "DocCache", "100"},
        {1, kProxyHttpPortEdit, "65535", "Proxy_HTTP_Port", "65535"},
        {1, kProxyGopherPortEdit, "0", "Proxy_Gopher_Port", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        m_sheet.reset();
        WriteIni("");
        OpenSheet();
        platform::PropertyPage* pages[] = {m_sheet->CachePage(), m_sheet->ProxiesPage(),
                                           m_sheet->MiscPage()};
        Set(pages[c.page], c.id, c.text);
        ASSERT_TRUE(PressOk());
        EXPECT_EQ(Stored(c.key), c.stored);
    }
    // The messages are not cleared between the cases, so this one check covers the whole loop.
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OptionsPagesTest, LeavingAPageWithARefusedValueKeepsItInFront) {
    OpenSheet();
    Set(m_sheet->MiscPage(), kMiscSocketsEdit, "0");
    const int misc = TabOf(m_sheet->MiscPage());
    Book()->SetSelection(TabOf(m_sheet->CachePage()));
    // Lets whatever was posted during the page change run before asking which page is in front,
    // since the return to the refused page need not be finished when SetSelection comes back.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Book()->GetSelection(), misc);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Geben Sie eine ganze Zahl zwischen 1 und 100 ein.");
    Set(m_sheet->MiscPage(), kMiscSocketsEdit, "7");
    Book()->SetSelection(TabOf(m_sheet->CachePage()));
    EXPECT_EQ(Book()->GetSelection(), TabOf(m_sheet->CachePage()));
    EXPECT_EQ(m_sheet->MiscPage()->GetSockets(), 7u);  // taken on leaving, before any OK
}

TEST_F(OptionsPagesTest, NoProxyEntriesGoOnePerLineAndBackWithBlanks) {
    WriteIni("[Settings]\nProxy_No=a.b.c:80 d.e:8080\n");
    OpenSheet();
    CQorOptProxies* page = m_sheet->ProxiesPage();
    // The page's own text separates entries with CR LF, while the edit control hands back a bare
    // LF. Both forms are checked because the way back to the setting has to cope with either.
    EXPECT_EQ(page->GetNoProxyText(), "a.b.c:80\r\nd.e:8080");
    EXPECT_EQ(Shown(page, kProxyNoEdit), "a.b.c:80\nd.e:8080");
    Set(page, kProxyNoEdit, "x.y:81\nA.B:82\nnoport\nz:83");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(Stored("Proxy_No"), "x.y:81 A.B:82 noport z:83");
    // The list is built anew from the setting and is what the loaders ask now.
    ASSERT_NE(m_noProxy.get(), nullptr);
    EXPECT_EQ(Services().noProxyList, m_noProxy.get());
    // Four entries were typed and are stored, but "noport" has no port and does not get into the
    // list, which leaves three. The old a.b.c:80 must be gone, since the list is replaced and not
    // added to.
    EXPECT_EQ(m_noProxy->GetCount(), 3);
    EXPECT_EQ(m_noProxy->Lookup("x.y", 81), 1);
    EXPECT_EQ(m_noProxy->Lookup("A.B", 82), 1);
    EXPECT_EQ(m_noProxy->Lookup("a.b.c", 80), 0);

    // Reopened, the page shows them one per line again.
    m_sheet.reset();
    OpenSheet();
    EXPECT_EQ(Shown(m_sheet->ProxiesPage(), kProxyNoEdit), "x.y:81\nA.B:82\nnoport\nz:83");
    // The blank becomes a line break in the field and a blank again in the setting, so "p:1 q:2"
    // has to survive the round trip unchanged.
    EXPECT_EQ(CQorOptProxies::ToSettingText(CQorOptProxies::ToFieldText("p:1 q:2")), "p:1 q:2");
}

TEST_F(OptionsPagesTest, ClearNowEmptiesTheCachesInPlaceAndDeletesTheirFiles) {
    WriteIni(
        "[Settings]\nDocCacheFile=docs.qor\nImgCacheFile=pics.qor\nDocCache=5\n"
        "ImgCache=6\n");
    const fs::path docFile = m_root / "docs.qor";
    const fs::path imgFile = m_root / "pics.qor";
    // Takes its size from DocCache in the settings, so the file must be written first; the image
    // cache further down is given its size directly.
    CQorDocCache docs;
    ASSERT_EQ(docs.GetSlotCount(), 5);
    docs.Add("http://h/a", 0, 0, "A", "HTTP/1.0 200 OK\r\n", "abc", 3);
    ASSERT_TRUE(docs.Save());
    ASSERT_TRUE(fs::exists(docFile));
    CQorImgCache images(6);
    ASSERT_EQ(images.Add("http://h/p.gif", SmallDib()), 1);
    ASSERT_TRUE(images.SaveToSettings({}));
    ASSERT_TRUE(fs::exists(imgFile));
    // A directory named like a cache file is never removed.
    fs::create_directory(m_root / "dir.qor");

    // The active view's image list empties with the image cache.
    FixedWidthFontService fonts;
    auto view = std::make_unique<CHtmlViewCore>(&fonts, DocumentParserFactory{});
    view->Images().AddBackground("http://h/bg.gif");
    ASSERT_EQ(view->Images().RecordCount(), 1);

    // Plain pointers to locals of this test. The sheet belongs to the fixture and would outlive
    // them, which is why it is reset by hand at the end, before the view is closed.
    m_context.docCache = &docs;
    m_context.imgCache = &images;
    m_context.view = view.get();
    OpenSheet();
    CQorOptCache* page = m_sheet->CachePage();
    // The buttons use the values of the last exchange, not the text being typed.
    Set(page, kCacheDocSizeEdit, "9");
    Click(page, kCacheClearDocButton);
    EXPECT_FALSE(fs::exists(docFile));
    EXPECT_EQ(Stored("DocCache"), "5");
    EXPECT_EQ(docs.GetSlotCount(), 5);
    // The slots stay and only their contents go: five are still there, each with an empty address.
    for (const std::string& url : docs.SlotUrls()) EXPECT_EQ(url, "");
    EXPECT_FALSE(docs.Contains("http://h/a"));
    EXPECT_EQ(view->Images().RecordCount(), 1);  // the document cache leaves the pictures

    // After a switch between pages the typed values count.
    Book()->SetSelection(TabOf(m_sheet->MiscPage()));
    Book()->SetSelection(TabOf(page));
    Set(page, kCacheImgFileEdit, "dir.qor");
    Click(page, kCacheClearImgButton);  // still the file of the last exchange: pics.qor
    EXPECT_FALSE(fs::exists(imgFile));
    EXPECT_TRUE(fs::is_directory(m_root / "dir.qor"));
    EXPECT_EQ(images.GetCount(), 0);
    EXPECT_EQ(images.GetCapacity(), 6);
    EXPECT_EQ(Stored("ImgCache"), "6");
    DibPtr found;
    EXPECT_EQ(images.Lookup("http://h/p.gif", &found), 0);
    EXPECT_EQ(view->Images().RecordCount(), 0);
    // Clearing the pictures must not leave the view's workers paused, or the page would load
    // nothing more.
    EXPECT_FALSE(view->WorkersPaused());

    // This second exchange takes over "dir.qor", typed before the last click. The document size 9
    // was taken at the earlier switch, so the next click stores 9 and gives the cache nine slots.
    Book()->SetSelection(TabOf(m_sheet->MiscPage()));
    Book()->SetSelection(TabOf(page));
    Click(page, kCacheClearDocButton);
    EXPECT_EQ(Stored("DocCache"), "9");
    EXPECT_EQ(docs.GetSlotCount(), 9);
    Click(page, kCacheClearImgButton);
    EXPECT_TRUE(fs::is_directory(m_root / "dir.qor"));
    m_sheet.reset();
    view->Close();
}

TEST_F(OptionsPagesTest, OkResizesOnlyACacheWhoseSizeDiffersFromTheStoredOne) {
    // ImgCache missing: the sheet takes the stored size as 20.
    WriteIni("[Settings]\nDocCacheFile=docs.qor\nImgCacheFile=pics.qor\nDocCache=4\n");
    CQorDocCache docs;
    CQorImgCache images(3);
    // The caches start at 3 and 2, on purpose unlike the stored 20 and 4. If OK compared with the
    // real capacity instead of the stored size, the first OK would resize them and the checks
    // after it would fail.
    docs.SetCapacity(2);
    m_context.docCache = &docs;
    m_context.imgCache = &images;

    OpenSheet();
    EXPECT_EQ(m_sheet->StoredImgCacheSize(), 20);
    EXPECT_EQ(m_sheet->StoredDocCacheSize(), 4);
    ASSERT_TRUE(PressOk());  // 20 and 4 stored again: no resize
    EXPECT_EQ(images.GetCapacity(), 3);
    EXPECT_EQ(docs.GetSlotCount(), 2);

    m_sheet.reset();
    OpenSheet();
    // The first OK stored 20 and 4, so 12 and 7 now differ from the stored sizes and both caches
    // must follow.
    Set(m_sheet->CachePage(), kCacheImgSizeEdit, "12");
    Set(m_sheet->CachePage(), kCacheDocSizeEdit, "7");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(images.GetCapacity(), 12);
    EXPECT_EQ(docs.GetSlotCount(), 7);

    // Cancel resizes nothing.
    m_sheet.reset();
    OpenSheet();
    Set(m_sheet->CachePage(), kCacheImgSizeEdit, "30");
    // Destroying the sheet without an OK counts as the cancel here; the 30 typed above is dropped.
    m_sheet.reset();
    EXPECT_EQ(images.GetCapacity(), 12);
}

TEST_F(OptionsPagesTest, PagesAcceptInTheirOwnOrderWhateverTheTabs) {
    // The restart notice of "Sonstiges" comes before the proxies are written: Misc accepts
    // before Proxies although its tab comes later.
    WriteIni("[Settings]\nResources=a.dll\n");
    std::string httpAtNotice = "<no notice>";
    OpenSheet();
    m_messages.clear();
    // The pages keep the context they were made with: the notice reads the file when it shows.
    m_sheet.reset();
    m_context.showMessage = [&](const std::string&) { httpAtNotice = Stored("Proxy_HTTP"); };
    // Built by hand because OpenSheet would put the fixture's own message sink back. The earlier
    // OpenSheet was still needed to fill in the other members of the context.
    m_sheet = std::make_unique<CQorOptionsSheet>(nullptr, m_context);
    m_sheet->Sheet().Show();
    Set(m_sheet->MiscPage(), kMiscResourcesEdit, "b.dll");
    Set(m_sheet->ProxiesPage(), kProxyHttpHostEdit, "later");
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(httpAtNotice, "<none>");
    EXPECT_EQ(Stored("Proxy_HTTP"), "later");
    EXPECT_EQ(Stored("Resources"), "b.dll");
}

}  // namespace
