// Form controls on a display: the toolkit control each tag becomes, where the layout puts it and
// how it follows scrolling, what the controls hold (line ends, limits, sorted lists), the order
// Tab takes through them, and their end at the next document (and nothing else's).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fdrepdlg.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/form_control_factory.h"
#include "app/html_doc.h"
#include "app/html_view.h"
#include "app/wx_font_service.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"
#include "tests/gui/view_window_test.h"
#include "tests/support/test_dir.h"
#include "view/qor_forms.h"

// The toolkit's own measure of a widget (the program links the library wx's GTK port runs on).
extern "C" {
void gtk_widget_get_preferred_width(void* widget, int* minimum, int* natural);
void gtk_widget_get_preferred_height(void* widget, int* minimum, int* natural);
}

namespace {

using viewtest::PumpUntil;

// The length a text has with CR LF line ends.
std::size_t WithCrLfLength(const wxString& text) {
    std::size_t n = 0;
    for (wxUniChar c : text) n += c == '\n' ? 2 : 1;
    return n;
}

// Every kind of control on one page, with words between them.
const char* const kEveryKind =
    "<FORM ACTION=/s>"
    "<P>Text <INPUT NAME=t VALUE=start SIZE=10 MAXLENGTH=5> Pass <INPUT TYPE=password NAME=p>"
    "<P>Check <INPUT TYPE=checkbox NAME=c CHECKED> Radio <INPUT TYPE=radio NAME=r VALUE=1>"
    "<INPUT TYPE=radio NAME=r VALUE=2 CHECKED> Hidden <INPUT TYPE=hidden NAME=h VALUE=x>"
    "<P>File <INPUT TYPE=file NAME=f>"
    "<P>List <SELECT NAME=l MULTIPLE><OPTION>b<OPTION SELECTED>a</SELECT>"
    " Drop <SELECT NAME=d><OPTION>pear<OPTION SELECTED>fig<OPTION>apple</SELECT>"
    "<P><TEXTAREA NAME=a ROWS=3 COLS=20>one\ntwo</TEXTAREA>"
    "<P><INPUT TYPE=submit> <INPUT TYPE=reset VALUE=Again></FORM>";

class FormControlsTest : public viewtest::ViewWindowTest {
protected:
    void SetUp() override { OpenView("qor_forms", "Forms", wxSize(640, 400)); }
    void TearDown() override { CloseView(); }

    // A document as the loader hands it over, parsed, laid out to the end and drained.
    bool Show(const std::string& html) {
        IParserFeed* feed = m_view->GetParserFeed();
        if (!feed) return false;
        CHtmlParser* parser = HtmlParserOf(m_view->Core());
        const int parses = parser->ParseCount() + 1;
        const int passes = m_view->Core().PassesFinished() + 1;
        auto buffer = std::make_shared<CReceiveBuffer>(html.size());
        std::memcpy(buffer->WritableTail(), html.data(), html.size());
        buffer->Publish(html.size());
        feed->StoreData(buffer, html.size(), long(html.size()));
        feed->Restart();
        CHtmlViewCore& core = m_view->Core();
        const bool settled = PumpUntil([&] {
            return parser->ParseCount() >= parses && parser->IdleEvent().IsSet() &&
                   core.PassesFinished() >= passes && core.IdleEvent().IsSet() &&
                   !core.StartEvent().IsSet();
        });
        m_view->DrainInvalidations();
        return settled;
    }

    CFormControlFactory& Controls() { return m_view->FormControls(); }
    CQorForms& Forms() { return *m_view->Core().Forms(); }
    // The window of the first record of the type (the n-th of them).
    wxWindow* WindowOf(int type, int n = 0) {
        auto lock = Forms().Lock();
        for (const auto& el : Forms().Elements())
            if (el->m_type == type && n-- == 0) return Controls().WindowOf(el->m_window);
        return nullptr;
    }
    // Where the layout put the control's element, in document coordinates.
    QorRect ElementRect(const wxWindow* window) {
        const ControlHandle handle = Controls().HandleOf(window);
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (e->m_props.ControlWindow() == handle) return e->m_rect;
        }
        return QorRect{};
    }

};

