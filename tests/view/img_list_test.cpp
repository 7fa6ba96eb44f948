// The view's image list: ids, the records' sizes once their pictures arrive, the drawing of a
// record (frames, picture, placeholder, progress, ALT) through the recording painter, the
// download reports that start a decoder, and a record that goes while its decoder waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_image_services.h"
#include "base/url.h"
#include "image/qor_dib.h"
#include "platform/message_bus.h"
#include "view/element_pool.h"
#include "view/font_style.h"
#include "view/img_list.h"
#include "view/img_list_services.h"
#include "view/layout_element.h"
#include "view/recording_painter.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using imagetest::FakeServices;
using imagetest::MakeDib;

class FakeOwner : public IImgListOwner {
public:
    FakeOwner() : m_base(nullptr, "http://h/dir/page.html") {}
    CUrl* DocumentBaseUrl() override { return &m_base; }
    CQorPtrList* ImageElementList() override { return m_pool.List(); }
    std::mutex& GeometryMutex() override { return m_geometry; }
    ColorRef LinkColorInUse() const override { return 0x0000FF; }
    void InvalidateImageRect(const QorRect& rect) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_invalidated.push_back(rect);
    }
    void RequestImageLayout() override { ++m_layouts; }
    bool IsPrinting() const override { return false; }
    platform::TargetHandle FrameHandle() const override { return m_frame; }
    platform::TargetHandle ViewHandle() const override { return 0; }

    // A new element of the pool and its node.
    POSITION NewNode(int width = 0, int height = 0, int descent = 0) {
        CLayoutElement* e = m_pool.NewElement(true);
        e->m_width = width;
        e->m_height = height;
        e->m_descent = descent;
        return m_pool.Cursor();
    }

    CUrl m_base;
    CElementPool m_pool;
    std::mutex m_geometry;
    std::mutex m_mutex;
    std::vector<QorRect> m_invalidated;
    std::atomic<int> m_layouts{0};
    platform::TargetHandle m_frame = 0;
};

class ImgListTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetImageServices(&m_services);
        CQorImgList::SetIdCounterForTests(0);
        m_list = std::make_unique<CQorImgList>(&m_owner);
        m_list->SetDrawOptions(true, true);
    }
    void TearDown() override {
        m_list.reset();
        SetImageServices(nullptr);
        platform::MessageBus::Instance().ResetForTests();
    }
    CLayoutElement* ElementOf(ImageId id) {
        CImgListEl* r = m_list->FindById(id);
        return r ? CElementPool::ElementAt(r->m_node) : nullptr;
    }
    Lines Draw(ImageId id) {
        RecordingPainter painter;
        m_list->DrawImage(id, painter);
        return painter.Lines();
    }

    FakeOwner m_owner;
    FakeServices m_services;
    std::unique_ptr<CQorImgList> m_list;
};

TEST_F(ImgListTest, IdsCountEveryRecordOfTheRunAndSkipTheReservedOnes) {
    // The background uses up the counter value that would have given 100.
    EXPECT_EQ(m_list->AddBackground("bg.gif"), kBackgroundImageId);
    const POSITION node = m_owner.NewNode();
    EXPECT_EQ(m_list->FindOrAdd("a.gif", "", node, "", 1, -10, -10, 0, 0), 101u);
    EXPECT_EQ(m_list->FindOrAdd("b.gif", "", node, "", 1, -10, -10, 0, 0), 102u);
    // Another list of the same run goes on counting.
    CQorImgList other(&m_owner);
    EXPECT_EQ(other.FindOrAdd("c.gif", "", node, "", 1, -10, -10, 0, 0), 103u);

    EXPECT_EQ(m_list->FindById(99), nullptr);
    EXPECT_EQ(m_list->FindById(2), nullptr);
    EXPECT_EQ(m_list->FindById(0), nullptr);
    ASSERT_NE(m_list->FindById(1), nullptr);
    EXPECT_EQ(m_list->FindById(1)->m_url, "http://h/dir/bg.gif");
    EXPECT_EQ(m_list->FindById(1)->m_node, m_owner.m_pool.List()->GetHeadPosition());
    EXPECT_EQ(m_list->FindById(103), nullptr);  // the other list's

    // Near the end of the 32-bit range the ids start again at 100, never at 0, 1 or 2.
    CQorImgList::SetIdCounterForTests(0xFFFFFFFFu - kFirstImageId - 1);
    EXPECT_EQ(m_list->FindOrAdd("d.gif", "", node, "", 1, 1, 1, 0, 0), 0xFFFFFFFEu);
    EXPECT_EQ(m_list->FindOrAdd("e.gif", "", node, "", 1, 1, 1, 0, 0), kFirstImageId);
    EXPECT_EQ(m_list->FindOrAdd("f.gif", "", node, "", 1, 1, 1, 0, 0), kFirstImageId + 1);
}

