// The splash window, the About box and the Open-URL dialog on a real display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/open_url_dlg.h"
#include "app/splash_dlg.h"
#include "platform/wx/wx_text.h"

namespace {

// Records the rectangles the splash window asks to repaint.
class RecordingSplash : public CQorSplashDlg {
public:
    RecordingSplash() : CQorSplashDlg(nullptr) {}
    // SetStatusText's repaint requests arrive here because Refresh is virtual, and wx's
    // RefreshRect goes through it too. A null rectangle means the whole window, so it is recorded
    // as the full client area; a full repaint then can't pass for a repaint of the text alone.
    void Refresh(bool erase, const wxRect* rect) override {
        m_refreshed.push_back(rect ? *rect : wxRect(GetClientSize()));
        CQorSplashDlg::Refresh(erase, rect);
    }
    // Oldest request first, so back() is the latest. Showing the window may add entries of its
    // own, which is why a test clears the list before it counts.
    std::vector<wxRect> m_refreshed;
};

// Counts the nearly white pixels of r; the limit of 240 per channel still takes in slightly greyed
// edges of smoothed glyphs. The bounds against the image size keep a rectangle that reaches past
// the picture from reading outside it.
int CountWhite(const wxImage& img, const wxRect& r) {
    int n = 0;
    for (int y = r.y; y < r.GetBottom() && y < img.GetHeight(); ++y)
        for (int x = r.x; x < r.GetRight() && x < img.GetWidth(); ++x)
            if (img.GetRed(x, y) > 240 && img.GetGreen(x, y) > 240 && img.GetBlue(x, y) > 240) ++n;
    return n;
}

}  // namespace

TEST(SplashDlg, HasTheSplashPictureSizeAndIsCentredOnTheDesktop) {
    auto* dlg = new CQorSplashDlg(nullptr);
    const wxBitmap bmp = platform::LoadResBitmap(226);
    ASSERT_TRUE(bmp.IsOk());
    EXPECT_EQ(dlg->GetClientSize(), bmp.GetSize());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_TRUE(dlg->HasFlag(wxSTAY_ON_TOP));
    const wxRect desk = wxDisplay(0u).GetGeometry();
    const wxPoint pos = dlg->GetPosition();
    // One pixel of tolerance covers the rounding of an odd remainder: a 301 wide picture on a 1024
    // wide desktop leaves 723, and half of that may be placed at 361 or 362.
    EXPECT_NEAR(pos.x, desk.x + (desk.width - bmp.GetWidth()) / 2, 1);
    EXPECT_NEAR(pos.y, desk.y + (desk.height - bmp.GetHeight()) / 2, 1);
    // GTK may re-size a window when it is first mapped; the splash must keep its size.
    dlg->Show();
    // About 100 ms of event handling, so that the map and size events sent by the window system
    // are processed before the size is compared again.
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    EXPECT_EQ(dlg->GetClientSize(), bmp.GetSize());
    dlg->Destroy();
}

TEST(SplashDlg, StatusTextRepaintsItsRectangleAndTheLongerOneBefore) {
    auto* dlg = new RecordingSplash;
    dlg->Show();
    dlg->SetStatusText("Laden des Doumenten Caches");
    ASSERT_FALSE(dlg->m_refreshed.empty());
    // A copy, since the next SetStatusText changes what StatusTextRect returns; it is the
    // reference for the shorter text below.
    const wxRect longRect = dlg->StatusTextRect();
    EXPECT_EQ(longRect.GetTopLeft(), wxPoint(10, 10));
    EXPECT_GT(longRect.width, 0);
    EXPECT_EQ(dlg->m_refreshed.back(), longRect);
    {
        // The repainted rectangle is the text as the paint draws it, for each text in turn.
        wxClientDC dc(dlg);
        // A client DC need not start with the window's font, and the extents are comparable only
        // when both sides measure with the same one.
        dc.SetFont(dlg->GetFont());
        EXPECT_EQ(longRect.GetSize(), dc.GetTextExtent("Laden des Doumenten Caches"));
        // The umlauts are single bytes here, so the sizes agree only if the dialog converts the
        // text before it measures, as ToWx does for the expected value.
        for (const char* text : {"Laden", "Initialisieren \xE4\xF6\xFC", "WWWW iiii"}) {
            dlg->SetStatusText(text);
            EXPECT_EQ(dlg->StatusTextRect().GetSize(), dc.GetTextExtent(platform::ToWx(text)))
                << text;
        }
        // Puts the long text back, so that the change checked next is again one from long to
        // short.
        dlg->SetStatusText("Laden des Doumenten Caches");
        dlg->m_refreshed.clear();
    }

    dlg->m_refreshed.clear();
    dlg->SetStatusText("Laden");
    const wxRect shortRect = dlg->StatusTextRect();
    EXPECT_LT(shortRect.width, longRect.width);
    // One request has to cover both texts. Both rectangles start at the same corner, so with a
    // long text 170 wide and a short one 35 wide the union is still 170 wide.
    ASSERT_EQ(dlg->m_refreshed.size(), 1u);
    // The tail of the old text has to be painted over; nothing beyond it is repainted.
    EXPECT_EQ(dlg->m_refreshed[0], wxRect(longRect).Union(shortRect));
    EXPECT_EQ(dlg->GetStatusText(), "Laden");
    dlg->Destroy();
}

