// CSmtpSocket: the program's small SMTP client on the asynchronous socket. One object lives as
// long as the mail dialog that owns it; each StartMail runs one dialogue:
//   greeting; "HELO host \r\n"; "MAIL FROM: me \r\n"; "RCPT TO: <you> \r\n"; "DATA \r\n"; the
//   header lines and the dot-stuffed body; "\r\n.\r\n"; "QUIT \r\n"; the server closes.
// Every reply is framed by lines and its code checked (greeting, HELO, MAIL, RCPT 2xx, DATA 3xx,
// the end of the data 2xx). A reply of another class, or one without a code, stays in the status
// line and closes the connection at once; success is reported only after a 2xx to the end of the
// data. Everything goes out through one output queue that keeps what a short send left for the
// next write readiness. The own host name is looked up on a worker; HELO goes when it is back.
// A dialogue that makes no progress for the time-out ends as an error.
//
// Everything runs on the UI thread: the socket's notifications, and the messages that the
// host-name worker and the time-out clock post to the socket through the message bus (headless
// callers run platform::ServiceSockets and MessageBus::DispatchPending).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "net/smtp_reply_framer.h"
#include "platform/async_socket.h"
#include "platform/message_bus.h"

// One mail as the compose dialog holds it. The texts are taken as typed; StartMail removes what
// could add commands or header lines.
struct CSmtpMail {
    std::string server;  // the MailServer setting
    std::string from;    // the sender: `email` as read at start-up
    std::string to;      // the recipient's address
    std::string subject;
    std::string body;    // LF or CR LF line ends
    std::string myName;  // the MyName setting, for the last header line
};

// How a dialogue ended.
enum class SmtpOutcome {
    Sent,        // the server took the data (61218 shown)
    NotAllSent,  // the connection ended before the data were taken (61219 shown)
    Rejected,    // a reply of the wrong class or without a code; it stays in the status line
    Failed,      // a socket error, a time-out or an unframeable reply (error line shown)
};

// What the socket reports, on the UI thread. The mail dialog implements it (or takes
// CSmtpStatusReporter, which shows everything in the main frame's status line).
class ISmtpReporter {
public:
    virtual ~ISmtpReporter() = default;
    // A text for the status line (code 1): each reply as received, error texts, the contact text.
    virtual void ShowMailText(const std::string& text) = 0;
    // A string resource for the status line (code 1).
    virtual void ShowMailStatus(unsigned stringId) = 0;
    // The error line "<number> : <error text> | <place>\n" with a beep.
    virtual void LogMailError(const std::string& errorText, const std::string& place,
                              int number) = 0;
    // The warning beep of a rejected command (its reply is already shown).
    virtual void WarnBeep() {}
    // The connection has ended: the progress gauge goes back to 0 (code 7 with 0).
    virtual void ResetMailProgress() {}
    // The own host name has been found (the dialog shows it); it is kept for later mails.
    virtual void OwnHostNameFound(const std::string& /*name*/) {}
    // The dialogue is over and the socket closed.
    virtual void MailFinished(SmtpOutcome /*outcome*/) {}
};

// The reports as the program shows them: texts as status-line code 1 to the main frame, the
// error line with the loader's LogSocketError, the gauge reset posted as code 7.
class CSmtpStatusReporter : public ISmtpReporter {
public:
    void ShowMailText(const std::string& text) override;
    void ShowMailStatus(unsigned stringId) override;
    void LogMailError(const std::string& errorText, const std::string& place, int number) override;
    void WarnBeep() override;
    void ResetMailProgress() override;
};

class CSmtpSocket : public platform::AsyncSocket, private platform::MessageTarget {
public:
    static constexpr std::uint16_t kTag = 0x2141;
    // A piece of the body handed to one send.
    static constexpr std::size_t kPieceSize = 4096;
    // A time-out without any progress of the dialogue.
    static constexpr int kDefaultTimeoutMs = 60000;

