#pragma once
// The Menu Manager: menus, their items, the menu bar and the hierarchical menu list.
//
// The menu bar itself is the native one (the Qt layer mirrors this model into it). A menu
// about to open first runs the program's set-up hook, so its items are current; a chosen item
// is queued and reaches the program as the packed choice (menu id in the high half, item in
// the low half) that MenuSelect gives after the mouse-down the layer posts in the menu bar.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/types.h"

struct MenuInfo {
    int16_t menuID;
    int16_t menuWidth;
    int16_t menuHeight;
    Handle menuProc;
    int32_t enableFlags;  // bit 0 the whole menu, bit n item n (items 1 to 31)
    Str255 menuData;      // the title
};
using MenuPtr = MenuInfo*;
using MenuHandle = MenuInfo**;

enum : int16_t {
    hierMenu = -1,        // InsertMenu's beforeID for a hierarchical (or pop-up) menu
    noMark = 0,
    checkMark = 0x12,
    hMenuCmd = 0x1B,      // an item's command when its mark holds a submenu's id
};

constexpr int16_t kMenuBarHeight = 20;

// The packed choice.
inline int32_t pack_menu_choice(int16_t menu, int16_t item) {
    return int32_t((uint32_t(uint16_t(menu)) << 16) | uint16_t(item));
}

void InitMenus();  // empties the bar and forgets every menu (tests)

MenuHandle NewMenu(int16_t menuID, ConstStr255Param title);
// A menu from its 'MENU' resource: a fresh menu each time (null when missing or damaged).
MenuHandle GetMenu(int16_t resourceID);
void DisposeMenu(MenuHandle menu);  // removes it from the bar first

// Items from text: ';' or return separates items; within an item '^' icon, '!' mark,
// '<' style, '/' command key each take the next character, '(' disables the item.
void AppendMenu(MenuHandle menu, ConstStr255Param data);
void InsertMenuItem(MenuHandle menu, ConstStr255Param data, int16_t afterItem);
void DeleteMenuItem(MenuHandle menu, int16_t item);
// Appends the names of every resource of `type` in the resource chain, sorted.
void AddResMenu(MenuHandle menu, ResType type);
int16_t CountMItems(MenuHandle menu);

// beforeID 0 appends to the bar; hierMenu adds to the hierarchical list; another id inserts
// before that menu of the bar (or appends when it is not there). A menu id already in the list
// is not inserted again.
void InsertMenu(MenuHandle menu, int16_t beforeID);
void DeleteMenu(int16_t menuID);
void ClearMenuBar();
void DrawMenuBar();
void InvalMenuBar();
void HiliteMenu(int16_t menuID);
int16_t HilitedMenu();  // the highlighted title's id, 0 for none
MenuHandle GetMHandle(int16_t menuID);
int16_t GetMBarHeight();

// The queued choice of the native menu bar (0 when none). startPt is not read.
int32_t MenuSelect(Point startPt);
// The enabled item whose command key is `ch` (letters match in either case), its menu
// highlighted; 0 when none.
int32_t MenuKey(int16_t ch);
// Opens `menu` (which must be in the menu list) as a pop-up at the global point (top, left)
// with `popUpItem` marked: drawn and tracked in the Toolbox screen (platform/menus/
// screen_popup.h) unless a pop-up handler is set. The choice, 0 when dismissed.
int32_t PopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem);
// The same, closing as soon as the mouse leaves both the menu and `stay` (global) at a point
// for which `leave` answers true: the result is then -1, the point in `left_at`. A pop-up
// handler set for tests is asked as PopUpMenuSelect asks it.
int32_t PopUpMenuSelectWithin(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem, const Rect& stay,
                              const std::function<bool(Point)>& leave, Point* left_at);

// Item 0 is the whole menu.
void EnableItem(MenuHandle menu, int16_t item);
void DisableItem(MenuHandle menu, int16_t item);
void CheckItem(MenuHandle menu, int16_t item, Boolean checked);
void SetItemMark(MenuHandle menu, int16_t item, int16_t markChar);
void GetItemMark(MenuHandle menu, int16_t item, int16_t* markChar);
void SetItem(MenuHandle menu, int16_t item, ConstStr255Param text);
void GetItem(MenuHandle menu, int16_t item, Str255 text);
void SetItemCmd(MenuHandle menu, int16_t item, int16_t cmdChar);
void GetItemCmd(MenuHandle menu, int16_t item, int16_t* cmdChar);
void SetItemStyle(MenuHandle menu, int16_t item, int16_t style);
void SetItemIcon(MenuHandle menu, int16_t item, int16_t icon);
void SetMenuItemText(MenuHandle menu, int16_t item, ConstStr255Param text);

// The layer's side: what the native menu bar reads and how it delivers.
namespace menus {

struct Item {
    std::string text;
    uint8_t icon = 0;
    uint8_t cmd = 0;
    uint8_t mark = 0;
    uint8_t style = 0;
    bool enabled = true;
};

struct MenuView {
    int16_t id = 0;
    std::string title;
    bool enabled = true;
    std::vector<Item> items;
};

// The bar's menus in order, the hierarchical menus, and one menu by id (false when absent).
std::vector<int16_t> bar_menu_ids();
std::vector<int16_t> hierarchical_menu_ids();
// The hierarchical menus the host's own bar menu may offer when no bar menu leads to them:
// those the program names (none named: all), not the pop-up menus it installs besides.
void set_offered_menus(std::vector<int16_t> ids);
// The installed hierarchical menus among them, each once, in installation order.
std::vector<int16_t> offered_menu_ids();
bool view(int16_t menuID, MenuView* out);
bool item_enabled(int16_t menuID, int16_t item);  // the item and its menu both enabled

// The program's set-up call, run before a menu opens (once per opening of the bar).
void set_setup_hook(std::function<void()> hook);
void run_setup_hook();

// Called when the bar's contents change (DrawMenuBar, InsertMenu, DeleteMenu).
void set_bar_changed(std::function<void()> changed);
uint32_t bar_generation();  // counts DrawMenuBar calls and bar changes

// A choice made in the native bar: queued for MenuSelect when the item is enabled (true), with
// a mouse-down posted in the menu bar. A disabled item delivers nothing (false).
bool deliver_choice(int16_t menuID, int16_t item);

// A replacement for the screen pop-up of PopUpMenuSelect (null: the screen pop-up).
using PopUpHandler = std::function<int32_t(int16_t menuID, Point where, int16_t popUpItem)>;
void set_popup_handler(PopUpHandler handler);

void reset();

}  // namespace menus
