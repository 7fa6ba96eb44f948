// Layout elements, their flags and owned records, the element pool, the redraw list and the
// control-rectangle list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "view/control_rect_list.h"
#include "view/element_pool.h"
#include "view/font_style.h"
#include "view/redraw_list.h"

namespace {

// Adds one to the test's counter when it is destroyed, so a test can tell a record that was freed
// from one that was kept, and would notice it being freed twice. The counter must outlive the
// object.
class CountedObject : public CElementObject {
public:
    explicit CountedObject(int* deaths) : m_deaths(deaths) {}
    ~CountedObject() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(ElementProps, FlagSettersAndTests) {
    // Pairs a literal bit with its setter and its test, so that a flag whose value changes is
    // caught here.
    struct Flag {
        std::uint32_t bit;
        void (*set)(CElementProps&);
        bool (CElementProps::*test)() const;
    } flags[] = {
        {0x1, [](CElementProps& p) { p.SetParagraphEnd(true); }, &CElementProps::IsParagraphEnd},
        {0x2, [](CElementProps& p) { p.SetLink(); }, &CElementProps::IsLink},
        {0x4, [](CElementProps& p) { p.SetRule(); }, &CElementProps::IsRule},
        {0x8, [](CElementProps& p) { p.SetLineBreak(true); }, &CElementProps::IsLineBreak},
        {0x100, [](CElementProps& p) { p.SetBlink(true); }, &CElementProps::IsBlink},
        {0x200, [](CElementProps& p) { p.SetTable(); }, &CElementProps::IsTable},
        {0x400, [](CElementProps& p) { p.SetNoBreak(); }, &CElementProps::IsNoBreak},
        {0x1000, [](CElementProps& p) { p.SetIcon(); }, &CElementProps::IsIcon},
        {0x2000, [](CElementProps& p) { p.SetImage(); }, &CElementProps::IsImage},
        {0x4000, [](CElementProps& p) { p.SetTab(); }, &CElementProps::IsTab},
        {0x8000, [](CElementProps& p) { p.SetTableCell(); }, &CElementProps::IsTableCell},
        {0x10000, [](CElementProps& p) { p.SetDefinition(); }, &CElementProps::IsDefinition},
        {0x20000, [](CElementProps& p) { p.SetCompactDefinition(); },
         &CElementProps::IsCompactDefinition},
    };
    std::uint32_t all = 0;
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.bit);
        CElementProps p;
        f.set(p);
        EXPECT_EQ(p.m_flags, f.bit);
        // Each test is asked about each flag: it must answer true for its own bit and false for
        // the other twelve.
        for (const Flag& g : flags) EXPECT_EQ((p.*g.test)(), g.bit == f.bit);
        all |= f.bit;
    }
    // Ties the literals to the named constants, but as a whole: just the union of the bits is
    // compared.
    EXPECT_EQ(all, kElemParagraphEnd | kElemLink | kElemRule | kElemLineBreak | kElemBlink |
                       kElemTable | kElemNoBreak | kElemIcon | kElemImage | kElemTab |
                       kElemTableCell | kElemDefinition | kElemCompactDefinition);

    // The on/off setters clear their bit and leave the others.
    CElementProps p;
    p.SetParagraphEnd(true);
    p.SetLineBreak(true);
    p.SetBlink(true);
    p.SetLink();
    p.SetLineBreak(false);
    p.SetBlink(false);
    // Four flags were set, 0x1, 0x8, 0x100 and 0x2; taking away 0x8 and 0x100 leaves 0x3.
    EXPECT_EQ(p.m_flags, kElemParagraphEnd | kElemLink);
    p.SetParagraphEnd(false);
    EXPECT_EQ(p.m_flags, kElemLink);
    p.ClearFlags();
    EXPECT_EQ(p.m_flags, 0u);
}

