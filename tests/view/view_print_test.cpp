// Printing in the view's core, headless with the fixed-width font fake: the margins and the header
// font at the printer's resolution, pages and their header text, the style tables (global and a
// page's sheet) scaled while printing and exactly as before afterwards, the workers running
// again also for a view without elements, and form controls drawn on paper from their windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "tests/support/fake_form_controls.h"
#include "tests/support/test_dir.h"
#include "view/font_style.h"
#include "view/html_view_core.h"
#include "view/mul_div.h"
#include "view/qor_forms.h"
#include "view/recording_painter.h"
#include "view/style_sheet.h"
#include "view/style_tables.h"

namespace {

CPrintGeometry Geometry(int printer, int screen = 96) {
    CPrintGeometry g;
    g.screenResX = g.screenResY = screen;
    g.printerResX = g.printerResY = printer;
    // A4 at the printer's resolution, less a little.
    g.pageWidth = printer * 8;
    g.pageHeight = printer * 11;
    return g;
}

// Every value a style table holds that printing scales, in table order.
struct TableValues {
    std::vector<std::array<int, 6>> paras;
    std::vector<FontDesc> fonts;
    std::vector<IFontService*> measures;
    bool operator==(const TableValues&) const = default;
};

TableValues ValuesOf(const CParaStyleTable& para, const CFontStyleTable& font) {
    TableValues v;
    for (int i = 0; i < para.GetCount(); ++i) {
        const CParaStyle* p = para.GetAt(i);
        v.paras.push_back({p->m_leftIndent, p->m_rightIndent, p->m_firstIndent, p->m_leading,
                           p->m_spaceAbove, p->m_spaceBelow});
    }
    for (int i = 0; i < font.GetCount(); ++i) {
        v.fonts.push_back(font.GetAt(i)->LogFont());
        v.measures.push_back(font.GetAt(i)->GetMeasure());
    }
    return v;
}

class ViewPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        m_dir = testsupport::MakeTestDir("qor_viewprint");
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }
    void TearDown() override {
        m_core.reset();
        platform::MessageBus::Instance().ResetForTests();
        std::filesystem::remove_all(m_dir);
    }
    void MakeCore(bool withParser) {
        m_core = std::make_unique<CHtmlViewCore>(
            &m_fonts, withParser ? MakeHtmlParser : DocumentParserFactory{});
        m_core->ReadSettings();
        m_core->SetLayoutSize(400, 400);
    }
    // Parses the text to its end and lays it out at screen scale.
    void Show(const std::string& text) {
        ASSERT_EQ(view_test::ParseAndLayOut(*m_core, m_text, text), "");
    }
    TableValues GlobalValues() { return ValuesOf(m_core->ParaStyles(), m_core->FontStyles()); }

    std::filesystem::path m_dir;
    FixedWidthFontService m_fonts;
    FixedWidthFontService m_printerFonts;
    std::unique_ptr<CHtmlViewCore> m_core;
    std::string m_text;
};

}  // namespace

TEST_F(ViewPrintTest, MarginsHeaderLineAndFontFollowTheResolutions) {
    struct Case {
        int printer;
        int screen;
        int top, left, header, fontHeight;
    };
    const std::vector<Case> cases = {
        {600, 96, 375, 250, 125, -81},
        {300, 96, 188, 125, 63, -41},
        {96, 96, 60, 40, 20, -13},
        {720, 120, 360, 240, 120, -78},
    };
    MakeCore(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.printer) + "/" + std::to_string(c.screen));
        m_core->BeginPrinting(Geometry(c.printer, c.screen), &m_printerFonts);
        EXPECT_EQ(m_core->TopMargin(), c.top);
        EXPECT_EQ(m_core->LeftMargin(), c.left);
        EXPECT_EQ(m_core->HeaderOffset(), c.header);
        const FontDesc f = m_core->HeaderFont();
        EXPECT_EQ(f.height, c.fontHeight);
        EXPECT_EQ(f.faceName, "Arial");
        EXPECT_EQ(f.weight, 400);
        EXPECT_EQ(f.italic, 1);
        EXPECT_EQ(f.pitchAndFamily, 18);
        EXPECT_EQ(f.outPrecision, 3);
        EXPECT_EQ(f.clipPrecision, 2);
        EXPECT_EQ(f.quality, 1);
        m_core->EndPrinting();
    }
}

