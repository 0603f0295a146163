/*
 * Keeps the program's menus and passes choices from the host to the program. A MenuHandle points
 * to a block with the ID, title and enable flags, while the items live in a side table keyed by
 * the handle; the bar and hierarchical lists hold handles from that table. The host reads menus
 * through the menus namespace and follows bar changes by a callback or a generation number. Its
 * choices go into a queue by deliver_choice, which posts a mouse press, and MenuSelect takes them
 * out in order.
 */
#include "platform/menus/menus.h"

#include "platform/draw/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/menus/screen_popup.h"
#include "platform/resources/resources.h"

namespace {

// The item list is the authority on text and state; the enableFlags in the handle's block are
// derived from it by sync_flags.
struct MenuRecord {
    bool menu_enabled = true;
    std::vector<menus::Item> items;
};

// Handles in bar and hier must also be keys of menus, because the code dereferences them without a
// lookup. InsertMenu refuses unknown handles, and DisposeMenu clears both lists before freeing
// one.
struct MenuState {
    std::map<MenuHandle, MenuRecord> menus;
    std::vector<MenuHandle> bar;
    std::vector<MenuHandle> hier;
    std::vector<int16_t> offered;  // the hierarchical menus a bar of the host may offer
    int16_t hilited = 0;
    // Choices not yet collected by MenuSelect, oldest first, with the menu ID in the high 16 bits
    // and the item number in the low 16.
    std::deque<int32_t> choices;
    std::function<void()> setup;
    std::function<void()> bar_changed;
    menus::PopUpHandler popup;
    uint32_t generation = 0;
};

MenuState& st() {
    static MenuState s;
    return s;
}

// Looks the handle up without dereferencing it, so null or a handle no longer in the table yields
// nullptr and the calls built on this do nothing.
MenuRecord* record(MenuHandle menu) {
    if (!menu) return nullptr;
    auto it = st().menus.find(menu);
    return it == st().menus.end() ? nullptr : &it->second;
}

// Items are numbered from 1; 0 stands for the menu itself and gives nullptr here. The pointer goes
// stale once items are added or removed.
menus::Item* item_of(MenuHandle menu, int16_t item) {
    MenuRecord* r = record(menu);
    if (!r || item < 1 || size_t(item) > r->items.size()) return nullptr;
    return &r->items[size_t(item - 1)];
}

// enableFlags mirrors the menu's and its first 31 items' states.
void sync_flags(MenuHandle menu) {
    MenuRecord* r = record(menu);
    if (!r || !*menu) return;
    // Bit 0 is the menu and bit n is item n. An enabled menu of three items with the second
    // disabled gives 1 + 2 + 8 = 11. Items past 31 have no bit, and their state is kept in the
    // record alone.
    uint32_t flags = r->menu_enabled ? 1u : 0u;
    for (size_t i = 0; i < r->items.size() && i < 31; ++i)
        if (r->items[i].enabled) flags |= 1u << (i + 1);
    (**menu).enableFlags = int32_t(flags);
}

void bar_changed() {
    auto& s = st();
    // The count advances before the callback runs, so a callback that asks for bar_generation sees
    // the new value.
    ++s.generation;
    if (s.bar_changed) s.bar_changed();
}

std::string title_of(MenuHandle menu) {
    if (!menu || !*menu) return {};
    const unsigned char* t = (**menu).menuData;
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

MenuHandle find_in(const std::vector<MenuHandle>& list, int16_t id) {
    for (MenuHandle m : list)
        if (*m && (**m).menuID == id) return m;
    return nullptr;
}

// The bar is searched before the hierarchical list; a menu in neither is not found, even though
// its handle exists.
MenuHandle find_menu(int16_t id) {
    if (MenuHandle m = find_in(st().bar, id)) return m;
    return find_in(st().hier, id);
}

// One item's text with its metacharacters taken out.
menus::Item parse_item(const std::string& src) {
    // "Save/S" becomes the text "Save" with command key S, and "(-" becomes a disabled item with
    // the text "-". A metacharacter that needs a following character and stands last is dropped.
    menus::Item item;
    std::string text;
    for (size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        bool has_next = i + 1 < src.size();
        switch (c) {
        case '^':
            if (has_next) item.icon = uint8_t(src[++i]);
            break;
        case '!':
            if (has_next) item.mark = uint8_t(src[++i]);
            break;
        case '<':
            if (has_next) {
                // Style bits add up, so "<B<I" gives 3. An unknown letter is consumed along with
                // the '<' and changes nothing.
                switch (src[++i]) {
                case 'B': item.style |= 1; break;
                case 'I': item.style |= 2; break;
                case 'U': item.style |= 4; break;
                case 'O': item.style |= 8; break;
                case 'S': item.style |= 16; break;
                default: break;
                }
            }
            break;
        case '/':
            if (has_next) item.cmd = uint8_t(src[++i]);
            break;
        case '(':
            item.enabled = false;
            break;
        default:
            text.push_back(c);
        }
    }
    item.text = text;
    // "(-" is a separator: a disabled line.
    return item;
}

std::vector<menus::Item> parse_items(ConstStr255Param data) {
    std::vector<menus::Item> out;
    if (!data) return out;
    std::string all(reinterpret_cast<const char*>(data + 1), data[0]);
    size_t start = 0;
    // The index runs one past the last character so that the final item is closed without a
    // separator after it. "Cut;;Copy" gives two items.
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == ';' || all[i] == '\r') {
            std::string one = all.substr(start, i - start);
            // An empty text between separators makes no item.
            if (!one.empty()) out.push_back(parse_item(one));
            start = i + 1;
        }
    }
    return out;
}

