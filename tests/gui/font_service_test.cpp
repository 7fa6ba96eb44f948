// The wx font service and the wx painter on a real display: plausible metrics, the symbol font's
// shapes, measuring for a worker through the bus, and the pixel rules of the painter.
#include "app/wx_font_service.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include "app/cairo_canvas.h"
#include "app/wx_painter.h"
#include "platform/event.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"

namespace {

using platform::WxFontService;

void EnsureBus() {
    auto& bus = platform::MessageBus::Instance();
    if (bus.IsShutDown()) bus.ResetForTests();
    platform::BindWxUiThread();
}

FontDesc Arial(int height, int weight = 400) {
    FontDesc d;
    d.height = height;
    d.weight = weight;
    d.faceName = "Arial";
    d.pitchAndFamily = 34;
    return d;
}

TEST(WxFontService, ArialMetricsArePlausible) {
    EnsureBus();
    WxFontService fonts;
    auto m = fonts.GetMetrics(Arial(-14));
    ASSERT_TRUE(m);
    EXPECT_GE(m->height, 14);
    EXPECT_LE(m->height, 24);
    EXPECT_EQ(m->ascent + m->descent, m->height);
    EXPECT_GT(m->ascent, m->descent);
    EXPECT_GT(m->descent, 0);
    EXPECT_GE(m->externalLeading, 0);
    EXPECT_GE(m->aveCharWidth, 4);
    EXPECT_LE(m->aveCharWidth, 12);
    const auto w = [&](char c) { return m->Width(static_cast<unsigned char>(c)); };
    EXPECT_GT(w('i'), 0);
    EXPECT_LT(w('i'), w('W'));
    EXPECT_GT(w(' '), 0);
    EXPECT_GT(w('\xE4'), 0);  // a-umlaut through the code page
    EXPECT_EQ(m->maxCharWidth >= w('W'), true);
    EXPECT_EQ(TextWidth(*m, "Hallo"), w('H') + w('a') + 2 * w('l') + w('o'));
    // One record per font; another size or weight is another record.
    EXPECT_EQ(fonts.GetMetrics(Arial(-14)), m);
    auto big = fonts.GetMetrics(Arial(-28));
    EXPECT_GT(big->height, m->height * 3 / 2);
    auto bold = fonts.GetMetrics(Arial(-14, 700));
    EXPECT_NE(bold, m);
    EXPECT_GE(TextWidth(*bold, "Hallo Welt"), TextWidth(*m, "Hallo Welt"));
    // A positive height is the cell height.
    auto cell = fonts.GetMetrics(Arial(20));
    EXPECT_NEAR(cell->height, 20, 1);
    EXPECT_EQ(fonts.RemoteRequests(), 0);
}

TEST(WxFontService, FaceNamesMapToFamilies) {
    EnsureBus();
    WxFontService fonts;
    FontDesc courier = Arial(-13);
    courier.faceName = "Courier New";
    courier.pitchAndFamily = 49;
    auto m = fonts.GetMetrics(courier);
    // Monospace: every printable letter is equally wide.
    EXPECT_EQ(m->widths['i'], m->widths['W']);
    EXPECT_EQ(fonts.GetWxFont(courier).GetFamily(), wxFONTFAMILY_TELETYPE);
    FontDesc times = Arial(-15);
    times.faceName = "Times New Roman";
    EXPECT_GT(fonts.GetMetrics(times)->height, 0);
    EXPECT_TRUE(fonts.GetWxFont(times).IsOk());
    FontDesc unknown = Arial(-13);
    unknown.faceName = "No Such Face 123";
    EXPECT_GT(fonts.GetMetrics(unknown)->aveCharWidth, 0);
    // A giant height stays bounded.
    EXPECT_LT(fonts.GetMetrics(Arial(-2000000000))->height, 2000);
}

TEST(WxFontService, WingdingsBulletsAreShapesNotLetters) {
    EXPECT_EQ(WxFontService::SymbolChar(108), wchar_t(0x25CF));  // black circle
    EXPECT_EQ(WxFontService::SymbolChar(110), wchar_t(0x25A0));  // black square
    for (int c = 0x21; c <= 0xFF; ++c) {
        wchar_t u = WxFontService::SymbolChar(static_cast<unsigned char>(c));
        EXPECT_FALSE((u >= L'A' && u <= L'Z') || (u >= L'a' && u <= L'z') ||
                     (u >= L'0' && u <= L'9'))
            << c;
        EXPECT_GE(static_cast<unsigned>(u), 0xB7u) << c;
    }
    FontDesc wd = Arial(-13);
    wd.faceName = "Wingdings";
    wd.charSet = 2;
    wd.pitchAndFamily = 2;
    EXPECT_EQ(WxFontService::DisplayText(wd, "lm"), wxString(L"\u25CF\u274D"));
    EXPECT_EQ(WxFontService::DisplayText(Arial(-13), "lm"), wxString("lm"));

    EnsureBus();
    WxFontService fonts;
    auto m = fonts.GetMetrics(wd);
    EXPECT_GT(m->Width(108), 0);
    // The circle is measured, not the letter l of a text font.
    EXPECT_NE(m->Width(108), fonts.GetMetrics(Arial(-13))->Width('l'));
}

// The fonts a page uses: the families, weights, slants, sizes both ways, decorations and the
// symbol font.
std::vector<FontDesc> PageFonts() {
    std::vector<FontDesc> out;
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "Wingdings"}) {
        for (int height : {-13, -17, 20}) {
            FontDesc d = Arial(height);
            d.faceName = face;
            out.push_back(d);
        }
        FontDesc bold = Arial(-16, 700);
        bold.faceName = face;
        out.push_back(bold);
        FontDesc italic = Arial(-14);
        italic.faceName = face;
        italic.italic = 1;
        italic.underline = 1;
        out.push_back(italic);
    }
    return out;
}

