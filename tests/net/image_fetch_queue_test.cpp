// The image fetch queue: the order in which entries are taken, the program-wide limit of image
// loads, the tickets that reach the UI thread, the loaders it makes, and its lock under threads.
#include "net/image_fetch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "net/doc_loader.h"
#include "platform/paths.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/test_dir.h"

namespace {

// Every test has settings of its own (the loaders read the proxies), and leaves the
// program-wide limit as it found it, no load place held and no loader in the pool.
class FetchQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::MakeTestDir("qor-fetch");
        SetProfilePathForTests((m_dir / "qornet.INI").string());
        RegisterQorMessages();
        CImageFetchQueue::SetMaxLoads(CImageFetchQueue::kDefaultMaxLoads);
    }
    void TearDown() override {
        CImageFetchQueue::SetMaxLoads(CImageFetchQueue::kDefaultMaxLoads);
        SweepLoaderPool(-1);
        EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

// A script: "+URL:id" adds, "p" is PopNext, "t" PopNextForLoad, "T" PopNextForLoad ignoring the
// limit. Each pop writes the URL taken ("-" for none) into the result, blank-separated.
std::string RunScript(CImageFetchQueue& q, const std::string& script) {
    std::istringstream in(script);
    std::string op;
    std::string out;
    auto note = [&out](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
    while (in >> op) {
        if (op[0] == '+') {
            const std::size_t colon = op.rfind(':');
            q.Add(op.substr(1, colon - 1), std::stoi(op.substr(colon + 1)));
        } else if (op == "p") {
            CImageFetchEntry* e = q.PopNext();
            note(e ? e->GetUrl() : "-");
        } else {
            CImageFetchTicket ticket;
            if (!q.PopNextForLoad(&ticket, op == "T")) {
                note("-");
                continue;
            }
            EXPECT_EQ(ticket.generation, q.GetGeneration());
            // The ticket names the entry by its first id; the URL comes from the queue.
            std::string url = "?";
            for (const char* u : {"A", "B", "C", "D", "E", "bg"})
                if (!q.FindIds(u).empty() && q.FindIds(u).front() == ticket.requestId) url = u;
            note(url);
        }
    }
    return out;
}

struct ScriptCase {
    const char* name;
    int maxLoads;
    const char* script;
    const char* taken;
    int pending;  // afterwards
};

TEST_F(FetchQueueTest, ScriptsTakeEntriesNewestFirstWithinTheLimit) {
    const ScriptCase cases[] = {
        {"nothing pending right after construction", 4, "p t T", "- - -", 0},
        {"three adds are taken newest first", 4, "+A:100 +B:101 +C:102 p p p p", "C B A -", 0},
        {"an add after a pop is taken before older entries", 4, "+A:100 +B:101 p +C:102 p p",
         "B C A", 0},
        {"a URL asked for again makes no second entry", 4, "+A:100 +A:101 +A:102 p p", "A -", 0},
        {"a taken URL asked for again starts nothing", 4, "+A:100 p +A:103 p", "A -", 0},
        {"an empty URL joins the sentinel and is never taken", 4, "+:100 +:101 p t T", "- - -", 0},
        {"URLs differ by case", 4, "+A:100 +a:101 p p", "a A", 0},
        {"the limit holds further loads back", 2, "+A:100 +B:101 +C:102 t t t", "C B -", 1},
        {"PopNext and ignoring the limit take anyway", 1, "+A:100 +B:101 +C:102 t p T", "C B A", 0},
        {"the background is taken whatever the limit", 1, "+A:100 +B:101 t t +bg:1 t", "B - bg", 1},
        {"the background holds no load place", 1, "+A:100 +bg:1 t t", "bg A", 0},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImageFetchQueue::SetMaxLoads(c.maxLoads);
        CImageFetchQueue q;
        EXPECT_EQ(RunScript(q, c.script), c.taken);
        EXPECT_EQ(q.GetPendingCount(), c.pending);
        EXPECT_LE(CImageFetchQueue::GetActiveLoads(), c.maxLoads);
        q.Retire();
        EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
    }
}

TEST_F(FetchQueueTest, IdsCollectOnTheFirstEntryOfTheirUrl) {
    CImageFetchQueue q;
    q.Add("A", 100);
    q.Add("B", 101);
    q.Add("A", 102);
    CImageFetchEntry* b = q.PopNext();
    ASSERT_NE(b, nullptr);
    q.Add("B", 103);
    q.Add("", 104);
    q.Add("A", 105);
    EXPECT_EQ(q.FindIds("A"), (std::vector<int>{100, 102, 105}));
    EXPECT_EQ(b->GetIds(), (std::vector<int>{101, 103}));
    EXPECT_EQ(b->GetFirstId(), 101);
    EXPECT_EQ(q.FindIds(""), (std::vector<int>{104}));
    EXPECT_TRUE(q.FindIds("C").empty());
    // Entries get their loaders only when a load starts.
    EXPECT_EQ(b->GetLoader(), nullptr);
    EXPECT_EQ(b->GetState(), CImageFetchEntry::State::kTaken);
}

TEST_F(FetchQueueTest, LimitIsSharedByAllQueuesAndFreedWhenAQueueRetires) {
    CImageFetchQueue::SetMaxLoads(3);
    auto first = std::make_unique<CImageFetchQueue>();
    CImageFetchQueue second;
    EXPECT_NE(first->GetGeneration(), second.GetGeneration());
    for (const char* u : {"A", "B"}) first->Add(u, 100);
    for (const char* u : {"C", "D"}) second.Add(u, 200);
    CImageFetchTicket t;
    EXPECT_TRUE(first->PopNextForLoad(&t));
    EXPECT_TRUE(first->PopNextForLoad(&t));
    EXPECT_TRUE(second.PopNextForLoad(&t));
    EXPECT_FALSE(second.PopNextForLoad(&t));
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 3);
    EXPECT_EQ(first->GetActiveCount(), 2);
    first.reset();  // a navigation drops the queue
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 1);
    EXPECT_TRUE(second.PopNextForLoad(&t));
    second.Retire();
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
}

