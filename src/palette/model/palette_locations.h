#pragma once
// The palette-locations record ('PLOC') of the settings file, one per screen size: where each
// palette stands, shown or not, closed or not, in which state, which states are torn off and
// what the drawer slots show; also the main window's rectangle, the colour-set window's and
// the frame stack palette's. In memory it is host order (the resource layer converts it).
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

constexpr int16_t palette_locations_stored_version = 3;
constexpr int16_t palette_locations_default_version = 4;
constexpr Size palette_locations_header = 34;
constexpr Size palette_location_entry_size = 106;
constexpr int16_t default_location_entries = 44;
constexpr int drawer_slot_count = 5;
constexpr size_t drawer_slot_bytes = 12;

struct palette_location {
    int16_t id = 0;
    int16_t state = 0;
    int16_t torn_off = 0;
    int16_t closed = 0;
    int16_t shown = 0;
    int16_t has_drawer = 0;
    int16_t current_state = 0;
    Rect rect{};  // relative to the display origin
    int16_t slots[drawer_slot_count][6]{};  // library item shown, chosen, flag byte, three zero
};

// The record start-up uses (null: none, and every lookup leaves its entry untouched).
Handle& palette_locations_record();

// True for no record or a version-3 record whose entries fit its size.
bool palette_locations_current(Handle record);
Handle default_palette_locations();  // 4698 bytes; null when memory is refused

void get_saved_main_window_rect(Handle record, Rect* r);
void get_saved_color_set_rect(Rect* r, int16_t* shown);
void get_saved_frame_stack_rect(Rect* r);
// The last entry for (id, 0) or (id, state) fills `entry`; false (entry untouched) when none.
bool lookup_palette_location(int16_t id, palette_location* entry);
bool lookup_state_location(int16_t id, int16_t state, palette_location* entry);
// The window rectangle of (id, 0) with the display origin added.
bool lookup_palette_location_rect(int16_t id, Rect* r);
// The drawer slots of an entry as stored (5 x 12 bytes, host order), or null.
const uint8_t* saved_drawer_slots(int16_t id, int16_t state);

// The global point of the screen's local (0, 0); saved rectangles are relative to it.
Point palette_display_origin();

// The record of the live palettes (version 3); null when there is nothing to save.
Handle build_palette_locations();
// Quit: closes the open drawers, rebuilds the record and writes it into the settings file,
// named "Palette Default Locations", keyed by the screen; nothing when no palette exists or the
// main window is minimised.
void save_palette_locations();
// The same while the program runs (a palette moved, closed, opened or reset), written to the
// disk at once so that a crash keeps the layout: open drawers stay open and are saved as the
// states they close to.
void save_palette_places();
// The record's resource id for a screen: width + 2, a 640-wide screen not 480 high by height + 2.
int16_t palette_locations_id(int16_t width, int16_t height);
