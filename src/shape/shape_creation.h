#pragma once
// Making shapes: rectangles and ovals from a rectangle, general paths point by point (move,
// line, curve, close), and the names new shapes get.
#include <cstdint>

#include "base/geometry.h"
#include "shape/shape_node.h"

// The string list of shape names, by type: entry 1 paths, 2 rectangles, 3 ovals, 4 type 103,
// 6 types 104 and 105; each holds the format of the running number.
constexpr int16_t shape_name_list = 3025;

// Numbers the current picture's shapes and names the node by its type.
void make_shape_name(shape_node* node, uint16_t type);
// A copy of the prototype, named, of the type, with `flags` plus the prototype's fill, stroke
// and even-odd bits and n points: a rectangle (101) or an oval (102) built from the integer
// rectangle, other types as allocated. Null on failure, nothing left allocated.
shape_node* make_shape_node(const Rect* rect, uint16_t type, int16_t n, uint32_t flags);
// The four corner points of a rectangle (left, top, right, bottom in 16.16) into 5 records.
void build_rectangle_points(control_point* p, Fixed left, Fixed top, Fixed right, Fixed bottom);
// The four arcs of an oval inscribed in the rectangle into 5 records.
void build_oval_points(control_point* p, Fixed left, Fixed top, Fixed right, Fixed bottom);

// Path building into one node at a time; every call does nothing while no path is open or
// after a memory failure.
void begin_path(shape_node* node);  // starts building into an existing node
void begin_glyph_path();           // a new node of type 100 from the prototype
void add_moveto(FixedPoint p);
void add_lineto(FixedPoint p);
void add_curveto(FixedPoint c1, FixedPoint c2, FixedPoint p);
void closepath(shape_node* node);
// The finished node (closed, selected, bounded), or null after an error.
shape_node* end_path();
shape_node* end_glyph_path(uint16_t character);
bool path_failed();
// Disposes the node being built (for glyph paths, which own theirs).
void abandon_path();
