// The document view's input and commands: the cursor and the status line over links, following
// links, the keys and scrolling, the view timer's timed refresh, the find dialog and its search,
// copying the laid-out text, and the named anchors that fragment jumps look up.
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/fdrepdlg.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/fade_window.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/qornet_app.h"
#include "app/status_line.h"
#include "app/wx_painter.h"
#include "base/app_services.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "base/url.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "net/doc_loader.h"
#include "platform/message_bus.h"
#include "platform/resource_store.h"
#include "platform/wx/loop_timer.h"
#include "platform/wx/wx_text.h"
#include "ui/history_list.h"
#include "view/anchor_list.h"
#include "view/dib_image.h"
#include "view/find_text.h"
#include "view/form_submit.h"
#include "view/hit_test.h"
#include "view/img_list.h"
#include "view/meta_refresh.h"
#include "view/qor_forms.h"

namespace {

constexpr int kViewTimerIntervalMs = 1000;
constexpr unsigned kLinkCursorId = 105;
constexpr int kAnchorTopMargin = 30;  // a jumped-to anchor stands this far below the top edge
constexpr int kLinesPerPage = 10;     // a line of the scroll bars is a tenth of a page
constexpr int kCmdTextLarger = 32798;
constexpr int kCmdTextSmaller = 32799;
constexpr const char* kFindTitle = "Suchen";

// The link cursor: the program's cursor resource, else the toolkit's hand. Made once and kept
// for the whole run (a cursor freed after the toolkit has gone would take the program down).
const wxCursor& LinkCursor() {
    static const wxCursor* cursor = [] {
        if (auto res = platform::ResourceStore::Instance().GetBinary(platform::BinaryKind::Cursor,
                                                                     kLinkCursorId)) {
            wxMemoryInputStream in(res->bytes.data(), res->bytes.size());
            wxImage image;
            if (image.LoadFile(in, wxBITMAP_TYPE_ANY) && image.IsOk()) return new wxCursor(image);
        }
        return new wxCursor(wxCURSOR_HAND);
    }();
    return *cursor;
}

const wxCursor& ArrowCursor() {
    static const wxCursor* cursor = new wxCursor(wxCURSOR_ARROW);
    return *cursor;
}

// Over a server-side image map.
const wxCursor& CrossCursor() {
    static const wxCursor* cursor = new wxCursor(wxCURSOR_CROSS);
    return *cursor;
}

const wxCursor& CursorOf(ImgCursor cursor) {
    switch (cursor) {
        case ImgCursor::kCross:
            return CrossCursor();
        case ImgCursor::kHand:
            return LinkCursor();
        default:
            return ArrowCursor();
    }
}

// Whether a link target is shown in the status line; one for all views, since they share the one
// status line. The view that showed it and the text are kept, so that a move to another link
// shows the new target and a view that goes takes its text with it.
struct LinkStatus {
    const CQorHtmlView* view = nullptr;
    std::string target;
};
LinkStatus g_linkStatus;

void SendStatus(platform::TargetHandle frame, int code, const std::string* text = nullptr) {
    if (!frame) return;
    const auto lParam = text ? reinterpret_cast<platform::LParam>(text->c_str()) : 0;
    platform::MessageBus::Instance().Send(frame, WM_QOR_DRAWSTATUSLINE,
                                          static_cast<platform::WParam>(code), lParam);
}

bool UseMetaTag() {
    if (CQornetApp* app = TheQornetApp()) return app->GetUseMetaTag() != 0;
    return SettingInt("UseMetaTag") != 0;
}

// What a key does to the view (the scroll message the key stands for).
enum class KeyAction {
    None,
    PageUp,
    PageDown,
    Top,
    Bottom,
    LeftEnd,
    RightEnd,
    PageLeft,
    PageRight,
    LineUp,
    LineDown,
    Larger,
    Smaller
};

KeyAction ActionOfKey(int code, bool ctrl) {
    switch (code) {
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            return KeyAction::PageUp;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            return KeyAction::PageDown;
        case WXK_END:
        case WXK_NUMPAD_END:
            return ctrl ? KeyAction::Bottom : KeyAction::RightEnd;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            return ctrl ? KeyAction::Top : KeyAction::LeftEnd;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            return KeyAction::PageLeft;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            return KeyAction::PageRight;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return KeyAction::LineUp;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return KeyAction::LineDown;
        // The plus key of the main keyboard is the '=' key on some layouts.
        case '+':
        case '=':
        case WXK_ADD:
        case WXK_NUMPAD_ADD:
            return KeyAction::Larger;
        case '-':
        case WXK_SUBTRACT:
        case WXK_NUMPAD_SUBTRACT:
            return KeyAction::Smaller;
        default:
            return KeyAction::None;
    }
}

}  // namespace

