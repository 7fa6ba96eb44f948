// Forms submitted by the whole browser to a server that stores every raw request: a GET, a
// URL-encoded POST and a multipart POST with two files, each sent by a click on the page's own
// submit button.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/form_control_factory.h"
#include "app/qor_file_input_dlg.h"
#include "browser_test.h"
#include "net/doc_loader.h"
#include "tests/support/fixed_boundaries.h"
#include "view/multipart_body.h"
#include "view/qor_forms.h"

namespace {

using browsertest::ReadFile;
namespace fs = std::filesystem;

// The position of a form here is the formIndex that Control() takes: 0 for the GET, 1 for the
// URL-encoded POST, 2 for the upload. The values are picked so that encoding shows: a space in q,
// an entity that stands for an ampersand in t and pw, a line break in the textarea, and the
// unchecked box aus, which must be missing from the query. Changing a control here means changing
// the expected strings in the tests and the default counts of LoadPage().
const char kPage[] =
    "<html><head><title>Formulare</title></head><body>\n"
    "<form action=\"/suche\" method=\"get\">\n"
    "<input name=\"q\" value=\"a b\"> <input type=\"password\" name=\"pw\" value=\"geheim\">\n"
    "<input type=\"checkbox\" name=\"cb\" value=\"ja\" checked>\n"
    "<input type=\"checkbox\" name=\"aus\" value=\"nein\">\n"
    "<input type=\"submit\" value=\"Suchen\">\n"
    "</form>\n"
    "<form action=\"eintrag?x=1\" method=\"post\">\n"
    "<input name=\"t\" value=\"x&amp;y\"> <input type=\"password\" name=\"pw\" "
    "value=\"pa&amp;ss\">\n"
    "<select name=\"s\"><option value=\"1\">eins<option value=\"2\" selected>zwei</select>\n"
    "<textarea name=\"ta\">Zeile 1\nZeile 2</textarea>\n"
    "<input type=\"radio\" name=\"r\" value=\"a\" checked><input type=\"radio\" name=\"r\" "
    "value=\"b\">\n"
    "<input type=\"submit\" name=\"go\" value=\"Senden\">\n"
    "</form>\n"
    "<form action=\"/hochladen\" method=\"post\" enctype=\"multipart/form-data\">\n"
    "<input name=\"titel\" value=\"Bericht\"> <input type=\"file\" name=\"dateien\">\n"
    "<input type=\"password\" name=\"pw\" value=\"geheim\">\n"
    "<input type=\"hidden\" name=\"h\" value=\"verborgen\">\n"
    "<input type=\"submit\" value=\"Hochladen\">\n"
    "</form></body></html>\n";

// A test calls StartBrowser() and StartCaptureServer() first, then LoadPage(), finds a button with
// Control() and passes it to ClickAndCapture(), which returns the raw bytes the server stored.
// Header() and Body() cut those bytes up for the comparisons. Window pointers from Control()
// belong to the page as it is loaded now, so they are looked up again after every LoadPage().
class FormSubmitE2eTest : public browsertest::BrowserTest {
protected:
    FormSubmitE2eTest() : BrowserTest("qor-formsubmit-") {}

    // The browser side is taken down while the server is still running. The pointer is null if the
    // test ended before StartCaptureServer() made the process.
    void TearDown() override {
        BrowserTest::TearDown();
        if (m_server) m_server->Stop();
    }

