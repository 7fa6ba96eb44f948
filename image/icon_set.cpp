// The built-in pictures and their names.
#include "image/icon_set.h"

#include <string_view>

namespace {

// Ties each numbered slot to a bitmap resource and, for some slots, to a gopher name and an
// entity. The constructor makes one bitmap for every table row, and text is turned into a slot
// number by searching the same table, so the number found can be passed straight to the fetching
// and drawing methods.
struct IconRow {
    unsigned resource;
    const char* gopherName;  // null when no icon name selects it
    const char* entity;      // null when no entity selects it
};

// Slots 1 to 17.
constexpr IconRow kIcons[CIconSet::kSlots - 1] = {
    {102, nullptr, nullptr},
    {104, nullptr, nullptr},
    {210, nullptr, nullptr},
    {214, nullptr, nullptr},
    {248, nullptr, "&document;"},
    {216, nullptr, nullptr},
    {212, nullptr, nullptr},
    {217, nullptr, nullptr},
    {233, "internal-gopher-index", "&index;"},
    {235, "internal-gopher-menu", "&folder;"},
    {237, "internal-gopher-binary", "&binary.document;"},
    {239, "internal-gopher-unknown", "&unknown.document;"},
    {240, "internal-gopher-image", "&image;"},
    {241, "internal-gopher-movie", "&film;"},
    {242, "internal-gopher-text", "&text.document;"},
    {243, "internal-gopher-sound", "&audio;"},
    {245, "internal-gopher-telnet", "&telnet;"},
};

}  // namespace

CIconSet::CIconSet() {
    m_slots[0] = std::make_shared<CQorDib>();
    for (int n = 1; n < kSlots; ++n) m_slots[n] = std::make_shared<CQorDib>(kIcons[n - 1].resource);
}

CIconSet::~CIconSet() = default;

unsigned CIconSet::ResourceOf(int n) {
    return n >= 1 && n < kSlots ? kIcons[n - 1].resource : 0;
}

DibPtr CIconSet::GetIcon(int n) const {
    if (n < 1 || n >= kSlots) return nullptr;
    return m_slots[n];
}

void CIconSet::Draw(IDibCanvas& canvas, int n, const DibRect& dest) const {
    if (n < 1 || n >= kSlots || !m_slots[n] || !m_slots[n]->IsValid()) return;
    m_slots[n]->Draw(canvas, dest);
}

int CIconSet::IndexFromName(std::string_view name) {
    for (int n = 1; n < kSlots; ++n) {
        // Row n - 1 belongs to slot n: "&folder;" stands in row 9 and gives 10. The null tests
        // must come first, since comparing a string view with a null pointer is undefined.
        const IconRow& row = kIcons[n - 1];
        if ((row.gopherName && name == row.gopherName) || (row.entity && name == row.entity))
            return n;
    }
    return 0;
}

bool CIconSet::IsBuiltin(const CQorDib* dib) const {
    if (!dib) return false;
    // The loop also covers slot 0, which GetIcon never hands out; slots without a valid bitmap
    // match nothing.
    for (const DibPtr& slot : m_slots)
        if (slot && slot->IsValid() && slot->IsSame(dib)) return true;
    return false;
}
