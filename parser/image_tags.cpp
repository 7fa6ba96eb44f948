// The inline-image tags IMG, FIG and OVERLAY, and the inline pictures of headings: each picture
// becomes an image element with a record in the view's image list, shown from the list or the
// image cache when it is there and as the placeholder until its download arrives otherwise.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/url.h"
#include "net/image_fetch_queue.h"
#include "parser/attribute_values.h"
#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/img_list.h"
#include "view/img_list_services.h"
#include "view/layout_element.h"
#include "view/link_frames.h"

namespace {

// The smallest side of a picture whose size is not known yet.
constexpr int kMinPictureSide = 10;

// A size, border or space: a negative value counts as not given, a large one keeps the largest
// extent the list holds, so the additions below cannot overflow.
int ParseExtent(const char* value, int notGiven) {
    const int n = ParseNumber(value);
    if (n < 0) return notGiven;
    return n > kMaxImageExtent ? kMaxImageExtent : n;
}

// A side taken from the picture: the bitmap's, at least the smallest side.
int PictureSide(int side) {
    return side >= kMinPictureSide ? side : kMinPictureSide;
}

int AlignCode(const char* value, int code) {
    struct Name {
        const char* name;
        int code;
    };
    static const Name kNames[] = {
        {"BLEEDLEFT", kImgAlignBleedLeft},   {"LEFT", kImgAlignLeft},     {"RIGHT", kImgAlignRight},
        {"BLEEDRIGHT", kImgAlignBleedRight}, {"MIDDLE", kImgAlignMiddle}, {"TOP", kImgAlignTop}};
    for (const Name& n : kNames)
        if (EqualsNoCase(value, n.name)) return n.code;
    return code;
}

}  // namespace

std::string CHtmlParser::ResolveImageUrl(const std::string& src) const {
    CUrl* base = m_host->DocumentBaseUrl();
    return CUrl(platform::TagCheck(base) ? base : nullptr, src).m_url;
}

DibPtr CHtmlParser::FindPicture(const std::string& url, bool* found) {
    DibPtr dib;
    *found = false;
    if (CQorImgList* list = m_host->ImageList()) {
        // A placeholder in the view's table stands for a picture that is still on its way: a
        // second picture of that URL waits for it too, sized by the picture once it comes, and
        // not by the placeholder for good.
        *found = list->LookupDib(url, &dib) && !ImageServices().IsBuiltin(dib.get());
    }
    if (!*found) *found = ImageServices().LookupCached(url, &dib);
    if (!*found || !dib) {
        *found = *found && dib;
        dib = ImageServices().Placeholder();
    }
    return dib;
}

void CHtmlParser::QueuePicture(const std::string& url, ImageId id, bool always) {
    const std::shared_ptr<CImageFetchQueue> queue = m_host->FetchQueue();
    if (!queue) return;
    queue->Add(url, static_cast<int>(id));
    // One load at most per tag; the frame starts the rest as loads end.
    if (!always && !m_host->AutoLoadImages()) return;
    CImageFetchTicket ticket;
    if (queue->PopNextForLoad(&ticket, always))
        CImageFetchQueue::PostGetImg(m_host->ViewHandle(), ticket);
}

int CHtmlParser::LineAscentBefore() const {
    // The elements before the image on its line: the walk stops at the first with a height or at
    // a paragraph end or line break.
    POSITION p = m_host->ElementPool().Cursor();
    for (p = p ? p->prev : nullptr; p; p = p->prev) {
        const CLayoutElement* e = CElementPool::ElementAt(p);
        if (!e) break;
        if (e->m_height != 0) return e->m_height - e->m_descent;
        if (e->m_props.IsParagraphEnd() || e->m_props.IsLineBreak()) break;
    }
    const CFontStyle* f = m_defaultFont;
    return f ? std::abs(f->GetHeight()) : 0;
}

void CHtmlParser::ReopenLinkBox() {
    if (m_linkUrl.empty()) return;
    CLinkFrames* frames = m_host->LinkFramesToFill();
    const LinkBoxStyle boxes = m_host->LinkMarking();
    if (!boxes.boxes || !frames) return;
    frames->BeginArea(m_host->ElementPool().Cursor(),
                      boxes.sunken ? CLinkArea::kSunken : CLinkArea::kRaised, boxes.type == 2);
    if (boxes.type == 1) frames->SetAreaColor(boxes.colour);
    m_linkBoxOpen = true;
}