// Shows the frame, waits up to 20 s for the canvas's paint handler to set painted, and destroys
// the frame.
void ShowUntilPainted(wxFrame* frame, wxWindow* canvas, const bool& painted) {
    frame->Show();
    canvas->Refresh();
    canvas->Update();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!painted && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frame->Destroy();
    wxTheApp->Yield(true);
}

// Every width of a font's table is the width the toolkit gives that character measured alone.
TEST(WxFontService, WidthsAreThoseOfEachCharacterAlone) {
    EnsureBus();
    WxFontService fonts(96, 96);
    wxBitmap bmp(8, 8);
    wxMemoryDC dc(bmp);
    for (const FontDesc& desc : PageFonts()) {
        auto m = fonts.GetMetrics(desc);
        dc.SetFont(fonts.GetWxFont(desc));
        int differ = 0;
        for (unsigned c = 0x20; c < 256; ++c) {
            if (c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
                continue;
            const char byte = static_cast<char>(c);
            wxCoord w = 0, h = 0;
            dc.GetTextExtent(WxFontService::DisplayText(desc, std::string_view(&byte, 1)), &w, &h);
            const int mine = m->Width(static_cast<unsigned char>(c));
            if (mine != w && ++differ <= 3)
                ADD_FAILURE() << desc.faceName << " " << desc.height << " code " << c << ": "
                              << mine << " instead of " << w;
        }
        EXPECT_EQ(differ, 0) << desc.faceName << " " << desc.height;
    }
}

// The widths are those of the text as a window paints it: the measuring context shapes with
// the font options of the screen's windows (hinting, antialiasing), not with the defaults of an
// off-screen bitmap, so that the layout's widths are the painted ones and the fonts measuring
// loads are those painting uses.
TEST(WxFontService, WidthsAreThoseAWindowPaintsWith) {
    EnsureBus();
    struct Seen {
        WxFontService fonts{96, 96};
        bool painted = false;
        std::vector<std::string> differences;
        int compared = 0;
        bool shapeAlike = false;
    };
    auto state = std::make_shared<Seen>();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Widths", wxDefaultPosition, wxSize(240, 200));
    auto* canvas = new wxWindow(frame, wxID_ANY);
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas->Bind(wxEVT_PAINT, [canvas, state](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(canvas);
        if (state->painted) return;
        state->painted = true;
        wxBitmap bmp(8, 8);
        wxMemoryDC measuring(bmp);
        platform::ShapeAsOnScreen(measuring);
        state->shapeAlike = platform::ShapeAlike(measuring, dc);
        for (const FontDesc& desc : PageFonts()) {
            if (desc.faceName == "Wingdings") continue;
            auto m = state->fonts.GetMetrics(desc);
            dc.SetFont(state->fonts.GetWxFont(desc));
            for (unsigned c = 0x21; c < 0x7F; ++c) {
                const char byte = static_cast<char>(c);
                wxCoord w = 0, h = 0;
                dc.GetTextExtent(WxFontService::DisplayText(desc, std::string_view(&byte, 1)), &w,
                                 &h);
                ++state->compared;
                if (m->Width(static_cast<unsigned char>(c)) != w)
                    state->differences.push_back(desc.faceName + " " + std::to_string(desc.height) +
                                                 " '" + byte + "': " +
                                                 std::to_string(m->Width(byte)) + " instead of " +
                                                 std::to_string(w));
            }
        }
    });
    ShowUntilPainted(frame, canvas, state->painted);
    ASSERT_TRUE(state->painted) << "no paint event reached the window within 20 s";
    EXPECT_TRUE(state->shapeAlike);
    EXPECT_GT(state->compared, 1000);
    for (std::size_t i = 0; i < state->differences.size() && i < 5; ++i)
        ADD_FAILURE() << state->differences[i];
    EXPECT_EQ(state->differences.size(), 0u);
}

// The characters above ASCII are measured when first asked for, from whichever thread asks:
// every width equals the one measured up front with the rest, however many threads ask at once,
// and each is measured once.
TEST(WxFontService, LateWidthsEqualThoseMeasuredUpFrontFromAnyThread) {
    EnsureBus();
    WxFontService eager(96, 96, false);
    WxFontService late(96, 96, true);
    const std::vector<FontDesc> fonts = PageFonts();
    std::vector<std::shared_ptr<const FontMetrics>> records;
    for (const FontDesc& desc : fonts) {
        records.push_back(late.GetMetrics(desc));
        EXPECT_FALSE(eager.GetMetrics(desc)->late) << desc.faceName;
        ASSERT_TRUE(records.back()->late) << desc.faceName;
    }
    EXPECT_EQ(late.LateMeasured(), 0);

    // Four threads read every width of every font, each in its own order, while the UI thread
    // serves them; what they read is compared afterwards.
    constexpr int kThreads = 4;
    std::vector<std::vector<std::array<int, 256>>> seen(
        kThreads, std::vector<std::array<int, 256>>(records.size()));
    std::vector<std::unique_ptr<platform::Event>> done;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        done.push_back(std::make_unique<platform::Event>());
        threads.emplace_back([&, t] {
            for (std::size_t f = 0; f < records.size(); ++f)
                for (int i = 0; i < 256; ++i) {
                    const int c = (t % 2 == 0 ? i : 255 - i) ^ (t * 0x15);
                    seen[t][f][c & 0xFF] = records[f]->Width(static_cast<unsigned char>(c));
                }
            done[t]->Set();
        });
    }
    bool served = true;
    for (int t = 0; t < kThreads && served; ++t) {
        served = platform::UiWait(*done[t], 30000);
        if (!served) ADD_FAILURE() << "thread " << t << " still waits for its widths after 30 s";
    }
    if (!served) platform::MessageBus::Instance().Shutdown();  // release the threads
    for (std::thread& th : threads) th.join();
    ASSERT_TRUE(served);

    int lateCodes = 0;
    for (std::size_t f = 0; f < records.size(); ++f) {
        const FontMetrics& up = *eager.GetMetrics(fonts[f]);
        for (int c = 0; c < 256; ++c) {
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(seen[t][f][c], up.widths[c])
                    << fonts[f].faceName << " " << fonts[f].height << " code " << c << " thread "
                    << t;
            EXPECT_EQ(records[f]->Width(static_cast<unsigned char>(c)), up.widths[c]);
        }
        EXPECT_EQ(TextWidth(*records[f], "gr\xFC\xDF \x80 Stra\xDF" "e"),
                  TextWidth(up, "gr\xFC\xDF \x80 Stra\xDF" "e"));
        // Text fonts give five control codes of that range a space's width without measuring;
        // a symbol font has only its space and the codes below it measured up front.
        const bool symbol = WxFontService::IsSymbolFont(fonts[f]);
        EXPECT_EQ(records[f]->lateFrom,
                  symbol ? FontMetrics::kSymbolLateFrom : FontMetrics::kLateFrom);
        lateCodes += symbol ? 256 - int{FontMetrics::kSymbolLateFrom} : 128 - 5;
    }
    // Each character once per font; two threads that ask at the same moment may both measure
    // it, but nothing is measured again once a width is kept.
    const int measured = late.LateMeasured();
    EXPECT_GE(measured, lateCodes);
    EXPECT_LE(measured, lateCodes * kThreads);
    for (const auto& rec : records) rec->Width(0xE4);
    EXPECT_EQ(late.LateMeasured(), measured);
}