    // The capture server on a free port, serving www/ and storing requests in requests/.
    void StartCaptureServer() {
        const fs::path portFile = m_dir / "port";
        m_server = std::make_unique<loadertest::ChildProcess>(
            std::vector<std::string>{
                "python3", std::string(QOR_SOURCE_DIR) + "/tests/support/capture_server.py",
                (m_dir / "www").string(), (m_dir / "requests").string(), portFile.string(), "120"},
            (m_dir / "server.log").string());
        ASSERT_TRUE(m_server->Started());
        // The server is told where to write its port, so the file's appearance is the sign that
        // the number is known. The server log goes into the failure message because the child's
        // own output is not seen otherwise.
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(portFile); }, 20000))
            << "the capture server's port file: " << ReadFile(m_dir / "server.log");
        m_port = std::stoi(ReadFile(portFile));
        ASSERT_TRUE(loadertest::WaitForPort(m_port));
    }

    // Pads the number to four digits, so 0 gives "0000.raw" and 12 gives "0012.raw". This has to
    // match the names under which the capture server stores its requests.
    static std::string RequestName(std::size_t i) {
        char name[24];
        std::snprintf(name, sizeof name, "%04zu.raw", i);
        return name;
    }
    // Reads from number 0 up to the first missing file, so it relies on numbering without gaps. An
    // index in the result is therefore also the file's number, which ClickAndCapture() uses to set
    // m_lastRequest.
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (std::size_t i = 0;; ++i) {
            const fs::path p = m_dir / "requests" / RequestName(i);
            if (!fs::exists(p)) break;
            out.push_back(ReadFile(p));
        }
        return out;
    }

    // The page loaded and every control of it made.
    void LoadPage(const std::string& name = "formular.html", const std::string& page = kPage,
                  int formCount = 3, int controlCount = 19) {
        Serve(name, page);
        TypeUrl(Url("/" + name));
        // Forms() is asked again on every turn, as it can be null while no forms exist yet. The
        // number of forms must match exactly, the number of controls is a lower bound. The
        // defaults fit kPage, and another page has to bring its own counts.
        ASSERT_TRUE(PumpUntil([&] {
            CQorForms* forms = m_view->Core().Forms();
            return ParserIdle() && forms && forms->FormCount() == formCount &&
                   forms->ControlCount() >= controlCount;
        })) << "the page's "
            << formCount << " forms and " << controlCount << " controls";
    }

    // Files for an upload: a short text and a binary one that holds CR LF, a lone LF and "--".
    void MakeUploadFiles() {
        m_fileA = m_dir / "a-erste.txt";
        m_fileB = m_dir / "b-zweite.bin";
        m_contentA = "Erste Datei\r\n";
        m_contentB.clear();
        // The cast keeps the low byte. As 37 is odd, each full run of 256 steps yields every byte
        // value once, NUL included, and i >> 8 makes neighbouring runs differ: i = 0 gives 0, i =
        // 256 gives 1.
        for (int i = 0; i < 70000; ++i) m_contentB += static_cast<char>((i * 37) ^ (i >> 8));
        m_contentB += "\r\n--\r\n\n";
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk when this method returns. Binary mode keeps the line ends as they are.
        std::ofstream(m_fileA, std::ios::binary) << m_contentA;
        std::ofstream(m_fileB, std::ios::binary) << m_contentB;
    }

    // The captured multipart request holds exactly the builder's body for these items (with
    // the boundaries it was sent with), and python's email parser reads the same fields and
    // file bytes back.
    void ExpectMultipart(const std::string& request, const std::vector<CMultipartItem>& items) {
        const std::string type = Header(request, "Content-type");
        const std::string prefix = "multipart/form-data; boundary=";
        // This must be a fatal check: substr(prefix.size()) below throws if the header is shorter
        // than the prefix, for example when it is missing and Header() returned an empty string.
        ASSERT_EQ(type.substr(0, prefix.size()), prefix) << type;
        testsupport::FixedBoundaries draws{{type.substr(prefix.size())}};
        const std::string body = Body(request);
        const std::string key = "multipart/mixed; boundary=";
        // The builder is made to repeat the boundaries of the captured request: the outer one is
        // queued first, then the ten characters after each inner multipart/mixed header, in body
        // order. With the same draws, the two bodies can be compared byte for byte.
        for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1))
            draws.queue.push_back(body.substr(at + key.size(), 10));
        CBodyBuffer expected;
        ASSERT_EQ(ComposeMultipartBody(items, draws.Source(), expected).error,
                  MultipartError::kNone);
        // Compared whole, but not printed whole: the body is large.
        EXPECT_EQ(body.size(), expected.Size());
        // The expected string is built with its length, since the binary file holds NUL bytes that
        // would end a C string early.
        EXPECT_TRUE(body == std::string(expected.Data(), expected.Size()));
        EXPECT_EQ(Header(request, "Content-length"), std::to_string(expected.Size()));

        const fs::path out = m_dir / "parsed.txt";
        // The script reads the stored file and not the request argument, so the request checked
        // here must be the one the latest ClickAndCapture() returned. Error output goes into the
        // same file, which lets the assertion below show why the script failed.
        const std::string command = "python3 " + std::string(QOR_SOURCE_DIR) +
                                    "/tests/support/read_multipart.py " + m_lastRequest.string() +
                                    " > " + out.string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(out);
        auto hex = [](const std::string& s) {
            static const char digits[] = "0123456789abcdef";
            std::string h;
            // The unsigned type keeps bytes from 0x80 up from becoming negative indexes into
            // digits. A carriage return becomes "0d".
            for (unsigned char c : s) {
                h += digits[c >> 4];
                h += digits[c & 15];
            }
            return h;
        };
        // One line per value in item order: a text item gives "titel - 42657269636874" for
        // "Bericht", a file item gives one line per file with its path and the hex of its bytes on
        // disk.
        std::string lines;
        for (const CMultipartItem& item : items) {
            if (!item.isFiles) lines += item.name + " - " + hex(item.value) + "\n";
            for (const std::string& f : item.files)
                lines += item.name + " " + f + " " + hex(ReadFile(f)) + "\n";
        }
        EXPECT_EQ(ReadFile(out), lines);
    }

    static CMultipartItem TextItem(const std::string& name, const std::string& value) {
        CMultipartItem item;
        item.name = name;
        item.value = value;
        return item;
    }
    static CMultipartItem FileItem(const std::string& name, std::vector<std::string> files) {
        CMultipartItem item;
        item.name = name;
        item.files = std::move(files);
        // ExpectMultipart() tells the two kinds of item apart by this flag, not by whether files
        // is empty.
        item.isFiles = true;
        return item;
    }

    // The window of the control of form formIndex with this type and name.
    wxWindow* Control(int formIndex, int type, const std::string& name) {
        CQorForms* forms = m_view->Core().Forms();
        // The lock is held until the method returns, so the element list stays locked during the
        // walk and the window lookup. The first match wins and null means no match. An unnamed
        // submit button is found with an empty name.
        auto lock = forms->Lock();
        for (const auto& el : forms->Elements())
            if (el->m_formIndex == formIndex && el->m_type == type && el->m_name == name)
                return m_view->FormControls().WindowOf(el->m_window);
        return nullptr;
    }

    // A click on a button as the toolkit reports it, then the request it sends.
    // The pictures of the page, fetched on their own, are passed over.
    std::string ClickAndCapture(wxWindow* button) {
        // Counted before the click, so that requests of earlier steps, such as the load of the
        // page itself, are not taken for the submission.
        const std::size_t before = Requests().size();
        if (!button) {
            // The fatal assertions of gtest need a function that returns void. Here the failure is
            // recorded and an empty string returned, on which the caller's comparisons fail too.
            ADD_FAILURE() << "no button to click";
            return std::string();
        }
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        // The handlers run inside this call, but the request reaches the server later, so it has
        // to be waited for.
        button->ProcessWindowEvent(click);
        std::string request;
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<std::string> all = Requests();
            for (std::size_t i = before; i < all.size(); ++i) {
                const std::string line = all[i].substr(0, all[i].find("\r\n"));
                // Looks at the request line only. The blank after ".gif" makes it match a target
                // that ends in .gif, as in "GET /x.gif HTTP/1.0".
                if (line.find(".gif ") != std::string::npos) continue;
                request = all[i];
                m_lastRequest = m_dir / "requests" / RequestName(i);
                return true;
            }
            return false;
        })) << "the request of the submission";
        // The answer arrives and is shown before the next step.
        PumpUntil([&] { return !m_doc->GetLoader() || !m_doc->GetLoader()->IsBusy(); }, 5000);
        return request;
    }

    static std::string Body(const std::string& request) {
        // The first blank line ends the headers. A multipart body has blank lines of its own,
        // which stay part of the result.
        const std::size_t at = request.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : request.substr(at + 4);
    }
    static std::string Header(const std::string& request, const std::string& name) {
        // The leading line break ties the name to the start of a header line. The comparison is
        // case-sensitive, so callers spell the name as the browser sends it, "Content-type" for
        // instance.
        const std::string key = "\r\n" + name + ": ";
        const std::size_t at = request.find(key);
        if (at == std::string::npos) return std::string();
        const std::size_t end = request.find("\r\n", at + key.size());
        return request.substr(at + key.size(), end - at - key.size());
    }

    std::unique_ptr<loadertest::ChildProcess> m_server;
    // Set by ClickAndCapture() and read by ExpectMultipart().
    fs::path m_lastRequest;
    fs::path m_fileA, m_fileB;
    std::string m_contentA, m_contentB;
};

