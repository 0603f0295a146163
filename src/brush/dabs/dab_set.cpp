/*
 * Builds, holds and frees the masks for every size and angle step of a pen. build_brush_dabs drops
 * the old set, works out the steps, fills an array of phase sets, then sizes the scratch buffers
 * to the largest mask found. Only after all of that succeeds is the pen copied to the built pen
 * block; failures after the captured-image check go through fail_build, which leaves no set
 * behind. The file's state, not the pen, is the authority on what has to be freed.
 */
#include "brush/dabs/dab_set.h"

#include <algorithm>

#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_tables.h"
#include "floater/composite_row.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"
#include "base/fixed_math.h"

namespace {

dab_set_state state{};

constexpr Fixed kOne = 0x10000;
constexpr Fixed kMinAngleStep = 2288;  // about 2 degrees
constexpr Fixed kLeastStepRatio = 66191;  // 1.01
constexpr int16_t kMessageOutOfMemory = 11;
constexpr int16_t kMessageNothingCaptured = 292;

// The pixel buffer and the row buffer are also the clone stores' source buffer and second
// scratch row, which the compositor may be holding.
void release_scratch_buffers() {
    // The compositor has to let go of the row before it is freed, or it would keep a dangling
    // pointer.
    if (state.dab_row_buffer && composite_scratch_row() == state.dab_row_buffer) set_composite_row(nullptr);
    if (state.dab_pixel_buffer) DisposePtr(reinterpret_cast<Ptr>(state.dab_pixel_buffer));
    if (state.dab_row_buffer) DisposePtr(reinterpret_cast<Ptr>(state.dab_row_buffer));
    if (state.dab_row_bytes) DisposePtr(reinterpret_cast<Ptr>(state.dab_row_bytes));
    state.dab_pixel_buffer = nullptr;
    state.dab_row_buffer = nullptr;
    state.dab_row_bytes = nullptr;
}

void dispose_sets(dab_phase_set** sets, int count) {
    if (!sets) return;
    for (int k = 0; k < count; ++k) dispose_dab_phase_set(sets[k]);
    DisposePtr(reinterpret_cast<Ptr>(sets));
}

// Drops the current dab set and the packed variant it was read from.
void release_dab_set(pen_block& pen) {
    brush_variant_state& variant = brush_variant();
    if (variant.current_packed_variant) {
        DisposeHandle(variant.current_packed_variant);
        variant.current_packed_variant = nullptr;
    }
    // The count comes from the state because the pen's own dab_count may have been overwritten
    // since the build.
    dispose_sets(state.dab_set, state.dab_set_count);
    state.dab_set = nullptr;
    state.dab_set_count = 0;
    pen.dab_set = 0;
    pen.dab_count = 0;
}

// `built` is the number of leading entries already filled; the array itself is freed as well, and
// null `sets` is accepted. Clearing the built sizes keeps the built pen block from describing dabs
// that are gone.
void fail_build(pen_block& pen, dab_phase_set** sets, int built) {
    dispose_sets(sets, built);
    state.dab_set = nullptr;
    state.dab_set_count = 0;
    pen.dab_set = 0;
    pen.dab_count = 0;
    built_pen_block().min_size = 0;
    built_pen_block().max_size = 0;
    message_alert(kMessageOutOfMemory);
}

// `count` is in elements, and the memory is not cleared.
template <typename T>
T* new_block(int64_t count) {
    return reinterpret_cast<T*>(NewPtr(Size(count * int64_t(sizeof(T)))));
}

}  // namespace

dab_set_state& dab_sets() { return state; }

void release_brush_dabs(pen_block& pen) { release_dab_set(pen); }
void release_dab_scratch_buffers() { release_scratch_buffers(); }

// A set holds the square of this number, so 64, 16, 4 or 1 masks: the fine phases go to the sizes
// whose masks are small.
int dab_phases_for_size(Fixed size) {
    if (size < 2 * kOne) return 8;
    if (size < 10 * kOne) return 4;
    if (size < 30 * kOne) return 2;
    return 1;
}