// Clearing first means a null title leaves a zero length byte, which title_of reads as an empty
// title.
void set_title(MenuHandle menu, const unsigned char* title) {
    std::memset((**menu).menuData, 0, sizeof((**menu).menuData));
    if (title) std::memcpy((**menu).menuData, title, size_t(title[0]) + 1);
}

MenuHandle make_menu(int16_t id, const unsigned char* title) {
    Handle h = NewHandleClear(Size(sizeof(MenuInfo)));
    if (!h) return nullptr;
    auto menu = reinterpret_cast<MenuHandle>(h);
    (**menu).menuID = id;
    set_title(menu, title);
    // The record must exist before sync_flags, which finds the menu through the table. The new
    // menu belongs to neither list until InsertMenu.
    st().menus[menu] = MenuRecord{};
    sync_flags(menu);
    return menu;
}

void remove_from(std::vector<MenuHandle>& list, MenuHandle menu) {
    list.erase(std::remove(list.begin(), list.end(), menu), list.end());
}

}  // namespace

// Handles obtained earlier are disposed of here, and the setup hook and pop-up handler are
// dropped, so both must be installed afterwards.
void InitMenus() { menus::reset(); }

MenuHandle NewMenu(int16_t menuID, ConstStr255Param title) { return make_menu(menuID, title); }

// Builds a new menu from the resource on each call, so two calls with one ID give two separate
// handles. The whole resource is parsed before a menu is created, which leaves nothing to undo
// when the data is damaged.
MenuHandle GetMenu(int16_t resourceID) {
    Handle res = GetResource(four_cc("MENU"), resourceID);
    if (!res || !*res) return nullptr;
    Size size = GetHandleSize(res);
    be::Reader r(*res, size_t(size));
    int16_t id = r.i16();
    r.skip(2 + 2 + 4);  // width, height, procedure
    uint32_t flags = r.u32();
    uint8_t title_len = r.u8();
    unsigned char title[256];
    title[0] = title_len;
    r.bytes(title + 1, title_len);
    if (r.failed()) return nullptr;
    std::vector<menus::Item> items;
    for (;;) {
        // A zero length ends the list, and so does the end of the data where the next length byte
        // would be.
        uint8_t len = r.u8();
        if (r.failed() || len == 0) break;
        menus::Item item;
        item.text.resize(len);
        r.bytes(item.text.data(), len);
        item.icon = r.u8();
        item.cmd = r.u8();
        item.mark = r.u8();
        item.style = r.u8();
        if (r.failed()) return nullptr;  // an item cut short: the resource is damaged
        size_t n = items.size() + 1;
        // Items past 31 have no flag and start enabled; testing n first also keeps the shift below
        // the width of the 32-bit value.
        item.enabled = n > 31 || (flags & (1u << n));
        items.push_back(item);
    }
    MenuHandle menu = make_menu(id, title);
    if (!menu) return nullptr;
    MenuRecord* rec = record(menu);
    rec->menu_enabled = flags & 1;
    rec->items = std::move(items);
    // make_menu computed the flags for an empty menu, so they are derived again now that the items
    // are in place.
    sync_flags(menu);
    return menu;
}

