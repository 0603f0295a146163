#pragma once
// The front of a library drawer as a cache of item icons: N front buttons show the most
// recently used items; choosing another item evicts the oldest unlocked one.
#include <cstdint>

#include "palette/model/palette_records.h"

void age_drawer_items(drawer_record* drawer, int16_t choice);
// The loaded, unlocked item of the greatest age (the first of equals); null after "LRU failure".
drawer_item* least_recently_used(drawer_record* drawer);
void select_library_item(palette_record* palette, drawer_item* item, drawer_record* drawer, bool run_procedures);
void load_item_by_click(palette_record* palette, palette_object* item_button, drawer_record* drawer);
void load_item_into_slot(palette_record* palette, palette_object* item_button, drawer_record* drawer,
                         drawer_item* target);
// Chooses a loaded item from its front button: highlight, procedures, aging, choice table.
void choose_front_button(palette_record* palette, palette_object* button, drawer_record* drawer);
// The item whose front button is `button`, or null.
drawer_item* item_of_front_button(drawer_record* drawer, const palette_object* button);
// The item a front or item button of the drawer shows, or null.
drawer_item* item_shown_by(drawer_record* drawer, const palette_object* button);
// Locks or unlocks the item on a front button (refused while N - 1 are locked); true when changed.
bool toggle_item_lock(drawer_record* drawer, palette_object* button);