// The view's input state; it lives as long as the window.
struct CQorHtmlView::InputState {
    explicit InputState(CQorHtmlView* view)
        : timer([view] { view->OnTimer(); }), imageActions(view) {}
    // The hidden-mode byte: the banner's key sequence is armed.
    bool hiddenMode = false;

    ~InputState() {
        // The dialog refers to the find data here: it goes first.
        delete findDialog;
        imageActions.ReleaseAll();
    }

    // What a click on a picture sets going: the main document's navigation, the view's forms,
    // and loaders of the view's own for pictures fetched on demand, so that a running load or
    // POST of the document is never cut off for one.
    struct ImageActions final : public IImgClickActions {
        explicit ImageActions(CQorHtmlView* v) : view(v) {}

        void LoadUrl(const std::string& url) override {
            view->m_core->SetRefresh(0, std::string());
            if (IDocument* main = view->MainDocument()) main->LoadURL(url);
        }
        std::string BuildFormQuery(int formIndex) override {
            CQorForms* forms = view->m_core->Forms();
            return forms ? forms->BuildFormQuery(0, formIndex) : std::string();
        }
        void SubmitForm(const std::string& query, int formIndex) override {
            if (CQorForms* forms = view->m_core->Forms()) forms->SubmitForm(query, formIndex);
        }
        bool SubmitMultipartImage(int formIndex, const std::string& name, int x, int y) override {
            CQorForms* forms = view->m_core->Forms();
            if (!forms) return false;
            bool multipart = false;
            {
                auto lock = forms->Lock();
                const CFormDef* form = forms->GetForm(formIndex);
                multipart = form && form->m_encType == "multipart/form-data";
            }
            if (multipart) SubmitFormImage(*forms, formIndex, name, x, y);
            return multipart;
        }
        void FetchImage(const std::string& url, ImageId id) override {
            ReapFinished();
            auto* loader = new CQorDocLoader;
            loader->StartLoadForView(url, static_cast<int>(id), view);
            loaders.push_back(loader);
            ReapFinished();
        }

        void ReapFinished() {
            std::vector<CQorDocLoader*> running;
            for (CQorDocLoader* loader : loaders) {
                if (platform::TagCheck(loader) && loader->IsBusy())
                    running.push_back(loader);
                else
                    HandOverLoader(loader);
            }
            loaders.swap(running);
        }
        // The view goes: loads still running deliver nothing.
        void ReleaseAll() {
            for (CQorDocLoader* loader : loaders) {
                if (!platform::TagCheck(loader)) continue;
                loader->AbandonLoad();
                HandOverLoader(loader);
            }
            loaders.clear();
        }

        CQorHtmlView* view;
        std::vector<CQorDocLoader*> loaders;
    };

    CHitTest hits;
    QorPoint pressPoint;
    platform::LoopTimer timer;  // timer 4
    wxFindReplaceData findData{wxFR_DOWN};
    wxFindReplaceDialog* findDialog = nullptr;
    std::string findText;
    POSITION searchNode = nullptr;
    WrapPrompt wrapPrompt;
    // The image the pop-up menu acts on (0: none) and the save dialog's stand-in.
    ImageId popupImage = 0;
    SavePathPrompt savePathPrompt;
    ImageActions imageActions;
};

