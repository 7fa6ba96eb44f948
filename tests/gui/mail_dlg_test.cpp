// The mail dialog in the whole browser: its window and fields, "Zitieren" on the shown page, a
// mailto: link that opens it with the address, and the mail that reaches a real SMTP server
// (Debian's aiosmtpd on 127.0.0.1) after OK; the About box's "Mail an Author".
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/mail_dlg.h"
#include "base/settings.h"
#include "net/smtp_socket.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"
#include "tests/support/smtp_server.h"
#include "ui/history_list.h"

namespace {

constexpr unsigned kFrom = 277;
constexpr unsigned kTo = 278;
constexpr unsigned kSubject = 279;
constexpr unsigned kAttachment = 280;
constexpr unsigned kQuote = 281;
constexpr unsigned kAttach = 283;
constexpr unsigned kBody = 284;
constexpr unsigned kHost = 290;

std::atomic<int> g_hostLookups{0};
std::string CountedHostName(std::uint32_t) {
    ++g_hostLookups;
    return "rechner.test";
}

class MailDlgTest : public browsertest::BrowserTest {
protected:
    MailDlgTest() : BrowserTest("qor-mail-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        WriteProfileString(kSettingsSection, "email", "ich@example.org");
        WriteProfileString(kSettingsSection, "MyName", "Ich Selbst");
        WriteProfileString(kSettingsSection, "MailServer", "127.0.0.1");
        g_hostLookups = 0;
        SetSmtpHostNameLookupForTests(&CountedHostName);
        StartBrowserAndServer();
        // Made as the application makes it, with the sender the settings hold now.
        m_mail = std::make_unique<CMailDlg>(SettingString("email"));
        m_mail->InstallHooks([this]() -> wxWindow* { return m_frame; });
    }

    void TearDown() override {
        m_actionTimer.reset();
        CMailDlg::RemoveHooks();
        m_mail.reset();
        SetSmtpPortForTests(0);
        SetSmtpHostNameLookupForTests(nullptr);
        BrowserTest::TearDown();
    }

    void OnPumpRound() override { NotePaneText(); }

    // What the user does in the dialog once it shows (from inside its modal loop); then the
    // dialog ends with the button. A dialog that does not show within the bound is reported.
    void WhenDialogShows(std::function<void(wxWindow&)> action, int button) {
        m_actionTimer = std::make_unique<wxTimer>();
        m_dialogSeen = false;
        auto started = std::chrono::steady_clock::now();
        m_actionTimer->Bind(wxEVT_TIMER, [this, action, button, started](wxTimerEvent&) {
            wxWindow* w = m_mail->GetWindow();
            if (!w || !w->IsShown()) {
                if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10))
                    m_actionTimer->Stop();
                return;
            }
            m_actionTimer->Stop();
            m_dialogSeen = true;
            action(*w);
            wxWindow* b = w->FindWindow(button);
            ASSERT_NE(b, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, button);
            click.SetEventObject(b);
            b->GetEventHandler()->ProcessEvent(click);
        });
        m_actionTimer->Start(20);
    }

    static wxTextCtrl* Edit(wxWindow& w, unsigned id) {
        return dynamic_cast<wxTextCtrl*>(w.FindWindow(platform::WxIdFromResId(id)));
    }
    static std::string Text(wxWindow& w, unsigned id) {
        wxWindow* c = w.FindWindow(platform::WxIdFromResId(id));
        if (auto* e = dynamic_cast<wxTextCtrl*>(c)) return platform::FromWx(e->GetValue());
        return c ? platform::FromWx(c->GetLabel()) : std::string("<none>");
    }

    // A click on the laid-out word of the main view, as the mouse makes it.
    void ClickWord(const std::string& word) {
        QorRect r;
        ASSERT_TRUE(PumpUntil([&] {
            r = LaidOutRect([&](const CLayoutElement& e) {
                return browsertest::Trim(e.m_props.m_text.str()) == word;
            });
            return r.right > r.left;
        })) << word;
        ClickRect(m_view, r);
    }

    bool LoadPage(const std::string& name, const std::string& bytes) {
        Serve(name, bytes);
        TypeUrl(Url("/" + name));
        return PumpUntil([&] { return DocumentHolds(bytes) && !ParsedWords().empty(); });
    }

    std::unique_ptr<CMailDlg> m_mail;
    std::unique_ptr<wxTimer> m_actionTimer;
    bool m_dialogSeen = false;
};

