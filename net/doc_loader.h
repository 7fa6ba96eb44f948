// CQorDocLoader: fetches one URL at a time (file:, or http directly or through a proxy, ftp and
// gopher through their proxies) with an HTTP/1.0 request, feeds a document's text to its view's
// parser while it arrives, and hands the whole body to the main frame with a sent
// WM_QOR_GOTSOCKDATA. Every loader is entered in a program-wide pool so that loaders whose owners
// have gone are destroyed later by the frame's timer.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/url.h"
#include "net/doc_interfaces.h"
#include "base/receive_buffer.h"
#include "platform/async_socket.h"
#include "platform/live_registry.h"
#include "platform/message_bus.h"

// What a loader delivers: valid only while WM_QOR_GOTSOCKDATA is handled. The receiver copies
// what it keeps, or keeps a reference to the buffer.
struct CLoadResult {
    const char* data = nullptr;
    long length = 0;
    std::string url;
    std::string header;
    std::string contentType;
    IDocView* view = nullptr;
    IDocument* document = nullptr;
    ReceiveBufferPtr buffer;  // holds data alive for a receiver that keeps it
    // The answer to a request typed by hand (raw mode): it belongs to no URL the loader knows,
    // so no cache keeps it.
    bool typedRequest = false;
};

// The services of the program that the loader reaches without linking them (the GUI, the
// document, the history and the viewer table live in layers above). Each hook may be empty; the
// application installs them at start-up.
struct CLoaderHooks {
    // Forgets the document's data (length 0) before a new load shows into it.
    std::function<void(IDocument*)> clearDocumentData;
    // The history list (AddHistory with title and scroll 0,0; RemoveHistory).
    std::function<void(const std::string& url, const std::string& title)> addHistory;
    std::function<void(const std::string& url)> removeHistory;
    // The viewer table's FindType: cleans the type in place (blanks and CRs out), true when an
    // external viewer takes it.
    std::function<bool(std::string& type)> findViewerType;
    // The stop-icon message box owned by the main frame.
    std::function<void(const std::string& text)> messageBox;
    // MessageBeep(0).
    std::function<void()> beep;
    // The authentication store: the Authorization line for a URL ("" for none), and whether a
    // 401 response is to be retried. The 401's hook gets the URL of the request it answers and
    // whether that request carried an Authorization line.
    std::function<std::string(const std::string& url)> composeAuthHeader;
    std::function<bool(const std::string& url, const std::string& header, bool sentCredentials)>
        shouldRetryWithAuth;
    // The document's LoadDocumentArchive on a local file: true when the file was taken as a
    // document archive (shown, or refused as damaged), so that it is not read as a page.
    std::function<bool(IDocument* doc, const std::string& path)> loadDocumentArchive;
};
CLoaderHooks& LoaderHooks();

class CQorDocLoader : public platform::AsyncSocket, public platform::QorTagged, public IDocLoader {
public:
    // The loader flags.
    enum : unsigned {
        kHeaderDone = 0x04,
        kLengthSet = 0x08,
        kDelivered = 0x10,
        kConnecting = 0x20,
        kPeerClosed = 0x40,
    };
    // The request goes out in pieces of this size.
    static constexpr std::size_t kPieceSize = 4096;
    // One socket read takes at most this much: reads of the request's piece size make a large
    // body cost four times what a plain download does.
    static constexpr std::size_t kReadSize = 65536;
    static constexpr std::size_t kGrowStep = 32727;
    // More than this many bytes in one load are not taken: the load ends with what it has.
    static constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;
    // A Content-Length sizes the buffer at most this far beyond what has arrived; the rest grows
    // as data come.
    static constexpr std::size_t kMaxPresizeStep = std::size_t{16} << 20;
    // Redirections followed in a row.
    static constexpr int kMaxRedirects = 10;

    CQorDocLoader();
    ~CQorDocLoader() override;

    // IDocLoader (the interface returns nothing; the statuses are those of the calls below).
    void StartDocumentLoad(const std::string& url, IDocument* doc, IDocView* view) override;
    void StartLoad(const std::string& url, int requestId) override { BeginLoad(url, requestId); }
    void StopLoad() override;
    void AbandonLoad() override;
    bool IsBusy() const override;

    // StartLoad with its result: 1 when the load was started or its data delivered at once.
    int BeginLoad(const std::string& url, int requestId);
    int StartLoadForView(const std::string& url, int requestId, IDocView* view);
    // A form submission on the document's loader; doc is the view's document. shownBody, when
    // not empty, stands for the body in the copy of the request kept for display (a form's
    // passwords are masked in it).
    int StartPost(const std::string& url, const std::string& contentType, const char* body,
                  std::size_t bodyLength, IDocView* view, IDocument* doc,
                  const std::string& shownBody = std::string());
    // Replaces the request by the text and sends it (raw-request dialog). Without a connection
    // nothing is kept or sent; the failed send is reported once ("... | Send").
    void SendRaw(const std::string& text);
    // In raw mode a connection sends only what SendRaw gives it: what an earlier request left
    // unsent is dropped when raw mode comes on.
    void SetRawMode(bool on) {
        m_rawMode = on;
        if (on) m_sent = m_sendBuffer.size();
    }

    // Ends the load at once and makes the loader idle (the socket base's Close is not virtual;
    // callers use this one).
    void Close();
    bool IsConnecting() const { return (m_flags & kConnecting) != 0; }
    // When the server has closed the connection: ends the load, 1. Else 0.
    int CheckPeerClosed();