TEST_F(ImgListTest, FindOrAddGivesAnEqualRecordsId) {
    const POSITION node = m_owner.NewNode();
    const POSITION other = m_owner.NewNode();
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "alt", 1, -45, -35, 2, 3);
    EXPECT_EQ(m_list->FindOrAdd("a.gif", "", node, "alt", 1, -45, -35, 2, 3), id);
    // The URL is compared resolved; everything else as given.
    EXPECT_EQ(m_list->FindOrAdd("http://h/dir/a.gif", "", node, "alt", 1, -45, -35, 2, 3), id);
    struct Case {
        const char* what;
        std::string url, link;
        POSITION node;
        std::string alt;
        int border, width, height, vspace, hspace;
    };
    const std::vector<Case> differ = {
        {"url", "b.gif", "", node, "alt", 1, -45, -35, 2, 3},
        {"link", "a.gif", "x.html", node, "alt", 1, -45, -35, 2, 3},
        {"node", "a.gif", "", other, "alt", 1, -45, -35, 2, 3},
        {"alt", "a.gif", "", node, "ALT", 1, -45, -35, 2, 3},
        {"border", "a.gif", "", node, "alt", 0, -45, -35, 2, 3},
        {"width", "a.gif", "", node, "alt", 1, 45, -35, 2, 3},
        {"height", "a.gif", "", node, "alt", 1, -45, 35, 2, 3},
        {"vspace", "a.gif", "", node, "alt", 1, -45, -35, 0, 3},
        {"hspace", "a.gif", "", node, "alt", 1, -45, -35, 2, 0},
    };
    for (const Case& c : differ) {
        SCOPED_TRACE(c.what);
        const ImageId n = m_list->FindOrAdd(c.url, c.link, c.node, c.alt, c.border, c.width,
                                            c.height, c.vspace, c.hspace);
        EXPECT_NE(n, id);
    }
    // A link is stored resolved; sizes and spaces are held within the range the list keeps.
    const ImageId big =
        m_list->FindOrAdd("big.gif", "x.html", node, "", 100000, 100000, -100000, 70000, -5);
    const CImgListEl* r = m_list->FindById(big);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_link, "http://h/dir/x.html");
    EXPECT_EQ(r->m_border, 32767);
    EXPECT_EQ(r->m_width, 32767);
    EXPECT_EQ(r->m_height, -32767);
    EXPECT_EQ(r->m_vspace, 32767);
    EXPECT_EQ(r->m_hspace, 0);
    // A picture without a source keeps an empty URL: nothing can ever be attached to it.
    const ImageId none = m_list->FindOrAdd("", "", node, "", 1, -10, -10, 0, 0);
    EXPECT_EQ(m_list->FindById(none)->m_url, "");
}

