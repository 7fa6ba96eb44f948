// The paragraph-style and character-style tables.
#include "view/style_tables.h"

#include <algorithm>
#include <cstdlib>

#include "view/mul_div.h"

namespace {

// Both tables hold their records through unique_ptr in a vector, so growth moves the pointers and
// never the records they point to. Lookups walk the vector in table order and the first match
// wins; an unknown id falls back to the front record, an unknown name gives null. The Create, Copy
// and Apply methods build on these lookups and take no lock themselves, because the mutex is not
// recursive. Intern searches and appends under one lock, using the two comparison functions below.
// Scale, Rescale and the setters for all records change values in place, so whoever holds a
// pointer into the table sees the new values.
bool SameParaFormat(const CParaStyle& a, const CParaStyle& b) {
    return a.m_leftIndent == b.m_leftIndent && a.m_rightIndent == b.m_rightIndent &&
           a.m_firstIndent == b.m_firstIndent && a.m_leading == b.m_leading &&
           a.m_spaceAbove == b.m_spaceAbove && a.m_spaceBelow == b.m_spaceBelow &&
           a.m_name == b.m_name;
}

// The name takes part, so two formats that look alike under different names stay separate records
// and each can still be found by its name.
bool SameFontFormat(const CFontStyle& a, const CFontStyle& b) {
    return a.LogFont() == b.LogFont() && a.GetColour() == b.GetColour() &&
           a.GetTransform() == b.GetTransform() && a.GetName() == b.GetName();
}

}  // namespace

// Built once on first use, then shared by both tables. Indices 0 to 8 hold 1000 to 1008, index 9
// holds kStyleOL and index 10 kStyleUL, so an id cannot be turned into an index by subtracting
// 1000. The front entry also matters: it is the fallback for unknown ids.
const std::vector<int>& StyleTableOrder() {
    static const std::vector<int> order = [] {
        std::vector<int> o;
        for (int id = 1000; id <= 1008; ++id) o.push_back(id);
        o.push_back(kStyleOL);
        o.push_back(kStyleUL);
        for (int id = 1011; id <= kLastStyleId; ++id) o.push_back(id);
        return o;
    }();
    return order;
}

// ---- CParaStyleTable

CParaStyleTable::CParaStyleTable(bool load) {
    // A table left empty has no fallback record: FindById gives null until something is added.
    if (!load) return;
    for (int id : StyleTableOrder()) m_styles.push_back(std::make_unique<CParaStyle>(id));
}

CParaStyleTable::~CParaStyleTable() {
    m_tag = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_styles.clear();
}

// Does not look for an equal record, unlike Intern. A second record with the same id or name is
// appended, but the lookups keep returning the earlier one.
CParaStyle* CParaStyleTable::Add(CParaStyle* style) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!platform::TagCheck(style)) return m_styles.empty() ? nullptr : m_styles.front().get();
    m_styles.emplace_back(style);
    return style;
}

CParaStyle* CParaStyleTable::FindById(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles)
        if (s->m_id == id) return s.get();
    // In a loaded table an unknown id such as 5000 gives the record made for 1000, so a non-null
    // result does not prove that the id exists.
    return m_styles.empty() ? nullptr : m_styles.front().get();
}

CParaStyle* CParaStyleTable::FindByName(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles)
        if (s->m_name == name) return s.get();
    return nullptr;
}

std::unique_ptr<CParaStyle> CParaStyleTable::CreateById(int id) const {
    // The lock is already released when the copy is made. This relies on record values staying
    // unchanged while parsers run.
    if (CParaStyle* s = FindById(id)) return std::make_unique<CParaStyle>(*s);
    return std::make_unique<CParaStyle>(id);
}

std::unique_ptr<CParaStyle> CParaStyleTable::CreateByName(const std::string& name) const {
    // There is no fallback to the first record here: an unknown name gets a style of its own
    // instead of a copy of another one.
    if (CParaStyle* s = FindByName(name)) return std::make_unique<CParaStyle>(*s);
    return std::make_unique<CParaStyle>(name);
}