TEST_F(FetchQueueTest, MaxLoadsStaysWithinItsRange) {
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {100, 100}, {101, 100}};
    for (auto [given, kept] : cases) {
        CImageFetchQueue::SetMaxLoads(given);
        EXPECT_EQ(CImageFetchQueue::GetMaxLoads(), kept) << given;
    }
}

// --- Starting loads ---------------------------------------------------------------------------

// A listener that never accepts: connections wait in its backlog, so a started loader stays busy
// until it is closed.
class SilentListener {
public:
    SilentListener() { m_fd = testsupport::ListenOnLoopback(m_port, {64, 0, false}); }
    ~SilentListener() {
        if (m_fd >= 0) ::close(m_fd);
    }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(FetchQueueTest, StartsMakeLoadersOnlyForTakenEntriesOfTheirOwnGeneration) {
    CImageFetchQueue::SetMaxLoads(2);
    SilentListener peer;
    loadertest::FakeView view;
    CImageFetchQueue q;
    for (const char* u : {"a.gif", "b.gif", "c.gif"}) q.Add(peer.Url(u), 100 + u[0]);
    const int poolBefore = GetLoaderPoolCount();

    CImageFetchTicket t1, t2, t3;
    ASSERT_TRUE(q.PopNextForLoad(&t1));
    ASSERT_TRUE(q.PopNextForLoad(&t2));
    EXPECT_FALSE(q.PopNextForLoad(&t3));
    EXPECT_EQ(t1.requestId, 100 + 'c');
    EXPECT_EQ(t2.requestId, 100 + 'b');

    // A ticket of another queue, or for an entry not taken, starts nothing.
    EXPECT_EQ(q.StartLoadForView({q.GetGeneration() + 1, t1.requestId}, &view), 0);
    EXPECT_EQ(q.StartLoadForView({q.GetGeneration(), 100 + 'a'}, &view), 0);
    EXPECT_EQ(GetLoaderPoolCount(), poolBefore);

    EXPECT_EQ(q.StartLoadForView(t1, &view), 1);
    EXPECT_EQ(q.StartLoadForView(t1, &view), 0) << "a ticket starts its entry once";
    EXPECT_EQ(q.StartLoadForView(t2, &view), 1);
    EXPECT_EQ(GetLoaderPoolCount(), poolBefore + 2);
    EXPECT_EQ(q.StartNextLoad(&view), 0) << "both load places are held";

    CQorDocLoader* loaderC = nullptr;
    for (int i = 0; i < GetLoaderPoolCount(); ++i) {
        CQorDocLoader* l = GetLoaderPoolEntry(i)->loader;
        if (l->GetRequestId() == t1.requestId) loaderC = l;
    }
    ASSERT_NE(loaderC, nullptr);
    EXPECT_TRUE(loaderC->IsBusy());
    EXPECT_EQ(loaderC->GetView(), &view);
    EXPECT_EQ(loaderC->GetUrl(), peer.Url("c.gif"));

    // The load ends: its place is free again for the next entry.
    loaderC->Close();
    EXPECT_EQ(q.StartNextLoad(nullptr), 1);
    EXPECT_EQ(q.GetPendingCount(), 0);
    EXPECT_EQ(q.GetActiveCount(), 2);
    EXPECT_EQ(GetLoaderPoolCount(), poolBefore + 3);
}

TEST_F(FetchQueueTest, DroppedQueueLeavesItsLoadersIdleForTheSweep) {
    SilentListener peer;
    loadertest::FakeView view;
    const int poolBefore = GetLoaderPoolCount();
    auto q = std::make_unique<CImageFetchQueue>();
    q->Add(peer.Url("a.gif"), 100);
    q->Add(peer.Url("b.gif"), 101);
    ASSERT_EQ(q->StartNextLoad(&view), 1);
    ASSERT_EQ(q->StartNextLoad(&view), 1);
    ASSERT_EQ(GetLoaderPoolCount(), poolBefore + 2);
    for (int i = poolBefore; i < GetLoaderPoolCount(); ++i)
        EXPECT_EQ(GetLoaderPoolEntry(i)->busy, 1);

    q.reset();
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
    ASSERT_EQ(GetLoaderPoolCount(), poolBefore + 2);
    for (int i = poolBefore; i < GetLoaderPoolCount(); ++i) {
        EXPECT_EQ(GetLoaderPoolEntry(i)->busy, 0);
        EXPECT_TRUE(GetLoaderPoolEntry(i)->loader->IsBusy()) << "the sweep ends the load";
    }
    SweepLoaderPool(std::time(nullptr) + 2);
    EXPECT_EQ(GetLoaderPoolCount(), poolBefore);
}

// A view as the bus reaches it: WM_QOR_GETIMG starts the ticket's entry of its queue.
class TicketView : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id != WM_QOR_GETIMG) return 0;
        const CImageFetchTicket t = CImageFetchQueue::TicketFromMessage(msg.wParam, msg.lParam);
        m_tickets.push_back(t);
        if (m_queue) m_started += m_queue->StartLoadForView(t, &m_view);
        return 0;
    }
    CImageFetchQueue* m_queue = nullptr;
    loadertest::FakeView m_view;
    std::vector<CImageFetchTicket> m_tickets;
    int m_started = 0;
};

