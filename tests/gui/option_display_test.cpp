// The "Anzeige" and "StyleSheets" pages of the options sheet in a bare sheet over a view of its
// own: what the controls start with, the working copy of the styles across style switches, what
// the sheet's OK writes and applies, Cancel, the preview's drawing, and the font-family names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/colourdata.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/fontpicker.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "base/settings.h"
#include "platform/wx/property_page.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/view_window_test.h"
#include "ui/color_button.h"
#include "ui/options_context.h"
#include "ui/pick_color.h"
#include "ui/qor_opt_display.h"
#include "ui/qor_st_sh_map.h"
#include "ui/qor_viewers_dlg.h"
#include "view/font_name_map.h"
#include "view/style_sheet.h"
#include "view/style_tables.h"

namespace {

// Binary mode keeps line endings as stored, so two reads compare byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test opens the sheet itself, after it has prepared the settings, hooks or view state that
// the pages read when they are made. The pages work on m_ctx, which points at members of this
// fixture, so the sheet must be gone before the fixture is. Tests delete just the sheet; m_page
// and m_map must not be used after that.
class OptionPagesTest : public viewtest::ViewWindowTest {
protected:
    void SetUp() override {
        OpenView("qor_optdisplay", "Optionen", wxSize(400, 300));
        m_ini = m_dir / "qornet.INI";
        m_ctx.view = &m_view->Core();
        m_ctx.app = &m_app;
        // The address of the unique_ptr is passed, not of the map in it, so the StyleSheets page
        // can put a new map in its place on OK.
        m_ctx.fontMap = &m_fontMap;
        // One flag is set and the rest are clear, so a test can see both a bit being removed and
        // another being added.
        m_app.optionFlags = COptionsAppValues::kImagesWhileLoading;
    }
    // The sheet goes first because its pages still refer to the view and to m_ctx. The hooks and
    // the installed map outlive a single test unless reset, and the map must be uninstalled before
    // the fixture destroys m_fontMap. Deleting a null m_sheet is harmless.
    void TearDown() override {
        delete m_sheet;
        SetPickColorRunner({});
        SetFontChoiceRunner({});
        CQorStShMap::SetFaceListForTests({});
        InstallFontNameMap(nullptr);
        CloseView();
    }
    // A sheet with the Display page first (made at once) and the StyleSheets page second.
    void OpenSheet() {
        m_sheet = new platform::PropertySheet(m_frame, "Optionen");
        m_page = new CQorOptDisplay(&m_ctx);
        m_map = new CQorStShMap(&m_ctx);
        m_sheet->AddPage(m_page);
        m_sheet->AddPage(m_map);
        m_sheet->Show();
    }
    template <class T>
    T* Ctl(platform::PropertyPage* page, unsigned id) {
        // An id the page does not have and a control of another type both give null, so callers
        // that are testing for the control itself assert on the result first.
        return dynamic_cast<T*>(page->GetControl(id));
    }
    wxTextCtrl* Edit(unsigned id) { return Ctl<wxTextCtrl>(m_page, id); }
    // SetSelection sends no event in wxWidgets, so the page's handler is called by hand. It stores
    // the edits of the style shown so far and then loads the chosen one.
    void SelectStyle(int index) {
        Ctl<wxComboBox>(m_page, kDisplayStyleCombo)->SetSelection(index);
        m_page->OnSelChangeStyle();
    }
    // The default "?" tells a missing key apart from one stored with an empty value.
    std::string Setting(const std::string& key) {
        return GetProfileString(kSettingsSection, key, "?");
    }

