// The document view's window: sizes and scrolls the laid-out document, paints its text through
// the wx painter, and carries out on the UI thread what the parser and the layout thread ask for.
#include "app/html_view.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/timer.h>

#include <string>

#include "app/form_control_factory.h"
#include "app/form_sender.h"
#include "app/html_doc.h"
#include "app/qor_file_input_dlg.h"
#include "app/wx_font_service.h"
#include "app/wx_painter.h"
#include "base/app_services.h"
#include "base/registered_messages.h"
#include "net/doc_loader.h"
#include "net/image_fetch_queue.h"
#include "parser/html_parser.h"
#include "ui/history_list.h"

namespace {

// The view's own wake-up: the layout thread left something in the accumulator.
constexpr const char* kDrainMessage = "QornetViewDrain";

}  // namespace

CQorHtmlView::CQorHtmlView(wxWindow* parent, platform::WxFontService& fonts, wxWindowID id,
                           CViewStyleTables styles)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
      m_core(std::make_unique<CHtmlViewCore>(&fonts, MakeHtmlParser, std::move(styles))),
      m_fonts(fonts) {
    RegisterQorMessages();
    m_msgDrain = platform::RegisterMessage(kDrainMessage);
    m_core->ReadSettings();
    m_core->SetHasDocument(false);
    m_core->SetViewHandle(Handle());
    // The post is dropped once the window is gone, so the workers never reach a dead window.
    const platform::TargetHandle self = Handle();
    const platform::MsgId drain = m_msgDrain;
    m_core->SetWake([self, drain] { platform::MessageBus::Instance().Post(self, drain); });
    // Link targets are resolved against this view's document and looked up in the history
    // (visited colour) from the parser thread; both objects outlive the view's parses.
    m_core->SetLinkLookups(
        [this]() -> CUrl* { return platform::TagCheck(m_doc) ? m_doc->GetUrlObject() : nullptr; },
        [](const std::string& url) {
            const CHistoryList* history = Services().history;
            return history && history->IsVisited(url);
        });

    // Every pixel is painted by OnPaint (background first), so wx erases nothing itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Pixel mapping, total size 0 by 0, at the origin.
    SetScrollRate(1, 1);
    SetVirtualSize(0, 0);
    Scroll(0, 0);

    // The form controls: made by the forms on this window's behalf, their commands back to them.
    m_formControls = std::make_unique<CFormControlFactory>(this);
    if (CQorForms* forms = m_core->Forms()) forms->SetControls(m_formControls.get());
    // Submitted forms leave through the main document; ACTION is relative to this page.
    CFormControlFactory::SetFileInputMaker([](wxWindow* parent, bool) -> wxWindow* {
        return new CQorFileInputDlg(parent, kFormControlId);
    });
    m_formSender = std::make_unique<CFormSender>(
        [this] { return m_core->DocumentBaseUrl(); },
        [this](ControlHandle c) { return m_formControls->WindowOf(c); }, this);
    if (CQorForms* forms = m_core->Forms()) forms->SetSender(m_formSender.get());
    Bind(wxEVT_BUTTON, &CQorHtmlView::OnFormControlCommand, this, kFormControlId);
    Bind(wxEVT_CHECKBOX, &CQorHtmlView::OnFormControlCommand, this, kFormControlId);
    Bind(wxEVT_RADIOBUTTON, &CQorHtmlView::OnFormControlCommand, this, kFormControlId);

    Bind(wxEVT_PAINT, &CQorHtmlView::OnPaint, this);
    Bind(wxEVT_SIZE, &CQorHtmlView::OnSize, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CQorHtmlView::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CQorHtmlView::OnScrollWin, this);
    BindInput();

    const wxSize client = GetClientSize();
    m_core->SetLayoutSize(client.x, client.y);
}

CQorHtmlView::~CQorHtmlView() {
    EndInput();
    // Picture loads that report to this view end here: a loader that its queue let go of goes on
    // until the pool's sweep, and must not reach a view that is gone.
    for (int i = 0; i < GetLoaderPoolCount(); ++i) {
        const CLoaderPoolEntry* entry = GetLoaderPoolEntry(i);
        CQorDocLoader* loader = entry ? entry->loader : nullptr;
        if (platform::TagCheck(loader) && loader->GetView() == this && loader->GetRequestId() != 0)
            loader->AbandonLoad();
    }
    // While the workers stop, the UI thread still serves their Sends to this window.
    m_core->Close();
    if (CQorForms* forms = m_core->Forms()) forms->SetControls(nullptr);
    if (CQorForms* forms = m_core->Forms()) forms->SetSender(nullptr);
    // The records wait for their decoders while the window still takes what they report.
    m_core->ClearImageList();
    m_core->DropFetchQueue();
    if (m_doc && m_doc->GetView() == this) m_doc->SetView(nullptr);
}

void CQorHtmlView::SetDocument(CQorHtmlDoc* doc) {
    m_doc = doc;
    m_core->SetHasDocument(doc != nullptr);
    // A frame's document keeps the caption and the history of the main one.
    IFrameSink* frame = Services().frame;
    m_core->SetShowsMainDocument(!frame || !doc || frame->GetMainDocument() == doc);
}