    // The states of a dialogue.
    enum : int {
        kWaitGreeting = 0,
        kHeloSent = 1,
        kMailFromSent = 2,
        kRcptToSent = 3,
        kDataSent = 4,  // then header and body being sent
        kEndOfDataSent = 5,
        kQuitSent = 6,
    };

    // The reporter outlives the socket (the dialog owns both).
    explicit CSmtpSocket(ISmtpReporter* reporter);
    ~CSmtpSocket() override;

    // CMailDlg::SendMail: closes a dialogue still open and connects to mail.server on SmtpPort().
    // Reports 113 or 124 with 20001 and returns false when nothing could start; else shows 25000
    // and returns true (the dialogue goes on in the notifications).
    bool StartMail(const CSmtpMail& mail);
    // Closes the connection when it is open; nothing more is reported for this dialogue.
    void Close();

    int GetState() const { return m_state; }
    bool IsRunning() const { return IsOpen(); }
    // Bytes of the dot-stuffed body of the current mail, and of them sent.
    std::uint32_t BodyLength() const { return m_bodyLength; }
    std::uint32_t Sent() const { return m_sent; }
    std::uint16_t Tag() const { return m_tag; }

    // The own host name: empty until the first greeting's look-up found it; kept afterwards.
    const std::string& OwnHostName() const { return m_ownHostName; }
    void SetOwnHostName(const std::string& name) { m_ownHostName = name; }

protected:
    void OnConnect(int error) override;
    void OnSend(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

private:
    platform::LResult OnMessage(const platform::Message& msg) override;
    void HandleReplies();
    void HandleReply(const CSmtpReply& reply);
    void SendCommand(const std::string& command);
    void QueueMessage();
    void Flush();
    void Fail(const std::string& errorText, const std::string& place, int number);
    void Reject();
    void Finish(SmtpOutcome outcome);
    void EndOfStream();
    void StartHostNameLookup();
    void Touch();
    void StartClock();
    void StopClock();
    void CheckTimeOut();

    std::uint16_t m_tag = kTag;
    std::uint32_t m_bodyLength = 0;
    std::uint32_t m_sent = 0;
    int m_state = kWaitGreeting;
    ISmtpReporter* m_owner = nullptr;

    CSmtpMail m_mail;    // cleaned texts of the mail being sent (without the body)
    std::string m_body;  // the dot-stuffed body until it is queued
    std::string m_ownHostName;
    CSmtpReplyFramer m_framer;
    std::string m_out;            // the one output queue
    std::size_t m_outPos = 0;     // bytes of m_out already sent
    std::size_t m_bodyBegin = 0;  // where the body lies in m_out (when queued)
    std::size_t m_bodyEnd = 0;
    bool m_bodyQueued = false;
    bool m_dataAccepted = false;  // a 2xx answered the end of the data
    bool m_awaitingHostName = false;
    std::uint64_t m_serial = 0;  // the dialogue that posted messages belong to

    // The time-out clock: a worker that posts a tick while a dialogue runs.
    std::thread m_clock;
    std::mutex m_clockMutex;
    std::condition_variable m_clockWake;
    bool m_clockStop = false;
    std::int64_t m_lastProgressMs = 0;
};

// The SMTP port: the tests' hook when set, else QORNET_SMTP_PORT when it holds 1 to 65535, else 25.
int SmtpPort();
void SetSmtpPortForTests(int port);  // 0 goes back to the default
// The time-out of a dialogue without progress; 0 goes back to the default.
void SetSmtpTimeoutForTests(int ms);
// What the worker asks for the own host name instead of the resolver; null goes back to it.
void SetSmtpHostNameLookupForTests(std::string (*lookup)(std::uint32_t address));

// A header or command field as it goes on the wire: control characters (below 0x20 and 0x7F)
// removed, and '<' '>' as well when dropAngles is set.
std::string CleanMailField(const std::string& text, bool dropAngles);
// The body as it goes on the wire: CR, LF and CR LF line ends become CR LF, then every line that
// begins with '.' gets one more in front.
std::string StuffMailBody(const std::string& body);