// Search and append share one lock, so two parsers interning equal formats at the same time end up
// with one record. Callers must go on with the returned pointer, since the one they passed may
// have been deleted.
CParaStyle* CParaStyleTable::Intern(CParaStyle* style, bool takeOwnership) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A record that is gone is treated as null: it must neither be kept nor freed twice.
    if (!platform::TagCheck(style)) return m_styles.empty() ? nullptr : m_styles.front().get();
    for (const auto& s : m_styles) {
        // At its own entry the record would equal itself, and the next test would delete what the
        // vector still owns.
        if (s.get() == style) return style;
        if (SameParaFormat(*s, *style)) {
            if (takeOwnership) delete style;
            return s.get();
        }
    }
    if (takeOwnership)
        m_styles.emplace_back(style);
    else
        m_styles.push_back(std::make_unique<CParaStyle>(*style));
    return m_styles.back().get();
}

// Because FindById falls back, an unknown id still returns 1 and gives the target the format and
// the id of the first record.
int CParaStyleTable::CopyById(int id, CParaStyle* target) const {
    CParaStyle* s = FindById(id);
    if (!s || !platform::TagCheck(target)) return 0;
    if (s != target) {
        target->CopyFrom(s);
        target->m_id = s->m_id;
    }
    return 1;
}

int CParaStyleTable::CopyByName(const std::string& name, CParaStyle* target) const {
    CParaStyle* s = FindByName(name);
    if (!s || !platform::TagCheck(target)) return 0;
    if (s != target) {
        target->CopyFrom(s);
        target->m_id = s->m_id;
    }
    return 1;
}

// Rounding is applied to the stored values, so repeated calls add up: 10 by 1/3 becomes 3, and 3
// by 3/1 becomes 9, not 10. Records that become equal through rounding are not merged.
void CParaStyleTable::Scale(int xNum, int xDen, int yNum, int yDen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles) {
        s->m_leftIndent = MulDiv(s->m_leftIndent, xNum, xDen);
        s->m_rightIndent = MulDiv(s->m_rightIndent, xNum, xDen);
        s->m_firstIndent = MulDiv(s->m_firstIndent, xNum, xDen);
        s->m_leading = MulDiv(s->m_leading, yNum, yDen);
        s->m_spaceAbove = MulDiv(s->m_spaceAbove, yNum, yDen);
        s->m_spaceBelow = MulDiv(s->m_spaceBelow, yNum, yDen);
    }
}

void CParaStyleTable::SetForAll(int which, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles) {
        switch (which) {
            case 0:
                s->m_leftIndent = value;
                break;
            case 1:
                s->m_rightIndent = value;
                break;
            case 2:
                s->m_firstIndent = value;
                break;
            case 3:
                s->m_spaceAbove = value;
                break;
            case 4:
                s->m_spaceBelow = value;
                break;
            case 5:
                s->m_leading = value;
                break;
            default:
                // The selector is the same for every record, so the first one settles that nothing
                // is to be done.
                return;
        }
    }
}

// The count may be outdated once the lock is released, but it can only grow while the table lives,
// so an index below it stays valid for GetAt.
int CParaStyleTable::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_styles.size());
}

CParaStyle* CParaStyleTable::GetAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_styles.size())) return nullptr;
    return m_styles[static_cast<std::size_t>(index)].get();
}

// ---- CFontStyleTable

CFontStyleTable::CFontStyleTable(bool load) {
    if (!load) return;
    for (int id : StyleTableOrder()) m_styles.push_back(std::make_unique<CFontStyle>(id));
}

CFontStyleTable::~CFontStyleTable() {
    m_tag = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_styles.clear();
}

CFontStyle* CFontStyleTable::Add(CFontStyle* style) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!platform::TagCheck(style)) return m_styles.empty() ? nullptr : m_styles.front().get();
    m_styles.emplace_back(style);
    return style;
}

CFontStyle* CFontStyleTable::FindById(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles)
        if (s->GetId() == id) return s.get();
    return m_styles.empty() ? nullptr : m_styles.front().get();
}