void CQorHtmlView::ApplyDocumentChanges(const std::vector<CDocumentChange>& changes) {
    if (changes.empty() || !platform::TagCheck(m_doc)) return;
    for (const CDocumentChange& change : changes) {
        switch (change.kind) {
            case CDocumentChange::Kind::kUrl:
                m_doc->SetUrlFromBase(change.text);
                break;
            case CDocumentChange::Kind::kHeader:
                m_doc->AppendMetaLine(change.text, change.parse);
                break;
            case CDocumentChange::Kind::kTitle: {
                IFrameSink* frame = Services().frame;
                if (frame && frame->GetMainDocument() != m_doc) break;
                m_doc->SetTitleText(change.text);
                if (CHistoryList* history = Services().history)
                    history->AddHistory(m_doc->GetUrl(), change.text, &m_doc->Scroll());
                if (frame)
                    platform::MessageBus::Instance().Post(
                        frame->FrameHandle(), WM_QOR_SETTITLE, 0,
                        reinterpret_cast<platform::LParam>(static_cast<IDocument*>(m_doc)));
                break;
            }
        }
    }
}

void CQorHtmlView::OnInitialUpdate() {
    OnRefresh();
    OnUpdate();
}

void CQorHtmlView::OnRefresh() {
    // The end of the print session refreshes the view.
    if (InPrintSession()) return;
    ForgetDocumentState();
    m_core->AbortLayout();
    if (m_doc)
        m_core->SetDocumentText(m_doc->GetData(), m_doc->GetLength());
    else
        m_core->SetDocumentText(nullptr, 0);
    if (IDocumentParser* parser = m_core->Parser()) parser->SetMeasure(&m_fonts);
    m_core->RewindElementsSafely();
    m_core->InvalidateAll();
    m_core->RestartParser();
    m_core->RequestLayout();
}

void CQorHtmlView::OnUpdate() {
    ApplyDocumentSize(m_core->DocumentWidth(), m_core->DocumentHeight());
    if (m_doc) Scroll(m_doc->Scroll().x, m_doc->Scroll().y);
    Refresh();
}

void CQorHtmlView::ApplyDocumentSize(int width, int height) {
    SetVirtualSize(width, height);
}

void CQorHtmlView::DrainInvalidations() {
    // The printing layout's places and sizes are not the screen's; the end of the print session
    // takes what is left.
    if (InPrintSession()) return;
    CViewInvalidation inv = m_core->TakeInvalidation();
    if (inv.Empty()) return;
    ApplyDocumentChanges(inv.document);
    if (inv.sizeChanged) ApplyDocumentSize(inv.docWidth, inv.docHeight);
    if (inv.scrollToSaved && m_doc) Scroll(m_doc->Scroll().x, m_doc->Scroll().y);
    if (inv.all) {
        Refresh(inv.eraseAll);
    } else {
        for (const QorRect& r : inv.rects) {
            int x = 0, y = 0;
            CalcScrolledPosition(r.left, r.top, &x, &y);
            RefreshRect(wxRect(x, y, r.Width(), r.Height()), true);
        }
    }
    if (!inv.controls.empty()) {
        for (const CControlRectList::Record& r : inv.controls) m_controlPlaces[r.window] = r.rect;
        PlaceFormControls();
    }
    if (inv.updateNow) Update();
}

void CQorHtmlView::PlaceFormControls() {
    for (auto it = m_controlPlaces.begin(); it != m_controlPlaces.end();) {
        if (!m_formControls->WindowOf(it->first)) {
            it = m_controlPlaces.erase(it);
            continue;
        }
        QorRect client = it->second;
        int x = 0, y = 0;
        CalcScrolledPosition(client.left, client.top, &x, &y);
        client.Offset(x - client.left, y - client.top);
        m_formControls->Place(it->first, client);
        ++it;
    }
}

void CQorHtmlView::ScrollWindow(int dx, int dy, const wxRect* rect) {
    // The toolkit moves the children with the page; the scroll position is only updated after
    // this call, so the places are checked against it once the scroll is over.
    wxScrolledCanvas::ScrollWindow(dx, dy, rect);
    if (!m_controlPlaces.empty()) CallAfter([this] { PlaceFormControls(); });
}

void CQorHtmlView::OnFormControlCommand(wxCommandEvent& event) {
    const ControlHandle sender =
        m_formControls->HandleOf(dynamic_cast<wxWindow*>(event.GetEventObject()));
    if (!sender) {
        event.Skip();
        return;
    }
    CallAfter([this, sender] {
        if (CQorForms* forms = m_core->Forms())
            forms->OnFormCommand(static_cast<std::uint32_t>(kFormControlId), sender);
    });
}

