// Printing and print preview of a document view. CQorPrintout is the toolkit's printout: it calls
// the view's four printing operations in the order the print loop and the preview call theirs.
// CPrintCommands carries the frame's page set-up, print and preview commands and keeps the
// page set-up chosen for the run.
#pragma once
#include <wx/cmndata.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include <memory>
#include <string>

#include "view/html_view_core.h"

class CQorHtmlView;
namespace platform {
class WxFontService;
}

class CQorPrintout : public wxPrintout {
public:
    // title: the main window's title, printed at the head of every page.
    CQorPrintout(CQorHtmlView* view, const std::string& title);
    ~CQorPrintout() override;

    void OnPreparePrinting() override;
    void OnBeginPrinting() override;
    void OnEndPrinting() override;
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

    int PageCount() const { return m_pageCount; }
    // The devices of the run as the toolkit reports them.
    CPrintGeometry Geometry() const;
    // Measures text at the printer's resolution (made by OnPreparePrinting).
    platform::WxFontService* PrinterFonts() const { return m_fonts.get(); }

private:
    wxWeakRef<CQorHtmlView> m_view;
    std::string m_title;
    std::unique_ptr<platform::WxFontService> m_fonts;
    int m_pageCount = 0;
};

class CPrintCommands {
public:
    explicit CPrintCommands(wxWindow* frame) : m_frame(frame) {}

    // 57606: the toolkit's page set-up dialog; its choice is used by print and preview.
    void PageSetup();
    // 57607: prints the view, asking with the print dialog when prompt is set; without it
    // the print data decide (a file name and file mode print to that file). False when nothing
    // was printed. A view without elements starts no print.
    bool Print(CQorHtmlView* view, bool prompt = true);
    // 57608: the preview of the view in an application-modal window; false when none opened.
    bool Preview(CQorHtmlView* view);
    wxPrintData& PrintData() { return m_setup.GetPrintData(); }
    // The pages the last print counted.
    int LastPageCount() const { return m_lastPageCount; }

private:
    wxWindow* m_frame;
    wxPageSetupDialogData m_setup;
    int m_lastPageCount = 0;
};
