// Image maps: the regions a SHAPE text gives and the points on and beside their edges, the order
// in which overlays and areas are tried, and what a click or a move on a picture does (area and
// overlay links, form images, fetching a picture, ISMAP, plain links) with fakes for the
// document, the forms and the loader.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_image_services.h"
#include "base/registered_messages.h"
#include "base/url.h"
#include "platform/message_bus.h"
#include "view/element_pool.h"
#include "view/img_area.h"
#include "view/img_list.h"
#include "view/img_list_services.h"
#include "view/layout_element.h"

namespace {

struct Probe {
    int x, y;
    bool inside;
};

struct ShapeCase {
    const char* shape;
    std::vector<Probe> probes;
};

TEST(ImgAreaTest, ShapesHoldTheirLeftAndTopEdgeButNotTheirRightAndBottomEdge) {
    const std::vector<ShapeCase> cases = {
        // x, y, width, height: the columns 10..39 and the rows 20..59.
        {"RECT 10,20,30,40",
         {{10, 20, true},
          {9, 20, false},
          {10, 19, false},
          {39, 59, true},
          {40, 59, false},
          {39, 60, false},
          {25, 40, true}}},
        // Blanks may stand before a number, not before its comma.
        {"RECT 0, 0, 10, 10", {{0, 0, true}, {9, 9, true}, {10, 9, false}}},
        {"RECT 0 ,0,10,10", {{0, 0, false}, {5, 5, false}}},
        // A negative width reaches to the left.
        {"RECT 10,10,-5,5", {{5, 10, true}, {9, 14, true}, {4, 10, false}, {10, 10, false}}},
        // Centre 20, 20 and radius 5: the rows and columns 15..24.
        {"CIRCLE 20,20,5",
         {{20, 24, true},
          {20, 25, false},
          {20, 26, false},
          {20, 15, true},
          {20, 14, false},
          {15, 20, true},
          {14, 20, false},
          {24, 20, true},
          {25, 20, false},
          {16, 16, true},
          {15, 15, false},
          {24, 24, false}}},
        {"circle 20,20,5", {{20, 24, true}, {20, 26, false}}},
        // A right triangle with its corner at the origin: a pixel counts by its centre, so the
        // last one of the top row is 18 (19.5 + 0.5 lies on the slanted side's far side).
        {"POLYGON 0,0,20,0,0,20",
         {{0, 0, true},
          {18, 0, true},
          {19, 0, false},
          {0, 18, true},
          {0, 19, false},
          {9, 9, true},
          {10, 10, false},
          {-1, 0, false}}},
        // The same square twice round: the winding rule keeps it inside, where alternating
        // filling would leave a hole.
        {"POLYGON 0,0,10,0,10,10,0,10,0,0,10,0,10,10,0,10",
         {{5, 5, true}, {0, 0, true}, {9, 9, true}, {10, 5, false}}},
        // Two numbers make no polygon.
        {"POLYGON 0,0,50,50", {{0, 0, false}, {25, 25, false}}},
        {"DEFAULT", {{0, 0, true}, {7999, 7999, true}, {8000, 0, false}, {0, 8000, false}}},
        // Any other word is a rectangle; a shape without numbers an empty one.
        {"OVAL 0,0,10,10", {{0, 0, true}, {9, 9, true}, {10, 10, false}}},
        {"RECT", {{0, 0, false}}},
        {"", {{0, 0, false}}},
        {"RECT 99999999999,0,5,5", {{0, 0, false}, {2, 2, false}}},
    };
    for (const ShapeCase& c : cases) {
        bool isDefault = false;
        const CImgArea area = CImgArea::FromShape(c.shape, "l", &isDefault);
        EXPECT_EQ(isDefault, std::string(c.shape) == "DEFAULT") << c.shape;
        for (const Probe& p : c.probes)
            EXPECT_EQ(area.m_region.Contains(p.x, p.y), p.inside)
                << c.shape << " at " << p.x << "," << p.y;
    }
}

TEST(ImgAreaTest, ShapeTextsReadTheirWordAndNumbersAsTheBrowserAlwaysDid) {
    // Seven numbers are three points; the seventh is dropped.
    const CImgArea seven = CImgArea::FromShape("POLYGON 0,0,10,0,10,10,99", "l", nullptr);
    EXPECT_EQ(seven.m_region.GetKind(), CImgRegion::Kind::kPolygon);
    ASSERT_EQ(seven.m_region.Points().size(), 3u);
    EXPECT_EQ(seven.m_region.Points()[2].x, 10);
    EXPECT_EQ(seven.m_region.Points()[2].y, 10);

    // A shape word far longer than any fixed field is read whole and does not spill into the
    // numbers: the area is the rectangle its numbers give.
    const std::string word(5000, 'W');
    const CImgShapeText parsed = CImgShapeText::Parse(word + " 1,2,3,4");
    EXPECT_EQ(parsed.word, word);
    EXPECT_EQ(parsed.numbers[0], 1);
    EXPECT_EQ(parsed.numbers[3], 4);
    const CImgArea longWord = CImgArea::FromShape(word + " 0,0,4,4", "l", nullptr);
    EXPECT_TRUE(longWord.m_region.Contains(3, 3));
    EXPECT_FALSE(longWord.m_region.Contains(4, 4));

    const CImgShapeText partial = CImgShapeText::Parse("  rect\t5,6;7,8");
    EXPECT_EQ(partial.word, "rect");
    EXPECT_EQ(partial.numbers[0], 5);
    EXPECT_EQ(partial.numbers[1], 6);
    EXPECT_EQ(partial.numbers[2], 0);
}

// --- The list side --------------------------------------------------------------------------

class MapOwner : public IImgListOwner {
public:
    CUrl* DocumentBaseUrl() override { return &m_base; }
    CQorPtrList* ImageElementList() override { return m_pool.List(); }
    std::mutex& GeometryMutex() override { return m_geometry; }
    ColorRef LinkColorInUse() const override { return 0; }
    void InvalidateImageRect(const QorRect&) override {}
    void RequestImageLayout() override {}
    bool IsPrinting() const override { return false; }
    platform::TargetHandle FrameHandle() const override { return m_frame; }
    platform::TargetHandle ViewHandle() const override { return 0; }