    std::filesystem::path m_ini;
    COptionsAppValues m_app;
    std::unique_ptr<CFontNameMap> m_fontMap;
    COptionsContext m_ctx;
    platform::PropertySheet* m_sheet = nullptr;
    CQorOptDisplay* m_page = nullptr;
    CQorStShMap* m_map = nullptr;
};

TEST_F(OptionPagesTest, DisplayPageStartsFromTheViewAndTheResources) {
    OpenSheet();
    ASSERT_TRUE(m_page->WasShown());
    EXPECT_EQ(platform::FromWx(m_page->GetCaption()), "Anzeige");
    EXPECT_EQ(platform::FromWx(m_map->GetCaption()), "StyleSheets");
    auto* styles = Ctl<wxComboBox>(m_page, kDisplayStyleCombo);
    ASSERT_NE(styles, nullptr);
    ASSERT_EQ(styles->GetCount(), 24u);
    // The names in the page's order, the resource typos kept.
    const std::vector<std::pair<int, const char*>> names = {{0, "Standard"},
                                                            {6,
                                                             "\xDC"
                                                             "berschift 6"},
                                                            {7, "Addresse"},
                                                            {8, "Horizontale Linie"},
                                                            {15, "Windows Symbole"},
                                                            {19, "Keyborad Stil"},
                                                            {23, "Notizen"}};
    // Entry 6 is split into two literals because "b" and "e" are hex digits and would otherwise be
    // read as part of the escape \xDC.
    for (const auto& [i, name] : names)
        EXPECT_EQ(platform::FromWx(styles->GetString(unsigned(i))), name) << i;
    // A position in the combo is also the index into Styles(), so label 7, "Addresse", has to meet
    // the address style there.
    EXPECT_EQ(m_page->Styles()[7]->para.m_id, kStyleADDRESS);
    EXPECT_EQ(m_page->Styles()[14]->para.m_id, kStyleDL);
    EXPECT_EQ(styles->GetSelection(), 0);

    // Bullets: 224 characters, the view's (109 and 108 by default) selected.
    for (unsigned id : {kDisplayBullet1Combo, kDisplayBullet2Combo}) {
        // The entries stand for the character codes 32 to 255, which makes 224, and an entry's
        // index is its code minus 32. Code 109 is therefore entry 77 and code 108 entry 76.
        auto* c = Ctl<wxComboBox>(m_page, id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetCount(), 224u);
    }
    EXPECT_EQ(Ctl<wxComboBox>(m_page, kDisplayBullet1Combo)->GetSelection(), 109 - 32);
    EXPECT_EQ(Ctl<wxComboBox>(m_page, kDisplayBullet2Combo)->GetSelection(), 108 - 32);
    // The background button shows the view's colour; the switches come from view and app.
    CColorButton* bk = m_page->BackgroundButton();
    ASSERT_NE(bk, nullptr);
    EXPECT_EQ(m_page->GetControl(kDisplayBackgroundButton), bk);
    EXPECT_EQ(bk->GetColor(), m_view->Core().BKColor());
    {
        // Its face in the view's background colour (light grey), the caption in the complement.
        const wxSize size = bk->GetClientSize();
        wxBitmap bmp(size.x, size.y, 24);
        {
            // The inner scope ends the DC's hold on the bitmap before it is converted; a bitmap
            // should not be used elsewhere while it is selected into a DC.
            wxMemoryDC dc(bmp);
            bk->Draw(dc);
        }
        const wxImage img = bmp.ConvertToImage();
        // The two grey samples lie a few pixels inside opposite corners, on the face; the corner
        // pixel itself belongs to the black edge.
        EXPECT_EQ(img.GetRed(4, 4), 0xC0);
        EXPECT_EQ(img.GetGreen(size.x - 5, size.y - 5), 0xC0);
        EXPECT_EQ(img.GetRed(0, 0), 0);
        // The complement of 0xC0 is 0x3F, so the limit 0x70 separates caption pixels from the face
        // even when antialiasing lightens them. The margin of 3 pixels keeps the dark edge out of
        // the count.
        int caption = 0;
        for (int y = 3; y < size.y - 3; ++y)
            for (int x = 3; x < size.x - 3; ++x)
                if (img.GetRed(x, y) < 0x70) ++caption;  // towards 0x3F, antialiased
        EXPECT_GT(caption, 5);
    }
    EXPECT_TRUE(Ctl<wxCheckBox>(m_page, kDisplayTableBorderCheck)->GetValue());
    EXPECT_TRUE(Ctl<wxCheckBox>(m_page, kDisplayBodyTagCheck)->GetValue());
    // This tick comes from the flag that SetUp stores in m_app.
    EXPECT_TRUE(Ctl<wxCheckBox>(m_page, kDisplayImagesWhileLoadingCheck)->GetValue());
    // The preview stands where the template keeps its place, inside the page.
    ASSERT_NE(m_page->Preview(), nullptr);
    EXPECT_EQ(m_page->Preview()->GetName(), "QorAbsatzTestClass");
    // The template's place is in dialog units, which depend on the page's font, so the expected
    // rectangle is converted with the page itself.
    EXPECT_EQ(m_page->Preview()->GetRect(), platform::DialogUnitsToPixels(m_page, 15, 95, 175, 70));
    EXPECT_FALSE(m_page->GetControl(2107)->IsEnabled());
    EXPECT_FALSE(m_page->GetControl(307)->IsEnabled());
}

TEST_F(OptionPagesTest, EditsStayInTheWorkingCopyAcrossStyleSwitches) {
    OpenSheet();
    // Taken as a copy, so the comparison below uses the values from before any edit.
    const CParaStyle before3 = m_page->Styles()[3]->para;
    // ChangeValue sends no text event, so the page learns of these texts only when it reads the
    // controls, here at the style switch.
    Edit(kDisplayLeftEdit)->ChangeValue("17");
    Edit(kDisplayAboveEdit)->ChangeValue("abc");  // no number: 0
    Edit(kDisplayRightEdit)->ChangeValue("-4");
    Edit(kDisplayLeadingEdit)->ChangeValue("12x");  // not a number either
    SelectStyle(3);
    EXPECT_EQ(m_page->CurrentStyle(), 3);
    EXPECT_EQ(m_page->Preview()->StyleIndex(), 3);
    // The edit now shows the value of style 3; the 17 typed for style 0 must not carry over.
    EXPECT_EQ(platform::FromWx(Edit(kDisplayLeftEdit)->GetValue()),
              std::to_string(before3.m_leftIndent));
    Edit(kDisplayFirstEdit)->ChangeValue("9");
    SelectStyle(0);
    const CParaStyle& p0 = m_page->Styles()[0]->para;
    EXPECT_EQ(p0.m_leftIndent, 17);
    EXPECT_EQ(p0.m_spaceAbove, 0);
    EXPECT_EQ(p0.m_rightIndent, -4);
    EXPECT_EQ(p0.m_leading, 0);
    EXPECT_EQ(platform::FromWx(Edit(kDisplayLeftEdit)->GetValue()), "17");
    // The text "abc" is gone: the edit is filled from the stored number, not from what was typed.
    // Likewise "12x" counts as 0 and not as 12.
    EXPECT_EQ(platform::FromWx(Edit(kDisplayAboveEdit)->GetValue()), "0");
    EXPECT_EQ(m_page->Styles()[3]->para.m_firstIndent, 9);
    // Test stores the shown edits too.
    Edit(kDisplayBelowEdit)->ChangeValue("33");
    // No style switch happens here, so this shows that OnTest reads the edits itself.
    m_page->OnTest();
    EXPECT_EQ(m_page->Styles()[0]->para.m_spaceBelow, 33);

    // Nothing reached the settings before OK; OK writes every style.
    EXPECT_EQ(GetProfileString(kStylesSection, "1000", ""), "");
    ASSERT_TRUE(m_sheet->TryAccept());
    // The values are read back from the settings into fresh objects, so the page's working copy
    // cannot stand in for a missing write.
    CParaStyle read0, read3;
    ReadStyleEntry(kStyleStandard, &read0, nullptr);
    ReadStyleEntry(kStyleH3, &read3, nullptr);
    EXPECT_EQ(read0.m_leftIndent, 17);
    EXPECT_EQ(read0.m_rightIndent, -4);
    EXPECT_EQ(read0.m_spaceBelow, 33);
    EXPECT_EQ(read3.m_firstIndent, 9);
    for (int id = kFirstStyleId; id <= kLastStyleId; ++id)
        EXPECT_NE(GetProfileString(kStylesSection, std::to_string(id), ""), "") << id;
}

TEST_F(OptionPagesTest, OkWritesTheSettingsAndAppliesThemToViewAndApplication) {
    OpenSheet();
    CHtmlViewCore& core = m_view->Core();
    ASSERT_NE(core.ImageList(), nullptr);
    // The runner takes the place of the modal colour dialog, which would otherwise wait for a
    // user. Returning true means the colour was accepted.
    SetPickColorRunner([](wxWindow*, wxColourData& data) {
        data.SetColour(wxColour(0x56, 0x34, 0x12));
        return true;
    });
    // A click on the colour button runs the dialog.
    CColorButton* bk = m_page->BackgroundButton();
    // The button needs the press and the release at a point inside it to count as a click.
    // ProcessEvent handles each at once, so the colour is already changed after the loop.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetPosition(wxPoint(3, 3));
        bk->GetEventHandler()->ProcessEvent(click);
    }
    // Colours are stored with red in the lowest byte: red 0x56, green 0x34 and blue 0x12 give
    // 0x123456, which is the 1193046 expected in the settings below.
    EXPECT_EQ(m_page->BackgroundColor(), 0x123456u);
    EXPECT_EQ(m_page->BackgroundButton()->GetColor(), 0x123456u);
    // Entry 10 is code 10 + 32 = 42, and the last entry, 223, is code 255. The handlers are called
    // directly because SetSelection does not trigger them.
    Ctl<wxComboBox>(m_page, kDisplayBullet1Combo)->SetSelection(10);
    m_page->OnSelChangeBullet1();
    Ctl<wxComboBox>(m_page, kDisplayBullet2Combo)->SetSelection(223);
    m_page->OnSelChangeBullet2();
    Ctl<wxCheckBox>(m_page, kDisplayImageBorderCheck)->SetValue(true);
    Ctl<wxCheckBox>(m_page, kDisplayTableBorderCheck)->SetValue(false);
    Ctl<wxCheckBox>(m_page, kDisplayImagesWhileLoadingCheck)->SetValue(false);
    ASSERT_TRUE(m_sheet->TryAccept());