TEST_F(ImgListTest, AttachDibSizesTheElementsOfItsUrl) {
    struct Case {
        const char* what;
        int align;
        std::string link;
        int border, hspace, vspace, width;
        int height0, descent0;  // the element as the parser left it
        int width1, height1, descent1;
    };
    // A 20 x 10 picture.
    const std::vector<Case> cases = {
        {"plain", kImgAlignDefault, "", 0, 0, 0, -10, 10, 0, 20, 10, 0},
        {"linked with border 2", kImgAlignDefault, "l.html", 2, 0, 0, -10, 10, 0, 31, 21, 0},
        {"border 1 and spaces", kImgAlignDefault, "", 1, 5, 3, -10, 10, 0, 35, 21, 0},
        {"middle", kImgAlignMiddle, "", 0, 0, 0, -10, 10, 0, 20, 10, 5},
        {"middle, odd height", kImgAlignMiddle, "l.html", 2, 0, 0, -10, 10, 0, 31, 21, 10},
        // The ascent of the element as the parser measured it stays the reference.
        {"top", kImgAlignTop, "", 0, 0, 0, -10, 35, 5, 20, 10, -20},
        {"left", kImgAlignLeft, "", 0, 0, 0, -10, 16, 4, 20, 10, -2},
        {"right", kImgAlignRight, "", 0, 0, 0, -10, 8, 0, 20, 10, 2},
        {"bleed left", kImgAlignBleedLeft, "", 0, 0, 0, -10, 12, 2, 20, 10, 0},
        {"bleed right", kImgAlignBleedRight, "", 0, 0, 0, -10, 12, 2, 20, 10, 0},
        {"code 2 stands on the base line", 2, "", 0, 0, 0, -10, 12, 2, 20, 10, 0},
        // A size given in the tag stays.
        {"width given", kImgAlignDefault, "", 0, 0, 0, 50, 10, 0, 50, 10, 0},
    };
    const DibPtr dib = MakeDib(20, 10);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = "http://h/" + std::to_string(++n) + ".gif";
        const POSITION node = m_owner.NewNode(10, c.height0, c.descent0);
        const ImageId id =
            m_list->FindOrAdd(url, c.link, node, "", c.border, c.width, -10, c.vspace, c.hspace);
        m_list->SetAlign(id, c.align);
        ASSERT_TRUE(m_list->AttachDib(url, dib));
        const CLayoutElement* e = ElementOf(id);
        EXPECT_EQ(e->m_width, c.width1);
        EXPECT_EQ(e->m_height, c.height1);
        EXPECT_EQ(e->m_descent, c.descent1);
        EXPECT_TRUE(m_list->HasImage(id));
        EXPECT_EQ(m_list->FindById(id)->m_image, dib);
        DibPtr shown;
        EXPECT_TRUE(m_list->LookupDib(url, &shown));
        EXPECT_EQ(shown, dib);
    }
    // Nothing happens for a URL without records or for a null bitmap.
    EXPECT_FALSE(m_list->AttachDib("http://h/unknown.gif", dib));
    EXPECT_FALSE(m_list->AttachDib("http://h/1.gif", nullptr));
}

