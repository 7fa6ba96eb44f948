#include "app/frameset_host.h"

#include <wx/app.h>
#include <wx/weakref.h>

#include <utility>

#include "app/grid_splitter.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/main_frame.h"
#include "net/doc_loader.h"

namespace {

// A pane's own view, with the document and the loader it alone uses.
class CPaneView : public IFramePane {
public:
    CPaneView(CFramesetHost& host, CGridSplitter& splitter, int row, int column)
        : m_doc(std::make_unique<CQorHtmlDoc>()) {
        m_doc->SetLoader(std::make_unique<CQorDocLoader>());
        m_view = new CQorHtmlView(&splitter, host.Fonts(), CGridSplitter::PaneId(row, column),
                                  host.Styles());
        m_view->Core().SetFrameHandle(host.Frame().Handle());
        m_view->SetDocument(m_doc.get());
        m_doc->SetView(m_view);
        // The new pane takes its place before its document arrives.
        splitter.RecalcLayout();
    }

    ~CPaneView() override {
        // Nothing is delivered to a pane that goes, and its workers stop (serving what they
        // send meanwhile) before its window and its document go.
        if (IDocLoader* loader = m_doc->GetLoader()) loader->AbandonLoad();
        m_view->CloseWorkers();
        m_view->DropFetchQueue();
        m_view->SetDocument(nullptr);
        m_doc->SetView(nullptr);
        m_doc.reset();
        // The window goes once the current event is over: a click on a link in this very pane
        // is what tears the frame sets down, and its handler still runs on the view. Until then
        // it waits hidden under the frame, out of the splitter that goes now; if the frame goes
        // first, the window goes with it.
        m_view->Hide();
        if (!wxTheApp) {
            m_view->Destroy();
            return;
        }
        wxWindow* frame = wxGetTopLevelParent(m_view);
        if (frame && frame != m_view->GetParent()) m_view->Reparent(frame);
        wxWeakRef<wxWindow> view(m_view);
        wxTheApp->CallAfter([view] {
            if (view) view->Destroy();
        });
    }

    void LoadUrl(const std::string& url) override { m_doc->LoadURL(url); }

    void LoadHtmlText(const char* text, std::size_t length, const std::string& baseUrl) override {
        // The old load and its parse end before the data they read are replaced.
        if (IDocLoader* loader = m_doc->GetLoader()) loader->AbandonLoad();
        m_view->DropFetchQueue();
        m_doc->SetData(text, length);
        m_doc->SetScroll(0, 0);
        m_doc->SetTitleText(std::string());
        m_doc->SetHeader(std::string());
        m_doc->GetUrlObject()->m_url = baseUrl;
        m_view->OnInitialUpdate();
    }

    void StopLoad() override {
        if (IDocLoader* loader = m_doc->GetLoader()) loader->StopLoad();
        m_view->DropFetchQueue();
    }

    int LaidOutHeight() const override { return m_view->Core().DocumentHeight(); }
    int HorizontalRange() const override {
        const int w = m_view->Core().DocumentWidth();
        // A document without a right edge yet reports the largest width; it has no range.
        return w >= 32767 ? 0 : w;
    }

    CQorHtmlView* View() const { return m_view; }

private:
    std::unique_ptr<CQorHtmlDoc> m_doc;
    CQorHtmlView* m_view = nullptr;
};

// One frame set's splitter window.
class CPaneSplitter : public IFrameSplitter {
public:
    CPaneSplitter(CFramesetHost& host, CGridSplitter* window) : m_host(host), m_window(window) {}
    ~CPaneSplitter() override {
        if (m_window) m_window->Destroy();
    }

    bool HasWindow() const override { return m_window != nullptr; }
    void GetClientSize(int* width, int* height) const override {
        const wxSize s = m_window ? m_window->GetClientSize() : wxSize(0, 0);
        *width = s.x;
        *height = s.y;
    }
    void SetRowInfo(int row, int ideal, int minimum) override {
        m_window->SetRowInfo(row, ideal, minimum);
    }
    void SetColumnInfo(int column, int ideal, int minimum) override {
        m_window->SetColumnInfo(column, ideal, minimum);
    }
    void RecalcLayout() override { m_window->RecalcLayout(); }