void build_brush_dabs(pen_block& pen) {
    const bool bristle = pen.pen_flags & pen_bristle_dab;
    dab_mask_state& masks = dab_masks();
    if ((pen.pen_flags & pen_captured_dab) && !bristle && !masks.captured) {
        message_alert(kMessageNothingCaptured);
        return;
    }
    // Sizes must be positive and in order, or there is no step count to take.
    if (pen.min_size <= 0 || pen.max_size < pen.min_size) {
        release_dab_set(pen);
        return fail_build(pen, nullptr, 0);
    }
    if (bristle)
        state.bristle_mean_size = fixed_exp((fixed_ln(pen.max_size) + fixed_ln(pen.min_size)) / 2);

    // The old set goes before anything new is allocated, so the two never share memory; a later
    // failure therefore leaves the pen without dabs.
    release_dab_set(pen);

    // The hair layout is held for the build only; a missing one builds empty masks.
    struct layout_hold {
        bool held;
        explicit layout_hold(bool bristle) : held(bristle) {
            if (held) load_bristle_layout_chosen();
        }
        // Runs on every return below, failures included, so no exit has to release the layout
        // itself.
        ~layout_hold() {
            if (held) release_bristle_layout_chosen();
        }
    } hold(bristle);

    int size_steps = 1;
    Fixed ratio = kOne;
    if (pen.min_size != pen.max_size) {
        Fixed span = fixed_ln(pen.max_size) - fixed_ln(pen.min_size);
        // A step ratio or angle range a script played outside its slider is held to it here.
        const Fixed played_ratio = pen.percent_of_size;  // a copy: the block is packed
        Fixed step_ln = fixed_ln(std::clamp<Fixed>(played_ratio, kLeastStepRatio, 2 * kOne));
        // Sizes grow by a constant ratio. The step count is rounded and the ratio then refitted so
        // that the last size lands close to max_size: from 4 to 16 at 1.5, 3.42 steps become 3,
        // the ratio becomes about 1.587, and the sizes are about 4, 6.35, 10.1 and 16.
        int32_t n = step_ln > 0 ? (FixDiv(span, step_ln) + 0x8000) >> 16 : 1;
        n = std::max(n, int32_t(1));
        if (n >= 0x7FFF) return fail_build(pen, nullptr, 0);
        ratio = fixed_exp(span / n);
        size_steps = n + 1;
    }

    int angle_steps = 1;
    Fixed increment = 0;
    const Fixed played_spread = pen.delta_angle;
    const Fixed spread = std::min<Fixed>(played_spread, kFixedPi);
    if (spread > 0) {
        Fixed step = std::max(Fixed(pen.angle_delta), kMinAngleStep);
        // Rounded and refitted like the sizes, with both ends included: a spread of 1.0 at 0.3
        // gives 3 steps of 0.333 and so 4 angles. A spread under half a step leaves the base angle
        // alone.
        int32_t n = (FixDiv(spread, step) + 0x8000) >> 16;
        if (n > 0) {
            increment = spread / n;
            angle_steps = n + 1;
        }
    }
    int64_t count = int64_t(size_steps) * angle_steps;
    // The count is kept in int16_t fields, here and in the pen.
    if (count > 0x7FFF) return fail_build(pen, nullptr, 0);

    auto** sets = reinterpret_cast<dab_phase_set**>(NewPtrClear(Size(count * sizeof(void*))));
    if (!sets) return fail_build(pen, nullptr, 0);
    state.dab_set = sets;
    state.dab_set_count = int16_t(count);
    pen.dab_set = 1;
    pen.dab_count = int16_t(count);
    pen.size_steps = int16_t(size_steps);
    pen.angle_steps = int16_t(angle_steps);

    uint8_t ring[kRingTableEntries];
    const uint8_t* ring_table = nullptr;
    if (pen.brush_tip == 5) {
        fill_ring_table(ring, 6.0);
        ring_table = ring;
    }

    int built = 0;
    int rows = 0, columns = 0;
    Fixed angle = pen.base_angle;
    for (int a = 0; a < angle_steps; ++a, angle += increment) {
        Fixed c = FracCos(angle) >> 14, s = FracSin(angle) >> 14;
        // The mask builder reads the inverse matrix from the pen, so it must be set before this
        // angle's sets are built. The inverse rotates and then divides the second axis by
        // thinness; the forward one undoes it.
        pen.inverse_shape_matrix[0] = c;
        pen.inverse_shape_matrix[1] = -s;
        pen.inverse_shape_matrix[2] = FixDiv(s, pen.thinness);
        pen.inverse_shape_matrix[3] = FixDiv(c, pen.thinness);
        pen.forward_shape_matrix[0] = c;
        pen.forward_shape_matrix[1] = FixMul(s, pen.thinness);
        pen.forward_shape_matrix[2] = -s;
        pen.forward_shape_matrix[3] = FixMul(c, pen.thinness);
        Fixed size = pen.min_size;
        for (int k = 0; k < size_steps; ++k) {
            int phases = dab_phases_for_size(size);
            if (bristle) {
                phases = 4;
                // Must precede the build, which passes this scale on to the bristle builder.
                masks.bristle_scale = FixDiv(size, state.bristle_mean_size);
            }
            dab_phase_set* set = build_dab_phase_set(size, angle, pen, phases, ring_table);
            if (!set) return fail_build(pen, sets, built);
            // Entries fill in index order, which is what lets `built` tell fail_build how many to
            // dispose of.
            sets[a * size_steps + k] = set;
            ++built;
            for (int m = 0; m < phases * phases; ++m) {
                dab_mask_header h = dab_mask_header_of(*set->masks[m]);
                rows = std::max<int>(rows, h.rows);
                columns = std::max<int>(columns, h.columns);
            }
            size = FixMul(size, ratio);
        }
    }

    release_scratch_buffers();
    // This only asks for room; whether there was enough shows in the null checks after the
    // allocations.
    release_room_for_dab_block(int64_t(rows) * columns * 4);
    state.dab_pixel_buffer = new_block<uint32_t>(int64_t(rows) * columns);
    state.dab_row_buffer = new_block<uint32_t>(columns);
    state.dab_row_bytes = new_block<uint8_t>(columns);
    if (!state.dab_pixel_buffer || !state.dab_row_buffer || !state.dab_row_bytes) {
        release_scratch_buffers();
        return fail_build(pen, sets, built);
    }
    state.max_dab_rows = int16_t(rows);
    state.max_dab_columns = int16_t(columns);
    built_pen_block() = pen;
}

// Besides freeing memory, this zeroes the recorded mask limits and the bristle mean; the built pen
// block is not touched.
void reset_dab_sets() {
    release_dab_set(current_pen());
    release_scratch_buffers();
    state.max_dab_rows = 0;
    state.max_dab_columns = 0;
    state.bristle_mean_size = 0;
}