// A worker's text with several characters above ASCII waits on the UI thread once for all of
// them, not once each; the widths are those measured up front, and a code measured once is not
// measured again. A code alone is measured alone.
TEST(WxFontService, ATextsLateWidthsAreMeasuredTogether) {
    EnsureBus();
    WxFontService eager(96, 96, false);
    WxFontService late(96, 96, true);
    const FontDesc desc = Arial(-13);
    const auto up = eager.GetMetrics(desc);
    const auto rec = late.GetMetrics(desc);
    ASSERT_TRUE(rec->late);
    // An em dash and a pilcrow in UTF-8 read as Windows-1252, and umlauts: seven late codes, one
    // of them twice.
    const std::string text = "a\xE2\x80\x94" "b \xC2\xB6 \xE4\xF6\xE4";
    struct Step {
        std::string text;
        int rounds;    // measuring rounds so far
        int measured;  // codes measured so far
    };
    const std::vector<Step> steps = {
        {text, 1, 7}, {text, 1, 7}, {"x\xFC", 2, 8}, {"\xFC\xE4 \xDF\xE9", 3, 10}};
    std::vector<int> widths(steps.size(), -1);
    std::vector<int> rounds(steps.size(), -1), measured(steps.size(), -1);
    platform::Event done;
    std::thread worker([&] {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            widths[i] = TextWidth(*rec, steps[i].text);
            rounds[i] = late.LateRounds();
            measured[i] = late.LateMeasured();
        }
        done.Set();
    });
    const bool served = platform::UiWait(done, 30000);
    if (!served) platform::MessageBus::Instance().Shutdown();
    worker.join();
    ASSERT_TRUE(served) << "the worker still waits for its widths after 30 s";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(widths[i], TextWidth(*up, steps[i].text));
        EXPECT_EQ(rounds[i], steps[i].rounds);
        EXPECT_EQ(measured[i], steps[i].measured);
    }
    for (unsigned char c : {0x80, 0x94, 0xB6, 0xC2, 0xDF, 0xE2, 0xE4, 0xE9, 0xF6, 0xFC})
        EXPECT_EQ(rec->Width(c), up->widths[c]) << int(c);
    EXPECT_EQ(late.LateRounds(), 3);
}

