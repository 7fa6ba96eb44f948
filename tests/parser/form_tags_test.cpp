// The form tags: what FORM records, which window each INPUT, TEXTAREA and SELECT asks the view
// for and what it then puts into it, the elements the controls take in the text, and the
// options of a SELECT. The view's side is played by a message target that answers
// WM_QOR_CREATEFORMWINDOW from real form records over fake windows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_form_controls.h"
#include "../support/fake_image_services.h"
#include "base/registered_messages.h"
#include "parser_test_access.h"
#include "platform/message_bus.h"
#include "view/qor_forms.h"

using parser_test::SyncParse;
using Window = FakeFormControls::Window;

namespace {

// The view as far as the forms need it: it makes the windows the parser asks for and counts the
// requests to destroy its children.
class FormView : public platform::MessageTarget {
public:
    explicit FormView(CQorForms* forms) : m_forms(forms) {}
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_CREATEFORMWINDOW) {
            ++m_requests;
            const ControlHandle window =
                m_forms->CreateFormWindow(reinterpret_cast<const CFormWindowRequest*>(msg.lParam));
            // What the window holds when the request is done.
            m_filled.clear();
            if (const auto* w = m_controls ? m_controls->Find(window) : nullptr)
                m_filled = w->text + "|" + std::to_string(w->limit);
            return static_cast<platform::LResult>(window);
        }
        if (msg.id == WM_QOR_DESTROYCHILDS) ++m_destroyChilds;
        return 0;
    }
    int m_requests = 0;
    int m_destroyChilds = 0;
    FakeFormControls* m_controls = nullptr;
    std::string m_filled;

private:
    CQorForms* m_forms;
};

// A closed element as the tests compare it: its text, and for a control element its window,
// size and id.
struct Shown {
    std::string text;
    ControlHandle window = 0;
    int width = 0, height = 0, id = 0;
    bool link = false;
};

class FormTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        auto& bus = platform::MessageBus::Instance();
        if (bus.IsShutDown()) bus.ResetForTests();
        SetImageServices(&m_services);
        CQorImgList::SetIdCounterForTests(0);
        m_view.m_controls = &m_fake;
    }
    void TearDown() override { SetImageServices(nullptr); }

    SyncParse& Parse(const std::string& text, std::vector<std::size_t> cuts = {}) {
        m_parse = std::make_unique<SyncParse>();
        parser_test::FakeHost& host = m_parse->Host();
        host.m_forms = &m_forms;
        host.m_view = m_view.Handle();
        host.m_documentUrl = &m_base;
        host.m_images = std::make_unique<CQorImgList>(&m_owner);
        m_parse->Run(text, std::move(cuts));
        return *m_parse;
    }

    std::vector<Shown> Elements() {
        std::vector<Shown> out;
        CElementPool& pool = m_parse->Host().m_pool;
        int n = pool.UsedCount() - 1;
        for (POSITION pos = pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
            const CLayoutElement* e = CElementPool::ElementAt(pos);
            out.push_back(Shown{std::string(e->m_props.m_text.view()), e->m_props.ControlWindow(),
                                e->m_width, e->m_height, e->m_props.Id(), e->m_props.IsLink()});
        }
        return out;
    }
    // The element of the first control: the first with a window, a size or an id (a flushed
    // word before a control leaves an empty element).
    Shown ControlElement() {
        for (const Shown& s : Elements())
            if (s.text.empty() && (s.window != 0 || s.width != 0 || s.id != 0)) return s;
        return Shown{"(no control element)"};
    }
    std::string Words() {
        std::string words;
        for (const Shown& s : Elements())
            if (!s.text.empty()) words += (words.empty() ? "" : "|") + s.text;
        return words;
    }
    Window* FirstWindow() {
        return m_fake.Order().empty() ? nullptr : m_fake.Find(m_fake.Order().front());
    }

    imagetest::FakeServices m_services;
    CUrl m_base{nullptr, "http://h/form.html"};
    parser_test::ImageListOwner m_owner{&m_base};
    FakeFormControls m_fake;
    CQorForms m_forms{&m_fake};
    FormView m_view{&m_forms};
    std::unique_ptr<SyncParse> m_parse;
};

