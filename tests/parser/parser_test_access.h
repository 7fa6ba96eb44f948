// The tests' access to the parser's inside: the waits and the search driven as a parse would, and
// parses run on the test's own thread with a feed that hands the text over in pieces whenever
// the parser begins to wait for more.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/receive_buffer.h"
#include "base/url.h"
#include "net/image_fetch_queue.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/anchor_list.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/html_table.h"
#include "view/img_list.h"
#include "view/layout_control.h"
#include "view/layout_element.h"
#include "view/link_frames.h"
#include "view/mul_div.h"
#include "view/parser_host.h"
#include "view/rule_info.h"
#include "view/style_tables.h"

class CHtmlParserTestAccess {
public:
    // Claims the parsing flag as the start of a parse does (the thread then stays idle).
    static void BeginRead(CHtmlParser& p, std::size_t position = 0) {
        ASSERT_EQ(p.m_parsing.exchange(1), 0);
        p.m_readBuf.reset();
        p.m_readAvail = 0;
        p.m_readTotal = 0;
        p.m_evStop.Reset();
        p.RefreshSnapshot();
        p.m_position = position;
    }
    static void EndRead(CHtmlParser& p) { p.m_parsing = 0; }
    static bool IsParsing(const CHtmlParser& p) { return p.m_parsing.load() != 0; }
    // Only the stop request, without data-arrived: the wait must notice it between its steps.
    static void SetStopOnly(CHtmlParser& p) { p.m_evStop.Set(); }
    static void SetStopAndWake(CHtmlParser& p) {
        p.m_evStop.Set();
        p.m_evDataArrived.Set();
    }
    static bool WaitParked(CHtmlParser& p, int ms) { return p.m_gate.WaitParked(ms); }

    // A whole HTML parse on this thread, with `setup` run after the start of the document (to
    // put the parser into a state that only later tag handlers set, such as PRE).
    static void ParseWith(CHtmlParser& p, const std::function<void(CHtmlParser&)>& setup) {
        ASSERT_EQ(p.m_parsing.exchange(1), 0);
        ++p.m_parseCount;
        p.m_readBuf.reset();
        p.m_readData = nullptr;
        p.m_readAvail = 0;
        p.m_readTotal = 0;
        p.m_waitFailed = false;
        p.RefreshSnapshot();
        p.BeginDocument();
        if (setup) setup(p);
        p.ParseHtml();
        p.EndDocument();
        p.m_parsing = 0;
    }
    static void SetPreformatted(CHtmlParser& p, bool on) { p.m_preformatted = on; }
    static void SetHeadingNumbering(CHtmlParser& p, bool on) { p.m_headingNumbering = on; }
    static void SetNoBreak(CHtmlParser& p, std::uint16_t n) { p.m_noBreak = n; }
    static int Alignment(const CHtmlParser& p) { return p.m_alignment; }
    static void SetCurrentPara(CHtmlParser& p, CParaStyle* style) { p.m_curPara = style; }
    static void SetWord(CHtmlParser& p, const std::string& word) {
        for (char c : word) p.AppendChar(c);
    }
    static CLayoutElement* CellBreak(CHtmlParser& p) { return p.CellBreak(); }

    static int TagIndex(const CHtmlParser& p) { return p.m_tagIndex; }
    static int FormatDepth(const CHtmlParser& p) { return p.m_formatStack->Depth(); }
    static int ElementDepth(const CHtmlParser& p) { return p.m_elementStack->Depth(); }
    using Handler = CHtmlParser::TagHandler;
    static Handler IgnoreEndTag() { return &CHtmlParser::IgnoreEndTag; }
    static Handler SkipTag() { return &CHtmlParser::SkipTag; }
    static Handler OnBlockEnd() { return &CHtmlParser::OnBlockEnd; }
    static Handler OnTagH(int level) {
        const Handler h[] = {&CHtmlParser::OnTagH1, &CHtmlParser::OnTagH2, &CHtmlParser::OnTagH3,
                             &CHtmlParser::OnTagH4, &CHtmlParser::OnTagH5, &CHtmlParser::OnTagH6};
        return h[level];
    }