TEST_F(FormControlsTest, EveryKindBecomesItsControlAtItsPlace) {
    ASSERT_TRUE(Show(kEveryKind)) << "the page was not parsed and laid out within 10 s";
    struct Case {
        int type;
        int n;
        const char* what;
        std::function<bool(wxWindow*)> is;
    };
    const auto edit = [](long style) {
        return [style](wxWindow* w) {
            auto* t = dynamic_cast<wxTextCtrl*>(w);
            return t && (w->GetWindowStyle() & (wxTE_PASSWORD | wxTE_MULTILINE)) == style;
        };
    };
    const std::vector<Case> cases = {
        {kFormText, 0, "edit", edit(0)},
        {kFormPassword, 0, "password edit", edit(wxTE_PASSWORD)},
        {kFormHidden, 0, "hidden edit", edit(0)},
        {kFormTextArea, 0, "multi-line edit", edit(wxTE_MULTILINE)},
        {kFormCheckBox, 0, "check box",
         [](wxWindow* w) { return dynamic_cast<wxCheckBox*>(w) != nullptr; }},
        {kFormRadio, 0, "radio", [](wxWindow* w) { return dynamic_cast<wxRadioButton*>(w); }},
        {kFormRadio, 1, "radio", [](wxWindow* w) { return dynamic_cast<wxRadioButton*>(w); }},
        {kFormSubmit, 0, "button Submit",
         [](wxWindow* w) { return dynamic_cast<wxButton*>(w) && w->GetLabel() == "Submit"; }},
        {kFormReset, 0, "button Again",
         [](wxWindow* w) { return dynamic_cast<wxButton*>(w) && w->GetLabel() == "Again"; }},
        {kFormSelect, 0, "multiple list box",
         [](wxWindow* w) { return dynamic_cast<wxListBox*>(w) && w->HasFlag(wxLB_MULTIPLE); }},
        {kFormSelect, 1, "drop-down", [](wxWindow* w) { return dynamic_cast<wxChoice*>(w); }},
        {kFormFile, 0, "file input", [](wxWindow* w) { return w != nullptr; }},
    };
    const wxPoint origin = m_view->CalcScrolledPosition(wxPoint(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxWindow* w = WindowOf(c.type, c.n);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(c.is(w));
        EXPECT_EQ(w->GetId(), kFormControlId);
        EXPECT_EQ(w->GetParent(), m_view);
        if (c.type == kFormHidden) {
            EXPECT_FALSE(w->IsShown());
            continue;
        }
        EXPECT_TRUE(w->IsShown());
        // At its element, which is as large as the toolkit draws the control at least.
        const QorRect r = ElementRect(w);
        EXPECT_EQ(w->GetPosition(), wxPoint(r.left, r.top) + origin);
        EXPECT_EQ(w->GetSize().x, r.Width());
        EXPECT_GE(r.Height(), w->GetBestSize().y / 2);
        if (c.type != kFormSelect) {
            EXPECT_EQ(w->GetSize().y, r.Height());
        }
        // Never smaller than the toolkit draws it: a button measured with its caption. (Shown in
        // a frame that has the focus, the theme may ask for a few pixels more than it did for
        // the control when it was made: up to 8 more for a button in a slow, sanitised run. That
        // the caption fits is checked below on its own.)
        constexpr int kThemeSlack = 10;
        int minWidth = 0, minHeight = 0;
        gtk_widget_get_preferred_width(w->GetHandle(), &minWidth, nullptr);
        gtk_widget_get_preferred_height(w->GetHandle(), &minHeight, nullptr);
        EXPECT_GE(w->GetSize().x + kThemeSlack, minWidth);
        EXPECT_GE(w->GetSize().y + kThemeSlack, minHeight);
        if (c.type == kFormSubmit || c.type == kFormReset) {
            EXPECT_GT(r.Width(), w->GetTextExtent(w->GetLabel()).x + 10);
        }
    }
    // Checked as the page says.
    EXPECT_TRUE(static_cast<wxCheckBox*>(WindowOf(kFormCheckBox))->GetValue());
    auto* radio0 = static_cast<wxRadioButton*>(WindowOf(kFormRadio, 0));
    auto* radio1 = static_cast<wxRadioButton*>(WindowOf(kFormRadio, 1));
    EXPECT_FALSE(radio0->GetValue());
    EXPECT_TRUE(radio1->GetValue());
    // Each radio button is a group of its own, which the forms can check and uncheck: the
    // page's groups are theirs to keep.
    Controls().SetCheck(Controls().HandleOf(radio0), true);
    EXPECT_TRUE(radio0->GetValue());
    EXPECT_TRUE(radio1->GetValue());
    Controls().SetCheck(Controls().HandleOf(radio1), false);
    EXPECT_FALSE(radio1->GetValue());
    EXPECT_TRUE(Controls().GetCheck(Controls().HandleOf(radio0)));
    EXPECT_FALSE(Controls().GetCheck(Controls().HandleOf(radio1)));
    // No SUBMIT becomes the frame's default button: Enter in another field submits nothing.
    EXPECT_EQ(m_frame->GetDefaultItem(), nullptr);
    EXPECT_EQ(m_frame->GetTmpDefaultItem(), nullptr);
}

TEST_F(FormControlsTest, ControlsAreMadeHiddenWithNoSizeAndFilledFromAnyThread) {
    CFormControlFactory& controls = Controls();
    std::vector<ControlHandle> made;
    for (FormControlKind kind :
         {FormControlKind::kEdit, FormControlKind::kPassword, FormControlKind::kHiddenEdit,
          FormControlKind::kCheckBox, FormControlKind::kRadio, FormControlKind::kPushButton,
          FormControlKind::kMultiLineEdit, FormControlKind::kListBox, FormControlKind::kDropDown,
          FormControlKind::kFileInput}) {
        SCOPED_TRACE(int(kind));
        const ControlHandle h = controls.Create(kind, kind == FormControlKind::kPushButton, false);
        ASSERT_NE(h, 0u);
        wxWindow* w = controls.WindowOf(h);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(controls.HandleOf(w), h);
        EXPECT_FALSE(w->IsShown());
        EXPECT_EQ(w->GetPosition(), wxPoint(0, 0));
        EXPECT_EQ(w->GetId(), kFormControlId);
        EXPECT_EQ(w->IsEnabled(), kind != FormControlKind::kPushButton);
        made.push_back(h);
    }
    // Every control's text metrics are those of its own font, however many share one.
    for (ControlHandle h : made) {
        SCOPED_TRACE(h);
        wxWindow* w = controls.WindowOf(h);
        int width = 0, height = 0, descent = 0, leading = 0;
        w->GetTextExtent("x", &width, &height, &descent, &leading);
        const FormTextMetrics m = controls.Metrics(h);
        EXPECT_EQ(m.height, w->GetCharHeight());
        EXPECT_EQ(m.averageWidth, w->GetCharWidth());
        EXPECT_EQ(m.externalLeading, leading);
    }
    // A worker's calls are carried to the UI thread, which serves them while it waits.
    const ControlHandle edit = made[0];
    const ControlHandle list = made[7];
    std::atomic<bool> done{false};
    std::string read;
    int added = -1;
    std::thread worker([&] {
        controls.SetText(edit, "vom Parser");
        read = controls.GetText(edit, 254);
        added = controls.AddItem(list, "eins");
        controls.Select(list, added);
        done = true;
    });
    const bool served = PumpUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(served) << "the worker's calls were not served within 10 s";
    EXPECT_EQ(read, "vom Parser");
    EXPECT_EQ(added, 0);
    EXPECT_EQ(static_cast<wxTextCtrl*>(controls.WindowOf(edit))->GetValue(), "vom Parser");
    EXPECT_EQ(controls.Selection(list), std::vector<int>{0});
    // Destroyed, a handle names nothing any more.
    controls.Destroy(edit);
    EXPECT_FALSE(controls.Exists(edit));
    EXPECT_EQ(controls.GetText(edit, 254), "");
    controls.DestroyAll();
    EXPECT_TRUE(controls.Handles().empty());
}

TEST_F(FormControlsTest, ListsKeepTheirOrderAndSelection) {
    ASSERT_TRUE(
        Show("<SELECT NAME=d><OPTION>pear<OPTION SELECTED>fig<OPTION>Apple<OPTION>cherry"
             "</SELECT><SELECT><OPTION>b<OPTION>a</SELECT>"
             "<SELECT MULTIPLE><OPTION>z<OPTION SELECTED>y<OPTION SELECTED>x</SELECT>"))
        << "the page was not parsed and laid out within 10 s";
    auto* sorted = dynamic_cast<wxChoice*>(WindowOf(kFormSelect, 0));
    ASSERT_NE(sorted, nullptr);
    ASSERT_EQ(sorted->GetCount(), 4u);
    EXPECT_EQ(sorted->GetString(0), "Apple");
    EXPECT_EQ(sorted->GetString(1), "cherry");
    EXPECT_EQ(sorted->GetString(2), "fig");
    EXPECT_EQ(sorted->GetString(3), "pear");
    // SELECTED out of order is the current item, not the last one sorted in.
    EXPECT_EQ(sorted->GetStringSelection(), "fig");
    // Without SELECTED the first in the list's order.
    auto* first = dynamic_cast<wxChoice*>(WindowOf(kFormSelect, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStringSelection(), "a");
    auto* list = dynamic_cast<wxListBox*>(WindowOf(kFormSelect, 2));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetString(0), "z");
    EXPECT_EQ(Controls().Selection(Controls().HandleOf(list)), (std::vector<int>{1, 2}));
    // On screen a drop-down is its field, though its window counts the opened list.
    const QorRect r = ElementRect(sorted);
    EXPECT_EQ(sorted->GetSize().y, r.Height());
}

TEST_F(FormControlsTest, TextsKeepTheirLineEndsAndLimits) {
    ASSERT_TRUE(
        Show("<INPUT NAME=t MAXLENGTH=5 VALUE=ab><INPUT TYPE=password MAXLENGTH=2>"
             "<TEXTAREA>one\ntwo\r\nthree</TEXTAREA>"))
        << "the page was not parsed and laid out within 10 s";
    auto* text = dynamic_cast<wxTextCtrl*>(WindowOf(kFormText));
    auto* password = dynamic_cast<wxTextCtrl*>(WindowOf(kFormPassword));
    auto* area = dynamic_cast<wxTextCtrl*>(WindowOf(kFormTextArea));
    ASSERT_TRUE(text && password && area);
    EXPECT_EQ(text->GetValue(), "ab");
    // Typed one by one, as a user does.
    text->SetInsertionPointEnd();
    for (char c : std::string("cdefgh")) text->WriteText(wxString(c));
    EXPECT_EQ(text->GetValue(), "abcde");
    // PASSWORD takes the single-line limit, not MAXLENGTH.
    for (int i = 0; i < 300; ++i) password->WriteText("p");
    EXPECT_EQ(password->GetValue().length(), std::size_t(kFormEditLimit));
    // Separate lines in the control, CR LF for the forms.
    EXPECT_EQ(area->GetNumberOfLines(), 3);
    const ControlHandle handle = Controls().HandleOf(area);
    EXPECT_EQ(Controls().GetText(handle, 2000), "one\r\ntwo\r\nthree");
    // Typing beyond the limit, CR LF counted as two, is refused.
    area->SetInsertionPointEnd();
    std::string typed;
    for (int i = 0; i < 400; ++i) typed += "abcd\n";
    area->WriteText(wxString::FromUTF8(typed));
    // The text is cut once the toolkit's change is over.
    EXPECT_TRUE(PumpUntil(
        [&] { return WithCrLfLength(area->GetValue()) <= std::size_t(kFormTextAreaLimit); }, 3000))
        << "the text area still held more than its limit after 3 s";
    const std::string held = Controls().GetText(handle, 5000);
    EXPECT_LE(held.size(), std::size_t(kFormTextAreaLimit));
    EXPECT_GT(held.size(), std::size_t(kFormTextAreaLimit) - 6);
    EXPECT_EQ(held.rfind("one\r\ntwo\r\nthree", 0), 0u);
    // The text of the document's character set survives the toolkit.
    Controls().SetText(Controls().HandleOf(text), "\xE4\x80");
    EXPECT_EQ(Controls().GetText(Controls().HandleOf(text), 254), "\xE4\x80");
}

TEST_F(FormControlsTest, ControlsFollowScrolling) {
    std::string html = "<INPUT NAME=top>";
    for (int i = 0; i < 80; ++i) html += "<P>Zeile " + std::to_string(i);
    html += "<P><INPUT NAME=low><SELECT><OPTION>x</SELECT>";
    ASSERT_TRUE(Show(html)) << "the page was not parsed and laid out within 10 s";
    wxWindow* top = WindowOf(kFormText, 0);
    wxWindow* low = WindowOf(kFormText, 1);
    ASSERT_TRUE(top && low);
    const QorRect r = ElementRect(low);
    ASSERT_GT(r.top, 600);
    const auto expectAt = [&](wxWindow* w, int scrollY) {
        const QorRect e = ElementRect(w);
        EXPECT_EQ(w->GetPosition(), wxPoint(e.left, e.top - scrollY));
    };
    expectAt(low, 0);
    // A program's scroll, and the scroll bar's.
    m_view->Scroll(0, 500);
    const int y = m_view->GetViewStart().y;
    ASSERT_GT(y, 0);
    expectAt(low, y);
    expectAt(top, y);
    PumpUntil([] { return false; }, 50);
    expectAt(low, y);
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEUP, 0, wxVERTICAL);
    line.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(line);
    const int y2 = m_view->GetViewStart().y;
    EXPECT_LT(y2, y);
    expectAt(low, y2);
    expectAt(WindowOf(kFormSelect), y2);
}