TEST(ElementProps, ResetReleasesOwnedRecordsButNotTables) {
    int deaths = 0;
    // Lives on the stack, so an element must not delete it. The counter is declared before it
    // because the object still writes to it when the test ends.
    CountedObject table(&deaths);  // the table list's record
    {
        CElementProps p;
        // The table flag marks the object as borrowed: Reset forgets the pointer without deleting
        // it. The cell flag below has the same effect.
        p.SetTable();
        p.SetObject(&table);
        p.Reset();
        EXPECT_EQ(p.Object(), nullptr);
        EXPECT_EQ(deaths, 0);
        // Reset cleared the flags too, so the flag has to be set again before the object is
        // attached.
        p.SetTableCell();
        p.SetObject(&table);
        p.Reset();
        EXPECT_EQ(deaths, 0);
    }
    CElementProps p;
    p.SetRule();
    // A rule owns its record, so this one is on the heap and the Reset below deletes it.
    p.SetObject(new CountedObject(&deaths));
    p.m_text = "x";
    p.SetLinkTarget("http://a/");
    p.SetId(7);
    p.m_align = kAlignRight;
    p.SetControlWindow(5);
    p.m_clear.m_kind = CClearSpec::kAll;
    p.Reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p.Object(), nullptr);
    EXPECT_TRUE(p.m_text.empty());
    EXPECT_TRUE(p.LinkTarget().empty());
    EXPECT_EQ(p.Id(), 0);
    EXPECT_EQ(p.m_align, kAlignLeft);
    EXPECT_EQ(p.ControlWindow(), 0u);
    EXPECT_EQ(p.m_flags, 0u);
    EXPECT_EQ(p.m_clear.m_kind, CClearSpec::kAll);  // the parser resets it itself
    p.m_clear.Reset();
    EXPECT_EQ(p.m_clear.m_kind, 0);

    // An owned record still held when the element goes is freed with it.
    {
        // No flag is set here: an object counts as owned unless the element is marked as a table
        // or a cell.
        CElementProps q;
        q.SetObject(new CountedObject(&deaths));
    }
    EXPECT_EQ(deaths, 2);
}

TEST(ElementText, KeepsEveryLengthWholeAcrossInlineAndHeap) {
    // Texts around the length that still fits in the record, set in every order, from another
    // text and from the record's own characters, and grown a character at a time.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "word ",
                                            std::string(14, 'x'),
                                            std::string(15, 'y'),
                                            std::string(16, 'z'),
                                            std::string(254, 'w'),
                                            std::string("nul\0inside", 10)};
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            SCOPED_TRACE(std::to_string(first.size()) + " then " + std::to_string(second.size()));
            // A new text for each pair, so the second assignment starts from exactly the storage
            // that the first one left: inline to heap, heap to inline, or staying in one.
            CElementText t;
            t = first;
            EXPECT_EQ(t.view(), first);
            EXPECT_EQ(t.size(), first.size());
            EXPECT_EQ(t.empty(), first.empty());
            t = second;
            EXPECT_EQ(t.view(), second);
            EXPECT_EQ(t.c_str()[t.size()], '\0') << "kept zero-terminated";
            // From its own characters: a shorter part of itself.
            t.assign(t.data() + t.size() / 2, t.size() - t.size() / 2);
            EXPECT_EQ(t.view(), second.substr(second.size() / 2));
        }
    }
    CElementText grown;
    std::string expected;
    // Forty characters carry the text across the inline limit one step at a time; the letters
    // start again after z.
    for (int i = 0; i < 40; ++i) {
        grown.push_back(static_cast<char>('a' + i % 26));
        expected.push_back(static_cast<char>('a' + i % 26));
        ASSERT_EQ(grown.view(), expected) << i;
    }
    EXPECT_EQ(grown.back(), expected.back());
    grown.clear();
    EXPECT_TRUE(grown.empty());
}

