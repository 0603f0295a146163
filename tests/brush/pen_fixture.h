#pragma once
// The brush engine back at its start-up state, and a single-pixel pen for strokes whose dabs
// can be counted pixel by pixel.
#include <cstdint>

#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"

namespace brush_test {

inline void reset_brush() {
    reset_brush_variant();
    reset_dab_sets();
    reset_kernel_selection();
    reset_row_kernels();
    reset_paper_grain();
    reset_dab_stores();
    reset_stroke_engine();
    reset_brush_commands();
    select_brush_kernels();  // as start-up does: the block's method numbering becomes current
}

// A red single-pixel pen with `method` at `opacity` (16.16, full by default), a dab at every
// `min_advance` (16.16) of the stroke; its dabs built and its kernels chosen.
inline void pixel_pen(int16_t method = 1, Fixed min_advance = 0x10000, Fixed opacity = 0x10000) {
    constexpr Fixed kOne = 0x10000;
    current_colors().current_color = 0xFF0000;
    pen_block& pen = current_pen();
    pen.pen_flags = pen_single_pixel;
    pen.min_size = pen.max_size = kOne;
    pen.thinness = kOne;
    method_block& m = current_method();
    m.method = method;
    m.concentration = opacity;
    m.advance = kOne / 4;
    m.min_advance = min_advance;
    m.resaturation_complement = 0;
    select_brush_kernels();
    build_brush_dabs(pen);
}

}  // namespace brush_test
