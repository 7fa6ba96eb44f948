// The tags that act on the main frame rather than on the page: FRAMESET, FRAME and NOFRAMES
// build frame sets, BANNER and LINK REL=Banner put a banner pane above the document, the other
// LINK relations fill the buttons of the link tool bar, ISINDEX shows the search bar. Every
// request is a record on this stack, sent to the main frame, so the parse waits until the UI
// thread has handled it and the texts it points to need live only that long.
#include <string>
#include <string_view>

#include "base/registered_messages.h"
#include "base/url.h"
#include "parser/attribute_values.h"
#include "parser/html_parser.h"
#include "platform/live_registry.h"
#include "platform/message_bus.h"
#include "view/frameset_request.h"
#include "view/isindex_request.h"

namespace {

constexpr std::string_view kNoFramesEnd = "</NOFRAMES>";
constexpr std::string_view kBannerEnd = "</BANNER>";
// A banner takes an automatic row above the document's relative one.
constexpr const char* kBannerRows = "A,*";
// The banner pane's own document: none is loaded, the banner's text fills it.
constexpr const char* kBannerSource = "file:///";

struct LinkRelation {
    const char* rel;
    int button;
};
constexpr LinkRelation kLinkButtons[] = {
    {"Home", 236}, {"ToC", 237},  {"Index", 238},    {"Glossary", 239}, {"Copyright", 240},
    {"Up", 241},   {"Next", 242}, {"Previous", 243}, {"HELP", 244},     {"Bookmark", 245},
};

// The tool-bar button of a LINK relation, compared without regard to case; 0 for none.
int LinkButtonOf(const char* rel) {
    for (const LinkRelation& r : kLinkButtons)
        if (EqualsNoCase(rel, r.rel)) return r.button;
    return 0;
}

}  // namespace

void CHtmlParser::SendFrameset(CFramesetRequest& request) {
    SendFramesetRequest(*m_host, request);
}

void CHtmlParser::SendBannerSet(const std::string& source, const std::string* text) {
    CFramesetRequest r;
    CFramesetRequest::MakeBegin(r, m_host, kBannerRows, "");
    SendFrameset(r);
    CFramesetRequest::MakeFrame(r, m_host, source.c_str(), "", 0, 0, false);
    SendFrameset(r);
    if (text) {
        CUrl* base = m_host->DocumentBaseUrl();
        const std::string url = platform::TagCheck(base) ? base->m_url : std::string();
        CFramesetRequest::MakeHtmlText(r, m_host, text->data(), std::uint32_t(text->size()),
                                       url.c_str(), 1, 1);
        SendFrameset(r);
    }
    CFramesetRequest::MakeEnd(r, m_host);
    SendFrameset(r);
    CFramesetRequest::MakePutView(r, m_host, m_host, 2, 1);
    SendFrameset(r);
}

void CHtmlParser::OnTagFrameset() {
    std::string rows, columns;
    while (HasMoreAttributes()) {
        if (MatchAttrName("ROWS"))
            rows = GetAttrValue();
        else if (MatchAttrName("COLS"))
            columns = GetAttrValue();
        else
            SkipAttribute();
    }
    CFramesetRequest r;
    CFramesetRequest::MakeBegin(r, m_host, rows.c_str(), columns.c_str());
    SendFrameset(r);
    SkipRestOfTag();
}

void CHtmlParser::OnTagFramesetEnd() {
    CFramesetRequest r;
    CFramesetRequest::MakeEnd(r, m_host);
    SendFrameset(r);
    SkipRestOfTag();
}

void CHtmlParser::OnTagFrame() {
    std::string source, name;
    int marginWidth = 0, marginHeight = 0;
    bool noResize = false;
    while (HasMoreAttributes()) {
        if (MatchAttrName("SRC")) {
            source = GetAttrValue();
        } else if (MatchAttrName("NAME")) {
            name = GetAttrValue();
        } else if (MatchAttrName("MARGINWIDTH")) {
            marginWidth = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("MARGINHEIGHT")) {
            marginHeight = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("NORESIZE")) {
            GetAttrValue();
            noResize = true;
        } else {
            SkipAttribute();
        }
    }
    CFramesetRequest r;
    CFramesetRequest::MakeFrame(r, m_host, source.c_str(), name.c_str(), marginWidth, marginHeight,
                                noResize);
    SendFrameset(r);
    SkipRestOfTag();
}

void CHtmlParser::OnTagNoFrames() {
    // The content is never shown. Without an end tag nothing is swallowed: the parse goes on
    // after the tag, as with any tag it does not know.
    std::size_t n = 0;
    if (FindEndTag(kNoFramesEnd, &n)) {
        m_position += n + kNoFramesEnd.size();
        m_restOfTag = 0;
    } else {
        SkipRestOfTag();
    }
}

void CHtmlParser::OnTagBanner() {
    ClearCommonValues();
    ReadCommonAttributes();
    SkipRestOfTag();
    std::size_t n = 0;
    // Without its end tag, or empty, a banner is ordinary content of the page.
    if (!FindEndTag(kBannerEnd, &n) || n == 0) return;
    std::string text;
    text.reserve(n);
    for (std::size_t i = 0; i < n; ++i) text += ByteAt(m_position + i);
    SendBannerSet(kBannerSource, &text);
    m_position += n + kBannerEnd.size();
}

void CHtmlParser::OnTagLink() {
    std::string href, rel;
    while (HasMoreAttributes()) {
        if (MatchAttrName("HREF"))
            href = GetAttrValue();
        else if (MatchAttrName("REL"))
            rel = GetAttrValue();
        else
            SkipAttribute();
    }
    if (EqualsNoCase(rel.c_str(), "Banner")) {
        SendBannerSet(ResolveImageUrl(href), nullptr);
    } else if (const int button = LinkButtonOf(rel.c_str())) {
        // A relation without a button (a style sheet, an icon, most of a page's LINKs) changes
        // nothing on the bar: the parse does not wait on the UI thread for it.
        if (const platform::TargetHandle frame = m_host->FrameHandle())
            platform::MessageBus::Instance().Send(frame, WM_QOR_SETTOOLBAR,
                                                  platform::WParam(button),
                                                  reinterpret_cast<platform::LParam>(href.c_str()));
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagIsIndex() {
    std::string action, prompt;
    while (HasMoreAttributes()) {
        if (MatchAttrName("HREF"))
            action = GetAttrValue();
        else if (MatchAttrName("PROMPT"))
            prompt = GetAttrValue();
        else
            SkipAttribute();
    }
    // A printed page leaves the search bar as the screen's page set it.
    if (!m_host->IsPrinting()) {
        if (const platform::TargetHandle frame = m_host->FrameHandle()) {
            CIsIndexRequest request;
            request.action = action.c_str();
            request.prompt = prompt.c_str();
            platform::MessageBus::Instance().Send(frame, WM_QOR_SETISINDEX, 0,
                                                  reinterpret_cast<platform::LParam>(&request));
        }
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagBgSound() {
    // No sound is played.
    SkipTag();
}
