#pragma once
// The lighting library: the resource file whose 'LITE' light sets (with their 'LITP' preview
// pictures of the same name) the lighting dialog lists, loads and saves. At start-up it is the
// settings file.
#include <cstdint>

#include "platform/core/types.h"

struct light_library_state {
    int16_t file = 0;  // resource file, 0 when none
    Str255 name{};
    int16_t volume = 0;
    Str255 set_name{};     // the current set, at most 31 characters
    int16_t set_index = 0; // its cell in the dialog's list
};
light_library_state& light_library();
void reset_light_library();  // tests: forgets the file without closing it

constexpr int16_t light_set_name_limit = 31;
constexpr int32_t light_set_header_size = 60, stored_light_size = 80;

// Makes the file the library (read-write, else read-only); the previous library is closed
// unless it is the settings file, the same file or none. False after alert 312.
bool open_light_library(ConstStr255Param name, int16_t volume);
// The set named by the current set name into the light list and the settings; nothing when
// there is none. A damaged set is refused with an alert, and nothing changes.
bool load_light_set();
// The lights and settings as the 'LITE' of `name` in the library. False when the user keeps
// the old set of that name (alert 89) or memory is short.
bool write_light_set(ConstStr255Param name);
// The sample picture lit by the current lights as the 'LITP' of `name`; alert 11 and nothing
// stored when memory is short.
void write_light_set_preview(ConstStr255Param name);
// Saving a light set: the set and its preview, then the library updated once; false when the
// set was not stored or (after one alert) the file could not be written.
bool store_light_set(ConstStr255Param name);
