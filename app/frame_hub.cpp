// The main frame's handling of delivered data and decoded images, kept apart from the window so
// that it is tested without a display.
#include "app/frame_hub.h"

#include <cstring>

#include "app/html_doc.h"
#include "base/app_services.h"
#include "base/registered_messages.h"
#include "base/url.h"
#include "image/img_decode_job.h"
#include "net/auth_manager.h"
#include "net/content_kind.h"
#include "net/doc_loader.h"
#include "platform/resource_store.h"
#include "ui/viewer_table.h"
#include "view/html_view_core.h"
#include "view/img_list.h"

namespace {

// The text behind the last '/' of the path, or the whole path.
std::string LastSegment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A loader delivers to the documents the program gave it, so a live one is a CQorHtmlDoc.
CQorHtmlDoc* LiveDocument(IDocument* doc) {
    return platform::TagCheck(doc) ? static_cast<CQorHtmlDoc*>(doc) : nullptr;
}

}  // namespace

platform::LResult CFrameHub::OnGotSockData(platform::WParam requestId, const CLoadResult* result) {
    m_last = Outcome::Dropped;
    if (!result) return 0;
    if (requestId == 0) {
        OnDocumentData(*result);
    } else if (requestId != 2) {
        // Id 2 is never anything; all other ids are images.
        OnImageData(static_cast<int>(requestId), *result);
    }
    return 0;
}

void CFrameHub::OnImageData(int requestId, const CLoadResult& r) {
    IDocView* view = r.view ? r.view : ActiveView();
    if (!view) return;
    ReceiveBufferPtr data = r.buffer;
    const long length = r.length > 0 ? r.length : 0;
    if (!data || static_cast<long>(data->Size()) < length) {
        // A result without its buffer: the record keeps a copy of its own.
        auto copy = std::make_shared<CReceiveBuffer>(static_cast<std::size_t>(length));
        if (length > 0) std::memcpy(copy->MutableData(), r.data, static_cast<std::size_t>(length));
        copy->SetSizeUnpublished(static_cast<std::size_t>(length));
        data = std::move(copy);
    }
    view->OnImageData(requestId, r.url, length, std::move(data));
    m_last = Outcome::Image;
}

void CFrameHub::ShowStatusText(const std::string& text) {
    if (m_hooks.statusText) {
        m_hooks.statusText(text);
        return;
    }
    const platform::TargetHandle frame = m_hooks.frame ? m_hooks.frame->FrameHandle() : 0;
    if (frame)
        platform::MessageBus::Instance().Send(frame, WM_QOR_DRAWSTATUSLINE, 1,
                                              reinterpret_cast<platform::LParam>(text.c_str()));
}

platform::LResult CFrameHub::OnImgConverted(CImgDecodeJob* job) {
    if (!platform::TagCheck(job)) return 0;
    // The record lives until its decoder has set the done event, which comes after this
    // message; a record whose destructor has begun fails its tag check and is left alone.
    auto* record = dynamic_cast<CImgListEl*>(job->m_record);
    if (!platform::TagCheck(record) || !platform::TagCheck(record->m_list)) return 0;
    const int result = job->m_result;
    // The texts are shown as they stand; a code without a text leaves an empty line. A JPEG
    // failure's code is the JPEG library's own, not a text of ours: the library's message is
    // in the status line already and stays there.
    if (result != 0 && record->m_contentKind.load() != CONTENT_JPEG)
        ShowStatusText(platform::LoadResString(static_cast<unsigned>(result)));
    if (auto* core = dynamic_cast<CHtmlViewCore*>(record->m_list->Owner()))
        core->OnImageConverted(*record, result);
    else
        record->m_list->OnDecodeCompleted(*record, result);
    m_last = Outcome::Image;
    // An interim report of a decoder that waits for more data starts nothing.
    if (record->m_threadStarted.load()) return 0;
    if (m_hooks.frame && m_hooks.frame->GetAllImgs()) m_hooks.frame->LoadNextImage(ActiveView());
    return 0;
}

IDocView* CFrameHub::ActiveView() const {
    return m_hooks.activeView ? m_hooks.activeView() : nullptr;
}

