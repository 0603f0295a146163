#pragma once
// The default shape attributes: the shape settings record ('SHPF' 1 of the preferences file,
// kept whole) and the prototype node that every new shape copies.
#include <cstdint>

#include "platform/core/types.h"
#include "shape/shape_node.h"

enum : uint32_t {
    settings_fill_open = 0x1,      // a new open path is filled with the current colour
    settings_stroke_open = 0x2,
    settings_fill_closed = 0x4,    // a new closed path, rectangle or oval is filled with it
    settings_stroke_closed = 0x8,
    settings_large_markers = 0x10,
};

// 56 bytes, in the field order of the stored record.
struct shape_settings {
    uint32_t flags;
    uint32_t marker_a, marker_b, marker_c;  // outlines, selected anchors, handles
    uint32_t default_flags;                 // bits 0x2, 0x4, 0x8 as in the node
    uint32_t fill_colour, stroke_colour;
    uint32_t fill_opacity, stroke_opacity;  // low 16 bits used
    Fixed miter_limit, stroke_width;
    uint16_t flatness, cap, join, zero16;
    uint32_t zero32;
};
static_assert(sizeof(shape_settings) == 56);

shape_settings& current_shape_settings();
// The fresh record: flags 6, the three marker colours, opacities 0xFFFFFFFF, miter 7.0,
// width 3.0, flatness 1, cap and join 0.
shape_settings fresh_shape_settings();
// The prototype new shapes copy: type 2, depth 1, neither filled nor stroked, cap and join
// 0x11, width 3.0, miter 7.0, flatness 1, opaque.
shape_node& prototype_shape();
// Copies the default fields of the settings into the prototype.
void apply_shape_settings_to_prototype();
void reset_shape_defaults();
