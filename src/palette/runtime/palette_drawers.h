#pragma once
// Drawers: a library strip that opens under its palette as an extra state (the state's number
// + 100) with a button for every item; whole palette states torn off into palette windows of
// their own and put back; the drawers' scrolling and their chosen item.
#include <cstdint>

#include "palette/model/palette_records.h"
#include "platform/events/events.h"

constexpr int16_t drawer_open_state = 100;
// A torn-off state loses its parent's band of tabs: the height the parent shows in no state.
int16_t tear_off_lift(const palette_record* parent);

// Opens the drawer of the palette's current state (a torn-off palette: its own drawer).
void build_drawer_objects(palette_record* palette, bool torn_off);
void close_drawer(palette_record* palette, bool torn_off);
// Opens (or refreshes) drawer n wherever it stands; "Can't find drawer" when none holds it.
void open_drawer(int16_t n);
// State `state` of the palette becomes a palette window of its own at `where` (global top-left
// of its content); null when the palette has no such state.
palette_record* tear_off_palette_state(palette_record* palette, int16_t state, const Rect* where, bool shown = true);
void reattach_drawer(palette_record* torn_off);
// The drawer shows the item whose value the drawer choice table holds.
void refresh_popup_choice(int16_t n);
// The two-state toggle bound to the drawers' open buttons.
void toggle_drawer(int16_t button, uint8_t on);
bool scroll_drawer(palette_object* scroll_bar, EventRecord* event);
// The drawer of palette `p` whose number is n and the state that holds it (null: its own).
drawer_record* find_drawer(int16_t n, palette_record** palette, palette_state** state);
// A newly stored library item chosen in drawer n (when a palette shows it): selected as a
// click would, or its radio group refreshed when a button shows it; message 299 when no item
// of that name is there.
void select_new_drawer_item(int16_t n, int16_t radio_group, ConstStr255Param name);
// Before the palette locations are saved: every open drawer is closed.
void close_open_drawers_for_save();
// The drawer a palette shows open, or null.
drawer_record* open_drawer_of(palette_record* palette);

// Every item of the drawer deleted, with its picture unless a resource file holds it.
void free_drawer_items(drawer_record* d);
// An item for each resource of `type` in the current resource file: the resource detached as
// its picture, its id in words_a[1], its name (cut to 31 characters) as the text.
void add_resource_drawer_items(drawer_record* d, ResType type);
// The slot layout saved with the palette locations, read into `entries` (item, current mark,
// third mark per slot): valid when every item lies in 1..count, none twice, one marked current.
bool valid_saved_slots(const uint8_t* saved, int16_t slots, size_t count, int16_t (*entries)[3]);
// The item shown on front button `slot`: its picture on the drawer group's radio button of
// that choice in the state's objects (the palette's without a state).
void show_drawer_item_in_slot(drawer_record* d, palette_record* p, palette_state* s, drawer_item* item, int16_t slot);
