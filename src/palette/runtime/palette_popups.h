#pragma once
// The pop-ups of palette windows (kind 9): each object keeps its own pop-up record, bound by
// the binder of its number to a program value and a menu; drawn with the chosen item's text
// and popped up on a press. A drawer's pop-up lists the drawer's items by name.
#include <cstdint>

#include "palette/model/palette_records.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"

struct dialog_popup;

// Gives a kind 9 object its pop-up record (menu and rectangles as stored, its own value) and
// calls the binder of its number; false when it stays unbound (number -1 or no binder).
bool install_palette_popup(palette_object* object);
// The record of pop-up n, null when none is registered.
dialog_popup* palette_popup(int16_t n);
// Pop-up n's value is read from `source` before it is drawn or popped up (a value the
// program keeps elsewhere, which the pop-up's own value only mirrors).
void follow_popup_value(int16_t n, int16_t (*source)());
// Pop-up n shows the installed menu `menu_id` from now on, redrawn later.
void set_palette_popup_menu(int16_t n, int16_t menu_id);

void draw_palette_popup(palette_object* object, const Rect* update);
// The menu popped up over the box; on a choice the change procedure of its number is called.
bool click_palette_popup(palette_object* object, EventRecord* event);

// The menu of a titled drawer's pop-up: one item per drawer item, named after it, an item of
// its second mark disabled. Made as menu drawer number + 1000; null without memory.
MenuHandle build_drawer_popup_menu(const drawer_record* drawer);
