#pragma once
// Start-up of the interface palettes: their tables, the palette-locations record the preferences
// file keeps per screen size, the interface resources and the palette objects. Until the
// palettes land these do the least: the record holds only its version and the main window's
// rectangle, and no palette is built.
#include <cstdint>

#include "platform/core/types.h"

constexpr int16_t palette_locations_version = 4;
constexpr Size palette_locations_min_size = 10;  // u16 version, then the main window rectangle

void build_palette_tables();
// True when a stored record can be used (version 4, long enough), false when it must go.
bool palette_locations_outdated(Handle locations);
// A new default record: version 4, the main window rectangle not stored (all zero).
Handle default_palette_locations();
void get_saved_main_window_rect(Handle locations, Rect* r);
void load_backdrop_pattern_0();
void load_backdrop_pattern_7();
void load_interface_bitmaps();
void load_interface_settings();
// Builds the palettes and their objects; false on failure.
bool build_interface_objects();
void refresh_all_palettes();
