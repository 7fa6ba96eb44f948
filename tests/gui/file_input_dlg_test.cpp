// The file-input control of forms on a real display: its template, its list kept in order by the
// control itself, typed names, dropped files and the form reset.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "app/qor_file_input_dlg.h"
#include "base/registered_messages.h"
#include "platform/message_bus.h"
#include "platform/wx/res_widgets.h"

namespace {

// The fixture puts the control in a frame that is never shown and finds its combo box by resource
// id, so each test starts with an empty control of its own. The tests then call the control's
// methods and event handlers directly, or send it a bus message, and compare the list with the
// text field.
class FileInputDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        m_frame = new wxFrame(nullptr, wxID_ANY, "file input");
        m_dlg = new CQorFileInputDlg(m_frame, 3);
        // The cast gives null if the id is not found or belongs to another kind of window, so
        // tests that use m_combo assert it first.
        m_combo = dynamic_cast<wxComboBox*>(
            m_dlg->FindWindow(platform::WxIdFromResId(CQorFileInputDlg::kComboId)));
    }
    // The frame owns the control and its combo box; destroying it ends all three, so nothing else
    // is deleted here.
    void TearDown() override { m_frame->Destroy(); }

    CQorFileInputDlg* m_dlg = nullptr;
    wxFrame* m_frame = nullptr;
    wxComboBox* m_combo = nullptr;
};

TEST_F(FileInputDlgTest, IsMadeHiddenFromItsTemplateWithComboAndBrowseButton) {
    EXPECT_FALSE(m_dlg->IsShown());
    EXPECT_EQ(m_dlg->GetId(), 3);
    ASSERT_NE(m_combo, nullptr);
    EXPECT_FALSE(m_combo->HasFlag(wxCB_SORT));  // inserts into a sorted combo box are refused
    auto* browse = dynamic_cast<wxButton*>(
        m_dlg->FindWindow(platform::WxIdFromResId(CQorFileInputDlg::kBrowseId)));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->GetLabel(), "Browse ..");
    // Enter elsewhere in the frame must not open the file dialog.
    EXPECT_EQ(m_frame->GetDefaultItem(), nullptr);
    // 185 x 25 dialog units: wider than high, and not of zero size.
    const wxSize size = m_dlg->GetSize();
    // Dialog units scale with the font: an average character of 6 by 13 pixels gives about 277 by
    // 40. Hence a loose ratio instead of exact pixels.
    EXPECT_GT(size.x, 2 * size.y);
    EXPECT_GT(size.y, 0);
    EXPECT_NE(m_dlg->GetDropTarget(), nullptr);
}

TEST_F(FileInputDlgTest, NamesAreSortedInOnceAndTheFirstBecomesCurrent) {
    ASSERT_NE(m_combo, nullptr);
    // The steps build on each other: each expects the list left by the one before, so their order
    // matters.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> list;
        // After AddFileName this is the first entry of the list, not the name just added. The last
        // step shows it: the field goes from b.bin back to a.txt.
        std::string text;
    } steps[] = {
        {"added", [&] { m_dlg->AddFileName("/tmp/m.txt"); }, {"/tmp/m.txt"}, "/tmp/m.txt"},
        {"sorted before",
         [&] { m_dlg->AddFileName("/tmp/a.txt"); },
         {"/tmp/a.txt", "/tmp/m.txt"},
         "/tmp/a.txt"},
        {"an equal name once",
         [&] { m_dlg->AddFileName("/tmp/m.txt"); },
         {"/tmp/a.txt", "/tmp/m.txt"},
         "/tmp/a.txt"},
        {"an empty name not at all",
         [&] { m_dlg->AddFileName(""); },
         {"/tmp/a.txt", "/tmp/m.txt"},
         "/tmp/a.txt"},
        {"dropped files sort in",
         [&] {
             // Given out of order and with a.txt already listed, three names add only two entries.
             m_dlg->OnDropFiles({"/tmp/z.bin", "/tmp/b.bin", "/tmp/a.txt"});
         },
         {"/tmp/a.txt", "/tmp/b.bin", "/tmp/m.txt", "/tmp/z.bin"},
         "/tmp/a.txt"},
        {"typed text joins on drop-down",
         [&] {
             m_combo->SetValue("/tmp/c typed");
             // SetValue only fills the field; the handler, called here without a real drop-down,
             // takes the text into the list.
             wxCommandEvent e(wxEVT_COMBOBOX_DROPDOWN, m_combo->GetId());
             m_dlg->OnDropDown(e);
         },
         {"/tmp/a.txt", "/tmp/b.bin", "/tmp/c typed", "/tmp/m.txt", "/tmp/z.bin"},
         "/tmp/c typed"},
        {"a typed name already listed is not doubled",
         [&] {
             m_combo->SetValue("/tmp/b.bin");
             wxCommandEvent e(wxEVT_COMBOBOX, m_combo->GetId());
             // Unlike AddFileName, this keeps the typed name in the field.
             m_dlg->OnSelEndOk(e);
         },
         {"/tmp/a.txt", "/tmp/b.bin", "/tmp/c typed", "/tmp/m.txt", "/tmp/z.bin"},
         "/tmp/b.bin"},
        {"non-ASCII names keep their bytes",
         [&] { m_dlg->AddFileName("/tmp/\xC3\xA4.txt"); },
         {"/tmp/a.txt", "/tmp/b.bin", "/tmp/c typed", "/tmp/m.txt", "/tmp/z.bin",
          "/tmp/\xC3\xA4.txt"},
         "/tmp/a.txt"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(m_dlg->FileNames(), s.list) << s.what;
        EXPECT_EQ(m_dlg->Text(), s.text) << s.what;
        EXPECT_EQ(std::string(m_dlg->GetLabel().utf8_str()), s.text) << s.what;
    }
}

TEST_F(FileInputDlgTest, AFormResetEmptiesListAndField) {
    m_dlg->AddFileName("/tmp/one");
    m_dlg->AddFileName("/tmp/two");
    auto& bus = platform::MessageBus::Instance();
    // The result is checked without running the event loop, so the reset must be complete when
    // Send returns.
    bus.Send(m_dlg->Handle(), WM_QOR_FROMFILE_RESET, 0, 0);
    EXPECT_TRUE(m_dlg->FileNames().empty());
    EXPECT_EQ(m_dlg->Text(), "");
}

}  // namespace