// A view without elements prints nothing, but what the print's set-up changed is undone: the
// workers run again and the tables hold their screen values.
TEST_F(ViewPrintTest, AViewWithoutElementsIsRestoredAfterPrinting) {
    MakeCore(false);
    EXPECT_FALSE(m_core->HasElements());
    const TableValues before = GlobalValues();
    m_core->BeginPrinting(Geometry(600), &m_printerFonts);
    EXPECT_TRUE(m_core->IsPrinting());
    EXPECT_TRUE(m_core->WorkersPaused());
    EXPECT_NE(GlobalValues(), before) << "the tables were not scaled for the printer";
    m_core->EndPrinting();
    EXPECT_FALSE(m_core->IsPrinting());
    EXPECT_FALSE(m_core->WorkersPaused());
    EXPECT_EQ(m_core->PageCount(), 0);
    EXPECT_EQ(GlobalValues(), before);
    // A second print begins and ends as the first did.
    m_core->BeginPrinting(Geometry(300), &m_printerFonts);
    EXPECT_TRUE(m_core->IsPrinting());
    EXPECT_TRUE(m_core->PrintBegun());
    m_core->EndPrinting();
    EXPECT_FALSE(m_core->WorkersPaused());
    EXPECT_EQ(GlobalValues(), before);
}

// Another view (a frame pane shares the global tables) waits while this one prints, and goes on
// afterwards; a view gone before the end is passed over.
TEST_F(ViewPrintTest, EveryOtherViewWaitsWhileOneIsPrinted) {
    MakeCore(false);
    CHtmlViewCore pane(&m_fonts, DocumentParserFactory{});
    auto gone = std::make_unique<CHtmlViewCore>(&m_fonts, DocumentParserFactory{});
    m_core->BeginPrinting(Geometry(600), &m_printerFonts);
    EXPECT_TRUE(pane.WorkersPaused());
    EXPECT_TRUE(gone->WorkersPaused());
    gone.reset();
    m_core->EndPrinting();
    EXPECT_FALSE(pane.WorkersPaused());
    EXPECT_FALSE(m_core->WorkersPaused());
}

