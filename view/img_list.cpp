// The image list's records, URL table, element sizing, drawing and download progress.
#include "view/img_list.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/registered_messages.h"
#include "base/url.h"
#include "base/url_encode.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "platform/archive.h"
#include "view/element_pool.h"
#include "view/font_style.h"
#include "view/img_list_services.h"
#include "view/layout_element.h"

namespace {

// Counts every record made in this run, by any list. Ids are 100 + the count before the record
// was made; a count that would carry an id past the 32-bit range starts again at 0, so an id never
// lands on the document, the background or the ignored request.
std::atomic<std::uint32_t> g_idCounter{0};
constexpr std::uint32_t kMaxCount = 0xFFFFFFFFu - kFirstImageId;

// The font the progress numbers are written in: the system's proportional font.
const FontDesc kProgressFont{};
// Pens of the 3-D frame.
constexpr PenDesc kGreyPen{PenStyle::Solid, 1, 0x808080};
constexpr PenDesc kLightGreyPen{PenStyle::Solid, 1, 0xC0C0C0};

int ClampMagnitude(int v) {
    if (v > kMaxImageExtent) return kMaxImageExtent;
    if (v < -kMaxImageExtent) return -kMaxImageExtent;
    return v;
}

int ClampExtent(int v) {
    return std::clamp(v, 0, kMaxImageExtent);
}

bool ValidDib(const DibPtr& dib) {
    return dib && dib->IsValid();
}

CLayoutElement* ElementOf(POSITION node) {
    CLayoutElement* e = CElementPool::ElementAt(node);
    return platform::TagCheck(e) ? e : nullptr;
}

}  // namespace

bool DibSize(const DibPtr& dib, int* width, int* height) {
    const bool valid = ValidDib(dib);
    *width = valid ? dib->Width() : 0;
    *height = valid ? dib->Height() : 0;
    return valid;
}

// --- CUrlDib -------------------------------------------------------------------------------------

CUrlDib::CUrlDib(std::string url, DibPtr dib) : m_url(std::move(url)), m_dib(std::move(dib)) {}

CUrlDib::~CUrlDib() {
    // The cache keeps its own reference; it only learns that this view no longer shows the URL.
    if (m_dib) ImageServices().ReleaseCached(m_url, m_dib);
}

// --- CImgListEl ----------------------------------------------------------------------------------

CImgListEl::CImgListEl(CQorImgList* list) : m_list(list) {
    m_lastDecodeTick = ImageServices().Now();
}

CImgListEl::~CImgListEl() {
    // A completion that arrives from here on finds a record that fails its tag check and is
    // ignored; the emptied counts make a waiting decoder see the end of its data.
    m_alive = false;
    m_tag = 0;
    StoreData(0, 0, nullptr);
    m_dataEvent.Set();
    // The decoder sends its completion to the UI thread before it sets the done event, so the
    // wait serves the bus. After a quit the bus answers Sends at once and the decoder ends by
    // itself: the record stays until it has.
    while (!m_doneEvent.IsSet()) {
        if (!platform::UiWait(m_doneEvent, 500) && platform::MessageBus::Instance().IsShutDown()) {
            m_doneEvent.Wait();
            break;
        }
    }
    if (m_decodeThread.joinable()) m_decodeThread.join();
}

CImgListEl::Data CImgListEl::SnapshotData() const {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_data;
}

void CImgListEl::StoreData(long received, long total, ReceiveBufferPtr buffer) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_data.received = received;
    m_data.total = total;
    m_data.buffer = std::move(buffer);
}

void CImgListEl::HandOverDib(const DibPtr& dib) {
    if (!m_alive.load() || !ValidDib(dib) || !m_list) return;
    if (m_id == kBackgroundImageId) {
        // The frame stores the background's bitmap when its decode has ended.
        m_list->SetRecordImage(*this, dib);
        return;
    }
    ImageServices().AddCached(m_url, dib);
    m_list->AttachDib(m_url, dib);
    IImgListOwner* owner = m_list->Owner();
    if (owner && !owner->IsPrinting()) owner->RequestImageLayout();
    m_flags |= kImgHasImage;
}

