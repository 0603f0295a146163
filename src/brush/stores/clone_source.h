#pragma once
// The clone source: the picture cloning methods take their pixels from, the point of it that
// matches the first dab of the next stroke, the offsets from a painted point to its source
// point, the buffer of source pixels under the current dab, and the cross-hair that shows in
// the source's window where the brush clones from. One set for the program; main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct clone_source_state {
    picture* clone_source = nullptr;   // null: none
    int16_t source_h = 0;              // clone source point: column (X) ...
    int16_t source_v = 0;              // ... and row (Y)
    int16_t clone_offset_h = 0;        // source = painted + offset
    int16_t clone_offset_v = 0;
    int16_t base_offset_h = 0;         // fixed at the first dab; jitter moves around them
    int16_t base_offset_v = 0;
    uint8_t clone_first_dab = 0;       // the next dab store fixes new offsets
    uint8_t clone_aligned = 0;         // same geometry as the target: offsets 0
    uint8_t further_flags[2] = {};     // cleared with clone_aligned when a point is set
    uint8_t jittered = 0;              // a jitter has been drawn
    uint32_t last_jitter_tick = 0;
    uint8_t marker_drawn = 0;
    Point marker_point{};              // window point of the drawn cross-hair
};
clone_source_state& clone_state();
// Every change of the clone source goes through here: `source` (null: none) becomes the clone
// source, marked explicit (chosen whole, so the tracing view may show it) or not, and the
// display's copy of both follows.
void choose_clone_source(picture* source, bool explicit_source);
// No clone source, offsets 0, nothing drawn (start-up), for tests.
void reset_clone_source();

// What setting a clone source point does to the state: `source` becomes the clone source,
// (h, v) its point, new offsets are fixed at the next dab, the aligned flags are cleared.
void set_clone_source_point(picture* source, int16_t h, int16_t v);
// A picture going away stops being the clone source.
void forget_clone_source(picture* p);

// Fixes the offsets for a dab at (v, h) when clone_first_dab is set, and clears it. With
// clone_aligned the base offsets become 0, and the live ones too when `live_aligned`.
void fix_clone_offsets(int16_t v, int16_t h, bool live_aligned);

// count pixels of the clone source as displayed, for destination row `row` from column
// `column` on, moved by the clone offsets (or by the given offsets). A non-wrapping source
// gives its paper colour outside itself; a wrapping one repeats. Nothing without a source.
void read_clone_source_row(int32_t row, int32_t column, int32_t count, uint32_t* buffer);
void read_clone_source_row_at(int32_t row, int32_t column, int32_t count, uint32_t* buffer,
                              int32_t offset_v, int32_t offset_h);
// count pixels of the clone source's own row `row` from column `column` on, without the
// clone offsets, its edge handled as above; the _clear form gives 0 outside a non-repeating
// source. Nothing without a source.
void read_source_row(int32_t row, int32_t column, int32_t count, uint32_t* buffer);
void read_source_row_clear(int32_t row, int32_t column, int32_t count, uint32_t* buffer);
// Whether a picture repeats as a pattern in one of its wrap modes.
bool picture_wraps(const picture* p);

// The source pixels under the current dab, in destination coordinates: the brush build's
// dab pixel buffer (rows x stride) and its row buffer as the second scratch row. `rect` is
// the destination rectangle the stores last filled.
struct clone_buffer {
    uint32_t* pixels;
    int16_t stride;
    int16_t rows;
    uint32_t* second_row;
    struct {
        int32_t top, left, bottom, right;
    } rect;
};
// The buffer as the last dab build left it; pixels and second_row null when there is none.
clone_buffer& clone_source_buffer();

// The cross-hair at image point (column, row) of the clone source, in its window (XOR
// lines); the one drawn before is erased first.
void draw_clone_source_marker(int16_t column, int16_t row);
// A stroke's first point: the cross-hair on screen is no longer ours to erase.
void forget_clone_source_marker();
// A stroke's end: erases the cross-hair when one is drawn.
void erase_clone_source_marker();
