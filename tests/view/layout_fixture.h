// The fixture of the view's layout and paint tests: a view core over the fixed-width font fake,
// and its pool filled with elements as the parser fills them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/receive_buffer.h"
#include "base/registered_messages.h"
#include "base/settings.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/font_service.h"
#include "view/html_view_core.h"
#include "view/rule_info.h"
#include "view/tab_record.h"

namespace view_test {

using namespace std::chrono_literals;

template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Requests a pass and waits until it has run to its end.
inline bool RunPass(CHtmlViewCore& core) {
    const int before = core.PassesFinished();
    core.RequestLayout();
    return WaitUntil([&] { return core.PassesFinished() > before && core.IdleEvent().IsSet(); });
}

// The laid-out elements a full walk finds for a band of the document, as the painting index
// must: every element whose bottom reaches lo and whose top lies above hi.
inline std::vector<POSITION> BandByWalk(const CElementPool& pool, int lo, int hi) {
    std::vector<POSITION> out;
    int n = 0;
    for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.LaidOutCount();
         p = p->next, ++n) {
        const QorRect& r = CElementPool::ElementAt(p)->m_rect;
        if (r.bottom >= lo && r.top < hi) out.push_back(p);
    }
    return out;
}

// The same through the painting index (which may offer more, and must offer these).
inline std::vector<POSITION> BandByIndex(const CElementPool& pool, int lo, int hi) {
    std::vector<POSITION> out;
    pool.Index().ForEachInBand(pool.List(), lo, hi, pool.LaidOutCount(), nullptr, [&](POSITION p) {
        const QorRect& r = CElementPool::ElementAt(p)->m_rect;
        if (r.bottom >= lo && r.top < hi) out.push_back(p);
    });
    return out;
}

// The rectangles of the elements in use, read under the geometry lock.
inline std::vector<QorRect> Rects(CHtmlViewCore& core) {
    std::vector<QorRect> out;
    CElementPool& pool = core.ElementPool();
    std::lock_guard<std::mutex> lock(core.GeometryMutex());
    int n = 0;
    for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount(); p = p->next, ++n)
        out.push_back(CElementPool::ElementAt(p)->m_rect);
    return out;
}

// A receive buffer holding the text, of which the first publish bytes have arrived.
inline ReceiveBufferPtr Buffer(const std::string& text, std::size_t publish) {
    auto b = std::make_shared<CReceiveBuffer>(text.size());
    std::memcpy(b->WritableTail(), text.data(), publish);
    b->Publish(publish);
    return b;
}

// Parses the text with the core's own parser to its end and runs a pass. storage keeps the text,
// which the parser reads from. Empty when both ended, else what did not.
inline std::string ParseAndLayOut(CHtmlViewCore& core, std::string& storage,
                                  const std::string& text) {
    CHtmlParser* parser = HtmlParserOf(core);
    if (!parser) return "the core has no parser";
    const int parses = parser->ParseCount();
    storage = text;
    parser->StoreData(Buffer(storage, storage.size()), storage.size(), long(storage.size()));
    parser->Restart();
    if (!WaitUntil([&] { return parser->ParseCount() > parses && parser->IdleEvent().IsSet(); }))
        return "the parse of " + text + " did not end";
    if (!RunPass(core)) return "no pass ended after the parse";
    return {};
}

// One element as the parser leaves it. Text is measured in a font of the given cell height with
// the fixed-width fake (height 10: 5 pixels a character, ascent 8, descent 2).
struct Item {
    std::string text;
    std::uint32_t flags = 0;
    int align = kAlignLeft;
    int font = 10;
    int para = 0;    // index into the case's paragraph formats
    int width = -1;  // instead of the text's width
    int height = -1;
    int descent = -1;
    // A rule: size, width, percent; a TAB record; a control window; a clear request.
    int ruleSize = 0, ruleWidth = 0;
    bool rulePercent = false;
    bool ruleNoShade = false;
    CFontStyle* style = nullptr;  // not owned
    int tabTarget = -1;           // index of the element whose right edge the stop reaches
    ControlHandle control = 0;
    int controlBelow = 0;
    int clearKind = 0, clearAmount = 0;
};

inline Item Text(const std::string& t, std::uint32_t flags = 0, int align = kAlignLeft) {
    Item i;
    i.text = t;
    i.flags = flags;
    i.align = align;
    return i;
}

// An empty element that carries only marks (the parser's paragraph ends and breaks).
inline Item Mark(std::uint32_t flags, int para = 0) {
    Item i;
    i.flags = flags;
    i.width = 0;
    i.height = 0;
    i.descent = 0;
    i.para = para;
    return i;
}

