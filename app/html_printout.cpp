// The printout that drives a view's printing operations, the view's side of them, and the
// frame's three printing commands.
#include "app/html_printout.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/wx_font_service.h"
#include "app/wx_painter.h"
#include "base/app_services.h"
#include "net/doc_interfaces.h"
#include "platform/resource_store.h"
#include "platform/wx/wx_text.h"

namespace {

constexpr unsigned kNoPrinterDefaultsId = 61204;
constexpr unsigned kNoPrintDcId = 61205;

void ShowPrintError(wxWindow* parent, unsigned id) {
    wxMessageBox(platform::ToWx(platform::LoadResString(id)), "Qornet", wxOK | wxICON_STOP, parent);
}

// The preview window: when it goes, so does the view's print session, and the view is shown
// at screen scale again.
class CQorPreviewFrame : public wxPreviewFrame {
public:
    CQorPreviewFrame(wxPrintPreview* preview, wxWindow* parent, CQorHtmlView* view)
        : wxPreviewFrame(preview, parent, "Druckvorschau", wxDefaultPosition, wxSize(800, 700)),
          m_view(view) {}
    ~CQorPreviewFrame() override {
        if (m_view) m_view->EndPrintSession();
    }

private:
    wxWeakRef<CQorHtmlView> m_view;
};

}  // namespace

// --- The printout
// ----------------------------------------------------------------------------------

CQorPrintout::CQorPrintout(CQorHtmlView* view, const std::string& title)
    : wxPrintout(platform::ToWx(title)), m_view(view), m_title(title) {}

CQorPrintout::~CQorPrintout() = default;

CPrintGeometry CQorPrintout::Geometry() const {
    CPrintGeometry g;
    int sx = 0, sy = 0, px = 0, py = 0, w = 0, h = 0;
    GetPPIScreen(&sx, &sy);
    GetPPIPrinter(&px, &py);
    GetPageSizePixels(&w, &h);
    if (sx > 0) g.screenResX = sx;
    if (sy > 0) g.screenResY = sy;
    g.printerResX = px > 0 ? px : g.screenResX;
    g.printerResY = py > 0 ? py : g.screenResY;
    g.pageWidth = w;
    g.pageHeight = h;
    return g;
}

void CQorPrintout::OnPreparePrinting() {
    const CPrintGeometry g = Geometry();
    m_fonts = std::make_unique<platform::WxFontService>(g.printerResX, g.printerResY);
    m_pageCount = m_view ? m_view->OnPreparePrinting(*this) : 0;
}

void CQorPrintout::OnBeginPrinting() {
    if (m_view) m_view->OnBeginPrinting(*this);
}

void CQorPrintout::OnEndPrinting() {
    if (m_view) m_view->OnEndPrinting(*this);
}

bool CQorPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!m_view || !dc || page < 1 || page > m_pageCount) return false;
    m_view->OnPrint(*dc, *this, page, m_title);
    return true;
}

bool CQorPrintout::HasPage(int page) {
    return page >= 1 && page <= m_pageCount;
}

void CQorPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = m_pageCount > 0 ? 1 : 0;
    *maxPage = m_pageCount;
    *pageFrom = *minPage;
    *pageTo = m_pageCount;
}

// --- The view's printing operations
// ---------------------------------------------------------------

bool CQorHtmlView::CanPrint() const {
    return m_core->HasElements() && m_doc && m_doc->GetData() && m_doc->GetLength() > 0;
}

int CQorHtmlView::OnPreparePrinting(CQorPrintout& printout) {
    if (!CanPrint()) return 0;
    if (IFrameSink* frame = Services().frame) {
        frame->HideSearchBar();
        frame->ResetLinkToolBar();
    }
    // The trial run counts the pages.
    OnBeginPrinting(printout);
    const int pages = m_core->PageCount();
    OnEndPrinting(printout);
    return pages;
}