void CQorHtmlView::InputStateDeleter::operator()(InputState* state) const {
    delete state;
}

void CQorHtmlView::BindInput() {
    m_input.reset(new InputState(this));
    // The view scrolls for its keys itself (OnKeyDown); the scroll helper's own keys would
    // scroll a second time.
    DisableKeyboardScrolling();
    Bind(wxEVT_MOTION, &CQorHtmlView::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CQorHtmlView::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CQorHtmlView::OnLButtonUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CQorHtmlView::OnLButtonDblClk, this);
    Bind(wxEVT_RIGHT_UP, &CQorHtmlView::OnRButtonUp, this);
    Bind(wxEVT_MENU, &CQorHtmlView::OnImageMenu, this, kCmdImagePalette, kCmdImageReload);
    Bind(wxEVT_LEAVE_WINDOW, &CQorHtmlView::OnMouseLeave, this);
    Bind(wxEVT_KEY_DOWN, &CQorHtmlView::OnKeyDown, this);
    Bind(wxEVT_FIND, &CQorHtmlView::OnFindReplace, this);
    Bind(wxEVT_FIND_NEXT, &CQorHtmlView::OnFindReplace, this);
    Bind(wxEVT_FIND_CLOSE, &CQorHtmlView::OnFindReplace, this);
    m_input->timer.Start(kViewTimerIntervalMs);
}

void CQorHtmlView::RestartViewTimer() {
    if (m_input && m_input->timer.IsRunning()) m_input->timer.Start(kViewTimerIntervalMs);
}

void CQorHtmlView::EndInput() {
    if (!m_input) return;
    m_input->timer.Stop();
    // A link target this view put into the status line does not outlive it.
    if (g_linkStatus.view == this) RestoreStatusText();
    m_input->imageActions.ReleaseAll();
}

void CQorHtmlView::ForgetDocumentState() {
    if (!m_input) return;
    // The anchors belong to the parse: the core empties them when the next parse begins.
    m_input->searchNode = nullptr;
    m_input->hits.Clear();
}

CQorAnchorList& CQorHtmlView::Anchors() {
    return m_core->Anchors();
}

// --- Hit testing, cursor and status line ----------------------------------------------------

int CQorHtmlView::HitTest(int x, int y) {
    std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
    return m_input->hits.Run(m_core->ElementPool(), QorPoint{x, y});
}

QorPoint CQorHtmlView::ToDocument(const wxPoint& client) const {
    int x = 0, y = 0;
    CalcUnscrolledPosition(client.x, client.y, &x, &y);
    return QorPoint{x, y};
}

void CQorHtmlView::ShowLinkTarget(const std::string& target) {
    const platform::TargetHandle frame = m_core->FrameHandle();
    if (g_linkStatus.view) {
        // Already showing a target: only a different one is drawn; the text saved before the
        // first stays saved.
        if (g_linkStatus.view == this && g_linkStatus.target == target) return;
        g_linkStatus.view = this;
        g_linkStatus.target = target;
        SendStatus(frame, CStatusLine::kSetText, &g_linkStatus.target);
        return;
    }
    SendStatus(frame, CStatusLine::kSave);
    g_linkStatus.view = this;
    g_linkStatus.target = target;
    SendStatus(frame, CStatusLine::kSetText, &g_linkStatus.target);
}

void CQorHtmlView::RestoreStatusText() {
    if (!g_linkStatus.view) return;
    g_linkStatus.view = nullptr;
    g_linkStatus.target.clear();
    SendStatus(m_core->FrameHandle(), CStatusLine::kRestore);
}

