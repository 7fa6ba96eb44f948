// The tokenizer: the parse of one document. It resets the parser and the view's elements, reads
// the text byte by byte while it arrives, collects words, hands tags to the dispatcher and
// character references to the entity reader, reports progress, and at the end closes what is
// still open and tells the view that the document is parsed.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/registered_messages.h"
#include "parser/entities.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "platform/message_bus.h"
#include "view/element_pool.h"
#include "view/html_table.h"
#include "view/layout_element.h"
#include "view/qor_forms.h"
#include "view/style_tables.h"

namespace {

// The status line's progress code.
constexpr platform::WParam kProgressCode = 7;

// What a byte of HTML text does.
enum ByteRole : std::uint8_t {
    kRoleText,
    kRoleIgnored,  // NUL, CR
    kRoleTab,
    kRoleLineFeed,
    kRoleBlank,
    kRoleReference,  // "&"
    kRoleTag,        // "<"
    kRoleWordEnd,    // kept as the last character of its word, which ends after it
};

constexpr std::array<std::uint8_t, 256> MakeRoles() {
    std::array<std::uint8_t, 256> roles{};
    roles[0x00] = kRoleIgnored;
    roles['\r'] = kRoleIgnored;
    roles['\t'] = kRoleTab;
    roles['\n'] = kRoleLineFeed;
    roles[' '] = kRoleBlank;
    roles['&'] = kRoleReference;
    roles['<'] = kRoleTag;
    for (unsigned char c :
         {'!', '#', '$', '%', '*', '+', ',', '-', '.', '/', ':', ';', '=', '?', '\\', '^'})
        roles[c] = kRoleWordEnd;
    roles[0xA7] = kRoleWordEnd;  // section sign
    roles[0xB0] = kRoleWordEnd;  // degree sign
    return roles;
}

constexpr std::array<std::uint8_t, 256> kRoles = MakeRoles();

}  // namespace

int CHtmlParser::Parse() {
    if (m_parsing.exchange(1) != 0) return 0;
    return RunParse();
}

int CHtmlParser::RunParse() {
    ++m_parseCount;
    const bool printing = m_host->IsPrinting();
    ILayoutControl* layout = printing ? nullptr : m_host->LayoutControl();
    if (layout) {
        // No layout pass may read the pool while it is rewound.
        layout->RequestStop();
        while (!layout->WaitIdle(kWaitStepMs)) {
            // The layout thread clears its restart event as it begins a pass; a stop request
            // that fell just before that is lost, and the pass would then wait for this parse
            // while the parse waits for it. Asking again at every step ends that.
            layout->RequestStop();
            if (m_evStop.IsSet() || m_evQuit.IsSet() || m_parsing.load() == 0) {
                // Nothing has been touched; the view still hears that the parse is over.
                if (const platform::TargetHandle view = m_host->ViewHandle())
                    platform::MessageBus::Instance().Post(view, WM_QOR_QORPARSED,
                                                          platform::WParam(m_parseCount.load()), 0);
                m_parsing = 0;
                return 1;
            }
        }
    }
    m_readBuf.reset();
    m_readData = nullptr;
    m_readAvail = 0;
    m_readTotal = 0;
    m_waitFailed = false;
    RefreshSnapshot();
    BeginDocument();

    if (m_host->IsPlainText() || m_host->IsSourceMode())
        ParsePlainText();
    else
        ParseHtml();

    EndDocument();
    m_parsing = 0;
    return 1;
}

