// Printing the shown document for real: the print command's path without its dialog, through
// GTK's file printer into a PDF in the test's directory, read back with poppler's tools; and the
// preview, whose first page is drawn into a picture. Afterwards the page is on the screen at
// screen scale again.
#include <dlfcn.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include <wx/dcmemory.h>
#include <wx/timer.h>

#include "app/html_printout.h"
#include "browser_test.h"

namespace {

using browsertest::BrowserTest;
namespace fs = std::filesystem;

// The output of a command (stdout), empty when it failed.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// GTK's print dialog, answered as a user would with "Drucken". GTK sends a job to a file printer
// only through its dialog; the toolkit is reached through the symbols already loaded.
struct GtkListNode {
    void* data;
    GtkListNode* next;
    GtkListNode* prev;
};
bool PressPrintInGtkDialog() {
    using ListToplevels = GtkListNode* (*)();
    using TypeName = const char* (*)(void*);
    using Response = void (*)(void*, int);
    using FreeList = void (*)(GtkListNode*);
    auto list = reinterpret_cast<ListToplevels>(::dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    auto name = reinterpret_cast<TypeName>(::dlsym(RTLD_DEFAULT, "g_type_name_from_instance"));
    auto respond = reinterpret_cast<Response>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    auto freeList = reinterpret_cast<FreeList>(::dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!list || !name || !respond || !freeList) return false;
    bool pressed = false;
    GtkListNode* all = list();
    for (GtkListNode* n = all; n; n = n->next) {
        const char* type = name(n->data);
        if (type && std::string(type) == "GtkPrintUnixDialog") {
            respond(n->data, -5);  // GTK_RESPONSE_OK
            pressed = true;
        }
    }
    freeList(all);
    return pressed;
}

class PrintTest : public BrowserTest {
protected:
    PrintTest() : BrowserTest("qornet-print-") {}

    // Opens the page from a file and waits until it is parsed and laid out.
    void Show(const std::string& html) {
        const fs::path page = m_dir / "page.html";
        std::ofstream(page) << html;
        m_doc->LoadURL("file://" + page.string());
        ASSERT_TRUE(PumpUntil([&] {
            return DocumentHolds(html) && ParserIdle() && m_view->Core().IdleEvent().IsSet() &&
                   m_view->Core().DocumentHeight() > 0;
        })) << "the page was not shown";
        PumpFor(100);
    }

    // The rectangles of the laid-out text elements, in order.
    std::vector<QorRect> TextRects() {
        std::vector<QorRect> out;
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        int n = 0;
        for (POSITION p = core.ElementPool().List()->GetHeadPosition();
             p && n < core.ElementPool().LaidOutCount(); p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e && !e->m_props.m_text.empty()) out.push_back(e->m_rect);
        }
        return out;
    }

    // Prints through the print dialog, answered with "Drucken" on its preselected file printer,
    // at medium quality (600 dpi). GTK's file printer writes output.pdf into the working
    // directory, which is the test's meanwhile; the file is then moved to pdf.
    bool PrintToPdf(const fs::path& pdf) {
        wxPrintData& data = m_frame->PrintCommands().PrintData();
        data.SetPrinterName("Print to File");
        data.SetQuality(wxPRINT_QUALITY_MEDIUM);
        data.SetPaperId(wxPAPER_A4);
        const fs::path cwd = fs::current_path();
        const fs::path out = m_dir / "output.pdf";
        fs::remove(out);
        fs::current_path(m_dir);
        // The dialog opens inside the print command; a timer answers it.
        wxTimer timer;
        int tries = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (PressPrintInGtkDialog() || ++tries > 300) timer.Stop();
        });
        timer.Start(100);
        const bool printed = m_frame->PrintCommands().Print(m_view, true);
        timer.Stop();
        const bool written =
            printed && PumpUntil([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 20000);
        fs::current_path(cwd);
        if (written) fs::rename(out, pdf);
        return printed && written;
    }

    // A page of numbered lines under a title.
    static std::string Lines(int count) {
        std::ostringstream s;
        s << "<title>Druckprobe</title><p>";
        for (int i = 1; i <= count; ++i) s << "Zeile" << i << "<br>";
        s << "Schluss</p>";
        return s.str();
    }
};

