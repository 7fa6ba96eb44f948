// CFrameHub: what the main frame does with the data of a finished load (WM_QOR_GOTSOCKDATA):
// a document's text goes into the document (and the document cache), binary data are offered
// for saving, a type that an external viewer claims goes to that viewer. Free of the GUI: the
// frame injects the save dialog, the viewer table, the cache and its active view.
#pragma once
#include <ctime>
#include <functional>
#include <string>

#include "net/doc_interfaces.h"
#include "platform/message_bus.h"
#include "ui/history_list.h"

class CImgDecodeJob;
class CQorHtmlDoc;
class CViewerTable;
struct CLoadResult;

// The document cache as the hub stores into it (the cache implements it when it is built).
class IDocCacheStore {
public:
    virtual ~IDocCacheStore() = default;
    virtual void Add(const std::string& url, const ScrollPos& scroll, const std::string& title,
                     const std::string& header, const char* data, long length) = 0;
};

struct CFrameHubHooks {
    // The save-file dialog (default extension "bin", filter "*.*", overwrite prompt) with the
    // proposed file name: the chosen path, or empty when cancelled.
    std::function<std::string(const std::string& fileName)> saveAs;
    CViewerTable* viewers = nullptr;     // null: no viewer claims anything
    IDocCacheStore* docCache = nullptr;  // null until the document cache exists
    // The frame's active view (may give null).
    std::function<IDocView*()> activeView;
    // Shows the view again from its document; empty: IDocView::Redisplay.
    std::function<void(IDocView*)> redisplay;
    // The frame itself, for its main document, AllImgs and LoadNextImage.
    IFrameSink* frame = nullptr;
    // Shows a text in the status line (a decoder's failure); empty: WM_QOR_DRAWSTATUSLINE code
    // 1 to the frame.
    std::function<void(const std::string&)> statusText;
};

class CFrameHub {
public:
    // What the last call did with its data (for the frame's tests and its log).
    enum class Outcome { None, Viewer, Saved, SaveCancelled, Text, Image, Dropped };

    explicit CFrameHub(CFrameHubHooks hooks) : m_hooks(std::move(hooks)) {}

    // WM_QOR_GOTSOCKDATA: wParam is the request id, lParam the CLoadResult (valid only during
    // the call). Always returns 0.
    platform::LResult OnGotSockData(platform::WParam requestId, const CLoadResult* result);
    // WM_QOR_IMGCONVERTED: a decode thread's completion (sent; the job is valid only during
    // the call). A failure's text goes to the status line; the picture goes to the view that
    // holds the record; then the next queued image starts. Always returns 0.
    platform::LResult OnImgConverted(CImgDecodeJob* job);
    // WM_QOR_SOCKET_SEND: the next piece of a loader's request.
    static void OnSocketSend(platform::WParam wParam, platform::LParam lParam);
    // The frame's timer: the main document's loader notices a closed connection, and idle
    // loaders are swept.
    static void OnTimerTick(CQorHtmlDoc* mainDocument, std::time_t now);

    // Connects the loader to the program's services: the document's data, the history, the
    // viewer table (may be null), the stop-icon message box and the beep. ClearLoaderHooks before
    // any of them goes.
    static void InstallLoaderHooks(CViewerTable* viewers,
                                   std::function<void(const std::string&)> messageBox,
                                   std::function<void()> beep);
    static void ClearLoaderHooks();

    Outcome LastOutcome() const { return m_last; }
    CFrameHubHooks& Hooks() { return m_hooks; }

private:
    void OnDocumentData(const CLoadResult& result);
    void OnImageData(int requestId, const CLoadResult& result);
    void ShowStatusText(const std::string& text);
    void SaveBinary(const CLoadResult& result);
    IDocView* ActiveView() const;

    CFrameHubHooks m_hooks;
    Outcome m_last = Outcome::None;
};