// A record may outlive its service (a view still holds it): a width not measured by then is
// a plausible one, and nothing reaches the service that is gone.
TEST(WxFontService, LateWidthsAfterTheServiceIsGoneArePlausible) {
    EnsureBus();
    std::shared_ptr<const FontMetrics> m;
    int umlaut = 0;
    {
        WxFontService fonts;
        m = fonts.GetMetrics(Arial(-15));
        umlaut = m->Width(0xE4);
        EXPECT_EQ(fonts.LateMeasured(), 1);
    }
    EXPECT_EQ(m->Width(0xE4), umlaut);  // kept
    EXPECT_EQ(m->Width(0xC4), m->aveCharWidth);
    EXPECT_EQ(m->Width(0x81), m->widths[' ']);  // a control code: a space, as up front
}

// A font with a line under or through it shares the plain font's measures: they are the ones the
// toolkit gives the decorated font itself.
TEST(WxFontService, DecoratedFontsMeasureAsTheToolkitMeasuresThem) {
    EnsureBus();
    WxFontService fonts(96, 96);
    wxBitmap bmp(8, 8);
    wxMemoryDC dc(bmp);
    for (FontDesc desc : PageFonts()) {
        for (auto [underline, strikeOut] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            desc.underline = static_cast<std::uint8_t>(underline);
            desc.strikeOut = static_cast<std::uint8_t>(strikeOut);
            auto m = fonts.GetMetrics(desc);
            dc.SetFont(fonts.GetWxFont(desc));
            wxCoord w = 0, h = 0, descent = 0, leading = 0;
            dc.GetTextExtent("Xg", &w, &h, &descent, &leading);
            const std::string what = desc.faceName + " " + std::to_string(desc.height) +
                                     (underline ? " underlined" : "") +
                                     (strikeOut ? " struck" : "");
            EXPECT_EQ(m->height, h) << what;
            EXPECT_EQ(m->descent, descent) << what;
            EXPECT_EQ(m->externalLeading, leading) << what;
            for (unsigned char c : {'W', 'i', ' ', 'g'}) {
                wxCoord cw = 0, ch = 0;
                dc.GetTextExtent(wxString(wxUniChar(c)), &cw, &ch);
                if (!WxFontService::IsSymbolFont(desc)) {
                    EXPECT_EQ(m->widths[c], cw) << what << " " << c;
                }
            }
        }
    }
}