TEST_F(FormControlsTest, ANewDocumentTakesOnlyTheControlsAway) {
    ASSERT_TRUE(Show(kEveryKind)) << "the first page was not parsed and laid out within 10 s";
    m_view->OnEditFind();
    wxWindow* find = m_view->GetFindDialog();
    ASSERT_NE(find, nullptr);
    std::vector<ControlHandle> old = Controls().Handles();
    ASSERT_GE(old.size(), 12u);
    ASSERT_TRUE(Show("<INPUT NAME=next>")) << "the second page was not parsed within 10 s";
    for (ControlHandle h : old) EXPECT_EQ(Controls().WindowOf(h), nullptr);
    ASSERT_EQ(Controls().Handles().size(), 1u);
    ASSERT_EQ(Forms().Elements().size(), 1u);
    EXPECT_EQ(Forms().Elements()[0]->m_name, "next");
    EXPECT_TRUE(WindowOf(kFormText)->IsShown());
    // The find dialog belongs to no document.
    EXPECT_EQ(m_view->GetFindDialog(), find);
    EXPECT_TRUE(find->IsShown());
    int children = 0;
    for (wxWindow* child : m_view->GetChildren())
        if (child->GetId() == kFormControlId) ++children;
    EXPECT_EQ(children, 1);
}