TEST_F(ImgListTest, AnElementWithoutHeightTakesTheAscentOfItsLine) {
    CFontStyle font;
    font.SetHeight(-13);
    struct Case {
        const char* what;
        std::function<void(FakeOwner&)> before;  // the elements before the image
        std::function<void(FakeOwner&)> after;   // and after it
        int descent;                             // of the 20 x 10 picture aligned LEFT
    };
    const std::vector<Case> cases = {
        {"a word before", [](FakeOwner& o) { o.NewNode(30, 16, 4); }, nullptr, 10 - 12},
        {"words after an end of paragraph",
         [](FakeOwner& o) {
             o.NewNode(30, 30, 0);
             CElementPool::ElementAt(o.NewNode())->m_props.SetParagraphEnd(true);
         },
         [](FakeOwner& o) { o.NewNode(30, 20, 5); }, 10 - 15},
        {"empty elements are passed over",
         [](FakeOwner& o) {
             o.NewNode(30, 18, 3);
             o.NewNode();
         },
         nullptr, 10 - 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner owner;
        CQorImgList list(&owner);
        if (c.before) c.before(owner);
        const POSITION node = owner.NewNode();
        CElementPool::ElementAt(node)->m_props.SetFontStyle(&font);
        if (c.after) c.after(owner);
        const ImageId id = list.FindOrAdd("p.gif", "", node, "", 0, -10, -10, 0, 0);
        list.SetAlign(id, kImgAlignLeft);
        ASSERT_TRUE(list.AttachDib("http://h/dir/p.gif", MakeDib(20, 10)));
        EXPECT_EQ(CElementPool::ElementAt(node)->m_descent, c.descent);
    }
    // A walk that runs off the list takes the element's font height.
    FakeOwner owner;
    CQorImgList list(&owner);
    CElementPool::ElementAt(owner.m_pool.List()->GetHeadPosition())->m_props.SetParagraphEnd(true);
    const POSITION node = owner.NewNode();
    CElementPool::ElementAt(node)->m_props.SetFontStyle(&font);
    const ImageId id = list.FindOrAdd("p.gif", "", node, "", 0, -10, -10, 0, 0);
    list.SetAlign(id, kImgAlignTop);
    ASSERT_TRUE(list.AttachDib("http://h/dir/p.gif", MakeDib(20, 10)));
    EXPECT_EQ(CElementPool::ElementAt(node)->m_descent, 10 - 13);
}

TEST_F(ImgListTest, TheBackgroundRecordTakesItsPictureWithoutSizingTheFirstElement) {
    CLayoutElement* head = CElementPool::ElementAt(m_owner.m_pool.List()->GetHeadPosition());
    head->m_width = 7;
    head->m_height = 9;
    m_list->AddBackground("bg.gif");
    const DibPtr dib = MakeDib(64, 64);
    EXPECT_TRUE(m_list->AttachDib("http://h/dir/bg.gif", dib));
    EXPECT_EQ(m_list->FindById(1)->m_image, dib);
    EXPECT_EQ(head->m_width, 7);
    EXPECT_EQ(head->m_height, 9);
}

TEST_F(ImgListTest, DrawImageFramesAPictureInALink) {
    const POSITION node = m_owner.NewNode();
    CElementPool::ElementAt(node)->m_rect = QorRect{10, 20, 60, 50};
    const ImageId id = m_list->FindOrAdd("a.gif", "l.html", node, "", 2, 50, 30, 0, 0);
    m_list->SetLinked(id);
    m_list->SetDib(id, MakeDib(20, 10));
    m_list->SetHasImage(id);
    EXPECT_EQ(Draw(id), (Lines{
                            // The link frame in the link colour the page uses.
                            "SetPen solid 2 #0000FF",
                            "SetBrush null",
                            "Rectangle (11,21,60,49)",
                            // The 3-D frame: light top and left, dark bottom and right.
                            "SetPen solid 1 #FFFFFF",
                            "MoveTo 12,46",
                            "LineTo 12,46 -> 57,46",
                            "LineTo 57,46 -> 57,22",
                            "SetPen solid 1 #808080",
                            "LineTo 57,22 -> 12,22",
                            "LineTo 12,22 -> 12,46",
                            "SetPen solid 1 #C0C0C0",
                            "MoveTo 13,45",
                            "LineTo 13,45 -> 56,45",
                            "LineTo 56,45 -> 56,23",
                            "SetPen solid 1 #000000",
                            "LineTo 56,23 -> 13,23",
                            "LineTo 13,23 -> 13,45",
                            "StretchImage dib 20x10x8 opaque to (15,25,55,44)",
                        }));
    // Without the setting there is no 3-D frame; without a border no frame at all.
    m_list->SetDrawOptions(false, true);
    EXPECT_EQ(Draw(id), (Lines{"SetPen solid 2 #0000FF", "SetBrush null", "Rectangle (11,21,60,49)",
                               "StretchImage dib 20x10x8 opaque to (15,25,55,44)"}));
    const ImageId bare = m_list->FindOrAdd("a.gif", "l.html", node, "", 0, 50, 30, 3, 4);
    m_list->SetLinked(bare);
    m_list->SetDib(bare, MakeDib(20, 10));
    m_list->SetHasImage(bare);
    m_list->SetDrawOptions(true, true);
    // The spaces come off the rectangle first.
    EXPECT_EQ(Draw(bare), (Lines{"StretchImage dib 20x10x8 opaque to (16,25,55,46)"}));
}

TEST_F(ImgListTest, DrawImageShowsThePlaceholderTheProgressAndTheAlt) {
    const POSITION node = m_owner.NewNode();
    CElementPool::ElementAt(node)->m_rect = QorRect{0, 0, 100, 41};
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "Bild", 0, 100, 41, 0, 0);
    CImgListEl* r = m_list->FindById(id);

    // Not there yet, nothing received: the placeholder and the ALT text.
    EXPECT_EQ(Draw(id), (Lines{"FrameRect (2,2,99,40) solid #808080", "SetTextAlign bottom",
                               "TextOut 2,38 \"Bild\""}));
    // While the data arrive the ALT text waits.
    r->StoreData(50, 200, nullptr);
    EXPECT_EQ(Draw(id), (Lines{"FrameRect (2,2,99,40) solid #808080"}));
    // Pictures not drawn while loading: a dark bar over a quarter and both counts.
    m_list->SetDrawOptions(true, false);
    const Lines lines = Draw(id);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "FrameRect (2,2,99,40) solid #808080");
    EXPECT_EQ(lines[1], "SetBkMode opaque");
    EXPECT_EQ(lines[2].rfind("SetFont ", 0), 0u);
    EXPECT_EQ(lines[3], "FillRect (2,2,24,40) solid #404040");
    EXPECT_EQ(lines[4], "SetTextAlign top");
    EXPECT_EQ(lines[5], "TextOut 2,2 \"50\"");
    EXPECT_EQ(lines[6], "SetTextAlign bottom");
    EXPECT_EQ(lines[7], "TextOut 2,38 \"200\"");
    EXPECT_EQ(lines[8], "SetBkMode transparent");
    // A picture that has arrived draws no ALT text.
    r->StoreData(200, 200, nullptr);
    m_list->SetDrawOptions(true, true);
    m_list->SetDib(id, MakeDib(8, 8));
    m_list->SetHasImage(id);
    EXPECT_EQ(Draw(id), (Lines{"StretchImage dib 8x8x8 opaque to (2,2,99,40)"}));
    // Unknown ids and records without an element draw nothing.
    EXPECT_TRUE(Draw(4711).empty());
    const ImageId loose = m_list->FindOrAdd("b.gif", "", nullptr, "x", 0, 10, 10, 0, 0);
    EXPECT_TRUE(Draw(loose).empty());
}