void CImgListEl::DrawPartialImage() {
    if (m_alive.load() && m_list) m_list->InvalidateRecord(*this);
}

void CImgListEl::MarkForRedraw() {
    if (m_alive.load() && m_list) m_list->InvalidateRecord(*this);
}

void CImgListEl::DecodeEnded() {
    m_lastDecodeTick = ImageServices().Now();
    m_threadStarted = false;
}

// --- CQorImgList ---------------------------------------------------------------------------------

CQorImgList::CQorImgList(IImgListOwner* owner) : m_owner(owner) {
    m_imgBorder = ImageServices().Setting("ImgBorder", 1) != 0;
    m_imagesWhileLoading = ImageServices().Setting("ImagesWhileLoading", 1) != 0;
    m_linkColor = owner ? owner->LinkColorInUse() : 0;
}

CQorImgList::~CQorImgList() {
    RemoveAll();
    m_tag = 0;
}

void CQorImgList::SetDrawOptions(bool imgBorder, bool imagesWhileLoading) {
    m_imgBorder = imgBorder;
    m_imagesWhileLoading = imagesWhileLoading;
}

ImageId CQorImgList::NextId() {
    std::uint32_t n = g_idCounter.load();
    for (;;) {
        const std::uint32_t use = n >= kMaxCount ? 0 : n;
        if (g_idCounter.compare_exchange_weak(n, use + 1)) return kFirstImageId + use;
    }
}

void CQorImgList::SetIdCounterForTests(std::uint32_t count) {
    g_idCounter = count;
}

std::string CQorImgList::Resolve(const std::string& url) const {
    CUrl* base = m_owner ? m_owner->DocumentBaseUrl() : nullptr;
    if (!platform::TagCheck(base)) base = nullptr;
    return CUrl(base, url).m_url;
}

ImageId CQorImgList::FindOrAdd(const std::string& url, const std::string& link, POSITION node,
                               const std::string& alt, int border, int width, int height,
                               int vspace, int hspace) {
    // A picture without a source stays without a URL: it is never fetched nor attached.
    const std::string resolved = url.empty() ? std::string() : Resolve(url);
    border = ClampExtent(border);
    width = ClampMagnitude(width);
    height = ClampMagnitude(height);
    vspace = ClampExtent(vspace);
    hspace = ClampExtent(hspace);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& r : m_records) {
            if (r->m_url == resolved && r->m_link == link && r->m_alt == alt &&
                r->m_border == border && r->m_width == width && r->m_height == height &&
                r->m_node == node && r->m_vspace == vspace && r->m_hspace == hspace)
                return r->m_id;
        }
    }
    auto record = std::make_unique<CImgListEl>(this);
    record->m_url = resolved;
    record->m_alt = alt;
    record->m_border = border;
    record->m_width = width;
    record->m_height = height;
    record->m_vspace = vspace;
    record->m_hspace = hspace;
    if (!link.empty()) record->m_link = Resolve(link);
    record->m_node = node;
    record->m_id = NextId();
    const ImageId id = record->m_id;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(record));
    return id;
}

ImageId CQorImgList::AddBackground(const std::string& url) {
    auto record = std::make_unique<CImgListEl>(this);
    record->m_url = Resolve(url);
    record->m_id = kBackgroundImageId;
    if (m_owner) {
        if (CQorPtrList* list = m_owner->ImageElementList())
            record->m_node = list->GetHeadPosition();
    }
    // The background uses up a counter value like any other record.
    NextId();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(record));
    return kBackgroundImageId;
}