TEST_F(FormControlsTest, TabGoesThroughTheControlsInDocumentOrder) {
    ASSERT_TRUE(
        Show("<INPUT NAME=a> <INPUT TYPE=checkbox NAME=b> <SELECT NAME=c><OPTION>x"
             "</SELECT><P><TEXTAREA NAME=d></TEXTAREA> <INPUT TYPE=radio NAME=e>"
             "<INPUT TYPE=submit>"))
        << "the page was not parsed and laid out within 10 s";
    std::vector<wxWindow*> order;
    {
        auto lock = Forms().Lock();
        for (const auto& el : Forms().Elements())
            if (el->m_type != kFormOption) order.push_back(Controls().WindowOf(el->m_window));
    }
    ASSERT_EQ(order.size(), 6u);
    // The toolkit's order of the view's children is the document's.
    std::vector<wxWindow*> children;
    for (wxWindow* child : m_view->GetChildren())
        if (child->GetId() == kFormControlId) children.push_back(child);
    EXPECT_EQ(children, order);
    // And so is the order Tab takes, from the first field on.
    m_frame->Raise();
    order[0]->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == order[0]; }, 3000);
    if (wxWindow::FindFocus() != order[0]) GTEST_SKIP() << "the display gives the frame no focus";
    wxUIActionSimulator sim;
    for (std::size_t i = 1; i < order.size(); ++i) {
        sim.Char(WXK_TAB);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order[i]; }, 3000))
            << "Tab did not reach control " << i << " within 3 s";
    }
    // Round the end, and back with Shift.
    sim.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order[0]; }, 3000))
        << "Tab at the last control did not come round to the first within 3 s";
    sim.Char(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == order.back(); }, 3000))
        << "Shift+Tab at the first control did not reach the last within 3 s";
}

}  // namespace
