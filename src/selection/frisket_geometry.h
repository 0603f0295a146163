#pragma once
// Outline geometry of friskets: curves flattened into their polygons, polygons fitted with
// curves, and the clean-ups of a polygon (tiny steps, near-duplicate points, self-crossing
// loops, smoothing). Everything works in place on a frisket and its children.
#include <cstdint>
#include <vector>

#include "base/geometry.h"

struct frisket;
struct list_node;
struct Rect;

// One control point of a frisket's curve, as the curve handle holds it (28 bytes).
struct frisket_curve_point {
    int32_t flags;  // 0x10000 starts a fitted segment; 0 a corner with both handles on it
    FixedPoint anchor, first, second;
};
static_assert(sizeof(frisket_curve_point) == 28);

// Flattening sizes the polygon to at most this many points, the most point_count holds.
constexpr int32_t frisket_max_flattened_points = 32767;

// Rebuilds the polygon of every curve outline of the tree from its curve, the closing
// segment always included; sets 0x2000 and clears 0x1000 and 0x0008 on each. True when f's
// own polygon was rebuilt; false (f unchanged) without a curve, without the flattening
// buffers, past frisket_max_flattened_points or when the points handle cannot grow.
bool flatten_frisket(frisket* f);
// Sizes the points handle for n points and the closing one; false (unchanged) when it cannot.
bool size_frisket_points(frisket* f, int32_t n);
// Puts the tree into the mask (flattening curves) or takes it out, invalidating its area.
void reflatten_frisket(frisket* f, bool on);
// Calls `piece` for every flattened piece of each curve segment, `index` counting the pieces
// from 0 within its segment. No recursion into children.
using curve_piece_visitor = void (*)(FixedPoint from, FixedPoint to, int16_t index, void* context);
void walk_frisket_curve(frisket* f, curve_piece_visitor piece, void* context);
// The window rectangle of the curve bounds outset by 4 pixels; true when there is nothing
// to draw.
bool frisket_curve_window_rect(const frisket* f, Rect* window);

// Removes steps of at most 1/16 pixel on both axes, then exactly collinear middle points.
void simplify_frisket_polygon(frisket* f);
// Removes points within 1/256 pixel of their successor.
void drop_close_points(frisket* f);

// Replaces the curve of each non-group of the tree by one fitted to its polygon. When the
// work array cannot be had the curve is kept and fit_out_of_memory() is set.
void fit_curve_to_polygon(frisket* f);
bool& fit_out_of_memory();
// The same for one outline, children untouched.
void fit_frisket_outline(frisket* f);

// Removes self-crossing loops, keeping at each crossing the longer part by perimeter (the
// loop when both are equal).
void untangle_frisket(frisket* f);
// The key command: every selected top-level frisket of the current picture untangled, under
// one undo step, recorded, and the mask rendered again when one was in the mask.
void untangle_selected_friskets();

// The smoothing radius: 10 pixels.
constexpr Fixed frisket_smoothing_radius = 655360;
// The first step of smoothing: each edge of the closed polygon p[0..n] with its start point
// and the points that divide it by its length (the closing point added at the end).
void resample_outline(const FixedPoint* p, int n, Fixed radius, std::vector<FixedPoint>& out);
// Resamples, smooths and fits the polygon of the tree; 0, or message 11 and nothing changed
// when memory is short.
int16_t smooth_frisket(frisket* f);
void smooth_selected_friskets();
