/*
 * Holds the single current brush variant and fills it either with start-up values or from a stored
 * record. Loading copies whole byte blocks over the live ones, then patches the few fields that
 * must survive the copy, come from elsewhere in the record or need a non-zero value. The
 * angle-derived fields are computed separately from the pen block, so they follow a new angle or
 * thinness only once that step is called.
 */
#include "brush/variant/brush_variant.h"

#include <cstring>

#include "platform/core/fixmath.h"

namespace {

brush_variant_state state{};

constexpr Fixed kOne = 0x10000;

// Copies bytes because a record position such as 230 is not a multiple of four, so a direct Fixed
// read could be misaligned.
Fixed host_fixed(const uint8_t* p) {
    Fixed v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

brush_variant_state& brush_variant() { return state; }

void reset_brush_variant() {
    std::memset(&state.pen, 0, sizeof state.pen);
    std::memset(&state.method, 0, sizeof state.method);
    std::memset(&state.built_pen, 0, sizeof state.built_pen);
    state.current_packed_variant = nullptr;
    state.pen.percent_of_size = 0x1028F;  // 1.01
    state.pen.thinness = 0x28F;           // 0.01
    state.pen.min_size = 0x10000;
    state.pen.max_size = 0x40000;
}

void apply_derived_angle_fields() {
    pen_block& pen = state.pen;
    method_block& method = state.method;
    // FracCos and FracSin give 2.30 fractions; shifting right by 14 leaves 16.16, so 1.0 goes from
    // 0x40000000 to 0x10000.
    Fixed c = FracCos(pen.base_angle) >> 14;
    Fixed s = FracSin(pen.base_angle) >> 14;
    method.base_angle_cos = c;
    method.base_angle_sin = s;
    pen.inverse_shape_matrix[0] = c;
    pen.inverse_shape_matrix[1] = -s;
    // The second row is divided by the thinness: at angle 0 and thinness 0x28F, m22 is about 100.
    pen.inverse_shape_matrix[2] = FixDiv(s, pen.thinness);
    pen.inverse_shape_matrix[3] = FixDiv(c, pen.thinness);
}

void apply_bristle_defaults(pen_block& pen) {
    // Thickness alone decides, so a second call changes nothing.
    if (pen.thickness != 0) return;
    pen.thickness = kOne / 4;
    pen.clumpiness = kOne / 2;
    pen.hair_scale = 5 * kOne;
    pen.scale_size = 0;
}

bool take_stored_variant_blocks(const uint8_t* record, size_t length) {
    if (!record || length < size_t(kStoredVariantSize)) return false;
    pen_block& pen = state.pen;
    method_block& method = state.method;

    // These two describe the dab set in memory, not the record, so they are carried across the
    // copy.
    int16_t dab_count = pen.dab_count;
    uint32_t dab_set = pen.dab_set;
    std::memcpy(&pen, record + kStoredPenBlock, sizeof pen);
    pen.dab_count = dab_count;
    pen.dab_set = dab_set;
    std::memcpy(&method, record + kStoredMethodBlock, sizeof method);

    // Tests the format just copied in, so this must follow the method block's copy.
    if (method.method_format < 3) {
        method.expression_concentration = method.expression_penetration;
        method.concentration = method.penetration;
    }
    apply_bristle_defaults(pen);
    // Replaces the values the block copy brought in at its own offsets 24 to 32.
    method.hue_variability = host_fixed(record + kStoredVariability);
    method.saturation_variability = host_fixed(record + kStoredVariability + 4);
    method.value_variability = host_fixed(record + kStoredVariability + 8);

    auto at_least_one = [](uint16_t code) { return code == 0 ? uint16_t(1) : code; };
    method.expression_color = at_least_one(method.expression_color);
    method.expression_angle = at_least_one(method.expression_angle);
    method.expression_bleed = at_least_one(method.expression_bleed);
    method.expression_resaturation = at_least_one(method.expression_resaturation);
    method.rank_1 = at_least_one(method.rank_1);
    method.rank_2 = at_least_one(method.rank_2);
    method.rank_3 = at_least_one(method.rank_3);
    return true;
}
