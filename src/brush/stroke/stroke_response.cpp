/*
 * Maps raw pen pressure through a prebuilt table, and stroke speed through a power curve, using
 * one shared settings state.
 */
#include "brush/stroke/stroke_response.h"

#include <algorithm>

#include "platform/core/fixmath.h"
#include "base/fixed_math.h"

stroke_response_state& stroke_response() {
    static stroke_response_state s;
    return s;
}

void reset_stroke_response() { stroke_response() = stroke_response_state{}; }

namespace {
constexpr Fixed kOne = 1 << 16;
}  // namespace

Fixed pressure_response(int32_t raw) {
    const auto& table = stroke_response().pressure_table;
    // Until a table is built, each reading counts as full pressure.
    if (table.empty()) return kOne;
    raw = std::clamp<int32_t>(raw, 0, int32_t(table.size()) - 1);
    return table[size_t(raw)];
}

// Speeds at or above speed_scale cap the ratio at 1.0.
Fixed speed_response(Fixed speed) {
    const auto& s = stroke_response();
    const Fixed ratio = std::min(FixDiv(std::max(speed, 0), s.speed_scale), kOne);
    return kOne - fixed_pow(ratio, s.speed_power);
}