TEST_F(MailDlgTest, TheWindowHasTheFieldsAndLabelsAndKeepsItsTextsWhenCancelled) {
    m_mail->m_subject = "Betreff vorher";
    m_mail->m_body = "Text vorher";
    std::string caption;
    std::vector<std::string> labels;
    bool attachDisabled = false;
    WhenDialogShows(
        [&](wxWindow& w) {
            caption = platform::FromWx(w.GetLabel());
            for (wxWindow* child : w.GetChildren())
                if (dynamic_cast<wxStaticText*>(child))
                    labels.push_back(platform::FromWx(child->GetLabel()));
            for (wxWindow* child : w.GetChildren())
                if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == "Attachment:")
                    attachDisabled = !child->IsEnabled();
            EXPECT_EQ(Text(w, kFrom), "ich@example.org");
            EXPECT_EQ(Text(w, kSubject), "Betreff vorher");
            EXPECT_EQ(Text(w, kBody), "Text vorher");
            EXPECT_FALSE(w.FindWindow(kAttachment)->IsEnabled());
            EXPECT_FALSE(w.FindWindow(kAttach)->IsEnabled());
            EXPECT_EQ(Text(w, kAttach), "Attach...");
            EXPECT_EQ(Text(w, kQuote), "Zitieren");
            EXPECT_TRUE(w.FindWindow(kQuote)->IsEnabled());
            EXPECT_EQ(Text(w, platform::kResIdOk), "OK");
            EXPECT_EQ(Text(w, platform::kResIdCancel), "Abbrechen");
            auto* body = Edit(w, kBody);
            ASSERT_NE(body, nullptr);
            EXPECT_TRUE(body->IsMultiLine());
            Edit(w, kSubject)->ChangeValue("anders");
        },
        wxID_CANCEL);
    EXPECT_EQ(m_mail->ComposeTo("du@example.org", m_frame), 0);
    EXPECT_TRUE(m_dialogSeen);
    EXPECT_EQ(caption, "Mail senden");
    for (const char* l : {"Von", "Mail and", "Subjekt:", "Attachment:"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;
    EXPECT_TRUE(attachDisabled);
    EXPECT_EQ(m_mail->m_subject, "Betreff vorher");
    EXPECT_EQ(m_mail->GetWindow(), nullptr);
}

// A mailto: link opens the dialog with its address; OK sends the mail to the server, and the
// page, the history and the URL field stay as they were.
TEST_F(MailDlgTest, AMailtoLinkOpensTheDialogAndOkDeliversTheMailByteForByte) {
    smtptest::RecordingSmtpServer server(m_dir / "smtp");
    ASSERT_TRUE(server.Ready()) << server.Error();
    SetSmtpPortForTests(server.Port());
    const std::string page =
        "<HTML><HEAD><TITLE>Post</TITLE></HEAD><BODY><P><A HREF=\"mailto:du@example.org\">"
        "Schreiben</A></BODY></HTML>\n";
    ASSERT_TRUE(LoadPage("mail.html", page));
    const std::string urlBefore = m_doc->GetUrl();
    const std::string fieldBefore =
        platform::FromWx(m_frame->GetUrlToolBar()->GetUrlEdit()->GetValue());
    const std::size_t historyBefore = m_history->GetCount();
    const int chainBefore = m_history->GetChainPosition();

    std::string shownTo;
    WhenDialogShows(
        [&](wxWindow& w) {
            shownTo = Text(w, kTo);
            Edit(w, kSubject)->ChangeValue("Gruss");
            Edit(w, kBody)->ChangeValue("Hallo\n.\n.x\nEnde");
        },
        wxID_OK);
    ClickWord("Schreiben");
    ASSERT_TRUE(PumpUntil([&] { return m_dialogSeen && m_mail->GetWindow() == nullptr; }))
        << "the dialog did not show and end";
    EXPECT_EQ(shownTo, "du@example.org");
    ASSERT_TRUE(PumpUntil([&] { return SawPaneText("Mail wurde erfolgreich gesendet"); }))
        << PaneTexts();
    const std::vector<smtptest::ReceivedMail> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "ich@example.org");
    EXPECT_EQ(mails[0].to, "du@example.org");
    EXPECT_EQ(mails[0].data,
              "From: ich@example.org \r\nTo: du@example.org \r\nSubject: Gruss \r\n"
              "Autofeedback from Qornet 32Bit 1.0.009 (Ich Selbst rechner.test)\r\n\r\n"
              "Hallo\r\n.\r\n.x\r\nEnde\r\n");

    EXPECT_EQ(m_doc->GetUrl(), urlBefore);
    EXPECT_TRUE(DocumentHolds(page));
    EXPECT_EQ(platform::FromWx(m_frame->GetUrlToolBar()->GetUrlEdit()->GetValue()), fieldBefore);
    EXPECT_EQ(m_history->GetCount(), historyBefore);
    EXPECT_EQ(m_history->GetChainPosition(), chainBefore);
    // Found at the first mail and shown from then on.
    EXPECT_EQ(m_mail->m_ownHostName, "rechner.test");
}