CImgListEl* CQorImgList::FindByIdLocked(ImageId id) const {
    if (id != kBackgroundImageId && id < kFirstImageId) return nullptr;
    for (const auto& r : m_records)
        if (r->m_id == id && platform::TagCheck(r.get())) return r.get();
    return nullptr;
}

CImgListEl* CQorImgList::FindById(ImageId id) const {
    if (!platform::TagCheck(this)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindByIdLocked(id);
}

void CQorImgList::SetFlag(ImageId id, std::uint16_t flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) r->m_flags |= flag;
}

void CQorImgList::SetLinked(ImageId id) {
    SetFlag(id, kImgLinked);
}
void CQorImgList::SetHasImage(ImageId id) {
    SetFlag(id, kImgHasImage);
}
void CQorImgList::SetIsMap(ImageId id) {
    SetFlag(id, kImgIsMap);
}

bool CQorImgList::IsLinked(ImageId id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    return r && r->IsLinked();
}

bool CQorImgList::HasImage(ImageId id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    return r && r->HasImage();
}

void CQorImgList::SetAlign(ImageId id, int align) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) r->m_align = align;
}

void CQorImgList::SetFormImage(ImageId id, int formIndex, const std::string& controlName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) {
        r->m_flags |= kImgFormImage;
        r->m_alt = controlName;
        r->m_formIndex = formIndex;
    }
}

void CQorImgList::AddArea(ImageId id, const std::string& shape, const std::string& link) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!FindByIdLocked(id)) return;
    }
    // Resolved outside the lock: the document's URL object is the owner's.
    bool isDefault = false;
    auto area = std::make_unique<CImgArea>(CImgArea::FromShape(shape, Resolve(link), &isDefault));
    std::lock_guard<std::mutex> lock(m_mutex);
    CImgListEl* r = FindByIdLocked(id);
    if (!r) return;
    if (isDefault)
        r->m_areas.insert(r->m_areas.begin(), std::move(area));
    else
        r->m_areas.push_back(std::move(area));
}

void CQorImgList::SetFigureEnd(ImageId id, POSITION node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) r->m_figureEnd = node;
}

void CQorImgList::SetFigureCaption(ImageId id, POSITION first, int align, int placement) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) {
        r->m_captionFirst = first;
        r->m_captionAlign = align;
        r->m_captionPlacement = placement;
    }
}

void CQorImgList::SetFigureCaptionEnd(ImageId id, POSITION last) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) r->m_captionLast = last;
}

bool CQorImgList::LayoutInfo(ImageId id, CImgLayoutInfo* info) const {
    if (!platform::TagCheck(this)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    if (!r) return false;
    info->align = r->m_align;
    info->figureEnd = r->m_figureEnd;
    info->captionFirst = r->m_captionFirst;
    info->captionLast = r->m_captionLast;
    info->captionAlign = r->m_captionAlign;
    info->captionPlacement = r->m_captionPlacement;
    return true;
}

void CQorImgList::AddOverlay(ImageId baseId, ImageId overlayId, int x, int y, int width,
                             int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CImgListEl* base = FindByIdLocked(baseId);
    if (!base || !FindByIdLocked(overlayId)) return;
    base->m_overlays.push_back(CImgOverlay{overlayId, ClampMagnitude(x), ClampMagnitude(y),
                                           ClampExtent(width), ClampExtent(height)});
}

void CQorImgList::RemoveAll() {
    std::vector<std::unique_ptr<CImgListEl>> records;
    std::vector<std::unique_ptr<CUrlDib>> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A record's wait for its decoder serves the bus, and a handler may navigate and come
        // back here: the nested call finds the arrays already taken.
        if (m_removing) return;
        m_removing = true;
        records.swap(m_records);
        entries.swap(m_urlDibs);
    }
    records.clear();
    entries.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_removing = false;
}

int CQorImgList::RecordCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_records.size());
}

bool CQorImgList::LookupDib(const std::string& url, DibPtr* dib) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_urlDibs) {
        if (e->m_url == url) {
            if (dib) *dib = e->m_dib;
            return true;
        }
    }
    return false;
}

