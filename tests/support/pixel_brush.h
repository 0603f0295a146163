#pragma once
// Shared brush builders for tests that paint: a clean brush engine, and a single-pixel pen of
// method 1 that lays a full-strength dab at every pixel along a stroke.
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"

namespace test_brush {

inline void reset_brush_engine() {
    reset_brush_variant();
    reset_dab_sets();
    reset_kernel_selection();
    reset_row_kernels();
    reset_paper_grain();
    reset_dab_stores();
    reset_stroke_engine();
    reset_brush_commands();
    select_brush_kernels();
}

inline void use_pixel_pen(uint32_t colour, Fixed min_advance = 0x10000) {
    current_colors().current_color = colour;
    pen_block& pen = current_pen();
    pen.pen_flags = pen_single_pixel;
    pen.min_size = pen.max_size = 0x10000;
    pen.thinness = 0x10000;
    method_block& m = current_method();
    m.method = 1;
    m.concentration = 0x10000;
    m.advance = 0x10000 / 4;
    m.min_advance = min_advance;
    select_brush_kernels();
    build_brush_dabs(current_pen());
}

}  // namespace test_brush
