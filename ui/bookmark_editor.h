// The bookmark editor without its window: a private bookmark list, the texts of the two edits,
// the checked kind, the selected line and what the dialog shows or hides. The dialog copies its
// edits in before a handler runs and shows this state after it, so every rule of the editor is
// here and can be exercised without a toolkit.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/bookmark_list.h"

class CBookmarkEditor {
public:
    // The radio buttons, which name the kind of an entry to insert.
    static constexpr int kRadioLink = 222;
    static constexpr int kRadioFolder = 223;
    static constexpr int kRadioSeparator = 224;
    // The move button's text while idle and while an entry is held.
    static constexpr unsigned kMoveTextId = 61234;  // "Verschieben"
    static constexpr unsigned kSetTextId = 61235;   // "Setzen"

    explicit CBookmarkEditor(std::unique_ptr<CBookmarkList> list);

    // The texts of the title and URL edits (Windows-1252); preset by the caller.
    std::string m_title;
    std::string m_url;

    // The dialog's start: the link kind checked, line 0 selected, Up and Down hidden.
    void Init();
    // A radio button clicked: the edits the kind needs are shown.
    void OnRadio(int radio);
    // A line selected by the user: the controls show its entry.
    void OnSelChange(int index);
    void OnInsert();
    void OnChange();
    void OnDelete();
    void OnUp();
    void OnDown();
    // First press: holds the edits' texts and the kind, and deletes the selected entry. Second
    // press: inserts the held entry before the selected line.
    void OnMove();
    // An entry still held by Move goes back in before the selected line, at the end when none
    // is selected.
    void FinishPendingMove();
    // OK's writing step: FinishPendingMove, then the file at path is replaced. False when it
    // could not be written.
    bool Save(const std::string& path);

    const CBookmarkList::Entries& Entries() const { return m_list->GetEntries(); }
    // The list box: line i shows entry i.
    std::vector<std::string> Lines() const;
    // Four blanks per level (none for a negative one) and the title; ten "-" for a separator.
    static std::string LineText(const CBookmark& entry);
    int GetSelection() const { return m_selection; }
    int GetCheckedRadio() const { return m_radio; }
    bool IsTitleShown() const { return m_titleShown; }
    bool IsUrlShown() const { return m_urlShown; }
    bool IsUpShown() const { return m_upShown; }
    bool IsDownShown() const { return m_downShown; }
    bool IsMovePending() const { return m_movePending; }
    // The string id of the move button's text now.
    unsigned MoveTextId() const { return m_movePending ? kSetTextId : kMoveTextId; }

private:
    CBookmarkList::Entries& List() { return m_list->GetEntries(); }
    // The selected entry, or null.
    CBookmark* Selected();
    // One past the last entry of the block at s: s alone, or a folder and its contents. The end
    // entry never belongs to a block.
    std::size_t BlockEnd(std::size_t s) const;
    void Insert(bool restoring);
    void DeleteSelected();

    std::unique_ptr<CBookmarkList> m_list;
    int m_selection = -1;
    int m_radio = kRadioLink;
    bool m_titleShown = true;
    bool m_urlShown = true;
    bool m_upShown = false;
    bool m_downShown = false;
    // The entry taken out by the first press of Move. A flag of its own: an entry with empty
    // texts and the link kind must not look idle and be lost.
    bool m_movePending = false;
    std::string m_savedTitle;
    std::string m_savedUrl;
    int m_savedRadio = kRadioLink;
};