void CQorHtmlView::OnMouseMove(wxMouseEvent& event) {
    const QorPoint p = ToDocument(event.GetPosition());
    bool overLink = false;
    std::string target;
    ImageId image = 0;
    QorPoint inImage;
    {
        std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
        m_input->hits.Run(m_core->ElementPool(), p);
        if (const CLayoutElement* link = m_input->hits.LastLink()) {
            overLink = true;
            target = link->m_props.LinkTarget();
        } else if (const CLayoutElement* e = m_input->hits.LastImage()) {
            // The picture's id and the point relative to its element; the image list is asked
            // once the lock is let go, since it talks to the status line.
            image = static_cast<ImageId>(e->m_props.Id());
            inImage = QorPoint{p.x - e->m_rect.left, p.y - e->m_rect.top};
        }
    }
    std::string imageText;
    if (overLink) {
        SetCursor(LinkCursor());
        ShowLinkTarget(target);
    } else if (image && m_core->Images().StatusTextAt(image, inImage.x, inImage.y, &imageText)) {
        // Another picture, or another area of this one: the text shown so far gives way, and
        // the image list saves the status line and shows its own.
        if (g_linkStatus.view && (g_linkStatus.view != this || g_linkStatus.target != imageText))
            RestoreStatusText();
        bool shown = g_linkStatus.view != nullptr;
        const bool wasShown = shown;
        std::string text;
        const ImgCursor cursor =
            m_core->Images().OnMouseMoveAt(image, inImage.x, inImage.y, &shown, &text);
        if (shown && !wasShown) {
            g_linkStatus.view = this;
            g_linkStatus.target = text;
        }
        SetCursor(CursorOf(cursor));
    } else {
        SetCursor(ArrowCursor());
        RestoreStatusText();
    }
    event.Skip();
}

void CQorHtmlView::OnMouseLeave(wxMouseEvent& event) {
    // The pointer went to another window, which never hands the status line back.
    RestoreStatusText();
    event.Skip();
}

// --- Buttons and links ----------------------------------------------------------------------

void CQorHtmlView::OnLButtonDown(wxMouseEvent& event) {
    m_input->pressPoint = ToDocument(event.GetPosition());
    SetFocus();
    event.Skip();
}

void CQorHtmlView::OnLButtonDblClk(wxMouseEvent& event) {
    event.Skip();
}

void CQorHtmlView::OnLButtonUp(wxMouseEvent& event) {
    event.Skip();
    const QorPoint p = ToDocument(event.GetPosition());
    // What the hits ask for is copied while the lock is held: following the first may start a
    // new document whose parser refills these elements at once. A picture is named by its id,
    // which the image list no longer knows once a navigation has emptied it.
    struct Action {
        ImageId image = 0;
        QorPoint inImage;
        std::string target;
    };
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
        if (m_input->hits.Run(m_core->ElementPool(), p) == 0) return;
        for (POSITION n : m_input->hits.Hits()) {
            const CLayoutElement* e = CElementPool::ElementAt(n);
            if (!e) continue;
            if (e->m_props.IsImage())
                actions.push_back({static_cast<ImageId>(e->m_props.Id()),
                                   QorPoint{p.x - e->m_rect.left, p.y - e->m_rect.top},
                                   {}});
            if (CHitTest::IsFollowableLink(*e)) actions.push_back({0, {}, e->m_props.LinkTarget()});
        }
    }
    if (!(p == m_input->pressPoint)) {
        Refresh(true);
        Update();
    }
    const unsigned keys = event.ControlDown() ? kImgKeyControl : 0;
    for (const Action& a : actions) {
        if (a.image)
            m_core->Images().OnClickAt(a.image, keys, a.inImage.x, a.inImage.y,
                                       m_input->imageActions);
        else
            FollowLink(a.target);
    }
    SetCursor(ArrowCursor());
}

// --- The image pop-up menu ------------------------------------------------------------------