void DisposeMenu(MenuHandle menu) {
    if (!record(menu)) return;
    auto& s = st();
    // Noted before the removal, since afterwards the bar can no longer tell. The change is
    // announced last, when the lists and table have dropped the handle and a callback cannot meet
    // it.
    bool in_bar = std::find(s.bar.begin(), s.bar.end(), menu) != s.bar.end();
    remove_from(s.bar, menu);
    remove_from(s.hier, menu);
    s.menus.erase(menu);
    DisposeHandle(reinterpret_cast<Handle>(menu));
    if (in_bar) bar_changed();
}

void AppendMenu(MenuHandle menu, ConstStr255Param data) {
    MenuRecord* r = record(menu);
    if (!r) return;
    for (auto& item : parse_items(data)) r->items.push_back(item);
    sync_flags(menu);
}

void InsertMenuItem(MenuHandle menu, ConstStr255Param data, int16_t afterItem) {
    MenuRecord* r = record(menu);
    if (!r) return;
    // The position is an index as well as a count: 2 inserts after the second item, 0 or a
    // negative number puts the new items first, and a number past the end appends them.
    size_t at = afterItem < 0 ? 0 : std::min(size_t(afterItem), r->items.size());
    auto items = parse_items(data);
    r->items.insert(r->items.begin() + long(at), items.begin(), items.end());
    sync_flags(menu);
}

void DeleteMenuItem(MenuHandle menu, int16_t item) {
    MenuRecord* r = record(menu);
    if (!r || item < 1 || size_t(item) > r->items.size()) return;
    // Later items move up by one number, so their flag bits have to be rebuilt too.
    r->items.erase(r->items.begin() + (item - 1));
    sync_flags(menu);
}

void AddResMenu(MenuHandle menu, ResType type) {
    MenuRecord* r = record(menu);
    if (!r) return;
    std::vector<std::string> names;
    // The outline fonts are the installed families rather than resources.
    if (type == font_list_truetype || type == font_list_type1) {
        // Families keep the order in which they are numbered, unlike the resource names below,
        // which are sorted. Names from both sources become item text as they are, without
        // metacharacter parsing.
        const int16_t n = count_font_families(type);
        for (int16_t i = 1; i <= n; ++i) {
            Str255 name;
            if (get_font_family(type, i, name)) {
                menus::Item item;
                item.text.assign(reinterpret_cast<const char*>(name + 1), name[0]);
                r->items.push_back(item);
            }
        }
        sync_flags(menu);
        return;
    }
    // Only names are wanted, so loading is switched off during the scan. It is a global setting: a
    // return added before it is switched back on would leave it off for later callers.
    SetResLoad(false);
    int16_t n = Count1Resources(type);
    for (int16_t i = 1; i <= n; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        int16_t id;
        ResType t;
        Str255 name;
        // An empty name beforehand means that a resource whose name is not filled in is skipped by
        // the test below.
        name[0] = 0;
        GetResInfo(h, &id, &t, name);
        // Names starting with '.' or '%' are private.
        if (name[0] && name[1] != '.' && name[1] != '%')
            names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    SetResLoad(true);
    // The order is by byte value, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        menus::Item item;
        item.text = name;
        r->items.push_back(item);
    }
    sync_flags(menu);
}