// Line breaks in a page's address, and '<' '>' around it, never reach the field: the link
// cannot add commands or header lines. Cancel sends nothing and LoadURL answers 0.
TEST_F(MailDlgTest, AMailtoAddressWithLineBreaksAndBracketsIsCleanedAndCancelSendsNothing) {
    smtptest::RecordingSmtpServer server(m_dir / "smtp");
    ASSERT_TRUE(server.Ready()) << server.Error();
    SetSmtpPortForTests(server.Port());
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"mailto:du@example.org\r\nRCPT TO: <boese@example.org>",
         "du@example.orgRCPT TO: boese@example.org"},
        {"mailto:<du@example.org>\nSubject: x", "du@example.orgSubject: x"},
        {"mailto:du@example.org\t\x7f#Anker", "du@example.org"},
    };
    for (const Case& c : cases) {
        std::string shown;
        WhenDialogShows([&](wxWindow& w) { shown = Text(w, kTo); }, wxID_CANCEL);
        EXPECT_EQ(m_doc->LoadURL(c.url), 0) << c.url;
        EXPECT_TRUE(m_dialogSeen) << c.url;
        EXPECT_EQ(shown, c.shown) << c.url;
    }
    PumpFor(200);
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_FALSE(m_mail->Socket().IsRunning());
}