TEST_F(FetchQueueTest, TicketPostedByAWorkerStartsItsEntryOnTheUiThread) {
    // Files are read and delivered inside the start, so each load ends at once and frees its
    // place for the next.
    for (const char* name : {"a.gif", "b.gif", "c.gif"}) std::ofstream(m_dir / name) << name;
    loadertest::FakeFrame frame;
    Services().frame = &frame;
    CImageFetchQueue::SetMaxLoads(1);
    {
        CImageFetchQueue q;
        TicketView view;
        view.m_queue = &q;
        auto url = [this](const char* name) {
            return platform::PathToFileUrl((m_dir / name).string());
        };
        // The parser's side: add, take within the limit, post.
        std::thread parser([&] {
            q.Add(url("a.gif"), 100);
            CImageFetchTicket t;
            if (q.PopNextForLoad(&t)) CImageFetchQueue::PostGetImg(view.Handle(), t);
            q.Add(url("b.gif"), 101);
            if (q.PopNextForLoad(&t)) CImageFetchQueue::PostGetImg(view.Handle(), t);
            q.Add(url("c.gif"), 102);
        });
        parser.join();
        platform::MessageBus::Instance().DispatchPending();
        ASSERT_EQ(view.m_tickets.size(), 1u) << "the second take found the place held";
        EXPECT_EQ(view.m_tickets[0].generation, q.GetGeneration());
        EXPECT_EQ(view.m_tickets[0].requestId, 100);
        EXPECT_EQ(view.m_started, 1);
        EXPECT_EQ(q.GetActiveCount(), 0);
        // The frame's turn: the newest pending entry first.
        EXPECT_EQ(q.StartNextLoad(nullptr), 1);
        EXPECT_EQ(q.StartNextLoad(nullptr), 1);
        EXPECT_EQ(q.StartNextLoad(nullptr), 0);
        ASSERT_EQ(frame.m_deliveries.size(), 3u);
        EXPECT_EQ(frame.m_deliveries[0].id, 100);
        EXPECT_EQ(frame.m_deliveries[0].data, "a.gif");
        EXPECT_EQ(frame.m_deliveries[0].view, &view.m_view);
        EXPECT_EQ(frame.m_deliveries[1].id, 102);
        EXPECT_EQ(frame.m_deliveries[1].view, nullptr);
        EXPECT_EQ(frame.m_deliveries[2].id, 101);
    }
    Services().frame = nullptr;
}