TEST_F(FormTagsTest, EachInputAsksForItsWindowAndFillsIt) {
    // Fake metrics: characters 10 high + 2 leading, 7 wide on average, texts 6 per byte,
    // check marks 13 x 13.
    struct Case {
        std::string html;
        int type;  // of the record
        FormControlKind kind;
        std::string text;  // the window's text afterwards
        int limit;
        int width, height;  // of the control element
        bool checked = false;
        bool disabled = false;
    };
    const std::vector<Case> cases = {
        {"<INPUT NAME=q>", kFormText, FormControlKind::kEdit, "", 254, 148, 20},
        {"<INPUT TYPE=text SIZE=5 VALUE=abc>", kFormText, FormControlKind::kEdit, "abc", 254, 43,
         20},
        {"<INPUT SIZE=0>", kFormText, FormControlKind::kEdit, "", 254, 148, 20},
        {"<INPUT SIZE=99999>", kFormText, FormControlKind::kEdit, "", 254, 7008, 20},
        {"<INPUT MAXLENGTH=5>", kFormText, FormControlKind::kEdit, "", 5, 148, 20},
        {"<INPUT MAXLENGTH=900>", kFormText, FormControlKind::kEdit, "", 254, 148, 20},
        // PASSWORD ignores MAXLENGTH.
        {"<INPUT TYPE=Password MAXLENGTH=5>", kFormPassword, FormControlKind::kPassword, "", 254,
         148, 20},
        {"<INPUT TYPE=date DISABLED>", kFormDate, FormControlKind::kEdit, "", 254, 148, 20, false,
         true},
        {"<INPUT TYPE=checkbox CHECKED VALUE=on>", kFormCheckBox, FormControlKind::kCheckBox, "on",
         0, 17, 17, true},
        {"<INPUT TYPE=RADIO ERROR>", kFormRadio, FormControlKind::kRadio, "", 0, 17, 17, false,
         true},
        {"<INPUT TYPE=hidden VALUE=secret>", kFormHidden, FormControlKind::kHiddenEdit, "secret",
         254, 0, 0},
        // 6 per byte + 10 wide, 10 + 2 + 10 high.
        {"<INPUT TYPE=submit>", kFormSubmit, FormControlKind::kPushButton, "Submit", 0, 46, 22},
        {"<INPUT TYPE=submit VALUE=Go>", kFormSubmit, FormControlKind::kPushButton, "Go", 0, 22,
         22},
        {"<INPUT TYPE=reset VALUE=\"\">", kFormReset, FormControlKind::kPushButton, "Reset", 0, 40,
         22},
        // A page must not choose the file that is sent.
        {"<INPUT TYPE=file NAME=f VALUE=/etc/passwd>", kFormFile, FormControlKind::kFileInput, "",
         0, 300, 30},
        // Decoded once: the text shows what the page wrote before its own escape.
        {"<INPUT VALUE=\"&amp;lt;\">", kFormText, FormControlKind::kEdit, "&lt;", 254, 148, 20},
        // What an edit holds is cut to what it can send.
        {"<INPUT VALUE=" + std::string(300, 'v') + ">", kFormText, FormControlKind::kEdit,
         std::string(254, 'v'), 254, 148, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.substr(0, 60));
        m_fake.Reset();
        const int requests = m_view.m_requests;
        Parse("x " + c.html + " y");
        ASSERT_EQ(m_forms.Elements().size(), 1u);
        const CFormEl& el = *m_forms.Elements()[0];
        EXPECT_EQ(el.m_type, c.type);
        Window* w = FirstWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, c.kind);
        EXPECT_EQ(w->text, c.text);
        EXPECT_EQ(w->limit, c.limit);
        // One request per control, and the window holds its text and limit when the request is
        // done: nothing is left for calls of the parse's own, each a wait on the UI thread.
        EXPECT_EQ(m_view.m_requests, requests + 1);
        EXPECT_EQ(m_view.m_filled, w->text + "|" + std::to_string(w->limit));
        EXPECT_EQ(w->checked, c.checked);
        EXPECT_EQ(w->disabled, c.disabled);
        EXPECT_EQ(el.m_disabled != 0, c.disabled);
        const Shown e = ControlElement();
        EXPECT_EQ(e.window, el.m_window);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.text, "");
        // The words around the control stay in their order.
        EXPECT_EQ(Words(), "x |y");
    }
}

TEST_F(FormTagsTest, AnInputWithoutWindowStillTakesItsElement) {
    struct Case {
        const char* html;
        int width;  // SIZE or 0
    };
    for (const Case& c : {Case{"<INPUT TYPE=button SIZE=7>", 7}, Case{"<INPUT TYPE=IMAGE>", 0},
                          Case{"<INPUT TYPE=foo>", 0}}) {
        SCOPED_TRACE(c.html);
        m_fake.Reset();
        Parse(std::string("a ") + c.html + " b");
        EXPECT_TRUE(m_forms.Elements().empty());
        EXPECT_TRUE(m_fake.Order().empty());
        // No element has a window; the control's has the request's size.
        int sized = 0;
        for (const Shown& s : Elements()) {
            EXPECT_EQ(s.window, 0u);
            EXPECT_EQ(s.height != 0, !s.text.empty());
            if (s.text.empty() && s.width != 0) {
                EXPECT_EQ(s.width, c.width);
                ++sized;
            }
        }
        EXPECT_EQ(sized, c.width != 0 ? 1 : 0);
        EXPECT_EQ(Words(), "a |b");
    }
}

