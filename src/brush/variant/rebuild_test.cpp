/*
 * Compares the current pen block with the built one field by field, stopping at the first
 * difference; nothing is rebuilt or stored here.
 */
#include "brush/variant/rebuild_test.h"

#include "brush/variant/brush_variant.h"

bool brush_needs_rebuild() {
    const pen_block& a = current_pen();
    const pen_block& b = built_pen_block();
    // Other flag bits are masked off, so a change in one of them alone reports false.
    constexpr uint16_t kShapeFlags = pen_single_pixel | pen_bristle_dab | pen_captured_dab |
                                     pen_nozzle;
    return a.min_size != b.min_size || a.max_size != b.max_size ||
           a.percent_of_size != b.percent_of_size || a.base_angle != b.base_angle ||
           a.delta_angle != b.delta_angle || a.angle_delta != b.angle_delta ||
           a.thinness != b.thinness || a.brush_tip != b.brush_tip ||
           (a.pen_flags & kShapeFlags) != (b.pen_flags & kShapeFlags) ||
           a.thickness != b.thickness || a.clumpiness != b.clumpiness ||
           a.hair_scale != b.hair_scale || a.scale_size != b.scale_size;
}
