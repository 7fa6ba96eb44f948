// Fuzz target for the tokenizer: arbitrary bytes, handed over in arbitrary pieces, parsed into
// elements in every mode (HTML, preformatted, plain text, source, unknown tags shown), with the
// tag handlers filling link frames (boxes or underlining) and named anchors. The first bytes
// choose the mode and the cuts; the rest is the document. A piece is handed over only once the
// parser waits for more, so every cut really splits the text between two arrivals.
// fuzz_tokenizer.dict holds the tag and attribute names (-dict=fuzz/fuzz_tokenizer.dict).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/frame_flags.h"
#include "base/receive_buffer.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/anchor_list.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/layout_control.h"
#include "view/layout_element.h"
#include "view/link_frames.h"
#include "view/parser_host.h"
#include "view/style_tables.h"

class CHtmlParserTestAccess {
public:
    static bool Waiting(CHtmlParser& p) { return !p.m_evDataArrived.IsSet(); }
    static void Run(CHtmlParser& p, bool preformatted, bool numbering) {
        p.m_parsing = 1;
        p.m_readBuf.reset();
        p.m_readData = nullptr;
        p.m_readAvail = 0;
        p.m_readTotal = 0;
        p.m_waitFailed = false;
        p.RefreshSnapshot();
        p.BeginDocument();
        p.m_preformatted = preformatted;
        p.m_headingNumbering = numbering;
        p.ParseHtml();
        p.EndDocument();
        p.m_parsing = 0;
    }
};

namespace {

class NoLayout : public ILayoutControl {
public:
    void RequestStop() override {}
    bool WaitIdle(int) override { return true; }
    void RequestPass() override {}
};

class Host : public IParserHost {
public:
    CElementPool& ElementPool() override { return m_pool; }
    void RewindElements() override {
        m_pool.RewindElements();
        m_frames.Reset();
        m_anchors.RemoveAll();
    }
    CParaStyleTable& ParaStyles() override { return m_para; }
    CFontStyleTable& FontStyles() override { return m_font; }
    platform::TargetHandle ViewHandle() const override { return 0; }
    bool IsPrinting() const override { return false; }
    bool IsPlainText() const override { return m_plain; }
    bool IsSourceMode() const override { return m_source; }
    ILayoutControl* LayoutControl() override { return &m_layout; }
    CLinkFrames* LinkFramesToFill() override { return &m_frames; }
    CQorAnchorList* AnchorList() override { return &m_anchors; }
    ColorRef PlainLinkColour() const override { return 0x800000; }
    ColorRef VisitedLinkColour() const override { return 0x008000; }
    ColorRef CachedLinkColour() const override { return 0x000080; }
    LinkBoxStyle LinkMarking() const override { return m_boxes; }
    // Every other target counts as visited, every third as cached.
    bool IsVisitedTarget(const std::string& url) const override { return url.size() % 2 == 0; }
    bool IsCachedTarget(const std::string& url) const override { return url.size() % 3 == 0; }

    CElementPool m_pool;
    CLinkFrames m_frames;
    CQorAnchorList m_anchors;
    LinkBoxStyle m_boxes;
    CParaStyleTable m_para;
    CFontStyleTable m_font;
    NoLayout m_layout;
    bool m_plain = false;
    bool m_source = false;
};

struct World {
    FixedWidthFontService fonts;
    Host host;
    std::unique_ptr<CHtmlParser> parser;
    World() {
        parser = std::make_unique<CHtmlParser>(&host);
        parser->SetMeasure(&fonts);
    }
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    World& w = TheWorld();
    const std::uint8_t flags = data[0];
    const std::size_t cutCount = std::min<std::size_t>(data[1] & 7, size - 2);
    const std::uint8_t* cutBytes = data + 2;
    const std::uint8_t* doc = data + 2 + cutCount;
    const std::size_t docSize = size - 2 - cutCount;

    g_unknownTags = (flags & 1) != 0;
    w.host.m_plain = (flags & 2) != 0;
    w.host.m_source = (flags & 4) != 0;
    w.host.m_boxes.boxes = (flags & 32) != 0;
    w.host.m_boxes.sunken = (flags & 64) != 0;
    w.host.m_boxes.type = (flags & 128) != 0 ? 1 + (data[1] >> 7) : 0;

    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i)
        if (docSize > 0) cuts.push_back(cutBytes[i] * docSize / 256);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(docSize);

    // Exactly the document's size, so that a read past the published bytes is caught.
    auto buffer = std::make_shared<CReceiveBuffer>(docSize);
    if (docSize) std::memcpy(buffer->WritableTail(), doc, docSize);
    buffer->Publish(docSize);

    CHtmlParser& p = *w.parser;
    p.StoreData(buffer, cuts[0], long(docSize));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (std::size_t next = 1; next < cuts.size(); ++next) {
            while (!done.load() && !CHtmlParserTestAccess::Waiting(p)) std::this_thread::yield();
            if (done.load()) return;
            p.SetData(buffer, cuts[next], long(docSize));
        }
    });
    if (w.host.m_plain || w.host.m_source)
        p.Parse();
    else
        CHtmlParserTestAccess::Run(p, (flags & 8) != 0, (flags & 16) != 0);
    done = true;
    loader.join();

    // Every element is whole: no NUL in its text, no word beyond the buffer.
    int n = w.host.m_pool.UsedCount();
    for (POSITION pos = w.host.m_pool.List()->GetHeadPosition(); pos && n > 0;
         pos = pos->next, --n) {
        const CLayoutElement* e = CElementPool::ElementAt(pos);
        const std::string_view text = e->m_props.m_text.view();
        if (text.find('\0') != std::string_view::npos) std::abort();
        if (text.size() > CHtmlParser::kWordMax + 1) std::abort();
        // Only the outdents and gaps of list markers, which hold no text, go backwards.
        if ((e->m_width < 0 && !text.empty()) || e->m_height < 0) std::abort();
    }
    if (p.IsParsing()) std::abort();
    // Every frame that was opened was closed at or after its first element.
    for (int i = 0; i < w.host.m_frames.UsedCount(); ++i) {
        const CLinkArea a = w.host.m_frames.AreaAt(i);
        const CLayoutElement* first = CElementPool::ElementAt(a.m_start);
        const CLayoutElement* last = CElementPool::ElementAt(a.m_end);
        if (!first || (last && last->m_seq < first->m_seq)) std::abort();
    }
    return 0;
}