// The document is parsed and laid out for the printer, cut into pages whose header names the
// page; afterwards the tables, the page sheet's among them, are exactly what they were, also at
// resolutions whose scaling there and back would round a value away.
TEST_F(ViewPrintTest, PagesAndHeadersWhilePrintingAndTheStylesAsBeforeAfterwards) {
    MakeCore(true);
    std::string longText = "<STYLE>H1: font-size=24\nP: left-indent=3</STYLE><H1>Kopf</H1><P>";
    for (int i = 0; i < 120; ++i) longText += "Zeile" + std::to_string(i) + "<BR>";
    struct Case {
        std::string text;
        int printer;
        int pages;  // 0: more than one
    };
    const std::vector<Case> cases = {
        {"<P>Nur eine Zeile</P>", 600, 1},
        {longText, 600, 0},
        {longText, 50, 0},
        {longText, 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.printer) + " dpi, " + c.text.substr(0, 30));
        Show(c.text);
        const TableValues before = GlobalValues();
        std::vector<CStyleSheet*> sheets;
        const std::string sheetText = m_core->PageStyleSheetText();
        const bool hasSheet = !sheetText.empty();
        CFontStyle* h1 = nullptr;
        int h1Screen = 0;
        TableValues sheetBefore;
        if (hasSheet) {
            ASSERT_NE(m_core->CurrentStyleSheet(), nullptr);
            const CStyleSheet* sheet = m_core->CurrentStyleSheet();
            sheetBefore = ValuesOf(*sheet->ParaStyles(), *sheet->FontStyles());
            CParaStyle* para = nullptr;
            int align = 0;
            ASSERT_TRUE(m_core->GetTagStyle("H1", &para, &h1, &align));
            ASSERT_NE(h1, nullptr);
            h1Screen = h1->GetHeight();
        }

        m_core->BeginPrinting(Geometry(c.printer), &m_printerFonts);
        const int pages = m_core->PageCount();
        if (c.pages > 0)
            EXPECT_EQ(pages, c.pages);
        else
            EXPECT_GT(pages, 1);
        if (h1) {
            EXPECT_EQ(h1->GetHeight(), MulDiv(h1Screen, c.printer, 96));
        }
        RecordingPainter pagesText;
        for (int page = 0; page < pages; ++page) {
            RecordingPainter painter;
            m_core->PaintPageHeader(painter, m_printerFonts, QorRect{0, 0, 4000, 6000}, "Titel",
                                    page);
            const std::string number = std::to_string(page + 1) + " - " + std::to_string(pages);
            auto metrics = m_printerFonts.GetMetrics(m_core->HeaderFont());
            const int width = TextWidth(*metrics, number);
            const int y = m_core->HeaderOffset();
            const std::string text = painter.Text();
            EXPECT_NE(text.find("TextOut 0," + std::to_string(y) + " \"Titel\""), std::string::npos)
                << text;
            EXPECT_NE(text.find("TextOut " + std::to_string(4000 - width) + "," +
                                std::to_string(y) + " \"" + number + "\""),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("LineTo 0," + std::to_string(y) + " -> 4000," + std::to_string(y)),
                      std::string::npos)
                << text;
            m_core->PaintPage(pagesText, page);
        }
        // The pages together hold the text once, in order.
        const std::string printed = pagesText.Text();
        std::size_t at = 0;
        for (int i = 0; c.pages == 0 && i < 120; ++i) {
            const std::size_t found = printed.find("\"Zeile" + std::to_string(i) + "\"", at);
            ASSERT_NE(found, std::string::npos) << "Zeile" << i << " missing or out of order";
            at = found + 1;
        }
        m_core->EndPrinting();
        EXPECT_FALSE(m_core->WorkersPaused());
        EXPECT_EQ(GlobalValues(), before);
        if (hasSheet) {
            const CStyleSheet* sheet = m_core->CurrentStyleSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(ValuesOf(*sheet->ParaStyles(), *sheet->FontStyles()), sheetBefore);
        }
    }
}

