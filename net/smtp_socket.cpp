// The SMTP client: the dialogue's state machine over the reply framer and one output queue, the
// host-name worker and the time-out clock, both of which report back through the message bus.
#include "net/smtp_socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "base/app_services.h"
#include "base/debug_log.h"
#include "base/registered_messages.h"
#include "net/doc_interfaces.h"
#include "net/doc_loader.h"
#include "net/http_request.h"
#include "platform/resource_store.h"

namespace {

constexpr unsigned kNoContactId = 20001;       // "Konnte Kontakt ... nicht herstellen"
constexpr unsigned kConnectingId = 25000;      // "Kontakt zum Rechner '%s' auf  Port: %d ..."
constexpr unsigned kSentId = 61218;            // "Mail wurde erfolgreich gesendet"
constexpr unsigned kNotAllSentId = 61219;      // "Nicht alle Mail wurde gesendet!"
constexpr unsigned kAutofeedbackId = 61220;    // "Autofeedback from Qornet "
constexpr unsigned kNoHostNameId = 61224;      // "Rechnername diese Computers ..."
constexpr std::size_t kStatusBufferMax = 119;  // the 120-byte buffer of the contact text
constexpr std::size_t kReceiveMax = 4095;
constexpr std::size_t kLogPiece = 500;  // below the debug log's line buffer
constexpr int kTooLongError = 10040;    // "Message too long": a reply the framer refuses

int g_testPort = 0;
int g_testTimeoutMs = 0;
std::atomic<std::string (*)(std::uint32_t)> g_testLookup{nullptr};

int TimeoutMs() {
    return g_testTimeoutMs > 0 ? g_testTimeoutMs : CSmtpSocket::kDefaultTimeoutMs;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

platform::MsgId HostNameMessage() {
    static const platform::MsgId id = platform::RegisterMessage("QorSmtpHostName");
    return id;
}

platform::MsgId ClockMessage() {
    static const platform::MsgId id = platform::RegisterMessage("QorSmtpClock");
    return id;
}

// The text goes to the log as it is, never as a format, in pieces the log's line buffer holds.
void LogVerbatim(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); i += kLogPiece)
        DebugLog("%s", text.substr(i, kLogPiece).c_str());
}

// The contact text, cut to the buffer the status line had for it.
std::string ContactText(const std::string& host, int port) {
    std::string out = FillFormat(platform::LoadResString(kConnectingId), {host}, {port});
    if (out.size() > kStatusBufferMax) out.resize(kStatusBufferMax);
    return out;
}

}  // namespace

// --- Module functions ----------------------------------------------------------------------------

int SmtpPort() {
    if (g_testPort > 0) return g_testPort;
    if (const char* env = std::getenv("QORNET_SMTP_PORT")) {
        char* end = nullptr;
        const long port = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && port >= 1 && port <= 65535) return static_cast<int>(port);
    }
    return 25;
}

void SetSmtpPortForTests(int port) {
    g_testPort = port;
}

void SetSmtpTimeoutForTests(int ms) {
    g_testTimeoutMs = ms;
}

void SetSmtpHostNameLookupForTests(std::string (*lookup)(std::uint32_t address)) {
    g_testLookup = lookup;
}

std::string CleanMailField(const std::string& text, bool dropAngles) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) continue;
        if (dropAngles && (c == '<' || c == '>')) continue;
        out += ch;
    }
    return out;
}

std::string StuffMailBody(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 16 + 2);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone LF (the GTK edit's) and a lone CR all end one line.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        lineStart = false;
        out += c;
    }
    return out;
}

// --- The status-line reporter --------------------------------------------------------------------

void CSmtpStatusReporter::ShowMailText(const std::string& text) {
    IFrameSink* frame = Services().frame;
    if (!frame || !frame->FrameHandle()) return;
    platform::MessageBus::Instance().Send(frame->FrameHandle(), WM_QOR_DRAWSTATUSLINE, 1,
                                          reinterpret_cast<platform::LParam>(text.c_str()));
}

void CSmtpStatusReporter::ShowMailStatus(unsigned stringId) {
    // Not through the loader's status string: that one belongs to the page being loaded.
    ShowMailText(platform::LoadResString(stringId));
}