int16_t CountMItems(MenuHandle menu) {
    MenuRecord* r = record(menu);
    return r ? int16_t(r->items.size()) : 0;
}

void InsertMenu(MenuHandle menu, int16_t beforeID) {
    if (!record(menu)) return;
    auto& s = st();
    // An ID already present in either list makes the call do nothing, which keeps lookups by ID
    // unambiguous.
    if (find_menu((**menu).menuID)) return;
    // Hierarchical menus are not shown in the bar, so adding one does not announce a change.
    if (beforeID == hierMenu) {
        s.hier.push_back(menu);
        return;
    }
    // With beforeID 0, or an ID that is not in the bar, the menu goes to the right-hand end.
    auto it = s.bar.end();
    if (beforeID != 0) {
        for (auto b = s.bar.begin(); b != s.bar.end(); ++b)
            if ((***b).menuID == beforeID) it = b;
    }
    s.bar.insert(it, menu);
    bar_changed();
}

// Takes the menu out of its list only; the handle and its items remain usable until DisposeMenu,
// and the menu can be inserted again.
void DeleteMenu(int16_t menuID) {
    auto& s = st();
    if (MenuHandle m = find_in(s.bar, menuID)) {
        remove_from(s.bar, m);
        if (s.hilited == menuID) s.hilited = 0;
        bar_changed();
    } else if (MenuHandle h = find_in(s.hier, menuID)) {
        remove_from(s.hier, h);
    }
}

void ClearMenuBar() {
    auto& s = st();
    s.bar.clear();
    s.hier.clear();
    s.hilited = 0;
    bar_changed();
}

// Nothing is drawn here: both calls advance the generation and notify the host.
void DrawMenuBar() { bar_changed(); }
void InvalMenuBar() { bar_changed(); }

void HiliteMenu(int16_t menuID) { st().hilited = menuID; }
int16_t HilitedMenu() { return st().hilited; }

MenuHandle GetMHandle(int16_t menuID) { return find_menu(menuID); }

int16_t GetMBarHeight() { return kMenuBarHeight; }

// The point is ignored, because the choice was already made on the host's side. With an empty
// queue the result is 0, meaning nothing was chosen.
int32_t MenuSelect(Point) {
    auto& s = st();
    if (s.choices.empty()) return 0;
    int32_t choice = s.choices.front();
    s.choices.pop_front();
    // A choice of 0x00810003 is item 3 of menu 129, so 129 becomes the highlighted menu and stays
    // so until HiliteMenu or another call changes it.
    s.hilited = int16_t(uint32_t(choice) >> 16);
    return choice;
}

int32_t MenuKey(int16_t ch) {
    auto& s = st();
    // Both sides are upper-cased, so 's' and 'S' find the same item. The mask leaves the low byte
    // of the argument.
    int key = std::toupper(ch & 0xFF);
    if (key == 0) return 0;
    auto search = [&](const std::vector<MenuHandle>& list) -> int32_t {
        for (MenuHandle m : list) {
            const MenuRecord* r = record(m);
            if (!r || !r->menu_enabled) continue;
            for (size_t i = 0; i < r->items.size(); ++i) {
                const auto& item = r->items[i];
                // hMenuCmd in the command field is a marker rather than a key, so it must not
                // match a typed character.
                if (item.cmd == hMenuCmd || item.cmd == 0) continue;
                if (std::toupper(item.cmd) != key) continue;
                // Ends the search at once, so a later item with the same key is not taken instead.
                // A disabled menu, by contrast, is skipped and the search goes on.
                if (!item.enabled) return -1;  // the key belongs to a disabled item
                return pack_menu_choice((**m).menuID, int16_t(i + 1));
            }
        }
        return 0;
    };
    int32_t choice = search(s.bar);
    // The -1 for a disabled item is not 0, so it also keeps the hierarchical menus from being
    // searched; the next line turns it into no choice.
    if (choice == 0) choice = search(s.hier);
    if (choice <= 0) return 0;
    s.hilited = int16_t(uint32_t(choice) >> 16);
    return choice;
}