    // The tag table and the attribute readers over a tag text of the test's choosing.
    static const CHtmlParser::TagEntry* Table() { return CHtmlParser::TagTable(); }
    static void SetTagText(CHtmlParser& p, const std::string& text) {
        const std::size_t n = std::min(text.size(), CHtmlParser::kTagMax);
        std::memcpy(p.m_tagBuf, text.data(), n);
        p.m_tagBuf[n] = '\0';
        p.m_tagLen = n;
        p.m_attrCursor = p.m_tagBuf;
    }
    static bool MatchAttrName(CHtmlParser& p, const std::string& name) {
        return p.MatchAttrName(name.c_str(), name.size());
    }
    static std::string GetAttrValue(CHtmlParser& p) { return p.GetAttrValue(); }
    static void SkipAttribute(CHtmlParser& p) { p.SkipAttribute(); }
    static bool HasMoreAttributes(const CHtmlParser& p) { return p.HasMoreAttributes(); }
};

namespace parser_test {

class FakeLayout : public ILayoutControl {
public:
    void RequestStop() override { ++m_stops; }
    bool WaitIdle(int) override { return true; }
    // The parser asks for a pass when it begins to wait for text: the next piece arrives.
    void RequestPass() override {
        ++m_passes;
        if (m_onPass) m_onPass();
    }
    std::function<void()> m_onPass;
    std::atomic<int> m_stops{0};
    std::atomic<int> m_passes{0};
};

// The owner of a view's image list whose document is at the base URL.
class ImageListOwner : public IImgListOwner {
public:
    explicit ImageListOwner(CUrl* base) : m_base(base) {}
    CUrl* DocumentBaseUrl() override { return m_base; }
    CQorPtrList* ImageElementList() override { return nullptr; }
    std::mutex& GeometryMutex() override { return m_geometry; }
    ColorRef LinkColorInUse() const override { return 0; }
    void InvalidateImageRect(const QorRect&) override {}
    void RequestImageLayout() override {}
    bool IsPrinting() const override { return false; }
    platform::TargetHandle FrameHandle() const override { return 0; }
    platform::TargetHandle ViewHandle() const override { return 0; }

private:
    CUrl* m_base;
    std::mutex m_geometry;
};

class FakeHost : public IParserHost {
public:
    CElementPool& ElementPool() override { return m_pool; }
    // As the view does for a new document.
    void RewindElements() override {
        m_pool.RewindElements();
        m_frames.Reset();
        m_anchors.RemoveAll();
        m_baseUrl.reset();
    }
    CParaStyleTable& ParaStyles() override { return m_para; }
    CFontStyleTable& FontStyles() override { return m_font; }
    platform::TargetHandle ViewHandle() const override { return m_view; }
    platform::TargetHandle FrameHandle() const override { return m_frame; }
    bool IsPrinting() const override { return m_printing; }
    bool IsPlainText() const override { return m_plainText; }
    bool IsSourceMode() const override { return m_sourceMode; }
    ILayoutControl* LayoutControl() override { return &m_layout; }
    // The link state is the test's own, never the settings file of whoever runs the tests.
    CLinkFrames* LinkFramesToFill() override { return m_withFrames ? &m_frames : nullptr; }
    CQorAnchorList* AnchorList() override { return m_withAnchors ? &m_anchors : nullptr; }
    CTableList* TableList() override { return m_withTables ? &m_tables : nullptr; }
    ColorRef PlainLinkColour() const override { return m_linkColour; }
    ColorRef VisitedLinkColour() const override { return m_visitedColour; }
    ColorRef CachedLinkColour() const override { return m_cachedColour; }
    LinkBoxStyle LinkMarking() const override { return m_boxes; }
    CUrl* DocumentBaseUrl() override { return m_baseUrl ? m_baseUrl.get() : m_documentUrl; }
    bool IsVisitedTarget(const std::string& url) const override {
        return m_visited.count(url) != 0;
    }
    bool IsCachedTarget(const std::string& url) const override { return m_cached.count(url) != 0; }
    // Pictures: a list and a queue only when a test asks for them.
    CQorImgList* ImageList() override { return m_images.get(); }
    std::shared_ptr<CImageFetchQueue> FetchQueue() override { return m_queue; }
    void EnsureFetchQueue() override {
        if (m_withQueue && !m_queue) m_queue = std::make_shared<CImageFetchQueue>();
    }
    bool AutoLoadImages() const override { return m_allImgs; }
    // Forms: only when a test gives records (and a view handle that answers for the windows).
    CQorForms* Forms() override { return m_forms; }
    // A 600 dpi printer against a 96 dpi screen.
    int PrintedHeight(int height) const override { return MulDiv(height, 600, 96); }

