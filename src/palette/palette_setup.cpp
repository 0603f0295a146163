/*
 * Makes and reads a minimal locations record: a version word followed by the main window
 * rectangle. The other start-up steps are empty, and building the objects reports success.
 */
#include "palette/palette_setup.h"

#include <cstring>

#include "platform/core/memory.h"

void build_palette_tables() {}

// The record arrives in host order (the resource layer converts 'PLOC' on loading).
bool palette_locations_outdated(Handle locations) {
    if (!locations || !*locations || GetHandleSize(locations) < palette_locations_min_size)
        return false;
    int16_t version;
    std::memcpy(&version, *locations, sizeof version);
    // True means the record is usable: version 4 passes, while version 3, a null handle or a short
    // record gives false.
    return version == palette_locations_version;
}

Handle default_palette_locations() {
    // The cleared block leaves the rectangle all zero, so only the version needs writing.
    Handle h = NewHandleClear(palette_locations_min_size);
    if (!h) return nullptr;
    int16_t version = palette_locations_version;
    std::memcpy(*h, &version, sizeof version);
    return h;
}

// The result is zeroed first, so a missing or short record yields an empty rectangle.
void get_saved_main_window_rect(Handle locations, Rect* r) {
    *r = Rect{0, 0, 0, 0};
    if (!locations || !*locations || GetHandleSize(locations) < palette_locations_min_size)
        return;
    int16_t v[4];
    // Skips the 2-byte version; the four words fill bytes 2 to 9, exactly the 10-byte minimum.
    std::memcpy(v, *locations + 2, sizeof v);
    *r = Rect{v[0], v[1], v[2], v[3]};
}

void load_backdrop_pattern_0() {}
void load_backdrop_pattern_7() {}
void load_interface_bitmaps() {}
void load_interface_settings() {}
bool build_interface_objects() { return true; }
void refresh_all_palettes() {}
