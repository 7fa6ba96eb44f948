// The bookmarks in memory: a flat list of folders, links and separators in file order, each with
// its nesting level, read from and written to the bookmark file (an HTML page the user may also
// open). The list holds no toolkit object: the menu build makes the folders' pop-ups and hands
// them to the menu that owns them.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/live_registry.h"

class IDocument;
class wxFrame;
class wxMenu;

// The first command id of a list's links; the menu maps these onto a private toolkit id range.
constexpr int kFirstBookmarkId = 1124;
// The menu of the frame's menu bar that shows the bookmarks, and the place of the first one
// below its fixed items.
constexpr int kBookmarkMenuIndex = 3;
constexpr int kBookmarkMenuPosition = 6;
// The string resource that starts every written bookmark file.
constexpr unsigned kBookmarkHeaderStringId = 3;

class CBookmark : public platform::QorTagged {
public:
    enum Kind { kFolder = 1, kLink = 2, kSeparator = 4 };

    int m_id = 0;  // the menu command of a link; 0 for every other entry
    std::string m_url;
    std::string m_title;
    int m_level = 0;  // 0 is the top level; extra "</DL>" in a file make it negative
    int m_flags = 0;  // at most one kind bit; none is the end entry

    void SetFolder() { m_flags = kFolder; }
    void SetLink() { m_flags = kLink; }
    void SetSeparator() { m_flags = kSeparator; }
    bool IsFolder() const { return (m_flags & kFolder) != 0; }
    bool IsLink() const { return (m_flags & kLink) != 0; }
    bool IsSeparator() const { return (m_flags & kSeparator) != 0; }
    bool IsEnd() const { return (m_flags & (kFolder | kLink | kSeparator)) == 0; }
};

class CBookmarkList : public platform::QorTagged {
public:
    using Entries = std::vector<std::unique_ptr<CBookmark>>;

    // Reads the file at path. Never fails to the caller: a missing, unreadable or empty file
    // gives only the end entry; a field that runs to the end of the data ends the reading with
    // the entries read so far and no end entry.
    explicit CBookmarkList(const std::string& path);
    // Reads the bytes of a bookmark file as the constructor above reads a file's.
    static std::unique_ptr<CBookmarkList> FromData(std::string_view data);
    ~CBookmarkList();
    CBookmarkList(const CBookmarkList&) = delete;
    CBookmarkList& operator=(const CBookmarkList&) = delete;

    Entries& GetEntries() { return m_entries; }
    const Entries& GetEntries() const { return m_entries; }
    // The next link's command id, then counts on.
    int TakeNextId() { return m_nextId++; }
    // The first link whose command id is id, else null: folders, separators and the end entry
    // never match.
    const CBookmark* FindLink(int id) const;
    // Whether the last reading ended at an unterminated field.
    bool WasCut() const { return m_cut; }

    // Puts the entries into the sub-menu at menuIndex of the frame's menu bar from position on:
    // folders as pop-ups (made here and owned by the menu), links as items, separators as
    // lines. Entries after one whose level is below the first entry's are left out. 0 when the
    // frame has no menu bar, the sub-menu does not exist or the list is empty, else 1.
    int InsertIntoMenu(wxFrame* frame, int menuIndex, int position);
    // The recursive step of InsertIntoMenu: the entries from the build's cursor on whose level
    // is at least level, into menu from position on. A position past the end appends.
    void InsertMenuLevel(wxMenu* menu, int position, int level);
    // 1 when command is a link's id: the first such link's URL is loaded into doc (when it is a
    // live document). 0 for every other command, 0 included.
    int HandleCommand(int command, IDocument* doc) const;

    // Link ids counted from 1124 would reach the toolkit's reserved ids after a few thousand
    // links, so the menu carries them in a range of its own.
    static int MenuIdOf(int command);
    // The link id of a menu id, 0 for an id outside the bookmarks' range.
    static int CommandOfMenuId(int menuId);

    // The whole file text of the entries, line feeds only; titles and URLs with & < > " as
    // entities, so that a title taken from a page cannot add entries of its own.
    static std::string FileText(const Entries& entries);
    // Replaces the file at path by the entries' text by way of a temporary file beside it that
    // is renamed over it when wholly written. False (the old file unchanged) on any failure.
    static bool WriteFile(const std::string& path, const Entries& entries);

private:
    CBookmarkList() = default;
    void Read(std::string_view data);
    void AppendEnd();

    Entries m_entries;
    int m_nextId = kFirstBookmarkId;
    int m_depth = 0;
    bool m_cut = false;
    std::size_t m_menuCursor = 0;  // shared by the levels of one menu build
};

// Deletes every item of the sub-menu at menuIndex of the frame's menu bar from the last down to
// position; the folders' pop-ups go with their items.
void DeleteBookmarkMenuItems(wxFrame* frame, int menuIndex, int position);

// The bookmark file of the setting "BookmarkFile", a relative name taken in the settings
// directory.
std::string BookmarkFile();