inline Item Rule(int size, int width, bool percent, int align = kAlignCenter) {
    Item i = Mark(kElemRule | kElemParagraphEnd);
    i.ruleSize = size;
    i.ruleWidth = width;
    i.rulePercent = percent;
    i.align = align;
    return i;
}

inline Item Tab(int align, int target = -1) {
    Item i = Mark(kElemTab);
    i.align = align;
    i.tabTarget = target;
    return i;
}

class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MessageBus::Instance().ResetForTests();
        RegisterQorMessages();
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_layout_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        SetProfilePathForTests((m_dir / "qornet.INI").string());
    }
    void TearDown() override {
        platform::MessageBus::Instance().ResetForTests();
        std::filesystem::remove_all(m_dir);
    }

    std::unique_ptr<CHtmlViewCore> MakeCore(int width) {
        auto core = std::make_unique<CHtmlViewCore>(&m_fonts, MakeHtmlParser);
        core->ReadSettings();
        core->SetLayoutSize(width, 400);
        return core;
    }

    // Fills the pool with both workers held; paras[0] is the default format.
    void Fill(CHtmlViewCore& core, const std::vector<Item>& items, std::vector<CParaStyle>* paras) {
        core.PauseWorkers();
        core.RewindElements();
        CElementPool& pool = core.ElementPool();
        std::vector<CLayoutElement*> made;
        for (const Item& it : items) {
            CLayoutElement* e = pool.NewElement(true);
            made.push_back(e);
            FontDesc font;
            font.height = it.font;
            const FontMetrics m = FixedWidthFontService::Measure(font);
            e->m_props.m_text = it.text;
            e->m_width = it.width >= 0 ? it.width : TextWidth(m, it.text);
            e->m_height = it.height >= 0 ? it.height : m.height;
            e->m_descent = it.descent >= 0 ? it.descent : m.descent;
            e->m_props.m_flags = it.flags;
            e->m_props.m_align = it.align;
            e->m_props.m_clear.m_kind = it.clearKind;
            e->m_props.m_clear.m_amount = it.clearAmount;
            if (paras && !paras->empty()) {
                CParaStyle* para = &(*paras)[static_cast<std::size_t>(it.para)];
                e->m_props.SetParaStyle(para);
                e->m_leftMargin = para->m_leftIndent;
                e->m_rightMargin = para->m_rightIndent;
            }
            if (it.flags & kElemRule) {
                auto* rule = new CRuleInfo;
                rule->m_size = it.ruleSize;
                rule->m_width = it.ruleWidth;
                rule->m_percent = it.rulePercent;
                rule->m_noShade = it.ruleNoShade;
                e->m_props.SetObject(rule);
            }
            if (it.tabTarget >= 0) {
                auto* tab = new CTabRecord;
                tab->m_target = made[static_cast<std::size_t>(it.tabTarget)];
                e->m_props.SetObject(tab);
            }
            e->m_props.SetFontStyle(it.style);
            e->m_props.SetControlWindow(it.control);
            if (it.control) e->m_props.SetId(it.controlBelow);
        }
        core.ResumeWorkers();
    }

    // Forgets the case's formats and owned records before the next case.
    void Clear(CHtmlViewCore& core) {
        core.PauseWorkers();
        {
            std::lock_guard<std::mutex> lock(core.GeometryMutex());
            for (POSITION p = core.ElementPool().List()->GetHeadPosition(); p; p = p->next) {
                CLayoutElement* e = CElementPool::ElementAt(p);
                e->m_props.SetControlWindow(0);
                e->Reset();
            }
        }
        core.ResumeWorkers();
        core.RewindElementsSafely();
    }

    // Gives the core's parser the whole text (kept in the fixture meanwhile) and waits until
    // the parse has ended; false when it did not end in time.
    bool ParseToEnd(CHtmlViewCore& core, const std::string& text) {
        CHtmlParser* parser = HtmlParserOf(core);
        if (!parser) return false;
        const int parses = parser->ParseCount();
        m_text = text;
        parser->StoreData(Buffer(m_text, m_text.size()), m_text.size(), long(m_text.size()));
        parser->Restart();
        return WaitUntil(
            [&] { return parser->ParseCount() > parses && parser->IdleEvent().IsSet(); });
    }

    static bool RunPass(CHtmlViewCore& core) { return view_test::RunPass(core); }
    static std::vector<QorRect> Rects(CHtmlViewCore& core) { return view_test::Rects(core); }
    static ReceiveBufferPtr Buffer(const std::string& text, std::size_t publish) {
        return view_test::Buffer(text, publish);
    }

    std::filesystem::path m_dir;
    FixedWidthFontService m_fonts;
    std::string m_text;  // the text the parser reads
};

}  // namespace view_test