CFontStyle* CFontStyleTable::FindByName(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

std::unique_ptr<CFontStyle> CFontStyleTable::CreateById(int id) const {
    if (CFontStyle* s = FindById(id)) return std::make_unique<CFontStyle>(*s);
    return std::make_unique<CFontStyle>(id);
}

std::unique_ptr<CFontStyle> CFontStyleTable::CreateByName(const std::string& name) const {
    if (CFontStyle* s = FindByName(name)) return std::make_unique<CFontStyle>(*s);
    return std::make_unique<CFontStyle>(name);
}

CFontStyle* CFontStyleTable::Intern(CFontStyle* style, bool takeOwnership) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!platform::TagCheck(style)) return m_styles.empty() ? nullptr : m_styles.front().get();
    for (const auto& s : m_styles) {
        if (s.get() == style) return style;
        if (SameFontFormat(*s, *style)) {
            // The caller then gets the stored record with the font and measuring service it
            // already has; those of the given record are dropped with it.
            if (takeOwnership) delete style;
            return s.get();
        }
    }
    if (takeOwnership)
        m_styles.emplace_back(style);
    else
        m_styles.push_back(std::make_unique<CFontStyle>(*style));
    return m_styles.back().get();
}

// Passes on less than CopyById of the paragraph table: the target's name, id and transform flags
// are not set here.
int CFontStyleTable::ApplyById(int id, CFontStyle* target) const {
    CFontStyle* s = FindById(id);
    if (!s || !platform::TagCheck(target)) return 0;
    target->SetLogFont(s->LogFont());
    target->SetColour(s->GetColour());
    return 1;
}

int CFontStyleTable::ApplyByName(const std::string& name, CFontStyle* target) const {
    CFontStyle* s = FindByName(name);
    // An unknown name leaves the target untouched.
    if (!s || !platform::TagCheck(target)) return 0;
    target->SetLogFont(s->LogFont());
    target->SetColour(s->GetColour());
    return 1;
}

void CFontStyleTable::Rescale(IFontService* measure, int xNum, int xDen, int yNum, int yDen) {
    // Fonts are made outside the lock (measuring may wait for the UI thread); records are never
    // removed while the table lives, so the snapshot stays valid.
    std::vector<CFontStyle*> styles;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A record added after this point is not in the snapshot and keeps its old size.
        for (const auto& s : m_styles) styles.push_back(s.get());
    }
    for (CFontStyle* s : styles) {
        s->SetHeight(MulDiv(s->GetHeight(), yNum, yDen));
        s->SetWidth(MulDiv(s->LogFont().width, xNum, xDen));
        s->SetMeasure(measure);
        // Comes last so that the font is made from the new height, width and measuring service.
        s->CreateFont();
    }
}

// Uses the same MulDiv as Rescale, so both round alike. The sign is dropped after scaling: heights
// of -16 and 12 by 3/2 become -24 and 18, and the result is 24. An empty table gives 0.
int CFontStyleTable::LargestScaledHeight(int yNum, int yDen) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int largest = 0;
    for (const auto& s : m_styles)
        largest = std::max(largest, std::abs(MulDiv(s->GetHeight(), yNum, yDen)));
    return largest;
}

void CFontStyleTable::SetMeasure(IFontService* measure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_styles) s->SetMeasure(measure);
}

// The setter runs with the table locked, so it must not call back into this table: the mutex would
// block its own thread.
void CFontStyleTable::ForEach(void (CFontStyle::*setter)(int), int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!setter) return;
    // unique_ptr has no ->* operator, hence the raw pointer.
    for (const auto& s : m_styles) (s.get()->*setter)(value);
}

void CFontStyleTable::ForEachNode(void (CFontStyle::*setter)(const std::string&),
                                  const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!setter) return;
    for (const auto& s : m_styles) (s.get()->*setter)(value);
}

int CFontStyleTable::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_styles.size());
}

CFontStyle* CFontStyleTable::GetAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (index < 0 || index >= static_cast<int>(m_styles.size())) return nullptr;
    return m_styles[static_cast<std::size_t>(index)].get();
}
