// CQorHtmlView: the scrolling window in which one document is shown. The engine state (pool,
// parser, layout thread, colours) lives in CHtmlViewCore; this window sizes it, paints it, takes
// the invalidations its workers leave and answers the registered messages they send.
#pragma once
#include <wx/scrolwin.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/doc_interfaces.h"
#include "platform/message_bus.h"
#include "view/html_view_core.h"

class CFormControlFactory;
class CFormSender;
class CQorAnchorList;
class CQorHtmlDoc;
class CQorPrintout;
class wxFindDialogEvent;
class wxFindReplaceDialog;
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
    // The background of the clip box (document coordinates): colour or background picture.
    void OnEraseBkgnd(wxDC& dc, const QorRect& clip);
    // One tick of the view timer for blinking text: the count advances and the blinking
    // elements are repainted.
    void BlinkTick();
    // The hidden key sequence of the fade banner: Ctrl+Shift+Q arms it, F while it is armed
    // opens the banner; any other key (modifier keys alone aside) disarms it. Returns the new
    // armed state and sets *show for the opening key.
    static bool HiddenKeyStep(bool armed, int keyCode, bool control, bool shift, bool* show);
    bool HiddenModeArmed() const;
    // Starts the view timer's second anew from now. The frame calls it from its own timer's tick,
    // after which both timers come due in the same round of the event loop and the program
    // wakes once a second for both.
    void RestartViewTimer();
    // Takes what the workers accumulated and carries it out (the bus wakes the window for it).
    void DrainInvalidations();

    // IDocView
    void ResetColors() override { m_core->ResetColors(); }
    void ResetPageState() override { m_core->ResetPageState(); }
    void ClearImageList() override { m_core->ClearImageList(); }
    void DropFetchQueue() override { m_core->DropFetchQueue(); }
    void SetPlainText(bool on) override { m_core->SetPlainText(on); }
    void SetSourceMode(bool on) override { m_core->SetSourceMode(on); }
    void RewindElements() override {
        ForgetDocumentState();
        m_core->RewindElementsSafely();
    }
    void InvalidateAll() override { m_core->InvalidateAll(); }
    void Redisplay() override { OnInitialUpdate(); }
    // The laid-out position of a named anchor's element.
    bool FindAnchor(const std::string& name, int* left, int* top) override;
    void ScrollTo(int x, int y) override;
    IParserFeed* GetParserFeed() override;
    platform::TargetHandle ViewHandle() const override { return Handle(); }
    void ClearRefresh() override { m_core->SetRefresh(0, std::string()); }
    bool SerializeImages(platform::ArchiveWriter& out) override;
    bool ExportText(bool quote, char** buffer, long* length) override {
        return m_core->ExportText(quote, buffer, length);
    }
    int OnImageProgress(int requestId, long received, long total, ReceiveBufferPtr data) override;
    void OnImageData(int requestId, const std::string& url, long length,
                     ReceiveBufferPtr data) override;

    platform::LResult OnMessage(const platform::Message& msg) override;
    // WM_QOR_CREATEFORMWINDOW: the control window the parser's request (lParam) asks for; its
    // handle, 0 when none was made.
    platform::LResult OnCreateFormWindow(const platform::Message& msg);
    // The view's form-control windows.
    CFormControlFactory& FormControls() { return *m_formControls; }
    // Scrolling moves the form controls with the page.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

    // --- Input and commands (app/html_view_input.cpp) ---
    // Hit-tests the laid-out elements at a point in document coordinates; the number of hits.
    int HitTest(int x, int y);
    // Follows a link target as a click does: "#name" scrolls to the named anchor of this
    // document and records it in the history; anything else is resolved against this view's
    // document and loaded by the main document.
    void FollowLink(const std::string& target);
    // The named anchors of the shown document (the parser's A and ID handlers fill them).
    CQorAnchorList& Anchors();
    // 32771: opens the modeless find dialog (once; while it exists nothing happens).
    void OnEditFind();
    wxFindReplaceDialog* GetFindDialog() const;
    // The find dialog's notifications: the next match, or the dialog closing.
    void OnFindReplace(wxFindDialogEvent& event);
    // One search step with the find text; 1 when a match was found and scrolled to.
    int FindText(bool down, bool matchCase, bool wholeWord);
    void SetFindText(const std::string& text);
    const std::string& GetFindText() const;
    // The wrap question of FindText; without one a Yes/No box asks. Tests answer it here.
    using WrapPrompt = std::function<bool(const std::string& question)>;
    void SetWrapPrompt(WrapPrompt prompt);
    // The view timer (every second): the timed refresh of a META tag; one tick at a tick count
    // of CMetaRefresh.
    void OnViewTimerTick();
    void OnViewTimerTick(long long now);
    // The image pop-up menu (right button over a picture, or over the page when it has a
    // background picture) and its commands on the pop-up image: 207 the picture's palette
    // becomes the program's, 208 copies the picture, 209 saves it as a Windows bitmap file, 210
    // loads it again. The pop-up image is an id, looked up when a command comes.
    static constexpr int kCmdImagePalette = 207;
    static constexpr int kCmdImageCopy = 208;
    static constexpr int kCmdImageSave = 209;
    static constexpr int kCmdImageReload = 210;
    void SetPopupImage(ImageId id);
    ImageId GetPopupImage() const;
    void OnImageCommand(int command);
    // The save dialog of 209 with the proposed file name: the chosen path, empty when
    // cancelled. Without one the file dialog asks. Tests answer it here.
    using SavePathPrompt = std::function<std::string(const std::string& proposed)>;
    void SetSavePathPrompt(SavePathPrompt prompt);
    // The text of the laid-out document, and that text on the clipboard.
    std::string GetLaidOutText();
    bool CopyLaidOutText();

    // --- Printing (app/html_printout.cpp) ---
    // The four operations the printout calls. OnPreparePrinting runs the trial that counts the
    // pages (0: nothing to print); OnBeginPrinting lays the document out for the printer and
    // OnEndPrinting undoes it; OnPrint draws page (from 1) with its header.
    int OnPreparePrinting(CQorPrintout& printout);
    void OnBeginPrinting(CQorPrintout& printout);
    void OnPrint(wxDC& dc, CQorPrintout& printout, int page, const std::string& title);
    void OnEndPrinting(CQorPrintout& printout);
    // A print or a preview of this view: while one is open the screen shows no elements and a
    // refresh waits; when the last one ends the view is parsed and laid out again at screen
    // scale, once.
    void BeginPrintSession();
    void EndPrintSession();
    bool InPrintSession() const { return m_printSessions > 0; }
    // Whether there is a page to print: the view has elements of a document with data (the
    // toolkit's print loop takes a run without pages as an error).
    bool CanPrint() const;

