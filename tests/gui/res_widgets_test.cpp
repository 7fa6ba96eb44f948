// Menus, accelerators, template dialogs and pictures built from the compiled-in resources.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/resource_store.h"
#include "platform/wx/res_widgets.h"

namespace {

// One expected menu entry. For a separator only the null label counts: the comparing loop skips
// the id, so the 0 in those rows is a filler.
struct ItemCase {
    const char* label;  // UTF-8, with mnemonic and accelerator text; null for a separator
    int id;
};

struct MenuCase {
    const char* title;
    std::vector<ItemCase> items;
};

// Rows stand in menu order and are compared by position, so a separator needs its own row and a
// moved entry has to move here too. The table is built on the first call and shared afterwards,
// which makes the returned reference valid for the whole run.
const std::vector<MenuCase>& MainMenu() {
    static const std::vector<MenuCase> menus = {
        {"&Datei",
         {{"Ö&ffnen...\tCtrl+O", 57601},
          {"Ur&l öffen ..", 32776},
          {"Speichern &unter...\tCtrl+A", 57604},
          {"Dokument &Information ..", 32777},
          {"HTTP Interaktiv...", 32792},
          {nullptr, 0},
          {"Drucker aus&wählen...", 57606},
          {"&Drucken..", 57607},
          {"Druck&vorschau..\tCtrl+P", 57608},
          {nullptr, 0},
          {"Letzte Dateien", 57616},
          {nullptr, 0},
          {"&Beenden", 57665}}},
        {"&Bearbeiten",
         {{"&Kopieren\tCtrl+C", 32773},
          {"URL k&opieren", 32796},
          {"URL &einfügen", 32797},
          {"&Suchen...\tCtrl+S", 32771}}},
        {"&Ansicht",
         {{"&Quelltext", 32791},
          {"&Erneut öffnen", 32778},
          {"&Aktualisieren", 32789},
          {nullptr, 0},
          {"Größer\t+", 32798},
          {"Kleiner\t-", 32799}}},
        {"&Navigation",
         {{"Laden abbrechen", 32786},
          {"Nach &Hause", 32780},
          {"&Zurück", 32781},
          {"Bis&her ..", 32782},
          {"&Lesezeichen ..", 32783},
          {nullptr, 0}}},
        {"&Optionen",
         {{"&Einstellungen...\tCtrl+E", 32769},
          {nullptr, 0},
          {"&Symbolleiste", 59392},
          {"Alle &Bilder", 32772},
          {"Überlesene &Tags\tCtrl+U", 32774}}},
        {"&Hilfe", {{"&Index", 57666}, {"Zuhause von Qornet", 32787}, {"&Über...", 57664}}},
    };
    return menus;
}

}  // namespace

// An empty error text means the embedded resources were read. When this fails, look here first,
// because the other tests build their widgets from the same resources.
TEST(ResWidgets, ResourcesParsed) {
    EXPECT_EQ(platform::ResourceStore::EmbeddedError(), "");
}

// The list passed with menu 2 names the command ids that become check items. The resource supplies
// the texts and ids.
TEST(ResWidgets, MainMenuBarHasTheSixMenusWithTextsIdsAndAccelerators) {
    std::unique_ptr<wxMenuBar> bar(platform::BuildMenuBar(2, {32772, 32774, 32791, 59392}));
    ASSERT_NE(bar, nullptr);
    const auto& menus = MainMenu();
    // Both count checks are assertions because the loops index the bar and its menus by the
    // table's positions; a shorter bar would otherwise be read past its end.
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (std::size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(bar->GetMenuLabel(m), wxString::FromUTF8(menus[m].title));
        wxMenu* menu = bar->GetMenu(m);
        ASSERT_EQ(menu->GetMenuItemCount(), menus[m].items.size());
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const ItemCase& want = menus[m].items[i];
            // Positions count separators as well, which keeps i in step with the rows of the
            // table.
            wxMenuItem* item = menu->FindItemByPosition(i);
            if (!want.label) {
                EXPECT_TRUE(item->IsSeparator()) << i;
                continue;
            }
            EXPECT_EQ(item->GetId(), want.id);
            // GetItemLabel returns the raw label with its ampersand and the text after the tab, so
            // mnemonic and shortcut text are compared too.
            EXPECT_EQ(item->GetItemLabel(), wxString::FromUTF8(want.label)) << want.id;
        }
    }
    // The accelerator text after the tab is parsed by wx as the item's accelerator.
    std::unique_ptr<wxAcceleratorEntry> open(bar->FindItem(57601)->GetAccel());
    // GetAccel returns a new entry that the caller must delete, hence the unique_ptr, or null when
    // the label holds no accelerator.
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(open->GetKeyCode(), 'O');
    // Only the listed items carry check marks.
    EXPECT_TRUE(bar->FindItem(32772)->IsCheckable());
    EXPECT_TRUE(bar->FindItem(59392)->IsCheckable());
    EXPECT_FALSE(bar->FindItem(57601)->IsCheckable());
}

