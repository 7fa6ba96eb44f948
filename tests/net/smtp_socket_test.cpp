// The SMTP client against a scripted loopback peer that keeps every byte it gets: the dialogue
// byte for byte, replies split and merged, rejections, peers that close or fall silent, and
// what a hostile recipient or subject can bring to the wire.
#include "net/smtp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/debug_log.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/smtp_server.h"
#include "tests/support/test_dir.h"

namespace fs = std::filesystem;
using smtptest::Answer;
using smtptest::PeerScript;
using smtptest::Say;
using smtptest::SmtpPeer;

namespace {

// Everything the client reports, in order.
class RecordingReporter : public ISmtpReporter {
public:
    // Each report becomes one string with a prefix for its kind, so a test can compare a single
    // event, such as "status 61218", or the whole sequence with one vector comparison.
    void ShowMailText(const std::string& text) override { m_events.push_back("text " + text); }
    void ShowMailStatus(unsigned id) override {
        m_events.push_back("status " + std::to_string(id));
    }
    void LogMailError(const std::string& errorText, const std::string& place, int number) override {
        m_events.push_back("error " + std::to_string(number) + " : " + errorText + " | " + place);
    }
    void WarnBeep() override { m_events.push_back("beep"); }
    void ResetMailProgress() override { m_events.push_back("gauge 0"); }
    void OwnHostNameFound(const std::string& name) override { m_events.push_back("host " + name); }
    // The outcome is kept out of m_events, so lists of expected events need no entry for it. Send
    // waits for it to be set.
    void MailFinished(SmtpOutcome outcome) override { m_outcome = outcome; }