    const std::vector<std::pair<const char*, const char*>> want = {
        {"UL_Char_1", "42"},    {"UL_Char_2", "255"}, {"ImgBorder", "1"},
        {"3DTableBorder", "0"}, {"BodyTag", "1"},     {"ImagesWhileLoading", "0"},
        {"BKColor", "1193046"}};
    for (const auto& [key, value] : want) EXPECT_EQ(Setting(key), value) << key;
    EXPECT_EQ(core.BulletChar1(), 42);
    EXPECT_EQ(core.BulletChar2(), 255);
    EXPECT_EQ(core.BKColor(), 0x123456u);
    EXPECT_FALSE(core.TableBorder3D());
    EXPECT_TRUE(core.HonourBodyTag());
    // Exact equality checks both directions: the image border bit was added and the loading bit
    // from SetUp was removed.
    EXPECT_EQ(m_app.optionFlags, COptionsAppValues::kImgBorder);
    // ReloadStyles took the settings' colours: the new background is in use.
    EXPECT_EQ(core.BackgroundColor(), 0x123456u);
}

TEST_F(OptionPagesTest, BodyTagOffDropsThePagesColoursAndStyleSheet) {
    CHtmlViewCore& core = m_view->Core();
    // None of the four colours is 0 or the grey default background, so the checks after OK cannot
    // be met by a colour left over from here.
    core.SetColors(0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF);  // as a BODY tag sets them
    core.SetPageStyles(CViewStyleTables{std::make_shared<CParaStyleTable>(false),
                                        std::make_shared<CFontStyleTable>(false)});
    ASSERT_TRUE(core.HasPageStyles());
    OpenSheet();
    Ctl<wxCheckBox>(m_page, kDisplayBodyTagCheck)->SetValue(false);
    ASSERT_TRUE(m_sheet->TryAccept());
    EXPECT_FALSE(core.HasPageStyles());
    // BKColor is the configured background and BackgroundColor the one in use; with the BODY tag
    // ignored the two must agree again.
    EXPECT_EQ(core.BackgroundColor(), core.BKColor());
    EXPECT_EQ(core.TextColor(), 0u);
    EXPECT_FALSE(core.HonourBodyTag());
    EXPECT_EQ(Setting("BodyTag"), "0");
}

