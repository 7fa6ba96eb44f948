// The image tags: the element an IMG or FIG becomes (size, descent, the placeholder's ALT room,
// icons), the record it registers in the view's image list, the download it queues, the figure
// state with its overlays, and the inline pictures of headings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_image_services.h"
#include "parser_test_access.h"

using imagetest::FakeServices;
using imagetest::MakeDib;
using parser_test::SyncParse;
using Lines = std::vector<std::string>;

namespace {

// Each closed element with what pictures change: its text, "img" and the record id or "icon"
// and its number, the size and the descent.
Lines Pictures(parser_test::FakeHost& host) {
    Lines out;
    int n = host.m_pool.UsedCount() - 1;
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
        const CLayoutElement* e = CElementPool::ElementAt(pos);
        std::ostringstream s;
        s << '"' << e->m_props.m_text << '"';
        if (e->m_props.IsImage()) s << " img" << e->m_props.Id();
        if (e->m_props.IsIcon()) s << " icon" << e->m_props.Id();
        if (e->m_props.IsImage() || e->m_props.IsIcon())
            s << " " << e->m_width << "x" << e->m_height << " d" << e->m_descent;
        out.push_back(s.str());
    }
    return out;
}

bool IsPicture(const std::string& line) {
    return line.find(" img") != std::string::npos || line.find(" icon") != std::string::npos;
}
// The pictures and icons among them.
Lines OnlyPictures(const Lines& lines) {
    Lines out;
    for (const std::string& l : lines)
        if (IsPicture(l)) out.push_back(l);
    return out;
}
std::string FirstPicture(const Lines& lines) {
    const Lines pictures = OnlyPictures(lines);
    return pictures.empty() ? "(no picture)" : pictures[0];
}

using BaseOwner = parser_test::ImageListOwner;

class ImageTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetImageServices(&m_services);
        CQorImgList::SetIdCounterForTests(0);
        CImageFetchQueue::SetMaxLoads(4);
        m_services.m_cache["http://h/pic40.gif"] = MakeDib(40, 30);
        m_services.m_cache["http://h/pic5.gif"] = MakeDib(5, 5);
    }
    void TearDown() override { SetImageServices(nullptr); }

    // A parse of text in a view with an image list and a fetch queue.
    SyncParse& Parse(const std::string& text,
                     const std::function<void(parser_test::FakeHost&)>& prepare = {}) {
        m_parse = std::make_unique<SyncParse>();
        parser_test::FakeHost& host = m_parse->Host();
        host.m_documentUrl = &m_base;
        host.m_images = std::make_unique<CQorImgList>(&m_owner);
        host.m_withQueue = true;
        if (prepare) prepare(host);
        m_parse->Run(text);
        return *m_parse;
    }
    parser_test::FakeHost& Host() { return m_parse->Host(); }
    CQorImgList& List() { return *Host().m_images; }
    CImgListEl* Record(ImageId id) { return List().FindById(id); }

    FakeServices m_services;
    CUrl m_base{nullptr, "http://h/page.html"};
    BaseOwner m_owner{&m_base};
    std::unique_ptr<SyncParse> m_parse;
};

TEST_F(ImageTagsTest, TheElementTakesThePicturesSizeWithTheAdditions) {
    struct Case {
        const char* text;
        std::string picture;  // the element of the picture
        int recordWidth, recordHeight;
    };
    const std::vector<Case> cases = {
        // 40 + 2 + 3 and 30 + 2 + 3, taken from the picture.
        {"<IMG SRC=pic40.gif>", "\"\" img100 45x35 d0", -45, -35},
        {"<A HREF=x.html><IMG SRC=pic40.gif BORDER=0></A>", "\"\" img100 44x34 d0", -44, -34},
        {"<A HREF=x.html><IMG SRC=pic40.gif BORDER=0 HSPACE=5></A>", "\"\" img100 54x34 d0", -54,
         -34},
        {"<IMG SRC=pic40.gif VSPACE=2 BORDER=2>", "\"\" img100 47x41 d0", -47, -41},
        // A picture smaller than 10 counts as 10 before the additions.
        {"<IMG SRC=pic5.gif>", "\"\" img100 15x15 d0", -15, -15},
        // Given sizes stay positive; the additions go on top.
        {"<IMG SRC=pic40.gif WIDTH=100 HEIGHT=50 BORDER=0>", "\"\" img100 100x50 d0", 100, 50},
        // Negative values count as not given, huge ones stop at 32767.
        {"<IMG SRC=pic40.gif WIDTH=-7 HEIGHT=-1 BORDER=-3 HSPACE=-2 VSPACE=-9>",
         "\"\" img100 45x35 d0", -45, -35},
        {"<IMG SRC=pic40.gif WIDTH=99999999999 HEIGHT=40000 BORDER=0>",
         "\"\" img100 32767x32767 d0", 32767, 32767},
        {"<IMG SRC=pic40.gif BORDER=100000 WIDTH=1 HEIGHT=1>", "\"\" img100 65538x65538 d0", 65538,
         65538},
        // Not there: the placeholder's size, and the record follows the picture once known.
        {"<IMG SRC=missing.gif>", "\"\" img100 39x39 d0", -39, -39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CQorImgList::SetIdCounterForTests(0);
        Parse(c.text);
        EXPECT_EQ(FirstPicture(Pictures(Host())), c.picture);
        const CImgListEl* r = Record(100);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_width, std::min(c.recordWidth, 32767));
        EXPECT_EQ(r->m_height, std::min(c.recordHeight, 32767));
    }
}