// The painter's text and fills are the toolkit's own pixels, also on a shifted origin and clipped,
// and again when the same text in the same font is drawn once more (in a later paint, on another
// device context, after the same text in other fonts and decorations).
TEST(WxPainterPixels, TextAndFillsMatchTheToolkitsDrawing) {
    EnsureBus();
    WxFontService fonts;
    const std::string text = "Hallo W\xE4lt fi \x80 lmn";
    std::vector<FontDesc> descs;
    for (FontDesc desc : PageFonts()) {
        descs.push_back(desc);
        desc.underline = 1;
        descs.push_back(desc);
    }
    for (int round = 0; round < 2; ++round)
        for (const FontDesc& desc : descs) {
            SCOPED_TRACE(std::string(desc.underline ? "underlined, " : "") + "round " +
                         std::to_string(round));
            auto draw = [&](bool painter) {
                wxBitmap bmp(160, 50, 24);
                {
                    wxMemoryDC dc(bmp);
                    dc.SetBackground(*wxWHITE_BRUSH);
                    dc.Clear();
                    dc.SetDeviceOrigin(3, -2);
                    dc.SetClippingRegion(0, 0, 120, 40);
                    const wxColour fill(10, 200, 30);
                    const wxColour ink(200, 0, 90);
                    if (painter) {
                        platform::WxPainter p(dc, fonts);
                        p.FillRect({5, 30, 70, 44},
                                   BrushDesc{BrushStyle::Solid, QorRgb(10, 200, 30)});
                        p.SetFont(desc);
                        p.SetTextColour(QorRgb(200, 0, 90));
                        p.SetBkMode(BkMode::Transparent);
                        p.TextOut(4, 6, text);
                    } else {
                        dc.SetPen(*wxTRANSPARENT_PEN);
                        dc.SetBrush(wxBrush(fill));
                        dc.DrawRectangle(5, 30, 65, 14);
                        dc.SetFont(fonts.GetWxFont(desc));
                        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                        dc.SetTextForeground(ink);
                        dc.DrawText(WxFontService::DisplayText(desc, text), 4, 6);
                    }
                }
                return bmp.ConvertToImage();
            };
            const wxImage mine = draw(true);
            const wxImage theirs = draw(false);
            const size_t n = size_t(mine.GetWidth()) * mine.GetHeight() * 3;
            int differ = 0, inked = 0;
            for (size_t i = 0; i < n; ++i) {
                if (mine.GetData()[i] != theirs.GetData()[i]) ++differ;
                if (mine.GetData()[i] != 255) ++inked;
            }
            EXPECT_EQ(differ, 0) << desc.faceName << " " << desc.height;
            EXPECT_GT(inked, 100) << desc.faceName << " " << desc.height;
        }
}