TEST_F(ImgListTest, OverlaysAreDrawnOverTheirFigureOnly) {
    const POSITION node = m_owner.NewNode();
    CElementPool::ElementAt(node)->m_rect = QorRect{0, 0, 100, 100};
    const ImageId fig = m_list->FindOrAdd("fig.gif", "", node, "", 0, 100, 100, 0, 0);
    const ImageId over = m_list->FindOrAdd("over.gif", "", node, "", 0, 16, 8, 0, 0);
    m_list->SetDib(fig, MakeDib(96, 96));
    m_list->SetHasImage(fig);
    m_list->SetDib(over, MakeDib(16, 8));
    // Outside a figure the base id is 0: no overlay anywhere.
    m_list->AddOverlay(0, over, 1, 1, 16, 8);
    m_list->AddOverlay(fig, 4711, 1, 1, 16, 8);
    EXPECT_TRUE(m_list->FindById(fig)->m_overlays.empty());
    m_list->AddOverlay(fig, over, 10, 20, 16, 8);
    EXPECT_EQ(Draw(fig), (Lines{"StretchImage dib 96x96x8 opaque to (2,2,99,99)",
                                "StretchImage dib 16x8x8 opaque to (10,20,26,28)"}));
}

TEST_F(ImgListTest, ProgressReportsStartTheDecoderOnceFromTwentyOneBytes) {
    const POSITION node = m_owner.NewNode();
    CElementPool::ElementAt(node)->m_rect = QorRect{5, 5, 50, 50};
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "", 0, 45, 45, 0, 0);
    m_list->AddBackground("bg.gif");
    CImgListEl* r = m_list->FindById(id);
    auto buffer = std::make_shared<CReceiveBuffer>(100);

    r->m_dataEvent.Reset();
    EXPECT_EQ(m_list->OnImageProgress(id, 20, 100, buffer), 0);
    EXPECT_EQ(m_services.m_starts.load(), 0);
    EXPECT_TRUE(r->m_dataEvent.IsSet());
    EXPECT_EQ(r->SnapshotData().received, 20);
    EXPECT_EQ(r->SnapshotData().buffer, buffer);
    EXPECT_EQ(m_list->OnImageProgress(id, 21, 100, buffer), 0);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    EXPECT_TRUE(r->m_threadStarted.load());
    EXPECT_EQ(m_list->OnImageProgress(id, 60, 100, buffer), 0);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    // The background is decoded only when its data are complete.
    EXPECT_EQ(m_list->OnImageProgress(1, 90, 100, buffer), 0);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    // Unknown ids change nothing.
    EXPECT_EQ(m_list->OnImageProgress(4711, 90, 100, buffer), 0);
    EXPECT_TRUE(m_owner.m_invalidated.empty());

    // Pictures not drawn while loading: no decoder, the element is repainted with the bar.
    m_list->SetDrawOptions(true, false);
    const ImageId other = m_list->FindOrAdd("b.gif", "", node, "", 0, 45, 45, 0, 0);
    EXPECT_EQ(m_list->OnImageProgress(other, 500, 2000, buffer), 1);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    ASSERT_EQ(m_owner.m_invalidated.size(), 1u);
    EXPECT_EQ(m_owner.m_invalidated[0], (QorRect{5, 5, 50, 50}));
}