    bool Has(const std::string& event) const {
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }
    // rfind with position 0 can match only at the start of the event, so a reply that merely
    // contains the word "error" does not count.
    bool HasPrefix(const std::string& prefix) const {
        for (const std::string& e : m_events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Searches from the newest event backwards and drops the five characters of "text ", which
    // leaves the reply exactly as reported, line ends included. Without any text the result is
    // empty.
    std::string LastText() const {
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            if (it->rfind("text ", 0) == 0) return it->substr(5);
        return {};
    }
    std::string All() const {
        std::string s;
        for (const std::string& e : m_events) s += "[" + e + "]\n";
        return s;
    }

    std::vector<std::string> m_events;
    // Empty until MailFinished is called, which tells a dialogue still running from one that ended
    // in any way.
    std::optional<SmtpOutcome> m_outcome;
};

// Ignores the address it is given, so the expected bytes do not depend on how the machine running
// the test resolves its own address.
std::string FixedName(std::uint32_t) {
    return "testhost";
}
std::string NoName(std::uint32_t) {
    return "";
}
// The line break inside the name would end the HELO line early and turn the rest into a command of
// its own.
std::string HostileName(std::uint32_t) {
    return "evil\r\nRCPT TO: <x@y>";
}

// Binary mode keeps each CR LF as it was written, which the searches for whole log lines rely on.
// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The default body has a line that is just a dot, a line that begins with one and no line end at
// the close, so an ordinary run already exercises dot stuffing and the added final line end.
CSmtpMail Mail(const std::string& body = "Hallo\n.\n.x\nEnde") {
    CSmtpMail m;
    m.server = "127.0.0.1";
    m.from = "me@a.example";
    m.to = "you@b.example";
    m.subject = "Betreff";
    m.body = body;
    m.myName = "Max Muster";
    return m;
}

// The commands and header of the willing dialogue for Mail(), up to the body.
std::string Opening(const std::string& host = "testhost") {
    // Commands and header form one string because the peer records a single stream of bytes. The
    // host name appears twice, in the greeting and in the Autofeedback line, so a test that
    // changes it must expect both.
    return "HELO " + host +
           " \r\n"
           "MAIL FROM: me@a.example \r\n"
           "RCPT TO: <you@b.example> \r\n"
           "DATA \r\n"
           "From: me@a.example \r\n"
           "To: you@b.example \r\n"
           "Subject: Betreff \r\n"
           "Autofeedback from Qornet 32Bit 1.0.009 (Max Muster " +
           host + ")\r\n\r\n";
}

class SmtpSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSmtpHostNameLookupForTests(FixedName);
        m_dir = testsupport::MakeTestDir("qor-smtp");
        const char* old = std::getenv("TMP");
        // An unset TMP and an empty one are different states, so the flag records which it was and
        // TearDown can restore either.
        m_hadTmp = old != nullptr;
        // The value is copied before setenv runs, since changing the environment may invalidate
        // the pointer that getenv returned.
        if (old) m_oldTmp = old;
        setenv("TMP", m_dir.c_str(), 1);
        ResetDebugLogForTests();
    }
    void TearDown() override {
        // The socket goes first, while its reporter and the test hooks are still in place. The
        // calls after it put the process-wide overrides back, so they do not leak into the next
        // test.
        m_socket.reset();
        SetSmtpPortForTests(0);
        SetSmtpTimeoutForTests(0);
        SetSmtpHostNameLookupForTests(nullptr);
        ResetDebugLogForTests();
        if (m_hadTmp)
            setenv("TMP", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMP");
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Sends the mail to the port and waits until the dialogue is over.
    void Send(int port, const CSmtpMail& mail) {
        SetSmtpPortForTests(port);
        // The reporter is overwritten in place, so the pointer held by an existing socket stays
        // valid while events and outcome start empty for this mail.
        m_reporter = RecordingReporter();
        // The socket is created once and reused by later calls in the same test. Whatever it keeps
        // between mails, such as its host name, therefore carries over unless the test resets
        // m_socket.
        if (!m_socket) m_socket = std::make_unique<CSmtpSocket>(&m_reporter);
        // A failing ASSERT leaves only this function, and the calling test continues with its own
        // checks.
        ASSERT_TRUE(m_socket->StartMail(mail)) << m_reporter.All();
        ASSERT_TRUE(loadertest::PumpUntil([&] { return m_reporter.m_outcome.has_value(); }, 15000))
            << "the end of the dialogue; so far:\n"
            << m_reporter.All();
        EXPECT_FALSE(m_socket->IsRunning());
    }
    // Sends the mail to the peer and waits until the dialogue is over and the peer is done.
    void Run(SmtpPeer& peer, const CSmtpMail& mail = Mail()) {
        Send(peer.Port(), mail);
        // The client can finish before the peer has read its last bytes, so tests compare Received
        // only after this second wait.
        EXPECT_TRUE(loadertest::PumpUntil([&] { return peer.Done(); }, 15000))
            << "the peer's end of the connection";
    }
    std::string Log() const { return ReadFile(DebugLogPath()); }

    fs::path m_dir;
    bool m_hadTmp = false;
    std::string m_oldTmp;
    RecordingReporter m_reporter;
    // Declared after m_reporter and so destroyed before it, which keeps the socket's pointer to
    // the reporter valid for the socket's whole life.
    std::unique_ptr<CSmtpSocket> m_socket;
};

TEST_F(SmtpSocketTest, TheWholeDialogueGoesOutByteForByteAndOnlyTheDialogueIsLogged) {
    SmtpPeer peer(PeerScript{});
    Run(peer);
    // The two body lines that begin with a dot gain a second one, and the line end after "Ende"
    // belongs to the closing "\r\n.\r\n", not to the body.
    EXPECT_EQ(peer.Received(), Opening() + "Hallo\r\n..\r\n..x\r\nEnde\r\n.\r\nQUIT \r\n");
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
    const std::vector<std::string> expected = {
        "text Kontakt zum Rechner '127.0.0.1' auf  Port: " + std::to_string(peer.Port()) +
            " wird hergestellt",
        "text 220 peer ready\r\n",
        "host testhost",
        "text 250 peer\r\n",
        "text 250 OK\r\n",
        "text 250 OK\r\n",
        "text 354 go ahead\r\n",
        "text 250 2.0.0 queued\r\n",
        "text 221 bye\r\n",
        "status 61218",
    };
    // Comparing the full list also proves what is absent: no beep, no error and no gauge event. It
    // fixes the order too, with the host name found between the greeting and the answer to HELO.
    EXPECT_EQ(m_reporter.m_events, expected) << m_reporter.All();
    EXPECT_EQ(m_socket->BodyLength(), m_socket->Sent());
    // The length counts the body as sent: 15 bytes as written, plus 3 added CRs and 2 stuffed
    // dots, gives 20. The terminator and the header are not included.
    EXPECT_EQ(m_socket->BodyLength(), std::string("Hallo\r\n..\r\n..x\r\nEnde").size());

    const std::string log = Log();
    for (const char* line :
         {"220 peer ready\r\n", "HELO testhost \r\n", "MAIL FROM: me@a.example \r\n",
          "RCPT TO: <you@b.example> \r\n", "DATA \r\n", "354 go ahead\r\n", "250 2.0.0 queued\r\n",
          "QUIT \r\n", "221 bye\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    // These words occur only in the header and body, so finding one would mean that mail content
    // had reached the log along with the commands.
    for (const char* text : {"Hallo", "Ende", "Betreff", "Max Muster"})
        EXPECT_EQ(log.find(text), std::string::npos) << text << " in\n" << log;
}

TEST_F(SmtpSocketTest, AnEmptyBodyAndOneOfMorePiecesEndTheDataOnce) {
    struct Case {
        std::string body;
        std::string wire;
    };
    const std::string big(4097, 'a');
    std::string manyLines;
    for (int i = 0; i < 3000; ++i) manyLines += ".line " + std::to_string(i) + "\n";
    std::string manyWire;
    for (int i = 0; i < 3000; ++i) manyWire += "..line " + std::to_string(i) + "\r\n";
    for (const Case& c : {Case{"", ""}, Case{big, big}, Case{manyLines, manyWire}}) {
        SmtpPeer peer(PeerScript{});
        Run(peer, Mail(c.body));
        // The line end before the final dot is added whatever the body ends with. An empty body
        // still sends it, and the body of many lines, which already ends in CR LF, is followed by
        // a blank line.
        EXPECT_EQ(peer.Received(), Opening() + c.wire + "\r\n.\r\nQUIT \r\n")
            << "a body of " << c.body.size() << " bytes";
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
        EXPECT_TRUE(m_reporter.Has("status 61218"));
        EXPECT_EQ(m_socket->Sent(), c.wire.size());
    }
}

TEST_F(SmtpSocketTest, TheOwnHostNameIsLookedUpOnceAndKept) {
    SetSmtpHostNameLookupForTests(nullptr);  // the resolver itself
    const std::string expected = platform::HostNameOfIPv4(htonl(INADDR_LOOPBACK));
    // Both rounds go through the same m_socket, so the second one shows whether the name found in
    // the first is reused.
    for (int round = 0; round < 2; ++round) {
        SmtpPeer peer(PeerScript{});
        Run(peer);
        EXPECT_EQ(m_socket->OwnHostName(), expected);
        // The compared part is "HELO " with 5 bytes, the name, and " \r\n" with 3, which also
        // works when the resolver finds no name.
        EXPECT_EQ(peer.Received().substr(0, 5 + expected.size() + 3), "HELO " + expected + " \r\n");
        // The name is reported when it is found, and only then.
        EXPECT_EQ(m_reporter.Has("host " + expected), round == 0 && !expected.empty())
            << m_reporter.All();
    }
}

TEST_F(SmtpSocketTest, NoOwnHostNameSaysSoAndGreetsWithAnEmptyName) {
    SetSmtpHostNameLookupForTests(NoName);
    SmtpPeer peer(PeerScript{});
    Run(peer);
    EXPECT_TRUE(m_reporter.Has("status 61224")) << m_reporter.All();
    EXPECT_EQ(peer.Received().substr(0, 8), "HELO  \r\n");
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent);
    EXPECT_EQ(m_socket->OwnHostName(), "");
}

// A reply of the wrong class, or one without a code, at each step: nothing more is sent, the
// reply is the last text shown, with a beep, and the mail is not reported as sent.
TEST_F(SmtpSocketTest, ARejectionAtAnyStepStopsTheDialogueWithTheReplyShown) {
    struct Case {
        const char* step;  // the command answered wrongly ("" the greeting)
        const char* reply;
        // Counts the refused command as well, so a refusal of RCPT gives 3: HELO, MAIL and RCPT. A
        // refusal after the end of the data stays at 4, because the body is not a command.
        std::size_t commandsSent;
    };
    // The codes without a valid form cover too few digits, a letter among them, a fourth digit and
    // none at all. A valid code can still be wrong for its step: 354 does not answer HELO, and 250
    // does not answer DATA.
    const Case cases[] = {
        {"", "554 no service\r\n", 0},
        {"", "421 busy\r\n", 0},
        {"", "hello there\r\n", 0},
        {"", "22 short\r\n", 0},
        {"", "2x0 bad\r\n", 0},
        {"", "2200 long code\r\n", 0},
        {"HELO", "501 who?\r\n", 1},
        {"HELO", "354 odd\r\n", 1},
        {"MAIL", "550 not you\r\n", 2},
        {"MAIL", "no code at all\r\n", 2},
        {"RCPT", "450 later\r\n", 3},
        {"DATA", "250 but no go-ahead\r\n", 4},
        {"DATA", "554 no data\r\n", 4},
        {smtptest::kEndOfData, "554 5.7.1 refused\r\n", 4},
        {smtptest::kEndOfData, "452 full\r\n", 4},
    };
    for (const Case& c : cases) {
        PeerScript script;
        const std::string step = c.step;
        const std::string reply = c.reply;
        if (step.empty()) {
            script.greeting = Say(reply);
        } else {
            script.answer = [step, reply](const std::string& line) {
                // Only the line that begins with the chosen step gets the bad reply. The steps
                // before it are answered willingly, so the dialogue really reaches that point.
                if (line.rfind(step, 0) == 0) return Say(reply);
                return smtptest::WillingAnswer(line);
            };
        }
        SmtpPeer peer(script);
        Run(peer);
        const std::string got = peer.Received();
        std::size_t commands = 0;
        for (const char* verb : {"HELO ", "MAIL FROM:", "RCPT TO:", "DATA \r\n"})
            if (got.find(verb) != std::string::npos) ++commands;
        SCOPED_TRACE(std::string(c.step) + " answered " + c.reply);
        EXPECT_EQ(commands, c.commandsSent) << got;
        EXPECT_EQ(got.find("QUIT"), std::string::npos) << got;
        EXPECT_EQ(m_reporter.LastText(), c.reply) << m_reporter.All();
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Rejected) << m_reporter.All();
        EXPECT_TRUE(m_reporter.Has("beep"));
        EXPECT_FALSE(m_reporter.Has("status 61218")) << m_reporter.All();
        // A refusal is an answer from the server, not a failure of the connection, so it must not
        // also produce an error line.
        EXPECT_FALSE(m_reporter.HasPrefix("error")) << m_reporter.All();
    }
}

TEST_F(SmtpSocketTest, RepliesSplitAtEveryByteOrMergedKeepTheDialogueInStep) {
    // Every reply a byte at a time, multi-line ones among them.
    {
        PeerScript script;
        script.greeting = smtptest::ByteByByte("220-first line\r\n220-second\r\n220 last\r\n");
        // In a multi-line reply a hyphen after the code means that more lines follow, and a space
        // marks the last. The client must not send MAIL until "250 HELP" has arrived whole.
        script.answer = [](const std::string& line) {
            if (line.rfind("HELO", 0) == 0)
                return smtptest::ByteByByte("250-peer\r\n250-SIZE 1000\r\n250 HELP\r\n");
            Answer a = smtptest::WillingAnswer(line);
            Answer split = smtptest::ByteByByte(a.parts[0]);
            // Splitting the text builds a new Answer, so the close flag has to be carried over or
            // the peer would no longer close where the willing answer does.
            split.close = a.close;
            return split;
        };
        SmtpPeer peer(script);
        Run(peer);
        EXPECT_EQ(peer.Received(), Opening() + "Hallo\r\n..\r\n..x\r\nEnde\r\n.\r\nQUIT \r\n");
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
        EXPECT_TRUE(m_reporter.Has("text 220-first line\r\n220-second\r\n220 last\r\n"))
            << m_reporter.All();
        EXPECT_TRUE(m_reporter.Has("text 250-peer\r\n250-SIZE 1000\r\n250 HELP\r\n"));
    }
    // The greeting and the answer to HELO in one segment, before HELO was even sent (while the
    // host name is being looked up); the end of the data answered together with QUIT's answer.
    {
        m_socket.reset();  // a new socket looks its host name up again
        PeerScript script;
        script.greeting = Say("220 ready\r\n250 early hello\r\n");
        script.answer = [](const std::string& line) {
            // HELO gets no answer here because its reply already came with the greeting. Answering
            // again would put every later reply one step out of place.
            if (line.rfind("HELO", 0) == 0) return Answer{};
            if (line == smtptest::kEndOfData) return Say("250 queued\r\n221 bye\r\n");
            // QUIT's reply has gone out with the answer to the data, so only the close is left to
            // do.
            if (line.rfind("QUIT", 0) == 0) return Answer{{}, 0, true};
            return smtptest::WillingAnswer(line);
        };
        SmtpPeer peer(script);
        Run(peer);
        EXPECT_EQ(peer.Received(), Opening() + "Hallo\r\n..\r\n..x\r\nEnde\r\n.\r\nQUIT \r\n");
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
        const std::vector<std::string> replies = {"text 220 ready\r\n", "text 250 early hello\r\n"};
        auto at = std::find(m_reporter.m_events.begin(), m_reporter.m_events.end(), replies[0]);
        ASSERT_NE(at, m_reporter.m_events.end()) << m_reporter.All();
        // The early reply was available together with the greeting, yet it must be shown only
        // after the host name is found, since it belongs to a HELO not yet sent.
        EXPECT_EQ(*(at + 1), "host testhost");
        EXPECT_EQ(*(at + 2), replies[1]);
    }
}

TEST_F(SmtpSocketTest, APeerThatClosesBeforeTheDataAreTakenIsNeverASuccess) {
    struct Case {
        const char* name;
        PeerScript script;
    };
    std::vector<Case> cases;
    {
        PeerScript s;
        s.greeting = Say("220 and gone\r\n", true);
        cases.push_back({"after the greeting", s});
    }
    {
        PeerScript s;
        s.answer = [](const std::string& line) {
            if (line.rfind("DATA", 0) == 0) return Say("354 go\r\n", true);
            return smtptest::WillingAnswer(line);
        };
        cases.push_back({"after DATA", s});
    }
    {
        PeerScript s;
        // The only case that breaks off while the body is being sent. The others close in answer
        // to a line or right after the greeting.
        s.closeInsideData = 1000;
        cases.push_back({"inside the body", s});
    }
    {
        PeerScript s;
        s.answer = [](const std::string& line) {
            if (line == smtptest::kEndOfData) return Answer{{}, 0, true};
            return smtptest::WillingAnswer(line);
        };
        cases.push_back({"before answering the data", s});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpPeer peer(c.script);
        // The body has 2 << 20 = 2097152 bytes, which is 512 pieces of 4096, so sending it takes
        // many steps.
        Run(peer, Mail(std::string(2 << 20, 'b')));
        ASSERT_TRUE(m_reporter.m_outcome.has_value());
        // Which path notices the close depends on timing, so the test excludes just the one
        // outcome that would be wrong in all cases.
        EXPECT_NE(*m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
        EXPECT_FALSE(m_reporter.Has("status 61218")) << m_reporter.All();
        // Either the end was seen (61219) or a send met the broken connection (an error line).
        EXPECT_TRUE(m_reporter.Has("status 61219") || m_reporter.HasPrefix("error"))
            << m_reporter.All();
    }
}

TEST_F(SmtpSocketTest, RepliesTooLongOrOfTooManyLinesEndTheDialogueAsAnError) {
    std::string manyLines;
    // Together with the closing "220 end" this makes 102 lines, each of them short, so it is the
    // number of lines that ends the dialogue.
    for (int i = 0; i < 101; ++i) manyLines += "220-line\r\n";
    manyLines += "220 end\r\n";
    const std::string longLine(100 * 1024, 'x');
    const std::string cases[] = {
        longLine,                                  // no CR LF at all
        "220 " + std::string(1001, 'y') + "\r\n",  // one byte over the limit
        manyLines,
    };
    for (const std::string& greeting : cases) {
        PeerScript script;
        script.greeting = Say(greeting);
        SmtpPeer peer(script);
        Run(peer);
        // Not even HELO may go out, because the greeting was never accepted as a complete reply.
        EXPECT_EQ(peer.Received(), "");
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Failed) << m_reporter.All();
        EXPECT_TRUE(m_reporter.Has("error 303 : [10040] Message too long | OnReceive2"))
            << m_reporter.All();
    }
    // Right at the limits the reply is taken.
    PeerScript script;
    std::string hundred;
    // Ninety-nine continuation lines and the closing one make 100 lines. Each has 4 + 996 = 1000
    // characters before its CR LF, so the whole reply is 100 * 1002 = 100200 bytes.
    for (int i = 0; i < 99; ++i) hundred += "220-" + std::string(996, 'z') + "\r\n";
    script.greeting = Say(hundred + "220 " + std::string(996, 'z') + "\r\n");
    SmtpPeer peer(script);
    Run(peer);
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
}

TEST_F(SmtpSocketTest, ControlCharactersInToSubjectAndFromNeverAddCommandsOrHeaderLines) {
    SetSmtpHostNameLookupForTests(HostileName);
    CSmtpMail mail = Mail("x");
    mail.to = "you@b.example>\r\nRCPT TO: <evil@c.example>\r\nDATA\n\x01<";
    mail.subject = "Hi\r\nBcc: evil@c.example\r\n\r\nbody?\t";
    // The brackets stay in this field, as the expected MAIL FROM line shows. Only the line breaks
    // are removed.
    mail.from = "me@a.example\nRCPT TO: <evil@c.example>\r";
    mail.myName = "Max\r\nX-Evil: 1";
    SmtpPeer peer(PeerScript{});
    Run(peer, mail);
    const std::string got = peer.Received();
    EXPECT_EQ(got,
              "HELO evilRCPT TO: <x@y> \r\n"
              "MAIL FROM: me@a.exampleRCPT TO: <evil@c.example> \r\n"
              "RCPT TO: <you@b.exampleRCPT TO: evil@c.exampleDATA> \r\n"
              "DATA \r\n"
              "From: me@a.exampleRCPT TO: <evil@c.example> \r\n"
              "To: you@b.exampleRCPT TO: evil@c.exampleDATA \r\n"
              "Subject: HiBcc: evil@c.examplebody? \r\n"
              "Autofeedback from Qornet 32Bit 1.0.009 (MaxX-Evil: 1 evilRCPT TO: <x@y>)\r\n\r\n"
              "x\r\n.\r\nQUIT \r\n");
    std::size_t lines = 0;
    // Stepping by 2 moves past the CR LF just found. The 12 line ends are four commands, four
    // header lines, the blank line, the body "x", the dot and QUIT.
    for (std::size_t p = got.find("\r\n"); p != std::string::npos; p = got.find("\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, 12u);
}

TEST_F(SmtpSocketTest, ASilentPeerEndsInATimeOut) {
    SetSmtpTimeoutForTests(300);
    PeerScript script;
    // The peer accepts the connection and then says nothing, so the client's own time limit has to
    // end the dialogue.
    script.greeting = Answer{};  // no greeting
    SmtpPeer peer(script);
    SetSmtpPortForTests(peer.Port());
    CSmtpSocket socket(&m_reporter);
    ASSERT_TRUE(socket.StartMail(Mail()));
    ASSERT_TRUE(loadertest::PumpUntil([&] { return m_reporter.m_outcome.has_value(); }, 15000))
        << m_reporter.All();
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Failed);
    EXPECT_TRUE(m_reporter.Has("error 274 : [10060] Connection timed out | Timeout"))
        << m_reporter.All();
    EXPECT_FALSE(socket.IsRunning());
}

TEST_F(SmtpSocketTest, AServerThatStaysAfterQuitStillHasTheMailReportedAsSent) {
    SetSmtpTimeoutForTests(300);
    PeerScript script;
    script.answer = [](const std::string& line) {
        if (line.rfind("QUIT", 0) == 0) return Say("221 bye\r\n");  // and stays
        return smtptest::WillingAnswer(line);
    };
    SmtpPeer peer(script);
    // The peer does not close after QUIT, so Run can return only once the client has given up
    // waiting and closed the connection itself.
    Run(peer);
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
    // Running out of time at this point must add nothing after the success, because the server had
    // already accepted the mail.
    EXPECT_EQ(m_reporter.m_events.back(), "status 61218");
    EXPECT_FALSE(m_reporter.HasPrefix("error")) << m_reporter.All();
}

TEST_F(SmtpSocketTest, RepliesAreLoggedAndShownAsTheyCameNeverReadAsFormats) {
    PeerScript script;
    // Used as a printf format, this text would read or write through arguments that were never
    // passed. The checks below want it back unchanged, both in the event and in the log.
    script.greeting = Say("220 100%s %n %d%% %999999999s\r\n");
    SmtpPeer peer(script);
    Run(peer);
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
    EXPECT_TRUE(m_reporter.Has("text 220 100%s %n %d%% %999999999s\r\n")) << m_reporter.All();
    EXPECT_NE(Log().find("220 100%s %n %d%% %999999999s\r\n"), std::string::npos) << Log();
}

TEST_F(SmtpSocketTest, ANewMailClosesTheDialogueStillOpenAndStartsOver) {
    PeerScript silent;
    silent.greeting = Answer{};
    SmtpPeer first(silent);
    SetSmtpPortForTests(first.Port());
    // Created here so that Send finds m_socket already set and starts the second mail on the very
    // socket whose first dialogue is still open.
    m_socket = std::make_unique<CSmtpSocket>(&m_reporter);
    ASSERT_TRUE(m_socket->StartMail(Mail()));
    // Lets the first connection get under way, so the next mail interrupts a dialogue and not
    // merely a request to start one.
    loadertest::PumpFor(100);
    SmtpPeer second(PeerScript{});
    Run(second);
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
    EXPECT_TRUE(loadertest::PumpUntil([&] { return first.Done(); }, 15000))
        << "the first peer sees its connection closed";
    // The client speaks only after a greeting, and this peer sent none.
    EXPECT_EQ(first.Received(), "");
}

TEST_F(SmtpSocketTest, AServerThatCannotBeReachedGivesTheErrorLineAndNoContact) {
    // Refused: the attempt starts, its end is reported later.
    SetSmtpPortForTests(loadertest::FreePort());
    CSmtpSocket socket(&m_reporter);
    // Starting succeeds even though the port refuses, because the result of connecting arrives
    // later through the reporter.
    ASSERT_TRUE(socket.StartMail(Mail()));
    ASSERT_TRUE(loadertest::PumpUntil([&] { return m_reporter.m_outcome.has_value(); }, 15000))
        << m_reporter.All();
    EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Failed);
    EXPECT_TRUE(m_reporter.Has("status 20001")) << m_reporter.All();
    EXPECT_TRUE(m_reporter.Has("error 253 : [10061] Connection refused | OnConnect"))
        << m_reporter.All();

    // A name that does not exist: nothing starts.
    RecordingReporter other;
    CSmtpSocket second(&other);
    CSmtpMail mail = Mail();
    // The top-level domain "invalid" is reserved and never resolves, so this lookup fails on any
    // properly configured network and StartMail itself returns false.
    mail.server = "mail.invalid";
    EXPECT_FALSE(second.StartMail(mail));
    EXPECT_EQ(other.m_events, (std::vector<std::string>{
                                  "error 124 : [11001] Host not found | Connect", "status 20001"}));
    EXPECT_FALSE(second.IsRunning());
}

// --- Against a real server ----------------------------------------------------------------------

TEST_F(SmtpSocketTest, ARealServerGetsTheMailByteForByte) {
    smtptest::RecordingSmtpServer server(m_dir / "server");
    ASSERT_TRUE(server.Ready()) << server.Error();
    std::string oneMegabyte;
    // Every seventh line begins with a dot, so stuffing is needed throughout the text and not just
    // at its start.
    for (int i = 0; oneMegabyte.size() < (1u << 20); ++i)
        oneMegabyte += (i % 7 == 0 ? ".dot line " : "line ") + std::to_string(i) + "\n";
    std::string edge;  // 4097 bytes, one more than a piece
    while (edge.size() < 4097) edge += edge.size() % 130 == 0 ? "." : "x";
    // Line ends go to 64, 129, 194 and so on, while the dots stand at multiples of 130. The dot at
    // 130 therefore directly follows the line end at 129, and every second line starts with a dot.
    for (std::size_t i = 64; i < edge.size(); i += 65) edge[i] = '\n';
    const std::string bodies[] = {"Hallo\n.\n.x\nEnde", "", edge, oneMegabyte};
    std::size_t index = 0;
    for (const std::string& body : bodies) {
        SCOPED_TRACE("a body of " + std::to_string(body.size()) + " bytes");
        Send(server.Port(), Mail(body));
        EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Sent) << m_reporter.All();
        EXPECT_EQ(m_reporter.m_events.back(), "status 61218");
        const std::vector<smtptest::ReceivedMail> mails = server.Mails();
        // One server takes all the bodies and its mails add up, so the count must rise by exactly
        // one each round. A mail delivered twice would show here.
        ASSERT_EQ(mails.size(), index + 1);
        const smtptest::ReceivedMail& got = mails[index++];
        EXPECT_EQ(got.from, "me@a.example");
        EXPECT_EQ(got.to, "you@b.example");
        // The server removes the stuffed dots; what it keeps ends with the line end before ".".
        std::string expected = Opening().substr(Opening().find("From: "));
        // Only LF needs expanding, because none of these bodies contains a CR.
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\n') expected += '\r';
            expected += body[i];
        }
        expected += "\r\n";
        // Compared as a condition, so a mismatch prints the sizes and the first 400 bytes instead
        // of two texts of a megabyte.
        EXPECT_TRUE(got.data == expected)
            << "received " << got.data.size() << " bytes, expected " << expected.size() << ":\n"
            << got.data.substr(0, 400);
    }
    const std::string log = Log();
    for (const char* line : {"220 testserver", "HELO testhost \r\n", "250 test server\r\n",
                             "MAIL FROM: me@a.example \r\n", "354 End data", "QUIT \r\n", "221 "})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    for (const char* text : {"Hallo", "dot line", "Betreff", "Max Muster"})
        EXPECT_EQ(log.find(text), std::string::npos) << text << " in the log";
}

TEST_F(SmtpSocketTest, ARealServerRefusingAtAnyStepLeavesItsReplyShown) {
    for (const char* stage : {"helo", "mail", "rcpt", "data", "end"}) {
        // A temporary refusal (4xx) and a permanent one (5xx) must end alike, as Rejected and with
        // no mail kept by the server.
        for (const char* code : {"451", "554"}) {
            const std::string reject = std::string(stage) + ":" + code;
            SCOPED_TRACE(reject);
            // Each combination gets a directory of its own, so the check for an empty mailbox
            // cannot see files from an earlier server.
            smtptest::RecordingSmtpServer server(m_dir / ("server-" + std::string(stage) + code),
                                                 reject);
            ASSERT_TRUE(server.Ready()) << server.Error();
            Send(server.Port(), Mail());
            EXPECT_EQ(m_reporter.m_outcome, SmtpOutcome::Rejected) << m_reporter.All();
            EXPECT_EQ(m_reporter.LastText(), std::string(code) + " refused at " + stage + "\r\n");
            EXPECT_FALSE(m_reporter.Has("status 61218")) << m_reporter.All();
            EXPECT_TRUE(server.Mails().empty());
        }
    }
}

TEST(SmtpText, BodiesAreStuffedAfterTheirLineEndsBecomeCrLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {".", ".."},
        {".\n", "..\r\n"},
        {"a\n.\nb", "a\r\n..\r\nb"},
        {"a\r\n.\r\n", "a\r\n..\r\n"},
        {"..x", "...x"},
        {" .x\n.", " .x\r\n.."},
        {"a\rb\r", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n.", "\r\n\r\n.."},
        {"x.y\n", "x.y\r\n"},
    };
    // Line ends are settled before the dots are: in "\r\r\n." the first CR ends a line by itself
    // and the CR LF ends another, so the dot starts a third line and is doubled. A dot after a
    // blank or inside a line stays single.
    for (const auto& [in, out] : cases) EXPECT_EQ(StuffMailBody(in), out) << in;
}

TEST(SmtpText, FieldsLoseControlCharactersAndToItsAngles) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x7fd" and
    // "\x01e" would each be read as one longer escape.
    EXPECT_EQ(CleanMailField("a\r\nb\tc\x7f"
                             "d\x01"
                             "e",
                             false),
              "abcde");
    EXPECT_EQ(CleanMailField("<a@b>", false), "<a@b>");
    EXPECT_EQ(CleanMailField("<a@b>", true), "a@b");
    // The byte 0xFC is negative where char is signed. It must still pass as a letter and not be
    // taken for a control character.
    EXPECT_EQ(CleanMailField("M\xFCller", false), "M\xFCller");
}