TEST(ElementProps, ElementsThatShareFormatsChangeOnlyThemselves) {
    // Elements of one run share what they hold beside their text; a change of one element's
    // format, link or id must leave the others as they were, and an owned record stays with
    // its element alone.
    CParaStyle paraA, paraB;
    CFontStyle fontA, fontB;
    std::vector<std::unique_ptr<CElementProps>> run;
    for (int i = 0; i < 4; ++i) {
        // The four elements begin with equal formats and links but are separate objects, so
        // sharing happens inside CElementProps and must not be visible from outside.
        run.push_back(std::make_unique<CElementProps>());
        run.back()->SetFormats(&paraA, &fontA);
        run.back()->SetLinkTarget("http://a/");
    }
    // From here one element at a time is changed, each in a different field, so a change that
    // leaks shows up in a row of the table below that should not have it.
    run[1]->SetFontStyle(&fontB);
    run[2]->SetParaStyle(&paraB);
    run[3]->SetLinkTarget("");
    int deaths = 0;
    run[0]->SetId(7);
    run[0]->SetRule();
    // The rule's record goes to one element only; if the others saw it, it could be deleted more
    // than once.
    run[0]->SetObject(new CountedObject(&deaths));
    struct Expect {
        CParaStyle* para;
        CFontStyle* font;
        const char* link;
        int id;
    };
    const Expect expected[] = {{&paraA, &fontA, "http://a/", 7},
                               {&paraA, &fontB, "http://a/", 0},
                               {&paraB, &fontA, "http://a/", 0},
                               {&paraA, &fontA, "", 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run[i]->ParaStyle(), expected[i].para);
        EXPECT_EQ(run[i]->FontStyle(), expected[i].font);
        EXPECT_EQ(run[i]->LinkTarget(), expected[i].link);
        EXPECT_EQ(run[i]->Id(), expected[i].id);
        EXPECT_EQ(run[i]->Object() != nullptr, i == 0);
    }
    // Going back to the run's formats, and resets of the others, leave the object alone.
    run[1]->SetFontStyle(&fontA);
    EXPECT_EQ(run[1]->FontStyle(), &fontA);
    // The others let go of what they shared while the first still uses it: no object may be
    // deleted, and the first must still read its font and link.
    for (int i = 1; i < 4; ++i) run[i]->Reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(run[0]->FontStyle(), &fontA);
    EXPECT_EQ(run[0]->LinkTarget(), "http://a/");
    run[0]->Reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(run[0]->Object(), nullptr);
    EXPECT_EQ(run[0]->ParaStyle(), nullptr);
    // Elements made on other threads share across nothing and free what they hold.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&paraA, &fontA, &fontB] {
            std::vector<std::unique_ptr<CElementProps>> mine;
            for (int i = 0; i < 1000; ++i) {
                mine.push_back(std::make_unique<CElementProps>());
                // Multiples of 3 get fontB and the link repeats every 5 elements, so equal sets
                // keep coming back among different ones and there is something to share.
                mine.back()->SetFormats(&paraA, i % 3 ? &fontA : &fontB);
                mine.back()->SetLinkTarget("u" + std::to_string(i % 5));
            }
            // Checked in a second pass, after the whole thousand exist, so that a later element
            // changing an earlier one would be seen. The elements are then freed on the thread
            // that made them.
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(mine[i]->FontStyle(), i % 3 ? &fontA : &fontB);
                ASSERT_EQ(mine[i]->LinkTarget(), "u" + std::to_string(i % 5));
            }
        });
    for (std::thread& t : threads) t.join();
}

// The last handle given to the destroyer; 0 means that none arrived.
ControlHandle g_destroyed = 0;

TEST(ElementProps, DestructorDestroysTheControlWindow) {
    // The destroyer is set for the class, not for one element, so it is taken out again at the end
    // and does not run in later tests.
    CElementProps::SetControlDestroyer([](ControlHandle h) { g_destroyed = h; });
    {
        CElementProps p;
        p.SetControlWindow(42);
    }
    EXPECT_EQ(g_destroyed, 42u);
    g_destroyed = 0;
    {
        CElementProps p;
        p.SetControlWindow(43);
        p.Reset();  // only forgets the handle
    }
    EXPECT_EQ(g_destroyed, 0u);
    CElementProps::SetControlDestroyer(nullptr);
}

