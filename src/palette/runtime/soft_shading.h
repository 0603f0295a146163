#pragma once
// Soft shading of 32-bit quick pics: pixels darkened (or lightened) by a coverage that falls
// off over a width along one shared cubic table. Rectangles and the clip are in the picture's
// own coordinates.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

// 512 entries: f(i / 512) x 4096 with f(x) = 2x^3 - 3x^2 + 1 in 16.16.
const uint16_t* soft_falloff_table();

void moved_rect_bounds(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Rect* result);
void swept_rect_bounds(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Rect* result);

// Widths of 0 shade nothing (they would divide by zero).
void render_soft_rect(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Fixed s, Handle picture,
                      const Rect* clip, bool lighten);
void render_soft_relief(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Fixed s, Handle picture,
                        const Rect* clip);
void render_soft_inner_edges(const Rect* rect, int16_t w, Fixed s, Handle picture, const Rect* clip, bool lighten);
void render_soft_hbar(const Rect* rect, Fixed s, Handle picture, const Rect* clip);
void render_soft_vbar(const Rect* rect, Fixed s, Handle picture, const Rect* clip);
