// The menu half of the bookmark list: its entries as items of the frame's menu, and the lookup of
// a chosen item. The list itself stays free of toolkit objects; the pop-ups made here belong to
// the menu they are put into and go with it.
#include <wx/frame.h>
#include <wx/menu.h>

#include "net/doc_interfaces.h"
#include "platform/wx/res_widgets.h"
#include "platform/wx/wx_text.h"
#include "ui/bookmark_list.h"

namespace {

// Far above the program's own command ids (which end at 65535) and the toolkit's reserved ones.
constexpr int kMenuIdBase = 1000000;

// The toolkit refuses an item without text unless its id is a stock one.
wxString ItemText(const std::string& title) {
    return title.empty() ? wxString(" ") : platform::ToWx(title);
}

void InsertItem(wxMenu* menu, int position, wxMenuItem* item) {
    if (position < 0 || static_cast<std::size_t>(position) >= menu->GetMenuItemCount())
        menu->Append(item);
    else
        menu->Insert(static_cast<std::size_t>(position), item);
}

wxMenu* SubMenu(wxFrame* frame, int menuIndex) {
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar || menuIndex < 0 || static_cast<std::size_t>(menuIndex) >= bar->GetMenuCount())
        return nullptr;
    return bar->GetMenu(static_cast<std::size_t>(menuIndex));
}

}  // namespace

int CBookmarkList::MenuIdOf(int command) {
    return kMenuIdBase + (command - kFirstBookmarkId);
}

int CBookmarkList::CommandOfMenuId(int menuId) {
    return menuId >= kMenuIdBase ? menuId - kMenuIdBase + kFirstBookmarkId : 0;
}

int CBookmarkList::InsertIntoMenu(wxFrame* frame, int menuIndex, int position) {
    wxMenu* menu = SubMenu(frame, menuIndex);
    if (!menu || m_entries.empty()) return 0;
    // The ids of the links lie above the range the toolkit checks menu ids against.
    platform::AllowResourceCommandIds();
    m_menuCursor = 0;
    InsertMenuLevel(menu, position, m_entries.front()->m_level);
    m_menuCursor = 0;
    return 1;
}

void CBookmarkList::InsertMenuLevel(wxMenu* menu, int position, int level) {
    while (m_menuCursor < m_entries.size()) {
        const CBookmark& entry = *m_entries[m_menuCursor];
        if (entry.m_level < level) return;
        ++m_menuCursor;
        if (entry.IsFolder()) {
            auto* popup = new wxMenu();
            InsertMenuLevel(popup, 1, level + 1);
            InsertItem(menu, position,
                       new wxMenuItem(menu, wxID_ANY, ItemText(entry.m_title), wxString(),
                                      wxITEM_NORMAL, popup));
        } else if (entry.IsLink()) {
            InsertItem(menu, position,
                       new wxMenuItem(menu, MenuIdOf(entry.m_id), ItemText(entry.m_title)));
        } else if (entry.IsSeparator()) {
            InsertItem(menu, position, new wxMenuItem(menu, wxID_SEPARATOR));
        }
        ++position;
    }
}

int CBookmarkList::HandleCommand(int command, IDocument* doc) const {
    const CBookmark* link = command != 0 ? FindLink(command) : nullptr;
    if (!link) return 0;
    if (platform::TagCheck(doc)) doc->LoadURL(link->m_url);
    return 1;
}

void DeleteBookmarkMenuItems(wxFrame* frame, int menuIndex, int position) {
    wxMenu* menu = SubMenu(frame, menuIndex);
    if (!menu || position < 0) return;
    for (std::size_t i = menu->GetMenuItemCount(); i > static_cast<std::size_t>(position); --i)
        menu->Destroy(menu->FindItemByPosition(i - 1));
}
