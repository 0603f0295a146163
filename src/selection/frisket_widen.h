#pragma once
// Widening friskets: each selected outline gets a copy offset outward by a typed distance,
// mitred at the corners. `widen_frisket` is the offset itself, also used to shrink outlines
// step by step with negative distances.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct frisket;
struct list_node;

constexpr uint16_t widen_failed = 0xFFFF;

// Offsets the polygon of f and of its children by `distance` (16.16; positive grows an outline
// of orientation 0 and shrinks its holes), refits the curve and removes loops. 0, or
// widen_failed when the new points cannot be had (the text alert shown, f keeps its polygon).
// An outline of fewer than three distinct points is left as it is. `mode` is always 0.
uint16_t widen_frisket(frisket* f, Fixed distance, int16_t mode);
// The offset of a closed polygon p[0..n] (p[n] repeating p[0]) into out[0..n]: each point
// moved to where its two edges, offset by w along their left-hand normals, meet; a point
// between parallel edges moved along the outgoing edge's normal. Edges must not be empty.
void widen_points(const FixedPoint* p, int n, Fixed w, FixedPoint* out);
// A widened copy of every selected outline of the list beside it, the copy selected and out
// of the mask; the sources lose their selection.
void widen_selected_friskets(list_node* list, bool inside_selected_group);
// The widen dialog and, on OK, the widening of the current picture's selection under one undo
// step. True when it widened.
bool widen_frisket_command();

// The distance the dialog shows and the command uses, 16.16; 10 pixels at start.
Fixed widen_distance();
void set_widen_distance(Fixed distance);
