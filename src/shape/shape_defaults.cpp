/*
 * Holds the shape settings and the prototype node as two separate records in one state. A changed
 * setting reaches new shapes only once apply_shape_settings_to_prototype has copied it across;
 * shapes already made keep their own values.
 */
#include "shape/shape_defaults.h"

#include <cstring>

namespace {

shape_node built_in_prototype() {
    shape_node p;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.node.type = cruiser_shape;
    p.node.depth = 1;
    p.cap_join = 0x11;
    p.stroke_width = 3 << 16;
    p.miter_limit = 7 << 16;
    p.flatness = 1;
    p.fill_opacity = p.stroke_opacity = 0xFFFF;
    return p;
}

struct defaults_state {
    shape_settings settings = fresh_shape_settings();
    shape_node prototype = built_in_prototype();
};
defaults_state state;

}  // namespace

shape_settings fresh_shape_settings() {
    shape_settings s{};
    s.flags = 6;
    s.marker_a = 0x6060FF;
    s.marker_b = 0xFF0000;
    s.marker_c = 0x6060FF;
    s.fill_opacity = s.stroke_opacity = 0xFFFFFFFF;
    s.miter_limit = 7 << 16;
    s.stroke_width = 3 << 16;
    s.flatness = 1;
    return s;
}

shape_settings& current_shape_settings() { return state.settings; }
shape_node& prototype_shape() { return state.prototype; }

void apply_shape_settings_to_prototype() {
    const shape_settings& s = state.settings;
    shape_node& p = state.prototype;
    p.shape_flags = (p.shape_flags & ~uint32_t(0xE)) | (s.default_flags & 0xE);
    p.fill_colour = s.fill_colour;
    p.stroke_colour = s.stroke_colour;
    // The settings keep 32 bits and the node 16, so 0xFFFFFFFF becomes 0xFFFF, still opaque.
    p.fill_opacity = uint16_t(s.fill_opacity);
    p.stroke_opacity = uint16_t(s.stroke_opacity);
    p.miter_limit = s.miter_limit;
    p.stroke_width = s.stroke_width;
    p.flatness = s.flatness;
    // Cap goes in the low four bits and join in the high four: cap 1 and join 2 give 0x21.
    p.cap_join = uint8_t((s.cap & 0xF) | ((s.join & 0xF) << 4));
}

void reset_shape_defaults() { state = defaults_state{}; }
