#pragma once
// What the shipped libraries (resources/libraries/) start the program with, as the tests expect
// it: the first brush and its first variant (a soft round cover brush), the first paper and the
// first light set; and a builder of that variant's blocks for tests that paint without a library.
#include "brush/variant/brush_variant.h"

namespace test_support {

inline constexpr char kStartupBrush[] = "Round Brush";
inline constexpr char kStartupVariant[] = "Soft Round";
inline constexpr int16_t kStartupVariantId = 1;
inline constexpr int16_t kStartupIconId = 1;
inline constexpr char kFirstPaper[] = "Cold Pressed";
inline constexpr int16_t kFirstPaperId = 128;
inline constexpr char kFirstLightSet[] = "Soft Spot";

// The start-up variant: a soft round cover brush of radius 4 to 8 following the pressure (a
// mouse paints at 8), full opacity, dabs a quarter radius apart.
inline void soft_round_variant(pen_block* pen, method_block* method) {
    constexpr Fixed one = 0x10000;
    *pen = pen_block{};
    pen->min_size = 4 * one;
    pen->max_size = 8 * one;
    pen->percent_of_size = 0x1199A;  // 1.1
    pen->thinness = one;
    pen->inverse_shape_matrix[0] = pen->inverse_shape_matrix[3] = one;
    pen->forward_shape_matrix[0] = pen->forward_shape_matrix[3] = one;
    pen->brush_tip = 2;
    pen->thickness = one / 4;
    pen->clumpiness = one / 2;
    pen->hair_scale = 5 * one;
    *method = method_block{};
    method->method_format = 3;
    method->method = 2;
    method->penetration = one;
    method->concentration = one;
    method->advance = one / 4;
    method->min_advance = one;
    method->expression_radius = 4;  // pressure
    method->expression_jitter = method->expression_penetration = method->expression_concentration = 1;
    method->expression_color = method->expression_angle = method->expression_bleed = 1;
    method->expression_resaturation = 1;
    method->base_angle_cos = one;
    method->n_multi = 8;
    method->rank_1 = method->rank_2 = method->rank_3 = 1;
}

}  // namespace test_support
