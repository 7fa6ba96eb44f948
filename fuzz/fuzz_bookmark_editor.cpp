// Fuzz target of the bookmark editor: the first bytes up to a NUL are button presses and line
// choices, the rest a bookmark file. Whatever is pressed, the selection names a line or none, the
// list box has a line per entry, the end entry stays last, and Insert, Delete and Move change the
// number of entries by what they are meant to.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/bookmark_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    const std::string_view ops = all.substr(0, split);
    const std::string_view file = split == std::string_view::npos ? "" : all.substr(split + 1);
    CBookmarkEditor ed(CBookmarkList::FromData(file));
    ed.m_title = "t";
    ed.m_url = "u";
    ed.Init();
    const bool endLast = !ed.Entries().empty() && ed.Entries().back()->IsEnd();
    for (const char c : ops) {
        const std::size_t before = ed.Entries().size();
        const bool pending = ed.IsMovePending();
        const auto op = static_cast<unsigned char>(c);
        switch (op % 8) {
            case 0:
                ed.OnSelChange(static_cast<int>(op / 8) - 1);
                break;
            case 1:
                ed.OnInsert();
                if (ed.Entries().size() != before + (ed.GetSelection() >= 0 ? 1 : 0))
                    __builtin_trap();
                break;
            case 2:
                ed.OnChange();
                break;
            case 3:
                ed.OnDelete();
                if (ed.Entries().size() > before || ed.Entries().size() + 1 < before)
                    __builtin_trap();
                break;
            case 4:
                ed.OnUp();
                break;
            case 5:
                ed.OnDown();
                break;
            case 6:
                ed.OnMove();
                if (pending != ed.IsMovePending() &&
                    ed.Entries().size() != (pending ? before + 1 : before - 1))
                    __builtin_trap();
                break;
            default:
                ed.OnRadio(CBookmarkEditor::kRadioLink + static_cast<int>(op / 8) % 3);
                break;
        }
        if (ed.Entries().size() != ed.Lines().size()) __builtin_trap();
        const int sel = ed.GetSelection();
        if (sel < -1 || sel >= static_cast<int>(ed.Entries().size())) __builtin_trap();
        if (endLast && !ed.Entries().back()->IsEnd()) __builtin_trap();
        if (op % 8 >= 1 && op % 8 <= 6 && ed.Entries().size() != before) {
            // Only Insert, Delete and Move add or remove.
            if (op % 8 != 1 && op % 8 != 3 && op % 8 != 6) __builtin_trap();
        }
    }
    const std::size_t before = ed.Entries().size();
    const bool pending = ed.IsMovePending();
    // OK puts a held entry back before it writes.
    ed.FinishPendingMove();
    if (ed.IsMovePending() || ed.Entries().size() != before + (pending ? 1 : 0)) __builtin_trap();
    return 0;
}