DibPtr CQorImgList::SetUrlDibLocked(const std::string& url, DibPtr dib) {
    for (auto& e : m_urlDibs) {
        if (e->m_url == url) {
            if (e->m_dib != dib) {
                // The entry hands the old bitmap back as its destructor would.
                if (e->m_dib) ImageServices().ReleaseCached(url, e->m_dib);
                e->m_dib = dib;
            }
            return dib;
        }
    }
    m_urlDibs.push_back(std::make_unique<CUrlDib>(url, dib));
    return dib;
}

DibPtr CQorImgList::SetUrlDib(const std::string& url, DibPtr dib) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SetUrlDibLocked(url, std::move(dib));
}

void CQorImgList::SetDib(ImageId id, DibPtr dib) {
    if (!ValidDib(dib)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    CImgListEl* r = FindByIdLocked(id);
    if (!r) return;
    r->m_image = SetUrlDibLocked(r->m_url, std::move(dib));
}

int CQorImgList::WalkAscent(POSITION node) const {
    const CLayoutElement* self = ElementOf(node);
    auto fontHeight = [self]() {
        const CFontStyle* f = self ? self->m_props.FontStyle() : nullptr;
        return platform::TagCheck(f) ? std::abs(f->GetHeight()) : 0;
    };
    // One direction: the ascent of the first element with a height, or of the paragraph end or
    // line break that stops the walk; the font height when the list ends first.
    auto walk = [&](bool back, bool* zero) {
        POSITION p = node;
        for (;;) {
            p = back ? p->prev : p->next;
            const CLayoutElement* e = p ? ElementOf(p) : nullptr;
            if (!e) {
                *zero = false;
                return fontHeight();
            }
            if (e->m_height != 0 || e->m_props.IsParagraphEnd() || e->m_props.IsLineBreak()) {
                *zero = e->m_height == 0;
                return e->m_height - e->m_descent;
            }
        }
    };
    if (!node) return fontHeight();
    bool zero = false;
    const int a = walk(true, &zero);
    if (!zero) return a;
    return walk(false, &zero);
}

void CQorImgList::SizeElement(CImgListEl& r, CLayoutElement& e) {
    const DibPtr& dib = r.m_image;
    auto natural = [&r](int side, int space) {
        int v = side;
        if (!r.m_link.empty()) v += 4;
        if (r.m_border != 0) v += 2 * r.m_border + 3;
        return ClampExtent(v + 2 * space);
    };
    if (r.m_width <= 0) r.m_width = natural(dib->Width(), r.m_hspace);
    if (r.m_height <= 0) r.m_height = natural(dib->Height(), r.m_vspace);

    const int a = e.m_height == 0 ? WalkAscent(r.m_node) : e.m_height - e.m_descent;
    e.m_height = r.m_height;
    e.m_width = r.m_width;
    switch (r.m_align) {
        case kImgAlignLeft:
        case kImgAlignBleedLeft:
        case kImgAlignRight:
        case kImgAlignBleedRight:
        case kImgAlignTop:
            e.m_descent = e.m_height - a;
            break;
        case kImgAlignMiddle:
            e.m_descent = e.m_height / 2;
            break;
        default:
            e.m_descent = 0;
            break;
    }
}

bool CQorImgList::AttachDib(const std::string& url, const DibPtr& dib) {
    if (!ValidDib(dib)) return false;
    // The geometry lock first, as a paint takes it before it draws the records: a pass never
    // reads an element halfway through its new size.
    std::unique_lock<std::mutex> geometry;
    if (m_owner) geometry = std::unique_lock<std::mutex>(m_owner->GeometryMutex());
    std::lock_guard<std::mutex> lock(m_mutex);
    bool taken = false;
    for (const auto& r : m_records) {
        if (r->m_url != url || !platform::TagCheck(r.get())) continue;
        CLayoutElement* e = ElementOf(r->m_node);
        if (!e) continue;
        r->m_image = SetUrlDibLocked(url, dib);
        r->m_flags |= kImgHasImage;
        // The background record points at the first element of the page, which is text: the
        // picture must not give that element its size.
        if (r->m_id != kBackgroundImageId) SizeElement(*r, *e);
        taken = true;
    }
    return taken;
}

DibPtr CQorImgList::ImageOf(ImageId id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    return r ? r->m_image : nullptr;
}

void CQorImgList::DropImage(ImageId id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CImgListEl* r = FindByIdLocked(id)) {
        r->m_image.reset();
        r->m_flags &= static_cast<std::uint16_t>(~kImgHasImage);
    }
}