void CSmtpStatusReporter::LogMailError(const std::string& errorText, const std::string& place,
                                       int number) {
    LogSocketError(errorText, place, number);
}

void CSmtpStatusReporter::WarnBeep() {
    if (LoaderHooks().beep) LoaderHooks().beep();
}

void CSmtpStatusReporter::ResetMailProgress() {
    IFrameSink* frame = Services().frame;
    if (frame && frame->FrameHandle())
        platform::MessageBus::Instance().Post(frame->FrameHandle(), WM_QOR_DRAWSTATUSLINE, 7, 0);
}

// --- The socket ----------------------------------------------------------------------------------

CSmtpSocket::CSmtpSocket(ISmtpReporter* reporter) : m_owner(reporter) {}

CSmtpSocket::~CSmtpSocket() {
    StopClock();
}

bool CSmtpSocket::StartMail(const CSmtpMail& mail) {
    if (IsOpen()) Close();
    ++m_serial;
    m_mail.server = mail.server;
    m_mail.from = CleanMailField(mail.from, false);
    m_mail.to = CleanMailField(mail.to, true);
    m_mail.subject = CleanMailField(mail.subject, false);
    m_mail.myName = CleanMailField(mail.myName, false);
    m_body = StuffMailBody(mail.body);
    m_bodyLength = static_cast<std::uint32_t>(std::min<std::size_t>(m_body.size(), UINT32_MAX));
    m_sent = 0;
    m_state = kWaitGreeting;
    m_framer.Clear();
    m_out.clear();
    m_outPos = m_bodyBegin = m_bodyEnd = 0;
    m_bodyQueued = m_dataAccepted = m_awaitingHostName = false;

    if (!Create()) {
        m_owner->LogMailError(SocketErrorText(GetLastError()), m_mail.server, 113);
        m_owner->ShowMailStatus(kNoContactId);
        return false;
    }
    const int port = SmtpPort();
    if (!Connect(m_mail.server, port) && GetLastError() != platform::kWsaEWouldBlock) {
        const int error = GetLastError();
        Close();
        m_owner->LogMailError(SocketErrorText(error), "Connect", 124);
        m_owner->ShowMailStatus(kNoContactId);
        return false;
    }
    m_owner->ShowMailText(ContactText(m_mail.server, port));
    StartClock();
    return true;
}

void CSmtpSocket::Close() {
    StopClock();
    m_awaitingHostName = false;
    if (IsOpen()) AsyncSocket::Close();
}

void CSmtpSocket::OnConnect(int error) {
    if (error != 0) {
        m_owner->ShowMailStatus(kNoContactId);
        m_owner->LogMailError(SocketErrorText(error), "OnConnect", 253);
        Finish(SmtpOutcome::Failed);
        return;
    }
    m_state = kWaitGreeting;
    Touch();
}

void CSmtpSocket::OnReceive(int error) {
    if (error != 0) {
        Fail(SocketErrorText(error), "OnReceive", 274);
        return;
    }
    char buffer[kReceiveMax + 1];
    const int n = Receive(buffer, kReceiveMax);
    if (n == 0) {
        EndOfStream();
        return;
    }
    if (n < 0) {
        if (GetLastError() != platform::kWsaEWouldBlock)
            Fail(SocketErrorText(GetLastError()), "OnReceive2", 303);
        return;
    }
    Touch();
    m_framer.Feed(buffer, static_cast<std::size_t>(n));
    HandleReplies();
}

void CSmtpSocket::OnSend(int error) {
    if (error != 0) {
        m_owner->ShowMailStatus(kNoContactId);
        m_owner->LogMailError(SocketErrorText(error), "OnSend", 177);
        Finish(SmtpOutcome::Failed);
        return;
    }
    Flush();
}

void CSmtpSocket::OnClose(int error) {
    SmtpOutcome outcome;
    if (error != 0) {
        const std::string text = SocketErrorText(error);
        m_owner->LogMailError(text, "OnClose", 229);
        m_owner->ShowMailText(text);
        outcome = m_dataAccepted ? SmtpOutcome::Sent : SmtpOutcome::Failed;
    } else {
        m_owner->ShowMailStatus(m_dataAccepted ? kSentId : kNotAllSentId);
        outcome = m_dataAccepted ? SmtpOutcome::Sent : SmtpOutcome::NotAllSent;
    }
    m_owner->ResetMailProgress();
    Finish(outcome);
}

