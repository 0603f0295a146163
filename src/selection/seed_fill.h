#pragma once
// The seed fill of the colour-range selection: a one-bit map of the current picture's pixels,
// marked from a seed point (the 4-connected pixels that pass color_in_range) or over a
// rectangle, then put into the mask as byte 0. The fill works through a 120,000-byte stack;
// when that is full it finishes by sweeping the map for marked pixels with unmarked neighbours
// that pass, so the area is always whole.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// Targets the current picture at its whole size: every pixel may pass color_in_range.
void seed_fill_setup();
// After the setup, for the paint bucket: only pixels inside `rect` pass; and pixels pass on
// their mask byte lying in low..high instead of on their colour.
void seed_fill_limit(const Rect& rect);
void seed_fill_test_mask(uint8_t low, uint8_t high);
// The map and the work stack, after asking for room; false (nothing held) on failure.
bool seed_fill_alloc();
void seed_fill_from_point(Point image_point);
void seed_fill_mark_in_range(const Rect& rect);
// Mask byte 0 in every marked canvas pixel, colour bytes kept.
void seed_fill_apply_to_mask();
void seed_fill_free();

// What the marks cover, (0, 0, 0, 0) when nothing is marked; whether a pixel is marked.
Rect seed_fill_marked_rect();
bool seed_fill_marked(int16_t x, int16_t y);
// The marks of n pixels of row y from column x, one byte each (1 marked, 0 not or outside).
void seed_fill_marked_row(int16_t y, int16_t x, int32_t n, uint8_t* out);

constexpr int32_t seed_fill_stack_bytes = 120000;

namespace seed_fill_test {
// Holds the work stack to this many seeds after the next seed_fill_alloc (0: the full stack).
void limit_stack(int32_t seeds);
}