TEST(WxFontService, WorkerIsServedThroughTheBusWhileTheUiWaits) {
    EnsureBus();
    WxFontService fonts;
    platform::Event done;
    std::shared_ptr<const FontMetrics> fromWorker;
    std::thread::id measuredOn;
    std::thread worker([&] {
        fromWorker = fonts.GetMetrics(Arial(-17));
        fonts.GetMetrics(Arial(-17));  // cached now: no second request
        done.Set();
    });
    const bool served = platform::UiWait(done, 10000);
    if (!served) platform::MessageBus::Instance().Shutdown();  // release the worker
    worker.join();
    ASSERT_TRUE(served);
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(fonts.RemoteRequests(), 1);
    EXPECT_EQ(fonts.GetMetrics(Arial(-17)), fromWorker);
    EXPECT_GT(fromWorker->height, 16);
}

class WxPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureBus();
        m_bitmap = wxBitmap(80, 60, 24);
        m_dc.SelectObject(m_bitmap);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
    }
    wxImage Pixels() {
        m_dc.SelectObject(wxNullBitmap);
        wxImage img = m_bitmap.ConvertToImage();
        m_dc.SelectObject(m_bitmap);
        return img;
    }
    static bool IsBlack(const wxImage& img, int x, int y) {
        return img.GetRed(x, y) < 64 && img.GetGreen(x, y) < 64 && img.GetBlue(x, y) < 64;
    }
    static bool IsWhite(const wxImage& img, int x, int y) {
        return img.GetRed(x, y) > 192 && img.GetGreen(x, y) > 192 && img.GetBlue(x, y) > 192;
    }
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
    WxFontService m_fonts;
};

TEST_F(WxPainterTest, LinesLeaveOutTheirEndPointAndFillsTheRightEdge) {
    {
        platform::WxPainter p(m_dc, m_fonts);
        p.SetPen(kBlackPen);
        p.MoveTo(5, 5);
        p.LineTo(15, 5);   // x 5..14
        p.LineTo(15, 12);  // y 5..11 at x 15
        p.MoveTo(30, 8);
        p.LineTo(20, 8);  // leftwards: x 21..30
        p.FillRect({40, 40, 50, 45}, BrushDesc{BrushStyle::Solid, QorRgb(255, 0, 0)});
    }
    wxImage img = Pixels();
    EXPECT_TRUE(IsBlack(img, 5, 5));
    EXPECT_TRUE(IsBlack(img, 14, 5));
    EXPECT_TRUE(IsBlack(img, 15, 5));  // the start of the second line
    EXPECT_TRUE(IsBlack(img, 15, 11));
    EXPECT_TRUE(IsWhite(img, 15, 12));
    EXPECT_TRUE(IsWhite(img, 4, 5));
    EXPECT_TRUE(IsBlack(img, 30, 8));
    EXPECT_TRUE(IsBlack(img, 21, 8));
    EXPECT_TRUE(IsWhite(img, 20, 8));
    // COLORREF red is 0x0000FF.
    EXPECT_EQ(img.GetRed(40, 40), 255);
    EXPECT_EQ(img.GetBlue(40, 40), 0);
    EXPECT_EQ(img.GetRed(49, 44), 255);
    EXPECT_TRUE(IsWhite(img, 50, 44));
    EXPECT_TRUE(IsWhite(img, 49, 45));
}

