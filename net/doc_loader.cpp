// The document loader: starting a load (file, direct or proxied), the request and its send chain,
// the reception with header parsing, streaming to the parser and delivery, and the pool that
// outlives the loaders' owners.
#include "net/doc_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/app_services.h"
#include "base/debug_log.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "net/content_kind.h"
#include "net/http_request.h"
#include "net/http_response.h"
#include "platform/paths.h"
#include "platform/resource_store.h"

namespace {

constexpr unsigned kNotSupportedId = 20000;    // "wird nicht unterstützt!"
constexpr unsigned kNoContactId = 20001;       // "Konnte Kontakt ... nicht herstellen"
constexpr unsigned kConnectingId = 25000;      // "... wird hergestellt"
constexpr unsigned kConnectedId = 25001;       // "... ist hergestellt"
constexpr unsigned kUnknownTitleId = 61221;    // "Unbekannter Titel"
constexpr unsigned kProgressId = 61227;        // "%ld Bytes von %ld gelesen"
constexpr std::size_t kStatusBufferMax = 119;  // the program's 120-byte buffers
constexpr std::size_t kHostTextMax = 80;       // a host name shown in a status text
constexpr std::size_t kSniffThreshold = 50;    // sniff once more than this many bytes arrived
// One read notification takes what has arrived, up to this much: a fast peer then costs few
// rounds of the event loop (the sockets are serviced every 10 ms), and a notification still ends
// within a few milliseconds, so the window stays responsive during a large download.
constexpr std::size_t kBytesPerNotification = std::size_t{4} << 20;
// The error shown when the server ends the connection before its answer is complete: "Net
// dropped connection or reset".
constexpr int kEarlyEndError = 10052;

// The texts the resources may lack: the table of this build has no string 20000.
const char* const kNotSupportedFallback = "wird nicht unterst\xFCtzt!";
const char* const kProgressFallback = "%ld Bytes von %ld gelesen";
const char* const kRedirectRefused = "Umleitung nach '%s' wird nicht verfolgt";
const char* const kTooManyRedirects = "Zu viele Umleitungen, '%s' wird nicht geladen";

std::array<CLoaderPoolEntry, kLoaderPoolSize> g_pool;
int g_poolCount = 0;
int g_activeLoaders = 0;
std::uint64_t g_loadSerial = 0;
std::string g_lastDocumentRequest;
std::string g_loaderStatusText;

platform::TargetHandle FrameHandle() {
    IFrameSink* frame = Services().frame;
    return frame ? frame->FrameHandle() : 0;
}

void PostText(const std::string& text) {
    const platform::TargetHandle frame = FrameHandle();
    if (!frame) return;
    auto copy = std::make_shared<std::string>(text);
    const char* chars = copy->c_str();
    platform::MessageBus::Instance().Post(frame, WM_QOR_DRAWSTATUSLINE, 1,
                                          reinterpret_cast<platform::LParam>(chars), copy);
}

void PostGauge(long percent) {
    const platform::TargetHandle frame = FrameHandle();
    if (frame) platform::MessageBus::Instance().Post(frame, WM_QOR_DRAWSTATUSLINE, 7, percent);
}

void SendText(const std::string& text) {
    const platform::TargetHandle frame = FrameHandle();
    if (!frame) return;
    platform::MessageBus::Instance().Send(frame, WM_QOR_DRAWSTATUSLINE, 1,
                                          reinterpret_cast<platform::LParam>(text.c_str()));
}

std::string Cut(std::string text, std::size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

std::string ResString(unsigned id, const char* fallback) {
    std::string s = platform::LoadResString(id);
    return s.empty() && fallback ? std::string(fallback) : s;
}

std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

const ReceiveBufferPtr& EmptyBuffer() {
    static const ReceiveBufferPtr empty = std::make_shared<CReceiveBuffer>(0);
    return empty;
}

void RemovePoolEntry(int index) {
    for (int i = index; i + 1 < g_poolCount; ++i) g_pool[i] = std::move(g_pool[i + 1]);
    --g_poolCount;
    g_pool[g_poolCount] = CLoaderPoolEntry{};
}

}  // namespace

std::string FillFormat(const std::string& format, const std::vector<std::string>& texts,
                       const std::vector<long long>& numbers) {
    std::string out;
    std::size_t ti = 0;
    std::size_t ni = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == '%') {
            out += '%';
            ++i;
        } else if (c == 's') {
            if (ti < texts.size()) out += texts[ti++];
            ++i;
        } else if (c == 'd') {
            if (ni < numbers.size()) out += std::to_string(numbers[ni++]);
            ++i;
        } else if (c == 'l' && i + 2 < format.size() && format[i + 2] == 'd') {
            if (ni < numbers.size()) out += std::to_string(numbers[ni++]);
            i += 2;
        } else {
            out += '%';
        }
    }
    return out;
}

CLoaderHooks& LoaderHooks() {
    static CLoaderHooks hooks;
    return hooks;
}

// --- Module functions ----------------------------------------------------------------------------

