// The "HTTP Interaktiv" window in the whole browser against nginx on 127.0.0.1: what it starts
// with, "Kontakt" and "Senden" with a typed request whose answer shows in the view, "Senden"
// without a connection, one window at a time, and the composed requests after it is closed.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/raw_request_dlg.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "tests/gui/browser_test.h"

namespace {

constexpr int kCmdHttpInteractive = 32792;
constexpr unsigned kServer = 300;
constexpr unsigned kPort = 301;
constexpr unsigned kRequest = 302;
constexpr unsigned kContact = 303;
constexpr unsigned kSend = 304;

class RawRequestDlgTest : public browsertest::BrowserTest {
protected:
    RawRequestDlgTest() : BrowserTest("qor-raw-") {}

    void SetUp() override {
        BrowserTest::SetUp();
        m_onBeep = [this]() { ++m_beeps; };
        StartBrowser(true);
        StartNginx();
        m_frame->SetSize(100, 50, 800, 640);
        PumpFor(50);
    }

    void TearDown() override {
        if (CRawRequestDlg* dlg = CRawRequestDlg::Current()) dlg->OnOK();
        PumpFor(20);
        BrowserTest::TearDown();
    }

    void OnPumpRound() override { NotePaneText(); }

    CRawRequestDlg* OpenWindow() {
        wxCommandEvent cmd(wxEVT_MENU, kCmdHttpInteractive);
        m_frame->ProcessWindowEvent(cmd);
        PumpFor(20);
        return CRawRequestDlg::Current();
    }
    static wxTextCtrl* Edit(CRawRequestDlg* dlg, unsigned id) {
        return dynamic_cast<wxTextCtrl*>(dlg->FindWindow(platform::WxIdFromResId(id)));
    }
    static std::string Field(CRawRequestDlg* dlg, unsigned id) {
        wxTextCtrl* e = Edit(dlg, id);
        return e ? platform::FromWx(e->GetValue()) : std::string("<none>");
    }
    static void Click(CRawRequestDlg* dlg, unsigned id) {
        wxWindow* b = dlg->FindWindow(platform::WxIdFromResId(id));
        ASSERT_NE(b, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, b->GetId());
        click.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(click);
    }
    CQorDocLoader* Loader() const { return dynamic_cast<CQorDocLoader*>(m_doc->GetLoader()); }
    bool Connected() const { return Loader()->IsBusy() && !Loader()->IsConnecting(); }

    bool LoadPage(const std::string& name, const std::string& bytes) {
        Serve(name, bytes);
        TypeUrl(Url("/" + name));
        return PumpUntil([&] { return DocumentHolds(bytes) && !Loader()->IsBusy(); });
    }
    bool ViewShows(const std::string& word) {
        bool found = false;
        PumpUntil([&] {
            for (const browsertest::ParsedWord& w : ParsedWords())
                if (w.text.find(word) != std::string::npos) found = true;
            return found;
        });
        return found;
    }

    int m_beeps = 0;
};

// The window starts with the page's server and port and the request sent for it; the command
// does not open a second one while it is there.
TEST_F(RawRequestDlgTest, StartsWithTheLastRequestAndItsServerAndIsOpenedOnce) {
    ASSERT_TRUE(LoadPage("a.html", "<HTML><BODY><P>Erste Seite</BODY></HTML>\n"));
    EXPECT_TRUE(m_frame->IsCommandEnabled(kCmdHttpInteractive));
    CRawRequestDlg* dlg = OpenWindow();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(platform::FromWx(dlg->GetTitle()), "HTTP Interaktiv");
    EXPECT_EQ(Field(dlg, kServer), "127.0.0.1");
    EXPECT_EQ(Field(dlg, kPort), std::to_string(m_port));
    const std::string request = Field(dlg, kRequest);
    EXPECT_EQ(request.rfind("GET /a.html HTTP/1.0\n", 0), 0u) << request;
    EXPECT_EQ(request.find('\r'), std::string::npos) << "the edit shows LF line ends";
    std::string expected = GetLastDocumentRequest();
    for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;)
        expected.replace(at, 2, "\n");
    EXPECT_EQ(request, expected);
    EXPECT_TRUE(Edit(dlg, kRequest)->IsMultiLine());
    for (auto [id, label] : {std::pair{kContact, "Kontakt"}, std::pair{kSend, "Senden"},
                             std::pair{platform::kResIdOk, "Schließen"}})
        EXPECT_EQ(dlg->FindWindow(platform::WxIdFromResId(id))->GetLabel(),
                  wxString::FromUTF8(label));

    EXPECT_EQ(OpenWindow(), dlg);
    int windows = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<CRawRequestDlg*>(w) && !w->IsBeingDeleted()) ++windows;
    EXPECT_EQ(windows, 1);

    // Escape closes it as "Schließen" does.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(dlg);
    dlg->GetEventHandler()->ProcessEvent(escape);
    PumpFor(20);
    EXPECT_EQ(CRawRequestDlg::Current(), nullptr);
    EXPECT_NE(OpenWindow(), nullptr) << "a new window after the first closed";
}