    CUrl m_base{nullptr, "http://h/dir/page.html"};
    CElementPool m_pool;
    std::mutex m_geometry;
    platform::TargetHandle m_frame = 0;
};

// Every action as a line; the form fakes answer with a fixed query and a multipart flag.
class FakeActions : public IImgClickActions {
public:
    void LoadUrl(const std::string& url) override { m_log.push_back("load " + url); }
    std::string BuildFormQuery(int formIndex) override {
        m_log.push_back("query " + std::to_string(formIndex));
        return formIndex == 2 ? "q=a+b&" : std::string();
    }
    void SubmitForm(const std::string& query, int formIndex) override {
        m_log.push_back("submit " + std::to_string(formIndex) + " " + query);
    }
    bool SubmitMultipartImage(int formIndex, const std::string& name, int x, int y) override {
        if (!m_multipart) return false;
        m_log.push_back("multipart " + std::to_string(formIndex) + " " + name + " " +
                        std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    void FetchImage(const std::string& url, ImageId id) override {
        m_log.push_back("fetch " + url + " " + std::to_string(id));
    }

    std::vector<std::string> m_log;
    bool m_multipart = false;
};

// The status texts the frame was sent, with the saves as "(save)".
class StatusFrame : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id != WM_QOR_DRAWSTATUSLINE) return 0;
        if (msg.wParam == 5) m_lines.push_back("(save)");
        if (msg.wParam == 1) m_lines.emplace_back(reinterpret_cast<const char*>(msg.lParam));
        return 0;
    }
    std::vector<std::string> m_lines;
};

class ImgMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        SetImageServices(&m_services);
        CQorImgList::SetIdCounterForTests(0);
        m_list = std::make_unique<CQorImgList>(&m_owner);
        m_owner.m_frame = m_frame.Handle();
    }
    void TearDown() override {
        m_list.reset();
        SetImageServices(nullptr);
    }
    // A picture whose element stands at (100, 200) with the size 80 x 60.
    ImageId Picture(const std::string& link, std::uint16_t flags) {
        CLayoutElement* e = m_owner.m_pool.NewElement(true);
        const ImageId id =
            m_list->FindOrAdd("pic.gif", link, m_owner.m_pool.Cursor(), "", 1, 80, 60, 0, 0);
        e->m_props.SetImage();
        e->m_props.SetId(static_cast<std::int32_t>(id));
        e->m_rect = QorRect{100, 200, 180, 260};
        m_list->FindById(id)->m_flags |= flags;
        m_elements.push_back(e);
        return id;
    }
    const CLayoutElement& Element(ImageId id) {
        for (CLayoutElement* e : m_elements)
            if (static_cast<ImageId>(e->m_props.Id()) == id) return *e;
        return *m_elements.front();
    }
    // An overlay with its own record of 20 x 10 at (x, y) of the picture.
    void Overlay(ImageId base, const std::string& link, int x, int y) {
        const ImageId over =
            m_list->FindOrAdd("over.gif", link, m_owner.m_pool.Cursor(), "", 0, 20, 10, 0, 0);
        m_list->AddOverlay(base, over, x, y, 20, 10);
    }
    std::string Link(ImageId id, int x, int y) {
        std::string link;
        return m_list->FindById(id)->HitTest(x, y, &link) ? link : "(none)";
    }

    imagetest::FakeServices m_services;
    MapOwner m_owner;
    StatusFrame m_frame;
    std::unique_ptr<CQorImgList> m_list;
    std::vector<CLayoutElement*> m_elements;
};

