// CQorHtmlView: the scrolling window in which one document is shown. The engine state (pool,
// parser, layout thread, colours) lives in CHtmlViewCore; this window sizes it, paints it, takes
// the invalidations its workers leave and answers the registered messages they send.
#pragma once
#include <wx/scrolwin.h>

#include <memory>

#include "app/doc_interfaces.h"
#include "platform/message_bus.h"
#include "view/html_view_core.h"

class CQorHtmlDoc;
namespace platform {
class WxFontService;
}

class CQorHtmlView : public wxScrolledCanvas, public platform::MessageTarget, public IDocView {
public:
    // UI thread. fonts (not owned) measures and draws the text; one service per application is
    // enough. The settings are read and the workers start here; the document is set later.
    CQorHtmlView(wxWindow* parent, platform::WxFontService& fonts, wxWindowID id = wxID_ANY,
                 CViewStyleTables styles = {});
    // Stops the workers (layout thread first, then the parser) before anything goes.
    ~CQorHtmlView() override;

    // Stops the workers: the layout thread, then the parser. The frame calls it when it closes,
    // before windows go; the destructor calls it too, and a second call finds nothing to stop.
    void CloseWorkers() { m_core->Close(); }

    // The document shown (not owned); the caller also calls doc->SetView(this).
    void SetDocument(CQorHtmlDoc* doc);
    CQorHtmlDoc* GetDocument() const { return m_doc; }
    CHtmlViewCore& Core() { return *m_core; }

    // Shows the document from its data: the parser restarts on it and the view is laid out
    // again. OnRefresh is the same without the scroll update of OnUpdate.
    void OnInitialUpdate();
    void OnRefresh();
    // Scroll range from the document size, scroll to the document's saved position, repaint.
    void OnUpdate();
    // Paints the visible laid-out text into a context prepared for document coordinates (the
    // window's paint context, or a memory context for tests).
    void OnDraw(wxDC& dc);
    // Background and OnDraw, as a paint does.
    void PaintTo(wxDC& dc);
    // Takes what the workers accumulated and carries it out (the bus wakes the window for it).
    void DrainInvalidations();

    // IDocView
    void ResetColors() override { m_core->ResetColors(); }
    void ResetPageState() override { m_core->ResetPageState(); }
    // FIXME: the view holds no pictures and no fetch queue yet; both calls have nothing to drop.
    void ClearImageList() override {}
    void DropFetchQueue() override {}
    void SetPlainText(bool on) override { m_core->SetPlainText(on); }
    void SetSourceMode(bool on) override { m_core->SetSourceMode(on); }
    void RewindElements() override { m_core->RewindElementsSafely(); }
    void InvalidateAll() override { m_core->InvalidateAll(); }
    void Redisplay() override { OnInitialUpdate(); }
    // No named anchors are collected yet, so no name is known.
    bool FindAnchor(const std::string& name, int* left, int* top) override;
    void ScrollTo(int x, int y) override;
    IParserFeed* GetParserFeed() override;
    platform::TargetHandle ViewHandle() const override { return Handle(); }

    platform::LResult OnMessage(const platform::Message& msg) override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void ApplyDocumentSize(int width, int height);

    std::unique_ptr<CHtmlViewCore> m_core;
    platform::WxFontService& m_fonts;
    CQorHtmlDoc* m_doc = nullptr;
    platform::MsgId m_msgDrain = 0;
};