TEST_F(OptionPagesTest, CancelAndAnUnshownPageLeaveTheSettingsFileAlone) {
    // Known values are stored before the snapshot, so the second half of the test can also check
    // that 255 and 110 survived.
    WriteProfileString(kSettingsSection, "BKColor", "255");
    WriteProfileString(kSettingsSection, "UL_Char_1", "110");
    const std::string before = FileBytes(m_ini);
    OpenSheet();
    Edit(kDisplayLeftEdit)->ChangeValue("50");
    Ctl<wxCheckBox>(m_page, kDisplayBodyTagCheck)->SetValue(false);
    SetPickColorRunner([](wxWindow*, wxColourData& data) {
        data.SetColour(*wxGREEN);
        return true;
    });
    // The colour is accepted in the dialog, but that changes just the page; the settings must wait
    // for the sheet's OK.
    m_page->OnBackground();
    // The switch moves the typed 50 into the working copy, so more than unread control text is
    // being thrown away.
    SelectStyle(2);
    delete m_sheet;  // closed without OK
    // Reset at once, since TearDown deletes m_sheet again if anything fails before the next sheet
    // is made.
    m_sheet = nullptr;
    EXPECT_EQ(FileBytes(m_ini), before);

    // A sheet whose Display page is never shown: its OK changes nothing of the page's either.
    m_sheet = new platform::PropertySheet(m_frame, "Optionen");
    // The viewers page comes first and is the active one, so the Display page stays without
    // controls that its OK could read from.
    m_sheet->AddPage(new CQorViewersDlg);
    m_page = new CQorOptDisplay(&m_ctx);
    m_sheet->AddPage(m_page);
    ASSERT_TRUE(m_sheet->TryAccept());
    EXPECT_FALSE(m_page->WasShown());
    EXPECT_EQ(Setting("BKColor"), "255");
    EXPECT_EQ(Setting("UL_Char_1"), "110");
    EXPECT_EQ(GetProfileString(kStylesSection, "1000", ""), "");
}