void CHtmlParser::BeginDocument() {
    m_position = 0;
    m_lastProgress = 0;
    m_nextProgressAt = 0;
    m_defaultPara = m_host->ParaStyles().FindById(kStyleStandard);
    m_curPara = m_defaultPara;
    m_defaultFont = m_host->FontStyles().FindById(kStyleStandard);
    m_curFont = m_defaultFont;
    m_pendingPara = nullptr;
    m_pendingFont = nullptr;

    m_current = nullptr;
    m_host->RewindElements();
    m_current = NewElement();
    m_lastText = m_current;

    m_selectedFont.reset();
    ForgetMeasuredFormats();
    m_linkUrl.clear();
    m_alignment = kAlignLeft;
    m_lineHeight = 0;
    m_descent = 0;
    m_noBreak = 0;
    m_wordWidth = 0;
    m_ascent = 0;
    m_blink = false;
    std::fill(std::begin(m_headingCounters), std::end(m_headingCounters), 0);
    std::fill(std::begin(m_tagBuf), std::end(m_tagBuf), '\0');
    m_tagLen = 0;
    m_attrCursor = m_tagBuf;
    m_restOfTag = 0;
    m_tagUnfinished = false;
    m_lang.clear();
    m_class.clear();
    m_id.clear();
    std::fill(std::begin(m_word), std::end(m_word), '\0');
    m_wordLen = 0;
    m_figureImage = 0;
    m_listDepth = 0;
    m_tagIndex = 0;
    m_preformatted = false;
    m_listItemBegun = false;
    m_selectWindow = 0;
    m_optionSelected = false;
    if (CQorForms* forms = m_host->Forms()) forms->RemoveAll();
    m_sourceMode = false;
    m_plainPrev = 0;

    // FIXME: the form records join this reset with the forms.
    // No table is open; the tables of the previous document go unless a pass still lays one
    // out (the view's list keeps those until a later parse start).
    m_table = nullptr;
    m_openTables.clear();
    m_ignoredTables = 0;
    m_cellBreakPara = {};
    m_cellFonts[0] = {};
    m_cellFonts[1] = {};
    m_lastCellStart = nullptr;
    m_derivedFonts.fill(DerivedFont{});
    m_derivedNext = 0;
    if (CTableList* tables = m_host->TableList())
        tables->PurgeUnused();
    else
        ForgetTables();
    // A view that lost its image fetch queue to a navigation or a stop gets a new one here.
    m_host->EnsureFetchQueue();
    m_formatStack->Reset();
    m_elementStack->Reset(m_current);

    // The form control windows of the previous document go on the UI thread.
    if (const platform::TargetHandle view = m_host->ViewHandle())
        platform::MessageBus::Instance().Send(view, WM_QOR_DESTROYCHILDS, 0, 0);
    m_elementsComplete = true;
}

void CHtmlParser::EndDocument() {
    CloseOpenTable();
    FlushWord();
    BreakLine(true);
    if (m_current) m_current->m_props.m_clear.m_kind = CClearSpec::kAll;
    FlushWord();
    PostProgress(0);
    m_listLevels.clear();
    m_listDepth = 0;
    if (const platform::TargetHandle view = m_host->ViewHandle()) {
        // The parse's number lets the view tell the end of an abandoned parse from the last one.
        platform::MessageBus::Instance().Post(view, WM_QOR_QORPARSED,
                                              platform::WParam(m_parseCount.load()), 0);
    }
    m_selectedFont.reset();
    ForgetMeasuredFormats();
}

void CHtmlParser::PostProgress(int percent) {
    const platform::TargetHandle frame = m_host->FrameHandle();
    if (!frame) return;
    platform::MessageBus& bus = platform::MessageBus::Instance();
    // The percentages while the text is read go with the UI thread's next wake (for the next
    // message, a later percentage once the UI thread has slept a moment, or before the parser
    // waits for more text) rather than waking it for each; the reset at the end goes at once.
    if (percent > 0)
        bus.PostLazily(frame, WM_QOR_DRAWSTATUSLINE, kProgressCode, percent);
    else
        bus.Post(frame, WM_QOR_DRAWSTATUSLINE, kProgressCode, percent);
}

