#pragma once
// The dab set of the current pen: one dab_phase_set per size step and angle step (entry
// a x size steps + s), built ahead of the stroke, and the scratch buffers the dab stores use.
// Main thread only.
#include <cstdint>

#include "brush/dabs/dab_masks.h"
#include "brush/variant/brush_variant.h"

struct dab_set_state {
    dab_phase_set** dab_set;     // pen.dab_count entries, or null
    int16_t dab_set_count;       // the entries held (the pen block may be overwritten)
    int16_t max_dab_rows;        // the largest mask of the last successful build
    int16_t max_dab_columns;
    uint32_t* dab_pixel_buffer;  // max rows x max columns pixels
    uint32_t* dab_row_buffer;    // max columns pixels
    uint8_t* dab_row_bytes;      // max columns bytes
    Fixed bristle_mean_size;
};
dab_set_state& dab_sets();

// Sub-pixel phases per axis for a computed dab of this radius: 8 below 2 pixels, 4 below 10,
// 2 below 30, else 1.
int dab_phases_for_size(Fixed size);

// Builds the dab set of `pen` (the current pen block) in place. On success the pen block is
// copied into the built pen block. Captured dab type without a captured image: message 292,
// the old set stays. Any other failure: message 11, no dabs, the built sizes cleared.
void build_brush_dabs(pen_block& pen);

// Drops the current dab set (and the packed variant it came from); the scratch buffers stay.
void release_brush_dabs(pen_block& pen);
// Releases the three scratch buffers.
void release_dab_scratch_buffers();

// Releases the dab set (with the packed variant holding it) and the scratch buffers
// (start-up state), for tests.
void reset_dab_sets();