TEST_F(OptionPagesTest, FontChoiceReplacesTheStylesFontAndColour) {
    OpenSheet();
    SelectStyle(2);
    FontDesc offered;
    // The runner writes into the local variable by reference, so it must not run after this test
    // ends; it is replaced further down and cleared in TearDown.
    SetFontChoiceRunner([&](wxWindow*, FontChoice& choice) {
        offered = choice.font;
        choice.font.faceName = "DejaVu Serif";
        choice.font.height = -30;
        choice.font.underline = 1;
        choice.colour = 0x0000C0;
        return true;
    });
    m_page->OnFont();
    // The dialog has to start from the style's present font. Nothing has been stored yet, so a
    // fresh CFontStyle for the same id gives the same one.
    EXPECT_EQ(offered, CFontStyle(kStyleH2).LogFont());
    const CFontStyle& f = m_page->Styles()[2]->font;
    EXPECT_EQ(f.LogFont().faceName, "DejaVu Serif");
    EXPECT_EQ(f.LogFont().underline, 1);
    EXPECT_EQ(f.GetColour(), 0x0000C0);
    // The preview follows the accepted choice at once, without OnTest or a style switch.
    EXPECT_TRUE(m_page->Preview()->DrawFont().GetUnderlined());
    // Cancel changes nothing.
    SetFontChoiceRunner([](wxWindow*, FontChoice& choice) {
        // The choice is altered although the runner returns false, so the page passes only if it
        // ignores the values of a cancelled dialog.
        choice.font.faceName = "Other";
        return false;
    });
    m_page->OnFont();
    EXPECT_EQ(m_page->Styles()[2]->font.LogFont().faceName, "DejaVu Serif");
    ASSERT_TRUE(m_sheet->TryAccept());
    // Constructed after OK, the style takes its values from the stored entry, which makes this a
    // check of the written font and colour.
    CFontStyle read(kStyleH2);
    EXPECT_EQ(read.LogFont().faceName, "DejaVu Serif");
    EXPECT_EQ(read.LogFont().height, -30);
    EXPECT_EQ(read.GetColour(), 0x0000C0);
}