void CQorHtmlView::OnBeginPrinting(CQorPrintout& printout) {
    platform::WxFontService* fonts = printout.PrinterFonts();
    if (!fonts || m_core->PrintBegun()) return;
    // Nothing of the printing layout reaches the screen until the session is over; a printout
    // driven on its own has a session of its own.
    m_implicitPrintSession = m_printSessions == 0;
    if (m_implicitPrintSession) BeginPrintSession();
    m_core->BeginPrinting(printout.Geometry(), fonts, m_doc ? m_doc->GetData() : nullptr,
                          m_doc ? m_doc->GetLength() : 0);
    if (IFrameSink* frame = Services().frame) {
        frame->HideSearchBar();
        frame->ResetLinkToolBar();
    }
}

void CQorHtmlView::OnPrint(wxDC& dc, CQorPrintout& printout, int page, const std::string& title) {
    platform::WxFontService* fonts = printout.PrinterFonts();
    if (!fonts || !m_core->HasElements() || !m_core->PrintBegun()) return;
    // The page is drawn in printer pixels: on paper that is the device, in the preview the
    // device is the smaller picture of the page.
    int pw = 0, ph = 0, dw = 0, dh = 0;
    printout.GetPageSizePixels(&pw, &ph);
    dc.GetSize(&dw, &dh);
    if (pw > 0 && ph > 0 && dw > 0 && dh > 0)
        dc.SetUserScale(double(dw) / double(pw), double(dh) / double(ph));
    dc.SetLogicalOrigin(0, 0);
    platform::WxPainter painter(dc, *fonts);
    m_core->PaintPageHeader(painter, *fonts, QorRect{0, 0, pw, ph}, title, page - 1);
    // The text stands right of the left margin.
    dc.SetLogicalOrigin(-m_core->LeftMargin(), 0);
    m_core->PaintPage(painter, page - 1);
    dc.SetLogicalOrigin(0, 0);
}

void CQorHtmlView::OnEndPrinting(CQorPrintout&) {
    if (!m_core->PrintBegun()) return;
    m_core->EndPrinting();
    if (m_implicitPrintSession) {
        m_implicitPrintSession = false;
        EndPrintSession();
    }
}

void CQorHtmlView::BeginPrintSession() {
    ++m_printSessions;
}

void CQorHtmlView::EndPrintSession() {
    if (m_printSessions == 0 || --m_printSessions > 0) return;
    // What the workers left meanwhile, then the one refresh at screen scale.
    DrainInvalidations();
    OnRefresh();
    Refresh();
}

// --- The frame's commands
// -----------------------------------------------------------------------------

void CPrintCommands::PageSetup() {
    wxPageSetupDialog dialog(m_frame, &m_setup);
    if (dialog.ShowModal() == wxID_OK) m_setup = dialog.GetPageSetupDialogData();
}

namespace {

std::string FrameTitle(wxWindow* frame) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(frame);
    return top ? platform::FromWx(top->GetTitle()) : std::string();
}

}  // namespace

bool CPrintCommands::Print(CQorHtmlView* view, bool prompt) {
    // Without elements there is no page, which the toolkit's print loop takes as an error.
    if (!view || !view->CanPrint()) return false;
    wxPrintDialogData data(m_setup.GetPrintData());
    data.EnablePageNumbers(false);
    data.EnableSelection(false);
    data.EnablePrintToFile(false);
    wxPrinter printer(&data);
    CQorPrintout printout(view, FrameTitle(m_frame));
    view->BeginPrintSession();
    const bool printed = printer.Print(m_frame, &printout, prompt);
    view->EndPrintSession();
    m_lastPageCount = printout.PageCount();
    if (printed) {
        m_setup.SetPrintData(printer.GetPrintDialogData().GetPrintData());
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        ShowPrintError(m_frame, kNoPrintDcId);
    }
    return printed;
}

bool CPrintCommands::Preview(CQorHtmlView* view) {
    if (!view || !view->CanPrint()) return false;
    wxPrintDialogData data(m_setup.GetPrintData());
    const std::string title = FrameTitle(m_frame);
    auto* preview =
        new wxPrintPreview(new CQorPrintout(view, title), new CQorPrintout(view, title), &data);
    if (!preview->IsOk()) {
        delete preview;
        ShowPrintError(m_frame, kNoPrinterDefaultsId);
        return false;
    }
    view->BeginPrintSession();
    auto* frame = new CQorPreviewFrame(preview, m_frame, view);
    frame->InitializeWithModality(wxPreviewFrame_AppModal);
    frame->Show();
    return true;
}