void CSmtpSocket::EndOfStream() {
    m_owner->ShowMailStatus(m_dataAccepted ? kSentId : kNotAllSentId);
    Finish(m_dataAccepted ? SmtpOutcome::Sent : SmtpOutcome::NotAllSent);
}

void CSmtpSocket::HandleReplies() {
    // Replies wait in the framer while the host name is being looked up: the greeting's answer
    // (HELO) must go before anything that came after it is read.
    while (IsOpen() && !m_awaitingHostName) {
        CSmtpReply reply;
        const CSmtpReplyFramer::Result r = m_framer.Next(&reply);
        if (r == CSmtpReplyFramer::Result::NeedMore) return;
        if (r != CSmtpReplyFramer::Result::Reply) {
            Fail(SocketErrorText(kTooLongError), "OnReceive2", 303);
            return;
        }
        HandleReply(reply);
    }
}

void CSmtpSocket::HandleReply(const CSmtpReply& reply) {
    LogVerbatim(reply.text);
    m_owner->ShowMailText(reply.text);
    const int kind = reply.code < 0 ? -1 : reply.code / 100;
    switch (m_state) {
        case kWaitGreeting:
            if (kind != 2) break;
            if (m_ownHostName.empty()) {
                StartHostNameLookup();
                return;
            }
            SendCommand("HELO " + m_ownHostName + " \r\n");
            m_state = kHeloSent;
            return;
        case kHeloSent:
            if (kind != 2) break;
            SendCommand("MAIL FROM: " + m_mail.from + " \r\n");
            m_state = kMailFromSent;
            return;
        case kMailFromSent:
            if (kind != 2) break;
            SendCommand("RCPT TO: <" + m_mail.to + "> \r\n");
            m_state = kRcptToSent;
            return;
        case kRcptToSent:
            if (kind != 2) break;
            SendCommand("DATA \r\n");
            m_state = kDataSent;
            return;
        case kDataSent:
            // A reply while the data are on their way answers nothing we sent: the server has
            // given up on the data.
            if (kind != 3 || m_bodyQueued) break;
            QueueMessage();
            return;
        case kEndOfDataSent:
            if (kind != 2) break;
            m_dataAccepted = true;
            SendCommand("QUIT \r\n");
            m_state = kQuitSent;
            return;
        default:
            return;  // the server closes the connection next
    }
    Reject();
}

void CSmtpSocket::SendCommand(const std::string& command) {
    LogVerbatim(command);
    m_out += command;
    Flush();
}

void CSmtpSocket::QueueMessage() {
    std::string header;
    header += "From: " + m_mail.from + " \r\n";
    header += "To: " + m_mail.to + " \r\n";
    header += "Subject: " + m_mail.subject + " \r\n";
    header += platform::LoadResString(kAutofeedbackId) + "32Bit " + kQornetVersion + " (" +
              m_mail.myName + " " + CleanMailField(m_ownHostName, false) + ")\r\n\r\n";
    // What has gone out of the queue is dropped first, so the body is not copied behind it.
    m_out.erase(0, m_outPos);
    m_outPos = 0;
    m_out += header;
    m_bodyBegin = m_out.size();
    m_out += m_body;
    m_bodyEnd = m_out.size();
    m_out += "\r\n.\r\n";
    std::string().swap(m_body);
    m_bodyQueued = true;
    DebugLog("<header and %u bytes of text>\n", static_cast<unsigned>(m_bodyLength));
    Flush();
}

void CSmtpSocket::Flush() {
    while (IsOpen() && m_outPos < m_out.size()) {
        const std::size_t piece = std::min(kPieceSize, m_out.size() - m_outPos);
        const int n = Send(m_out.data() + m_outPos, piece);
        if (n < 0) {
            // Would block: the next write readiness (OnSend) goes on from here.
            if (GetLastError() == platform::kWsaEWouldBlock) return;
            if (m_dataAccepted) {
                // Only QUIT was left: the server has the mail and has gone already.
                m_owner->ShowMailStatus(kSentId);
                Finish(SmtpOutcome::Sent);
                return;
            }
            m_owner->LogMailError(SocketErrorText(GetLastError()), "Send", 194);
            Finish(SmtpOutcome::Failed);
            return;
        }
        if (n == 0) return;
        m_outPos += static_cast<std::size_t>(n);
        Touch();
        if (m_bodyQueued && m_state == kDataSent) {
            const std::size_t done = std::min(std::max(m_outPos, m_bodyBegin), m_bodyEnd);
            m_sent = static_cast<std::uint32_t>(done - m_bodyBegin);
            // Nothing is queued behind the end of the data while they go out.
            if (m_outPos >= m_out.size()) m_state = kEndOfDataSent;
        }
    }
    if (m_outPos >= m_out.size()) {
        m_out.clear();
        m_outPos = 0;
    }
}