TEST(PreviewGeometryTest, ParagraphValuesPlaceTheTextsAndTheRule) {
    CParaStyle p;
    p.m_leftIndent = 10;
    p.m_rightIndent = 20;
    p.m_firstIndent = 5;
    p.m_leading = 3;
    p.m_spaceAbove = 7;
    p.m_spaceBelow = 11;
    const PreviewGeometry g = ComputePreviewGeometry(p, 300, 16);
    // The width 300 less the right indent 20 gives 280. The first text starts at 10 + 5 = 15 with
    // y = 7 + 16 = 23; the second starts at 10 with y = 23 + 3 + 16 = 42. The rule runs from 10 to
    // 280 at 42 + 11 = 53.
    const PreviewGeometry want{280, 15, 23, 10, 42, 10, 280, 53};
    EXPECT_EQ(g, want);
    // A default style has zero for all six values, so the texts are one line height apart, at 10
    // and 20, and the rule falls on the second one's y.
    EXPECT_EQ(ComputePreviewGeometry(CParaStyle(), 100, 10),
              (PreviewGeometry{100, 0, 10, 0, 20, 0, 100, 20}));
}

TEST_F(OptionPagesTest, PreviewDrawsTheStyleInItsColourWithTheRuleBelow) {
    OpenSheet();
    // Left indent and space above get distinct values and the rest are zero, so the rule's place
    // depends on these two and the font alone.
    Edit(kDisplayLeftEdit)->ChangeValue("40");
    Edit(kDisplayAboveEdit)->ChangeValue("4");
    Edit(kDisplayRightEdit)->ChangeValue("0");
    Edit(kDisplayFirstEdit)->ChangeValue("0");
    Edit(kDisplayBelowEdit)->ChangeValue("0");
    Edit(kDisplayLeadingEdit)->ChangeValue("0");
    SetFontChoiceRunner([](wxWindow*, FontChoice& choice) {
        choice.colour = 0x0000FF;  // red
        return true;
    });
    // This is the one page call between the edits and the drawing, so the typed values have to be
    // in use after it as well as the colour.
    m_page->OnFont();
    CStylePreview* preview = m_page->Preview();
    const wxSize size = preview->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        // White gives pixels that the preview leaves alone a known value of 255.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        preview->Draw(dc);
    }
    const wxImage img = bmp.ConvertToImage();
    // The line height is measured with the preview's own font, so the expected position holds on
    // machines with other fonts. With a height of 15, for example, the rule lies at 4 + 2 * 15 =
    // 34.
    wxMemoryDC measure(bmp);
    measure.SetFont(preview->DrawFont());
    const int cy = measure.GetTextExtent("Zeilenende").y;
    const int ruleY = 4 + 2 * cy;
    // Further down the image is read at this row, so a font too tall for the preview must stop the
    // test here.
    ASSERT_LT(ruleY, size.y);
    // The rule: black from the left indent to the right edge, nothing left of the indent.
    EXPECT_EQ(img.GetRed(60, ruleY), 0);
    EXPECT_EQ(img.GetRed(size.x - 2, ruleY), 0);
    EXPECT_EQ(img.GetRed(20, ruleY), 255);
    // Reddish text pixels right of the indent only, above the rule.
    int redLeft = 0, red = 0;
    // The colour test accepts strongly red pixels and rejects the white ground, whose green is
    // 255, and the black rule, whose red is 0. The split at 38 instead of 40 allows a glyph to
    // reach slightly left of its starting point.
    for (int y = 0; y < ruleY; ++y)
        for (int x = 0; x < size.x; ++x)
            if (img.GetRed(x, y) > 150 && img.GetGreen(x, y) < 100 && img.GetBlue(x, y) < 100)
                ++(x < 38 ? redLeft : red);
    EXPECT_GT(red, 20);
    EXPECT_EQ(redLeft, 0);
}

