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

class CAttrsCache;
// This thread's cache while it exists: a plain pointer, which stays readable while the thread's
// other objects are destroyed.
thread_local CAttrsCache* t_liveCache = nullptr;

// The records this thread made or shared last, each held once more by the cache. Consecutive
// runs of a page come back to the same few formats (the plain text between bold words and
// links), so these cover most of them; an equal record is shared instead of made again.
//
// Each slot also holds spare references, taken from the record in one step and handed to
// elements one by one, and it takes back the references of the elements that let go of its
// record on this thread: sharing and releasing a cached record is then no atomic operation per
// element. The count of a record in the cache never falls to 1, so no element takes it for its
// own and changes it in place.
class CAttrsCache {
public:
    CAttrsCache() { t_liveCache = this; }
    ~CAttrsCache() {
        t_liveCache = nullptr;
        for (Slot& s : m_slots) Drop(s);
    }
    CAttrsCache(const CAttrsCache&) = delete;
    CAttrsCache& operator=(const CAttrsCache&) = delete;

    // An equal record with one reference for the caller, or null.
    CElementAttrs* Take(CParaStyle* para, CFontStyle* font, const std::string& link) {
        if (Matches(m_slots[m_lastHit], para, font, link)) return Hand(m_slots[m_lastHit]);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (Matches(m_slots[i], para, font, link)) {
                m_lastHit = i;
                return Hand(m_slots[i]);
            }
        }
        return nullptr;
    }
    // A new record (one reference, the caller's) goes into the cache, which takes one more.
    void Keep(CElementAttrs* a) {
        a->m_refs.fetch_add(1, std::memory_order_relaxed);
        Drop(m_slots[m_next]);
        m_slots[m_next] = Slot{a, 0};
        m_lastHit = m_next;
        m_next = (m_next + 1) % m_slots.size();
    }
    // Takes over a reference the caller lets go of when the record is a cached one.
    bool Return(CElementAttrs* a) {
        for (Slot& s : m_slots) {
            if (s.attrs == a) {
                ++s.spare;
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int kSpareBatch = 64;
    struct Slot {
        CElementAttrs* attrs = nullptr;
        int spare = 0;  // references held beyond the cache's own
    };

    static bool Matches(const Slot& s, CParaStyle* para, CFontStyle* font,
                        const std::string& link) {
        const CElementAttrs* a = s.attrs;
        return a && a->m_para == para && a->m_font == font && a->m_link == link;
    }
    static CElementAttrs* Hand(Slot& s) {
        if (s.spare == 0) {
            s.attrs->m_refs.fetch_add(kSpareBatch, std::memory_order_relaxed);
            s.spare = kSpareBatch;
        }
        --s.spare;
        return s.attrs;
    }
    // A cached record is never changed in place, so it holds nothing but its formats.
    static void Drop(Slot& s) {
        CElementAttrs* a = s.attrs;
        const int held = 1 + s.spare;
        s = Slot{};
        if (a && a->m_refs.fetch_sub(held, std::memory_order_acq_rel) == held) delete a;
    }

    std::array<Slot, 8> m_slots{};
    std::size_t m_next = 0;
    std::size_t m_lastHit = 0;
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
    if (!a) return;
    if (CAttrsCache* cache = t_liveCache; cache && cache->Return(a)) return;
    if (a->m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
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
    if (CElementAttrs* same = cache.Take(para, font, link)) {
        // The reference taken comes back to the cache when the record was this element's.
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