int GetActiveLoaderCount() {
    return g_activeLoaders;
}

void MarkLoaderIdle(CQorDocLoader* loader) {
    MarkLoaderIdle(loader, std::time(nullptr));
}

void MarkLoaderIdle(CQorDocLoader* loader, std::time_t now) {
    for (int i = 0; i < g_poolCount; ++i) {
        if (g_pool[i].loader != loader) continue;
        g_pool[i].busy = 0;
        g_pool[i].buffer = platform::TagCheck(loader) ? loader->GetBuffer() : nullptr;
        g_pool[i].idleTime = now;
        return;
    }
}

void HandOverLoader(CQorDocLoader* loader) {
    if (!platform::TagCheck(loader)) return;
    if (loader->IsPooled())
        MarkLoaderIdle(loader);
    else
        delete loader;
}

void SweepLoaderPool(std::time_t t) {
    for (int i = 0; i < g_poolCount;) {
        const CLoaderPoolEntry& e = g_pool[i];
        if (t == -1 || (e.busy == 0 && t - e.idleTime > 0)) {
            CQorDocLoader* loader = e.loader;
            // The entry leaves first, so the destructor finds nothing to remove.
            RemovePoolEntry(i);
            if (platform::TagCheck(loader)) delete loader;
            continue;  // the next entry has moved into place i
        }
        ++i;
    }
}

int GetLoaderPoolCount() {
    return g_poolCount;
}

const CLoaderPoolEntry* GetLoaderPoolEntry(int index) {
    return index >= 0 && index < g_poolCount ? &g_pool[index] : nullptr;
}

void ShowStatusString(unsigned stringId) {
    g_loaderStatusText = platform::LoadResString(stringId);
    SendText(g_loaderStatusText);
}

std::string SocketErrorLine(const std::string& errorText, const std::string& place, int location) {
    return std::to_string(location) + " : " + errorText + " | " + Cut(place, 255) + "\n";
}

void LogSocketError(const std::string& errorText, const std::string& place, int location) {
    SendText(SocketErrorLine(errorText, place, location));
    if (LoaderHooks().beep) LoaderHooks().beep();
}

std::string SocketErrorText(int error) {
    const unsigned id = error == 0 ? 10000u : static_cast<unsigned>(error);
    std::string text = error >= 0 ? platform::LoadResString(id) : std::string();
    if (text.empty()) text = "[" + std::to_string(error) + "]";
    return text;
}

const std::string& GetLastDocumentRequest() {
    return g_lastDocumentRequest;
}

namespace {
// Requests whose data an image record follows while they arrive: not the document (0), the
// background picture (1, decoded only when complete), nothing (2), nor a raw request (4).
bool ReportsImageProgress(int requestId) {
    return requestId != 0 && requestId != 1 && requestId != 2 && requestId != 4;
}
}  // namespace

// --- The loader
// ------------------------------------------------------------------------------------

CQorDocLoader::CQorDocLoader() : m_url(std::make_unique<CUrl>(nullptr)) {
    m_progressFormat = ResString(kProgressId, kProgressFallback);
    if (g_poolCount < kLoaderPoolSize) {
        g_pool[g_poolCount++] = CLoaderPoolEntry{this, 1, nullptr, 0};
        m_pooled = true;
    } else {
        // Loaders are made per queued image; past the pool's size a loader still works, but only
        // its owner can destroy it.
        DebugLog("Loader pool full: loader not pooled\n");
    }
}

CQorDocLoader::~CQorDocLoader() {
    m_inDestructor = true;
    // Posted sends for this loader find nothing from here on.
    m_tag = 0;
    // At exit the frame and the views may be gone: the load is dropped, never delivered, and no
    // view is touched.
    if (AsyncSocket::IsOpen()) AsyncSocket::Close();
    if (m_counted) {
        m_counted = false;
        if (g_activeLoaders > 0) --g_activeLoaders;
    }
    for (int i = 0; i < g_poolCount; ++i) {
        if (g_pool[i].loader == this) {
            RemovePoolEntry(i);
            break;
        }
    }
}

bool CQorDocLoader::IsBusy() const {
    return AsyncSocket::IsOpen() || (m_flags & kConnecting) != 0;
}

IParserFeed* CQorDocLoader::Feed() const {
    return m_view ? m_view->GetParserFeed() : nullptr;
}

void CQorDocLoader::AbortParse() {
    if (IParserFeed* feed = Feed()) feed->SetData(m_buffer ? m_buffer : EmptyBuffer(), 0, 0);
}

void CQorDocLoader::SendStatus(const std::string& text) {
    m_statusText = text;
    SendText(m_statusText);
}

void CQorDocLoader::PostBlankAndEmptyGauge() {
    PostText(" ");
    PostGauge(0);
}

void CQorDocLoader::AbortLoad() {
    if (!IsBusy() && !m_retry) return;
    if (m_view && m_document && m_requestId == 0) AbortParse();
    m_retry = false;
    Close();
}