TEST(LayoutElement, ResetKeepsRectangleAndSequence) {
    CLayoutElement e;
    e.m_rect = {1, 2, 3, 4};
    e.m_seq = 9;
    // The five sizes begin at 5 each, a sum of 25, and have to be back at zero after the reset.
    e.m_width = e.m_height = e.m_descent = e.m_leftMargin = e.m_rightMargin = 5;
    e.m_props.SetImage();
    e.Reset();
    EXPECT_EQ(e.m_rect, (QorRect{1, 2, 3, 4}));
    EXPECT_EQ(e.m_seq, 9);
    EXPECT_EQ(e.m_width + e.m_height + e.m_descent + e.m_leftMargin + e.m_rightMargin, 0);
    EXPECT_FALSE(e.m_props.IsImage());
    // The cell position is cleared, in contrast to the rectangle and the sequence number.
    e.m_cellPos = 0x00030002;
    e.Reset();
    EXPECT_EQ(e.m_cellPos, 0);
}

TEST(ElementProps, CellStartsOfATableShareOneRecordUntilOneChanges) {
    int deaths = 0;
    CountedObject table(&deaths);  // the table list's record
    CParaStyle para(1000);
    CParaStyle other(1001);
    {
        // The block ends both elements before the counter is looked at, so their destructors are
        // covered by the check as well.
        CElementProps a;
        CElementProps b;
        a.SetTableCell();
        a.SetObject(&table);
        a.SetParaStyle(&para);
        // Both elements carry the cell flag before they hold the table, since that flag keeps them
        // from deleting it.
        b.SetTableCell();
        b.SetLinkTarget("http://x/");  // what b held before goes
        b.ShareAttrsOf(a);
        EXPECT_EQ(b.Object(), &table);
        EXPECT_EQ(b.ParaStyle(), &para);
        EXPECT_TRUE(b.LinkTarget().empty());
        // A change of one is a copy of its own; the other keeps the shared record as it was.
        b.SetParaStyle(&other);
        EXPECT_EQ(b.ParaStyle(), &other);
        EXPECT_EQ(b.Object(), &table);
        EXPECT_EQ(a.ParaStyle(), &para);
        // Letting go of a's share must not take the record away from b.
        a.Reset();
        EXPECT_EQ(b.Object(), &table);
        // Sharing with itself must not release the record before taking it again.
        b.ShareAttrsOf(b);
        EXPECT_EQ(b.ParaStyle(), &other);
    }
    // The table belongs to the table list: neither cell start freed it.
    EXPECT_EQ(deaths, 0);
}

TEST(ElementPool, AFreshPoolOwnsOneElement) {
    CElementPool pool;
    // The one element counts as used from the start, so a caller who wants to begin with it has to
    // rewind first.
    EXPECT_EQ(pool.AllocatedCount(), 1);
    EXPECT_EQ(pool.UsedCount(), 1);
    EXPECT_EQ(pool.LastComplete(), 0);
    EXPECT_EQ(pool.List()->GetCount(), 1);
    EXPECT_EQ(pool.Cursor(), pool.List()->GetHeadPosition());
}

TEST(ElementPool, RewindReusesTheRecordsWithoutAllocating) {
    CElementPool pool;
    CLayoutElement* head = CElementPool::ElementAt(pool.List()->GetHeadPosition());
    // After the rewind the first request returns the element the pool was made with. Without it
    // that element would stay in front and 25 requests would end at 26.
    pool.RewindElements();
    std::vector<CLayoutElement*> first;
    for (int i = 0; i < 25; ++i) first.push_back(pool.NewElement(false));
    EXPECT_EQ(first[0], head);
    EXPECT_EQ(pool.AllocatedCount(), 25);
    const int blocks = pool.List()->BlockCount();
    // Leaves traces in text, rectangle and width of the fourth element, to see which of them
    // survive its reuse.
    first[3]->m_props.m_text = "old";
    first[3]->m_rect = {10, 20, 30, 40};
    first[3]->m_width = 12;

    pool.SetLaidOutCount(20);
    pool.RewindElements();
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_EQ(pool.LaidOutCount(), 0);
    EXPECT_EQ(pool.GetPrevElement(), nullptr);
    for (int i = 0; i < 10; ++i) {
        CLayoutElement* e = pool.NewElement(false);
        // The same addresses come back in the same order, and the numbering starts again at 0.
        EXPECT_EQ(e, first[static_cast<std::size_t>(i)]);
        EXPECT_EQ(e->m_seq, i);
    }
    EXPECT_EQ(pool.AllocatedCount(), 25);
    EXPECT_EQ(pool.List()->GetCount(), 25);
    EXPECT_EQ(pool.List()->BlockCount(), blocks);
    // A reused element is reset when handed out; its rectangle stays.
    EXPECT_TRUE(first[3]->m_props.m_text.empty());
    EXPECT_EQ(first[3]->m_width, 0);
    EXPECT_EQ(first[3]->m_rect, (QorRect{10, 20, 30, 40}));
    // Beyond the spare records the pool grows again at the tail.
    for (int i = 10; i < 26; ++i) pool.NewElement(false);
    EXPECT_EQ(pool.AllocatedCount(), 26);
    EXPECT_EQ(pool.UsedCount(), 26);
    EXPECT_EQ(CElementPool::ElementAt(pool.List()->GetTailPosition())->m_seq, 25);
}