TEST_F(OptionPagesTest, StyleSheetsPageListsTheFacesAndWritesTheMap) {
    // An entry is the quoted style sheet name followed by the face. The settings must be written
    // before the map is constructed, because it reads them then.
    WriteProfileInt(kFontNameMapSection, kFontNameMapCountKey, 1);
    WriteProfileString(kFontNameMapSection, "0", "\"beta\" Beta Face");
    m_fontMap = std::make_unique<CFontNameMap>();
    InstallFontNameMap(m_fontMap.get());
    // A fixed list makes the indexes and the count of 3 independent of the fonts installed on the
    // machine.
    CQorStShMap::SetFaceListForTests({"Alpha Face", "Beta Face", "Gamma"});
    OpenSheet();
    // Not visited: OK leaves settings and map alone.
    const std::string before = GetProfileString(kFontNameMapSection, "0");
    EXPECT_TRUE(m_map->Entries().empty());
    ASSERT_TRUE(m_sheet->TryAccept());
    // Had the unvisited page written its list, the count would be 3, one line for each face.
    EXPECT_EQ(GetProfileString(kFontNameMapSection, kFontNameMapCountKey), "1");
    EXPECT_EQ(GetProfileString(kFontNameMapSection, "0"), before);
    // Kept for its address alone; OK replaces the map, so this pointer must not be dereferenced
    // later.
    const CFontNameMap* kept = m_fontMap.get();

    delete m_sheet;
    OpenSheet();
    // Activating the page is what creates its controls and fills its entries; before this the
    // lookups below would find nothing.
    m_sheet->SetActivePage(1);
    ASSERT_TRUE(m_map->WasShown());
    auto* combo = Ctl<wxComboBox>(m_map, kStShMapFaceCombo);
    auto* edit = Ctl<wxTextCtrl>(m_map, kStShMapNameEdit);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(platform::FromWx(combo->GetString(1)), "Beta Face");
    EXPECT_EQ(platform::FromWx(m_map->GetControl(kStShMapSample)->GetLabel()), "A test");
    // The first face is selected at the start and has no name in the stored map, so the edit is
    // empty.
    EXPECT_EQ(platform::FromWx(edit->GetValue()), "");
    combo->SetSelection(1);
    m_map->OnSelChangeFace();
    EXPECT_EQ(platform::FromWx(edit->GetValue()), "beta");
    EXPECT_EQ(m_map->ShownIndex(), 1);
    // Quotes delimit the name in the stored line, so they cannot be part of it: my "serif" is kept
    // as my serif.
    edit->ChangeValue("my \"serif\"");  // the quotes are dropped
    combo->SetSelection(2);
    m_map->OnSelChangeFace();
    // No selection change follows, so OK itself must take the text from the edit.
    edit->ChangeValue("gamma");  // still being edited at OK
    ASSERT_TRUE(m_sheet->TryAccept());
    EXPECT_EQ(GetProfileString(kFontNameMapSection, kFontNameMapCountKey), "3");
    // A face without a name still gets its line, with empty quotes, which keeps the line numbers
    // equal to the combo's indexes.
    EXPECT_EQ(QorProfile().Find(kFontNameMapSection, "0").value_or("?"), "\"\" Alpha Face");
    EXPECT_EQ(GetProfileString(kFontNameMapSection, "1"), "\"my serif\" Beta Face");
    EXPECT_EQ(GetProfileString(kFontNameMapSection, "2"), "\"gamma\" Gamma");
    // The program's map is a new one read from the settings, and the style sheets ask it.
    ASSERT_NE(m_fontMap, nullptr);
    EXPECT_NE(m_fontMap.get(), kept);
    // The lookup goes through the installed map, so OK must also have installed the new one. The
    // name "beta" finds nothing because "my serif" replaced it for that face.
    EXPECT_EQ(InstalledFaceName("my serif"), "Beta Face");
    EXPECT_EQ(InstalledFaceName("beta"), "");
    EXPECT_EQ(FindStyleFaceName("gamma"), "Gamma");
}

TEST_F(OptionPagesTest, StyleSheetsPageWritesOneLinePerInstalledFamily) {
    // With no test list set, the page falls back to the installed families, in the enumerator's
    // order. The test needs at least one font on the machine.
    const wxArrayString faces = wxFontEnumerator::GetFacenames();
    ASSERT_FALSE(faces.empty());
    OpenSheet();
    m_sheet->SetActivePage(1);
    auto* combo = Ctl<wxComboBox>(m_map, kStShMapFaceCombo);
    ASSERT_EQ(combo->GetCount(), faces.size());
    for (unsigned i = 0; i < faces.size(); ++i) EXPECT_EQ(combo->GetString(i), faces[i]) << i;
    // The sample shows the selected face 26 pixels high (the em).
    EXPECT_EQ(m_map->SampleFont().GetFaceName(), faces[0]);
    // Nothing was edited, yet the visited page writes its full list; the default -1 would show a
    // missing count.
    ASSERT_TRUE(m_sheet->TryAccept());
    EXPECT_EQ(GetProfileInt(kFontNameMapSection, kFontNameMapCountKey, -1), int(faces.size()));
}

}  // namespace