void CQorDocLoader::Close() {
    if (AsyncSocket::IsOpen()) AsyncSocket::Close();
    if (m_counted) {
        m_counted = false;
        if (g_activeLoaders > 0) --g_activeLoaders;
    }
    m_url->m_url.clear();
    m_requestId = 0;
    m_view = nullptr;
    m_document = nullptr;
    m_held = 0;
    m_expected = 0;
    m_flags = 0;
    m_rawMode = false;
    m_contentKind = 0;
    m_streamStarted = false;
    m_notice.clear();
    ++m_loadSerial;
    // The buffer is reused only when nobody else reads it: published bytes never change.
    if (m_buffer) {
        if (m_buffer.use_count() > 1)
            m_buffer.reset();
        else
            m_buffer->SetSizeUnpublished(0);
    }
}

int CQorDocLoader::CheckPeerClosed() {
    if (!(m_flags & kPeerClosed)) return 0;
    if (IsBusy() && !(m_flags & kDelivered)) NoteEarlyEnd();
    FinishLoad();
    return 1;
}

void CQorDocLoader::StartDocumentLoad(const std::string& url, IDocument* doc, IDocView* view) {
    // The earlier load ends before the new view and document are set, so that it cannot take
    // them with it.
    AbortLoad();
    m_view = view;
    m_document = doc;
    m_postBody.clear();
    m_postBodyShown.clear();
    if (doc && LoaderHooks().clearDocumentData) LoaderHooks().clearDocumentData(doc);
    if (view) view->Redisplay();
    BeginLoad(url, 0);
}

int CQorDocLoader::StartLoadForView(const std::string& url, int requestId, IDocView* view) {
    AbortLoad();
    m_view = view;
    m_postBody.clear();
    m_postBodyShown.clear();
    return BeginLoad(url, requestId);
}

int CQorDocLoader::StartPost(const std::string& url, const std::string& contentType,
                             const char* body, std::size_t bodyLength, IDocView* view,
                             IDocument* doc, const std::string& shownBody) {
    AbortLoad();
    m_view = view;
    m_document = platform::TagCheck(doc) ? doc : nullptr;
    IDocument* d = m_document;
    if (d && LoaderHooks().clearDocumentData) LoaderHooks().clearDocumentData(d);
    CUrl resolved(d ? d->GetUrlObject() : nullptr, url);
    if (d) {
        d->SetScroll(0, 0);
        d->SetHeader(std::string());
    }
    const std::string title = ResString(kUnknownTitleId, "Unbekannter Titel");
    if (LoaderHooks().addHistory) LoaderHooks().addHistory(resolved.m_url, title);
    if (d) {
        d->SetTitleText(title);
        if (const platform::TargetHandle frame = FrameHandle())
            platform::MessageBus::Instance().Post(frame, WM_QOR_SETTITLE, 0,
                                                  reinterpret_cast<platform::LParam>(d));
    }
    if (IFrameSink* frame = Services().frame) frame->SetUrlFieldText(resolved.m_url);
    if (view) view->Redisplay();

    m_postBody.assign(body ? body : "", body ? bodyLength : 0);
    m_postBodyShown = shownBody;
    m_sent = 0;
    if (BeginLoad(resolved.m_url, 0)) {
        // Set after the start, which empties it; the request is composed only once connected.
        m_postContentType = contentType;
        return 1;
    }
    return 0;
}

int CQorDocLoader::BeginLoad(const std::string& url, int requestId) {
    if (!platform::TagCheck(this)) return 0;
    // A load still running is dropped first (not delivered): its data would otherwise be taken
    // for the new load's.
    if (IsBusy() || m_retry) AbortLoad();

    IDocument* baseDoc = platform::TagCheck(m_document) ? m_document : nullptr;
    if (!baseDoc && Services().frame) baseDoc = Services().frame->GetMainDocument();
    if (!platform::TagCheck(baseDoc)) baseDoc = nullptr;
    CUrl resolved(baseDoc ? baseDoc->GetUrlObject() : nullptr, url);
    m_contentKind = 0;
    m_contentType.clear();
    m_header.clear();
    if (resolved.m_url != m_redirectTarget) m_redirects = 0;
    m_redirectTarget.clear();
    m_isAuthRetry = !m_authRetryTarget.empty() && resolved.m_url == m_authRetryTarget;
    m_authRetryTarget.clear();

    if (resolved.m_url.compare(0, 8, "file:///") == 0) return LoadFile(resolved.m_url, requestId);

    const CRequestRoute route =
        RouteRequest(resolved, CProxySettings::FromSettings(), Services().noProxyList);
    if (!route.supported) {
        const std::string text =
            "'" + route.scheme + "' " + ResString(kNotSupportedId, kNotSupportedFallback);
        if (LoaderHooks().messageBox) LoaderHooks().messageBox(text);
        ShowStatusString(kNoContactId);
        // Nothing is delivered: the loader is idle here (a running load was dropped above).
        m_view = nullptr;
        m_document = nullptr;
        return 0;
    }

    if (!Create()) {
        m_statusText = SocketErrorText(GetLastError());
        LogSocketError(m_statusText, route.connectHost, 357);
        ShowStatusString(kNoContactId);
        Close();
        return 0;
    }
    m_url->m_url = resolved.m_url;
    if (LoaderHooks().composeAuthHeader) {
        // The store may ask the user in a modal dialog, whose loop may close or restart this
        // load meanwhile: then that is what stands.
        const std::uint64_t serial = m_loadSerial;
        const std::uint64_t start = ++m_starts;
        std::string line = LoaderHooks().composeAuthHeader(resolved.m_url);
        if (!platform::TagCheck(this) || m_starts != start || m_loadSerial != serial ||
            !AsyncSocket::IsOpen())
            return 0;
        m_authLine = std::move(line);
    } else {
        m_authLine.clear();
    }
    if (!Connect(route.connectHost, route.connectPort) &&
        GetLastError() != platform::kWsaEWouldBlock) {
        m_statusText = SocketErrorText(GetLastError());
        LogSocketError(m_statusText, "Connect", 369);
        ShowStatusString(kNoContactId);
        // The socket is closed here: left open, the next start would deliver it as a load.
        Close();
        return 0;
    }
    if (!m_counted) {
        m_counted = true;
        ++g_activeLoaders;
    }
    SendStatus(Cut(FillFormat(ResString(kConnectingId, nullptr),
                              {Cut(route.connectHost, kHostTextMax)}, {route.connectPort}),
                   kStatusBufferMax));
    m_flags |= kConnecting;
    m_requestId = requestId;
    m_postContentType.clear();
    m_loadSerial = ++g_loadSerial;
    m_held = 0;
    m_expected = 0;
    m_sent = 0;
    return 1;
}

