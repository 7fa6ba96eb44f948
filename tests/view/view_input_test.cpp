// The view's input rules without a window: hit testing at the edges of the laid-out rectangles,
// the find-in-page search with its wrap questions, the named anchors, the laid-out text, and the
// timed refresh's clock and targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/anchor_list.h"
#include "view/element_pool.h"
#include "view/find_text.h"
#include "view/hit_test.h"
#include "view/meta_refresh.h"

namespace {

// Every layout expectation below is counted in this step: element 2 covers y = 40 to 60, so a test
// aims at it with 2 * kLine + 5 = 45 and turns a found rectangle back into an index with top /
// kLine.
constexpr int kLine = 20;

// A document of one element per line: element i spans y = 20 i to 20 i + 20, x = 0 to 100.
// laidOut below the number of texts leaves the rest as if not placed yet.
void Fill(CElementPool& pool, const std::vector<std::string>& texts, int laidOut = -1) {
    // Rewinding makes NewElement hand out the pool's records from the head again, its start
    // element included, so texts[i] ends up at list index i. Records past the new last text stay
    // in the list with their old text and rectangle; several tests fill twice to get such
    // leftovers.
    pool.RewindElements();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CLayoutElement* e = pool.NewElement(true);
        e->m_props.m_text = texts[i];
        const int top = static_cast<int>(i) * kLine;
        e->m_rect = QorRect{0, top, 100, top + kLine};
    }
    // The default of -1 marks all texts as laid out. The count has to be set after the elements
    // exist, and it is what hit testing, searching and LaidOutText are bounded by, not the length
    // of the list.
    pool.SetLaidOutCount(laidOut < 0 ? static_cast<int>(texts.size()) : laidOut);
}

// The index counts list records, not laid-out ones, so it must lie inside the list but may point
// past the laid-out count. The pointer leads to the pool's own element, which lets tests change
// rectangles and flags in place.
CLayoutElement* At(CElementPool& pool, int index) {
    return CElementPool::ElementAt(pool.List()->FindIndex(index));
}

// Compares nodes, not their contents, so two elements with equal text are still told apart; a node
// from elsewhere, or null, gives -1.
int IndexOf(const CElementPool& pool, POSITION node) {
    int i = 0;
    for (POSITION n = pool.List()->GetHeadPosition(); n; n = n->next, ++i)
        if (n == node) return i;
    return -1;
}

// --- Hit testing --------------------------------------------------------------------------

TEST(HitTest, RectanglesHoldTheirLeftAndTopEdgesButNotTheirRightAndBottom) {
    CElementPool pool;
    Fill(pool, {"a ", "b ", "c ", "d ", "e "});
    // The other four rectangles are emptied because Fill's element 1 covers x = 0 to 100 and y =
    // 20 to 40: left in place, it would be hit at (9, 20), where the case expects nothing.
    At(pool, 2)->m_rect = QorRect{10, 20, 50, 40};
    At(pool, 0)->m_rect = QorRect{};
    At(pool, 1)->m_rect = QorRect{};
    At(pool, 3)->m_rect = QorRect{};
    At(pool, 4)->m_rect = QorRect{};
    // The rectangle takes 10 <= x < 50 and 20 <= y < 40, so (49, 39) is the last point inside,
    // while (50, 20) and (10, 40) just miss. With this rule, elements that touch do not both claim
    // the shared edge.
    struct Case {
        QorPoint p;
        int hits;
    } cases[] = {
        {{10, 20}, 1}, {{49, 39}, 1}, {{30, 30}, 1}, {{50, 20}, 0},
        {{10, 40}, 0}, {{9, 20}, 0},  {{10, 19}, 0}, {{50, 40}, 0},
    };
    // One object serves all points, so a run that kept the hits of the run before would fail at
    // the first miss after the three hits.
    CHitTest hits;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(hits.Run(pool, c.p), c.hits);
        ASSERT_EQ(hits.Count(), c.hits);
        if (c.hits == 1) {
            EXPECT_EQ(IndexOf(pool, hits.Hits()[0]), 2);
        }
    }
}