TEST_F(WxPainterTest, InvertRectInvertsEveryPixel) {
    {
        platform::WxPainter p(m_dc, m_fonts);
        p.FillRect({0, 0, 10, 60}, kBlackBrush);
        p.InvertRect({5, 10, 20, 20});
    }
    wxImage img = Pixels();
    EXPECT_TRUE(IsBlack(img, 2, 15));   // outside: unchanged
    EXPECT_TRUE(IsWhite(img, 5, 15));   // black became white
    EXPECT_TRUE(IsBlack(img, 12, 15));  // white became black
    EXPECT_TRUE(IsBlack(img, 19, 19));
    EXPECT_TRUE(IsWhite(img, 20, 19));
    EXPECT_TRUE(IsWhite(img, 12, 20));
}

TEST_F(WxPainterTest, TextAlignedAtTheBottomStaysAboveIt) {
    FontDesc f = Arial(-16, 700);
    auto m = m_fonts.GetMetrics(f);
    {
        platform::WxPainter p(m_dc, m_fonts);
        p.SetFont(f);
        p.SetTextColour(0);
        p.SetBkMode(BkMode::Transparent);
        p.SetTextAlign(TextAlign::Bottom);
        p.TextOut(2, 40, "HgW");
    }
    wxImage img = Pixels();
    int dark = 0;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (!IsBlack(img, x, y)) continue;
            ++dark;
            EXPECT_LT(y, 40);
            EXPECT_GE(y, 40 - m->height);
        }
    }
    EXPECT_GT(dark, 10);
}

// The view paints on the window's own paint context, not on a bitmap: inversion must work there
// too, at the scrolled position. The pixels are read back from the same context while it paints.
TEST(WxPainterOnWindow, InvertRectInvertsOnAScrolledPaintContext) {
    EnsureBus();
    // The handler's state outlives this test: a paint may still come before the frame is gone.
    struct Seen {
        WxFontService fonts;
        bool painted = false;
        wxImage image;
    };
    auto state = std::make_shared<Seen>();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Painter", wxDefaultPosition, wxSize(240, 200));
    auto* canvas = new wxScrolledCanvas(frame, wxID_ANY);
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas->SetScrollbars(1, 1, 1000, 1000);
    canvas->Scroll(0, 50);
    canvas->Bind(wxEVT_PAINT, [canvas, state](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(canvas);
        canvas->DoPrepareDC(dc);
        {
            platform::WxPainter p(dc, state->fonts);
            p.FillRect({0, 0, 400, 400}, kWhiteBrush);
            p.FillRect({0, 50, 10, 120}, kBlackBrush);
            p.InvertRect({5, 60, 20, 70});
        }
        wxBitmap back(40, 40, 24);
        {
            wxMemoryDC m(back);
            m.Blit(0, 0, 40, 40, &dc, 0, 50);
        }
        state->image = back.ConvertToImage();
        state->painted = true;
    });
    ShowUntilPainted(frame, canvas, state->painted);
    ASSERT_TRUE(state->painted) << "no paint event reached the window within 20 s";
    const wxImage& seen = state->image;
    ASSERT_TRUE(seen.IsOk());
    // Read back from logical (0, 50): the inverted band is rows 10..19, columns 5..19.
    const auto isBlack = [&](int x, int y) { return seen.GetRed(x, y) < 64; };
    const auto isWhite = [&](int x, int y) { return seen.GetRed(x, y) > 192; };
    struct Case {
        int x, y;
        bool black;
        const char* what;
    } cases[] = {
        {2, 15, true, "left of the band: black stays"},
        {5, 15, false, "black became white"},
        {9, 19, false, "black became white at the corner"},
        {12, 15, true, "white became black"},
        {19, 10, true, "last column, first row"},
        {20, 15, false, "right of the band"},
        {12, 20, false, "below the band"},
        {12, 9, false, "above the band"},
        {2, 5, true, "black above the band"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.black ? isBlack(c.x, c.y) : isWhite(c.x, c.y))
            << c.what << " at (" << c.x << ", " << c.y << ")";
}

}  // namespace