TEST_F(FormTagsTest, AnImageInputIsAPictureMarkedForItsForm) {
    Parse("<FORM></FORM><FORM ACTION=go><INPUT TYPE=image NAME=go SRC=button.gif></FORM>");
    EXPECT_EQ(m_view.m_requests, 0);
    EXPECT_TRUE(m_forms.Elements().empty());
    CImgListEl* record = m_parse->Host().m_images->FindById(100);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_url, "http://h/button.gif");
    EXPECT_TRUE(record->m_flags & kImgFormImage);
    EXPECT_EQ(record->m_formIndex, 1);
    EXPECT_EQ(record->m_alt, "go");
}

TEST_F(FormTagsTest, FormsAreCountedByTheirEndTags) {
    Parse(
        "<INPUT NAME=a>"
        "<FORM ACTION=/one METHOD=post><INPUT NAME=b></FORM>"
        "<INPUT NAME=c>"
        "<FORM ACTION=/two METHOD=Get ENCTYPE=multipart/form-data ENCRYPT=e SCRIPT=s>"
        "<INPUT NAME=d></FORM>"
        "<FORM ACTION=/three METHOD=pOsT><FORM ACTION=/four>");
    std::vector<std::pair<std::string, int>> controls;
    for (const auto& el : m_forms.Elements()) controls.emplace_back(el->m_name, el->m_formIndex);
    // Before the first FORM: the first form. After an end tag: the next one.
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 0}, {"b", 0}, {"c", 1}, {"d", 1}};
    EXPECT_EQ(controls, expected);
    ASSERT_EQ(m_forms.FormCount(), 3);
    EXPECT_EQ(m_forms.GetForm(0)->m_action, "/one");
    EXPECT_EQ(m_forms.GetForm(0)->m_post, 1);
    EXPECT_EQ(m_forms.GetForm(0)->m_encType, kFormUrlEncoded);
    EXPECT_EQ(m_forms.GetForm(1)->m_post, 0);
    EXPECT_EQ(m_forms.GetForm(1)->m_encType, "multipart/form-data");
    EXPECT_EQ(m_forms.GetForm(1)->m_encrypt, "e");
    EXPECT_EQ(m_forms.GetForm(1)->m_script, "s");
    // A second FORM before the end tag takes the first one's place.
    EXPECT_EQ(m_forms.GetForm(2)->m_action, "/four");
    EXPECT_EQ(m_forms.GetForm(2)->m_post, 0);
    EXPECT_EQ(m_forms.GetForm(2)->m_formIndex, 2);
}

TEST_F(FormTagsTest, TextAreaContentBecomesTheControlsText) {
    struct Case {
        std::string content;
        std::string text;
    };
    const std::string longLine(1500, 'z');
    std::string lineEnds;
    for (int i = 0; i < 400; ++i) lineEnds += "a\n";
    std::string lineEndsCut;
    for (int i = 0; i < 340; ++i) lineEndsCut += "a\r\n";
    const std::vector<Case> cases = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"\n\nx", "\r\n\r\nx"},
        {"a &lt;b&gt; &amp;amp; &#65;&copy;", "a <b> &amp; A\xA9"},
        {"<B>not a tag</B>", "<B>not a tag</B>"},
        // 1022 characters, and the rest is dropped.
        {longLine, std::string(1022, 'z')},
        // 1022 counts what the control gets: no CR LF is cut in two.
        {lineEnds, lineEndsCut + "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        m_fake.Reset();
        const std::string html = "<TEXTAREA NAME=t>" + c.content + "</textarea> after";
        // Whole, and arriving in pieces (one cut inside the end tag).
        for (const std::vector<std::size_t>& cuts :
             {std::vector<std::size_t>{}, std::vector<std::size_t>{5, 20, html.size() - 9}}) {
            Parse(html, cuts);
            ASSERT_EQ(m_forms.Elements().size(), 1u);
            Window* w = m_fake.Find(m_forms.Elements()[0]->m_window);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->kind, FormControlKind::kMultiLineEdit);
            EXPECT_EQ(w->text, c.text);
            EXPECT_LE(w->text.size(), 1022u);
            EXPECT_EQ(w->limit, kFormTextAreaLimit);
            // A reset brings the tag's text back.
            EXPECT_EQ(m_forms.Elements()[0]->m_value, c.text);
            // The text after the end tag is read normally.
            EXPECT_EQ(Words(), "after");
        }
    }
}

