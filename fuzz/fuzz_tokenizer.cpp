// Fuzz target for the tokenizer and the layout: arbitrary bytes, handed over in arbitrary pieces,
// parsed into a view core's elements in every mode (HTML, preformatted, plain text, source,
// unknown tags shown), with the tag handlers filling link frames (boxes or underlining), named
// anchors and tables, and then laid out at a width the input chooses. The first bytes choose the
// mode, the width and the cuts; the rest is the document. A piece is handed over only once the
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
#include "view/html_table.h"
#include "view/html_view_core.h"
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

// The view core is the parser's host as in the program; its layout thread is held for good, and
// each input is laid out on this thread after its parse. The link marking and the history's
// answers come from the input.
class FuzzCore : public CHtmlViewCore {
public:
    explicit FuzzCore(IFontService* fonts)
        : CHtmlViewCore(fonts, MakeHtmlParser,
                        CViewStyleTables{std::make_shared<CParaStyleTable>(),
                                         std::make_shared<CFontStyleTable>()}) {}
    LinkBoxStyle LinkMarking() const override { return m_boxes; }
    // Every other target counts as visited, every third as cached.
    bool IsVisitedTarget(const std::string& url) const override { return url.size() % 2 == 0; }
    bool IsCachedTarget(const std::string& url) const override { return url.size() % 3 == 0; }

    LinkBoxStyle m_boxes;
};

struct World {
    FixedWidthFontService fonts;
    std::unique_ptr<FuzzCore> core;
    World() {
        core = std::make_unique<FuzzCore>(&fonts);
        core->SuspendLayoutThread();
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

    FuzzCore& core = *w.core;
    g_unknownTags = (flags & 1) != 0;
    const bool plain = (flags & 2) != 0;
    const bool source = (flags & 4) != 0;
    core.SetPlainText(plain);
    core.SetSourceMode(source);
    core.m_boxes.boxes = (flags & 32) != 0;
    core.m_boxes.sunken = (flags & 64) != 0;
    core.m_boxes.type = (flags & 128) != 0 ? 1 + (data[1] >> 7) : 0;
    // From a narrow column (cells squeezed below their words) to a wide window.
    core.SetLayoutSize(20 + ((data[1] >> 3) & 15) * 60, 400);

    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i)
        if (docSize > 0) cuts.push_back(cutBytes[i] * docSize / 256);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(docSize);

    // Exactly the document's size, so that a read past the published bytes is caught.
    auto buffer = std::make_shared<CReceiveBuffer>(docSize);
    if (docSize) std::memcpy(buffer->WritableTail(), doc, docSize);
    buffer->Publish(docSize);

    CHtmlParser& p = *HtmlParserOf(core);
    p.StoreData(buffer, cuts[0], long(docSize));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (std::size_t next = 1; next < cuts.size(); ++next) {
            while (!done.load() && !CHtmlParserTestAccess::Waiting(p)) std::this_thread::yield();
            if (done.load()) return;
            p.SetData(buffer, cuts[next], long(docSize));
        }
    });
    if (plain || source)
        p.Parse();
    else
        CHtmlParserTestAccess::Run(p, (flags & 8) != 0, (flags & 16) != 0);
    done = true;
    loader.join();

    // Every element is whole: no NUL in its text, no word beyond the buffer.
    int n = core.ElementPool().UsedCount();
    for (POSITION pos = core.ElementPool().List()->GetHeadPosition(); pos && n > 0;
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
    for (int i = 0; i < core.LinkFrames().UsedCount(); ++i) {
        const CLinkArea a = core.LinkFrames().AreaAt(i);
        const CLayoutElement* first = CElementPool::ElementAt(a.m_start);
        const CLayoutElement* last = CElementPool::ElementAt(a.m_end);
        if (!first || (last && last->m_seq < first->m_seq)) std::abort();
    }
    // Every table's cells begin before they end, within the document's elements.
    CTableList& tables = core.Tables();
    for (int i = 0; i < tables.GetCount(); ++i) {
        CHtmlTable* t = tables.GetAt(i);
        std::unique_lock<std::mutex> lock = t->Lock();
        for (int r = 0; r < t->m_rows; ++r)
            for (int c = 0; c < t->m_columns; ++c) {
                const CTableCell* cell = t->GetCell(r, c);
                if (!cell || !cell->m_firstNode) continue;
                const CLayoutElement* first = CElementPool::ElementAt(cell->m_firstNode);
                const CLayoutElement* end = CElementPool::ElementAt(cell->m_endNode);
                if (!end || end->m_seq < first->m_seq) std::abort();
            }
        if (!t->m_endNode) std::abort();
    }

    // The layout of what was parsed ends, whatever the tables ask for: on the screen, and cut
    // into pages shorter than many a cell.
    core.RelayoutNow();
    core.SetPrintLayout(true, 150, 96, 192);
    core.RelayoutNow();
    core.SetPrintLayout(false, 0, 96, 96);
    return 0;
}
