// Form commands, queries, reset and sending over fake control windows and a recording sender.
#include "view/form_submit.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "../support/fake_form_controls.h"
#include "../support/fixed_boundaries.h"
#include "../support/test_dir.h"
#include "view/multipart_body.h"
#include "view/qor_forms.h"

namespace {

// One object plays both the control windows and the store of chosen files, so a test fills files
// under the handle that Input returned for the file control.
class FakeControlsWithFiles : public FakeFormControls, public IFileInputList {
public:
    std::vector<std::string> FileNames(ControlHandle control) override {
        // Looking up with find keeps a query from adding an entry. A control for which the test
        // set nothing has no files chosen.
        auto it = files.find(control);
        return it == files.end() ? std::vector<std::string>() : it->second;
    }
    std::map<ControlHandle, std::vector<std::string>> files;
};

// One call on the sender, flattened so that the three kinds can be compared in order in one list.
// Fields a kind has no use for stay empty: a GET fills url alone, and a MESSAGE carries its text
// in body.
struct Sent {
    std::string kind;  // "GET", "POST" or "MESSAGE"
    std::string url;
    std::string contentType;
    std::string body;
    std::string shown;
};

class RecordingSender : public IFormSender {
public:
    std::string ResolveAction(const std::string& action) override {
        return "http://127.0.0.1/dir/" + action;
    }
    void LoadUrl(const std::string& url) override { sent.push_back({"GET", url, "", "", ""}); }
    void Post(const std::string& url, const std::string& contentType, const char* body,
              std::size_t length, const std::string& shownBody) override {
        // The body is copied by its length, not up to a zero byte, because an uploaded file may
        // contain zeros. The copy also stays readable after the caller's buffer is gone.
        sent.push_back({"POST", url, contentType, std::string(body, length), shownBody});
    }
    void ShowMessage(const std::string& text) override {
        sent.push_back({"MESSAGE", "", "", text, ""});
    }
    std::vector<Sent> sent;
};

// Stands in for the parser: Form, Input, Select, TextArea and EndForm are called in the order of
// the tags on a page, and that order decides which form a control belongs to. Click then plays the
// user.
class FormSubmitTest : public ::testing::Test {
public:  // the case tables build their forms through these
    // The sender is set in the constructor body because m_sender is declared after m_forms and
    // does not exist yet while m_forms is being built.
    FormSubmitTest() { m_forms.SetSender(&m_sender); }

    void Form(const std::string& action, bool post,
              const std::string& encType = "application/x-www-form-urlencoded") {
        m_forms.AddForm(action, post, "", "", encType);
    }
    // Moves on to the next form index. Controls created from here on belong to the form that is
    // added next, even if its Form call comes later.
    void EndForm() { m_forms.NextFormIndex(); }
    ControlHandle Input(int kind, const std::string& name, const std::string& value = "",
                        bool checked = false) {
        // CreateInputControl needs somewhere to report the control's size; the tests do not look
        // at it.
        std::int32_t w = 0, h = 0;
        const ControlHandle c = m_forms.CreateInputControl(kind, name.c_str(), value.c_str(), &w,
                                                           &h, checked, false, "");
        // The parser shows a text field's VALUE in it.
        if (c && kind != kFormCheckBox && kind != kFormRadio) m_controls.SetText(c, value);
        return c;
    }
    ControlHandle Select(const std::string& name, bool multiple,
                         const std::vector<std::tuple<std::string, std::string, bool>>& options) {
        const ControlHandle s = m_forms.CreateSelect(name.c_str(), multiple, false);
        for (const auto& [text, value, selected] : options)
            m_forms.AddOption(s, text, value, selected, false);
        return s;
    }
    // The tag's text is set twice on purpose: once as what the window shows now, and once as the
    // default that a reset goes back to.
    ControlHandle TextArea(const std::string& name, const std::string& tagText) {
        std::int32_t w = 0, h = 0;
        const ControlHandle c = m_forms.CreateTextArea(name.c_str(), 2, 40, &w, &h, false);
        m_controls.SetText(c, tagText);
        m_forms.SetDefaultText(c, tagText);
        return c;
    }
    // Direct access to the fake window, for changing a control as the user would, without the
    // forms noticing. The result of Find is dereferenced at once, so c must be a handle the fake
    // knows.
    FakeFormControls::Window& W(ControlHandle c) { return *m_controls.Find(c); }
    // Sends the bare control id, so the notification code in the high word is 0. The result tells
    // whether the forms took the command as theirs, not whether anything was sent.
    bool Click(ControlHandle c) { return m_forms.OnFormCommand(kFormControlId, c); }