void CHtmlParser::CloseLinkBoxBeforePicture() {
    if (!m_linkUrl.empty() && m_linkBoxOpen) {
        if (CLinkFrames* frames = m_host->LinkFramesToFill())
            frames->EndArea(m_host->ElementPool().Cursor());
        m_linkBoxOpen = false;
    }
}

void CHtmlParser::OnTagImg() {
    if (m_figureImage != 0) {
        SkipRestOfTag();
        return;
    }
    const bool isImg = std::strcmp(TagTable()[m_tagIndex].name, "IMG") == 0;
    std::string src;
    bool haveSrc = false;
    std::string alt;
    int border = 1;
    int width = 0;
    int height = 0;
    int vspace = 0;
    int hspace = 0;
    int align = kImgAlignDefault;
    bool isMap = false;
    m_lang.clear();
    m_class.clear();
    m_id.clear();
    m_elementsComplete = false;

    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            align = AlignCode(GetAttrValue(), align);
        } else if (MatchAttrName("SRC")) {
            src = GetAttrValue();
            haveSrc = true;
        } else if (MatchAttrName("ISMAP")) {
            isMap = true;
        } else if (MatchAttrName("WIDTH")) {
            width = ParseExtent(GetAttrValue(), 0);
        } else if (MatchAttrName("HEIGHT")) {
            height = ParseExtent(GetAttrValue(), 0);
        } else if (MatchAttrName("BORDER")) {
            border = ParseExtent(GetAttrValue(), 1);
        } else if (MatchAttrName("ALT")) {
            alt = GetAttrValue();
        } else if (MatchAttrName("VSPACE")) {
            vspace = ParseExtent(GetAttrValue(), 0);
        } else if (MatchAttrName("HSPACE")) {
            hspace = ParseExtent(GetAttrValue(), 0);
        } else {
            SkipAttribute();
        }
    }

    // A tag without SRC names no picture: its element shows the placeholder (or its ALT text)
    // and nothing is fetched, rather than a URL made of the tag's own text.
    const std::string url = haveSrc ? ResolveImageUrl(src) : std::string();
    CloseLinkBoxBeforePicture();
    FlushWord();

    if (const int icon = haveSrc ? ImageServices().IconIndex(src) : 0) {
        InsertIcon(icon);
        if (isImg) {
            m_elementsComplete = true;
            ReopenLinkBox();
        }
        SkipRestOfTag();
        return;
    }

    bool found = false;
    const DibPtr dib = haveSrc ? FindPicture(url, &found) : ImageServices().Placeholder();
    int dibWidth = 0, dibHeight = 0;
    DibSize(dib, &dibWidth, &dibHeight);
    bool widthFromPicture = false, heightFromPicture = false;
    if (width == 0) {
        width = PictureSide(dibWidth);
        widthFromPicture = true;
    }
    if (height == 0) {
        height = PictureSide(dibHeight);
        heightFromPicture = true;
    }
    const bool inLink = !m_linkUrl.empty();
    if (inLink) {
        width += 4;
        height += 4;
    }
    if (border != 0) {
        width += 2 * border + 3;
        height += 2 * border + 3;
    }
    width += 2 * hspace;
    height += 2 * vspace;
    const bool printing = m_host->IsPrinting();
    if (printing) height = m_host->PrintedHeight(height);

    ImageId id = 0;
    CElementPool& pool = m_host->ElementPool();
    if (CQorImgList* list = m_host->ImageList()) {
        id = list->FindOrAdd(url, m_linkUrl, pool.Cursor(), alt, border,
                             widthFromPicture && !printing ? -width : width,
                             heightFromPicture && !printing ? -height : height, vspace, hspace);
        if (!found && haveSrc) QueuePicture(url, id, false);
        list->SetDib(id, dib);
        if (inLink) list->SetLinked(id);
        if (found) list->SetHasImage(id);
        if (isMap) list->SetIsMap(id);
    }
    m_figureImage = id;

    CLayoutElement* e = m_current;
    if (e) {
        e->m_props.SetImage();
        e->m_props.SetId(static_cast<std::int32_t>(id));
        e->m_props.m_text.clear();
        e->m_width = width;
        e->m_height = height;
        m_lineHeight = LineAscentBefore();
        switch (align) {
            case kImgAlignMiddle:
                e->m_descent = height / 2;
                break;
            case kImgAlignDefault:
                e->m_descent = 0;
                break;
            default:
                e->m_descent = height - m_lineHeight;
                break;
        }
        if (CQorImgList* list = m_host->ImageList()) list->SetAlign(id, align);

        if (!found && !alt.empty()) {
            CFontStyle* font = CurrentOrDefaultFont();
            if (std::shared_ptr<const FontMetrics> metrics = MetricsOf(font)) {
                const int textWidth = TextWidth(*metrics, alt);
                if (e->m_width < textWidth) e->m_width = textWidth + 10;
                if (e->m_height < metrics->height) e->m_height = metrics->height + 4;
            }
        }
        e->m_props.SetParaStyle(m_curPara);
        m_current = NewElement();
    }

    if (isImg) {
        m_figureImage = 0;
        ReopenLinkBox();
        m_elementsComplete = true;
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagFigEnd() {
    if (m_figureImage != 0) {
        if (CQorImgList* list = m_host->ImageList())
            list->SetFigureEnd(m_figureImage, m_host->ElementPool().Cursor());
    }
    m_elementsComplete = true;
    FlushWord();
    ReopenLinkBox();
    m_figureImage = 0;
    SkipRestOfTag();
}

void CHtmlParser::OnTagOverlay() {
    std::string src;
    bool haveSrc = false;
    std::string imageMap;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    while (HasMoreAttributes()) {
        if (MatchAttrName("SRC")) {
            src = GetAttrValue();
            haveSrc = true;
        } else if (MatchAttrName("WIDTH")) {
            width = ParseExtent(GetAttrValue(), 0);
        } else if (MatchAttrName("HEIGHT")) {
            height = ParseExtent(GetAttrValue(), 0);
        } else if (MatchAttrName("X")) {
            x = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("Y")) {
            y = ParseNumber(GetAttrValue());
        } else if (MatchAttrName("IMAGEMAP")) {
            imageMap = GetAttrValue();
        } else {
            SkipAttribute();
        }
    }
    CQorImgList* list = m_host->ImageList();
    // Without SRC there is no picture to lay over the figure.
    if (!haveSrc || !list) {
        SkipRestOfTag();
        return;
    }
    const std::string url = ResolveImageUrl(src);
    bool found = false;
    const DibPtr dib = FindPicture(url, &found);
    int dibWidth = 0, dibHeight = 0;
    DibSize(dib, &dibWidth, &dibHeight);
    if (width == 0) width = PictureSide(dibWidth);
    if (height == 0) height = PictureSide(dibHeight);

    const ImageId id = list->FindOrAdd(url, imageMap, m_host->ElementPool().Cursor(), std::string(),
                                       0, width, height, 0, 0);
    if (!imageMap.empty()) {
        list->SetLinked(m_figureImage);
        list->SetIsMap(m_figureImage);
    }
    if (!found) QueuePicture(url, id, false);
    list->SetDib(id, dib);
    list->AddOverlay(m_figureImage, id, x, y, width, height);
    SkipRestOfTag();
}

void CHtmlParser::AddInlineImage(const std::string& src, QorPoint* size) {
    const std::string url = ResolveImageUrl(src);
    bool found = false;
    const DibPtr dib = FindPicture(url, &found);
    int dibWidth = 0, dibHeight = 0;
    const bool valid = DibSize(dib, &dibWidth, &dibHeight);
    if (size) *size = valid ? QorPoint{dibWidth, dibHeight} : QorPoint{};
    const int width = valid ? PictureSide(dibWidth + 2) : kMinPictureSide;
    const int height = valid ? PictureSide(dibHeight + 2) : kMinPictureSide;
    if (!m_current) return;

    m_current->m_props.SetLinkTarget(url);
    ImageId id = 0;
    if (CQorImgList* list = m_host->ImageList()) {
        id = list->FindOrAdd(url, std::string(), m_host->ElementPool().Cursor(), std::string(), 1,
                             found ? width : -width, found ? height : -height, 0, 0);
        if (!found) QueuePicture(url, id, false);
        list->SetDib(id, dib);
        if (found) list->SetHasImage(id);
    }
    m_current->m_props.SetImage();
    m_current->m_props.SetParaStyle(m_curPara);
    m_current->m_props.m_text.clear();
    m_current->m_width = width;
    m_current->m_height = height;
    m_current->m_props.SetId(static_cast<std::int32_t>(id));
    m_current = NewElement();
}