TEST_F(ImgMapTest, OverlaysComeBeforeAreasAndTheLastAddedWinsWithDefaultTriedLast) {
    const ImageId defaultLast = Picture("", 0);
    m_list->AddArea(defaultLast, "RECT 0,0,10,10", "rect.html");
    m_list->AddArea(defaultLast, "DEFAULT", "default.html");
    const ImageId defaultFirst = Picture("", 0);
    m_list->AddArea(defaultFirst, "DEFAULT", "default.html");
    m_list->AddArea(defaultFirst, "RECT 0,0,10,10", "rect.html");
    for (ImageId id : {defaultLast, defaultFirst}) {
        EXPECT_EQ(Link(id, 5, 5), "http://h/dir/rect.html") << id;
        EXPECT_EQ(Link(id, 9, 9), "http://h/dir/rect.html") << id;
        EXPECT_EQ(Link(id, 10, 10), "http://h/dir/default.html") << id;
        EXPECT_EQ(Link(id, 50, 50), "http://h/dir/default.html") << id;
    }

    // Overlapping areas: the one added later lies on top. An overlay lies above every area;
    // one without a link of its own lets the areas under it answer.
    const ImageId stacked = Picture("", 0);
    m_list->AddArea(stacked, "RECT 0,0,40,40", "low.html");
    m_list->AddArea(stacked, "CIRCLE 20,20,5", "high.html");
    Overlay(stacked, "over.html", 30, 30);
    Overlay(stacked, "", 0, 0);
    EXPECT_EQ(Link(stacked, 20, 20), "http://h/dir/high.html");
    EXPECT_EQ(Link(stacked, 5, 5), "http://h/dir/low.html");
    EXPECT_EQ(Link(stacked, 30, 30), "http://h/dir/over.html");
    EXPECT_EQ(Link(stacked, 49, 39), "http://h/dir/over.html");
    EXPECT_EQ(Link(stacked, 50, 39), "(none)");
    EXPECT_EQ(Link(stacked, 45, 40), "(none)");
    EXPECT_EQ(Link(stacked, 60, 5), "(none)");

    // An unknown id adds nothing and takes nothing down.
    m_list->AddArea(9999, "DEFAULT", "x.html");
    EXPECT_EQ(Link(Picture("", 0), 1, 1), "(none)");
}

TEST_F(ImgMapTest, AClickDoesWhatThePictureAndThePointAskFor) {
    struct Case {
        const char* what;
        std::string link;
        std::uint16_t flags;
        const char* area;     // a RECT area over the picture's top-left 10 x 10, or null
        const char* overlay;  // an overlay's link at (0, 0), or null
        unsigned keys;
        int x, y;  // view coordinates; the element starts at (100, 200)
        bool multipart;
        std::vector<std::string> log;
    };
    const std::string longLink = "http://h/" + std::string(400, 'a') + ".html";
    const std::uint16_t present = kImgHasImage;
    const std::uint16_t form = kImgFormImage | kImgHasImage;
    const std::vector<Case> cases = {
        {"area",
         "t.html",
         present | kImgLinked,
         "a.html",
         nullptr,
         0,
         105,
         205,
         false,
         {"load http://h/dir/a.html"}},
        {"beside the area", "", present, "a.html", nullptr, 0, 110, 205, false, {}},
        {"overlay",
         "",
         present | kImgLinked | kImgIsMap,
         nullptr,
         "o.html",
         0,
         119,
         209,
         false,
         {"load http://h/dir/o.html"}},
        {"form image",
         "",
         form,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"query 2", "submit 2 q=a+b&my+btn.x=30&my+btn.y=20"}},
        {"form image of a multipart form",
         "",
         form,
         nullptr,
         nullptr,
         0,
         130,
         220,
         true,
         {"multipart 2 my btn 30,20"}},
        {"Ctrl on a linked picture",
         "t.html",
         present | kImgLinked,
         nullptr,
         nullptr,
         kImgKeyControl,
         130,
         220,
         false,
         {"fetch http://h/dir/pic.gif #"}},
        {"ISMAP",
         "map",
         present | kImgLinked | kImgIsMap,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"load http://h/dir/map?30,20"}},
        {"ISMAP at the element's corner",
         "map",
         present | kImgLinked | kImgIsMap,
         nullptr,
         nullptr,
         0,
         100,
         200,
         false,
         {"load http://h/dir/map?0,0"}},
        {"plain link",
         "t.html",
         present | kImgLinked,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"load http://h/dir/t.html"}},
        {"a long link stays whole",
         longLink,
         kImgLinked,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"load " + longLink}},
        {"present without link", "", present, nullptr, nullptr, 0, 130, 220, false, {}},
        {"neither present nor linked",
         "",
         0,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"fetch http://h/dir/pic.gif #"}},
        {"not present but linked",
         "t.html",
         kImgLinked,
         nullptr,
         nullptr,
         0,
         130,
         220,
         false,
         {"load http://h/dir/t.html"}},
        // An overlay's map marks the figure linked; outside the overlay there is nothing to
        // follow, and the page is not loaded again.
        {"figure marked by its overlay",
         "",
         present | kImgLinked | kImgIsMap,
         nullptr,
         "o.html",
         0,
         150,
         250,
         false,
         {}},
    };
    for (const Case& c : cases) {
        const ImageId id = Picture(c.link, c.flags);
        CImgListEl* r = m_list->FindById(id);
        if (c.flags & kImgFormImage) m_list->SetFormImage(id, 2, "my btn");
        if (c.area) m_list->AddArea(id, "RECT 0,0,10,10", c.area);
        if (c.overlay) Overlay(id, c.overlay, 0, 0);
        FakeActions actions;
        actions.m_multipart = c.multipart;
        m_list->OnClick(Element(id), c.keys, c.x, c.y, actions);
        // "#" stands for the picture's id.
        std::vector<std::string> expected = c.log;
        for (std::string& line : expected) {
            if (!line.empty() && line.back() == '#')
                line.replace(line.size() - 1, 1, std::to_string(id));
        }
        EXPECT_EQ(actions.m_log, expected) << c.what;
        // A fetch marks the picture as asked for, so the next click does not fetch again.
        const bool fetched = !expected.empty() && expected[0].rfind("fetch ", 0) == 0;
        if (fetched) {
            EXPECT_TRUE(r->HasImage()) << c.what;
        }
    }

    // An unknown picture does nothing.
    FakeActions actions;
    m_list->OnClickAt(9999, 0, 1, 1, actions);
    EXPECT_TRUE(actions.m_log.empty());
}

