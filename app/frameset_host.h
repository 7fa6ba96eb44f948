// CFramesetHost: the main frame's side of its frame sets. It makes the grid splitters
// (CGridSplitter) and, in their panes, views with documents and loaders of their own, moves the
// main view into a pane and back, and swaps the outermost splitter with the main view in the
// frame's client area. The frame set logic itself is CFramesetManager's.
#pragma once
#include <memory>
#include <string>

#include "view/frameset_manager.h"

class CMainFrame;
class CQorHtmlView;
class CQorHtmlDoc;
class CGridSplitter;
class wxWindow;
namespace platform {
class WxFontService;
}

class CFramesetHost : public IFramesetHost {
public:
    // fonts must outlive the host. Each pane view loads style tables of its own: its parser
    // runs beside the main view's.
    CFramesetHost(CMainFrame& frame, platform::WxFontService& fonts);

    std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter* parent, int row, int column,
                                                   int rows, int columns) override;
    std::string MainDocumentUrl() const override;
    IParserHost* MainView() const override;
    void ShowFramesets(IFrameSplitter& outermost) override;
    void ShowMainView(IFrameSplitter* outermost) override;
    void RecalcFrameLayout() override;

    CMainFrame& Frame() const { return m_frame; }
    platform::WxFontService& Fonts() const { return m_fonts; }
    // The window of a splitter this host made.
    static CGridSplitter* WindowOf(IFrameSplitter* splitter);
    // The view of a pane this host made (null for another pane).
    static CQorHtmlView* ViewOf(IFramePane* pane);

private:
    CMainFrame& m_frame;
    platform::WxFontService& m_fonts;
};