// "Kontakt" takes the server and port typed into the window; "Senden" sends the typed text with
// CR LF line ends and nothing composed; the answer shows in the view.
TEST_F(RawRequestDlgTest, KontaktAndSendenBringTheAnswerToTheTypedRequestIntoTheView) {
    Serve("antwort.html", "<HTML><BODY><P>Rohe Antwort</BODY></HTML>\n");
    CRawRequestDlg* dlg = OpenWindow();  // the empty start document: no server yet
    ASSERT_NE(dlg, nullptr);
    Edit(dlg, kServer)->ChangeValue("127.0.0.1");
    Edit(dlg, kPort)->ChangeValue(wxString::Format("%d", m_port));
    Edit(dlg, kRequest)->ChangeValue("GET /antwort.html HTTP/1.0\nUser-Agent: von Hand\n\n");
    Click(dlg, kContact);
    ASSERT_TRUE(PumpUntil([&] { return Connected(); })) << PaneTexts();
    PumpFor(100);
    EXPECT_EQ(NginxRequests("/"), 0) << "no composed request on the raw connection";
    Click(dlg, kSend);
    EXPECT_TRUE(ViewShows("Antwort")) << PaneTexts();
    EXPECT_EQ(NginxRequests("/antwort.html"), 1);
    const std::string log = browsertest::ReadFile(m_dir / "access.log");
    EXPECT_NE(log.find("von Hand"), std::string::npos) << log;
    EXPECT_EQ(m_beeps, 0) << PaneTexts();
    // The answer belongs to the typed request, not to the address contacted: no cache keeps it.
    ASSERT_TRUE(PumpUntil([&] { return !Loader()->IsBusy(); })) << PaneTexts();
    EXPECT_FALSE(m_cache->Contains(Url("/")));
    EXPECT_FALSE(m_cache->Contains(Url("/antwort.html")));
}

// A port that is no number from 1 to 65535 starts nothing.
TEST_F(RawRequestDlgTest, KontaktWithABadPortStartsNothing) {
    CRawRequestDlg* dlg = OpenWindow();
    ASSERT_NE(dlg, nullptr);
    Edit(dlg, kServer)->ChangeValue("127.0.0.1");
    for (const char* port : {"0", "65536", "80x", "", "-1", "99999999999"}) {
        Edit(dlg, kPort)->ChangeValue(port);
        Click(dlg, kContact);
        EXPECT_FALSE(Loader()->IsBusy()) << port;
    }
}

// Without a connection "Senden" reports the failed send once, and nothing goes out later.
TEST_F(RawRequestDlgTest, SendenWithoutAConnectionReportsOneSendErrorLine) {
    CRawRequestDlg* dlg = OpenWindow();
    ASSERT_NE(dlg, nullptr);
    Edit(dlg, kRequest)->ChangeValue("GET /nie.html HTTP/1.0\n\n");
    Click(dlg, kSend);
    PumpFor(300);
    EXPECT_EQ(m_beeps, 1);
    int sendLines = 0;
    for (const std::string& t : m_paneTexts) {
        std::string line = t;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.size() >= 7 && line.compare(line.size() - 7, 7, " | Send") == 0) ++sendLines;
    }
    EXPECT_EQ(sendLines, 1) << PaneTexts();
    EXPECT_NE(PaneTexts().find("668 : "), std::string::npos) << PaneTexts();
    // A later contact does not send the refused text unasked.
    Edit(dlg, kServer)->ChangeValue("127.0.0.1");
    Edit(dlg, kPort)->ChangeValue(wxString::Format("%d", m_port));
    Click(dlg, kContact);
    ASSERT_TRUE(PumpUntil([&] { return Connected(); })) << PaneTexts();
    PumpFor(200);
    EXPECT_EQ(NginxRequests("/nie.html"), 0);
}

// Closing the window while its raw connection is open switches raw mode off: the next
// navigation composes and sends its request again.
TEST_F(RawRequestDlgTest, AfterClosingTheNextNavigationComposesItsRequest) {
    CRawRequestDlg* dlg = OpenWindow();
    ASSERT_NE(dlg, nullptr);
    Edit(dlg, kServer)->ChangeValue("127.0.0.1");
    Edit(dlg, kPort)->ChangeValue(wxString::Format("%d", m_port));
    Click(dlg, kContact);
    ASSERT_TRUE(PumpUntil([&] { return Connected(); })) << PaneTexts();
    Click(dlg, platform::kResIdOk);
    PumpFor(20);
    EXPECT_EQ(CRawRequestDlg::Current(), nullptr);
    const std::string page = "<HTML><BODY><P>Danach</BODY></HTML>\n";
    ASSERT_TRUE(LoadPage("danach.html", page)) << PaneTexts();
    EXPECT_TRUE(ViewShows("Danach"));
    EXPECT_EQ(GetLastDocumentRequest().rfind("GET /danach.html HTTP/1.0\r\n", 0), 0u)
        << GetLastDocumentRequest();
}

}  // namespace