TEST(SmtpPort, TheHookThenTheEnvironmentThenTwentyFive) {
    unsetenv("QORNET_SMTP_PORT");
    EXPECT_EQ(SmtpPort(), 25);
    // Each value fails in its own way: empty, below the range, one above 65535, trailing text, or
    // a sign. All of them fall back to 25 rather than to a port read from part of the string.
    for (const char* bad : {"", "0", "65536", "12x", "-5"}) {
        setenv("QORNET_SMTP_PORT", bad, 1);
        EXPECT_EQ(SmtpPort(), 25) << bad;
    }
    setenv("QORNET_SMTP_PORT", "2525", 1);
    EXPECT_EQ(SmtpPort(), 2525);
    // The variable still holds 2525 at this point, so getting 4000 proves that the hook takes
    // precedence.
    SetSmtpPortForTests(4000);
    EXPECT_EQ(SmtpPort(), 4000);
    // Zero switches the hook off again. This test has no fixture to clean up after it, so the hook
    // and the variable are both cleared by hand.
    SetSmtpPortForTests(0);
    unsetenv("QORNET_SMTP_PORT");
}

// The program's reporter shows everything in the main frame's status line.
TEST(SmtpStatusReporter, TextsGoToTheStatusLineAndErrorsAsTheSocketErrorLine) {
    RegisterQorMessages();
    loadertest::FakeFrame frame;
    Services().frame = &frame;
    int beeps = 0;
    LoaderHooks().beep = [&] { ++beeps; };
    CSmtpStatusReporter reporter;
    reporter.ShowMailText("250 OK\r\n");
    reporter.ShowMailStatus(61218);
    reporter.LogMailError("[10054] Connection reset by peer", "OnClose", 229);
    reporter.WarnBeep();
    reporter.ResetMailProgress();
    // The frame receives its texts through the message bus, so pending messages must be delivered
    // before the lists are compared.
    platform::MessageBus::Instance().DispatchPending();
    // The frame and the counter are local to this test, so the global pointer and the beep hook
    // are cleared before either goes out of scope.
    Services().frame = nullptr;
    LoaderHooks().beep = nullptr;
    EXPECT_EQ(frame.m_texts,
              (std::vector<std::string>{"250 OK\r\n", "Mail wurde erfolgreich gesendet",
                                        "229 : [10054] Connection reset by peer | OnClose\n"}));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(frame.m_gauges, std::vector<long>{0});
}

}  // namespace