// Draws the dialog twice into a bitmap, without and with a text, and compares the white pixels.
// The window is not shown and the screen is not read, so nothing lying over it can disturb the
// count.
TEST(SplashDlg, DrawsTheStatusTextInWhite) {
    auto* dlg = new CQorSplashDlg(nullptr);
    const wxSize size = dlg->GetClientSize();
    auto render = [&] {
        wxBitmap out(size);
        {
            // The inner block ends the DC before the conversion: a bitmap has to be deselected
            // from its memory DC before its pixels are read.
            wxMemoryDC dc(out);
            dlg->Draw(dc);
        }
        return out.ConvertToImage();
    };
    // Right of the icon (drawn at 20,20, 32 wide) so only the text can make white pixels there.
    dlg->SetStatusText("");
    // The baseline: white pixels that the picture itself has in the probed area are counted here
    // and so don't pass for text.
    const wxImage blank = render();
    dlg->SetStatusText("Laden der Schriftarten \xfc\xfc\xfc\xfc\xfc\xfc");
    const wxRect r = dlg->StatusTextRect();
    // Starts at 60, past the icon's end at 52. A text 200 wide from x = 10 has its right edge at
    // 209, which gives a probe 149 wide.
    const wxRect probe(60, r.y, r.GetRight() - 60, r.height);
    // With a text too short to reach past the icon the probe would be empty and the comparison
    // below would say nothing.
    ASSERT_GT(probe.width, 0);
    const wxImage text = render();
    EXPECT_GT(CountWhite(text, probe), CountWhite(blank, probe) + 10);
    dlg->Destroy();
}

TEST(OpenUrlDlg, ExchangesTheUrlWithItsEditField) {
    COpenUrlDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("Url öffnen"));
    EXPECT_TRUE(dlg.m_url.empty());
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(225));
    ASSERT_NE(edit, nullptr);

    // m_url holds one byte per character, while the edit field holds Unicode; each transfer
    // converts, and both directions are checked with characters outside ASCII.
    dlg.m_url = "http://host/gr\xfc\xdf.htm";  // Windows-1252
    ASSERT_TRUE(dlg.TransferDataToWindow());
    EXPECT_EQ(edit->GetValue(), wxString::FromUTF8("http://host/grüß.htm"));

    edit->ChangeValue(wxString::FromUTF8("http://b/ö"));
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(dlg.m_url, "http://b/\xf6");
}

TEST(OpenUrlDlg, OkTakesTheTextOverAndCancelLeavesIt) {
    struct Case {
        int button;
        std::string expected;
    } cases[] = {{wxID_OK, "typed"}, {wxID_CANCEL, "before"}};
    for (const Case& c : cases) {
        COpenUrlDlg dlg(nullptr);
        auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
        auto* cancel = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_CANCEL));
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->GetLabel(), "O&K");
        EXPECT_EQ(cancel->GetLabel(), "A&bbrechen");
        // Differs from the typed text, so that a Cancel which took the field over would show up as
        // "typed".
        dlg.m_url = "before";
        // Shown modeless, as ShowModal would block here until the dialog is closed. The click
        // below is handled before ProcessWindowEvent returns, so its effects can be checked at
        // once.
        dlg.Show();
        dynamic_cast<wxTextCtrl*>(dlg.FindWindow(225))->ChangeValue("typed");
        wxCommandEvent click(wxEVT_BUTTON, c.button);
        click.SetEventObject(c.button == wxID_OK ? ok : cancel);
        (c.button == wxID_OK ? ok : cancel)->ProcessWindowEvent(click);
        EXPECT_EQ(dlg.m_url, c.expected) << c.button;
        EXPECT_FALSE(dlg.IsShown()) << c.button;
    }
}