namespace {

// The menu of the four image commands, in the program's texts.
std::unique_ptr<wxMenu> MakeImageMenu() {
    auto menu = std::make_unique<wxMenu>();
    const std::pair<int, unsigned> items[] = {{CQorHtmlView::kCmdImagePalette, 61212},
                                              {CQorHtmlView::kCmdImageCopy, 61213},
                                              {CQorHtmlView::kCmdImageSave, 61214},
                                              {CQorHtmlView::kCmdImageReload, 61226}};
    for (const auto& [command, text] : items)
        menu->Append(command, platform::ToWx(platform::LoadResString(text)));
    return menu;
}

// The "Windows Bitmap( *.bmp)|*.bmp|Alle Dateien (*.*)|*.*||" filter as the toolkit takes it.
wxString FileDialogFilter(std::string filter) {
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    return platform::ToWx(filter);
}

}  // namespace

void CQorHtmlView::SetPopupImage(ImageId id) {
    m_input->popupImage = id;
}

ImageId CQorHtmlView::GetPopupImage() const {
    return m_input->popupImage;
}

void CQorHtmlView::SetSavePathPrompt(SavePathPrompt prompt) {
    m_input->savePathPrompt = std::move(prompt);
}

void CQorHtmlView::OnRButtonUp(wxMouseEvent& event) {
    const QorPoint p = ToDocument(event.GetPosition());
    std::vector<ImageId> images;
    int hits = 0;
    {
        std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
        hits = m_input->hits.Run(m_core->ElementPool(), p);
        for (POSITION n : m_input->hits.Hits()) {
            const CLayoutElement* e = CElementPool::ElementAt(n);
            if (e && e->m_props.IsImage()) images.push_back(static_cast<ImageId>(e->m_props.Id()));
        }
    }
    // Over the page itself the menu is the background picture's.
    if (hits == 0 && m_core->BackgroundImage()) images.push_back(kBackgroundImageId);
    for (ImageId id : images) {
        if (!m_core->Images().FindById(id)) continue;
        m_input->popupImage = id;
        std::unique_ptr<wxMenu> menu = MakeImageMenu();
        PopupMenu(menu.get(), event.GetPosition());
    }
    event.Skip();
}

void CQorHtmlView::OnImageMenu(wxCommandEvent& event) {
    OnImageCommand(event.GetId());
}