int32_t PopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem) {
    return PopUpMenuSelectWithin(menu, top, left, popUpItem, Rect{0, 0, 0, 0}, nullptr, nullptr);
}

int32_t PopUpMenuSelectWithin(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem, const Rect& stay,
                              const std::function<bool(Point)>& leave, Point* left_at) {
    if (!record(menu)) return 0;
    int16_t id = (**menu).menuID;
    // An installed handler replaces the on-screen tracking and is not given the stay region, the
    // leave test or left_at.
    int32_t choice = st().popup ? st().popup(id, Point{top, left}, popUpItem)
                                : menus::track_screen_popup_within(id, Point{top, left}, popUpItem,
                                                                   leave ? &stay : nullptr, leave, left_at);
    // This value is a signal, not a packed menu and item, so it must be returned before the halves
    // are taken apart.
    if (choice == menus::popup_left_region) return choice;
    if (choice == 0) return 0;
    int16_t menu_id = int16_t(uint32_t(choice) >> 16);
    int16_t item = int16_t(choice & 0xFFFF);
    // The choice may name a menu other than the one passed in, so its own ID is checked. That
    // lookup goes through the bar and hierarchical lists: a pop-up menu in neither yields 0
    // whatever is picked.
    return menus::item_enabled(menu_id, item) ? choice : 0;
}

// Item 0 switches the menu as a whole and leaves the items' own states alone, so they reappear
// unchanged when it is enabled again. The bar generation does not advance.
void EnableItem(MenuHandle menu, int16_t item) {
    MenuRecord* r = record(menu);
    if (!r) return;
    if (item == 0)
        r->menu_enabled = true;
    else if (auto* it = item_of(menu, item))
        it->enabled = true;
    sync_flags(menu);
}

void DisableItem(MenuHandle menu, int16_t item) {
    MenuRecord* r = record(menu);
    if (!r) return;
    if (item == 0)
        r->menu_enabled = false;
    else if (auto* it = item_of(menu, item))
        it->enabled = false;
    sync_flags(menu);
}

void CheckItem(MenuHandle menu, int16_t item, Boolean checked) {
    if (auto* it = item_of(menu, item)) it->mark = checked ? checkMark : noMark;
}

void SetItemMark(MenuHandle menu, int16_t item, int16_t markChar) {
    if (auto* it = item_of(menu, item)) it->mark = uint8_t(markChar);
}

// A missing item reports 0, the same as an item with no mark.
void GetItemMark(MenuHandle menu, int16_t item, int16_t* markChar) {
    auto* it = item_of(menu, item);
    if (markChar) *markChar = it ? it->mark : 0;
}

