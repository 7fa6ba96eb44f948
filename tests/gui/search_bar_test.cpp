// The search bar on a real display: its prompt and field are made when it is first shown or
// asked for them, and whichever way that happens the bar comes out the same.
#include "app/search_bar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct FirstNeed {
    const char* what;
    std::function<void(CSearchBar&)> need;
};

TEST(SearchBar, MakesItsControlsWhenFirstShownOrAskedForAndTheSameEachWay) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Suchleiste");
    const std::vector<FirstNeed> needs = {
        {"Show", [](CSearchBar& b) { b.Show(); }},
        {"SetPrompt", [](CSearchBar& b) { b.SetPrompt("Suchen: "); }},
        {"GetEdit", [](CSearchBar& b) { b.GetEdit(); }},
        {"GetPromptLabel", [](CSearchBar& b) { b.GetPromptLabel(); }},
    };
    int firstHeight = -1;
    for (const FirstNeed& n : needs) {
        // Hidden at once, as the frame keeps it.
        auto* bar = new CSearchBar(frame);
        bar->Hide();
        EXPECT_TRUE(bar->GetChildren().empty()) << n.what;
        // What the bar answers before it has controls is what a fresh bar's controls hold.
        EXPECT_EQ(bar->GetPrompt(), CSearchBar::kDefaultPrompt) << n.what;
        bar->SetSearchUrl("http://host/find");
        EXPECT_EQ(bar->BuildQueryUrl(), "http://host/find?") << n.what;
        bar->LayoutControls();
        EXPECT_TRUE(bar->GetChildren().empty()) << n.what;

        n.need(*bar);
        ASSERT_EQ(bar->GetChildren().size(), 2u) << n.what;
        ASSERT_NE(bar->GetEdit(), nullptr) << n.what;
        EXPECT_EQ(bar->GetEdit()->GetId(), CSearchEdit::kId) << n.what;
        EXPECT_EQ(bar->GetPromptLabel()->GetId(), CSearchBar::kLabelId) << n.what;
        EXPECT_EQ(bar->GetPrompt(), CSearchBar::kDefaultPrompt) << n.what;
        // The bar is high enough for the toolkit's field, whenever the field was made.
        const int height = bar->GetMinSize().GetHeight();
        EXPECT_GE(height, bar->GetEdit()->GetBestSize().GetHeight() + 8) << n.what;
        if (firstHeight < 0) firstHeight = height;
        EXPECT_EQ(height, firstHeight) << n.what;
        bar->GetEdit()->ChangeValue(" a b&c ");
        EXPECT_EQ(bar->BuildQueryUrl(), "http://host/find?a+b%26c") << n.what;
        // Asked again, nothing more is made.
        bar->Show();
        bar->SetPrompt("Wonach?");
        EXPECT_EQ(bar->GetChildren().size(), 2u) << n.what;
        EXPECT_EQ(bar->GetPrompt(), "Wonach?") << n.what;
        bar->Destroy();
    }
    frame->Destroy();
}

}  // namespace