// The mail hook is static and shared by all About boxes. Without one the mail button is disabled,
// so the hook is set before the second dialog is made.
TEST(AboutDlg, ShowsItsFieldsAndCallsTheMailHookWithTheAddress) {
    CAboutDlg::SetMailHook(nullptr);
    {
        CAboutDlg dlg(nullptr);
        EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("Über Qornet"));
        ASSERT_NE(dlg.FindWindow(285), nullptr);
        EXPECT_EQ(dlg.FindWindow(285)->GetLabel(), "Mail an Author");
        EXPECT_FALSE(dlg.FindWindow(285)->IsEnabled());
    }
    std::vector<std::string> calls;
    // The hook keeps a reference to the local vector, which is why it is taken out again at the
    // end of the test.
    CAboutDlg::SetMailHook([&](const std::string& addr) { calls.push_back(addr); });
    CAboutDlg dlg(nullptr);
    dlg.TransferDataToWindow();
    const char* expected[] = {"1.0.009", "1.0.001", "Qornet-Team", "Oct 27 1995",
                              "qornet@localhost"};
    // The five fields have consecutive ids, 229 for the first up to 233 for the mail address, in
    // the order of the expected texts.
    for (unsigned i = 0; i < 5; ++i) {
        auto* field = dynamic_cast<wxStaticText*>(dlg.FindWindow(229 + i));
        ASSERT_NE(field, nullptr) << 229 + i;
        EXPECT_EQ(field->GetLabel(), expected[i]);
        EXPECT_EQ(field->GetForegroundColour(), *wxWHITE);
    }
    wxWindow* mail = dlg.FindWindow(285);
    ASSERT_TRUE(mail->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, 285);
    click.SetEventObject(mail);
    mail->ProcessWindowEvent(click);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "qornet@localhost");
    CAboutDlg::SetMailHook(nullptr);
}

TEST(AboutDlg, StretchesItsPictureOverTheClientAreaNearestNeighbour) {
    CAboutDlg dlg(nullptr);
    const wxImage picture = platform::LoadResBitmap(230).ConvertToImage();
    ASSERT_TRUE(picture.IsOk());
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    // The picture's own size, then wider but flatter, then a narrow and tall one, so that each
    // axis is both stretched and shrunk.
    const wxSize sizes[] = {wxSize(w, h), wxSize(2 * w + 3, h / 2 + 1), wxSize(17, 300)};
    for (const wxSize& size : sizes) {
        const wxImage img = dlg.RenderBackground(size).ConvertToImage();
        ASSERT_TRUE(img.IsOk()) << size.x << "x" << size.y;
        ASSERT_EQ(img.GetSize(), size);
        // Differences are counted and checked once per size, which keeps a wrong scaling from
        // printing a failure for each pixel.
        int differ = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // The source column by integer division, rounded down. With w = 100 and a width of
                // 203, x = 2 gives 200 / 203 = 0, x = 3 gives 1 and the last, x = 202, gives 99,
                // so the index stays inside the picture.
                const int sx = x * w / size.x;
                const int sy = y * h / size.y;
                if (img.GetRed(x, y) != picture.GetRed(sx, sy) ||
                    img.GetGreen(x, y) != picture.GetGreen(sx, sy) ||
                    img.GetBlue(x, y) != picture.GetBlue(sx, sy))
                    ++differ;
            }
        EXPECT_EQ(differ, 0) << size.x << "x" << size.y;
    }
    // An empty area gives an invalid bitmap, which a caller has to check with IsOk before drawing
    // it.
    EXPECT_FALSE(dlg.RenderBackground(wxSize(0, 10)).IsOk());
}