// The submenu belongs to the bar, so the plain pointer is valid only while the bar lives. It must
// be the very object attached to the item, since entries added to another menu would not show up
// in the bar.
TEST(ResWidgets, RecentFilesItemIsAnEmptySubmenuForTheFileHistory) {
    std::unique_ptr<wxMenuBar> bar(platform::BuildMenuBar(2));
    ASSERT_NE(bar, nullptr);
    wxMenu* recent = platform::FindRecentFilesMenu(bar.get());
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->GetMenuItemCount(), 0u);
    EXPECT_EQ(bar->FindItem(platform::kRecentFilesMenuId)->GetSubMenu(), recent);
}

TEST(ResWidgets, MissingResourcesGiveNothingRatherThanFailing) {
    EXPECT_EQ(platform::BuildMenuBar(9999), nullptr);
    // Menu 2 exists, but it has no submenu at index 99, so this covers a bad index rather than a
    // bad resource id.
    EXPECT_EQ(platform::BuildPopupMenu(2, 99), nullptr);
    EXPECT_TRUE(platform::BuildAcceleratorEntries(9999).empty());
    EXPECT_FALSE(platform::LoadResBitmap(9999).IsOk());
    EXPECT_FALSE(platform::LoadResIcon(9999).IsOk());
    platform::TemplateDialog dlg(nullptr, 9999);
    // A constructor cannot return null, so a dialog without a template reports its state through
    // IsBuilt.
    EXPECT_FALSE(dlg.IsBuilt());
}

TEST(ResWidgets, PopupMenusFromMenuResourceAndFromStrings) {
    // The second argument counts from zero: index 2 is the third menu, "&Ansicht", whose first
    // command is 32791. Its six entries include the separator.
    std::unique_ptr<wxMenu> view(platform::BuildPopupMenu(2, 2));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->FindItemByPosition(0)->GetId(), 32791);
    EXPECT_EQ(view->GetMenuItemCount(), 6u);

    // Each pair gives the command id first and then the id of the string that becomes the label.
    // The items keep the order of the pairs.
    std::unique_ptr<wxMenu> image(
        platform::BuildStringMenu({{207, 61212}, {208, 61213}, {209, 61214}, {210, 61226}}));
    const std::pair<int, const char*> want[] = {{207, "&Palette setzen"},
                                                {208, "&Kopieren"},
                                                {209, "&Speichern..."},
                                                {210, "Erneut öffnen"}};
    ASSERT_EQ(image->GetMenuItemCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image->FindItemByPosition(i)->GetId(), want[i].first);
        EXPECT_EQ(image->FindItemByPosition(i)->GetItemLabel(), wxString::FromUTF8(want[i].second));
    }
}

TEST(ResWidgets, AcceleratorTableTwo) {
    struct Want {
        int flags, key, cmd;
    };
    // The table is independent of the shortcut texts in the menu: Ctrl+B runs 32781 although that
    // label names no key, while Ctrl+C stands in a label but not here. The order of the rows
    // matters, as entries are compared by index.
    const Want want[] = {
        {wxACCEL_CTRL, 'A', 57604},     {wxACCEL_CTRL, 'B', 32781},
        {wxACCEL_CTRL, 'E', 32769},     {wxACCEL_CTRL, 'H', 32780},
        {wxACCEL_CTRL, 'N', 57600},     {wxACCEL_CTRL, 'O', 57601},
        {wxACCEL_CTRL, 'P', 57608},     {wxACCEL_CTRL, 'S', 32771},
        {wxACCEL_CTRL, 'U', 32774},     {wxACCEL_NORMAL, WXK_F1, 57669},
        {wxACCEL_SHIFT, WXK_F1, 57668}, {wxACCEL_NORMAL, WXK_F6, 57680},
        {wxACCEL_SHIFT, WXK_F6, 57681},
    };
    const auto entries = platform::BuildAcceleratorEntries(2);
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want[i].cmd);
        EXPECT_EQ(entries[i].GetFlags(), want[i].flags);
        EXPECT_EQ(entries[i].GetKeyCode(), want[i].key);
        EXPECT_EQ(entries[i].GetCommand(), want[i].cmd);
    }
    EXPECT_TRUE(platform::BuildAccelerators(2).IsOk());
}