// The parser may still hold a queue that its view has dropped: it goes on recording and taking,
// but nothing of it is loaded any more and it holds no load place.
TEST_F(FetchQueueTest, RetiredQueueRecordsButStartsNothing) {
    SilentListener peer;
    loadertest::FakeView view;
    CImageFetchQueue q;
    q.Add(peer.Url("a.gif"), 100);
    CImageFetchTicket early;
    ASSERT_TRUE(q.PopNextForLoad(&early));
    q.Retire();
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
    q.Add(peer.Url("b.gif"), 101);
    q.Add(peer.Url("a.gif"), 102);
    EXPECT_EQ(q.FindIds(peer.Url("a.gif")), (std::vector<int>{100, 102}));
    CImageFetchTicket late;
    EXPECT_TRUE(q.PopNextForLoad(&late));
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
    const int poolBefore = GetLoaderPoolCount();
    EXPECT_EQ(q.StartLoadForView(early, &view), 0);
    EXPECT_EQ(q.StartLoadForView(late, &view), 0);
    q.Add(peer.Url("c.gif"), 103);
    EXPECT_EQ(q.StartNextLoad(&view), 0);
    EXPECT_EQ(GetLoaderPoolCount(), poolBefore);
}

// --- Threads ------------------------------------------------------------------------------------

// Parser threads add overlapping URLs and take entries while another queue of the program comes
// and goes: no URL gets two entries, no entry is taken twice, every request is recorded, and the
// load places never exceed the limit and all come back.
TEST_F(FetchQueueTest, AddAndTakeFromManyThreads) {
    constexpr int kMax = 5;
    constexpr int kAdders = 4;
    constexpr int kAddsPerThread = 3000;
    constexpr int kUrls = 700;
    CImageFetchQueue::SetMaxLoads(kMax);
    CImageFetchQueue q;
    std::atomic<bool> overLimit{false};
    std::atomic<bool> stop{false};
    std::mutex takenLock;
    std::vector<int> takenIds;  // the first id of every entry taken
    auto noteTaken = [&](int id) {
        std::lock_guard<std::mutex> hold(takenLock);
        takenIds.push_back(id);
    };
    auto checkLimit = [&] {
        if (CImageFetchQueue::GetActiveLoads() > kMax) overLimit = true;
    };

    std::vector<std::thread> adders;
    for (int t = 0; t < kAdders; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < kAddsPerThread; ++i) {
                q.Add("http://h/" + std::to_string((i * 3 + t * 13) % kUrls) + ".gif",
                      100 + t * kAddsPerThread + i);
                CImageFetchTicket ticket;
                if (i % 3 == 0 && q.PopNextForLoad(&ticket)) noteTaken(ticket.requestId);
                checkLimit();
            }
        });
    }
    std::thread other([&] {
        while (!stop) {
            CImageFetchQueue queue;
            for (int i = 0; i < 20; ++i) queue.Add(std::to_string(i), 100 + i);
            CImageFetchTicket ticket;
            while (queue.PopNextForLoad(&ticket)) checkLimit();
        }
    });
    for (std::thread& t : adders) t.join();
    while (CImageFetchEntry* e = q.PopNext()) noteTaken(e->GetFirstId());
    stop = true;
    other.join();

    EXPECT_FALSE(overLimit);
    EXPECT_EQ(q.GetPendingCount(), 0);
    int ids = 0;
    for (int u = 0; u < kUrls; ++u)
        ids += static_cast<int>(q.FindIds("http://h/" + std::to_string(u) + ".gif").size());
    EXPECT_EQ(ids, kAdders * kAddsPerThread);
    EXPECT_EQ(takenIds.size(), static_cast<std::size_t>(kUrls));
    EXPECT_EQ(std::set<int>(takenIds.begin(), takenIds.end()).size(), takenIds.size())
        << "an entry was taken twice";
    EXPECT_LE(q.GetActiveCount(), kMax);
    q.Retire();
    EXPECT_EQ(CImageFetchQueue::GetActiveLoads(), 0);
}

}  // namespace
