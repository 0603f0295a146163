#pragma once
// The thirteen shape attributes: a working set with a uniform flag each, read from target
// shapes, applied one attribute at a time, stored as the defaults, and recorded as
// `set_shape_attr` (the selected shapes) and `set_def_shape_attr` (the defaults).
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;
struct script_session;
struct script_record_header;

enum shape_attribute : int16_t {
    attr_stroke = 0,
    attr_stroke_colour,
    attr_stroke_width,
    attr_stroke_opacity,
    attr_cap,
    attr_join,
    attr_miter_limit,
    attr_fill,
    attr_fill_colour,
    attr_fill_opacity,
    attr_even_odd,
    attr_flatness,
    attr_name,
    attr_count,
};

struct working_attribute_set {
    uint8_t stroke = 0;
    uint32_t stroke_colour = 0;
    Fixed stroke_width = 3 << 16;
    uint16_t stroke_opacity = 0xFFFF;
    uint16_t cap = 0, join = 0;
    Fixed miter_limit = 7 << 16;
    uint8_t fill = 0;
    uint32_t fill_colour = 0;
    uint16_t fill_opacity = 0xFFFF;
    uint8_t even_odd = 0;
    Fixed flatness = 1 << 16;  // kept in 16.16, stored rounded
    unsigned char name[33] = {};
    bool uniform[attr_count] = {};
    bool first_shape = true;
};
working_attribute_set& working_attributes();
void reset_shape_attributes();

// The first target copies its values and marks every attribute uniform; later ones clear the
// uniform flag of each attribute that differs.
void read_shape_attributes(cruiser* item);
// Gives the item (every leaf of a group) the working value of one attribute, then rebounds
// it and marks its area for redraw.
void apply_attribute(cruiser* item, shape_attribute which);
// The working set into the prototype and the shape settings, and the settings to the
// preferences file.
void store_default_shape_attributes();
// The working set from the prototype: every attribute but the name (and even-odd, cap and join,
// which keep their working values).
void load_default_attributes_into_working_set();

constexpr uint16_t id_set_shape_attr = 214;
constexpr uint16_t id_set_def_shape_attr = 227;
// Records set_shape_attr with the attributes marked present; set_def_shape_attr with all.
void record_set_shape_attr(const bool present[attr_count]);
void record_set_def_shape_attr();

bool set_shape_attr(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool set_def_shape_attr(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
