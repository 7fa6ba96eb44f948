// The A tag: named anchors (NAME, ID) in the view's anchor list, and links (HREF) whose text takes
// the link colour of a plain, visited or cached target and is underlined or framed by a 3-D link
// box as the settings ask.
#include <string>
#include <unordered_map>

#include "base/url.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/img_list.h"
#include "view/link_frames.h"
#include "view/style_tables.h"

namespace {

// The target resolved against the base. A page names the same few targets again and again, and
// against a live base with a scheme and a host the result depends on nothing but the two texts,
// so those results are kept (per parser thread, a bounded number of them).
std::string ResolvedTarget(CUrl* base, const std::string& href) {
    if (!platform::TagCheck(base) || !CUrl::HasScheme(base->m_url) ||
        base->m_url.find("://") == std::string::npos)
        return CUrl::ResolvedText(base, href);
    constexpr std::size_t kKept = 4096;
    struct Kept {
        std::string base;
        std::unordered_map<std::string, std::string> targets;
    };
    thread_local Kept kept;
    if (kept.base != base->m_url || kept.targets.size() >= kKept) {
        kept.base = base->m_url;
        kept.targets.clear();
    }
    auto it = kept.targets.find(href);
    if (it == kept.targets.end())
        it = kept.targets.emplace(href, CUrl::ResolvedText(base, href)).first;
    return it->second;
}

// The colour of a link to the target as written: visited and cached targets are looked up by the
// target resolved against the document. A cached target wins over a visited one.
ColorRef LinkColourOf(IParserHost& host, const std::string& href) {
    std::string target = href;
    if (CUrl* base = host.DocumentBaseUrl()) target = ResolvedTarget(base, href);
    ColorRef colour = host.PlainLinkColour();
    if (host.IsVisitedTarget(target)) colour = host.VisitedLinkColour();
    if (host.IsCachedTarget(target)) colour = host.CachedLinkColour();
    return colour;
}

}  // namespace

void CHtmlParser::OnTagA() {
    std::string href;
    std::string shape;
    m_formatStack->Push();
    FlushWord();
    m_lang.clear();
    m_class.clear();
    m_id.clear();

    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("HREF")) {
            href = GetAttrValue();
        } else if (MatchAttrName("NAME")) {
            // The same node named by ID before is renamed: only the later name is found.
            SetNamedAnchor(GetAttrValue());
        } else if (MatchAttrName("SHAPE")) {
            shape = GetAttrValue();
        } else {
            SkipAttribute();
        }
    }

    if (!href.empty()) {
        CLinkFrames* frames = m_host->LinkFramesToFill();
        CElementPool& pool = m_host->ElementPool();
        // A new link ends the box of a link that is still open.
        if (!m_linkUrl.empty() && m_linkBoxOpen && frames) frames->EndArea(pool.Cursor());
        m_linkBoxOpen = false;
        FlushWord();

        CFontStyle* from = CurrentOrDefaultFont();
        const std::uint32_t colour = std::uint32_t(LinkColourOf(*m_host, href));
        const LinkBoxStyle boxes = m_host->LinkMarking();
        const bool boxed = boxes.boxes && frames;
        if (boxed) {
            frames->BeginArea(pool.Cursor(), boxes.sunken ? CLinkArea::kSunken : CLinkArea::kRaised,
                              boxes.type == 2);
            if (boxes.type == 1) frames->SetAreaColor(boxes.colour);
            m_linkBoxOpen = true;
        }
        // Kept as written: the view resolves it when the link is followed, against the document
        // of the frame it is in.
        m_linkUrl = href;
        const std::uint64_t change =
            DerivedChange(kDeriveLink, (static_cast<std::uint64_t>(boxed) << 32) | colour);
        m_curFont = DeriveFont(from, nullptr, change, [&](CFontStyle& f) {
            f.SetColour(std::int32_t(colour));
            if (!boxed) f.SetUnderline(1);
        });
    }

    // Inside a figure the shape is a clickable area of the figure's picture; the link opened
    // above still carries the text that follows.
    if (!shape.empty() && m_figureImage != 0) {
        if (CQorImgList* list = m_host->ImageList()) list->AddArea(m_figureImage, shape, href);
    }

    SkipRestOfTag();
}

void CHtmlParser::OnTagAEnd() {
    if (!m_linkUrl.empty() && m_linkBoxOpen) {
        // The current element is the one the flush fills with the link's last word.
        if (CLinkFrames* frames = m_host->LinkFramesToFill())
            frames->EndArea(m_host->ElementPool().Cursor());
    }
    m_linkBoxOpen = false;
    FlushWord();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    m_linkUrl.clear();
    SkipRestOfTag();
}