TEST_F(ImgListTest, TheWholeDataStartTheDecoderOrWakeTheRunningOne) {
    const POSITION node = m_owner.NewNode();
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "", 0, 45, 45, 0, 0);
    auto buffer = std::make_shared<CReceiveBuffer>(10);
    m_list->OnImageData(id, "http://h/moved.gif", 10, buffer);
    CImgListEl* r = m_list->FindById(id);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    EXPECT_EQ(r->m_url, "http://h/moved.gif");
    EXPECT_EQ(r->SnapshotData().received, 10);
    EXPECT_EQ(r->SnapshotData().total, 10);
    // The decoder still runs: the rest is only a report, under the URL the record has.
    m_list->OnImageData(id, "http://h/again.gif", 12, buffer);
    EXPECT_EQ(m_services.m_starts.load(), 1);
    EXPECT_EQ(r->m_url, "http://h/moved.gif");
    EXPECT_EQ(r->SnapshotData().total, 12);
    // Ids no longer in the list are ignored.
    m_list->OnImageData(4711, "http://h/x.gif", 3, buffer);
    EXPECT_EQ(m_services.m_starts.load(), 1);
}

TEST_F(ImgListTest, ACompletedDecodeIsCachedAndAttachedAFailureShowsThePlaceholder) {
    const POSITION node = m_owner.NewNode(10, 10, 0);
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "", 0, -10, -10, 0, 0);
    CImgListEl* r = m_list->FindById(id);
    const DibPtr dib = MakeDib(20, 10);
    r->m_image = dib;
    EXPECT_TRUE(m_list->OnDecodeCompleted(*r, 0));
    EXPECT_EQ(m_services.m_cache["http://h/dir/a.gif"], dib);
    EXPECT_EQ(ElementOf(id)->m_width, 20);
    EXPECT_TRUE(m_list->HasImage(id));
    EXPECT_EQ(m_owner.m_layouts.load(), 1);

    const ImageId bad =
        m_list->FindOrAdd("bad.gif", "", m_owner.NewNode(10, 10, 0), "", 0, -10, -10, 0, 0);
    CImgListEl* b = m_list->FindById(bad);
    EXPECT_FALSE(m_list->OnDecodeCompleted(*b, 9003));
    EXPECT_EQ(b->m_image, m_services.m_placeholder);
    EXPECT_EQ(m_services.m_cache["http://h/dir/bad.gif"], m_services.m_placeholder);
    // It does not count as present: the element keeps its size and the ALT text shows.
    EXPECT_FALSE(m_list->HasImage(bad));
    EXPECT_EQ(ElementOf(bad)->m_width, 10);
    EXPECT_EQ(m_owner.m_layouts.load(), 1);

    // An interim report of a decoder that still runs stores nothing.
    const ImageId busy = m_list->FindOrAdd("busy.gif", "", node, "", 0, -10, -10, 0, 0);
    CImgListEl* u = m_list->FindById(busy);
    u->m_image = MakeDib(5, 5);
    u->m_threadStarted = true;
    EXPECT_FALSE(m_list->OnDecodeCompleted(*u, 0));
    EXPECT_EQ(m_services.m_cache.count("http://h/dir/busy.gif"), 0u);
    u->m_threadStarted = false;
}