TEST(ElementPool, PreviousElementAndCompleteFlag) {
    CElementPool pool;
    pool.RewindElements();
    EXPECT_EQ(pool.GetPrevElement(), nullptr);
    CLayoutElement* a = pool.NewElement(false);
    EXPECT_EQ(pool.GetPrevElement(), nullptr);  // the head has no previous node
    CLayoutElement* b = pool.NewElement(true);
    EXPECT_EQ(pool.GetPrevElement(), a);
    // LastComplete takes the number of elements that stood before the one requested with true:
    // here 1, for the fourth element 3. A request with false leaves it as it is.
    EXPECT_EQ(pool.LastComplete(), 1);
    CLayoutElement* c = pool.NewElement(false);
    EXPECT_EQ(pool.GetPrevElement(), b);
    EXPECT_EQ(pool.LastComplete(), 1);
    pool.NewElement(true);
    EXPECT_EQ(pool.LastComplete(), 3);
    EXPECT_EQ(c->m_seq, 2);
}

TEST(ElementPool, FreeElementListEmptiesThePool) {
    CElementPool pool;
    for (int i = 0; i < 5; ++i) pool.NewElement(true);
    CLayoutElement* e = pool.NewElement(true);
    // From here on e points at a freed element, and just the tag check takes it.
    pool.FreeElementList();
    EXPECT_FALSE(platform::TagCheck(e));
    EXPECT_EQ(pool.AllocatedCount(), 0);
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_EQ(pool.LastComplete(), 0);
    // The list itself goes too, so code that walks it has to expect null until the next request.
    EXPECT_EQ(pool.List(), nullptr);
    EXPECT_EQ(pool.GetPrevElement(), nullptr);
    // Still usable afterwards.
    EXPECT_NE(pool.NewElement(false), nullptr);
    // The pool builds its list again on demand and hands out its first element at once, without an
    // unused one in front.
    EXPECT_EQ(pool.AllocatedCount(), 1);
}

// Places elements in a pool, records them in a redraw list and collects the rectangles that the
// list asks to have repainted. A test rewinds the pool, places its elements, calls Begin, adds and
// marks them, may then move some, and calls Invalidate last.
class RedrawListTest : public ::testing::Test {
protected:
    POSITION Place(QorRect r) {
        CLayoutElement* e = m_pool.NewElement(true);
        // Set after the request, because a reused element still has its old rectangle. The cursor
        // then stands on this element, and its position is what the redraw list works with.
        e->m_rect = r;
        return m_pool.Cursor();
    }
    int Invalidate(QorPoint scroll = {}) {
        // Emptied first, so that the vector holds the rectangles of this call alone.
        m_invalidated.clear();
        CRedrawList::ViewHooks hooks;
        hooks.invalidate = [this](const QorRect& r) { m_invalidated.push_back(r); };
        return m_list.InvalidateChanged(m_pool.UsedCount(), scroll, hooks);
    }
    CElementPool m_pool;
    CRedrawList m_list;
    std::vector<QorRect> m_invalidated;
};