TEST_F(ImgMapTest, AMoveShowsTheTargetOncePerVisitAndPicksTheCursor) {
    struct Case {
        const char* what;
        std::string link;
        std::uint16_t flags;
        bool area;  // a RECT area over the top-left 10 x 10, linked to a.html
        int x, y;
        ImgCursor cursor;
        std::string status;
    };
    const std::uint16_t present = kImgHasImage;
    const std::vector<Case> cases = {
        {"ISMAP", "map", present | kImgLinked | kImgIsMap, false, 130, 220, ImgCursor::kCross,
         "http://h/dir/map   http://h/dir/pic.gif"},
        {"present without link", "", present, false, 130, 220, ImgCursor::kArrow,
         "   http://h/dir/pic.gif"},
        {"present and linked", "t.html", present | kImgLinked, false, 130, 220, ImgCursor::kHand,
         "http://h/dir/t.html   http://h/dir/pic.gif"},
        {"not present", "", 0, false, 130, 220, ImgCursor::kHand, "   http://h/dir/pic.gif"},
        {"over an area of an ISMAP", "map", present | kImgLinked | kImgIsMap, true, 100, 200,
         ImgCursor::kHand, "http://h/dir/a.html"},
        {"beside the area", "", present, true, 110, 200, ImgCursor::kArrow,
         "   http://h/dir/pic.gif"},
    };
    for (const Case& c : cases) {
        const ImageId id = Picture(c.link, c.flags);
        if (c.area) m_list->AddArea(id, "RECT 0,0,10,10", "a.html");
        m_frame.m_lines.clear();
        bool once = false;
        std::string shown;
        EXPECT_EQ(m_list->OnMouseMove(Element(id), c.x, c.y, &once, &shown), c.cursor) << c.what;
        EXPECT_TRUE(once) << c.what;
        EXPECT_EQ(shown, c.status) << c.what;
        EXPECT_EQ(m_frame.m_lines, (std::vector<std::string>{"(save)", c.status})) << c.what;
        std::string text;
        ASSERT_TRUE(m_list->StatusText(Element(id), c.x, c.y, &text)) << c.what;
        EXPECT_EQ(text, c.status) << c.what;
        // Later moves of the same visit send nothing but still set the cursor.
        EXPECT_EQ(m_list->OnMouseMove(Element(id), c.x, c.y, &once), c.cursor) << c.what;
        EXPECT_EQ(m_frame.m_lines.size(), 2u) << c.what;
    }
    // An unknown picture sends nothing and leaves the flag.
    CLayoutElement stranger;
    stranger.m_props.SetImage();
    stranger.m_props.SetId(9999);
    m_frame.m_lines.clear();
    bool once = false;
    EXPECT_EQ(m_list->OnMouseMove(stranger, 0, 0, &once), ImgCursor::kArrow);
    EXPECT_FALSE(once);
    EXPECT_TRUE(m_frame.m_lines.empty());
}

}  // namespace
