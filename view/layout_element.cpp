// Layout elements and their properties.
#include "view/layout_element.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {
std::atomic<CElementProps::ControlDestroyer> g_destroyer{nullptr};

const std::string& EmptyString() {
    static const std::string* empty = new std::string;
    return *empty;
}

// The records this thread made or shared last, each held once more by the cache. Consecutive
// runs of a page come back to the same few formats (the plain text between bold words and
// links), so these cover most of them; an equal record is shared instead of made again.
class CAttrsCache {
public:
    ~CAttrsCache() {
        for (CElementAttrs*& a : m_slots) Release(a);
    }
    CElementAttrs* Find(CParaStyle* para, CFontStyle* font, const std::string& link) {
        for (CElementAttrs* a : m_slots)
            if (a && a->m_para == para && a->m_font == font && a->m_link == link) return a;
        return nullptr;
    }
    void Keep(CElementAttrs* a) {
        a->m_refs.fetch_add(1, std::memory_order_relaxed);
        Release(m_slots[m_next]);
        m_slots[m_next] = a;
        m_next = (m_next + 1) % m_slots.size();
    }
    static void Release(CElementAttrs*& a) {
        if (a && a->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete a;
        a = nullptr;
    }

private:
    std::array<CElementAttrs*, 8> m_slots{};
    std::size_t m_next = 0;
};

CAttrsCache& ThreadCache() {
    thread_local CAttrsCache cache;
    return cache;
}

}  // namespace

// ---- CElementText

char* CElementText::HeapPointer() const {
    char* p = nullptr;
    std::memcpy(&p, m_bytes, sizeof p);
    return p;
}

void CElementText::Free() {
    if (OnHeap()) std::free(HeapPointer());
}

std::size_t CElementText::size() const {
    if (!OnHeap()) return kInline - static_cast<unsigned char>(m_bytes[kInline]);
    std::uint32_t n = 0;
    std::memcpy(&n, m_bytes + sizeof(char*), sizeof n);
    return n;
}

const char* CElementText::data() const {
    return OnHeap() ? HeapPointer() : m_bytes;
}

void CElementText::assign(const char* data, std::size_t length) {
    if (length <= kInline) {
        // The source may lie in this record's own buffer.
        char copy[kInline];
        std::memcpy(copy, data, length);
        Free();
        std::memcpy(m_bytes, copy, length);
        SetInlineLength(length);
        return;
    }
    char* p = static_cast<char*>(std::malloc(length + 1));
    if (!p) {
        clear();
        return;
    }
    std::memcpy(p, data, length);
    p[length] = '\0';
    Free();
    std::memcpy(m_bytes, &p, sizeof p);
    const auto n = static_cast<std::uint32_t>(length);
    std::memcpy(m_bytes + sizeof(char*), &n, sizeof n);
    m_bytes[kInline] = static_cast<char>(kOnHeap);
}

std::ostream& operator<<(std::ostream& os, const CElementText& t) {
    return os << t.view();
}

void CElementText::push_back(char c) {
    std::string s = str();
    s.push_back(c);
    assign(s.data(), s.size());
}

// ---- CElementProps

void CElementProps::SetControlDestroyer(ControlDestroyer destroyer) {
    g_destroyer = destroyer;
}

CElementProps::~CElementProps() {
    if (m_attrs && m_attrs->m_control) {
        if (ControlDestroyer d = g_destroyer.load()) d(m_attrs->m_control);
        m_attrs->m_control = 0;
    }
    ReleaseAttrs();
}

const std::string& CElementProps::LinkTarget() const {
    return m_attrs ? m_attrs->m_link : EmptyString();
}