// A message target on the test's UI thread that counts the decoders' completions.
class CompletionTarget : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message&) override {
        ++m_completions;
        if (m_onMessage) m_onMessage();
        return 0;
    }
    std::atomic<int> m_completions{0};
    std::function<void()> m_onMessage;
};

TEST_F(ImgListTest, ARecordThatGoesWhileItsDecoderWaitsServesTheCompletionFirst) {
    platform::MessageBus::Instance().BindUiThread({});
    CompletionTarget target;
    const platform::MsgId completion = platform::RegisterMessage("ImgListTestCompletion");
    std::atomic<bool> waited{false};
    // A decoder that waits in 500 ms steps until its data end, then sends its completion
    // synchronously to the UI thread and only then signals the record.
    m_services.m_decoder = [&](CImgListEl* record) {
        for (;;) {
            const auto data = record->DecodeData();
            if (data.total == 0 || data.received >= data.total) break;
            waited = true;
            record->DataEvent().Reset();
            record->DataEvent().Wait(500);
        }
        platform::MessageBus::Instance().Send(target.Handle(), completion);
        record->DecodeEnded();
        record->DoneEvent().Set();
    };
    // The handler navigates away while the record's destructor waits: the nested removal finds
    // the list already emptied.
    target.m_onMessage = [&] { m_list->RemoveAll(); };

    const POSITION node = m_owner.NewNode();
    const ImageId id = m_list->FindOrAdd("a.gif", "", node, "", 0, 45, 45, 0, 0);
    m_list->FindOrAdd("b.gif", "", node, "", 0, 45, 45, 0, 0);
    m_list->OnImageProgress(id, 30, 1000, std::make_shared<CReceiveBuffer>(1000));
    ASSERT_EQ(m_services.m_starts.load(), 1);
    const auto bound = Clock::now() + std::chrono::seconds(20);
    while (!waited && Clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waited) << "the decoder never began to wait for data";

    const auto t0 = Clock::now();
    m_list->RemoveAll();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_EQ(target.m_completions.load(), 1);
    EXPECT_EQ(m_list->RecordCount(), 0);
    // The wait ends with the data event, not with a step of the decoder's.
    EXPECT_LT(ms, 5000);
}

}  // namespace