TEST_F(FormSubmitE2eTest, GetAndUrlEncodedPostCarryTheFieldsExactly) {
    StartBrowser();
    StartCaptureServer();
    LoadPage();

    wxWindow* search = Control(0, kFormSubmit, "");
    ASSERT_NE(search, nullptr);
    const std::string get = ClickAndCapture(search);
    // The space in q becomes a plus sign, the unchecked aus is left out, and the button without a
    // name is sent as Submit.
    EXPECT_EQ(get.substr(0, get.find("\r\n")),
              "GET /suche?q=a+b&pw=geheim&cb=ja&Submit=Suchen HTTP/1.0");

    // The page loaded again after the GET; its controls are made anew.
    LoadPage();
    wxWindow* send = Control(1, kFormSubmit, "go");
    ASSERT_NE(send, nullptr);
    const std::string post = ClickAndCapture(send);
    // The relative action resolves against the server root, and its own query x=1 stays in the
    // request line while the fields go into the body.
    EXPECT_EQ(post.substr(0, post.find("\r\n")), "POST /eintrag?x=1 HTTP/1.0");
    EXPECT_EQ(Header(post, "Content-type"), "application/x-www-form-urlencoded");
    // The entity in the page is decoded first and then escaped, so x&amp;y arrives as x%26y. The
    // single LF of the textarea is sent as CR LF, %0D%0A.
    const std::string body = "t=x%26y&pw=pa%26ss&s=2&ta=Zeile+1%0D%0AZeile+2&r=a&go=Senden";
    EXPECT_EQ(Body(post), body);
    EXPECT_EQ(Header(post, "Content-length"), std::to_string(body.size()));
    // The kept copy of the request shows no password.
    const std::string& copy = GetLastDocumentRequest();
    // The mask has eight asterisks where the encoded password has seven characters, so it does not
    // give away the length.
    EXPECT_NE(copy.find("t=x%26y&pw=********&s=2"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("pa%26ss"), std::string::npos) << copy;

    // What the user changes is sent: a typed text, the other radio button of the group.
    LoadPage();
    auto* text = dynamic_cast<wxTextCtrl*>(Control(1, kFormText, "t"));
    wxWindow* radioB = nullptr;
    {
        CQorForms* forms = m_view->Core().Forms();
        auto lock = forms->Lock();
        // Both radio buttons share form, type and name, so Control() would return the first one,
        // "a". The value is what tells them apart. The enclosing block releases the lock before
        // the events below are processed.
        for (const auto& el : forms->Elements())
            if (el->m_type == kFormRadio && el->m_value == "b")
                radioB = m_view->FormControls().WindowOf(el->m_window);
    }
    ASSERT_NE(text, nullptr);
    ASSERT_NE(radioB, nullptr);
    // ChangeValue() sends no text event, so the new text has to reach the request without one.
    text->ChangeValue("neu: 100%");
    wxCommandEvent select(wxEVT_RADIOBUTTON, radioB->GetId());
    select.SetEventObject(radioB);
    // An event made by hand does not press the button itself, so r=b in the body depends on what
    // the handler does with it.
    radioB->ProcessWindowEvent(select);
    const std::string changed = ClickAndCapture(Control(1, kFormSubmit, "go"));
    // In the typed text the colon becomes %3A, the space a plus sign and the percent sign %25.
    EXPECT_EQ(Body(changed),
              "t=neu%3A+100%25&pw=pa%26ss&s=2&ta=Zeile+1%0D%0AZeile+2&r=b&go=Senden");
}

TEST_F(FormSubmitE2eTest, MultipartPostWithTwoFilesIsTheBuildersBodyAndParsesBack) {
    StartBrowser();
    StartCaptureServer();
    LoadPage();
    MakeUploadFiles();
    auto* input = dynamic_cast<CQorFileInputDlg*>(Control(2, kFormFile, "dateien"));
    ASSERT_NE(input, nullptr);
    // Typed into the field, and dropped on the control.
    input->AddFileName(m_fileB.string());
    input->OnDropFiles({m_fileA.string()});
    // The second file was added first, yet the list must give a before b. The expected multipart
    // items below rely on this order.
    ASSERT_EQ(input->FileNames(), (std::vector<std::string>{m_fileA.string(), m_fileB.string()}));

    wxWindow* upload = Control(2, kFormSubmit, "");
    ASSERT_NE(upload, nullptr);
    const std::string request = ClickAndCapture(upload);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /hochladen HTTP/1.0");
    // No password and no button in a multipart body.
    ExpectMultipart(request, {TextItem("titel", "Bericht"),
                              FileItem("dateien", {m_fileA.string(), m_fileB.string()}),
                              TextItem("h", "verborgen")});
}

// The sample page with every kind of control, as the program shows it.
TEST_F(FormSubmitE2eTest, TheSamplePageSendsEveryKindOfControl) {
    StartBrowser();
    StartCaptureServer();
    // The shipped sample is served unchanged, so an edit to it can require new counts and new
    // expected strings here.
    const std::string page = ReadFile(fs::path(QOR_SOURCE_DIR) / "sample" / "form.html");
    ASSERT_FALSE(page.empty());
    LoadPage("form.html", page, 4, 33);

    const std::string get = ClickAndCapture(Control(0, kFormSubmit, ""));
    // The ö is sent as the single byte F6, as in Latin-1. In UTF-8 it would be %C3%B6.
    EXPECT_EQ(get.substr(0, get.find("\r\n")),
              "GET /get?q=Fahrrad+%26+Zubeh%F6r&Submit=Suchen HTTP/1.0");

    LoadPage("form.html", page, 4, 33);
    const std::string post = ClickAndCapture(Control(1, kFormSubmit, "action"));
    EXPECT_EQ(post.substr(0, post.find("\r\n")), "POST /post HTTP/1.0");
    // Empty fields are still sent, as scribble= and auto= show, and the list sizes appears once
    // for each selected entry.
    EXPECT_EQ(Body(post),
              "name=Erika+Mustermann&pass=geheim&plz=12345&count=2&price=9.5&date=1996-05-01&"
              "range=3&scribble=&auto=&token=abc123&news=ja&ship=post&colour=gn&sizes=M&sizes=L&"
              "note=Erste+Zeile%0D%0AZweite+Zeile+%3Cmit+Klammern%3E&action=Absenden");

    LoadPage("form.html", page, 4, 33);
    MakeUploadFiles();
    auto* input = dynamic_cast<CQorFileInputDlg*>(Control(2, kFormFile, "files"));
    ASSERT_NE(input, nullptr);
    // Both files come in one drop, in reverse order, and are still expected as a before b in the
    // body.
    input->OnDropFiles({m_fileB.string(), m_fileA.string()});
    const std::string upload = ClickAndCapture(Control(2, kFormSubmit, ""));
    EXPECT_EQ(upload.substr(0, upload.find("\r\n")), "POST /upload HTTP/1.0");
    ExpectMultipart(upload, {TextItem("desc", "Zwei Dateien"),
                             FileItem("files", {m_fileA.string(), m_fileB.string()})});
}

}  // namespace