void CQorImgList::SetRecordImage(CImgListEl& record, const DibPtr& dib) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record.m_image = dib;
}

void CQorImgList::InvalidateRecord(const CImgListEl& record) {
    if (!m_owner) return;
    QorRect rect;
    {
        std::lock_guard<std::mutex> geometry(m_owner->GeometryMutex());
        const CLayoutElement* e = ElementOf(record.m_node);
        if (!e) return;
        rect = e->m_rect;
    }
    m_owner->InvalidateImageRect(rect);
}

void CQorImgList::SetLinkColor(ColorRef colour) {
    m_linkColor = colour;
}

void CQorImgList::DrawImage(ImageId id, Painter& painter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    if (!r) return;
    const CLayoutElement* e = ElementOf(r->m_node);
    if (!e) return;

    QorRect rc = e->m_rect;
    rc.bottom -= 1;
    rc.top += r->m_vspace;
    rc.bottom -= r->m_vspace;
    rc.left += r->m_hspace;
    rc.right -= r->m_hspace;
    int left = rc.left, top = rc.top, right = rc.right, bottom = rc.bottom;

    if (r->IsLinked() && r->m_border != 0) {
        const ColorRef link = m_owner ? m_owner->LinkColorInUse() : m_linkColor;
        painter.SetPen(PenDesc{PenStyle::Solid, 2, link});
        painter.SetBrush(kNullBrush);
        painter.Rectangle(QorRect{left + 1, top + 1, right, bottom});
        left += 1;
        top += 1;
        right -= 2;
        bottom -= 3;
    }
    if (m_imgBorder && r->m_border != 0) {
        // Light top and left, dark bottom and right; the lines leave out their end points.
        painter.SetPen(kWhitePen);
        painter.MoveTo(left + 1, bottom);
        painter.LineTo(right - 1, bottom);
        painter.LineTo(right - 1, top + 1);
        painter.SetPen(kGreyPen);
        painter.LineTo(left + 1, top + 1);
        painter.LineTo(left + 1, bottom);
        painter.SetPen(kLightGreyPen);
        painter.MoveTo(left + 2, bottom - 1);
        painter.LineTo(right - 2, bottom - 1);
        painter.LineTo(right - 2, top + 2);
        painter.SetPen(kBlackPen);
        painter.LineTo(left + 2, top + 2);
        painter.LineTo(left + 2, bottom - 1);
    }
    const int b = r->m_border;
    const QorRect inner{left + b + 2, top + b + 2, right - b - 1, bottom - b};

    if (r->HasImage() && ValidDib(r->m_image)) {
        ImageServices().DrawDib(painter, r->m_image, inner);
        for (const CImgOverlay& o : r->m_overlays) {
            const CImgListEl* over = FindByIdLocked(o.id);
            if (!over || !ValidDib(over->m_image)) continue;
            ImageServices().DrawDib(painter, over->m_image,
                                    QorRect{left + o.x, top + o.y, left + o.x + over->m_width,
                                            top + o.y + over->m_height});
        }
    } else {
        ImageServices().DrawPlaceholder(painter, inner);
    }

    const CImgListEl::Data data = r->SnapshotData();
    if (!m_imagesWhileLoading) {
        painter.SetBkMode(BkMode::Opaque);
        painter.SetFont(kProgressFont);
        if (data.received != 0 && data.total != 0 && data.total > data.received) {
            const double part = static_cast<double>(inner.Width()) *
                                static_cast<double>(data.received) /
                                static_cast<double>(data.total);
            painter.FillRect(
                QorRect{inner.left, inner.top, left + static_cast<int>(part), inner.bottom},
                kDarkGrayBrush);
        }
        if (data.received != data.total) {
            painter.SetTextAlign(TextAlign::Top);
            painter.TextOut(left + 2, top + 2, std::to_string(data.received));
            painter.SetTextAlign(TextAlign::Bottom);
            painter.TextOut(left + 2, bottom - 2, std::to_string(data.total));
        }
        painter.SetBkMode(BkMode::Transparent);
    }
    if (data.received == data.total && !r->m_alt.empty() && !r->HasImage()) {
        painter.SetTextAlign(TextAlign::Bottom);
        painter.TextOut(left + 2, bottom - 2, r->m_alt);
    }
}