    // Lists, the page style sheet and the document-level tags: what the parser asks for is
    // recorded, in order, as lines of text.
    unsigned char BulletChar(int which) const override { return which == 1 ? 109 : 108; }
    bool HasStyleSheet() const override { return !m_sheet.empty(); }
    bool GetTagStyle(const std::string& name, CParaStyle** para, CFontStyle** font,
                     int* alignment) override {
        m_sheetNames.push_back(name);
        auto it = m_sheet.find(name);
        if (it == m_sheet.end()) return false;
        *para = it->second.para;
        *font = it->second.font;
        if (it->second.alignment >= 0) *alignment = it->second.alignment;
        return true;
    }
    bool ShowsMainDocument() const override { return m_mainDocument; }
    void SetDocumentTitle(const std::string& title) override {
        m_calls.push_back("title " + title);
    }
    void SetDocumentUrl(const std::string& url) override {
        m_calls.push_back("url " + url);
        m_baseUrl = std::make_unique<CUrl>(nullptr);
        m_baseUrl->m_url = url;
    }
    void AppendDocumentHeader(const std::string& text) override {
        m_calls.push_back("header " + text);
    }
    void SetPageStyleSheet(const std::string& text) override { m_calls.push_back("sheet " + text); }
    void SetRefresh(long long deadline, const std::string& url) override {
        m_refreshDeadline = deadline;
        m_calls.push_back("refresh " + url);
    }
    bool HonourBodyTag() const override { return m_bodyTag; }
    ViewColors ColorsInUse() const override { return m_colours; }
    void SetColors(ColorRef background, ColorRef text, ColorRef link, ColorRef visited) override {
        m_colours = {background, text, link, visited};
        std::ostringstream s;
        s << std::hex << "colours " << background << " " << text << " " << link << " " << visited;
        m_calls.push_back(s.str());
    }
    void SetBackgroundImage(ImageHandle image, int mode) override {
        m_calls.push_back(std::string("background ") + (image ? "picture" : "none") + " mode " +
                          std::to_string(mode));
    }
    void RepaintAll() override { m_calls.push_back("repaint"); }

    struct SheetRule {
        CParaStyle* para = nullptr;
        CFontStyle* font = nullptr;
        int alignment = -1;
    };
    std::map<std::string, SheetRule> m_sheet;
    std::vector<std::string> m_sheetNames;
    std::vector<std::string> m_calls;
    long long m_refreshDeadline = 0;
    bool m_mainDocument = true;
    bool m_bodyTag = true;
    ViewColors m_colours{0xC0C0C0, 0, 0x800000, 0x008000};
    std::unique_ptr<CUrl> m_baseUrl;

    CElementPool m_pool;
    CParaStyleTable m_para;
    CFontStyleTable m_font;
    FakeLayout m_layout;
    platform::TargetHandle m_frame = 0;
    platform::TargetHandle m_view = 0;
    CQorForms* m_forms = nullptr;
    bool m_plainText = false;
    bool m_sourceMode = false;

    CLinkFrames m_frames;
    CQorAnchorList m_anchors;
    CTableList m_tables;
    bool m_withTables = true;
    bool m_withFrames = true;
    bool m_withAnchors = true;
    ColorRef m_linkColour = 0x800000;
    ColorRef m_visitedColour = 0x008000;
    ColorRef m_cachedColour = 0x000080;
    // Underlined links unless a test asks for boxes.
    LinkBoxStyle m_boxes{false, false, 0, 0};
    CUrl* m_documentUrl = nullptr;
    std::set<std::string> m_visited;
    std::set<std::string> m_cached;
    bool m_printing = false;
    std::unique_ptr<CQorImgList> m_images;
    std::shared_ptr<CImageFetchQueue> m_queue;
    bool m_withQueue = false;
    bool m_allImgs = true;
};

// One closed element as a line of text: its text in quotes, then the marks that are set.
inline std::string Describe(const CLayoutElement& e, const CFontStyle* standard) {
    std::ostringstream s;
    s << '"' << e.m_props.m_text << '"';
    const CFontStyle* font = e.m_props.FontStyle();
    if (font && font != standard) {
        s << " font=" << (font->GetName().empty() ? "?" : font->GetName());
        if (font->GetColour() == 0x0000FF) s << ",red";
        if (standard && font->GetHeight() != standard->GetHeight() &&
            font->GetName() == standard->GetName())
            s << ",h" << font->GetHeight();
    }
    const CElementProps& p = e.m_props;
    if (p.IsParagraphEnd()) s << " P";
    if (p.IsLineBreak()) s << " L";
    if (p.IsNoBreak()) s << " N";
    if (p.IsIcon()) s << " icon" << p.Id();
    if (p.m_clear.m_kind != 0) {
        s << " clear" << int{p.m_clear.m_kind};
        if (p.m_clear.m_amount != 0) s << "/" << p.m_clear.m_amount;
    }
    if (p.m_align != 0) s << " align" << int{p.m_align};
    return s.str();
}

// The closed elements (the open one at the end is always empty and left out).
inline std::vector<std::string> Describe(FakeHost& host) {
    std::vector<std::string> out;
    const CFontStyle* standard = host.m_font.FindById(kStyleStandard);
    int n = host.m_pool.UsedCount() - 1;
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n)
        out.push_back(Describe(*CElementPool::ElementAt(pos), standard));
    return out;
}