void CHtmlParser::ReportProgress() {
    const std::size_t total = SnapshotTotal();
    if (total == 0) {
        m_nextProgressAt = SIZE_MAX;
        return;
    }
    // 64-bit arithmetic: position × 100 does not overflow for any document that fits in memory.
    const unsigned long long pos = m_position;
    const int percent = int(pos * 100 / total);
    if (percent > m_lastProgress) {
        m_lastProgress = percent;
        PostProgress(percent);
    }
    // The first position at which the percentage exceeds the one reported, so that the loop does
    // not divide for every byte.
    const unsigned long long next = (static_cast<unsigned long long>(m_lastProgress) + 1) * total;
    m_nextProgressAt = std::size_t((next + 99) / 100);
    if (m_nextProgressAt <= m_position) m_nextProgressAt = m_position + 1;
}

void CHtmlParser::ParsePlainText() {
    m_sourceMode = m_host->IsSourceMode();
    if (m_sourceMode) {
        // The source is shown from after the first ">" on (the status line text before it).
        m_position += FindAhead(">") + 1;
    }
    FlushWord();
    m_curPara = m_host->ParaStyles().FindById(kStylePRE);
    m_curFont = m_host->FontStyles().FindById(kStylePRE);
    BreakLine(true);
    PlainTextLoop();
}

void CHtmlParser::PlainTextLoop() {
    // In plain-text mode the loop reads as far as the display mode stays; after PLAINTEXT in
    // an HTML page, as far as the HTML parse would have read.
    const bool plainMode = m_host->IsPlainText() || m_host->IsSourceMode();
    m_plainPrev = 0;
    while (m_position < SnapshotTotal() || MoreTextArrived(plainMode)) {
        if (!HaveBytes(m_position + 3) || m_waitFailed || StopRequested() || !m_readData) break;
        if (m_position >= m_readAvail) break;
        if (m_position >= m_nextProgressAt) ReportProgress();
        if (m_wordLen >= kWordMax) {
            FlushWord();
            if (m_current) m_current->m_props.SetLineBreak(true);
        }
        const char c = m_readData[m_position];
        switch (c) {
            case '\t':
                for (std::size_t n = 8 - m_wordLen % 8; n > 0; --n) AppendChar(' ');
                break;
            case '\n':
                FlushWord();
                if (m_current) {
                    if (m_plainPrev == '\n') {
                        m_current->m_props.SetParagraphEnd(true);
                        m_current->m_props.m_clear.m_kind = CClearSpec::kPixels;
                        m_current->m_props.m_clear.m_amount = 12;
                    } else {
                        m_current->m_props.SetLineBreak(true);
                    }
                }
                m_plainPrev = '\n';
                break;
            case '\r':
                break;
            case '\0':
                // A NUL would end the text of the element wherever it is drawn as a C string.
                break;
            default:
                m_plainPrev = c;
                AppendChar(c);
                break;
        }
        ++m_position;
    }
    FlushWord();
}

