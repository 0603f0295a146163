#pragma once
// The pattern and nozzle libraries: the current item of each (made current at the library's
// scale: the library pattern, the clone source; the library nozzle, the current nozzle), the
// choice recorded for scripts and peers with its body when needed, adding the current pattern
// or nozzle to its library, opening an item as a document, and the "pattern_change",
// "pattern_body", "pattern_scale_slider", "nozzle_change", "nozzle_body" and
// "nozzle_scale_slider" commands. The two libraries work alike: one table row each.
// Main thread only.
#include <cstdint>

#include "materials/image_hose.h"
#include "materials/library_bodies.h"
#include "materials/library_store.h"
#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

inline constexpr int16_t kPatternDrawer = 3;
inline constexpr int16_t kNozzleDrawer = 4;
// The radio groups of the two drawers' fronts.
inline constexpr int16_t kPatternSlotGroup = 34, kNozzleSlotGroup = 15;
inline constexpr int32_t kMostScaledSide = 8191;

enum class material_kind : uint8_t { pattern, nozzle };

struct library_choice {
    attr_address item = kNoAddress;   // block -1: look it up by name
    Str63 item_name{};
    Fixed scale = 0x10000;
    bool suppress = false;            // a reverted choice is not recorded
};

struct material_libraries_state {
    library_choice patterns;
    library_choice nozzles;
    picture* library_pattern = nullptr;    // current_pattern
    Fixed pattern_offset_fraction = 0;
    // The library nozzle's description, from which the current nozzle can be restored.
    nozzle_description saved_nozzle{};
    uint8_t saved_use_brush_grid = 0, saved_add_to_mask = 0;
    int16_t library_folder = 0;
};
material_libraries_state& material_libraries();
// Frees the library pattern and nozzle and forgets the choices (tests, quit).
void reset_material_libraries();

library_store* current_pattern_library();
library_store* current_nozzle_library();
picture* current_pattern();

// The names of the default libraries in scripts (strings 39 and 41 of list 3) and as files
// (40 with the pattern extension, 42).
void pattern_library_script_name(ConstStr255Param name, Str255 out);
void pattern_library_file_name(ConstStr255Param name, Str255 out);
void nozzle_library_script_name(ConstStr255Param name, Str255 out);
void nozzle_library_file_name(ConstStr255Param name, Str255 out);

// Reads the item (by name when the address is unknown), scales it and makes it current; false
// when nothing was read.
bool make_library_pattern_current(ConstStr255Param name, attr_address address);
bool make_library_nozzle_current(ConstStr255Param name, attr_address address);
// The item at scale 1.0, recorded unless suppressed.
bool select_pattern_by_name(ConstStr255Param name);
bool select_nozzle_by_name(ConstStr255Param name);

// The pattern palette's setters: the offset fraction (16.16, 0 to 1) sets the library
// pattern's offset, round(fraction x width) in wrap mode 2 or x height in mode 3; a wrap
// choice of 0 to 2 sets wrap mode choice + 1, and choice 0 clears the fraction.
void set_pattern_offset_fraction(Fixed fraction);
void set_pattern_wrap_choice(int16_t choice);
// The library's item made current again at the library's scale (a pattern keeps its offset
// fraction), and the scale recorded as the library's slider setting.
void rescale_library_item(material_kind k);

// A picture scaled as a library item is: a pattern by the factor with its offset, a nozzle by
// whole items; sides 1 to 8191. Null when memory runs short. The source is not changed.
picture* scale_library_item(material_kind kind, picture* source, Fixed scale);

void record_pattern_change(ConstStr255Param library, ConstStr255Param item);
void record_nozzle_change(ConstStr255Param library, ConstStr255Param item);
void write_pattern_change(script_session* s);
void write_nozzle_change(script_session* s);

bool store_pattern_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                             const item_body* body);
bool store_nozzle_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                            const item_body* body);

// The palette's push buttons: a library file asked for and opened, its drawer reopened.
void choose_pattern_library();
void choose_nozzle_library();

// Menu 181 items 5 and 6, menu 178 items 7 and 8.
void add_pattern_to_library();
void open_pattern_as_document();
// Whether Add Nozzle to Library can run: a current nozzle that is not the library's (loaded
// from a file or shown in a document) and a nozzle library open for writing.
bool can_add_nozzle();
void add_nozzle_to_library();
void open_nozzle_as_document();
// Whether menu 181 item 5 can run for the document.
bool can_add_pattern(const picture* document);

bool pattern_change_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool nozzle_change_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool pattern_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool nozzle_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool pattern_scale_slider_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                                  uint8_t variant);
bool nozzle_scale_slider_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                                 uint8_t variant);