TEST_F(ImageTagsTest, TheRecordKnowsItsLinkAltAlignmentAndPicture) {
    Parse(
        "<A HREF=x.html><IMG SRC=pic40.gif ALT=\"a picture\" ISMAP ALIGN=middle></A>"
        "<IMG SRC=missing.gif ALIGN=Bleedright><IMG SRC=missing.gif ALIGN=wrong>");
    const CImgListEl* linked = Record(100);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->m_url, "http://h/pic40.gif");
    EXPECT_EQ(linked->m_link, "http://h/x.html");
    EXPECT_EQ(linked->m_alt, "a picture");
    EXPECT_EQ(linked->m_align, kImgAlignMiddle);
    EXPECT_EQ(linked->m_flags.load(), kImgLinked | kImgHasImage | kImgIsMap);
    EXPECT_EQ(linked->m_image, m_services.m_cache["http://h/pic40.gif"]);
    // Found nowhere: the placeholder stands in and the image flag stays clear.
    const CImgListEl* missing = Record(101);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->m_align, kImgAlignBleedRight);
    EXPECT_EQ(missing->m_flags.load(), 0);
    EXPECT_EQ(missing->m_image, m_services.m_placeholder);
    // The same picture at another element is a record of its own; an unknown ALIGN keeps 5.
    ASSERT_NE(Record(102), nullptr);
    EXPECT_EQ(Record(102)->m_align, kImgAlignDefault);
    DibPtr shown;
    EXPECT_TRUE(List().LookupDib("http://h/pic40.gif", &shown));
}

TEST_F(ImageTagsTest, TheDescentFollowsTheAlignmentAndTheLineBeforeIt) {
    const FontMetrics m =
        FixedWidthFontService::Measure(parser_test::FakeHost().m_font.FindById(1000)->LogFont());
    const int ascent = m.ascent;
    struct Case {
        const char* align;
        int descent;  // of the 45 x 35 element after a word
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"MIDDLE", 17},
        {"TOP", 35 - ascent},
        {"LEFT", 35 - ascent},
        {"RIGHT", 35 - ascent},
        {"BLEEDLEFT", 35 - ascent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Parse(std::string("word <IMG SRC=pic40.gif ALIGN=") + c.align + ">");
        EXPECT_EQ(FirstPicture(Pictures(Host())),
                  "\"\" img100 45x35 d" + std::to_string(c.descent));
        CQorImgList::SetIdCounterForTests(0);
    }
}

TEST_F(ImageTagsTest, APlaceholderGrowsToItsAltText) {
    const FontMetrics m =
        FixedWidthFontService::Measure(parser_test::FakeHost().m_font.FindById(1000)->LogFont());
    const std::string alt(40, 'w');
    Parse("<IMG SRC=missing.gif BORDER=0 ALT=\"" + alt + "\">");
    const int textWidth = 40 * m.widths['w'];
    ASSERT_GT(textWidth, 34);
    EXPECT_EQ(FirstPicture(Pictures(Host())),
              "\"\" img100 " + std::to_string(textWidth + 10) + "x34 d0");
    // A found picture keeps its size whatever its ALT text.
    CQorImgList::SetIdCounterForTests(0);
    Parse("<IMG SRC=pic5.gif BORDER=0 ALT=\"" + alt + "\">");
    EXPECT_EQ(FirstPicture(Pictures(Host())), "\"\" img100 10x10 d0");
}

