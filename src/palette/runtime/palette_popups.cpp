/*
 * Keeps the pop-up records of kind 9 objects in step with the program's values, draws them and
 * runs their menus. Installing creates the record and lets the binder of the object's number
 * adjust it. Drawing and clicking both start with ready, which renews the window, menu and value,
 * so neither works from an old handle or number. A choice from a drawer's menu is written back to
 * the drawer's choice before the change procedure runs and the object is redrawn.
 */
#include "palette/runtime/palette_popups.h"

#include <algorithm>
#include <cstring>

#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_windows.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_tables.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/menus/menus.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"

namespace {

// One optional value source per pop-up number, 0 to 22; follow_popup_value fills the slots and
// ready reads them.
int16_t (*sources[23])() = {};

WindowPtr window_of(const palette_object* o) { return o->palette ? o->palette->window : nullptr; }

// A drawer pop-up's position of the drawer's chosen item (the first while none is), 0 when
// it lists none.
uint16_t drawer_position(const palette_object* o) {
    const drawer_record* d = o->popup_drawer;
    const int16_t choice = table_entry(binding_tables().drawer_choice, d->number);
    for (size_t i = 0; i < d->items.size(); ++i)
        if (d->items[i]->shown_item() == choice) return uint16_t(i + 1);
    return d->items.empty() ? 0 : 1;  // nothing chosen yet: the first
}

// The record made ready to show: its window, its menu as installed now (menus are rebuilt by
// their owners), a drawer pop-up's item taken from the drawer's choice.
dialog_popup* ready(palette_object* o) {
    dialog_popup* p = o->menu_popup;
    if (!p) return nullptr;
    p->dialog = window_of(o);
    // Looked up by id each time, since an owner may have replaced the menu; when the id is not
    // installed, the handle already in the record stays.
    if (p->menu_id != kPopupMenuByHandle && p->menu_id != 0)
        if (MenuHandle m = GetMHandle(p->menu_id)) p->menu = m;
    if (o->popup_drawer) o->popup_value = drawer_position(o);
    // Applied after the drawer's position, so a registered source has the last word where p->value
    // points to popup_value.
    if (auto source = table_entry(sources, o->instance); source && p->value) *p->value = uint16_t(source());
    return p;
}

int16_t bound(const dialog_popup* p) { return p->value ? int16_t(*p->value) : 0; }

}  // namespace

bool install_palette_popup(palette_object* o) {
    if (!o || o->kind != 9) return false;
    // Installing again deletes the earlier record, so a pointer obtained from palette_popup must
    // not be kept across this call.
    delete o->menu_popup;
    o->menu_popup = new dialog_popup{};
    dialog_popup* p = o->menu_popup;
    int16_t menu_id = 0;
    std::memcpy(&menu_id, o->popup + 32, 2);
    // A menu already installed (the description's own, or its owner's) is used as it stands.
    MenuHandle installed = menu_id > 0 ? GetMHandle(menu_id) : nullptr;
    install_dialog_popup(p, window_of(o), -1, kNoPopupItem, kNoPopupItem,
                         menu_id > 0 ? menu_id : kPopupMenuByHandle, installed, &o->popup_value, nullptr, false);
    // The stored block is read by byte offset: the box at 12, the label's rectangle at 20, the
    // menu id at 32. An empty box falls back to the object's own rectangle.
    std::memcpy(&p->item_rect, o->popup + 12, sizeof(Rect));
    std::memcpy(&p->label_rect, o->popup + 20, sizeof(Rect));
    if (EmptyRect(&p->item_rect)) p->item_rect = o->rect;
    popup_bind_proc bind = table_entry(binding_tables().popup_bind, o->instance);
    // A false result still leaves the new record on the object, so it can be drawn and clicked
    // without a binder.
    if (o->instance == -1 || !bind) return false;
    bind(p);
    return true;
}

dialog_popup* palette_popup(int16_t n) {
    palette_object* o = registered_object(9, n);
    return o ? o->menu_popup : nullptr;
}

void follow_popup_value(int16_t n, int16_t (*source)()) {
    if (n >= 0 && n < 23) sources[n] = source;
}

void set_palette_popup_menu(int16_t n, int16_t menu_id) {
    dialog_popup* p = palette_popup(n);
    if (!p) return;
    // The id has to change along with the handle, because ready looks the menu up by id and would
    // bring the former one back.
    p->menu_id = menu_id;
    p->menu = GetMHandle(menu_id);
    refresh_popup(n, false);
}

