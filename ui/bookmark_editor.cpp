/*
 * Edits a flat list of bookmarks through handlers that act on one selected index. The handlers
 * that change entries look the index up with Selected and do nothing when it names no entry.
 * Nesting exists only as a level in each entry, so deleting and shifting first ask BlockEnd how
 * far a folder's contents reach. Insert, OnUp and OnDown end in OnSelChange, which makes the
 * controls follow the entry just placed. A move is a deletion and a later insertion joined by
 * saved texts, and Save completes it before writing.
 */
#include "ui/bookmark_editor.h"

#include <algorithm>
#include <iterator>
#include <utility>

// The list must not be null, since Entries and List dereference it without a test.
CBookmarkEditor::CBookmarkEditor(std::unique_ptr<CBookmarkList> list) : m_list(std::move(list)) {}

void CBookmarkEditor::Init() {
    m_radio = kRadioLink;
    // Set without OnSelChange, so the texts preset by the caller are not replaced by those of
    // entry 0.
    m_selection = Entries().empty() ? -1 : 0;
    m_upShown = false;
    m_downShown = false;
}

std::string CBookmarkEditor::LineText(const CBookmark& entry) {
    if (entry.IsSeparator()) return std::string(10, '-');
    // The clamp comes before the cast: a negative level turned into size_t would ask for a huge
    // string.
    return std::string(4 * static_cast<std::size_t>(std::max(entry.m_level, 0)), ' ') +
           entry.m_title;
}

std::vector<std::string> CBookmarkEditor::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(Entries().size());
    for (const auto& entry : Entries()) lines.push_back(LineText(*entry));
    return lines;
}

CBookmark* CBookmarkEditor::Selected() {
    if (m_selection < 0 || static_cast<std::size_t>(m_selection) >= List().size()) return nullptr;
    return List()[static_cast<std::size_t>(m_selection)].get();
}

// s must be a valid index. With levels 0, 1, 2, 0 and a folder at index 0 the result is 3; an
// empty folder gives s + 1.
std::size_t CBookmarkEditor::BlockEnd(std::size_t s) const {
    const auto& list = Entries();
    std::size_t e = s + 1;
    if (!list[s]->IsFolder()) return e;
    while (e < list.size() && !list[e]->IsEnd() && list[e]->m_level > list[s]->m_level) ++e;
    return e;
}

void CBookmarkEditor::OnRadio(int radio) {
    m_radio = radio;
    m_titleShown = radio != kRadioSeparator;
    m_urlShown = radio == kRadioLink;
}

void CBookmarkEditor::OnSelChange(int index) {
    // An index outside the list only drops the selection; texts, kind and buttons keep their last
    // state.
    if (index < 0 || static_cast<std::size_t>(index) >= Entries().size()) {
        m_selection = -1;
        return;
    }
    m_selection = index;
    m_upShown = index != 0;
    m_downShown = static_cast<std::size_t>(index) != Entries().size() - 1;
    const CBookmark& entry = *Entries()[static_cast<std::size_t>(index)];
    // The end entry is neither folder nor link, so it takes the last branch and checks the
    // separator kind.
    if (entry.IsFolder()) {
        OnRadio(kRadioFolder);
        m_title = entry.m_title;
    } else if (entry.IsLink()) {
        OnRadio(kRadioLink);
        m_title = entry.m_title;
        m_url = entry.m_url;
    } else {
        // The texts stay, so that they can be inserted elsewhere.
        OnRadio(kRadioSeparator);
    }
}

void CBookmarkEditor::Insert(bool restoring) {
    const CBookmark* before = Selected();
    if (!before) return;
    if (restoring) {
        m_title = m_savedTitle;
        m_url = m_savedUrl;
        m_radio = m_savedRadio;
    }
    auto entry = std::make_unique<CBookmark>();
    if (m_radio == kRadioLink) {
        entry->SetLink();
        entry->m_title = m_title;
        entry->m_url = m_url;
        // The id is always a fresh one, so a link put back by a move has another command id than
        // before.
        entry->m_id = m_list->TakeNextId();
    } else if (m_radio == kRadioFolder) {
        entry->SetFolder();
        entry->m_title = m_title;
    } else {
        entry->SetSeparator();
    }
    entry->m_level = before->m_level;
    // The new entry takes over the index m_selection and pushes the old one down, so the selection
    // already names it.
    List().insert(List().begin() + m_selection, std::move(entry));
    // The controls then show the new entry, as the list box's own notification would.
    OnSelChange(m_selection);
}

void CBookmarkEditor::OnInsert() {
    Insert(false);
}

void CBookmarkEditor::OnChange() {
    CBookmark* entry = Selected();
    if (!entry || entry->IsEnd()) return;
    // The checked kind decides which texts are copied; the entry's own kind stays as it is.
    if (m_radio == kRadioLink) {
        entry->m_title = m_title;
        entry->m_url = m_url;
    } else if (m_radio == kRadioFolder) {
        entry->m_title = m_title;
    }
}