TEST(HitTest, OverlappingElementsAreHitInListOrderAndTheLastLinkAndImageAreNoted) {
    CElementPool pool;
    Fill(pool, {"a ", "b ", "c ", "d ", "e "});
    // Identical rectangles put (5, 5) inside all five, which leaves list order as the one thing
    // that can decide the order of the hits.
    for (int i = 0; i < 5; ++i) At(pool, i)->m_rect = QorRect{0, 0, 10, 10};
    At(pool, 1)->m_props.SetLink();
    At(pool, 1)->m_props.SetLinkTarget("eins.html");
    At(pool, 3)->m_props.SetLink();
    At(pool, 3)->m_props.SetLinkTarget("drei.html");
    At(pool, 2)->m_props.SetImage();
    CHitTest hits;
    ASSERT_EQ(hits.Run(pool, {5, 5}), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(IndexOf(pool, hits.Hits()[i]), i);
    // Elements 1 and 3 are both links; the later one in the list replaces the earlier. The image
    // is noted separately, so link 3 coming after image 2 does not displace it.
    EXPECT_EQ(hits.LastLink(), At(pool, 3));
    EXPECT_EQ(hits.LastImage(), At(pool, 2));
    // A link flag without a target is shown but never followed.
    At(pool, 3)->m_props.SetLinkTarget("");
    EXPECT_FALSE(CHitTest::IsFollowableLink(*At(pool, 3)));
    EXPECT_TRUE(CHitTest::IsFollowableLink(*At(pool, 1)));
    // A second run starts with an empty list.
    EXPECT_EQ(hits.Run(pool, {50, 50}), 0);
    EXPECT_TRUE(hits.Hits().empty());
    EXPECT_EQ(hits.LastLink(), nullptr);
}

TEST(HitTest, ElementsPastTheLaidOutCountAreNeverHit) {
    CElementPool pool;
    // An earlier, longer document left records behind; the new one has only three laid out.
    Fill(pool, {"alt ", "alt ", "alt ", "alt ", "alt ", "alt "});
    // Reuses the first three records and lowers the laid-out count to 3; records 3 to 5 keep their
    // old rectangles.
    Fill(pool, {"neu ", "neu ", "neu "});
    // Shows that the old records are still in the list. Without them the miss at y = 85, which
    // lies in record 4's old rectangle (80 to 100), would prove nothing.
    ASSERT_EQ(pool.AllocatedCount(), 6);
    CHitTest hits;
    EXPECT_EQ(hits.Run(pool, {5, 2 * kLine + 5}), 1);
    EXPECT_EQ(hits.Run(pool, {5, 4 * kLine + 5}), 0);  // the stale fifth record
    // While a pass runs the laid-out count is lower still.
    pool.SetLaidOutCount(1);
    EXPECT_EQ(hits.Run(pool, {5, 2 * kLine + 5}), 0);
}

// --- Find -----------------------------------------------------------------------------------

const std::vector<std::string> kPage = {
    "Der ",
    "Hund ",
    "bellt. ",
    "Die ",
    "Katze ",
    "schl\xE4"
    "ft ",
    "\xC4RGER ",
    "Ende",
};

// One row is a single Find call from a null search node: the inputs, the scripted answers, and
// then the return value (1 found, 0 not), the element whose rectangle must come back, and the
// exact questions in order.
struct FindCase {
    const char* name;
    const char* text;
    bool down;
    bool matchCase;
    bool wholeWord;
    int scrollTop;
    std::vector<bool> answers;  // to the wrap questions, in order (missing ones are No)
    int result;
    int foundIndex;  // -1 when nothing is found
    std::vector<std::string> questions;
};

// What follows the quoted search text in a wrap question. The expected questions are put together
// as quote, text, quote and one of these two endings, so wording and line break must match to the
// character.
const char* const kEndQ = " bis zum Ende nicht gefunden\nVom Anfang wieder anfangen?";
const char* const kStartQ = " bis zum Anfang nicht gefunden\nVom Ende wieder anfangen?";

// A fresh search starts at the element after the first one that reaches scrollTop. At 0 that is
// element 1, so "Der" at 0 needs a wrap; at 85, element 4 (80 to 100) reaches the top and the
// search starts at 5, past "Katze". Upwards the start element itself is compared, but the head is
// not.
TEST(FindText, OneSearchStepFromAFreshStart) {
    // The question quotes the text as it was folded for comparing: without match case, "Katz" is
    // asked about as "katz" and "Ende" as "ende".
    const std::string quoteKatze = std::string("\"katze\"") + kEndQ;
    const FindCase cases[] = {
        {"substring, any case", "KATZ", true, false, false, 0, {}, 1, 4, {}},
        {"match case finds the same case", "Katze", true, true, false, 0, {}, 1, 4, {}},
        {"match case misses another case", "katze", true, true, false, 0, {}, 0, -1, {quoteKatze}},
        {"whole word ignores case even with match case",
         "KATZE",
         true,
         true,
         true,
         0,
         {},
         1,
         4,
         {}},
        {"whole word wants the whole word",
         "Katz",
         true,
         false,
         true,
         0,
         {},
         0,
         -1,
         {std::string("\"katz\"") + kEndQ}},
        {"Windows-1252 capitals fold", "\xE4rger", true, false, false, 0, {}, 1, 6, {}},
        {"case folding of the text asked for",
         "SCHL\xC4"
         "FT",
         true,
         false,
         false,
         0,
         {},
         1,
         5,
         {}},
        // The element before the end is never compared, so the last word is not found.
        {"the last element is not searched",
         "Ende",
         true,
         false,
         false,
         0,
         {true},
         0,
         -1,
         {std::string("\"ende\"") + kEndQ, std::string("\"ende\"") + kEndQ}},
        // The search starts after the first element reaching the window's top.
        {"the first element is reached only by wrapping",
         "der",
         true,
         false,
         false,
         0,
         {true},
         1,
         0,
         {std::string("\"der\"") + kEndQ}},
        {"scrolled: the search starts below the top",
         "katze",
         true,
         false,
         false,
         85,
         {},
         0,
         -1,
         {quoteKatze}},
        {"scrolled, wrapped: found from the head",
         "katze",
         true,
         false,
         false,
         85,
         {true},
         1,
         4,
         {quoteKatze}},
        {"up from the top finds the start element", "hund", false, false, false, 0, {}, 1, 1, {}},
        {"up never compares the head",
         "Der",
         false,
         false,
         false,
         0,
         {},
         0,
         -1,
         {std::string("\"der\"") + kStartQ}},
        {"up wraps to the last laid-out element",
         "katze",
         false,
         false,
         false,
         0,
         {true},
         1,
         4,
         {std::string("\"katze\"") + kStartQ}},
        {"an empty text finds nothing and asks nothing", "", true, false, false, 0, {}, 0, -1, {}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Pool and search node are new for each case, since a node left by the last match would
        // make the next search go on from there instead of from scrollTop.
        CElementPool pool;
        Fill(pool, kPage);
        POSITION searchNode = nullptr;
        std::vector<std::string> asked;
        // Notes the question first, then looks up its answer; the size check keeps the index in
        // range and turns a missing answer into No. With answers {true}, "Ende" gets Yes, wraps,
        // reaches the end again and gets No, which is what ends the search.
        auto prompt = [&](const std::string& q) {
            asked.push_back(q);
            return asked.size() <= c.answers.size() && c.answers[asked.size() - 1];
        };
        CFindText::Options options{c.down, c.matchCase, c.wholeWord};
        // No element has this rectangle, so a match that failed to fill in the result would show.
        QorRect found{-1, -1, -1, -1};
        // The null second argument is the geometry lock, not needed here with a single thread.
        EXPECT_EQ(CFindText::Find(pool, nullptr, searchNode, c.text, options, c.scrollTop, prompt,
                                  &found),
                  c.result);
        if (c.foundIndex >= 0) {
            EXPECT_EQ(found, At(pool, c.foundIndex)->m_rect);
        }
        EXPECT_EQ(asked, c.questions);
    }
}

TEST(FindText, TheNextStepGoesOnAfterTheMatch) {
    CElementPool pool;
    // The closing "ende" is needed because the last element is not compared: without it the "zwei"
    // at 6 would be missed. The literal needs no split after \xFC, as n is not a hex digit; in
    // kPage the f after \xE4 would be read into the escape.
    Fill(pool, {"eins ", "zwei ", "drei ", "vier ", "zwei ", "f\xFCnf ", "zwei ", "ende"});
    POSITION node = nullptr;
    std::vector<int> found;
    int questions = 0;
    auto prompt = [&](const std::string&) { return ++questions == 1; };  // Yes once, then No
    for (int i = 0; i < 5; ++i) {
        QorRect r;
        // The same node goes into each call, and Find moves it to the match, so the next call goes
        // on behind it. The rectangle is read only after a successful call.
        if (!CFindText::Find(pool, nullptr, node, "zwei", {}, 0, prompt, &r)) break;
        found.push_back(r.top / kLine);
    }
    // 1, 4, 6, then the end: wrapped from the head it finds 1 again; the next end says No.
    EXPECT_EQ(found, (std::vector<int>{1, 4, 6, 1, 4}));
    EXPECT_EQ(questions, 1);
}

TEST(FindText, OnlyTheLaidOutElementsOfTheCurrentDocumentAreSearched) {
    CElementPool pool;
    // The earlier document was longer: its records after the new document's end still hold
    // its words.
    Fill(pool, {"a ", "b ", "c ", "d ", "e ", "f ", "Gespenst ", "Gespenst ", "x"});
    Fill(pool, {"neu ", "text ", "hier ", "und ", "dort ", "ende"});
    POSITION node = nullptr;
    int questions = 0;
    // Yes twice, then No: the search wraps two times and still must not run on into the old
    // records, which gives three questions in all.
    auto prompt = [&](const std::string&) { return ++questions < 3; };
    EXPECT_EQ(CFindText::Find(pool, nullptr, node, "gespenst", {}, 0, prompt, nullptr), 0);
    EXPECT_EQ(questions, 3);

    // A pass still running has placed fewer: what follows is not searched yet.
    pool.SetLaidOutCount(4);
    // Cleared so that the search starts from scrollTop again. "dort" is element 4, just outside a
    // count of 4 and inside the count of 6 set next.
    node = nullptr;
    questions = 0;
    EXPECT_EQ(CFindText::Find(pool, nullptr, node, "dort", {}, 0, prompt, nullptr), 0);
    pool.SetLaidOutCount(6);
    node = nullptr;
    // The question counter is already at 3, so any further question gets No; a result of 1 means
    // the word was found without wrapping.
    EXPECT_EQ(CFindText::Find(pool, nullptr, node, "dort", {}, 0, prompt, nullptr), 1);

    // A search node left on a record that is no longer laid out starts afresh.
    POSITION stale = pool.List()->FindIndex(7);
    // Index 7 is a valid list node but lies past the six laid-out elements. Going on from it would
    // walk old records; starting afresh finds "hier" at element 2, so top is 40.
    node = stale;
    QorRect r;
    EXPECT_EQ(CFindText::Find(pool, nullptr, node, "hier", {}, 0, prompt, &r), 1);
    EXPECT_EQ(r.top, 2 * kLine);
}

// All three elements would match, yet Find returns 0 and asks nothing: it gives up on so short a
// list before comparing or wrapping.
TEST(FindText, ThreeElementsOrFewerAreNoPage) {
    CElementPool pool;
    Fill(pool, {"Katze ", "Katze ", "Katze "});
    POSITION node = nullptr;
    int questions = 0;
    auto prompt = [&](const std::string&) {
        ++questions;
        return true;
    };
    EXPECT_EQ(CFindText::Find(pool, nullptr, node, "katze", {}, 0, prompt, nullptr), 0);
    EXPECT_EQ(questions, 0);
}

TEST(FindText, TheLockIsReleasedWhileTheQuestionIsAsked) {
    CElementPool pool;
    Fill(pool, kPage);
    // Find takes this lock itself, so the caller must not hold it. std::mutex is not recursive: if
    // it were still held during the question, painting on the same thread would wait forever.
    std::mutex geometry;
    POSITION node = nullptr;
    bool wasFree = false;
    auto prompt = [&](const std::string&) {
        // Painting during the modal question takes the same lock on the same thread.
        wasFree = geometry.try_lock();
        // Given back at once, so that Find can lock it again when the question returns.
        if (wasFree) geometry.unlock();
        return false;
    };
    // "nirgends" is not on the page, which forces the question; the No then ends the search.
    EXPECT_EQ(CFindText::Find(pool, &geometry, node, "nirgends", {}, 0, prompt, nullptr), 0);
    EXPECT_TRUE(wasFree);
    // Checks that the lock is also free after Find has returned. It must be unlocked again here,
    // as destroying a locked mutex is undefined.
    EXPECT_TRUE(geometry.try_lock());
    geometry.unlock();
}

TEST(FindText, TheQuestionKeepsItsWordsAndStaysWithin255Characters) {
    EXPECT_EQ(CFindText::WrapQuestion("Hund", true), std::string("\"Hund\"") + kEndQ);
    EXPECT_EQ(CFindText::WrapQuestion("Hund", false), std::string("\"Hund\"") + kStartQ);
    // Too long for the limit, so the quoted text is what gets cut; the opening quote, the closing
    // quote and the ending survive. Both endings have 56 characters, so with a limit of 255 there
    // is room for 255 - 56 - 2 = 197 of the 400 letters.
    const std::string longText(400, 'w');
    for (bool down : {true, false}) {
        const std::string q = CFindText::WrapQuestion(longText, down);
        EXPECT_EQ(q.size(), CFindText::kMaxQuestion);
        const std::string tail = std::string("\"") + (down ? kEndQ : kStartQ);
        EXPECT_EQ(q.substr(q.size() - tail.size()), tail);
        EXPECT_EQ(q[0], '"');
    }
}

// The capitals from 0xC0 to 0xDE move up by 0x20, except 0xD7, the multiplication sign. 0x8A, 0x8C
// and 0x8E move by 0x10, and 0x9F goes to 0xFF. '[' comes right after 'Z' and checks the upper end
// of the ASCII range.
TEST(FindText, LowerCaseFollowsWindows1252) {
    struct Case {
        unsigned char in, out;
    } cases[] = {
        {'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'0', '0'},   {0xC0, 0xE0}, {0xC4, 0xE4},
        {0xD6, 0xF6}, {0xD7, 0xD7}, {0xDC, 0xFC}, {0xDE, 0xFE}, {0xDF, 0xDF}, {0x8A, 0x9A},
        {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}, {0xE4, 0xE4}, {0xFF, 0xFF}, {'[', '['},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        // Both sides are compared as unsigned char, because plain char may be signed and 0xE4
        // would then be negative.
        EXPECT_EQ(static_cast<unsigned char>(CFindText::ToLower(static_cast<char>(c.in))), c.out);
    }
}

TEST(FindText, TheLaidOutTextBreaksLinesWhereParagraphsAndBreaksBegin) {
    CElementPool pool;
    Fill(pool, {"Titel ", "Der ", "Hund ", "bellt. ", "Neue ", "Zeile", "alt "});
    // Despite its name the flag breaks in front of the element that carries it: set on "Der ", it
    // ends the line after "Titel". Paragraph and line break both give a single newline here, and
    // the blank before a break is dropped. "alt ", at index 6, lies past the count of 6.
    At(pool, 1)->m_props.SetParagraphEnd(true);
    At(pool, 4)->m_props.SetLineBreak(true);
    pool.SetLaidOutCount(6);
    EXPECT_EQ(CFindText::LaidOutText(pool), "Titel\nDer Hund bellt.\nNeue Zeile");
}

// --- Named anchors --------------------------------------------------------------------------

TEST(AnchorList, NamesAreFoundExactlyAndTheFirstOfTwinsWins) {
    CElementPool pool;
    Fill(pool, {"a ", "b ", "c ", "d "});
    POSITION n1 = pool.List()->FindIndex(1);
    POSITION n2 = pool.List()->FindIndex(2);
    POSITION n3 = pool.List()->FindIndex(3);
    CQorAnchorList anchors;
    EXPECT_TRUE(anchors.SetAnchor(n1, "top"));
    EXPECT_TRUE(anchors.SetAnchor(n2, "kapitel2"));
    EXPECT_TRUE(anchors.SetAnchor(n3, "top"));
    EXPECT_EQ(anchors.GetCount(), 3u);
    EXPECT_EQ(anchors.FindAnchor("top"), n1);
    EXPECT_EQ(anchors.FindAnchor("Top"), nullptr);
    EXPECT_EQ(anchors.FindAnchor("kapitel2"), n2);
    EXPECT_EQ(anchors.FindAnchor("kapitel"), nullptr);
    EXPECT_EQ(anchors.FindAnchor(""), nullptr);

    // NAME and ID on one tag: the node's entry is renamed, so only the later name is found.
    EXPECT_TRUE(anchors.SetAnchor(n2, "id2"));
    EXPECT_EQ(anchors.GetCount(), 3u);
    EXPECT_EQ(anchors.FindAnchor("kapitel2"), nullptr);
    EXPECT_EQ(anchors.FindAnchor("id2"), n2);

    // A null node names nothing.
    EXPECT_TRUE(anchors.SetAnchor(nullptr, "nichts"));
    EXPECT_EQ(anchors.FindAnchor("nichts"), nullptr);
    EXPECT_EQ(anchors.GetCount(), 3u);

    anchors.RemoveAll();
    EXPECT_EQ(anchors.GetCount(), 0u);
    EXPECT_EQ(anchors.FindAnchor("top"), nullptr);
    // Node n3 had an entry before RemoveAll. Naming it again must make a new one, so whatever
    // links nodes to their entries has to be emptied along with the list.
    EXPECT_TRUE(anchors.SetAnchor(n3, "neu"));
    EXPECT_EQ(anchors.FindAnchor("neu"), n3);
}

// No time is measured, but a rename that searched from the front would take about 20000 * 20000 /
// 2 = 200 million steps here and show as a slow run.
TEST(AnchorList, ManyAnchorsStayCheapToRename) {
    CElementPool pool;
    std::vector<std::string> texts(20000, "w ");
    Fill(pool, texts);
    CQorAnchorList anchors;
    int i = 0;
    for (POSITION n = pool.List()->GetHeadPosition(); n; n = n->next, ++i) {
        // The first call adds the node's entry and the second renames it, so 40000 calls leave
        // 20000 entries, and "n5" is gone because node 5 is now "id5".
        anchors.SetAnchor(n, "n" + std::to_string(i));
        anchors.SetAnchor(n, "id" + std::to_string(i));
    }
    EXPECT_EQ(anchors.GetCount(), 20000u);
    EXPECT_EQ(anchors.FindAnchor("id19999"), pool.List()->GetTailPosition());
    EXPECT_EQ(anchors.FindAnchor("n5"), nullptr);
}

// --- The timed refresh ----------------------------------------------------------------------

TEST(MetaRefresh, TheDeadlineIsDueOnlyOnceItHasPassed) {
    // The first argument is the deadline, the second the current time, and 0 stands for no
    // deadline however late it is. The comparison is strict: 5000 is not yet due at 5000, but is
    // at 5001.
    EXPECT_FALSE(CMetaRefresh::IsDue(0, 1'000'000));  // no deadline
    EXPECT_FALSE(CMetaRefresh::IsDue(5000, 4999));
    EXPECT_FALSE(CMetaRefresh::IsDue(5000, 5000));
    EXPECT_TRUE(CMetaRefresh::IsDue(5000, 5001));
    const long long a = CMetaRefresh::TickCount();
    const long long b = CMetaRefresh::TickCount();
    // A reading of 0 used as a deadline would mean none, so the clock must be above it. Two
    // readings may fall into the same tick, hence GE for the second.
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}

// The page's own address picks the rule: from http or ftp the target's scheme must be one of the
// three, compared without case, while a file page may also lead to another file. With allowed
// false the answer is no even for a local page, and an empty target is not followed.
TEST(MetaRefresh, ANetworkPageIsOnlyFollowedToHttpFtpAndGopher) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
        bool follow;
    } cases[] = {
        {"http://a.example/x.html", "http://a.example/y.html", true, true},
        {"http://a.example/x.html", "HTTP://b.example/", true, true},
        {"http://a.example/x.html", "ftp://f.example/pub/", true, true},
        {"http://a.example/x.html", "gopher://g.example/", true, true},
        {"http://a.example/x.html", "file:///etc/passwd", true, false},
        {"http://a.example/x.html", "mailto:someone@example.org", true, false},
        {"ftp://f.example/x.html", "news:comp.lang", true, false},
        {"http://a.example/x.html", "http://a.example/y.html", false, false},
        {"http://a.example/x.html", "", true, false},
        // A local page is the user's own.
        {"file:///home/u/a.htm", "file:///home/u/b.htm", true, true},
        {"file:///home/u/a.htm", "http://a.example/", true, true},
        {"file:///home/u/a.htm", "file:///home/u/b.htm", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(CMetaRefresh::MayFollow(c.from, c.to, c.allowed), c.follow);
    }
}

}  // namespace