// The elements with their sizes, for comparing two parses of the same text.
struct Full {
    std::string line;
    int width, height, descent;
    bool operator==(const Full&) const = default;
};
inline std::vector<Full> DescribeFull(FakeHost& host) {
    std::vector<Full> out;
    const CFontStyle* standard = host.m_font.FindById(kStyleStandard);
    int n = host.m_pool.UsedCount();
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n) {
        const CLayoutElement* e = CElementPool::ElementAt(pos);
        out.push_back({Describe(*e, standard), e->m_width, e->m_height, e->m_descent});
    }
    return out;
}

// One closed element with everything the inline tags change: its text, then the font as the
// name of its style and the attributes in which it differs from that style ("b" bold, "i", "u",
// "s", "h" and the height, "c" and the colour in hex), a paragraph format other than the
// standard one, the marks, a link's target after "->",
// and a rule's size, width ("%" when in percent) and "flat" for NOSHADE.
inline std::string DescribeInline(const CLayoutElement& e, FakeHost& host) {
    std::ostringstream s;
    s << '"' << e.m_props.m_text << '"';
    const CFontStyle* font = e.m_props.FontStyle();
    const CFontStyle* standard = host.m_font.FindById(kStyleStandard);
    if (font) {
        const CFontStyle* base = host.m_font.FindByName(font->GetName());
        if (!base) base = standard;
        if (font->GetName() != standard->GetName()) s << " " << font->GetName();
        const FontDesc& f = font->LogFont();
        const FontDesc& b = base->LogFont();
        std::string attrs;
        if (f.weight != b.weight) attrs += f.weight == 700 ? ",b" : ",w" + std::to_string(f.weight);
        if (f.italic != b.italic) attrs += f.italic ? ",i" : ",-i";
        if (f.underline != b.underline) attrs += f.underline ? ",u" : ",-u";
        if (f.strikeOut != b.strikeOut) attrs += f.strikeOut ? ",s" : ",-s";
        if (f.height != b.height) attrs += ",h" + std::to_string(f.height);
        if (font->GetColour() != base->GetColour()) {
            std::ostringstream c;
            c << ",c" << std::hex << font->GetColour();
            attrs += c.str();
        }
        if (!attrs.empty()) s << " [" << attrs.substr(1) << "]";
    }
    const CElementProps& p = e.m_props;
    if (p.ParaStyle() && p.ParaStyle() != host.m_para.FindById(kStyleStandard)) {
        const int id = p.ParaStyle()->m_id;
        s << " para=" << (id >= kFirstStyleId && id <= kLastStyleId ? StyleNameFromId(id) : "?");
    }
    if (p.IsParagraphEnd()) s << " P";
    if (p.IsLineBreak()) s << " L";
    if (p.IsNoBreak()) s << " N";
    if (p.IsBlink()) s << " blink";
    if (p.IsLink()) s << " ->" << p.LinkTarget();
    if (p.IsRule()) {
        const auto* rule = dynamic_cast<const CRuleInfo*>(p.Object());
        s << " rule";
        if (rule)
            s << rule->m_size << "x" << rule->m_width << (rule->m_percent ? "%" : "")
              << (rule->m_noShade ? ",flat" : "");
    }
    if (p.m_clear.m_kind != 0) {
        s << " clear" << int{p.m_clear.m_kind};
        if (p.m_clear.m_amount != 0) s << "/" << p.m_clear.m_amount;
    }
    if (p.m_align != 0) s << " align" << int{p.m_align};
    return s.str();
}

