// The link tool bar on a real display: its ten buttons are made when it is first shown or a
// button is asked for, and whichever way that happens the bar comes out the same.
#include "app/html_tool_bar.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"

namespace {

constexpr size_t kButtons = CHtmlToolBar::kButtonCount;

struct FirstNeed {
    const char* what;
    std::function<void(CHtmlToolBar&)> need;
};

// What a made bar shows: every button's label and rectangle, and the bar's smallest size.
struct BarLook {
    std::vector<wxString> labels;
    std::vector<wxRect> rects;
    wxSize minSize;
};

BarLook LookOf(const CHtmlToolBar& bar) {
    BarLook look;
    for (int id = CHtmlToolBar::kFirstButton; id <= CHtmlToolBar::kLastButton; ++id) {
        const wxWindow* b = bar.GetButton(id);
        look.labels.push_back(b ? b->GetLabel() : wxString("<none>"));
        look.rects.push_back(b ? b->GetRect() : wxRect());
    }
    look.minSize = bar.GetMinSize();
    return look;
}

TEST(HtmlToolBar, MakesItsButtonsWhenFirstShownOrAskedForAndTheSameEachWay) {
    // A bar that goes writes its rectangle to the settings: into a file of this test's own.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qor_link_bar_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SetProfilePathForTests((dir / "qornet.INI").string());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Verweisleiste");
    const std::vector<FirstNeed> needs = {
        {"Show", [](CHtmlToolBar& b) { b.Show(); }},
        {"SetLinkUrl", [](CHtmlToolBar& b) { EXPECT_TRUE(b.SetLinkUrl(242, "next.htm")); }},
        {"GetButton",
         [](CHtmlToolBar& b) { EXPECT_NE(b.GetButton(CHtmlToolBar::kLastButton), nullptr); }},
    };
    bool haveFirst = false;
    BarLook first;
    for (const FirstNeed& n : needs) {
        // Hidden at once, as the frame keeps it.
        auto* bar = new CHtmlToolBar(frame);
        bar->Hide();
        EXPECT_TRUE(bar->GetChildren().empty()) << n.what;
        // What the bar answers before it has buttons is what a fresh bar's buttons hold.
        EXPECT_EQ(bar->GetLinkUrl(236), "") << n.what;
        EXPECT_FALSE(bar->Reset()) << n.what;
        EXPECT_FALSE(bar->SetLinkUrl(300, "x.htm")) << n.what;
        EXPECT_EQ(bar->GetButton(235), nullptr) << n.what;
        EXPECT_EQ(bar->GetButton(246), nullptr) << n.what;
        EXPECT_TRUE(bar->GetChildren().empty()) << n.what;

        n.need(*bar);
        ASSERT_EQ(bar->GetChildren().size(), kButtons) << n.what;
        const BarLook look = LookOf(*bar);
        EXPECT_NE(look.minSize, wxDefaultSize) << n.what;
        if (!haveFirst) {
            first = look;
            haveFirst = true;
        }
        EXPECT_EQ(look.labels, first.labels) << n.what;
        EXPECT_EQ(look.rects, first.rects) << n.what;
        EXPECT_EQ(look.minSize, first.minSize) << n.what;
        // Asked again, nothing more is made, and a stored URL stays with its button.
        bar->Show();
        EXPECT_TRUE(bar->SetLinkUrl(236, "start.htm")) << n.what;
        EXPECT_EQ(bar->GetChildren().size(), kButtons) << n.what;
        EXPECT_EQ(bar->GetLinkUrl(236), "start.htm") << n.what;
        EXPECT_TRUE(bar->Reset()) << n.what;
        EXPECT_EQ(bar->GetLinkUrl(236), "") << n.what;
        EXPECT_EQ(bar->GetChildren().size(), kButtons) << n.what;
        bar->Destroy();
    }
    EXPECT_EQ(first.labels.front(), "Start");
    EXPECT_EQ(first.labels.back(), "Lesez.");
    frame->Destroy();
    EXPECT_FALSE(GetProfileString(kSettingsSection, "HtmlToolBarRect").empty());
    fs::remove_all(dir);
}

}  // namespace