void CQorHtmlView::OnImageCommand(int command) {
    const ImageId id = m_input->popupImage;
    CImgListEl* record = id ? m_core->Images().FindById(id) : nullptr;
    if (!record) return;
    // Every command but the reload forgets the pop-up image.
    if (command != kCmdImageReload) m_input->popupImage = 0;
    const DibPtr dib = m_core->Images().ImageOf(id);
    const bool hasBitmap = dib && dib->IsValid();
    switch (command) {
        case kCmdImagePalette:
            // The screen shows every colour: a palette is made only for palette screens, and
            // there is no program palette to realise.
            if (hasBitmap) dib->MakePalette(0);
            break;
        case kCmdImageCopy:
            if (hasBitmap && wxTheClipboard->Open()) {
                // A device bitmap, as a screen holds it: drawn opaque by the view's own painter.
                wxBitmap bitmap(dib->Width(), dib->Height(), 24);
                {
                    wxMemoryDC dc(bitmap);
                    platform::WxPainter painter(dc, m_fonts);
                    painter.StretchImage(MakeDibImage(dib, false),
                                         QorRect{0, 0, dib->Width(), dib->Height()});
                }
                wxTheClipboard->Clear();
                wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
                wxTheClipboard->Close();
            }
            break;
        case kCmdImageSave: {
            if (!hasBitmap) break;
            CUrl* base = platform::TagCheck(m_doc) ? m_doc->GetUrlObject() : nullptr;
            const std::string path = CUrl(base, record->m_url).m_url;
            const std::size_t slash = path.rfind('/');
            const std::string proposed = slash == std::string::npos ? path : path.substr(slash + 1);
            std::string chosen;
            if (m_input->savePathPrompt) {
                chosen = m_input->savePathPrompt(proposed);
            } else {
                wxFileDialog dialog(this, wxEmptyString, wxEmptyString, platform::ToWx(proposed),
                                    FileDialogFilter(platform::LoadResString(61225)),
                                    wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
                if (dialog.ShowModal() == wxID_OK) {
                    chosen = platform::FromWx(dialog.GetPath());
                    // The default extension of the dialog: a name without one becomes ".bmp".
                    const std::size_t dot = chosen.rfind('.');
                    const std::size_t sep = chosen.rfind('/');
                    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
                        chosen += ".bmp";
                }
            }
            if (!chosen.empty()) dib->SaveBmp(chosen);
            break;
        }
        case kCmdImageReload: {
            // The cache and the URL table keep the bitmap; the record lets go of it and shows
            // the placeholder until the new data are decoded.
            if (CQorImgCache* cache = Services().imgCache) cache->Release(record->m_url);
            m_core->Images().DropImage(id);
            InvalidateAll();
            auto* loader = m_doc ? dynamic_cast<CQorDocLoader*>(m_doc->GetLoader()) : nullptr;
            if (loader) loader->StartLoadForView(record->m_url, static_cast<int>(id), this);
            break;
        }
        default:
            break;
    }
}

IDocument* CQorHtmlView::MainDocument() const {
    IFrameSink* frame = Services().frame;
    IDocument* main = frame ? frame->GetMainDocument() : nullptr;
    if (platform::TagCheck(main)) return main;
    return platform::TagCheck(m_doc) ? m_doc : nullptr;
}

bool CQorHtmlView::JumpToAnchor(const std::string& name) {
    int left = 0, top = 0;
    if (!FindAnchor(name, &left, &top)) return false;
    const int y = std::max(0, top - kAnchorTopMargin);
    if (m_doc) m_doc->SetScroll(0, y);
    ScrollTo(0, y);
    Refresh(true);
    Update();
    return true;
}

void CQorHtmlView::FollowLink(const std::string& target) {
    if (target.empty()) return;
    if (target[0] == '#') {
        const std::string name = target.substr(1);
        if (!JumpToAnchor(name) || !platform::TagCheck(m_doc)) return;
        IFrameSink* frame = Services().frame;
        CHistoryList* history = Services().history;
        if (history && frame && frame->GetMainDocument() == m_doc) {
            // The document's own fragment, if it has one, gives way to the new one.
            const std::string url = m_doc->GetUrlObject()->GetUrlWithoutFragment() + target;
            history->AddHistory(url, m_doc->GetTitle(), &m_doc->Scroll());
        }
        return;
    }
    // No load leaves a timed refresh of this page behind: a mail link does not reset the page,
    // and the refresh would otherwise fire again and again. (A jump within the page above keeps
    // the page, and so its refresh.)
    m_core->SetRefresh(0, std::string());
    IDocument* main = MainDocument();
    if (!main) return;
    // A link of a frame's page is relative to that page, not to the main document.
    std::string url = target;
    if (platform::TagCheck(m_doc) && m_doc != main) url = CUrl(m_doc->GetUrlObject(), target).m_url;
    main->LoadURL(url);
}

// --- Named anchors and scrolling ------------------------------------------------------------

bool CQorHtmlView::FindAnchor(const std::string& name, int* left, int* top) {
    if (!m_input) return false;
    const POSITION node = m_core->Anchors().FindAnchor(name);
    if (!node) return false;
    // The anchor counts only while its element is one of the laid-out ones of this document.
    std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
    const CElementPool& pool = m_core->ElementPool();
    const CQorPtrList* list = pool.List();
    if (!list) return false;
    const int laidOut = pool.LaidOutCount();
    int index = 0;
    for (POSITION n = list->GetHeadPosition(); n && index < laidOut; n = n->next, ++index) {
        if (n != node) continue;
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) return false;
        if (left) *left = e->m_rect.left;
        if (top) *top = e->m_rect.top;
        return true;
    }
    return false;
}

void CQorHtmlView::ScrollTo(int x, int y) {
    // The scroll helper reads -1 as "leave this coordinate alone"; the document's top-left corner
    // is as far as the view goes.
    Scroll(std::max(0, x), std::max(0, y));
}