// "Zitieren" replaces the body by the shown page, every line quoted; the sender stays the one of
// start-up; the own host name is looked up once and shown in the next dialog.
TEST_F(MailDlgTest, ZitierenQuotesEveryLineAndTheSenderAndHostNameStay) {
    smtptest::RecordingSmtpServer server(m_dir / "smtp");
    ASSERT_TRUE(server.Ready()) << server.Error();
    SetSmtpPortForTests(server.Port());
    ASSERT_TRUE(LoadPage("text.html",
                         "<HTML><BODY><P>Erste Zeile<BR>Zweite Zeile<P>Dritte</BODY></HTML>\n"));
    WriteProfileString(kSettingsSection, "email", "spaeter@example.org");
    m_mail->m_body = "alter Text";

    std::string body;
    std::string from;
    WhenDialogShows(
        [&](wxWindow& w) {
            from = Text(w, kFrom);
            wxWindow* quote = w.FindWindow(kQuote);
            wxCommandEvent click(wxEVT_BUTTON, kQuote);
            click.SetEventObject(quote);
            quote->GetEventHandler()->ProcessEvent(click);
            body = Text(w, kBody);
        },
        wxID_OK);
    EXPECT_EQ(m_doc->LoadURL("mailto:du@example.org"), 1);
    EXPECT_EQ(from, "ich@example.org");
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.find("alter Text"), std::string::npos) << body;
    EXPECT_EQ(body.find('\r'), std::string::npos) << "the edit holds LF alone";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t nl = body.find('\n', at);
        lines.push_back(body.substr(at, nl == std::string::npos ? nl : nl - at));
        at = nl == std::string::npos ? body.size() : nl + 1;
    }
    ASSERT_GE(lines.size(), 3u) << body;
    for (const std::string& l : lines) EXPECT_EQ(l.substr(0, 1), ">") << body;
    EXPECT_NE(body.find(">Erste Zeile"), std::string::npos) << body;
    EXPECT_NE(body.find("Zweite Zeile"), std::string::npos) << body;
    EXPECT_NE(body.find("Dritte"), std::string::npos) << body;
    ASSERT_TRUE(PumpUntil([&] { return server.Mails().size() == 1; })) << PaneTexts();
    EXPECT_NE(server.Mails()[0].data.find("From: ich@example.org \r\n"), std::string::npos);
    EXPECT_NE(server.Mails()[0].data.find("\r\n>Erste Zeile"), std::string::npos)
        << server.Mails()[0].data;
    ASSERT_TRUE(PumpUntil([&] { return !m_mail->Socket().IsRunning(); })) << PaneTexts();

    // The second mail: the name found for the first is shown, and not looked up again.
    std::string host;
    WhenDialogShows([&](wxWindow& w) { host = Text(w, kHost); }, wxID_OK);
    EXPECT_EQ(m_doc->LoadURL("mailto:du@example.org"), 1);
    EXPECT_EQ(host, "rechner.test");
    ASSERT_TRUE(PumpUntil([&] { return server.Mails().size() == 2; })) << PaneTexts();
    EXPECT_EQ(g_hostLookups.load(), 1);
    EXPECT_NE(server.Mails()[1].data.find("(Ich Selbst rechner.test)\r\n"), std::string::npos);
}

// What the fields hold, however it got there, cannot add a recipient or a header line: one
// RCPT command and the header's three field lines reach the server.
TEST_F(MailDlgTest, SendMailTakesNoLineBreaksOrBracketsFromItsFieldsToTheWire) {
    smtptest::RecordingSmtpServer server(m_dir / "smtp");
    ASSERT_TRUE(server.Ready()) << server.Error();
    SetSmtpPortForTests(server.Port());
    // The server takes only addresses without blanks; what is left of each text is one.
    CMailDlg mail("ich@example.org\r\nBcc\x7f");
    mail.m_to = "du@example.org>\r\nRCPT\tTO<boese";
    mail.m_subject = "Hallo\nBcc: boese@example.org\r";
    mail.m_body = "Text";
    EXPECT_EQ(mail.SendMail(), 0);
    ASSERT_TRUE(PumpUntil([&] { return server.Mails().size() == 1 && !mail.Socket().IsRunning(); }))
        << PaneTexts();
    const smtptest::ReceivedMail got = server.Mails()[0];
    EXPECT_EQ(got.to, "du@example.orgRCPTTOboese");
    EXPECT_EQ(got.from, "ich@example.orgBcc");
    EXPECT_EQ(got.data.substr(0, got.data.find("Autofeedback")),
              "From: ich@example.orgBcc \r\n"
              "To: du@example.orgRCPTTOboese \r\n"
              "Subject: HalloBcc: boese@example.org \r\n");
}

TEST_F(MailDlgTest, MailAnAuthorRunsTheDialogWithTheAuthorsAddress) {
    CAboutDlg about(m_frame);
    about.TransferDataToWindow();
    wxWindow* button = about.FindWindow(285);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled());
    std::string shownTo;
    WhenDialogShows([&](wxWindow& w) { shownTo = Text(w, kTo); }, wxID_CANCEL);
    wxCommandEvent click(wxEVT_BUTTON, 285);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(m_dialogSeen);
    EXPECT_EQ(shownTo, about.m_mail);
}

}  // namespace