platform::LResult CQorHtmlView::OnCreateFormWindow(const platform::Message& msg) {
    CQorForms* forms = m_core->Forms();
    if (!forms) return 0;
    const ControlHandle window =
        forms->CreateFormWindow(reinterpret_cast<const CFormWindowRequest*>(msg.lParam));
    return static_cast<platform::LResult>(window);
}

void CQorHtmlView::PaintTo(wxDC& dc) {
    wxCoord cx = 0, cy = 0, cw = 0, ch = 0;
    dc.GetClippingBox(&cx, &cy, &cw, &ch);
    if (cw <= 0 || ch <= 0) {
        const wxSize size = dc.GetSize();
        cx = dc.DeviceToLogicalX(0);
        cy = dc.DeviceToLogicalY(0);
        cw = size.x;
        ch = size.y;
    }
    OnEraseBkgnd(dc, QorRect{cx, cy, cx + cw, cy + ch});
    if (!InPrintSession()) OnDraw(dc);
}

void CQorHtmlView::OnEraseBkgnd(wxDC& dc, const QorRect& clip) {
    platform::WxPainter painter(dc, m_fonts);
    int sx = 0, sy = 0;
    CalcUnscrolledPosition(0, 0, &sx, &sy);
    m_core->PaintBackground(painter, clip, QorPoint{sx, sy});
}

void CQorHtmlView::OnDraw(wxDC& dc) {
    platform::WxPainter painter(dc, m_fonts);
    const QorRect clip = painter.GetClipBox();
    int vx = 0, vy = 0;
    CalcUnscrolledPosition(0, 0, &vx, &vy);
    const wxSize client = GetClientSize();
    const QorRect visible{vx, vy, vx + client.x, vy + client.y};
    m_core->Paint(painter, visible, clip);
}

void CQorHtmlView::BlinkTick() {
    if (!m_core || m_core->IsClosed()) return;
    for (const QorRect& r : m_core->AdvanceBlink()) {
        int x = 0, y = 0;
        CalcScrolledPosition(r.left, r.top, &x, &y);
        RefreshRect(wxRect(x, y, r.Width(), r.Height()), true);
    }
}

void CQorHtmlView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    PaintTo(dc);
}

void CQorHtmlView::OnSize(wxSizeEvent& event) {
    const wxSize client = GetClientSize();
    if (!m_core->IsPrinting()) {
        m_core->SetLayoutSize(client.x, client.y);
        // During a print session the end of the session lays the view out again.
        if (!InPrintSession()) m_core->RequestLayout();
    }
    event.Skip();
}

void CQorHtmlView::OnScrollWin(wxScrollWinEvent& event) {
    event.Skip();
    // The scroll helper moves the window after this handler; the document keeps the position
    // that results, so that the end of a pass scrolls back to where the reader is.
    const bool vertical = event.GetOrientation() == wxVERTICAL;
    CallAfter([this, vertical] { StoreScrollPosition(vertical); });
}

IParserFeed* CQorHtmlView::GetParserFeed() {
    return m_core->Parser();
}

int CQorHtmlView::OnImageProgress(int requestId, long received, long total, ReceiveBufferPtr data) {
    if (requestId <= 0) return 0;
    return m_core->Images().OnImageProgress(static_cast<ImageId>(requestId), received, total,
                                            std::move(data));
}

bool CQorHtmlView::SerializeImages(platform::ArchiveWriter& out) {
    m_core->Images().Serialize(out, Services().imgCache);
    return true;
}

void CQorHtmlView::OnImageData(int requestId, const std::string& url, long length,
                               ReceiveBufferPtr data) {
    if (requestId <= 0) return;
    m_core->Images().OnImageData(static_cast<ImageId>(requestId), url, length, std::move(data));
}

platform::LResult CQorHtmlView::OnMessage(const platform::Message& msg) {
    if (msg.id == m_msgDrain) {
        DrainInvalidations();
    } else if (msg.id == WM_QOR_QORPARSED) {
        if (!m_core->IsPrinting() && !InPrintSession()) m_core->RequestLayout();
    } else if (msg.id == WM_QOR_CREATEFORMWINDOW) {
        return OnCreateFormWindow(msg);
    } else if (msg.id == WM_QOR_DESTROYCHILDS) {
        // Only the form controls: other children (the find dialog) belong to no document.
        m_controlPlaces.clear();
        m_formControls->DestroyAll();
    } else if (msg.id == WM_QOR_LOADDOCUMENT) {
        // The loader hands the address over as a std::string payload; it is freed with the
        // message.
        if (auto url = std::static_pointer_cast<std::string>(msg.payload); url && m_doc)
            m_doc->LoadURL(*url);
    } else if (msg.id == WM_QOR_GETIMG) {
        // The ticket names a taken entry of this view's queue; one of a queue that has been
        // dropped since finds nothing.
        if (const std::shared_ptr<CImageFetchQueue> queue = m_core->CurrentFetchQueue())
            queue->StartLoadForView(CImageFetchQueue::TicketFromMessage(msg.wParam, msg.lParam),
                                    this);
    }
    // WM_QOR_SETWINDOWPOS is not sent: the layout's rectangles move the controls.
    return 0;
}