void CQorHtmlView::StoreScrollPosition(bool vertical) {
    // A centred or stretched background stays put while the text moves over it.
    const int mode = m_core->BackgroundMode();
    if (vertical && (mode == 1 || mode == 2)) Refresh(true);
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    if (m_doc) m_doc->SetScroll(x, y);
}

bool CQorHtmlView::HiddenKeyStep(bool armed, int keyCode, bool control, bool shift, bool* show) {
    *show = false;
    if (keyCode == WXK_SHIFT || keyCode == WXK_CONTROL || keyCode == WXK_ALT ||
        keyCode == WXK_RAW_CONTROL)
        return armed;
    if (keyCode == 'Q' && control && shift) return true;
    if (armed && keyCode == 'F') *show = true;
    return false;
}

bool CQorHtmlView::HiddenModeArmed() const {
    return m_input->hiddenMode;
}

void CQorHtmlView::OnKeyDown(wxKeyEvent& event) {
    event.Skip();
    bool show = false;
    const bool wasArmed = m_input->hiddenMode;
    m_input->hiddenMode =
        HiddenKeyStep(wasArmed, event.GetKeyCode(), event.ControlDown(), event.ShiftDown(), &show);
    if (show) {
        // The banner runs a loop of its own: it starts after this handler has returned, so
        // that nothing that loop does can pull the view out from under it.
        wxTheApp->CallAfter([] { ShowFadeWindow(); });
        return;
    }
    if (m_input->hiddenMode && !wasArmed) return;
    const KeyAction action = ActionOfKey(event.GetKeyCode(), event.ControlDown());
    if (action == KeyAction::None) return;
    if (action == KeyAction::Larger || action == KeyAction::Smaller) {
        // The text size is the frame's command: it rescales the global styles for every view.
        if (wxWindow* top = wxGetTopLevelParent(this)) {
            wxCommandEvent command(wxEVT_MENU,
                                   action == KeyAction::Larger ? kCmdTextLarger : kCmdTextSmaller);
            command.SetEventObject(this);
            top->GetEventHandler()->ProcessEvent(command);
        }
        return;
    }
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    const wxSize client = GetClientSize();
    const wxSize total = GetVirtualSize();
    const int maxX = std::max(0, total.x - client.x);
    const int maxY = std::max(0, total.y - client.y);
    const int line = std::max(1, client.y / kLinesPerPage);
    bool vertical = true;
    switch (action) {
        case KeyAction::PageUp:
            y -= client.y;
            break;
        case KeyAction::PageDown:
            y += client.y;
            break;
        case KeyAction::Top:
            y = 0;
            break;
        case KeyAction::Bottom:
            y = maxY;
            break;
        case KeyAction::LineUp:
            y -= line;
            break;
        case KeyAction::LineDown:
            y += line;
            break;
        case KeyAction::LeftEnd:
            x = 0;
            vertical = false;
            break;
        case KeyAction::RightEnd:
            x = maxX;
            vertical = false;
            break;
        case KeyAction::PageLeft:
            x -= client.x;
            vertical = false;
            break;
        case KeyAction::PageRight:
            x += client.x;
            vertical = false;
            break;
        default:
            return;
    }
    Scroll(std::clamp(x, 0, maxX), std::clamp(y, 0, maxY));
    StoreScrollPosition(vertical);
}

// --- The view timer -------------------------------------------------------------------------

void CQorHtmlView::OnTimer() {
    // Timer 4 drives blinking text and the timed refresh; every second tick disarms the
    // hidden key sequence.
    BlinkTick();
    if (m_core && m_core->BlinkCount() % 2 == 0) m_input->hiddenMode = false;
    OnViewTimerTick();
}

void CQorHtmlView::OnViewTimerTick() {
    OnViewTimerTick(CMetaRefresh::TickCount());
}