TEST(ResWidgets, TemplateDialogPlacesControlsWithTheirIdsInConvertedUnits) {
    platform::TemplateDialog dlg(nullptr, 204);
    ASSERT_TRUE(dlg.IsBuilt());
    auto t = platform::ResourceStore::Instance().GetDialog(204);
    ASSERT_NE(t, nullptr);
    // wx's own conversion uses the same base units for a dialog with its font set.
    EXPECT_EQ(dlg.GetClientSize(), dlg.ConvertDialogToPixels(wxSize(t->w, t->h)));
    // Four horizontal and eight vertical dialog units make one base unit, so this size is the base
    // unit in pixels. With a base width of 6, a control at x = 10 lands at 10 * 6 / 4 = 15 pixels.
    // The limits below are wide because the base follows the font in use.
    const wxSize base = dlg.ConvertDialogToPixels(wxSize(4, 8));
    EXPECT_GE(base.x, 4);
    EXPECT_LE(base.x, 12);
    EXPECT_GE(base.y, 10);
    EXPECT_LE(base.y, 26);
    for (const platform::DialogControl& c : t->controls) {
        // Controls with the static id are left out, as the lookup below needs an id that singles
        // out one control.
        if (c.id == platform::kStaticControlId) continue;
        wxWindow* w = dlg.GetControl(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->GetPosition(), dlg.ConvertDialogToPixels(wxPoint(c.x, c.y))) << c.id;
    }
    EXPECT_NE(dynamic_cast<wxTextCtrl*>(dlg.FindWindow(225)), nullptr);
    // GetControl takes the template's ids and FindWindow those of wx: 1 and 2 become wxID_OK and
    // wxID_CANCEL, while an id such as 225 stays the same.
    EXPECT_EQ(dlg.GetControl(1), dlg.FindWindow(wxID_OK));
    EXPECT_EQ(dlg.GetControl(2), dlg.FindWindow(wxID_CANCEL));
    auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dlg.GetDefaultItem(), ok);
    bool group = false;
    for (wxWindow* child : dlg.GetChildren()) {
        // The result is assigned for each box found, so the loop has to leave at the first match,
        // before another box's label resets it.
        if (auto* box = dynamic_cast<wxStaticBox*>(child))
            group = box->GetLabel() == "Url eingeben";
        if (group) break;
    }
    EXPECT_TRUE(group);
}

TEST(ResWidgets, LinkBarButtonsAreStackedOnAPanelWithTheCopyrightButtonLast) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* panel = new wxPanel(frame);
    // The font goes on the panel before controls are created or sizes measured, because dialog
    // units scale with the font.
    panel->SetFont(platform::TemplateFont(208));
    ASSERT_TRUE(platform::CreateTemplateControls(panel, 208));
    // Listed from top to bottom, not by id: 240 comes after 245.
    const std::pair<int, const char*> order[] = {
        {236, "Start"},    {237, "Inhalt"},  {238, "Index"}, {239, "Glosar"}, {241, "Hoch"},
        {242, "Nächstes"}, {243, "Voriges"}, {244, "Hilfe"}, {245, "Lesez."}, {240, "©"}};
    const wxSize button = platform::DialogUnitsToPixels(panel, 0, 0, 40, 14).GetSize();
    // Low enough that the first button passes the stacking check at any sensible position.
    int lastY = -1000;
    for (const auto& [id, label] : order) {
        auto* b = dynamic_cast<wxButton*>(panel->FindWindow(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->GetLabel(), wxString::FromUTF8(label));
        EXPECT_EQ(b->GetSize(), button) << id;
        // A button may start no higher than the lower edge of the one before it. If that one is at
        // y = 30 and 24 pixels high, this one needs y of at least 54.
        EXPECT_GE(b->GetPosition().y, lastY + button.y) << id;
        lastY = b->GetPosition().y;
    }
    const wxSize bar = platform::TemplateSizeInPixels(panel, 208);
    EXPECT_LE(lastY + button.y, bar.y);
    // Template 113 is only measured, without creating its controls, and its 440 by 17 units are
    // converted on this same panel.
    EXPECT_EQ(platform::TemplateSizeInPixels(panel, 113),
              platform::DialogUnitsToPixels(panel, 0, 0, 440, 17).GetSize());
    // Top-level windows are removed with Destroy rather than delete, so that pending events can
    // still be handled; the panel and its buttons go with the frame.
    frame->Destroy();
}

TEST(ResWidgets, PicturesOfTheShell) {
    struct Case {
        unsigned id;
        int w, h;
    } bitmaps[] = {{2, 176, 16}, {254, 352, 32}, {226, 400, 250}};
    for (const Case& c : bitmaps) {
        const wxBitmap bmp = platform::LoadResBitmap(c.id);
        ASSERT_TRUE(bmp.IsOk()) << c.id;
        EXPECT_EQ(bmp.GetSize(), wxSize(c.w, c.h)) << c.id;
    }
    EXPECT_TRUE(platform::LoadResBitmap(230).IsOk());
    const wxIcon icon = platform::LoadResIcon(2);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    // The About box shows icon 2 in its template.
    platform::TemplateDialog about(nullptr, 200);
    bool hasIcon = false;
    // The 32 pixels match the width of icon 2 checked above. Results are joined with "or", so a
    // picture of another width cannot undo a match.
    for (wxWindow* child : about.GetChildren())
        if (auto* sb = dynamic_cast<wxStaticBitmap*>(child))
            hasIcon = hasIcon || sb->GetBitmap().GetWidth() == 32;
    EXPECT_TRUE(hasIcon);
}