void SetItem(MenuHandle menu, int16_t item, ConstStr255Param text) {
    auto* it = item_of(menu, item);
    if (!it || !text) return;
    // The text is stored literally: '/' or '(' has no special meaning here, unlike in AppendMenu.
    it->text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetMenuItemText(MenuHandle menu, int16_t item, ConstStr255Param text) { SetItem(menu, item, text); }

void GetItem(MenuHandle menu, int16_t item, Str255 text) {
    if (!text) return;
    // Emptied first, so the caller gets an empty string for an item that does not exist.
    text[0] = 0;
    auto* it = item_of(menu, item);
    if (!it) return;
    size_t n = std::min<size_t>(it->text.size(), 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, it->text.data(), n);
}

// Keeps the low byte; 0 removes the key, since MenuKey passes over such items.
void SetItemCmd(MenuHandle menu, int16_t item, int16_t cmdChar) {
    if (auto* it = item_of(menu, item)) it->cmd = uint8_t(cmdChar);
}

void GetItemCmd(MenuHandle menu, int16_t item, int16_t* cmdChar) {
    auto* it = item_of(menu, item);
    if (cmdChar) *cmdChar = it ? it->cmd : 0;
}

// Uses the same bits as parse_item: 1, 2, 4, 8 and 16 for the letters B, I, U, O and S.
void SetItemStyle(MenuHandle menu, int16_t item, int16_t style) {
    if (auto* it = item_of(menu, item)) it->style = uint8_t(style);
}

void SetItemIcon(MenuHandle menu, int16_t item, int16_t icon) {
    if (auto* it = item_of(menu, item)) it->icon = uint8_t(icon);
}

namespace menus {

std::vector<int16_t> bar_menu_ids() {
    std::vector<int16_t> ids;
    for (MenuHandle m : st().bar) ids.push_back((**m).menuID);
    return ids;
}

std::vector<int16_t> hierarchical_menu_ids() {
    std::vector<int16_t> ids;
    for (MenuHandle m : st().hier) ids.push_back((**m).menuID);
    return ids;
}

// An empty list lifts the restriction, so that every hierarchical menu is offered, rather than
// hiding them all.
void set_offered_menus(std::vector<int16_t> ids) { st().offered = std::move(ids); }

std::vector<int16_t> offered_menu_ids() {
    auto& s = st();
    std::vector<int16_t> ids;
    for (MenuHandle m : s.hier) {
        const int16_t id = (**m).menuID;
        const bool offered = s.offered.empty() || std::find(s.offered.begin(), s.offered.end(), id) != s.offered.end();
        // An ID is listed once, at its first place in the hierarchical list.
        if (offered && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

// Fills a copy, so later changes to the menu do not show in it. On failure the output is left
// untouched.
bool view(int16_t menuID, MenuView* out) {
    MenuHandle m = find_menu(menuID);
    const MenuRecord* r = record(m);
    if (!r || !out) return false;
    out->id = menuID;
    out->title = title_of(m);
    out->enabled = r->menu_enabled;
    out->items = r->items;
    return true;
}

bool item_enabled(int16_t menuID, int16_t item) {
    MenuHandle m = find_menu(menuID);
    const MenuRecord* r = record(m);
    if (!r || !r->menu_enabled) return false;
    const Item* it = item_of(m, item);
    // A separator counts as disabled even if its flag was switched on, so it cannot be chosen.
    return it && it->enabled && it->text != "-";
}

void set_setup_hook(std::function<void()> hook) { st().setup = std::move(hook); }

void run_setup_hook() {
    if (st().setup) st().setup();
}

void set_bar_changed(std::function<void()> changed) { st().bar_changed = std::move(changed); }
uint32_t bar_generation() { return st().generation; }

bool deliver_choice(int16_t menuID, int16_t item) {
    if (!item_enabled(menuID, item)) return false;
    // The choice is queued before the press is posted, so it is there when the program answers the
    // event with MenuSelect. Enabled state is checked on entry and not again when the choice is
    // collected.
    st().choices.push_back(pack_menu_choice(menuID, item));
    // The program sees a press in the menu bar, and MenuSelect gives the choice.
    EventRecord e;
    e.what = mouseDown;
    // Halfway down the menu bar at its left edge, so the program's hit test places the press in
    // the bar.
    e.where = Point{int16_t(kMenuBarHeight / 2), 0};
    e.modifiers = events::current_modifiers();
    events::post(e);
    return true;
}

void set_popup_handler(PopUpHandler handler) { st().popup = std::move(handler); }

void reset() {
    auto& s = st();
    // The handles are freed while the table still lists them; the lists are then cleared so that
    // no freed handle stays reachable.
    for (auto& [menu, rec] : s.menus) DisposeHandle(reinterpret_cast<Handle>(menu));
    s.menus.clear();
    s.bar.clear();
    s.hier.clear();
    s.offered.clear();
    s.choices.clear();
    s.hilited = 0;
    s.setup = nullptr;
    s.popup = nullptr;
    // The count advances directly instead of through bar_changed, so the host's callback is not
    // run. That callback is also the one hook that stays installed across a reset.
    ++s.generation;
}

}  // namespace menus