void CSmtpSocket::Reject() {
    m_owner->WarnBeep();
    Finish(SmtpOutcome::Rejected);
}

void CSmtpSocket::Fail(const std::string& errorText, const std::string& place, int number) {
    m_owner->LogMailError(errorText, place, number);
    m_owner->ShowMailText(errorText);
    Finish(SmtpOutcome::Failed);
}

void CSmtpSocket::Finish(SmtpOutcome outcome) {
    Close();
    m_out.clear();
    m_outPos = 0;
    std::string().swap(m_body);
    m_owner->MailFinished(outcome);
}

void CSmtpSocket::StartHostNameLookup() {
    std::uint32_t address = 0;
    m_awaitingHostName = true;
    const platform::TargetHandle target = Handle();
    const std::uint64_t serial = m_serial;
    const bool haveAddress = GetLocalIPv4(&address);
    // The worker holds nothing of the socket: its answer goes to the socket's handle, which the
    // bus drops once the socket is gone.
    std::string (*lookup)(std::uint32_t) = g_testLookup.load();
    if (!lookup) lookup = platform::HostNameOfIPv4;
    const platform::MsgId id = HostNameMessage();
    std::thread([target, serial, haveAddress, address, lookup, id] {
        auto name = std::make_shared<std::string>(haveAddress ? lookup(address) : std::string());
        platform::MessageBus::Instance().Post(target, id, serial, 0, name);
    }).detach();
}

platform::LResult CSmtpSocket::OnMessage(const platform::Message& msg) {
    if (msg.wParam != m_serial || !IsOpen()) return 0;
    if (msg.id == ClockMessage()) {
        CheckTimeOut();
        return 0;
    }
    if (msg.id != HostNameMessage() || !m_awaitingHostName) return 0;
    m_awaitingHostName = false;
    const auto* found = static_cast<const std::string*>(msg.payload.get());
    const std::string name = found ? CleanMailField(*found, false) : std::string();
    if (name.empty()) {
        m_owner->ShowMailStatus(kNoHostNameId);
    } else {
        m_ownHostName = name;
        m_owner->OwnHostNameFound(name);
    }
    Touch();
    SendCommand("HELO " + name + " \r\n");
    m_state = kHeloSent;
    HandleReplies();
    return 0;
}

void CSmtpSocket::Touch() {
    m_lastProgressMs = NowMs();
}

void CSmtpSocket::StartClock() {
    StopClock();
    Touch();
    m_clockStop = false;
    const int period = std::clamp(TimeoutMs() / 4, 10, 1000);
    const platform::TargetHandle target = Handle();
    const std::uint64_t serial = m_serial;
    const platform::MsgId id = ClockMessage();
    m_clock = std::thread([this, period, target, serial, id] {
        std::unique_lock<std::mutex> lock(m_clockMutex);
        while (!m_clockStop) {
            m_clockWake.wait_for(lock, std::chrono::milliseconds(period));
            if (m_clockStop) break;
            platform::MessageBus::Instance().Post(target, id, serial);
        }
    });
}

void CSmtpSocket::StopClock() {
    if (!m_clock.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_clockStop = true;
    }
    m_clockWake.notify_all();
    m_clock.join();
}

void CSmtpSocket::CheckTimeOut() {
    if (NowMs() - m_lastProgressMs < TimeoutMs()) return;
    if (m_state == kQuitSent && m_dataAccepted) {
        // The server took the mail and did not close after QUIT: the dialogue is done anyway.
        m_owner->ShowMailStatus(kSentId);
        Finish(SmtpOutcome::Sent);
        return;
    }
    Fail(SocketErrorText(platform::kWsaETimedOut), "Timeout", 274);
}