// On paper each kind of control is drawn from its window: its text (a password as marks), the
// chosen entry and an arrow, a filled or empty ellipse, a cross when checked, a grey button.
TEST_F(ViewPrintTest, FormControlsOnPaperShowTheirWindowsState) {
    MakeCore(false);
    FakeFormControls fake;
    CQorForms* forms = m_core->Forms();
    forms->SetControls(&fake);
    const QorRect r{100, 200, 300, 230};
    const std::string rect = RecordingPainter::FormatRect(r);
    auto input = [&](int type, bool checked, const std::string& text) {
        std::int32_t w = 0, h = 0;
        const ControlHandle c =
            forms->CreateInputControl(type, "n", text.c_str(), &w, &h, checked, false, "");
        fake.SetText(c, text);
        return c;
    };
    const ControlHandle select = forms->CreateSelect("s", false, false);
    forms->AddOption(select, "Erste", "1", false, false);
    forms->AddOption(select, "Zweite", "2", true, false);
    fake.Select(select, fake.FindItemExact(select, "Zweite"));
    const ControlHandle list = forms->CreateSelect("l", true, false);
    forms->AddOption(list, "Eintrag", "1", true, false);

    struct Case {
        const char* what;
        ControlHandle control;
        std::vector<std::string> lines;
    };
    const std::string black = RecordingPainter::FormatBrush(kBlackBrush);
    const std::string white = RecordingPainter::FormatBrush(kWhiteBrush);
    // Lines on paper are one screen pixel thick: 6 printer pixels at 600/96.
    const std::string pen = "SetPen " + RecordingPainter::FormatPen(PenDesc{PenStyle::Solid, 6, 0});
    const std::vector<Case> cases = {
        {"edit",
         input(kFormText, false, "Hallo"),
         {"TextOutClipped 100,230 " + rect + " \"Hallo\""}},
        {"password",
         input(kFormPassword, false, "geheim"),
         {"TextOutClipped 100,230 " + rect + " \"******\""}},
        {"check box, checked",
         input(kFormCheckBox, true, ""),
         {pen, "MoveTo 100,200", "LineTo 100,200 -> 300,230", "MoveTo 300,200",
          "LineTo 300,200 -> 100,230"}},
        {"check box, not checked", input(kFormCheckBox, false, ""), {}},
        {"radio, checked",
         input(kFormRadio, true, ""),
         {"SetBrush " + black, "Ellipse " + rect, "SetBrush " + white}},
        {"radio, not checked",
         input(kFormRadio, false, ""),
         {"SetBrush " + white, "Ellipse " + rect, "SetBrush " + white}},
        {"push button",
         input(kFormSubmit, false, "Senden"),
         {"FillRect " + rect + " " + RecordingPainter::FormatBrush(kLightGrayBrush),
          "TextOutClipped 100,230 " + rect + " \"Senden\""}},
        // The arrow's lengths are screen pixels at 600/96: 8 and 16 become 50 and 100.
        {"drop-down",
         select,
         {"TextOutClipped 100,230 " + rect + " \"Zweite\"", pen, "MoveTo 300,200",
          "LineTo 300,200 -> 250,230", "LineTo 250,230 -> 200,200", "LineTo 200,200 -> 200,230"}},
        {"list box", list, {}},
        {"hidden", input(kFormHidden, false, "x"), {}},
    };
    m_core->BeginPrinting(Geometry(600), &m_printerFonts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLayoutElement e;
        e.m_rect = r;
        e.m_props.SetControlWindow(c.control);
        RecordingPainter painter;
        m_core->DrawFormControlForPrint(painter, e);
        EXPECT_EQ(painter.Lines(), c.lines);
    }
    // A window that is gone draws nothing.
    const ControlHandle gone = input(kFormText, false, "weg");
    fake.Destroy(gone);
    CLayoutElement e;
    e.m_rect = r;
    e.m_props.SetControlWindow(gone);
    RecordingPainter painter;
    m_core->DrawFormControlForPrint(painter, e);
    EXPECT_TRUE(painter.Lines().empty());
    m_core->EndPrinting();
    forms->SetControls(nullptr);
}

// A line taller than a page takes a page of its own and the text after it goes on on the next:
// the page count stays bounded by the lines, and every word is printed once.
TEST_F(ViewPrintTest, ALineTallerThanAPageTakesItsPageAndTheRestGoesOn) {
    MakeCore(true);
    struct Case {
        const char* text;
        int pageHeight;
        int maxPages;
    };
    const std::vector<Case> cases = {
        {"<P>vor<BR><IMG SRC=\"x.gif\" WIDTH=20 HEIGHT=900> neben<BR>nach</P>", 300, 3},
        {"<P>eins<BR><IMG SRC=\"x.gif\" WIDTH=20 HEIGHT=900><IMG SRC=\"y.gif\" WIDTH=20 "
         "HEIGHT=900><BR>nach</P>",
         300, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show(c.text);
        CPrintGeometry g = Geometry(96);
        g.pageHeight = c.pageHeight;
        m_core->BeginPrinting(g, &m_printerFonts);
        const int pages = m_core->PageCount();
        EXPECT_GE(pages, 2);
        EXPECT_LE(pages, c.maxPages);
        RecordingPainter all;
        for (int page = 0; page < pages; ++page) m_core->PaintPage(all, page);
        const std::string printed = all.Text();
        std::size_t at = 0;
        for (const char* word : {"vor", "eins", "neben", "nach"}) {
            const std::size_t found = printed.find(std::string("\"") + word, at);
            if (std::string(c.text).find(word) == std::string::npos) continue;
            ASSERT_NE(found, std::string::npos) << word << " missing or out of order";
            EXPECT_EQ(printed.find(std::string("\"") + word, found + 1), std::string::npos)
                << word << " printed twice";
            at = found;
        }
        m_core->EndPrinting();
    }
}