    // Has to be declared before m_forms, which is given its address on construction and is
    // destroyed before it.
    FakeControlsWithFiles m_controls;
    CQorForms m_forms{&m_controls};
    RecordingSender m_sender;
};

TEST_F(FormSubmitTest, QueriesTakeEachControlKindAsSubmissionDoes) {
    struct Case {
        const char* what;
        std::function<ControlHandle(FormSubmitTest&)> build;  // returns the clicked button
        // Each pair ends in "&", the last one too; the sending code drops that final character, as
        // the GET and POST test shows.
        std::string query;
    };
    const Case cases[] = {
        {"blanks and ampersands",
         [](FormSubmitTest& t) {
             // The blank turns into "+", and the "&" inside a value into %26, so that it cannot be
             // read as the separator between two pairs.
             t.Input(kFormText, "q", "a b");
             t.Input(kFormText, "r", "x&y");
             return ControlHandle{0};
         },
         "q=a+b&r=x%26y&"},
        {"outer blanks trimmed, percent encoded",
         [](FormSubmitTest& t) {
             // Trimming comes before encoding: " 100% " becomes "100%" and then "100%25". Encoded
             // first, the outer blanks would have become "+" signs.
             t.Input(kFormText, "p", " 100% ");
             return ControlHandle{0};
         },
         "p=100%25&"},
        {"bytes from 0x80 up",
         [](FormSubmitTest& t) {
             // Bytes are encoded one at a time as they stand, with no conversion to UTF-8, so two
             // bytes give two escapes.
             t.Input(kFormText, "n", "\xE4\xE9");
             return ControlHandle{0};
         },
         "n=%E4%E9&"},
        {"check boxes: unchecked nothing, checked without VALUE its name",
         [](FormSubmitTest& t) {
             // An unchecked box leaves no trace. A checked one without VALUE sends its name with
             // nothing after the "=", and a checked one without NAME still sends "=v", where a
             // nameless text field is dropped.
             t.Input(kFormCheckBox, "off", "1", false);
             t.Input(kFormCheckBox, "on", "", true);
             t.Input(kFormCheckBox, "", "v", true);
             return ControlHandle{0};
         },
         "on=&=v&"},
        {"nameless SUBMIT: Go becomes Submit=Go, Submit and empty add nothing",
         [](FormSubmitTest& t) {
             // This button is not clicked and adds nothing. The clicked one has no name either, so
             // its caption goes out under the name Submit.
             t.Input(kFormSubmit, "", "Submit");
             return t.Input(kFormSubmit, "", "Go");
         },
         "Submit=Go&"},
        {"nameless SUBMIT without VALUE",
         [](FormSubmitTest& t) { return t.Input(kFormSubmit, "", ""); }, ""},
        {"only the clicked of two SUBMITs",
         [](FormSubmitTest& t) {
             // Both buttons share a name, so only the handle can tell which was clicked. The pair
             // stands at the button's place in the form, before the field that follows it.
             t.Input(kFormSubmit, "b", "First");
             const ControlHandle second = t.Input(kFormSubmit, "b", "Second");
             t.Input(kFormText, "after", "z");
             return second;
         },
         "b=Second&after=z&"},
        {"no button clicked (an image)",
         [](FormSubmitTest& t) {
             t.Input(kFormSubmit, "b", "Go");
             t.Input(kFormText, "t", "v");
             return ControlHandle{0};
         },
         "t=v&"},
        {"nameless text, reset, hidden value, password in clear",
         [](FormSubmitTest& t) {
             // Neither this field nor the reset button shows up in the query: the first has no
             // name, and the second is never a value to send.
             t.Input(kFormText, "", "lost");
             t.Input(kFormReset, "", "Reset");
             const ControlHandle h = t.Input(kFormHidden, "h", "kept");
             t.m_controls.SetText(h, "typed over");  // the record's value counts
             // The query holds the password as typed. Masking is applied later, to the copy that
             // is shown.
             t.Input(kFormPassword, "pw", "s3cret");
             return ControlHandle{0};
         },
         "h=kept&pw=s3cret&"},
        {"a textarea is sent even without a name",
         [](FormSubmitTest& t) {
             t.TextArea("", "line1\r\nline2");
             return ControlHandle{0};
         },
         "=line1%0D%0Aline2&"},
        {"list box: the options of the selected texts, same text twice",
         [](FormSubmitTest& t) {
             // A and C are selected, yet three values go out. Options are matched by text, and the
             // unselected third option has the same text as the first, so its value 3 is sent as
             // well.
             t.Select("s", true,
                      {{"A", "1", true}, {"B", "2", false}, {"A", "3", false}, {"C", "4", true}});
             return ControlHandle{0};
         },
         "s=1&s=3&s=4&"},
        {"drop-down: the current item's option value",
         [](FormSubmitTest& t) {
             // The options are deliberately out of alphabetical order. In a control that sorts its
             // items, "mid" would be item 1 while option 1 is "alpha", so taking the value by item
             // index would give d=a instead of d=m.
             t.Select("d", false,
                      {{"zeta", "z", false}, {"alpha", "a", false}, {"mid", "m", true}});
             return ControlHandle{0};
         },
         "d=m&"},
        {"a nameless SELECT sends nothing",
         [](FormSubmitTest& t) {
             t.Select("", true, {{"A", "1", true}});
             return ControlHandle{0};
         },
         ""},
        {"edits are read to 254 bytes",
         [](FormSubmitTest& t) {
             t.Input(kFormText, "long", std::string(300, 'x'));
             return ControlHandle{0};
         },
         "long=" + std::string(254, 'x') + "&"},
    };
    for (const Case& c : cases) {
        // Starts the form count again, so that each case's form has index 0, the one asked for
        // below.
        m_forms.RemoveAll();
        Form("find", false);
        const ControlHandle clicked = c.build(*this);
        EXPECT_EQ(m_forms.BuildFormQuery(clicked, 0), c.query) << c.what;
    }
}

TEST_F(FormSubmitTest, QueriesKeepToTheirForm) {
    Input(kFormText, "before", "0");  // before the first FORM: the first form's
    Form("one", false);
    Input(kFormText, "a", "1");
    EndForm();
    Input(kFormText, "between", "2");  // after the end tag: the next form's
    Form("two", false);
    Input(kFormText, "b", "3");
    EXPECT_EQ(m_forms.BuildFormQuery(0, 0), "before=0&a=1&");
    EXPECT_EQ(m_forms.BuildFormQuery(0, 1), "between=2&b=3&");
    // Two forms exist, with indexes 0 and 1. An index past the end or below zero gives an empty
    // query instead of an error.
    EXPECT_EQ(m_forms.BuildFormQuery(0, 2), "");
    EXPECT_EQ(m_forms.BuildFormQuery(0, -1), "");
}

// A group is made of the radio buttons with the same name in the same form. Names are compared
// with case, so "C" is a group of its own beside "c".
TEST_F(FormSubmitTest, RadioClicksKeepTheirGroupExclusive) {
    Form("f", false);
    const ControlHandle a = Input(kFormRadio, "c", "1", true);
    const ControlHandle b = Input(kFormRadio, "c", "2");
    const ControlHandle c = Input(kFormRadio, "c", "3");
    const ControlHandle upper = Input(kFormRadio, "C", "4", true);
    EndForm();
    Form("g", false);
    const ControlHandle other = Input(kFormRadio, "c", "5", true);  // another form's group

    // The toolkit may have checked the clicked button already, or not.
    for (bool alreadyOn : {false, true}) {
        W(b).checked = alreadyOn;
        EXPECT_TRUE(Click(b));
        EXPECT_FALSE(W(a).checked);
        EXPECT_TRUE(W(b).checked);
        EXPECT_FALSE(W(c).checked);
        EXPECT_TRUE(W(upper).checked);
        EXPECT_TRUE(W(other).checked);
        // Puts a second checked button back into the group, so that the next click again has
        // something to clear.
        W(a).checked = true;
    }
    // The notification code in the high word does not matter; another id is not the forms'.
    EXPECT_TRUE(m_forms.OnFormCommand(0x00050000u | kFormControlId, c));
    EXPECT_TRUE(W(c).checked);
    EXPECT_FALSE(W(b).checked);
    // A command with a foreign id is refused even though b is a valid radio button; the caller can
    // then handle it elsewhere.
    EXPECT_FALSE(m_forms.OnFormCommand(4, b));
    EXPECT_TRUE(m_sender.sent.empty());
}

TEST_F(FormSubmitTest, CommandsWithoutARecordOrFormDoNothing) {
    // The control has a record, but no form with its index has been added yet, so the click finds
    // no definition to act on.
    const ControlHandle early = Input(kFormText, "t", "v");  // no FORM follows: no definition
    EXPECT_FALSE(Click(early));
    EXPECT_FALSE(Click(9999));
    EXPECT_FALSE(Click(0));
    Form("f", false);
    const ControlHandle text = Input(kFormText, "t", "v");
    EXPECT_TRUE(Click(text));  // found, needs no action
    EXPECT_TRUE(m_sender.sent.empty());
}

// Changes every kind of control behind the forms' back, then clicks the reset button. Restoring
// covers the button's own form only, and passwords and hidden fields are left as they are.
TEST_F(FormSubmitTest, ResetRestoresWhatThePageGave) {
    Form("f", false);
    const ControlHandle cb = Input(kFormCheckBox, "cb", "1", true);
    const ControlHandle r1 = Input(kFormRadio, "r", "1", false);
    const ControlHandle r2 = Input(kFormRadio, "r", "2", true);
    const ControlHandle text = Input(kFormText, "t", "default");
    const ControlHandle pw = Input(kFormPassword, "pw", "");
    const ControlHandle hidden = Input(kFormHidden, "h", "hv");
    // The file control is checked by its count of resets, not by a text: a reset clears the choice
    // and does not bring back a path named by the page.
    const ControlHandle file = Input(kFormFile, "up", "/etc/passwd");
    const ControlHandle area = TextArea("ta", "tag\r\ntext");
    const ControlHandle list =
        Select("l", true, {{"A", "1", true}, {"B", "2", false}, {"C", "3", true}});
    const ControlHandle drop = Select("d", false, {{"y", "1", false}, {"x", "2", true}});
    const ControlHandle reset = Input(kFormReset, "", "Reset");
    EndForm();
    Form("g", false);
    const ControlHandle otherText = Input(kFormText, "o", "other");

    W(cb).checked = false;
    W(r1).checked = true;
    W(r2).checked = false;
    W(text).text = "typed";
    W(pw).text = "secret";
    W(hidden).text = "changed";
    W(area).text = "new";
    W(list).selection = {1};
    W(drop).selection = {1};
    W(otherText).text = "typed too";

    EXPECT_TRUE(Click(reset));
    EXPECT_TRUE(W(cb).checked);
    EXPECT_FALSE(W(r1).checked);
    EXPECT_TRUE(W(r2).checked);
    EXPECT_EQ(W(text).text, "default");
    // The page gave this field an empty VALUE, so a reset that included passwords would have
    // emptied it.
    EXPECT_EQ(W(pw).text, "secret");
    EXPECT_EQ(W(hidden).text, "changed");
    EXPECT_EQ(W(file).resets, 1);
    EXPECT_EQ(W(area).text, "tag\r\ntext");
    EXPECT_EQ(m_controls.Selection(list), (std::vector<int>{0, 2}));
    // Must stop the test on failure, since the next line reads the first element of the selection.
    ASSERT_EQ(m_controls.Selection(drop).size(), 1u);
    // Compared by text because the position of an item depends on the order in which the control
    // keeps its items.
    EXPECT_EQ(m_controls.ItemText(drop, m_controls.Selection(drop)[0]), "x");
    EXPECT_EQ(W(otherText).text, "typed too");
    EXPECT_TRUE(m_sender.sent.empty());
}

TEST_F(FormSubmitTest, GetAndUrlEncodedPostAreSentAsTheFormSays) {
    struct Case {
        const char* what;
        std::string action;
        bool post;
        Sent expected;
    } cases[] = {
        {"GET", "find", false, {"GET", "http://127.0.0.1/dir/find?q=x&pw=s%26t", "", "", ""}},
        {"GET with a query in ACTION",
         "find?a=1",
         false,
         {"GET", "http://127.0.0.1/dir/find?a=1?q=x&pw=s%26t", "", "", ""}},
        {"POST",
         "post",
         true,
         {"POST", "http://127.0.0.1/dir/post", "application/x-www-form-urlencoded", "q=x&pw=s%26t",
          "q=x&pw=********"}},
    };
    for (const Case& c : cases) {
        m_forms.RemoveAll();
        m_sender.sent.clear();
        Form(c.action, c.post);
        Input(kFormText, "q", "x");
        Input(kFormPassword, "pw", "s&t");
        // A nameless button with the caption "Submit" adds no pair even when clicked, so the
        // expected queries end with the password.
        const ControlHandle go = Input(kFormSubmit, "", "Submit");
        EXPECT_TRUE(Click(go)) << c.what;
        ASSERT_EQ(m_sender.sent.size(), 1u) << c.what;
        const Sent& s = m_sender.sent[0];
        EXPECT_EQ(s.kind, c.expected.kind) << c.what;
        EXPECT_EQ(s.url, c.expected.url) << c.what;
        EXPECT_EQ(s.contentType, c.expected.contentType) << c.what;
        EXPECT_EQ(s.body, c.expected.body) << c.what;
        EXPECT_EQ(s.shown, c.expected.shown) << c.what;
    }
}

// Masking goes by field name, not by value: b has the same value as a and stays readable. Both
// occurrences of a are masked, and the empty c gets the same eight stars, so the shown copy does
// not give away a length.
TEST_F(FormSubmitTest, SubmitFormMasksEveryPasswordInTheShownCopyOnly) {
    Form("p", true);
    Input(kFormPassword, "a", "same");
    Input(kFormText, "b", "same");
    Input(kFormPassword, "c", "");
    m_forms.SubmitForm("a=same&b=same&c=&a=same", 0);
    m_forms.SubmitForm("x=1", 7);  // no such form
    ASSERT_EQ(m_sender.sent.size(), 1u);
    EXPECT_EQ(m_sender.sent[0].body, "a=same&b=same&c=&a=same");
    EXPECT_EQ(m_sender.sent[0].shown, "a=********&b=same&c=********&a=********");
}

// The body of a multipart form, with the boundaries read back from what was sent.
TEST_F(FormSubmitTest, MultipartSubmissionSendsPartsAndFilesButNoPasswordOrButton) {
    const auto dir = testsupport::MakeTestDir("formsubmit");
    const std::string f1 = (dir / "one.txt").string();
    const std::string f2 = (dir / "two.bin").string();
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the form is sent.
    std::ofstream(f1, std::ios::binary) << "first";
    // The length has to be given, because the text begins with a zero byte and would otherwise be
    // taken as empty. The CR LF inside checks that file contents are not altered.
    std::ofstream(f2, std::ios::binary) << std::string("\0\r\n2", 4);

    Form("up", true, "multipart/form-data");
    Input(kFormText, "t", "abc");
    Input(kFormPassword, "pw", "secret");
    Input(kFormCheckBox, "cb", "yes", true);
    Input(kFormText, "", "nameless");
    const ControlHandle file = Input(kFormFile, "f", "");
    // Two files for one control make the body nest a multipart/mixed part with a boundary of its
    // own, which is read back below.
    m_controls.files[file] = {f1, f2};
    Select("l", true, {{"A", "1", true}, {"B", "2", true}});
    Select("d", false, {{"x", "1", true}});
    TextArea("ta", "a\r\nb");
    const ControlHandle go = Input(kFormSubmit, "go", "Abschicken");
    ASSERT_TRUE(Click(go));

    ASSERT_EQ(m_sender.sent.size(), 1u);
    const Sent& s = m_sender.sent[0];
    EXPECT_EQ(s.kind, "POST");
    EXPECT_EQ(s.url, "http://127.0.0.1/dir/up");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(s.contentType.substr(0, prefix.size()), prefix);
    const std::string b = s.contentType.substr(prefix.size());
    // The inner boundary is cut out of the body with this same length, so a change of length must
    // be made in both places.
    ASSERT_EQ(b.size(), 10u);
    const std::string innerKey = "multipart/mixed; boundary=";
    const std::size_t innerAt = s.body.find(innerKey);
    ASSERT_NE(innerAt, std::string::npos);
    const std::string inner = s.body.substr(innerAt + innerKey.size(), 10);
    EXPECT_NE(inner, b);

    // The expected items are listed in form order and run through ComposeMultipartBody with the
    // boundaries that were really sent. This checks which items the form hands over; the exact
    // bytes of a part are spelled out in the image button test.
    std::vector<CMultipartItem> items;
    auto text = [&items](const std::string& n, const std::string& v) {
        CMultipartItem i;
        i.name = n;
        i.value = v;
        items.push_back(i);
    };
    text("t", "abc");
    text("cb", "yes");
    CMultipartItem files;
    files.name = "f";
    files.files = {f1, f2};
    files.isFiles = true;
    items.push_back(files);
    // In a multipart body a SELECT sends the texts of its selected options, here A and B, where a
    // query sends their values 1 and 2.
    text("l", "A");
    text("l", "B");
    text("d", "x");
    text("ta", "a\r\nb");
    // The order matters: the outer boundary is drawn first, then the one for the nested files.
    testsupport::FixedBoundaries draws{{b, inner}};
    CBodyBuffer expected;
    ASSERT_EQ(ComposeMultipartBody(items, draws.Source(), expected).error, MultipartError::kNone);
    EXPECT_EQ(s.body, std::string(expected.Data(), expected.Size()));
    EXPECT_EQ(s.body.find("secret"), std::string::npos);
    EXPECT_EQ(s.body.find("Abschicken"), std::string::npos);
}

TEST_F(FormSubmitTest, MultipartFailuresSendNothing) {
    const auto dir = testsupport::MakeTestDir("formsubmit");
    // A name of the file system (UTF-8) stands in the message as the program's text.
    const std::string missing = (dir / "gone-\xC3\xA4.txt").string();
    // The same name with its last letter as the single byte E4 instead of the UTF-8 pair C3 A4.
    const std::string shownName = (dir / "gone-\xE4.txt").string();
    struct Case {
        const char* what;
        bool post;
        std::string message;  // empty: no message either
    } cases[] = {
        {"no METHOD=POST: nothing sent, no file read", false, ""},
        {"a missing file", true, "Die Datei \"" + shownName + "\" kann nicht gelesen werden."},
    };
    for (const Case& c : cases) {
        m_forms.RemoveAll();
        m_sender.sent.clear();
        Form("up", c.post, "multipart/form-data");
        Input(kFormText, "t", "abc");
        const ControlHandle file = Input(kFormFile, "f", "");
        m_controls.files[file] = {missing};
        // The click counts as handled even when the submission fails or is not made at all.
        ASSERT_TRUE(Click(Input(kFormSubmit, "", "Go"))) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(m_sender.sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(m_sender.sent.size(), 1u) << c.what;
        EXPECT_EQ(m_sender.sent[0].kind, "MESSAGE") << c.what;
        // Only the beginning is compared, so the message may go on after this sentence.
        EXPECT_EQ(m_sender.sent[0].body.substr(0, c.message.size()), c.message) << c.what;
    }
}

TEST_F(FormSubmitTest, ImageButtonsSendTheirCoordinatesInTheFormsEncoding) {
    Form("img", false);
    Input(kFormText, "q", "x");
    Input(kFormSubmit, "go", "Go");  // not clicked: not sent
    // An image is not a control with a handle, so no button counts as clicked, and the coordinates
    // follow the form's own fields as map.x and map.y.
    SubmitFormImage(m_forms, 0, "map", 30, 20);
    ASSERT_EQ(m_sender.sent.size(), 1u);
    EXPECT_EQ(m_sender.sent[0].url, "http://127.0.0.1/dir/img?q=x&map.x=30&map.y=20");

    m_forms.RemoveAll();
    m_sender.sent.clear();
    Form("up", true, "multipart/form-data");
    Input(kFormText, "q", "x");
    SubmitFormImage(m_forms, 0, "map", 30, 20);
    SubmitFormImage(m_forms, 5, "map", 1, 2);  // no such form
    ASSERT_EQ(m_sender.sent.size(), 1u);
    const Sent& s = m_sender.sent[0];
    const std::string b = s.contentType.substr(s.contentType.find('=') + 1);
    // The line break belongs to the delimiter, so even the first part starts with one. The closing
    // delimiter differs by the two dashes after the boundary.
    const std::string part = "\r\n--" + b + "\r\nContent-disposition: form-data; name=\"";
    EXPECT_EQ(s.body, part + "q\"\r\n\r\nx" + part + "map.x\"\r\n\r\n30" + part +
                          "map.y\"\r\n\r\n20\r\n--" + b + "--\r\n");
}

}  // namespace