namespace {

TEST_F(OptionPagesTest, BulletsShowTheSymbolStylesCharactersInItsFont) {
    // With the application's font service the symbol style's codes stand for its pictures.
    m_ctx.makeFont = &platform::WxFontService::MakeFont;
    m_ctx.displayText = &platform::WxFontService::DisplayText;
    OpenSheet();
    const FontDesc symbol = CFontStyle(kStyleWingdings).LogFont();
    EXPECT_EQ(m_page->BulletFont(), platform::WxFontService::MakeFont(symbol));
    for (unsigned id : {kDisplayBullet1Combo, kDisplayBullet2Combo}) {
        auto* combo = Ctl<wxComboBox>(m_page, id);
        EXPECT_EQ(combo->GetFont(), m_page->BulletFont());
        // The codes cover the first and last entries, 0 and 223, and the two default bullets. Each
        // is passed on as a single byte of the symbol font.
        for (int code : {32, 108, 109, 255})
            EXPECT_EQ(combo->GetString(unsigned(code - 32)),
                      platform::WxFontService::DisplayText(symbol, std::string(1, char(code))))
                << code;
    }
    // The preview's font is the application's font of the style shown.
    EXPECT_EQ(m_page->Preview()->DrawFont(),
              platform::WxFontService::MakeFont(m_page->Styles()[0]->font.LogFont()));
}

}  // namespace

namespace {

TEST_F(OptionPagesTest, TheFontChoiceDialogKeepsTheFontAndAddsTheEffectsBesideTheChooser) {
    OpenSheet();
    SelectStyle(1);
    // A copy is needed, since OnFont changes the style in place.
    const FontDesc before = m_page->Styles()[1]->font.LogFont();
    // The dialog answers through its own controls: underline ticked, then OK.
    bool seen = false;
    int tries = 0;
    // With no runner set, OnFont opens the real dialog and blocks in its modal loop. The timer
    // still fires inside that loop, so its handler can operate the dialog from there.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<wxDialog*>(w);
            // Other top-level windows, such as the frame and the sheet, are passed over; a dialog
            // that is not yet modal is left for a later tick.
            if (!dlg || !dlg->IsModal() || dlg->GetTitle() != "Schrift") continue;
            seen = true;
            int pickers = 0, colours = 0;
            for (wxWindow* child : dlg->GetChildren()) {
                if (dynamic_cast<wxFontPickerCtrl*>(child)) ++pickers;
                if (dynamic_cast<CColorButton*>(child)) ++colours;
                // SetValue sends no event, so the tick counts only if the dialog reads the box
                // when it is closed with OK.
                if (auto* box = dynamic_cast<wxCheckBox*>(child);
                    box && box->GetLabel() == "Unterstrichen")
                    box->SetValue(true);
            }
            EXPECT_EQ(pickers, 1);
            EXPECT_EQ(colours, 1);
            wxWindow* help = dlg->FindWindow(wxID_HELP);
            EXPECT_TRUE(help && !help->IsEnabled()) << "a disabled help button";
            // Stopped before the dialog ends, so that no later tick acts on it while it closes.
            timer.Stop();
            dlg->EndModal(wxID_OK);
            return;
        }
        if (++tries > 500) timer.Stop();  // 10 s: the dialog never came
    });
    timer.Start(20);
    m_page->OnFont();
    // Covers the case where OnFont returns without the dialog having been found; the handler
    // refers to locals of this test.
    timer.Stop();
    ASSERT_TRUE(seen) << "no modal \"Schrift\" dialog within 10 s";
    const FontDesc after = m_page->Styles()[1]->font.LogFont();
    // Underline is the one property that was changed, so the others must come through the font
    // picker and back unaltered.
    EXPECT_EQ(after.underline, 1);
    EXPECT_EQ(after.strikeOut, before.strikeOut);
    EXPECT_EQ(after.faceName, before.faceName);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.weight, before.weight);
    EXPECT_EQ(after.italic, before.italic);
}

}  // namespace