int CQorImgList::OnImageProgress(ImageId id, long received, long total, ReceiveBufferPtr data) {
    CImgListEl* r = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        r = FindByIdLocked(id);
        if (!r) return 0;
        r->StoreData(received, total, std::move(data));
        r->m_dataEvent.Set();
    }
    if (m_imagesWhileLoading) {
        if (id != kBackgroundImageId && !r->m_threadStarted.load() && received >= 21)
            StartDecodeThread(r);
        return 0;
    }
    // The next paint of the element shows the bar and the counts.
    InvalidateRecord(*r);
    return 1;
}

void CQorImgList::StartDecodeThread(CImgListEl* record) {
    if (!platform::TagCheck(record)) return;
    // The last decoder has given up its thread-started mark before its completion Send; its
    // thread object goes once it has set the done event.
    if (record->m_decodeThread.joinable()) {
        while (!platform::UiWait(record->m_doneEvent, 500)) {
            if (platform::MessageBus::Instance().IsShutDown()) {
                record->m_doneEvent.Wait();
                break;
            }
        }
        record->m_decodeThread.join();
    }
    record->m_threadStarted = true;
    record->m_doneEvent.Reset();
    record->m_decodeThread = ImageServices().StartDecoder(*record);
}

void CQorImgList::OnImageData(ImageId id, const std::string& finalUrl, long length,
                              ReceiveBufferPtr data) {
    CImgListEl* r = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        r = FindByIdLocked(id);
        if (r && !r->m_threadStarted.load()) {
            // The decoder reads the buffer by its own reference, which keeps it whole while
            // the loader goes on to its next load.
            r->m_url = finalUrl;
            r->StoreData(length, length, data);
            r->m_dataEvent.Set();
        }
    }
    if (!r || r->m_threadStarted.load()) {
        OnImageProgress(id, length, length, std::move(data));
        return;
    }
    StartDecodeThread(r);
}

bool CQorImgList::OnDecodeCompleted(CImgListEl& record, int result) {
    if (!platform::TagCheck(&record)) return false;
    if (result != 0) {
        DibPtr placeholder = ImageServices().Placeholder();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            record.m_image = placeholder;
        }
        if (record.m_threadStarted.load()) return false;
        // The placeholder is cached under the URL, so the picture is not fetched again; the
        // records keep their element and show it with their ALT text, which a picture that
        // counted as present would hide.
        if (placeholder) ImageServices().AddCached(record.m_url, placeholder);
        return false;
    }
    // An interim report of a decoder that goes on waiting for data stores nothing.
    if (record.m_threadStarted.load()) return false;
    DibPtr dib;
    std::string url;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dib = record.m_image;
        url = record.m_url;
    }
    if (!ValidDib(dib)) return false;
    dib->MakePalette(0);
    ImageServices().AddCached(url, dib);
    if (record.m_id == kBackgroundImageId) {
        SetDib(kBackgroundImageId, dib);
        return true;
    }
    AttachDib(url, dib);
    if (m_owner && !m_owner->IsPrinting()) m_owner->RequestImageLayout();
    SetHasImage(record.m_id);
    return true;
}