private:
    struct InputState;
    // Defined beside the input state, so that the window's own file needs no view of it.
    struct InputStateDeleter {
        void operator()(InputState* state) const;
    };
    void BindInput();
    // Before the window goes: the timer stops and a link target shown by this view is taken
    // back from the status line.
    void EndInput();
    // A new document: anchors, the search node and the hits of the old one go.
    void ForgetDocumentState();
    QorPoint ToDocument(const wxPoint& client) const;
    // What the parser's TITLE, BASE and META asked of the document, carried out here on the UI
    // thread: the title also goes into the history and the caption (WM_QOR_SETTITLE).
    void ApplyDocumentChanges(const std::vector<CDocumentChange>& changes);
    IDocument* MainDocument() const;
    bool JumpToAnchor(const std::string& name);
    void ShowLinkTarget(const std::string& target);
    void RestoreStatusText();
    void StoreScrollPosition(bool vertical);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnLButtonDblClk(wxMouseEvent& event);
    void OnRButtonUp(wxMouseEvent& event);
    void OnImageMenu(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnTimer();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void ApplyDocumentSize(int width, int height);
    // The form controls to the places the last layout pass gave them, in client coordinates of
    // the present scroll position.
    void PlaceFormControls();
    // A click or change of a form control goes to the forms once its handler has returned (a
    // submission may destroy the control).
    void OnFormControlCommand(wxCommandEvent& event);

    std::unique_ptr<CHtmlViewCore> m_core;
    platform::WxFontService& m_fonts;
    CQorHtmlDoc* m_doc = nullptr;
    platform::MsgId m_msgDrain = 0;
    std::unique_ptr<InputState, InputStateDeleter> m_input;
    std::unique_ptr<CFormControlFactory> m_formControls;
    std::unique_ptr<CFormSender> m_formSender;
    // Where the layout put each form control, in document coordinates.
    std::map<ControlHandle, QorRect> m_controlPlaces;
    int m_printSessions = 0;
    bool m_implicitPrintSession = false;
};