void CElementProps::ReleaseAttrs() {
    CElementAttrs* a = m_attrs;
    m_attrs = nullptr;
    if (!a || a->m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A table and a cell start only point to their table; the table list frees it. Anything
    // else belongs to the element and is freed once, after the tag check. (A record with an
    // object is shared only by the cell starts of one table, whose object is that table; any
    // other such record's last holder is its element.)
    if (a->m_object && !IsTable() && !IsTableCell() && platform::TagCheck(a->m_object))
        delete a->m_object;
    delete a;
}

template <class Change>
void CElementProps::Modify(Change change) {
    if (m_attrs && m_attrs->m_refs.load(std::memory_order_acquire) == 1) {
        change(*m_attrs);
        return;
    }
    auto* fresh = new CElementAttrs;
    if (m_attrs) {
        fresh->m_para = m_attrs->m_para;
        fresh->m_font = m_attrs->m_font;
        fresh->m_link = m_attrs->m_link;
        fresh->m_id = m_attrs->m_id;
        fresh->m_control = m_attrs->m_control;
        fresh->m_object = m_attrs->m_object;
    }
    change(*fresh);
    // The old record was shared, so it holds no object of this element's.
    ReleaseAttrs();
    m_attrs = fresh;
}

void CElementProps::Share(CParaStyle* para, CFontStyle* font, const std::string& link) {
    CAttrsCache& cache = ThreadCache();
    if (CElementAttrs* same = cache.Find(para, font, link)) {
        if (same == m_attrs) return;
        same->m_refs.fetch_add(1, std::memory_order_relaxed);
        ReleaseAttrs();
        m_attrs = same;
        return;
    }
    // Made before the old record goes: link may be its text.
    auto* fresh = new CElementAttrs;
    fresh->m_para = para;
    fresh->m_font = font;
    fresh->m_link = link;
    cache.Keep(fresh);
    ReleaseAttrs();
    m_attrs = fresh;
}

void CElementProps::SetFormats(CParaStyle* para, CFontStyle* font, const std::string& link) {
    if (ParaStyle() == para && FontStyle() == font && LinkTarget() == link) return;
    if (m_attrs && !m_attrs->Shareable()) {
        Modify([&](CElementAttrs& a) {
            a.m_para = para;
            a.m_font = font;
            a.m_link = link;
        });
        return;
    }
    Share(para, font, link);
}

void CElementProps::SetFormats(CParaStyle* para, CFontStyle* font) {
    SetFormats(para, font, LinkTarget());
}

void CElementProps::SetParaStyle(CParaStyle* style) {
    SetFormats(style, FontStyle(), LinkTarget());
}

void CElementProps::SetFontStyle(CFontStyle* style) {
    SetFormats(ParaStyle(), style, LinkTarget());
}

void CElementProps::SetLinkTarget(const std::string& url) {
    SetFormats(ParaStyle(), FontStyle(), url);
}

void CElementProps::SetId(std::int32_t id) {
    if (Id() == id) return;
    Modify([&](CElementAttrs& a) { a.m_id = id; });
}

void CElementProps::SetControlWindow(ControlHandle window) {
    if (ControlWindow() == window) return;
    Modify([&](CElementAttrs& a) { a.m_control = window; });
}

void CElementProps::SetObject(CElementObject* object) {
    if (Object() == object) return;
    if (CElementObject* old = Object()) {
        if (!IsTable() && !IsTableCell() && platform::TagCheck(old)) delete old;
        Modify([](CElementAttrs& a) { a.m_object = nullptr; });
    }
    if (object) Modify([&](CElementAttrs& a) { a.m_object = object; });
}

void CElementProps::ShareAttrsOf(const CElementProps& other) {
    CElementAttrs* a = other.m_attrs;
    if (a == m_attrs) return;
    if (a) a->m_refs.fetch_add(1, std::memory_order_relaxed);
    ReleaseAttrs();
    m_attrs = a;
}

void CElementProps::Reset() {
    m_text.clear();
    m_align = kAlignLeft;
    ReleaseAttrs();
    m_flags = 0;
}

void CLayoutElement::Reset() {
    m_cellPos = 0;
    m_width = 0;
    m_height = 0;
    m_descent = 0;
    m_leftMargin = 0;
    m_rightMargin = 0;
    m_props.Reset();
}