// --- Image maps and mouse handling ----------------------------------------------------------

namespace {

// The status line's codes: save the text, show the text in lParam.
constexpr platform::WParam kStatusSave = 5;
constexpr platform::WParam kStatusSetText = 1;

}  // namespace

bool CImgListEl::HitTest(int x, int y, std::string* link) const {
    if (!m_list) return false;
    std::lock_guard<std::mutex> lock(m_list->m_mutex);
    return m_list->HitTestLocked(*this, x, y, link);
}

bool CQorImgList::HitTestLocked(const CImgListEl& record, int x, int y, std::string* link) const {
    for (auto it = record.m_overlays.rbegin(); it != record.m_overlays.rend(); ++it) {
        const CImgListEl* over = FindByIdLocked(it->id);
        if (!over) return false;
        const QorRect rect{it->x, it->y, it->x + over->m_width, it->y + over->m_height};
        // An overlay without a link of its own is only a picture: what lies under it counts.
        if (over->m_link.empty() || !rect.Contains(QorPoint{x, y})) continue;
        if (link) *link = over->m_link;
        return true;
    }
    for (auto it = record.m_areas.rbegin(); it != record.m_areas.rend(); ++it) {
        const CImgArea* area = it->get();
        if (!platform::TagCheck(area) || !area->m_region.Contains(x, y)) continue;
        if (link) *link = area->m_link;
        return true;
    }
    return false;
}

CQorImgList::PointState CQorImgList::StateAt(ImageId id, int ex, int ey) const {
    PointState state;
    std::lock_guard<std::mutex> lock(m_mutex);
    const CImgListEl* r = FindByIdLocked(id);
    if (!r) return state;
    state.known = true;
    state.flags = r->m_flags.load();
    state.url = r->m_url;
    state.link = r->m_link;
    state.alt = r->m_alt;
    state.formIndex = r->m_formIndex;
    state.hit = HitTestLocked(*r, ex, ey, &state.hitLink);
    return state;
}

std::string CQorImgList::PointState::StatusText() const {
    return hit ? hitLink : link + "   " + url;
}

bool CQorImgList::StatusText(const CLayoutElement& element, int x, int y, std::string* text) const {
    return StatusTextAt(static_cast<ImageId>(element.m_props.Id()), x - element.m_rect.left,
                        y - element.m_rect.top, text);
}

bool CQorImgList::StatusTextAt(ImageId id, int ex, int ey, std::string* text) const {
    const PointState state = StateAt(id, ex, ey);
    if (state.known && text) *text = state.StatusText();
    return state.known;
}

ImgCursor CQorImgList::OnMouseMove(const CLayoutElement& element, int x, int y, bool* once,
                                   std::string* shown) {
    return OnMouseMoveAt(static_cast<ImageId>(element.m_props.Id()), x - element.m_rect.left,
                         y - element.m_rect.top, once, shown);
}

ImgCursor CQorImgList::OnMouseMoveAt(ImageId id, int ex, int ey, bool* once, std::string* shown) {
    const PointState c = StateAt(id, ex, ey);
    if (!c.known) return ImgCursor::kArrow;
    if (once && !*once) {
        const std::string text = c.StatusText();
        if (const platform::TargetHandle frame = m_owner ? m_owner->FrameHandle() : 0) {
            auto& bus = platform::MessageBus::Instance();
            bus.Send(frame, WM_QOR_DRAWSTATUSLINE, kStatusSave, 0);
            bus.Send(frame, WM_QOR_DRAWSTATUSLINE, kStatusSetText,
                     reinterpret_cast<platform::LParam>(text.c_str()));
        }
        *once = true;
        if (shown) *shown = text;
    }
    if (c.hit) return ImgCursor::kHand;
    if (c.flags & kImgIsMap) return ImgCursor::kCross;
    if ((c.flags & kImgHasImage) && !(c.flags & kImgLinked)) return ImgCursor::kArrow;
    return ImgCursor::kHand;
}