    // The frame forwards WM_QOR_SOCKET_SEND here: sends the next piece when the message still
    // belongs to a live loader's current load.
    static void OnSocketSendMessage(platform::WParam wParam, platform::LParam lParam);

    // For the frame, the tests and the raw-request dialog.
    int GetRequestId() const { return m_requestId; }
    const std::string& GetUrl() const { return m_url->m_url; }
    const std::string& GetContentType() const { return m_contentType; }
    const std::string& GetResponseHeader() const { return m_header; }
    int GetContentKind() const { return m_contentKind; }
    unsigned GetFlags() const { return m_flags; }
    std::size_t GetHeld() const { return m_held; }
    long GetExpected() const { return m_expected; }
    bool IsCounted() const { return m_counted; }
    bool IsPooled() const { return m_pooled; }
    IDocView* GetView() const { return m_view; }
    IDocument* GetDocument() const { return m_document; }
    const std::string& GetStatusText() const { return m_statusText; }
    ReceiveBufferPtr GetBuffer() const { return m_buffer; }

protected:
    void OnConnect(int error) override;
    void OnSend(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

private:
    friend class CLoaderPoolAccess;

    void FinishLoad();
    void DeliverResult();
    // Ends a running load without delivering it (a new start, the destructor).
    void AbortLoad();
    int LoadFile(const std::string& url, int requestId);
    void ParseResponseHeader();
    // Room for want more bytes behind held; false when the load may not grow further.
    bool MakeRoom(std::size_t want);
    void ProcessArrived(std::size_t before);
    void HandleRedirect(const std::string& location);
    void ReplaceByImagePage();
    // The parser's parsing flag is cleared: a total of 0 ends its parse.
    void AbortParse();
    IParserFeed* Feed() const;
    void SendStatus(const std::string& text);  // code 1, synchronously
    void PostBlankAndEmptyGauge();
    // Shows the socket error line of an error that ends the load and keeps it as the notice
    // shown after the delivery.
    void ReportEndError(int error, const char* place, int location);
    // At the server's close: an answer that is not complete ends with an error line.
    void NoteEarlyEnd();

    std::unique_ptr<CUrl> m_url;
    int m_requestId = 0;
    IDocView* m_view = nullptr;
    IDocument* m_document = nullptr;
    ReceiveBufferPtr m_buffer;
    std::size_t m_held = 0;
    long m_expected = 0;  // the expected body length once the header is parsed
    bool m_rawMode = false;
    std::string m_header;
    std::string m_postContentType;
    std::string m_postBody;
    std::string m_postBodyShown;  // empty: the body itself may be shown
    std::string m_sendBuffer;
    std::size_t m_sent = 0;
    std::string m_authLine;
    std::string m_progressFormat;
    std::string m_contentType;
    std::string m_statusText;
    unsigned m_flags = 0;
    int m_contentKind = 0;
    bool m_retry = false;
    bool m_retryAsPost = false;

    bool m_counted = false;  // this loader raised the active loader count
    bool m_pooled = false;
    std::uint64_t m_loadSerial = 0;  // identifies the current load in posted send messages
    std::uint64_t m_starts = 0;      // counts the starts that asked for an Authorization line
    int m_redirects = 0;             // redirections followed in a row
    std::string m_redirectTarget;    // the URL a redirection asked for
    std::string m_authRetryTarget;   // the URL a 401 asked to repeat with credentials
    bool m_isAuthRetry = false;      // this load repeats a request a 401 refused
    bool m_streamStarted = false;    // the parser was restarted on this load's text
    bool m_inDestructor = false;
    std::string m_notice;  // a refusal shown instead of the progress text
};

// The pool entry of one loader.
struct CLoaderPoolEntry {
    CQorDocLoader* loader = nullptr;
    int busy = 0;
    ReceiveBufferPtr buffer;  // the loader's buffer when it went idle
    std::time_t idleTime = 0;
};
constexpr int kLoaderPoolSize = 60;

// Connection attempts started and not yet closed.
int GetActiveLoaderCount();
// The loader's pool entry becomes idle (now, or at the given time).
void MarkLoaderIdle(CQorDocLoader* loader);
void MarkLoaderIdle(CQorDocLoader* loader, std::time_t now);
// The owner is done with the loader: a pooled one goes to the pool, whose sweep destroys it a
// second later at the earliest (a load still running ends then); one the pool had no room for
// has no other owner and goes now.
void HandOverLoader(CQorDocLoader* loader);
// Destroys every idle loader that went idle in an earlier second than t; t == -1 destroys every
// pooled loader, busy or idle (at exit, once the documents are gone).
void SweepLoaderPool(std::time_t t);
int GetLoaderPoolCount();
const CLoaderPoolEntry* GetLoaderPoolEntry(int index);

// The string resource in the status line (code 1, sent to the main frame).
void ShowStatusString(unsigned stringId);
// "<location> : <error text> | <place>\n".
std::string SocketErrorLine(const std::string& errorText, const std::string& place, int location);
// That line in the status line, and a beep.
void LogSocketError(const std::string& errorText, const std::string& place, int location);
// Fills a format of the resources with text in place of its conversions, in order: "%s" takes
// the next text, "%d" and "%ld" the next number, "%%" is a percent sign. A resource bundle may
// hold any text, so the format is never handed to printf.
std::string FillFormat(const std::string& format, const std::vector<std::string>& texts,
                       const std::vector<long long>& numbers);
// The Windows Sockets error text of a number ("[10061] Connection refused").
std::string SocketErrorText(int error);
// The last request composed for a document (request id 0), credentials masked.
const std::string& GetLastDocumentRequest();
