// CFramesetHost: the main frame's side of its frame sets. It makes the grid splitters
// (CGridSplitter) and, in their panes, views with documents and loaders of their own, moves the
// main view into a pane and back, and swaps the outermost splitter with the main view in the
// frame's client area. The frame set logic itself is CFramesetManager's.
#pragma once
#include <memory>
#include <string>

#include "view/frameset_manager.h"
#include "view/html_view_core.h"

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
    // fonts must outlive the host. The pane views use the given style tables, the program's
    // global pair, so that text size steps reach them as they reach the main view (the tables
    // lock their lists, so the parsers of the panes intern into them beside the main view's);
    // tables not given are loaded by each pane for itself.
    CFramesetHost(CMainFrame& frame, platform::WxFontService& fonts, CViewStyleTables styles = {});

    std::unique_ptr<IFrameSplitter> CreateSplitter(IFrameSplitter* parent, int row, int column,
                                                   int rows, int columns) override;
    std::string MainDocumentUrl() const override;
    IParserHost* MainView() const override;
    void ShowFramesets(IFrameSplitter& outermost) override;
    void ShowMainView(IFrameSplitter* outermost) override;
    void RecalcFrameLayout() override;

    CMainFrame& Frame() const { return m_frame; }
    platform::WxFontService& Fonts() const { return m_fonts; }
    const CViewStyleTables& Styles() const { return m_styles; }
    // The window of a splitter this host made.
    static CGridSplitter* WindowOf(IFrameSplitter* splitter);
    // The view of a pane this host made (null for another pane).
    static CQorHtmlView* ViewOf(IFramePane* pane);

private:
    CMainFrame& m_frame;
    platform::WxFontService& m_fonts;
    CViewStyleTables m_styles;
};
