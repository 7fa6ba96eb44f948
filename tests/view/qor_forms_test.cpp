// The form records: which window each request makes and what record it leaves, the sizes the
// formulas give with fixed metrics and with a toolkit that draws no smaller than its minimum,
// the options and measures of a SELECT, and the form definitions by index.
#include "view/qor_forms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_form_controls.h"

namespace {

struct Made {
    ControlHandle window = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

Made Request(CQorForms& forms, int kind, std::int32_t size = 0, const char* value = "",
             std::int32_t checked = 0, std::int32_t columns = 0, std::int32_t disabled = 0) {
    Made m;
    m.width = size;
    CFormWindowRequest r;
    r.kind = kind;
    r.name = "n";
    r.value = value;
    r.extra = "x.gif";
    r.width = &m.width;
    r.height = &m.height;
    r.checked = checked;
    r.columns = columns;
    r.disabled = disabled;
    m.window = forms.CreateFormWindow(&r);
    return m;
}

TEST(QorFormsTest, EachKindMakesItsWindowAndRecord) {
    struct Case {
        int kind;
        bool window;  // whether a window (and a record) is made
        FormControlKind windowKind;
    };
    const std::vector<Case> cases = {
        {kFormOther, false, {}},
        {kFormText, true, FormControlKind::kEdit},
        {kFormPassword, true, FormControlKind::kPassword},
        {kFormCheckBox, true, FormControlKind::kCheckBox},
        {kFormRadio, true, FormControlKind::kRadio},
        {kFormRange, true, FormControlKind::kEdit},
        {kFormScribble, true, FormControlKind::kEdit},
        {kFormFile, true, FormControlKind::kFileInput},
        {kFormHidden, true, FormControlKind::kHiddenEdit},
        {kFormSubmit, true, FormControlKind::kPushButton},
        {kFormReset, true, FormControlKind::kPushButton},
        {kFormImage, false, {}},
        {kFormInt, true, FormControlKind::kEdit},
        {kFormFloat, true, FormControlKind::kEdit},
        {kFormAuto, true, FormControlKind::kEdit},
        {kFormDate, true, FormControlKind::kEdit},
        {kFormSelect, true, FormControlKind::kListBox},  // "checked" is MULTIPLE here
        {kFormOption, false, {}},
        {kFormTextArea, true, FormControlKind::kMultiLineEdit},
        {19, false, {}},
        {-1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeFormControls fake;
        CQorForms forms(&fake);
        const Made m = Request(forms, c.kind, 0, "v", 1, 0, 0x100);
        EXPECT_EQ(m.window != 0, c.window);
        ASSERT_EQ(forms.Elements().size(), c.window ? 1u : 0u);
        EXPECT_EQ(forms.ControlCount(), c.window ? 1 : 0);
        if (!c.window) continue;
        const CFormEl& el = *forms.Elements()[0];
        EXPECT_EQ(el.m_window, m.window);
        EXPECT_EQ(el.m_type, c.kind);
        EXPECT_EQ(el.m_name, "n");
        EXPECT_EQ(fake.Find(m.window)->kind, c.windowKind);
        // Only the low byte of the disabled word counts.
        EXPECT_FALSE(fake.Find(m.window)->disabled);
        const bool input = c.kind <= kFormDate;
        // An INPUT keeps its value (a FILE none), SRC or ACCEPT, and CHECKED.
        EXPECT_EQ(el.m_value, input && c.kind != kFormFile ? "v" : "");
        EXPECT_EQ(el.m_extra, input ? "x.gif" : "");
        EXPECT_EQ(el.m_checked, input ? 1 : 0);
    }
    // Without any windows nothing is made.
    CQorForms none;
    EXPECT_EQ(Request(none, kFormText).window, 0u);
    EXPECT_EQ(none.CreateFormWindow(nullptr), 0u);
}

TEST(QorFormsTest, SizesFollowTheFormulasRaisedToTheToolkitsMinimum) {
    struct Case {
        int kind;
        std::int32_t size;  // SIZE, or ROWS for a TEXTAREA
        std::int32_t columns;
        const char* value;
        FormSize minimum;
        int width, height;
    };
    // Characters 10 high + 2 leading, 7 wide on average, texts 6 per byte, marks 13 x 13.
    const std::vector<Case> cases = {
        {kFormText, 0, 0, "", {}, 20 * 7 + 8, 10 + 2 + 8},
        {kFormText, -3, 0, "", {}, 20 * 7 + 8, 20},
        {kFormInt, 3, 0, "", {}, 3 * 7 + 8, 20},
        {kFormPassword, 5000, 0, "", {}, 1000 * 7 + 8, 20},
        {kFormText, 3, 0, "", {97, 34}, 97, 34},
        {kFormText, 30, 0, "", {97, 34}, 30 * 7 + 8, 34},
        {kFormCheckBox, 0, 0, "", {}, 17, 17},
        {kFormRadio, 0, 0, "", {28, 22}, 28, 22},
        {kFormSubmit, 0, 0, "Send it", {}, 7 * 6 + 10, 10 + 2 + 10},
        {kFormReset, 0, 0, "R", {85, 34}, 85, 34},
        // HIDDEN takes no room, whatever the toolkit says.
        {kFormHidden, 40, 0, "h", {97, 34}, 0, 0},
        {kFormFile, 0, 0, "", {}, 300, 30},
        {kFormTextArea, 3, 20, "", {}, 20 * 7 + 4, 3 * 12 + 10},
        {kFormTextArea, 0, 0, "", {94, 48}, 94, 48},
        {kFormTextArea, 2000, 2000, "", {}, 1000 * 7 + 4, 1000 * 12 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.size));
        FakeFormControls fake;
        fake.minimum = c.minimum;
        CQorForms forms(&fake);
        const Made m = c.kind == kFormTextArea
                           ? Request(forms, c.kind, 0, c.value, c.size, c.columns)
                           : Request(forms, c.kind, c.size, c.value);
        ASSERT_NE(m.window, 0u);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
    }
}

TEST(QorFormsTest, SelectMeasures) {
    struct Case {
        bool multiple;
        std::vector<std::string> items;
        FormSize minimum;
        CSelectMeasure expected;
    };
    const std::vector<Case> cases = {
        // Widest item 6 per byte + scroll bar 16 + 8; 10 items of 15 held to 60.
        {true, {"a", "bbbb", "cc", "d", "e", "f", "g", "h", "i", "j"}, {}, {24 + 24, 60, 60}},
        {true, {"a", "b"}, {}, {6 + 24, 30, 30}},
        // A drop-down of 3 items of 15: 15 x 5 with its list, its field 21 high in the text.
        {false, {"a", "bb", "ccc"}, {}, {18 + 24, 75, 21}},
        {false, {}, {}, {24, 30, 21}},
        // The toolkit's smallest list and drop-down.
        {true, {"a"}, {48, 63}, {48, 63, 63}},
        {false, {"a"}, {121, 34}, {121, 45, 34}},
        {false, {"a", "b", "c", "d", "e", "f"}, {121, 34}, {121, 120, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.items));
        FakeFormControls fake;
        fake.minimum = c.minimum;
        CQorForms forms(&fake);
        const Made m = Request(forms, kFormSelect, 0, "", c.multiple ? 1 : 0);
        EXPECT_EQ(forms.IsListBoxWindow(m.window), c.multiple);
        for (const std::string& item : c.items)
            ASSERT_TRUE(forms.AddOption(m.window, item, item, false, false));
        CSelectMeasure out;
        ASSERT_TRUE(forms.MeasureSelect(m.window, &out));
        EXPECT_EQ(out.width, c.expected.width);
        EXPECT_EQ(out.height, c.expected.height);
        EXPECT_EQ(out.elementHeight, c.expected.elementHeight);
    }
    CQorForms forms;
    CSelectMeasure out{1, 2, 3};
    EXPECT_FALSE(forms.MeasureSelect(0, &out));
    EXPECT_EQ(out.width, 1);
    EXPECT_FALSE(forms.IsListBoxWindow(0));
}

TEST(QorFormsTest, OptionsAreRecordedOnlyWhenTheListTakesThem) {
    FakeFormControls fake;
    fake.itemCapacity = 2;
    CQorForms forms(&fake);
    const Made list = Request(forms, kFormSelect, 0, "", 1);
    EXPECT_TRUE(forms.AddOption(list.window, "one", "1", true, false));
    EXPECT_TRUE(forms.AddOption(list.window, "two", "2", false, true));
    // The list is full, a null window has none.
    EXPECT_FALSE(forms.AddOption(list.window, "three", "3", true, false));
    EXPECT_FALSE(forms.AddOption(0, "four", "4", true, false));
    ASSERT_EQ(forms.Elements().size(), 3u);
    EXPECT_EQ(forms.ControlCount(), 3);
    const CFormEl& one = *forms.Elements()[1];
    EXPECT_EQ(one.m_type, kFormOption);
    EXPECT_EQ(one.m_window, list.window);
    EXPECT_EQ(one.m_name, "one");
    EXPECT_EQ(one.m_value, "1");
    EXPECT_EQ(one.m_checked, 1);
    EXPECT_EQ(forms.Elements()[2]->m_disabled, 1);
    EXPECT_EQ(fake.Selection(list.window), std::vector<int>{0});
    // A window's first record is the SELECT's own.
    EXPECT_EQ(forms.FindElement(list.window)->m_type, kFormSelect);
    EXPECT_EQ(forms.FindElement(0), nullptr);
    EXPECT_EQ(forms.FindElement(list.window + 100), nullptr);

    // A drop-down's first item is the first in its order, and only a drop-down takes one.
    const Made drop = Request(forms, kFormSelect);
    forms.AddOption(drop.window, "pear", "p", false, false);
    forms.AddOption(drop.window, "Apple", "a", false, false);
    forms.SelectFirstItem(drop.window);
    EXPECT_EQ(fake.Selection(drop.window), std::vector<int>{0});
    EXPECT_EQ(fake.ItemText(drop.window, 0), "Apple");
    fake.ClearSelection(list.window);
    forms.SelectFirstItem(list.window);
    EXPECT_TRUE(fake.Selection(list.window).empty());
}

TEST(QorFormsTest, DefinitionsByFormIndex) {
    FakeFormControls fake;
    CQorForms forms(&fake);
    EXPECT_EQ(forms.GetForm(0), nullptr);
    forms.AddForm("/a", true, "", "", "");
    forms.AddForm("/b", false, "enc", "scr", "text/plain");
    ASSERT_EQ(forms.FormCount(), 1);
    EXPECT_EQ(forms.GetForm(0)->m_action, "/b");
    EXPECT_EQ(forms.GetForm(0)->m_encType, "text/plain");
    forms.NextFormIndex();
    forms.NextFormIndex();
    EXPECT_EQ(forms.GetFormIndex(), 2);
    // An index without a FORM of its own (two end tags in a row) has no definition.
    forms.AddForm("/c", false, "", "", "");
    EXPECT_EQ(forms.FormCount(), 3);
    EXPECT_EQ(forms.GetForm(1), nullptr);
    EXPECT_EQ(forms.GetForm(2)->m_formIndex, 2);
    EXPECT_EQ(forms.GetForm(2)->m_encType, kFormUrlEncoded);
    EXPECT_EQ(forms.GetForm(-1), nullptr);
    EXPECT_EQ(forms.GetForm(3), nullptr);
    const Made m = Request(forms, kFormText);
    EXPECT_EQ(forms.Elements()[0]->m_formIndex, 2);

    forms.SetDefaultText(m.window, "not a text area");
    EXPECT_EQ(forms.Elements()[0]->m_value, "");

    forms.RemoveAll();
    EXPECT_EQ(forms.FormCount(), 0);
    EXPECT_EQ(forms.ControlCount(), 0);
    EXPECT_TRUE(forms.Elements().empty());
    EXPECT_EQ(forms.GetFormIndex(), 0);
    // The windows are the view's to destroy.
    EXPECT_TRUE(fake.Exists(m.window));
}

TEST(QorFormsTest, CheckAndRadioSizesComeFromTheMark) {
    FakeFormControls fake;
    fake.checkMark = {16, 15};
    CQorForms forms(&fake);
    EXPECT_EQ(forms.CheckBoxSize(), (FormSize{20, 19}));
    EXPECT_EQ(forms.RadioSize(), (FormSize{20, 19}));
    EXPECT_EQ(CQorForms().CheckBoxSize(), (FormSize{4, 4}));
}

// The parser thread adds options while the UI thread reads the records under the lock: every
// record the reader sees is whole, and none is lost.
TEST(QorFormsTest, OptionsAddedBesideAReaderAreAllThere) {
    FakeFormControls fake;
    CQorForms forms(&fake);
    const Made list = Request(forms, kFormSelect, 0, "", 1);
    constexpr int kOptions = 2000;
    std::atomic<bool> done{false};
    // The adding starts once the reader has looked, so that the two run beside each other
    // however the threads are scheduled.
    std::atomic<bool> reading{false};
    std::thread parser([&] {
        const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!reading && std::chrono::steady_clock::now() < wait) std::this_thread::yield();
        for (int i = 0; i < kOptions; ++i)
            forms.AddOption(list.window, "o" + std::to_string(i), "v", false, false);
        done = true;
    });
    int looks = 0;
    bool whole = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        {
            auto lock = forms.Lock();
            for (const auto& el : forms.Elements())
                whole = whole && (el->m_type == kFormSelect ||
                                  (el->m_type == kFormOption && el->m_name[0] == 'o'));
            ++looks;
        }
        reading = true;
        std::this_thread::yield();
    } while (!done && whole && std::chrono::steady_clock::now() < deadline);
    parser.join();
    EXPECT_TRUE(whole);
    ASSERT_TRUE(done) << "the adding thread did not finish within 60 s";
    EXPECT_EQ(forms.ControlCount(), kOptions + 1);
    EXPECT_EQ(fake.ItemCount(list.window), kOptions);
    EXPECT_GT(looks, 0);
}

}  // namespace