// The closed elements so described, followed by a line for each link frame ("frame", the
// sequence numbers of its first and last element, "sunken", "invert" and a fill colour in hex)
// and the number of named anchors when there are any.
inline std::vector<std::string> DescribeInline(FakeHost& host) {
    std::vector<std::string> out;
    int n = host.m_pool.UsedCount() - 1;
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n)
        out.push_back(DescribeInline(*CElementPool::ElementAt(pos), host));
    for (int i = 0; i < host.m_frames.UsedCount(); ++i) {
        const CLinkArea a = host.m_frames.AreaAt(i);
        std::ostringstream s;
        const CLayoutElement* first = CElementPool::ElementAt(a.m_start);
        const CLayoutElement* last = CElementPool::ElementAt(a.m_end);
        s << "frame " << (first ? first->m_seq : -1) << "-" << (last ? last->m_seq : -1);
        if (a.m_style == CLinkArea::kSunken) s << " sunken";
        if (a.m_invert) s << " invert";
        if (a.m_colour != CLinkArea::kNoFill) s << " fill" << std::hex << a.m_colour;
        out.push_back(s.str());
    }
    if (host.m_anchors.GetCount() > 0)
        out.push_back("anchors " + std::to_string(host.m_anchors.GetCount()));
    return out;
}

// One closed element as the list and block tags shape it: its text in quotes (a NUL as "\0"),
// the width, the font's style name when it is not the standard one, the paragraph format's left
// and first-line indent when they differ from the standard one's, and the marks ("P", "L", "N",
// "icon" and the id, "img", "def", "compact", a clear request).
inline std::string DescribeBlock(const CLayoutElement& e, FakeHost& host) {
    std::ostringstream s;
    s << '"';
    for (char c : std::string(e.m_props.m_text)) {
        if (c == '\0')
            s << "\\0";
        else
            s << c;
    }
    s << '"' << " w" << e.m_width;
    const CFontStyle* font = e.m_props.FontStyle();
    const CFontStyle* standardFont = host.m_font.FindById(kStyleStandard);
    if (font && font->GetName() != standardFont->GetName()) s << " " << font->GetName();
    const CParaStyle* para = e.m_props.ParaStyle();
    const CParaStyle* standard = host.m_para.FindById(kStyleStandard);
    if (para && (para->m_leftIndent != standard->m_leftIndent ||
                 para->m_firstIndent != standard->m_firstIndent))
        s << " indent" << para->m_leftIndent << "/" << para->m_firstIndent;
    const CElementProps& p = e.m_props;
    if (p.IsParagraphEnd()) s << " P";
    if (p.IsLineBreak()) s << " L";
    if (p.IsNoBreak()) s << " N";
    if (p.IsIcon()) s << " icon" << p.Id();
    if (p.IsImage()) s << " img";
    if (p.IsDefinition()) s << " def";
    if (p.IsCompactDefinition()) s << " compact";
    if (p.m_clear.m_kind != 0) {
        s << " clear" << int{p.m_clear.m_kind};
        if (p.m_clear.m_amount != 0) s << "/" << p.m_clear.m_amount;
    }
    if (p.m_align != 0) s << " align" << int{p.m_align};
    return s.str();
}

inline std::vector<std::string> DescribeBlock(FakeHost& host) {
    std::vector<std::string> out;
    int n = host.m_pool.UsedCount() - 1;
    for (POSITION pos = host.m_pool.List()->GetHeadPosition(); pos && n > 0; pos = pos->next, --n)
        out.push_back(DescribeBlock(*CElementPool::ElementAt(pos), host));
    return out;
}