TEST_F(RedrawListTest, UnchangedDrawnElementsInvalidateNothing) {
    m_pool.RewindElements();
    POSITION a = Place({0, 0, 100, 20});
    POSITION b = Place({0, 20, 100, 40});
    // The first rectangle is the visible area, the second the part being drawn; here they are the
    // same.
    m_list.Begin({0, 0, 200, 40}, {0, 0, 200, 40}, a, nullptr);
    m_list.Add(a);
    m_list.Add(b);
    m_list.MarkElement(a, 1);
    m_list.MarkElement(b, 1);
    EXPECT_EQ(m_list.UsedCount(), 2);
    EXPECT_EQ(m_list.LowestBottom(), 40);
    // Nothing moved, both elements were drawn, and the lowest bottom of 40 reaches the end of the
    // area, so there is no strip left below to clear.
    EXPECT_EQ(Invalidate(), 0);
    EXPECT_TRUE(m_invalidated.empty());
}

TEST_F(RedrawListTest, MovedElementInvalidatesOldAndNewPlace) {
    m_pool.RewindElements();
    POSITION a = Place({0, 0, 100, 20});
    POSITION b = Place({0, 20, 100, 40});
    m_list.Begin({0, 0, 200, 40}, {0, 0, 200, 40}, a, nullptr);
    m_list.Add(a);
    m_list.Add(b);
    m_list.MarkElement(a, 1);
    m_list.MarkElement(b, 1);
    // Moved after it was recorded, so the list still knows the old place.
    CElementPool::ElementAt(b)->m_rect = {10, 25, 80, 38};
    EXPECT_EQ(Invalidate({5, 7}), 1);
    ASSERT_EQ(m_invalidated.size(), 1u);
    // Union of old and new place, from document to client coordinates.
    EXPECT_EQ(m_invalidated[0], (QorRect{-5, 13, 95, 33}));
    EXPECT_EQ(m_list.LastInvalidatedLaidOut(), m_pool.UsedCount());
}

TEST_F(RedrawListTest, HiddenAndOutsideElementsAreNotRecordedAndUndrawnOnesRepaint) {
    m_pool.RewindElements();
    POSITION hidden = Place({-10000, 5, -9000, 10});
    POSITION above = Place({0, 0, 10, 10});
    POSITION inside = Place({0, 100, 50, 120});
    POSITION belowClip = Place({0, 150, 50, 170});
    m_list.Begin({0, 50, 300, 200}, {0, 90, 300, 130}, hidden, nullptr);
    for (POSITION p : {hidden, above, inside, belowClip}) m_list.Add(p);
    // The first two lie outside the visible area, which begins at 50, and get no record. The other
    // two reach into it, though the last is outside the clip.
    ASSERT_EQ(m_list.UsedCount(), 2);
    EXPECT_EQ(m_list.RecordAt(0).node, inside);
    EXPECT_EQ(m_list.RecordAt(0).drawn, 0);
    EXPECT_EQ(m_list.RecordAt(1).drawn, 1);  // outside the clip: pixels unchanged
    m_list.MarkElement(hidden, 1);           // unknown node: ignored
    // The element inside the clip was not marked drawn, and content may follow below 170.
    EXPECT_EQ(Invalidate(), 1);
    ASSERT_EQ(m_invalidated.size(), 1u);
    // The undrawn element gives (0, 100, 50, 120) and the rest of the area below 170 gives (0,
    // 170, 300, 200). One rectangle around both is reported.
    EXPECT_EQ(m_invalidated[0], (QorRect{0, 100, 300, 200}));
}

TEST(ControlRectList, SetRectUpdatesOrAppends) {
    CControlRectList list;
    list.SetRect(7, {1, 2, 3, 4});
    list.SetRect(8, {5, 6, 7, 8});
    // A known handle gets its rectangle replaced in place, so two records remain after three
    // calls.
    list.SetRect(7, {9, 9, 9, 9});
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_EQ(*list.Find(7), (QorRect{9, 9, 9, 9}));
    // An unknown handle gives null, so a caller has to check the result before using it.
    EXPECT_EQ(list.Find(9), nullptr);
}

}  // namespace