void CQorHtmlView::OnViewTimerTick(long long now) {
    if (!m_core || m_core->IsClosed()) return;
    // The timed refresh of a META tag.
    if (!UseMetaTag() || !CMetaRefresh::IsDue(m_core->RefreshDeadline(), now)) return;
    const std::string target = m_core->RefreshUrl();
    // Cleared before anything loads: a target the load does not reset the page for (mail) must
    // not come back every second.
    m_core->SetRefresh(0, std::string());
    IDocument* main = MainDocument();
    if (!main || target.empty()) return;
    // In a frame the refresh is relative to the frame's page.
    CUrl* base = platform::TagCheck(m_doc) ? m_doc->GetUrlObject() : main->GetUrlObject();
    const std::string url = CUrl(base, target).m_url;
    if (!CMetaRefresh::MayFollow(base ? base->m_url : std::string(), url, true)) return;
    main->LoadURL(url);
}

// --- Find -----------------------------------------------------------------------------------

void CQorHtmlView::OnEditFind() {
    if (m_input->findDialog) return;
    m_input->findData.SetFlags(m_input->findData.GetFlags() | wxFR_DOWN);
    m_input->findData.SetFindString(platform::ToWx(m_input->findText));
    m_input->findDialog =
        new wxFindReplaceDialog(this, &m_input->findData, platform::ToWx(kFindTitle), 0);
    m_input->findDialog->Show();
}

wxFindReplaceDialog* CQorHtmlView::GetFindDialog() const {
    return m_input ? m_input->findDialog : nullptr;
}

void CQorHtmlView::SetFindText(const std::string& text) {
    m_input->findText = text;
}

const std::string& CQorHtmlView::GetFindText() const {
    return m_input->findText;
}

void CQorHtmlView::SetWrapPrompt(WrapPrompt prompt) {
    m_input->wrapPrompt = std::move(prompt);
}

void CQorHtmlView::OnFindReplace(wxFindDialogEvent& event) {
    wxFindReplaceDialog* dialog = m_input->findDialog;
    if (!dialog) return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        m_input->findDialog = nullptr;
        m_input->searchNode = nullptr;
        dialog->Destroy();
        return;
    }
    if (type != wxEVT_FIND && type != wxEVT_FIND_NEXT) return;
    const int flags = event.GetFlags();
    m_input->findText = platform::FromWx(event.GetFindString());
    FindText((flags & wxFR_DOWN) != 0, (flags & wxFR_MATCHCASE) != 0,
             (flags & wxFR_WHOLEWORD) != 0);
}

int CQorHtmlView::FindText(bool down, bool matchCase, bool wholeWord) {
    int x = 0, top = 0;
    GetViewStart(&x, &top);
    CFindText::WrapPrompt prompt = m_input->wrapPrompt;
    if (!prompt) {
        wxWindow* owner = m_input->findDialog ? static_cast<wxWindow*>(m_input->findDialog)
                                              : static_cast<wxWindow*>(this);
        prompt = [owner](const std::string& question) {
            return wxMessageBox(platform::ToWx(question), platform::ToWx(kFindTitle),
                                wxYES_NO | wxICON_QUESTION, owner) == wxYES;
        };
    }
    CFindText::Options options;
    options.down = down;
    options.matchCase = matchCase;
    options.wholeWord = wholeWord;
    QorRect found;
    const int result =
        CFindText::Find(m_core->ElementPool(), &m_core->GeometryMutex(), m_input->searchNode,
                        m_input->findText, options, top, prompt, &found);
    if (result == 1) {
        ScrollTo(0, found.top);
        StoreScrollPosition(true);
        Refresh(true);
        Update();
    }
    return result;
}

// --- Copy -----------------------------------------------------------------------------------

std::string CQorHtmlView::GetLaidOutText() {
    std::lock_guard<std::mutex> lock(m_core->GeometryMutex());
    return CFindText::LaidOutText(m_core->ElementPool());
}

bool CQorHtmlView::CopyLaidOutText() {
    const std::string text = GetLaidOutText();
    if (!wxTheClipboard->Open()) return false;
    wxTheClipboard->SetData(new wxTextDataObject(platform::ToWx(text)));
    wxTheClipboard->Close();
    return true;
}