TEST_F(PrintTest, ALongPagePrintsItsPagesWithHeadersAndTheTextInOrder) {
    StartBrowser();
    Show(Lines(150));
    ASSERT_TRUE(PumpUntil([&] { return m_frame->GetTitle().Contains("Druckprobe"); }))
        << "the title never reached the caption: " << m_frame->GetTitle();
    const std::vector<QorRect> before = TextRects();
    const fs::path pdf = m_dir / "out.pdf";
    ASSERT_TRUE(PrintToPdf(pdf)) << "the print wrote no PDF";

    const int pages = m_frame->PrintCommands().LastPageCount();
    EXPECT_EQ(pages, 3) << "the layout was meant to fill three pages";
    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) << info;
    EXPECT_EQ(std::stoi(m[1]), pages);

    const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Druckprobe"), std::string::npos) << text.substr(0, 400);
    for (int page = 1; page <= pages; ++page) {
        // The text extraction may drop the narrow blanks around the dash.
        const std::regex header(std::to_string(page) + " ?- ?" + std::to_string(pages));
        EXPECT_TRUE(std::regex_search(text, header)) << "no header " << page << " - " << pages;
    }
    // Every line once, in the order of the document.
    std::size_t at = 0;
    for (int i = 1; i <= 150; ++i) {
        const std::string word = "Zeile" + std::to_string(i) + "\n";
        const std::size_t found = text.find("Zeile" + std::to_string(i), at);
        ASSERT_NE(found, std::string::npos) << "Zeile" << i << " missing or out of order";
        at = found + word.size() - 1;
    }
    EXPECT_NE(text.find("Schluss", at), std::string::npos);

    // The text stands 40 screen pixels (30 points) right of the header's left edge.
    const std::string bbox = CommandOutput("pdftotext -bbox '" + pdf.string() + "' -");
    auto xMinOf = [&](const std::string& word) {
        std::smatch w;
        const std::regex re("<word xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
        return std::regex_search(bbox, w, re) ? std::stod(w[1]) : -1.0;
    };
    const double title = xMinOf("&apos;Druckprobe&apos;");
    const double line = xMinOf("Zeile1");
    ASSERT_GE(title, 0) << bbox.substr(0, 600);
    ASSERT_GE(line, 0);
    const double elementLeftPt = before.empty() ? 0 : before.front().left * 72.0 / 96.0;
    EXPECT_NEAR(line - title, 30.0 + elementLeftPt, 1.5);

    // Back on the screen at screen scale, laid out as before.
    ASSERT_TRUE(PumpUntil([&] {
        return ParserIdle() && m_view->Core().IdleEvent().IsSet() && TextRects() == before;
    })) << "the page did not come back at screen scale";
    EXPECT_FALSE(m_view->Core().WorkersPaused());
    EXPECT_FALSE(m_view->InPrintSession());
}

TEST_F(PrintTest, AShortPageIsOnePageAndAnEmptyViewStartsNoPrint) {
    StartBrowser();
    const fs::path none = m_dir / "none.pdf";
    EXPECT_FALSE(PrintToPdf(none)) << "a view without elements started a print";
    EXPECT_FALSE(fs::exists(none));
    EXPECT_FALSE(m_view->Core().WorkersPaused());

    Show("<title>Kurz</title><p>Nur eine Zeile</p>");
    const fs::path pdf = m_dir / "short.pdf";
    ASSERT_TRUE(PrintToPdf(pdf)) << "the print wrote no PDF";
    EXPECT_EQ(m_frame->PrintCommands().LastPageCount(), 1);
    const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_TRUE(std::regex_search(text, std::regex("1 ?- ?1"))) << text;
    EXPECT_NE(text.find("Nur eine Zeile"), std::string::npos) << text;
}

// The preview's path: the printout drawn into a picture of the page smaller than the printer's
// pixels, as the preview window does, shows its header rule dark across the page; the preview
// window itself opens application-modal, and when it closes the page is back at screen scale.
TEST_F(PrintTest, ThePreviewDrawsTheFirstPageWithItsHeaderRule) {
    StartBrowser();
    Show(Lines(20));
    const std::vector<QorRect> before = TextRects();
    {
        CQorPrintout printout(m_view, "Vorschau");
        wxBitmap page(1240, 1755, 24);
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(600, 600);
        printout.SetPageSizePixels(4960, 7020);
        m_view->BeginPrintSession();
        printout.OnPreparePrinting();
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        printout.GetPageInfo(&minPage, &maxPage, &from, &to);
        EXPECT_EQ(maxPage, 1);
        printout.OnBeginPrinting();
        EXPECT_TRUE(printout.OnPrintPage(1));
        printout.OnEndPrinting();
        m_view->EndPrintSession();
        dc.SelectObject(wxNullBitmap);
        const wxImage image = page.ConvertToImage();
        // Some row in the top tenth of the page is dark over most of its width.
        int best = 0;
        for (int y = 0; y < image.GetHeight() / 10; ++y) {
            int dark = 0;
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 &&
                    image.GetBlue(x, y) < 100)
                    ++dark;
            best = std::max(best, dark);
        }
        EXPECT_GT(best, image.GetWidth() * 9 / 10) << "no header rule in the page's picture";
    }
    EXPECT_FALSE(m_view->Core().WorkersPaused());
    EXPECT_FALSE(m_view->Core().IsPrinting());
    // The session's end parses the page again; the preview waits for it.
    ASSERT_TRUE(PumpUntil([&] {
        return ParserIdle() && m_view->Core().IdleEvent().IsSet() && TextRects() == before;
    })) << "the page did not come back after the printout";

    ASSERT_TRUE(m_frame->PrintCommands().Preview(m_view));
    wxWindow* previewFrame = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<wxPreviewFrame*>(w) && w->IsShown()) previewFrame = w;
        return previewFrame != nullptr;
    })) << "no preview window";
    EXPECT_TRUE(m_view->InPrintSession());
    EXPECT_FALSE(m_frame->IsEnabled()) << "the preview is not application-modal";
    previewFrame->Close();
    ASSERT_TRUE(PumpUntil([&] { return !m_view->InPrintSession(); })) << "the preview stayed";
    ASSERT_TRUE(PumpUntil([&] {
        return ParserIdle() && m_view->Core().IdleEvent().IsSet() && TextRects() == before;
    })) << "the page did not come back at screen scale";
    EXPECT_FALSE(m_view->Core().WorkersPaused());
}

}  // namespace