TEST_F(ImageTagsTest, MissingPicturesAreQueuedAndStartedWithinTheLimits) {
    struct Case {
        const char* what;
        bool allImgs;
        int maxLoads;
        int pending;  // of the three missing pictures, still queued after the parse
    };
    const std::vector<Case> cases = {
        {"one start per tag", true, 4, 0},
        {"AllImgs off: queued, none started", false, 4, 3},
        {"the limit holds the rest", true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageFetchQueue::SetMaxLoads(c.maxLoads);
        Parse(
            "<IMG SRC=a.gif><IMG SRC=pic40.gif><IMG SRC=b.gif><IMG SRC=a.gif ALT=x>"
            "<IMG SRC=c.gif>",
            [&](parser_test::FakeHost& host) { host.m_allImgs = c.allImgs; });
        const auto& queue = Host().m_queue;
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->GetPendingCount(), c.pending);
        // Found pictures are not queued; the same URL is one entry with both ids.
        EXPECT_TRUE(queue->FindIds("http://h/pic40.gif").empty());
        EXPECT_EQ(queue->FindIds("http://h/a.gif"), (std::vector<int>{100, 103}));
        EXPECT_EQ(queue->FindIds("http://h/c.gif"), (std::vector<int>{104}));
        // The second picture of a.gif waits for the same download and follows its size.
        EXPECT_EQ(Record(103)->m_width, -39);
        EXPECT_FALSE(List().HasImage(103));
        m_parse.reset();
        CQorImgList::SetIdCounterForTests(0);
    }
    CImageFetchQueue::SetMaxLoads(4);
}

TEST_F(ImageTagsTest, IconsAndPicturesWithoutSourceFetchNothing) {
    Parse(
        "<IMG SRC=internal-gopher-menu ALT=x WIDTH=99><IMG ALT=\"no source\">"
        "<IMG SRC=INTERNAL-GOPHER-MENU>");
    const Lines pictures = OnlyPictures(Pictures(Host()));
    ASSERT_EQ(pictures.size(), 3u);
    // The icon's size + 2, no record.
    EXPECT_EQ(pictures[0], "\"\" icon10 26x26 d0");
    // No source: the placeholder and its ALT, a record without URL, nothing queued.
    EXPECT_EQ(pictures[1].rfind("\"\" img100 ", 0), 0u) << pictures[1];
    ASSERT_NE(Record(100), nullptr);
    EXPECT_EQ(Record(100)->m_url, "");
    EXPECT_EQ(Record(100)->m_alt, "no source");
    // Names of icons are exact: in capitals it is a picture to fetch.
    EXPECT_EQ(pictures[2].rfind("\"\" img101 ", 0), 0u) << pictures[2];
    EXPECT_EQ(List().RecordCount(), 2);
    EXPECT_EQ(Host().m_queue->FindIds("http://h/INTERNAL-GOPHER-MENU"), (std::vector<int>{101}));
    EXPECT_EQ(Host().m_queue->GetPendingCount() + Host().m_queue->GetActiveCount(), 1);
}