// Parses text on the test's thread. `cuts` are the ends of the pieces before the last: the
// first piece is there at the start, each further one arrives when the parser waits.
class SyncParse {
public:
    // A parse of the short texts of these tests ends at once after its last piece; this bound is
    // only reached when it waits for bytes that never come.
    static constexpr int kParseBoundMs = 30000;
    SyncParse() : m_host(std::make_unique<FakeHost>()) {}
    FakeHost& Host() { return *m_host; }
    CHtmlParser& Parser() {
        if (!m_parser) {
            m_parser = std::make_unique<CHtmlParser>(m_host.get());
            m_parser->SetMeasure(&m_fonts);
        }
        return *m_parser;
    }
    void Run(const std::string& text, std::vector<std::size_t> cuts = {},
             const std::function<void(CHtmlParser&)>& setup = {}) {
        CHtmlParser& p = Parser();
        // Exactly the size of the text: the tail behind the published count stays unread.
        auto buffer = std::make_shared<CReceiveBuffer>(text.size());
        std::memcpy(buffer->WritableTail(), text.data(), text.size());
        buffer->Publish(text.size());
        cuts.push_back(text.size());
        // The first piece is there before anything else can arrive: the loader's first store
        // never comes after one of its later arrivals.
        p.StoreData(buffer, cuts[0], long(text.size()));
        // The loader's part, on a thread of its own as in the program: each time the parser
        // begins to wait, the next piece arrives.
        std::mutex mutex;
        std::condition_variable cv;
        int passes = 0;
        bool done = false;
        m_host->m_layout.m_onPass = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++passes;
            cv.notify_all();
        };
        std::thread loader([&] {
            // The first piece comes only once this thread's parse has begun: before that it
            // would start a parse of the parser's own thread beside it. On a busy machine the
            // short wait below is no guarantee of that order.
            const auto claimBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (cuts.size() > 1 && !CHtmlParserTestAccess::IsParsing(p) &&
                   std::chrono::steady_clock::now() < claimBy) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (done) return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            int handled = 0;
            for (std::size_t next = 1; next < cuts.size(); ++next) {
                std::unique_lock<std::mutex> lock(mutex);
                // A piece that arrives while the parser begins to wait and is still too short
                // for it asks for no further pass: the next piece then comes after a moment.
                cv.wait_for(lock, std::chrono::milliseconds(3),
                            [&] { return done || passes > handled; });
                if (done) return;
                handled = passes;
                lock.unlock();
                p.SetData(buffer, cuts[next], long(text.size()));
            }
            // Everything has arrived: the parse must end. One that does not is stopped, so that
            // the test fails with what the parser waited for instead of hanging.
            std::unique_lock<std::mutex> lock(mutex);
            if (!cv.wait_for(lock, std::chrono::milliseconds(kParseBoundMs),
                             [&] { return done; })) {
                ADD_FAILURE() << "the parse did not end within " << kParseBoundMs
                              << " ms after all " << text.size() << " bytes arrived in "
                              << cuts.size() << " pieces; it waits at position " << p.Position()
                              << " with " << p.Available() << " of " << p.TotalSize()
                              << " bytes stored";
                lock.unlock();
                CHtmlParserTestAccess::SetStopAndWake(p);
            }
        });
        if (m_host->m_plainText || m_host->m_sourceMode) {
            EXPECT_EQ(p.Parse(), 1);
        } else {
            CHtmlParserTestAccess::ParseWith(p, setup);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        }
        loader.join();
        m_host->m_layout.m_onPass = nullptr;
    }
    std::vector<std::string> Elements() { return Describe(*m_host); }
    std::vector<std::string> InlineElements() { return DescribeInline(*m_host); }
    std::vector<std::string> BlockElements() { return DescribeBlock(*m_host); }
    // The same, followed by the number of named anchors when there are any.
    std::vector<std::string> BlockElementsAndAnchors() {
        std::vector<std::string> out = BlockElements();
        if (m_host->m_anchors.GetCount() > 0)
            out.push_back("anchors " + std::to_string(m_host->m_anchors.GetCount()));
        return out;
    }
    std::vector<Full> ElementsFull() { return DescribeFull(*m_host); }

private:
    FixedWidthFontService m_fonts;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<CHtmlParser> m_parser;
};

// The inline description and the sizes of every element, for comparing two parses.
inline std::vector<std::string> InlineWithSizes(SyncParse& parse) {
    std::vector<std::string> out = parse.InlineElements();
    for (const Full& f : parse.ElementsFull())
        out.push_back(std::to_string(f.width) + "," + std::to_string(f.height) + "," +
                      std::to_string(f.descent));
    // What the document-level tags asked of the host, too.
    for (const std::string& call : parse.Host().m_calls) out.push_back(call);
    return out;
}

// Parses the text whole, then cut into two arrivals at every byte, then arriving byte by byte:
// each time the same elements, sizes, frames and anchors. `prepare` sets up each host.
inline void ExpectSameAtEveryCut(const std::string& text,
                                 const std::function<void(FakeHost&)>& prepare = {}) {
    SyncParse whole;
    if (prepare) prepare(whole.Host());
    whole.Run(text);
    const std::vector<std::string> reference = InlineWithSizes(whole);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        SyncParse parse;
        if (prepare) prepare(parse.Host());
        parse.Run(text, {cut});
        ASSERT_EQ(InlineWithSizes(parse), reference);
    }
    std::vector<std::size_t> bytes;
    for (std::size_t i = 1; i < text.size(); ++i) bytes.push_back(i);
    SyncParse parse;
    if (prepare) prepare(parse.Host());
    parse.Run(text, bytes);
    EXPECT_EQ(InlineWithSizes(parse), reference);
}

}  // namespace parser_test