void CBookmarkEditor::DeleteSelected() {
    CBookmark* entry = Selected();
    // The end entry stays: it is the line to insert before at the end of the list.
    if (!entry || entry->IsEnd()) return;
    const auto s = static_cast<std::size_t>(m_selection);
    const std::size_t e = BlockEnd(s);
    // A deleted folder leaves its contents behind, one level higher: entries at 1 and 2 under a
    // folder at 0 end at 0 and 1. This runs before the erase, which shifts the indexes.
    for (std::size_t i = s + 1; i < e; ++i) --List()[i]->m_level;
    List().erase(List().begin() + m_selection);
    // The index now names the entry that followed. It runs past the list only when the deleted
    // entry was the last one, with no end entry behind it.
    if (static_cast<std::size_t>(m_selection) >= List().size()) m_selection = -1;
}

void CBookmarkEditor::OnDelete() {
    DeleteSelected();
}

void CBookmarkEditor::OnUp() {
    CBookmark* entry = Selected();
    if (!entry || entry->IsEnd() || m_selection == 0) return;
    auto& list = List();
    const auto s = static_cast<std::size_t>(m_selection);
    const std::size_t e = BlockEnd(s);
    const int aboveLevel = list[s - 1]->m_level;
    // The entry above goes below the block.
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(s) - 1,
                list.begin() + static_cast<std::ptrdiff_t>(s),
                list.begin() + static_cast<std::ptrdiff_t>(e));
    // The pointer is still good, as rotate moves the owning pointers and not the entries. A folder
    // keeps its level so that it still fits the levels of its contents.
    if (!entry->IsFolder()) entry->m_level = aboveLevel;
    OnSelChange(m_selection - 1);
}

void CBookmarkEditor::OnDown() {
    CBookmark* entry = Selected();
    if (!entry || entry->IsEnd()) return;
    auto& list = List();
    const auto s = static_cast<std::size_t>(m_selection);
    const std::size_t e = BlockEnd(s);
    // Nothing follows the block but the end entry, which stays last.
    if (e >= list.size() || list[e]->IsEnd()) return;
    const CBookmark& next = *list[e];
    // Behind a folder's line the entry becomes its first content: a link at level 0 that passes a
    // folder at level 0 ends at level 1.
    const int level = next.m_level + (next.IsFolder() ? 1 : 0);
    // A folder that enters a folder takes its contents along.
    if (entry->IsFolder() && next.IsFolder()) {
        // Needs the old level, so it is taken before the entry gets its new one. For a folder
        // going from 0 to 1 the shift is 1, and contents at 1 go to 2.
        const int shift = level - entry->m_level;
        for (std::size_t i = s + 1; i < e; ++i) list[i]->m_level += shift;
    }
    entry->m_level = level;
    // The entry below goes above the block.
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(s),
                list.begin() + static_cast<std::ptrdiff_t>(e),
                list.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    OnSelChange(m_selection + 1);
}

void CBookmarkEditor::OnMove() {
    if (!m_movePending) {
        const CBookmark* entry = Selected();
        if (!entry || entry->IsEnd()) return;
        // Text typed but not yet applied travels along, because the edits are saved and not the
        // entry's own fields.
        m_savedTitle = m_title;
        m_savedUrl = m_url;
        m_savedRadio = m_radio;
        m_movePending = true;
        DeleteSelected();
        return;
    }
    // Without a line to insert before, the entry stays held.
    if (!Selected()) return;
    Insert(true);
    m_savedTitle.clear();
    m_savedUrl.clear();
    m_savedRadio = kRadioLink;
    m_movePending = false;
}

void CBookmarkEditor::FinishPendingMove() {
    if (!m_movePending) return;
    if (Selected()) {
        OnMove();
    } else if (!List().empty() && List().back()->IsEnd()) {
        m_selection = static_cast<int>(List().size()) - 1;
        OnMove();
    } else {
        // No line to insert before: the held entry goes at the end, before an end entry made
        // for the purpose and taken away again.
        List().push_back(std::make_unique<CBookmark>());
        // In a list of 3 the temporary entry has index 3; the held one is inserted there and
        // pushes it to 4, where pop_back removes it. Its level 0 puts the held entry on the top
        // level.
        m_selection = static_cast<int>(List().size()) - 1;
        OnMove();
        List().pop_back();
        m_selection = -1;
    }
}

bool CBookmarkEditor::Save(const std::string& path) {
    // The first press of Move has already taken the entry out of the list, so writing first would
    // leave it out of the file.
    FinishPendingMove();
    return CBookmarkList::WriteFile(path, Entries());
}