TEST_F(ImageTagsTest, AFigureHoldsItsOverlaysAndIgnoresPicturesInside) {
    Parse(
        "<FIG SRC=pic40.gif>caption <IMG SRC=inner.gif ID=in><FIG SRC=inner2.gif>"
        "<OVERLAY SRC=over.gif X=10 Y=20 IMAGEMAP=map.map></FIG> after"
        "<OVERLAY SRC=lost.gif>");
    const CImgListEl* fig = Record(100);
    ASSERT_NE(fig, nullptr);
    EXPECT_EQ(fig->m_url, "http://h/pic40.gif");
    // The overlay's own record, then the lone overlay's; the pictures inside the figure made
    // none.
    ASSERT_NE(Record(101), nullptr);
    EXPECT_EQ(Record(101)->m_url, "http://h/over.gif");
    EXPECT_EQ(Record(101)->m_link, "http://h/map.map");
    ASSERT_NE(Record(102), nullptr);
    EXPECT_EQ(Record(102)->m_url, "http://h/lost.gif");
    EXPECT_EQ(List().RecordCount(), 3);
    EXPECT_EQ(Host().m_anchors.GetCount(), 0);
    ASSERT_EQ(fig->m_overlays.size(), 1u);
    EXPECT_EQ(fig->m_overlays[0].id, 101u);
    EXPECT_EQ(fig->m_overlays[0].x, 10);
    EXPECT_EQ(fig->m_overlays[0].y, 20);
    // The placeholder's size: the picture has not come, and an overlay takes no additions.
    EXPECT_EQ(Record(101)->m_width, 34);
    EXPECT_EQ(Record(101)->m_height, 34);
    EXPECT_EQ(fig->m_flags.load() & (kImgLinked | kImgIsMap), kImgLinked | kImgIsMap);
    // The figure ends where its close tag stood; the lone overlay is fetched, drawn nowhere.
    EXPECT_NE(fig->m_figureEnd, nullptr);
    EXPECT_TRUE(Record(102)->m_overlays.empty());
    EXPECT_EQ(Host().m_queue->FindIds("http://h/lost.gif"), (std::vector<int>{102}));
    EXPECT_TRUE(Host().m_queue->FindIds("http://h/inner.gif").empty());
    // Words inside the open figure are not complete until its end; after it they are.
    EXPECT_TRUE(m_parse->Parser().ElementsComplete());
}

TEST_F(ImageTagsTest, PrintingScalesTheHeightOnly) {
    Parse("<IMG SRC=pic40.gif>", [](parser_test::FakeHost& host) { host.m_printing = true; });
    EXPECT_EQ(FirstPicture(Pictures(Host())), "\"\" img100 45x219 d0");
    // On paper the size is final: the record takes it positive.
    EXPECT_EQ(Record(100)->m_width, 45);
    EXPECT_EQ(Record(100)->m_height, 219);
}

TEST_F(ImageTagsTest, AHeadingsSourceIsAnInlinePictureBeforeItsText) {
    Parse("<H1 SRC=pic40.gif>Title</H1><H2 SRC=missing.gif>More</H2>");
    Lines pictures = Pictures(Host());
    // The found picture + 2 on each side; the missing one as the placeholder + 2, queued.
    auto at = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int found = at("\"\" img100 ");
    const int missing = at("\"\" img101 ");
    ASSERT_GE(found, 0);
    ASSERT_GE(missing, 0);
    EXPECT_EQ(pictures[found], "\"\" img100 42x32 d0");
    EXPECT_EQ(pictures[missing], "\"\" img101 36x36 d0");
    EXPECT_LT(found, at("\"Title\""));
    EXPECT_LT(missing, at("\"More\""));
    EXPECT_EQ(Record(100)->m_width, 42);
    EXPECT_EQ(Record(101)->m_width, -36);
    EXPECT_TRUE(List().HasImage(100));
    EXPECT_FALSE(List().HasImage(101));
    EXPECT_EQ(Host().m_queue->FindIds("http://h/missing.gif"), (std::vector<int>{101}));
}

TEST_F(ImageTagsTest, APictureInALinkStandsOutsideTheLinksBox) {
    Parse("<A HREF=x.html>before <IMG SRC=pic40.gif> after</A>", [](parser_test::FakeHost& host) {
        host.m_boxes = LinkBoxStyle{true, false, 0, 0};
    });
    // Two boxes: the words before the picture, and the words after it.
    EXPECT_EQ(Host().m_frames.UsedCount(), 2);
}

TEST_F(ImageTagsTest, PicturesCutAcrossArrivalsGiveTheSameElements) {
    parser_test::ExpectSameAtEveryCut(
        "a<IMG SRC=pic40.gif ALT=x ALIGN=top>b <FIG SRC=f.gif><OVERLAY SRC=o.gif X=1></FIG>c",
        [this](parser_test::FakeHost& host) {
            CQorImgList::SetIdCounterForTests(0);
            host.m_documentUrl = &m_base;
            host.m_images = std::make_unique<CQorImgList>(&m_owner);
            host.m_withQueue = true;
        });
}

TEST_F(ImageTagsTest, WithoutAnImageListPicturesStillTakeTheirRoom) {
    SyncParse parse;
    parse.Host().m_documentUrl = &m_base;
    parse.Run("<IMG SRC=pic40.gif>");
    EXPECT_EQ(FirstPicture(Pictures(parse.Host())), "\"\" img0 45x35 d0");
}

}  // namespace