void CHtmlParser::ParseHtml() {
    while (m_position < SnapshotTotal() || MoreTextArrived(false)) {
        // Three bytes of look-ahead behind the byte read, as every reader of the text keeps.
        if (!HaveBytes(m_position + 4) || m_waitFailed || StopRequested() || !m_readData) break;
        if (m_position >= m_readAvail) break;
        if (m_position >= m_nextProgressAt) ReportProgress();
        const unsigned char c = static_cast<unsigned char>(m_readData[m_position]);
        switch (kRoles[c]) {
            case kRoleText: {
                // A run of word characters, as far as the look-ahead rule allows without a wait.
                const std::size_t total = SnapshotTotal();
                std::size_t limit = m_readAvail >= total ? total
                                    : m_readAvail >= 3   ? m_readAvail - 3
                                                         : 0;
                limit = std::min(limit, m_nextProgressAt);
                std::size_t pos = m_position;
                do {
                    AppendSplitting(char(m_readData[pos]));
                    ++pos;
                } while (pos < limit &&
                         kRoles[static_cast<unsigned char>(m_readData[pos])] == kRoleText);
                m_position = pos;
                continue;
            }
            case kRoleIgnored:
                break;
            case kRoleTab:
                if (m_preformatted) {
                    if (m_wordLen >= kWordMax) AppendSplitting(' ');
                    for (std::size_t n = 8 - m_wordLen % 8; n > 0; --n) AppendChar(' ');
                    break;
                }
                [[fallthrough]];
            case kRoleLineFeed:
                if (m_preformatted && c == '\n') {
                    FlushWord();
                    if (m_current) m_current->m_props.SetLineBreak(true);
                    break;
                }
                [[fallthrough]];
            case kRoleBlank:
                if (m_preformatted && c == ' ') {
                    AppendSplitting(' ');
                } else if (m_wordLen > 0) {
                    // Every word carries its following blank.
                    if (m_wordLen < kWordMax) {
                        AppendChar(' ');
                        FlushWord();
                    } else {
                        FlushWord();
                        AddBlankToLastText();
                    }
                } else {
                    AddBlankToLastText();
                }
                break;
            case kRoleReference:
                ParseEntity();
                continue;
            case kRoleTag:
                ++m_position;
                ReadTagText();
                // The dispatcher and the handlers move the position past the tag.
                DispatchTag(TagTable(), kTagCount);
                continue;
            case kRoleWordEnd:
                AppendSplitting(char(c));
                if (m_preformatted && m_current) m_current->m_props.SetNoBreak();
                FlushWord();
                break;
        }
        ++m_position;
    }
}

long CHtmlParser::ReadTagText() {
    m_tagUnfinished = false;
    std::size_t count = 0;
    for (;;) {
        const std::size_t at = m_position + count;
        // The last byte of the document may be the ">" of the tag.
        if (at >= SnapshotTotal()) break;
        if (!HaveBytes(at + 3) || m_waitFailed) break;
        const std::size_t end = std::min(m_readAvail, SnapshotTotal());
        if (at >= end) break;
        const char* from = m_readData + at;
        const void* gt = std::memchr(from, '>', end - at);
        const std::size_t run = gt ? std::size_t(static_cast<const char*>(gt) - from) : end - at;
        if (count < kTagMax) {
            const std::size_t keep = std::min(run, kTagMax - count);
            std::memcpy(m_tagBuf + count, from, keep);
        }
        count += run;
        if (gt) {
            // A longer tag keeps its first 1022 characters; the position still moves past it all.
            m_tagLen = std::min(count, kTagMax);
            m_tagBuf[m_tagLen] = '\0';
            m_attrCursor = m_tagBuf;
            m_restOfTag = count + 1;
            return long(count);
        }
    }
    // No ">" before the end: the unfinished tag is dropped.
    m_tagBuf[0] = '\0';
    m_tagLen = 0;
    m_attrCursor = m_tagBuf;
    m_restOfTag = 1;
    m_tagUnfinished = true;
    return -1;
}

void CHtmlParser::ParseEntity() {
    const std::size_t start = m_position + 1;
    for (;;) {
        const std::size_t total = SnapshotTotal();
        const std::size_t end = std::min(m_readAvail, total);
        const std::size_t avail = end > start ? end - start : 0;
        const bool atEnd = m_readAvail >= total;
        const EntityMatch match =
            MatchEntity(m_readData ? m_readData + std::min(start, end) : "", avail, atEnd);
        switch (match.kind) {
            case EntityKind::NeedMore:
                // A reference cut across two arrivals waits for its next byte.
                if (!WaitForBytes(start + avail + 1)) {
                    m_waitFailed = true;
                    m_position = start;
                    return;
                }
                continue;
            case EntityKind::None:
                AppendSplitting('&');
                m_position = start;
                return;
            case EntityKind::Char:
                AppendSplitting(char(match.value));
                m_position = start + match.consumed;
                return;
            case EntityKind::Icon:
                FlushWord();
                InsertIcon(match.icon);
                m_position = start + match.consumed;
                return;
        }
    }
}