void CQorImgList::OnClick(const CLayoutElement& element, unsigned keyFlags, int x, int y,
                          IImgClickActions& actions) {
    OnClickAt(static_cast<ImageId>(element.m_props.Id()), keyFlags, x - element.m_rect.left,
              y - element.m_rect.top, actions);
}

void CQorImgList::OnClickAt(ImageId id, unsigned keyFlags, int ex, int ey,
                            IImgClickActions& actions) {
    const PointState c = StateAt(id, ex, ey);
    if (!c.known) return;
    // Each action may start a navigation that empties this list: only the copies are used.
    if (c.hit) {
        actions.LoadUrl(c.hitLink);
        return;
    }
    if (c.flags & kImgFormImage) {
        if (actions.SubmitMultipartImage(c.formIndex, c.alt, ex, ey)) return;
        const std::string name = UrlEncodeField(c.alt);
        std::string query = actions.BuildFormQuery(c.formIndex);
        query += name + ".x=" + std::to_string(ex) + "&" + name + ".y=" + std::to_string(ey);
        actions.SubmitForm(query, c.formIndex);
        return;
    }
    const bool linked = (c.flags & kImgLinked) != 0;
    if ((keyFlags & kImgKeyControl) || (!(c.flags & kImgHasImage) && !linked)) {
        SetHasImage(id);
        actions.FetchImage(c.url, id);
        return;
    }
    // A picture marked as linked by an overlay's map but inside no link has nothing to follow:
    // its empty link would load the page itself again.
    if (!linked || c.link.empty()) return;
    if (c.flags & kImgIsMap)
        actions.LoadUrl(c.link + "?" + std::to_string(ex) + "," + std::to_string(ey));
    else
        actions.LoadUrl(c.link);
}

// --- Document archives ---------------------------------------------------------------------------

void CQorImgList::Serialize(platform::ArchiveWriter& out, CQorImgCache* cache) const {
    struct Shown {
        std::string url;
        DibPtr dib;
    };
    std::vector<Shown> shown;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& r : m_records) {
            if (shown.size() == 0xFFFF) break;  // the count has 16 bits
            if (r && platform::TagCheck(r.get()) && r->m_image && r->m_image->IsValid())
                shown.push_back({r->m_url, r->m_image});
        }
    }
    out.WriteU16(static_cast<std::uint16_t>(shown.size()));
    for (const Shown& s : shown) {
        // Another thread may evict the element between the two calls, and a cache without slots
        // holds nothing: the record's own element stands in, so the count never lies.
        if (cache && cache->Add(s.url, s.dib) && cache->StoreElementOf(out, s.dib.get())) continue;
        CImgCacheEl el;
        el.m_url = s.url;
        el.m_dib = s.dib;
        el.m_lastUse = static_cast<std::uint32_t>(std::time(nullptr));
        CQorImgCache::WriteElement(out, el);
    }
}

bool CQorImgList::Serialize(platform::ArchiveReader& in, std::vector<CImgCacheEl>* images) {
    if (!images) return false;
    images->clear();
    try {
        const std::uint16_t n = in.ReadU16();
        for (std::uint16_t i = 0; i < n; ++i) {
            CImgCacheEl el;
            if (!CQorImgCache::ReadElement(in, &el) || !el.m_dib) return false;
            images->push_back(std::move(el));
        }
        return true;
    } catch (const platform::ArchiveError& e) {
        if (e.GetCause() == platform::ArchiveError::kIoError) throw;
        return false;
    }
}