TEST_F(FormTagsTest, TextAreaSizeAndTheMissingEndTag) {
    struct Case {
        const char* html;
        int width, height;
        std::string words;
    };
    const std::vector<Case> cases = {
        // 40 x 7 + 4 by 2 x (10 + 2) + 10.
        {"<TEXTAREA>x</TEXTAREA>", 284, 34, ""},
        {"<TEXTAREA ROWS=5 COLS=10>x</TEXTAREA>", 74, 70, ""},
        {"<TEXTAREA ROWS=99999 COLS=99999>x</TEXTAREA>", 7004, 12010, ""},
        // Without its end tag the area stays empty and what follows is text of the page.
        {"<TEXTAREA>left open", 284, 34, "left |open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        m_fake.Reset();
        Parse(c.html);
        const Shown e = ControlElement();
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(Words(), c.words);
    }
    EXPECT_EQ(FirstWindow()->text, "");
}

TEST_F(FormTagsTest, ControlsInALinkCarryIt) {
    Parse("<A HREF=x.html><TEXTAREA>t</TEXTAREA><SELECT><OPTION>o</SELECT></A>");
    int linked = 0;
    for (const Shown& s : Elements())
        if (s.window != 0 && s.link) ++linked;
    EXPECT_EQ(linked, 2);
}

TEST_F(FormTagsTest, OptionsFillTheirSelect) {
    struct Case {
        std::string html;
        FormControlKind kind;
        std::vector<std::string> items;  // in the list's order
        std::vector<int> selection;
        std::vector<std::pair<std::string, std::string>> options;  // text and value, in page order
    };
    const std::vector<Case> cases = {
        // The text over two lines is joined where the line break was; VALUE defaults to it.
        {"<SELECT NAME=s><OPTION>Blue\r\nberry<OPTION VALUE=\"\">Apple</SELECT>",
         FormControlKind::kDropDown,
         {"Apple", "Blueberry"},
         {0},
         {{"Blueberry", "Blueberry"}, {"Apple", ""}}},
        // SELECTED out of alphabetical order is the current item, not the last one sorted in.
        {"<SELECT><OPTION>pear<OPTION SELECTED VALUE=2>fig<OPTION>apple<OPTION>cherry</SELECT>",
         FormControlKind::kDropDown,
         {"apple", "cherry", "fig", "pear"},
         {2},
         {{"pear", "pear"}, {"fig", "2"}, {"apple", "apple"}, {"cherry", "cherry"}}},
        // A list box keeps the page's order and every SELECTED.
        {"<SELECT MULTIPLE><OPTION SELECTED>b<OPTION>a<OPTION SELECTED>c &amp; d</SELECT>",
         FormControlKind::kListBox,
         {"b", "a", "c & d"},
         {0, 2},
         {{"b", "b"}, {"a", "a"}, {"c & d", "c & d"}}},
        // Without SELECTED a list box has no selection.
        {"<SELECT MULTIPLE><OPTION>b<OPTION>a</SELECT>",
         FormControlKind::kListBox,
         {"b", "a"},
         {},
         {{"b", "b"}, {"a", "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        m_fake.Reset();
        Parse(c.html, {c.html.size() / 3, c.html.size() / 2});
        ASSERT_EQ(m_fake.Order().size(), 1u);
        Window* w = FirstWindow();
        EXPECT_EQ(w->kind, c.kind);
        EXPECT_EQ(w->items, c.items);
        EXPECT_EQ(m_fake.Selection(m_fake.Order()[0]), c.selection);
        std::vector<std::pair<std::string, std::string>> options;
        for (const auto& el : m_forms.Elements()) {
            if (el->m_type != kFormOption) continue;
            EXPECT_EQ(el->m_window, m_fake.Order()[0]);
            options.emplace_back(el->m_name, el->m_value);
        }
        EXPECT_EQ(options, c.options);
        // The SELECT's own record comes first.
        EXPECT_EQ(m_forms.Elements()[0]->m_type, kFormSelect);
        EXPECT_EQ(Words(), "");
    }
}

TEST_F(FormTagsTest, SelectElementSizes) {
    struct Case {
        std::string html;
        int width, height, id;  // the element; id: how far the window reaches below it
    };
    std::string ten = "<SELECT MULTIPLE>";
    for (int i = 0; i < 10; ++i) ten += "<OPTION>item" + std::to_string(i);
    ten += "</SELECT>";
    const std::vector<Case> cases = {
        // Widest item (6 per byte) + 16 + 8; 10 items of 15 are held to 60.
        {ten, 6 * 5 + 24, 60, 0},
        // A drop-down of 3 items of 15: a 75 high window over its 21 high field.
        {"<SELECT><OPTION>a<OPTION>bb<OPTION>ccc</SELECT>", 18 + 24, 21, 54},
        // Without a window: 50 x 50.
        {"<OPTION>stray</SELECT>", 50, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.substr(0, 40));
        m_fake.Reset();
        Parse(c.html);
        const Shown e = ControlElement();
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.id, c.id);
        // An OPTION outside a SELECT is read and dropped.
        EXPECT_EQ(Words(), "");
    }
}

// What the forms and their windows hold after a parse, as lines: each definition, each record
// and its window's kind, text, limit, items and selection.
std::vector<std::string> FormsState(CQorForms& forms, FakeFormControls& fake) {
    std::vector<std::string> out;
    for (int i = 0; i < forms.FormCount(); ++i)
        if (const CFormDef* d = forms.GetForm(i))
            out.push_back("form " + d->m_action + " " + std::to_string(d->m_post) + " " +
                          d->m_encType);
    for (const auto& el : forms.Elements()) {
        std::ostringstream s;
        s << el->m_formIndex << " type" << el->m_type << " '" << el->m_name << "'='" << el->m_value
          << "' " << int(el->m_checked) << int(el->m_disabled);
        if (Window* w = fake.Find(el->m_window)) {
            s << " [" << int(w->kind) << " '" << w->text << "' " << w->limit;
            for (const std::string& item : w->items) s << " " << item;
            for (int sel : fake.Selection(el->m_window)) s << " #" << sel;
            s << "]";
        }
        out.push_back(s.str());
    }
    return out;
}

// The handlers wait for their text, end tags and option texts wherever the document is cut.
TEST_F(FormTagsTest, AnyCutGivesTheSameFormsAndElements) {
    const std::vector<std::string> texts = {
        "<FORM ACTION=/a METHOD=post><INPUT NAME=q VALUE=\"x &amp; y\" SIZE=4> w</FORM>",
        "<TEXTAREA NAME=t ROWS=1>a\nb &lt;</TEXTAREA>z",
        "<SELECT NAME=s><OPTION>pe\nar<OPTION SELECTED VALUE=f>fig &amp;</SELECT>e",
        "<INPUT TYPE=checkbox CHECKED><INPUT TYPE=submit><TEXTAREA>open",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        m_fake.Reset();
        SyncParse& whole = Parse(text);
        const std::vector<std::string> elements = parser_test::InlineWithSizes(whole);
        const std::vector<std::string> state = FormsState(m_forms, m_fake);
        ASSERT_FALSE(state.empty());
        std::vector<std::vector<std::size_t>> cutsList;
        for (std::size_t cut = 1; cut < text.size(); ++cut) cutsList.push_back({cut});
        std::vector<std::size_t> bytes;
        for (std::size_t i = 1; i < text.size(); ++i) bytes.push_back(i);
        cutsList.push_back(bytes);
        for (const std::vector<std::size_t>& cuts : cutsList) {
            SCOPED_TRACE(cuts.size() == 1 ? std::to_string(cuts[0]) : "byte by byte");
            m_fake.Reset();
            SyncParse& parse = Parse(text, cuts);
            ASSERT_EQ(parser_test::InlineWithSizes(parse), elements);
            ASSERT_EQ(FormsState(m_forms, m_fake), state);
        }
    }
}

TEST_F(FormTagsTest, ANewParseStartsWithoutTheOldRecords) {
    Parse("<FORM ACTION=a><INPUT NAME=x><SELECT><OPTION>o</SELECT>");
    EXPECT_EQ(m_forms.ControlCount(), 3);
    EXPECT_EQ(m_view.m_destroyChilds, 1);
    Parse("<INPUT NAME=y>");
    ASSERT_EQ(m_forms.Elements().size(), 1u);
    EXPECT_EQ(m_forms.Elements()[0]->m_name, "y");
    EXPECT_EQ(m_forms.Elements()[0]->m_formIndex, 0);
    EXPECT_EQ(m_forms.FormCount(), 0);
    EXPECT_EQ(m_forms.ControlCount(), 1);
    EXPECT_EQ(m_view.m_destroyChilds, 2);
}

}  // namespace
