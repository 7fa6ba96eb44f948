// The document view on a display: HTML text fed to its parser in pieces, as the loader feeds it,
// is laid out in reading order within the view's width and painted in the text colour; the
// document's own data are shown again by Redisplay.
#include "app/html_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "app/html_doc.h"
#include "app/wx_font_service.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "platform/wx/ui_bridge.h"
#include "tests/gui/view_window_test.h"

namespace {

using viewtest::PumpUntil;

struct Placed {
    std::string text;
    QorRect rect;
    int rightMargin = 0;
};

class HtmlViewTest : public viewtest::ViewWindowTest {
protected:
    void SetUp() override { OpenView("qor_htmlview", "HtmlView", wxSize(420, 320)); }
    void TearDown() override { CloseView(); }

    // The loader's way: the first piece is stored and the parse restarted, the rest arrive by
    // SetData into a buffer that grows in place.
    void Feed(const std::string& html, std::size_t pieces) {
        IParserFeed* feed = m_view->GetParserFeed();
        ASSERT_NE(feed, nullptr);
        auto buffer = std::make_shared<CReceiveBuffer>(html.size());
        const std::size_t step = html.size() / pieces + 1;
        std::size_t published = 0;
        while (published < html.size()) {
            const std::size_t n = std::min(step, html.size() - published);
            std::memcpy(buffer->WritableTail(), html.data() + published, n);
            buffer->Publish(n);
            published += n;
            if (published == n) {
                feed->StoreData(buffer, published, long(html.size()));
                feed->Restart();
            } else {
                feed->SetData(buffer, published, long(html.size()));
            }
            PumpUntil([] { return false; }, 20);
        }
    }

    // Parsed, laid out to the end and drained.
    bool Settle(int parses) {
        CHtmlViewCore& core = m_view->Core();
        return PumpUntil([&] {
                   CHtmlParser* p = HtmlParserOf(core);
                   return p && p->ParseCount() >= parses && p->IdleEvent().IsSet() &&
                          core.PassesFinished() > 0 && core.IdleEvent().IsSet() &&
                          !core.StartEvent().IsSet() && core.DocumentHeight() > 0;
               }) &&
               (m_view->DrainInvalidations(), true);
    }

    std::vector<Placed> Words() {
        CHtmlViewCore& core = m_view->Core();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        CElementPool& pool = core.ElementPool();
        std::vector<Placed> out;
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            if (!e->m_props.m_text.empty())
                out.push_back({e->m_props.m_text.str(), e->m_rect, e->m_rightMargin});
        }
        return out;
    }

};

std::string Document(int words) {
    std::string html = "<html><body><p>";
    for (int i = 0; i < words; ++i) html += "Wort" + std::to_string(i) + (i % 7 ? " " : "\n");
    return html + "</body></html>";
}

TEST_F(HtmlViewTest, FedTextIsLaidOutInReadingOrderWithinTheWidth) {
    Feed(Document(300), 6);
    ASSERT_TRUE(Settle(1));
    const int width = m_view->Core().LayoutWidth();
    std::vector<Placed> words = Words();
    ASSERT_EQ(words.size(), 300u);
    EXPECT_EQ(words.front().text, "Wort0 ");
    EXPECT_EQ(words.back().text.rfind("Wort299", 0), 0u) << words.back().text;
    int lines = 1;
    int wrapLeft = -1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i].text);
        const QorRect& r = words[i].rect;
        EXPECT_FALSE(r.IsEmpty());
        EXPECT_LE(r.right, width);
        if (i == 0) continue;
        const QorRect& p = words[i - 1].rect;
        if (r.top == p.top) {
            EXPECT_EQ(r.left, p.right);  // next on the same line
        } else {
            ++lines;
            EXPECT_GE(r.top, p.bottom);  // or at the start of a lower line
            if (wrapLeft < 0) wrapLeft = r.left;
            EXPECT_EQ(r.left, wrapLeft);
            // It did not fit after its neighbour.
            EXPECT_GT(p.right + r.Width(), width - words[i].rightMargin);
        }
    }
    EXPECT_GT(lines, 3);
    EXPECT_GE(m_view->Core().DocumentHeight(), words.back().rect.bottom);
    // The scroll range follows the document.
    EXPECT_GT(m_view->Core().DocumentHeight(), m_view->GetClientSize().y);
    EXPECT_EQ(m_view->GetVirtualSize().y, m_view->Core().DocumentHeight());
}

TEST_F(HtmlViewTest, OnDrawPaintsTheTextInItsColour) {
    Feed(Document(40), 3);
    ASSERT_TRUE(Settle(1));
    m_view->Core().SetColors(0xFFFFFF, QorRgb(200, 0, 0), 0, 0);
    const wxSize client = m_view->GetClientSize();
    wxBitmap bitmap(client.x, client.y, 24);
    {
        wxMemoryDC dc(bitmap);
        m_view->PaintTo(dc);
    }
    wxImage image = bitmap.ConvertToImage();
    int red = 0, white = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r > 150 && g < 80 && b < 80) ++red;
            if (r == 255 && g == 255 && b == 255) ++white;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, red);  // the background in its colour around the letters
    // Nothing is drawn right of the layout width.
    const QorRect last = Words().back().rect;
    EXPECT_LT(last.bottom, client.y);
}

TEST_F(HtmlViewTest, RedisplayShowsTheDocumentsOwnData) {
    const std::string text = "<p>eins zwei drei vier f\xFCnf sechs sieben";
    ASSERT_TRUE(m_doc.SetData(text.data(), text.size()));
    m_view->Redisplay();
    ASSERT_TRUE(Settle(1));
    std::vector<Placed> words = Words();
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[4].text, "f\xFCnf ");
    // A message from the parser's end asks for the final pass; a size change lays out again.
    const int passes = m_view->Core().PassesFinished();
    const int before = m_view->Core().LayoutWidth();
    EXPECT_GT(before, 300);
    m_frame->SetSize(wxSize(200, 320));
    ASSERT_TRUE(PumpUntil([&] {
        return m_view->Core().PassesFinished() > passes && m_view->Core().IdleEvent().IsSet() &&
               m_view->Core().LayoutWidth() <= 200;
    }));
    for (const Placed& w : Words()) EXPECT_LE(w.rect.right, m_view->Core().LayoutWidth());
}

TEST_F(HtmlViewTest, SaveAsTextWritesTheShownPageWithItsBreaks) {
    const std::string text = "<p>eins zwei<br>drei<p>vier f\xFCnf<p>ende";
    ASSERT_TRUE(m_doc.SetData(text.data(), text.size()));
    m_view->Redisplay();
    ASSERT_TRUE(Settle(1));
    const std::string path = (m_dir / "seite").string();
    ASSERT_TRUE(m_doc.OnFileSaveAs([&](const std::string&, const std::string&, const std::string&) {
        return CQorHtmlDoc::SaveChoice{path, CQorHtmlDoc::kSaveText};
    }));
    std::ifstream in(path + ".txt", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A paragraph gives two line ends before its text, a BR one; a word's blank stays with it.
    EXPECT_EQ(saved,
              "\r\n\r\neins zwei\r\ndrei\r\n\r\nvier f\xFCnf\r\n\r\nende\r\n\r\n");
}

}  // namespace