int CQorDocLoader::LoadFile(const std::string& url, int requestId) {
    const std::string path = platform::FileUrlToPath(url);
    struct stat st {};
    if (path.size() < 2 || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxBodyBytes) {
        m_view = nullptr;
        m_document = nullptr;
        return 0;
    }
    if (m_document && LoaderHooks().loadDocumentArchive) {
        // The hook shows the archive through the document's navigation, which may start loads of
        // this loader: the load it took is over before the call.
        IDocument* doc = m_document;
        IDocView* view = m_view;
        m_view = nullptr;
        m_document = nullptr;
        if (LoaderHooks().loadDocumentArchive(doc, path)) return 1;
        m_view = view;
        m_document = doc;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    ReceiveBufferPtr data;
    try {
        data = std::make_shared<CReceiveBuffer>(size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    const std::size_t got = size ? std::fread(data->MutableData(), 1, size, f) : 0;
    std::fclose(f);
    if (got != size) return 0;
    data->SetSizeUnpublished(size);
    m_contentKind = SniffContentKind(data->Data(), size);

    if (requestId == 0 && IsImageContentKind(m_contentKind)) {
        const std::string page =
            "<TITLE>Img: " + url + "</TITLE>\n<IMG src=\"" + url + "\">\n<P clear=all> ";
        data = std::make_shared<CReceiveBuffer>(page.size());
        std::memcpy(data->MutableData(), page.data(), page.size());
        data->SetSizeUnpublished(page.size());
    }

    CLoadResult result;
    result.data = data->Data();
    result.length = static_cast<long>(data->Size());
    result.url = url;
    result.contentType = m_contentType;
    result.view = m_view;
    result.document = m_document;
    result.buffer = data;
    IDocView* view = m_view;
    // The loader keeps no view or document of a load that has ended.
    m_view = nullptr;
    m_document = nullptr;

    PostText(" ");
    if (view && ReportsImageProgress(requestId))
        view->OnImageProgress(requestId, result.length, result.length, data);
    if (const platform::TargetHandle frame = FrameHandle())
        platform::MessageBus::Instance().Send(frame, WM_QOR_GOTSOCKDATA,
                                              static_cast<platform::WParam>(requestId),
                                              reinterpret_cast<platform::LParam>(&result));
    // A picture's data went to the view's image list above, which shows it once decoded, as for
    // one that arrives over the network; showing the page again would parse and lay it out anew
    // for every local picture and drop what the reader has typed into its forms and where the
    // page was scrolled to.
    if (view && !ReportsImageProgress(requestId)) view->Redisplay();
    PostGauge(0);
    return 1;
}

// --- The request ---------------------------------------------------------------------------------

void CQorDocLoader::OnConnect(int error) {
    if (error != 0) {
        SendStatus(platform::LoadResString(kNoContactId));
        LogSocketError(SocketErrorText(error), "OnConnect", 528);
        Close();
        return;
    }
    if (!(m_flags & kConnecting)) {
        Close();
        return;
    }
    const CRequestRoute route =
        RouteRequest(*m_url, CProxySettings::FromSettings(), Services().noProxyList);
    const bool proxiedHttp = route.scheme == "http" && route.viaProxy;
    const std::string host = proxiedHttp ? route.connectHost : route.urlHost;
    const int port = proxiedHttp ? route.connectPort : route.urlPort;
    SendStatus(Cut(FillFormat(ResString(kConnectedId, nullptr), {Cut(host, kHostTextMax)}, {port}),
                   kStatusBufferMax));
    m_flags &= ~kConnecting;

    CHttpRequestParams params;
    if (route.viaProxy) {
        params.target = m_url->m_url;
    } else {
        params.target = m_url->GetPath();
        if (params.target.empty()) params.target = "/";
    }
    params.contentType = m_postContentType;
    params.email = SettingString("email");
    params.authorizationLine = m_authLine;
    IDocument* doc = platform::TagCheck(m_document) ? m_document : nullptr;
    if (doc) {
        params.hasReferer = true;
        params.referer = doc->GetUrl();
    }
    params.bodyLength = m_postBody.size();
    if (!m_rawMode) {
        m_sendBuffer = ComposeHttpSendBytes(params, m_postBody, std::time(nullptr));
        m_sent = 0;
    }
    // From now on the document's relative references resolve against the URL being fetched.
    if (doc) doc->GetUrlObject()->m_url = m_url->m_url;
    if (m_requestId == 0) {
        if (!m_rawMode && !params.contentType.empty() && !m_postBodyShown.empty()) {
            // The request as sent, with the shown body in the place of the body and its CR LF.
            const std::size_t head =
                m_sendBuffer.size() - std::min(m_sendBuffer.size(), m_postBody.size() + 2);
            const std::string shown = m_sendBuffer.substr(0, head) + m_postBodyShown + "\r\n";
            g_lastDocumentRequest = MaskedRequestCopy(shown.data(), shown.size());
        } else {
            g_lastDocumentRequest = MaskedRequestCopy(m_sendBuffer.data(), m_sendBuffer.size());
        }
    }
}

void CQorDocLoader::OnSend(int error) {
    if (error != 0) {
        SendStatus(platform::LoadResString(kNoContactId));
        LogSocketError(SocketErrorText(error), "OnSend", 649);
        FinishLoad();
        return;
    }
    if (!AsyncSocket::IsOpen() || (m_flags & kConnecting)) return;
    if (m_sent < m_sendBuffer.size()) {
        const std::size_t n = std::min(m_sendBuffer.size() - m_sent, kPieceSize);
        const int sent = Send(m_sendBuffer.data() + m_sent, n);
        if (sent == platform::kSocketError) {
            const int err = GetLastError();
            // Would block: the socket reports write readiness again, which continues the chain.
            if (err == platform::kWsaEWouldBlock) return;
            // A request that can no longer be sent ends here, with its load.
            LogSocketError(SocketErrorText(err), "Send", 668);
            FinishLoad();
            return;
        }
        m_sent += static_cast<std::size_t>(sent);
    }
    if (m_sent < m_sendBuffer.size()) {
        if (const platform::TargetHandle frame = FrameHandle())
            platform::MessageBus::Instance().Post(frame, WM_QOR_SOCKET_SEND,
                                                  static_cast<platform::WParam>(m_loadSerial),
                                                  reinterpret_cast<platform::LParam>(this));
    }
}

void CQorDocLoader::OnSocketSendMessage(platform::WParam wParam, platform::LParam lParam) {
    auto* loader = reinterpret_cast<CQorDocLoader*>(lParam);
    if (!platform::TagCheck(loader)) return;
    // A message of an earlier load of the same loader (or of a loader that lives at the
    // address of a deleted one) carries another serial.
    if (loader->m_loadSerial != static_cast<std::uint64_t>(wParam)) return;
    loader->OnSend(0);
}

void CQorDocLoader::SendRaw(const std::string& text) {
    if (!AsyncSocket::IsOpen()) {
        // Without a connection nothing can go out: the failed send is reported once, and the
        // text is not kept for a later connection to send unasked.
        Send(text.data(), text.size());
        LogSocketError(SocketErrorText(GetLastError()), "Send", 668);
        return;
    }
    m_sendBuffer = text;
    m_sent = 0;
    OnSend(0);
}

// --- The response --------------------------------------------------------------------------------

bool CQorDocLoader::MakeRoom(std::size_t want) {
    if (!m_buffer) {
        try {
            m_buffer = std::make_shared<CReceiveBuffer>(kGrowStep);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_held = 0;
    }
    if (m_buffer->Room() >= want) return true;
    if (m_held + want > kMaxBodyBytes) return false;
    // Geometric growth keeps the copying of a large body linear; a known length is never
    // exceeded, so such a body ends in a buffer of its size.
    const std::size_t cap = m_buffer->Capacity();
    std::size_t newCap;
    if (m_flags & kLengthSet) {
        // Doubling towards the known length: few copies, and never more than the length.
        newCap = std::max({m_held + want, cap * 2, kGrowStep});
        newCap = std::min(newCap, std::max(static_cast<std::size_t>(m_expected), m_held + want));
    } else {
        // Without a length, growing by half keeps the old and new block together below three
        // times the body.
        newCap = std::max({m_held + want, cap + cap / 2, kGrowStep});
    }
    newCap = std::min(newCap, kMaxBodyBytes);
    // Nobody else reads the buffer: it grows where it is (a large block without a copy).
    if (m_buffer.use_count() == 1) return m_buffer->GrowExclusive(newCap);
    ReceiveBufferPtr grown;
    try {
        grown = std::make_shared<CReceiveBuffer>(newCap);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(grown->MutableData(), m_buffer->Data(), m_held);
    grown->SetSizeUnpublished(m_held);
    // Readers of the old buffer keep it through their references.
    m_buffer = std::move(grown);
    return true;
}

void CQorDocLoader::OnReceive(int error) {
    if (!platform::TagCheck(this)) return;
    if (error != 0) {
        ReportEndError(error, "OnReceive", 706);
        StopLoad();
        return;
    }
    const std::uint64_t serial = m_loadSerial;
    std::size_t before = m_held;
    bool eof = false;
    bool tooLarge = false;
    int hardError = 0;
    std::size_t got = 0;
    bool unprocessed = false;
    while (got < kBytesPerNotification) {
        std::size_t want = kReadSize;
        if ((m_flags & kLengthSet) && m_held < static_cast<std::size_t>(m_expected))
            want = std::min(want, static_cast<std::size_t>(m_expected) - m_held);
        if (!MakeRoom(want)) {
            tooLarge = true;
            break;
        }
        const int n = Receive(m_buffer->WritableTail(), want);
        if (n == 0) {
            eof = true;
            break;
        }
        if (n < 0) {
            if (GetLastError() != platform::kWsaEWouldBlock) hardError = GetLastError();
            break;
        }
        m_buffer->Publish(static_cast<std::size_t>(n));
        m_held += static_cast<std::size_t>(n);
        got += static_cast<std::size_t>(n);
        unprocessed = true;
        if (!(m_flags & kHeaderDone)) {
            // The header is taken as soon as it is complete: its length sizes the buffer before
            // the body fills a block grown blindly.
            ProcessArrived(before);
            unprocessed = false;
            if (m_loadSerial != serial || !AsyncSocket::IsOpen()) return;
            before = m_held;
        }
        if ((m_flags & kLengthSet) && m_held >= static_cast<std::size_t>(m_expected)) break;
    }
    if (unprocessed) ProcessArrived(before);
    if (m_loadSerial != serial || !AsyncSocket::IsOpen()) return;  // the load ended meanwhile
    if (hardError) {
        ReportEndError(hardError, "OnReceive2", 725);
        FinishLoad();
    } else if (eof || tooLarge) {
        if (eof) NoteEarlyEnd();
        FinishLoad();
    }
}

void CQorDocLoader::ProcessArrived(std::size_t before) {
    const std::uint64_t serial = m_loadSerial;
    // Data whose first 1024 bytes hold no header end are taken whole as the body.
    if (before > kHeaderSearchMax) m_flags |= kHeaderDone;
    if (!(m_flags & kHeaderDone)) ParseResponseHeader();
    const bool done = (m_flags & kHeaderDone) != 0;
    auto capacity = [this]() -> long {
        if (m_flags & kLengthSet) return m_expected;
        return m_buffer ? static_cast<long>(m_buffer->Capacity()) : 0;
    };

    if (done && (m_contentKind == CONTENT_TEXT || m_contentKind == CONTENT_PLAIN) && m_document &&
        m_view) {
        if (IParserFeed* feed = Feed()) feed->SetData(m_buffer, m_held, capacity());
    }
    if (done && m_contentKind == CONTENT_UNKNOWN && m_held > kSniffThreshold && m_view &&
        m_document) {
        m_contentKind = SniffContentKind(m_buffer->Data(), m_held);
        if (m_contentType == "text/plain") m_contentKind = CONTENT_PLAIN;
        if (m_requestId == 0) {
            if (m_contentKind == CONTENT_PLAIN) m_view->SetPlainText(true);
            if (m_contentKind == CONTENT_TEXT || m_contentKind == CONTENT_PLAIN) {
                if (IParserFeed* feed = Feed()) {
                    feed->StoreData(m_buffer, m_held, capacity());
                    feed->Restart();
                    m_streamStarted = true;
                }
            } else if (IsImageContentKind(m_contentKind)) {
                ReplaceByImagePage();
                if (IParserFeed* feed = Feed()) {
                    feed->StoreData(m_buffer, m_held, static_cast<long>(m_held));
                    feed->Restart();
                }
                // The page goes out at once; its IMG element fetches the image itself.
                FinishLoad();
                return;
            }
        }
    }
    if (done && m_view && m_document && m_requestId == 0 &&
        (IsBinaryData(m_buffer->Data(), m_held) || m_contentKind == CONTENT_VIEWER)) {
        // Delivered without a view: the frame offers it to a viewer or for saving.
        AbortParse();
        m_view = nullptr;
    }
    const long cap = capacity();
    if (cap > 0) PostGauge(static_cast<long>(static_cast<long long>(m_held) * 100 / cap));
    if (done && m_view && ReportsImageProgress(m_requestId))
        m_view->OnImageProgress(m_requestId, static_cast<long>(m_held), cap, m_buffer);
    // The report may have served messages meanwhile, which may have ended or restarted the load.
    if (m_loadSerial != serial) return;
    if (m_notice.empty())
        SendStatus(FillFormat(m_progressFormat, {}, {static_cast<long long>(m_held), cap}));
    if ((m_flags & kLengthSet) && m_held >= static_cast<std::size_t>(m_expected)) FinishLoad();
}

void CQorDocLoader::ReplaceByImagePage() {
    const std::string& url = m_url->m_url;
    const std::string page =
        "<TITLE>Img: " + url + "</TITLE>\n<IMG src=\"" + url + "\"><P clear=all> ";
    auto buffer = std::make_shared<CReceiveBuffer>(page.size());
    std::memcpy(buffer->MutableData(), page.data(), page.size());
    buffer->SetSizeUnpublished(page.size());
    m_buffer = std::move(buffer);
    m_held = page.size();
    m_expected = static_cast<long>(page.size());
    m_flags |= kLengthSet;
}

void CQorDocLoader::ParseResponseHeader() {
    const CResponseHead head = FindResponseHead(m_buffer->Data(), m_held);
    if (head.state == CResponseHead::kIncomplete) return;
    m_flags |= kHeaderDone;
    if (head.state == CResponseHead::kNoHeader) return;

    m_header = head.headerText;
    if (m_requestId == 0 && platform::TagCheck(m_document)) m_document->SetHeader(m_header);

    const std::size_t bodyHeld = m_held - std::min(head.bodyOffset, m_held);
    const long length = ParseContentLength(FindHeaderField(m_header, "Content-Length"));
    std::size_t newCap;
    if (length >= 1) {
        m_expected = std::max(length, static_cast<long>(bodyHeld));
        m_flags |= kLengthSet;
        // The server's number alone never sizes a large block: what has arrived plus a step.
        newCap = std::min(static_cast<std::size_t>(m_expected), bodyHeld + kMaxPresizeStep);
    } else {
        newCap = std::max(m_buffer->Capacity(), bodyHeld);
    }
    newCap = std::max(newCap, bodyHeld);
    if (m_buffer.use_count() == 1 && m_buffer->GrowExclusive(newCap)) {
        // Nobody reads the buffer before the header is parsed: the body moves to its front, and
        // a buffer kept from an earlier load is used again.
        std::memmove(m_buffer->MutableData(), m_buffer->Data() + (m_held - bodyHeld), bodyHeld);
        std::memset(m_buffer->MutableData() + bodyHeld, 0, m_held - bodyHeld);
        m_buffer->SetSizeUnpublished(bodyHeld);
    } else {
        ReceiveBufferPtr body;
        try {
            body = std::make_shared<CReceiveBuffer>(newCap);
        } catch (const std::bad_alloc&) {
            return;  // the header counts as done; the data stay where they are
        }
        std::memcpy(body->MutableData(), m_buffer->Data() + (m_held - bodyHeld), bodyHeld);
        body->SetSizeUnpublished(bodyHeld);
        m_buffer = std::move(body);
    }
    m_held = bodyHeld;

    std::string type = FindHeaderField(m_header, "Content-Type");
    const bool viewer = LoaderHooks().findViewerType && LoaderHooks().findViewerType(type);
    m_contentType = CleanContentType(type);
    if (viewer) m_contentKind = CONTENT_VIEWER;

    const int code = ParseStatusCode(m_header);
    if (code == 301 || code == 302) {
        const std::string location = Trimmed(FindHeaderField(m_header, "Location"));
        if (!location.empty()) HandleRedirect(location);
    } else if (code == 401) {
        const bool sent = !m_authLine.empty();
        // A repeated request that still went without credentials (a cancelled dialog, or a
        // template that misses the path) is not repeated again: the refusal is shown.
        if (!sent && m_isAuthRetry) return;
        if (LoaderHooks().shouldRetryWithAuth &&
            LoaderHooks().shouldRetryWithAuth(m_url->m_url, m_header, sent)) {
            m_retry = true;
            m_authRetryTarget = m_url->m_url;
            // A refused form submission is sent again as the same POST.
            m_retryAsPost = !m_postContentType.empty();
        }
    }
}

void CQorDocLoader::HandleRedirect(const std::string& location) {
    // Relative locations are relative to the request they answer (not to the main document).
    CUrl request(nullptr);
    request.m_url = m_url->m_url;
    CUrl target(&request, location);
    const std::string scheme = target.GetScheme();
    if (scheme != "http" && scheme != "ftp" && scheme != "gopher") {
        // A server must not make the browser read local files or start mail.
        m_notice = Cut(FillFormat(kRedirectRefused, {Cut(target.m_url, kHostTextMax)}, {}),
                       kStatusBufferMax);
        SendStatus(m_notice);
        return;
    }
    if (m_redirects >= kMaxRedirects) {
        m_notice = Cut(FillFormat(kTooManyRedirects, {Cut(target.m_url, kHostTextMax)}, {}),
                       kStatusBufferMax);
        SendStatus(m_notice);
        return;
    }
    ++m_redirects;
    m_redirectTarget = target.m_url;
    m_url->m_url = target.m_url;
    m_retry = true;
    m_retryAsPost = false;
}

void CQorDocLoader::OnClose(int error) {
    if (error != 0) {
        ReportEndError(error, "OnClose", 853);
        if (m_view && m_document) AbortParse();
        PostBlankAndEmptyGauge();
        PostText(m_notice);
    }
    m_flags |= kPeerClosed;
}

void CQorDocLoader::ReportEndError(int error, const char* place, int location) {
    const std::string text = SocketErrorText(error);
    LogSocketError(text, place, location);
    // The line stays in the status line after the delivery's blank: the page shows what
    // arrived, and the reader learns why it is not all.
    if (m_notice.empty()) m_notice = SocketErrorLine(text, place, location);
}

void CQorDocLoader::NoteEarlyEnd() {
    // The server closed the connection before it had answered: nothing at all, a header that
    // never ended, or fewer body bytes than its Content-Length announced.
    const bool nothing = !(m_flags & kHeaderDone) && m_held == 0;
    const bool headerCut = !(m_flags & kHeaderDone) && m_buffer && m_held >= 5 &&
                           std::memcmp(m_buffer->Data(), "HTTP/", 5) == 0;
    const bool bodyCut = (m_flags & kLengthSet) && m_held < static_cast<std::size_t>(m_expected);
    if (nothing || headerCut || bodyCut) ReportEndError(kEarlyEndError, "OnReceive2", 725);
}

void CQorDocLoader::AbandonLoad() {
    AbortLoad();
}

void CQorDocLoader::StopLoad() {
    if (m_view && m_document) AbortParse();
    PostBlankAndEmptyGauge();
    if (AsyncSocket::IsOpen()) {
        // A stop is a stop: a pending redirection or authentication retry is not started.
        m_retry = false;
        m_authRetryTarget.clear();
        FinishLoad();
    }
}

void CQorDocLoader::FinishLoad() {
    // An idle loader has nothing to end (and nothing to deliver).
    if (!IsBusy()) return;
    if (!m_retry) {
        if (!(m_flags & kDelivered)) {
            const std::uint64_t serial = m_loadSerial;
            DeliverResult();
            // The receiver may have deleted this loader or started a new load on it.
            if (!platform::TagCheck(this) || m_loadSerial != serial) return;
        }
        Close();
        return;
    }

    const int requestId = m_requestId;
    IDocView* view = m_view;
    IDocument* doc = m_document;
    const std::string url = m_url->m_url;
    const bool asPost = m_retryAsPost;
    const std::string postType = m_postContentType;
    if (view && doc && requestId == 0)
        AbortParse();
    else if (view && ReportsImageProgress(requestId))
        view->OnImageProgress(requestId, 0, 0, nullptr);
    PostGauge(0);
    m_held = 0;
    m_retry = false;
    Close();
    m_url->m_url = url;
    m_requestId = requestId;
    m_view = view;
    m_document = doc;

    const platform::TargetHandle viewHandle = view ? view->ViewHandle() : 0;
    if (doc && view && viewHandle && !asPost) {
        // The view loads the new URL through the document, with its history and cache steps.
        if (LoaderHooks().removeHistory) LoaderHooks().removeHistory(doc->GetUrl());
        auto text = std::make_shared<std::string>(url);
        const char* chars = text->c_str();
        platform::MessageBus::Instance().Post(viewHandle, WM_QOR_LOADDOCUMENT, 0,
                                              reinterpret_cast<platform::LParam>(chars), text);
    } else {
        if (BeginLoad(url, requestId) && asPost) m_postContentType = postType;
    }
}

void CQorDocLoader::DeliverResult() {
    m_flags |= kDelivered;
    CLoadResult result;
    result.buffer = m_buffer ? m_buffer : EmptyBuffer();
    result.data = result.buffer->Data();
    result.length = static_cast<long>(m_buffer ? m_held : 0);
    result.url = m_url->m_url;
    result.header = m_header;
    result.contentType = m_contentType;
    result.view = m_view;
    result.document = m_document;
    result.typedRequest = m_rawMode;

    if (m_view && m_contentType == "text/plain") m_view->SetPlainText(true);
    PostText(" ");
    if (!m_notice.empty()) PostText(m_notice);
    if (m_view && m_document && m_requestId == 0) {
        if (IParserFeed* feed = Feed())
            feed->SetData(result.buffer, static_cast<std::size_t>(result.length), result.length);
    }
    PostGauge(0);
    const int requestId = m_requestId;
    m_held = 0;
    m_view = nullptr;
    m_document = nullptr;
    if (const platform::TargetHandle frame = FrameHandle())
        platform::MessageBus::Instance().Send(frame, WM_QOR_GOTSOCKDATA,
                                              static_cast<platform::WParam>(requestId),
                                              reinterpret_cast<platform::LParam>(&result));
}
