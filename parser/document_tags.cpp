// The tags that set properties of the whole document rather than adding elements: TITLE (the
// caption and the history entry), BASE (the document's URL), BODY (colours and background
// picture), META (the document information and the timed refresh) and STYLE (the page's style
// sheet). What they change the host hands over to the UI thread.
#include <string>

#include "net/image_fetch_queue.h"
#include "parser/attribute_values.h"
#include "parser/entities.h"
#include "parser/html_parser.h"
#include "view/dib_image.h"
#include "view/img_list.h"
#include "view/meta_refresh.h"

namespace {

constexpr std::string_view kTitleEnd = "</TITLE>";
constexpr std::string_view kStyleEnd = "</STYLE>";

// Background modes of BODY ALIGN.
constexpr int kTile = 0;
constexpr int kCentre = 1;
constexpr int kStretch = 2;

}  // namespace

bool CHtmlParser::EndTagAt(std::size_t offset, std::string_view endTag) {
    if (offset + endTag.size() > SnapshotTotal()) return false;
    if (!HaveBytes(offset + endTag.size()) || offset + endTag.size() > m_readAvail) return false;
    std::string text(endTag.size(), '\0');
    for (std::size_t k = 0; k < endTag.size(); ++k) text[k] = ByteAt(offset + k);
    return EqualsNoCase(text.c_str(), std::string(endTag).c_str());
}

bool CHtmlParser::FindEndTag(std::string_view endTag, std::size_t* distance) {
    // The search answers 0 both for a match right at the position and for none at all.
    const std::size_t found = FindAhead(endTag);
    if (found == 0 && !EndTagAt(m_position, endTag)) return false;
    *distance = found;
    return true;
}

void CHtmlParser::GatherTitle(std::size_t n) {
    const std::size_t end = m_position + n;
    std::size_t i = m_position;
    while (i < end && i < m_readAvail) {
        char c = ByteAt(i);
        std::size_t step = 1;
        if (c == '&') {
            // Decoded here rather than through the word, so that the page's text is not touched;
            // an icon's name stays as written, since a caption holds no pictures.
            const char* after = m_readData + i + 1;
            const std::size_t avail = end - (i + 1);
            const EntityMatch match = MatchEntity(after, avail, true);
            if (match.kind == EntityKind::Char) {
                c = char(match.value);
                step = 1 + match.consumed;
            }
        }
        // A NUL would end the caption wherever the title is used as a C string.
        if (c != '\0' && m_titleLen < kTitleMax) m_title[m_titleLen++] = c;
        i += step;
    }
    m_title[m_titleLen] = '\0';
}

void CHtmlParser::OnTagTitle() {
    // The title's own attributes are no part of it.
    SkipRestOfTag();
    std::size_t n = 0;
    const bool found = FindEndTag(kTitleEnd, &n);
    m_titleLen = 0;
    m_title[0] = '\0';
    if (m_host->ShowsMainDocument()) {
        if (found) GatherTitle(n);
        m_host->SetDocumentTitle("'" + std::string(m_title, m_titleLen) + "'");
    }
    // Without an end tag the parse goes on right after the start tag: nothing is swallowed.
    if (found) m_position += n + kTitleEnd.size();
}

void CHtmlParser::OnTagBase() {
    while (HasMoreAttributes()) {
        if (MatchAttrName("HREF")) {
            const std::string href = GetAttrValue();
            if (!href.empty()) m_host->SetDocumentUrl(ResolveImageUrl(href));
        } else {
            SkipAttribute();
        }
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagBody() {
    IParserHost::ViewColors colours = m_host->ColorsInUse();
    if (!m_host->HonourBodyTag()) {
        SkipRestOfTag();
        return;
    }
    m_host->SetBackgroundImage(nullptr, kTile);
    int mode = kTile;
    std::string background;
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("BACKGROUND")) {
            background = GetAttrValue();
        } else if (MatchAttrName("BGCOLOR")) {
            ParseHexColor(GetAttrValue(), &colours.background);
        } else if (MatchAttrName("TEXT")) {
            ParseHexColor(GetAttrValue(), &colours.text);
        } else if (MatchAttrName("LINK")) {
            ParseHexColor(GetAttrValue(), &colours.link);
        } else if (MatchAttrName("VLINK")) {
            ParseHexColor(GetAttrValue(), &colours.visited);
        } else if (MatchAttrName("ALIGN")) {
            const char* value = GetAttrValue();
            if (EqualsNoCase(value, "CENTER"))
                mode = kCentre;
            else if (EqualsNoCase(value, "TILE"))
                mode = kTile;
            else if (EqualsNoCase(value, "STRETCH"))
                mode = kStretch;
        } else {
            SkipAttribute();
        }
    }

    // An empty value names no picture: resolved, it would be the page itself.
    if (!background.empty()) {
        const std::string url = ResolveImageUrl(background);
        bool found = false;
        const DibPtr dib = FindPicture(url, &found);
        CQorImgList* list = m_host->ImageList();
        if (list) list->AddBackground(url);
        if (!found && m_host->FetchQueue()) {
            // The background is fetched whatever AllImgs and MaxSockets say; it shows once it
            // has been decoded.
            m_host->SetBackgroundImage(nullptr, mode);
            QueuePicture(url, kBackgroundImageId, true);
        } else {
            m_host->SetBackgroundImage(dib ? MakeDibImage(dib, false) : nullptr, mode);
            m_host->RepaintAll();
        }
        if (list) list->SetDib(kBackgroundImageId, dib);
    } else {
        m_host->SetBackgroundImage(nullptr, mode);
    }
    m_host->SetColors(colours.background, colours.text, colours.link, colours.visited);
    SkipRestOfTag();
}

void CHtmlParser::OnTagMeta() {
    // The whole attribute text as written, before the readers below cut it into values.
    m_host->AppendDocumentHeader("\nMeta:" + std::string(m_attrCursor ? m_attrCursor : ""));
    std::string equiv;
    std::string content;
    while (HasMoreAttributes()) {
        if (MatchAttrName("HTTP-EQUIV"))
            equiv = GetAttrValue();
        else if (MatchAttrName("CONTENT"))
            content = GetAttrValue();
        else
            SkipAttribute();
    }
    const std::size_t semicolon = content.find(';');
    if (EqualsNoCase(equiv.c_str(), "REFRESH") && semicolon != std::string::npos) {
        // "URL=" is looked for as written, in upper case.
        const std::size_t url = content.find("URL=", semicolon + 1);
        if (url != std::string::npos) {
            const int seconds = ParseNumber(content.c_str());
            const long long delay = seconds > 0 ? 1000LL * seconds : 0;
            m_host->SetRefresh(CMetaRefresh::TickCount() + delay, content.substr(url + 4));
        }
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagStyle() {
    std::size_t n = 0;
    if (FindEndTag(kStyleEnd, &n)) {
        // The sheet's text begins with the rest of the STYLE tag; the sheet reads whole lines, so
        // rules on the tag's own line name no tag.
        std::string text;
        text.reserve(n);
        for (std::size_t i = 0; i < n; ++i) text += ByteAt(m_position + i);
        m_host->SetPageStyleSheet(text);
        m_position += n + kStyleEnd.size();
        m_restOfTag = 0;
    } else {
        m_host->SetPageStyleSheet(std::string());
        SkipRestOfTag();
    }
}