void CFrameHub::OnDocumentData(const CLoadResult& r) {
    const std::size_t length = r.length > 0 ? static_cast<std::size_t>(r.length) : 0;
    if (m_hooks.viewers && !r.contentType.empty()) {
        std::string type = r.contentType;
        if (m_hooks.viewers->FindType(type)) {
            if (m_hooks.viewers->LaunchViewer(type, r.data, length)) {
                m_last = Outcome::Viewer;
                return;
            }
            // A viewer that could not be started must not swallow the data silently: they are
            // offered for saving instead.
            SaveBinary(r);
            return;
        }
    }
    if (IsBinaryData(r.data, length)) {
        SaveBinary(r);
        return;
    }
    CQorHtmlDoc* doc = LiveDocument(r.document);
    if (!doc) return;
    doc->SetHeader(r.header);
    doc->SetData(r.data, length);
    // A redirection; a URL that the page's BASE set is none.
    if (doc->GetUrl() != r.url && !doc->UrlFromBase()) doc->GetUrlObject()->m_url = r.url;
    m_last = Outcome::Text;
    if (m_hooks.docCache && !r.typedRequest)
        m_hooks.docCache->Add(r.url, doc->Scroll(), doc->GetTitle(), r.header, doc->GetData(),
                              doc->GetLength());
    if (m_hooks.frame && m_hooks.frame->GetAllImgs()) m_hooks.frame->LoadNextImage(ActiveView());
}

void CFrameHub::SaveBinary(const CLoadResult& r) {
    CQorHtmlDoc* doc = LiveDocument(r.document);
    if (!doc && m_hooks.frame) doc = LiveDocument(m_hooks.frame->GetMainDocument());
    if (!doc) return;
    const std::size_t length = r.length > 0 ? static_cast<std::size_t>(r.length) : 0;

    CUrl resolved(doc->GetUrlObject(), r.url);
    doc->SetHeader(r.header);
    doc->SetData(r.data, length);
    const std::string path = m_hooks.saveAs ? m_hooks.saveAs(LastSegment(resolved.GetPath())) : "";
    m_last = Outcome::SaveCancelled;
    if (!path.empty() && doc->OnSaveDocument(path)) m_last = Outcome::Saved;

    doc->ReleaseData();
    doc->SetScroll(0, 0);
    doc->GetUrlObject()->m_url = r.url;
    if (IDocView* view = ActiveView()) {
        if (IParserFeed* feed = view->GetParserFeed())
            feed->SetData(r.buffer ? r.buffer : std::make_shared<CReceiveBuffer>(0), 0, 0);
        if (m_hooks.redisplay)
            m_hooks.redisplay(view);
        else
            view->Redisplay();
    }
}

void CFrameHub::OnSocketSend(platform::WParam wParam, platform::LParam lParam) {
    CQorDocLoader::OnSocketSendMessage(wParam, lParam);
}

void CFrameHub::OnTimerTick(CQorHtmlDoc* mainDocument, std::time_t now) {
    if (platform::TagCheck(mainDocument)) {
        if (auto* loader = dynamic_cast<CQorDocLoader*>(mainDocument->GetLoader()))
            loader->CheckPeerClosed();
    }
    SweepLoaderPool(now);
}

void CFrameHub::InstallLoaderHooks(CViewerTable* viewers,
                                   std::function<void(const std::string&)> messageBox,
                                   std::function<void()> beep) {
    CLoaderHooks& h = LoaderHooks();
    h.clearDocumentData = [](IDocument* doc) {
        if (platform::TagCheck(doc)) doc->ReleaseData();
    };
    h.addHistory = [](const std::string& url, const std::string& title) {
        if (CHistoryList* history = Services().history) {
            const ScrollPos zero;
            history->AddHistory(url, title, &zero);
        }
    };
    h.removeHistory = [](const std::string& url) {
        if (CHistoryList* history = Services().history) history->RemoveHistory(url);
    };
    if (viewers)
        h.findViewerType = [viewers](std::string& type) { return viewers->FindType(type) != 0; };
    else
        h.findViewerType = nullptr;
    h.messageBox = std::move(messageBox);
    h.beep = std::move(beep);
    h.composeAuthHeader = [](const std::string& url) {
        CAuthManager* auth = Services().auth;
        return auth ? auth->ComposeAuthHeader(url) : std::string();
    };
    h.shouldRetryWithAuth = [](const std::string& url, const std::string& header, bool sent) {
        CAuthManager* auth = Services().auth;
        return auth && auth->ShouldRetryWithAuth(header, url, sent);
    };
    h.loadDocumentArchive = [](IDocument* doc, const std::string& path) {
        auto* html = platform::TagCheck(doc) ? dynamic_cast<CQorHtmlDoc*>(doc) : nullptr;
        return html && html->LoadDocumentArchive(path) != 0;
    };
}

void CFrameHub::ClearLoaderHooks() {
    LoaderHooks() = CLoaderHooks{};
}