void draw_palette_popup(palette_object* o, const Rect* update) {
    dialog_popup* p = ready(o);
    Rect meet;
    if (!p || !SectRect(&o->extent, update, &meet)) return;
    TextFont(0);
    TextSize(12);
    if (o->spare[0] == 1 && o->label[0]) {
        MoveTo(p->label_rect.left, int16_t(p->label_rect.bottom - 4));
        DrawString(o->label);
    }
    const Rect& r = p->item_rect;
    // One pixel is given up at the right and bottom for the shadow lines drawn below, which
    // therefore stay inside the item's rectangle.
    Rect box{r.top, r.left, int16_t(r.bottom - 1), int16_t(r.right - 1)};
    EraseRect(&box);
    PenNormal();
    if (!p->enabled) PenPat(&qd.gray);
    FrameRect(&box);
    PenNormal();
    MoveTo(int16_t(box.left + 1), box.bottom);
    LineTo(box.right, box.bottom);
    LineTo(box.right, int16_t(box.top + 1));
    const int16_t value = bound(p);
    // Menu items count from 1, so a value of 0 or one past the last item leaves the box empty.
    if (p->enabled && p->menu && value >= 1 && value <= CountMItems(p->menu)) {
        Str255 text{};
        GetItem(p->menu, value, text);
        int16_t base = int16_t(box.bottom - 6);
        // An item rectangle 18 high makes a box 17 high, which takes the 9 point text; at 19 high
        // the 12 point text stays.
        if (box.bottom - box.top < 18) {
            TextFont(3);
            TextSize(9);
            base = int16_t(box.bottom - 4);
        }
        // In a box 100 wide the room is 92: text 60 wide is centred 20 from the left, while text
        // 95 wide starts at 5 and is shortened to 92.
        const int16_t room = int16_t(box.right - box.left - 8);
        int16_t x = int16_t(box.left + 5);
        if (StringWidth(text) < room)
            x = int16_t(box.left + (box.right - box.left - StringWidth(text)) / 2);
        else
            truncate_pstr_with_ellipsis(text, room);
        RgnHandle saved = NewRgn();
        if (saved) GetClip(saved);
        Rect inside = box;
        InsetRect(&inside, 1, 1);
        ClipRect(&inside);
        MoveTo(x, base);
        DrawString(text);
        if (saved) {
            SetClip(saved);
            DisposeRgn(saved);
        }
    }
    TextFont(0);
    TextSize(12);
}

bool click_palette_popup(palette_object* o, EventRecord*) {
    dialog_popup* p = ready(o);
    if (!p) return true;
    const int16_t chosen = track_dialog_popup(p);
    if (chosen <= 0) return true;
    // The choice must be stored as the drawer's, since ready derives popup_value from it and would
    // otherwise return to the former item.
    if (drawer_record* d = o->popup_drawer) {
        if (size_t(chosen) <= d->items.size() && d->number >= 0 && d->number < 14)
            binding_tables().drawer_choice[d->number] = d->items[size_t(chosen) - 1]->shown_item();
    }
    // Runs once the drawer's choice is stored, and before the redraw, so the box shows what the
    // procedure changed.
    if (action_proc change = table_entry(binding_tables().popup_change, o->instance)) change();
    if (o->palette) redraw_palette_rect(o->palette, &o->extent);
    return true;
}

MenuHandle build_drawer_popup_menu(const drawer_record* d) {
    const int16_t id = int16_t(d->number + 1000);
    // An earlier menu of the same id, 1003 for drawer 3, leaves the menu list before it is
    // disposed, so the list never holds a freed handle.
    if (MenuHandle old = GetMHandle(id)) {
        DeleteMenu(id);
        DisposeMenu(old);
    }
    Str255 title{};
    MenuHandle menu = NewMenu(id, title);
    if (!menu) return nullptr;
    // AppendMenu treats some characters as commands, so a harmless text is appended first and
    // SetMenuItemText then puts in the real name literally, cut to 31 characters.
    unsigned char placeholder[3] = {2, 'X', 'X'};
    for (size_t i = 0; i < d->items.size(); ++i) {
        const int16_t item = int16_t(i + 1);
        AppendMenu(menu, placeholder);
        Str255 name{};
        const drawer_item* it = d->items[i];
        name[0] = uint8_t(std::min<int>(it->text[0], 31));
        std::memcpy(name + 1, it->text + 1, name[0]);
        SetMenuItemText(menu, item, name);
        if (it->bytes_a[1]) DisableItem(menu, item);
    }
    // hierMenu keeps the menu off the menu bar yet lets GetMHandle find it by id.
    InsertMenu(menu, hierMenu);
    return menu;
}
