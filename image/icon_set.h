// The built-in pictures: the placeholder of images not loaded (or not decodable), the note
// icons, the dingbats and the gopher item icons. One set for the program, made at start-up after
// the palettes; its bitmaps are shared like any other and live as long as somebody holds them.
#pragma once
#include <array>
#include <string_view>

#include "image/qor_dib.h"

class CIconSet {
public:
    static constexpr int kSlots = 18;
    static constexpr int kPlaceholder = 1;

    // Slot 0 a blank 1 x 1 bitmap, slots 1 to 17 from their bitmap resources (a blank 1 x 1
    // bitmap for a resource that cannot be read).
    CIconSet();
    ~CIconSet();
    CIconSet(const CIconSet&) = delete;
    CIconSet& operator=(const CIconSet&) = delete;

    // The bitmap of slot n for n from 1 to 17, else null.
    DibPtr GetIcon(int n) const;
    // Slot n (1 to 17) stretched into the rectangle, transparent; other numbers draw nothing.
    void Draw(IDibCanvas& canvas, int n, const DibRect& dest) const;
    // The slot of an icon name ("internal-gopher-menu") or icon entity ("&folder;"), exact and
    // case-sensitive; 0 for any other text.
    static int IndexFromName(std::string_view name);
    // Whether one of the 18 slots holds that same bitmap.
    bool IsBuiltin(const CQorDib* dib) const;
    // The bitmap resource id of slot n (1 to 17), else 0.
    static unsigned ResourceOf(int n);

private:
    std::array<DibPtr, kSlots> m_slots;
};
