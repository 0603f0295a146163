#pragma once
// The seed fill of the colour-range selection: a one-bit map of the current picture's pixels,
// marked from a seed point (the 4-connected pixels that pass color_in_range) or over a
// rectangle, then put into the mask as byte 0. The fill works through a 120,000-byte stack;
// when that is full it finishes by sweeping the map for marked pixels with unmarked neighbours
// that pass, so the area is always whole.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// Targets the current picture at its whole size.
void seed_fill_setup();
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

constexpr int32_t seed_fill_stack_bytes = 120000;

namespace seed_fill_test {
// Holds the work stack to this many seeds after the next seed_fill_alloc (0: the full stack).
void limit_stack(int32_t seeds);
}