    std::unique_ptr<IFramePane> CreatePaneView(int row, int column) override {
        return std::make_unique<CPaneView>(m_host, *m_window, row, column);
    }

    bool BorrowView(IParserHost* view, int row, int column, IFramePane* own) override {
        CQorHtmlView* main = m_host.Frame().GetHtmlView();
        if (!main || !view || static_cast<IParserHost*>(&main->Core()) != view) return false;
        m_previousParent = main->GetParent();
        m_previousId = main->GetId();
        if (CQorHtmlView* ownView = CFramesetHost::ViewOf(own)) {
            ownView->Hide();
            ownView->Reparent(&m_host.Frame());
            ownView->SetId(wxID_ANY);
        }
        main->Reparent(m_window);
        main->SetId(CGridSplitter::PaneId(row, column));
        main->Show();
        m_window->RecalcLayout();
        return true;
    }

    void ReturnView(IParserHost* view, int row, int column, IFramePane* own) override {
        CQorHtmlView* main = m_host.Frame().GetHtmlView();
        if (main && static_cast<IParserHost*>(&main->Core()) == view) {
            main->Hide();
            main->Reparent(m_previousParent ? m_previousParent : &m_host.Frame());
            main->SetId(m_previousId);
        }
        if (CQorHtmlView* ownView = CFramesetHost::ViewOf(own)) {
            ownView->Reparent(m_window);
            ownView->SetId(CGridSplitter::PaneId(row, column));
            ownView->Show();
        }
        m_window->RecalcLayout();
    }

    CGridSplitter* Window() const { return m_window; }

private:
    CFramesetHost& m_host;
    CGridSplitter* m_window;
    wxWindow* m_previousParent = nullptr;
    wxWindowID m_previousId = wxID_ANY;
};

}  // namespace

CFramesetHost::CFramesetHost(CMainFrame& frame, platform::WxFontService& fonts,
                             CViewStyleTables styles)
    : m_frame(frame), m_fonts(fonts), m_styles(std::move(styles)) {}

CGridSplitter* CFramesetHost::WindowOf(IFrameSplitter* splitter) {
    auto* s = dynamic_cast<CPaneSplitter*>(splitter);
    return s ? s->Window() : nullptr;
}

CQorHtmlView* CFramesetHost::ViewOf(IFramePane* pane) {
    auto* p = dynamic_cast<CPaneView*>(pane);
    return p ? p->View() : nullptr;
}

std::unique_ptr<IFrameSplitter> CFramesetHost::CreateSplitter(IFrameSplitter* parent, int row,
                                                              int column, int rows, int columns) {
    CGridSplitter* window = nullptr;
    if (!parent) {
        // The outermost set is built out of sight under the frame until its end shows it.
        window =
            new CGridSplitter(&m_frame, CGridSplitter::kFirstPaneId, rows, columns, false, false);
    } else if (CGridSplitter* outer = WindowOf(parent)) {
        window = new CGridSplitter(outer, CGridSplitter::PaneId(row, column), rows, columns, true);
        outer->RecalcLayout();
    }
    if (!window) return nullptr;
    return std::make_unique<CPaneSplitter>(*this, window);
}

std::string CFramesetHost::MainDocumentUrl() const {
    CQorHtmlDoc* doc = m_frame.GetMainDocument();
    return platform::TagCheck(doc) ? doc->GetUrl() : std::string();
}

IParserHost* CFramesetHost::MainView() const {
    CQorHtmlView* view = m_frame.GetHtmlView();
    return view ? &view->Core() : nullptr;
}

void CFramesetHost::ShowFramesets(IFrameSplitter& outermost) {
    if (CGridSplitter* window = WindowOf(&outermost)) m_frame.ShowClientPane(window);
}

void CFramesetHost::ShowMainView(IFrameSplitter* outermost) {
    CGridSplitter* window = WindowOf(outermost);
    m_frame.ShowClientPane(m_frame.GetHtmlView());
    if (window) window->Hide();
}

void CFramesetHost::RecalcFrameLayout() {
    m_frame.Layout();
}
