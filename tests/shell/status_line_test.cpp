// The status-line protocol: texts, the one saved text and the progress.
#include "app/status_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/registered_messages.h"
#include "platform/message_bus.h"

namespace {

// Keeps the last text and counts the writes, so a test can tell a code that wrote nothing from one
// that wrote the same text again. Progress values are kept in order of arrival.
class FakeBar : public IStatusLineSink {
public:
    void SetPaneText(const std::string& text) override {
        m_text = text;
        ++m_writes;
    }
    std::string GetPaneText() const override { return m_text; }
    void SetProgress(int percent) override { m_progress.push_back(percent); }

    std::string m_text;
    int m_writes = 0;
    std::vector<int> m_progress;
};

// The parameter carries the bare pointer, so the characters must stay alive until Handle returns.
platform::LParam Text(const char* s) {
    return reinterpret_cast<platform::LParam>(s);
}

}  // namespace

TEST(StatusLine, SetAndClearText) {
    FakeBar bar;
    CStatusLine line(&bar);
    line.Handle(1, Text("Lade http://h/"));
    EXPECT_EQ(bar.m_text, "Lade http://h/");
    // A single blank asks for an empty pane. It still counts as a write, which brings m_writes to
    // 2.
    line.Handle(1, Text(" "));
    EXPECT_EQ(bar.m_text, "");
    line.Handle(1, 0);  // no text: nothing happens
    EXPECT_EQ(bar.m_writes, 2);
    // A real text goes with each code, so one wrongly treated as code 1 would raise m_writes above
    // 2.
    for (platform::WParam code : {0u, 2u, 3u, 4u, 8u, 99u}) line.Handle(code, Text("x"));
    EXPECT_EQ(bar.m_writes, 2);
    EXPECT_TRUE(bar.m_progress.empty());
}

TEST(StatusLine, TwoSavesKeepTheFirstAndRestoreClearsTheMark) {
    FakeBar bar;
    CStatusLine line(&bar);
    line.Handle(1, Text("Dokument: fertig"));
    line.Handle(5, 0);
    line.Handle(1, Text("http://h/link1"));
    line.Handle(5, 0);  // already saved: ignored
    line.Handle(1, Text("http://h/link2"));
    line.Handle(6, 0);
    EXPECT_EQ(bar.m_text, "Dokument: fertig");
    EXPECT_FALSE(line.HasSaved());
    // The mark is clear, so the next save stores again.
    line.Handle(1, Text("neu"));
    line.Handle(5, 0);
    line.Handle(1, Text("http://h/link3"));
    line.Handle(6, 0);
    EXPECT_EQ(bar.m_text, "neu");
}

TEST(StatusLine, RestoreWithoutSavePutsBackTheLastSavedText) {
    FakeBar bar;
    CStatusLine line(&bar);
    line.Handle(1, Text("etwas"));
    line.Handle(6, 0);  // never saved: the empty text
    EXPECT_EQ(bar.m_text, "");
    line.Handle(1, Text("A"));
    line.Handle(5, 0);
    // This restore ends the save but leaves "A" stored, so the next one brings back "A" and not
    // "B".
    line.Handle(6, 0);
    line.Handle(1, Text("B"));
    line.Handle(6, 0);  // the last saved text again
    EXPECT_EQ(bar.m_text, "A");
}

TEST(StatusLine, LongSavedTextIsCutTo255) {
    FakeBar bar;
    CStatusLine line(&bar);
    const std::string longText(400, 'x');
    line.Handle(1, Text(longText.c_str()));
    EXPECT_EQ(bar.m_text, longText);  // the pane itself takes it whole
    line.Handle(5, 0);
    line.Handle(1, Text("link"));
    line.Handle(6, 0);
    EXPECT_EQ(bar.m_text, std::string(255, 'x'));
}

TEST(StatusLine, ProgressIsKeptWithinRange) {
    FakeBar bar;
    CStatusLine line(&bar);
    // Five values in, five calls out: 250 becomes 100 and -5 becomes 0, and neither is dropped.
    for (platform::LParam v : {0, 42, 100, 250, -5}) line.Handle(7, v);
    EXPECT_EQ(bar.m_progress, (std::vector<int>{0, 42, 100, 100, 0}));
}

namespace {

// m_bar is declared before m_state, so it is built first and destroyed last, and the pointer
// m_state receives stays valid throughout.
class FrameTarget : public platform::MessageTarget {
public:
    platform::LResult OnMessage(const platform::Message& msg) override {
        if (msg.id == WM_QOR_DRAWSTATUSLINE) m_state.Handle(msg.wParam, msg.lParam);
        return 0;
    }
    FakeBar m_bar;
    CStatusLine m_state{&m_bar};
};

}  // namespace

TEST(StatusLine, PostedTextOutlivesItsSender) {
    auto& bus = platform::MessageBus::Instance();
    // The bus is shared by the whole process, so it is reset before and after the test.
    bus.ResetForTests();
    bus.BindUiThread({});
    RegisterQorMessages();
    FrameTarget frame;
    {
        std::string temporary = "http://h/weg";
        ASSERT_TRUE(PostStatusText(frame.Handle(), temporary));
        // The string is overwritten and then destroyed before the dispatch, so the expected text
        // can only come from a copy made while posting.
        temporary.assign(50, '#');
    }
    bus.DispatchPending();
    EXPECT_EQ(frame.m_bar.m_text, "http://h/weg");
    bus.ResetForTests();
}
