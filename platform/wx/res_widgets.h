// wx objects built from the resource store: menu bars and pop-up menus, accelerator tables,
// dialogs and dialog bars from dialog templates, bitmaps and icons.
#pragma once
#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace platform {

// The program's "OK" and "Cancel" button ids; they become wxID_OK and wxID_CANCEL so that wx's
// dialog handling (data exchange on OK, Escape for Cancel) applies.
constexpr unsigned kResIdOk = 1;
constexpr unsigned kResIdCancel = 2;
// The resource id as a wx window id, and back.
int WxIdFromResId(unsigned id);
unsigned ResIdFromWxId(int id);

// The program's command ids run up to 65535, but wx asserts on menu ids from 0x7FFF up (a limit of
// 16-bit menu ids on other platforms; GTK keeps the full int). This lets such ids through on the
// wx assertion handler, leaving every other assertion to the previous handler. Idempotent; the
// menu builders here call it, and code that makes menus of its own with such ids calls it first.
void AllowResourceCommandIds();

// The item of the recent-file list in a menu becomes a submenu with this id; the application's
// wxFileHistory fills it (its own items keep wx's wxID_FILE1... ids).
constexpr int kRecentFilesMenuId = 57616;

// The menu bar of MENU resource menuId; null when there is no such menu. Item ids are the
// resource's command ids; the text after a tab is kept and shown as the accelerator. wx can put a
// check mark only on items made checkable: those marked CHECKED and the ids in checkable.
// The status-bar help of an item is the first line of the string with the item's id.
wxMenuBar* BuildMenuBar(unsigned menuId, std::initializer_list<unsigned> checkable = {});
// The pop-up at position index of MENU resource menuId (like a submenu of a loaded menu); null
// when absent. The caller owns it.
wxMenu* BuildPopupMenu(unsigned menuId, std::size_t index = 0,
                       std::initializer_list<unsigned> checkable = {});
// A pop-up of plain items, each (command id, string id) with the text from the string table.
wxMenu* BuildStringMenu(std::initializer_list<std::pair<int, unsigned>> items);
// The recent-files submenu of a menu bar built by BuildMenuBar, or null.
wxMenu* FindRecentFilesMenu(wxMenuBar* bar);

// The entries of ACCELERATORS resource id (empty when absent), and the table made of them.
std::vector<wxAcceleratorEntry> BuildAcceleratorEntries(unsigned id);
wxAcceleratorTable BuildAccelerators(unsigned id);

// The font of a dialog template ("MS Sans Serif" and "Helv" become the sans-serif face of the
// same point size); the normal GUI font when the template is absent or names none.
wxFont TemplateFont(unsigned templateId);
// Creates the controls of dialog template templateId as children of parent, with the resource
// ids as window ids, at positions converted from dialog units with parent's font (set it first,
// e.g. to TemplateFont). Returns false when there is no such template.
bool CreateTemplateControls(wxWindow* parent, unsigned templateId);
// Dialog units to pixels with the base units of window's font (as the dialog manager does).
wxRect DialogUnitsToPixels(wxWindow* window, int x, int y, int w, int h);
// The template's size in pixels for a window with the given font; wxDefaultSize when absent.
wxSize TemplateSizeInPixels(wxWindow* window, unsigned templateId);

// A dialog made from a dialog template: its caption, its client size and its controls.
class TemplateDialog : public wxDialog {
public:
    TemplateDialog(wxWindow* parent, unsigned templateId);
    unsigned GetTemplateId() const { return m_templateId; }
    // False when the template was missing (the dialog is then empty).
    bool IsBuilt() const { return m_built; }
    // The control with the given resource id (1 and 2 mapped), or null.
    wxWindow* GetControl(unsigned resId) const;

private:
    unsigned m_templateId;
    bool m_built = false;
};

// The BITMAP and ICON resources; an invalid object when absent or undecodable.
wxBitmap LoadResBitmap(unsigned id);
wxIcon LoadResIcon(unsigned id);

}  // namespace platform
