#pragma once
// Which way a path runs round, reversing it, and giving a compound shape's levels
// alternating directions (outer one way, holes the other, islands the first again).
#include <cstdint>

#include "shape/shape_node.h"

// Traces the node's own points backwards (children untouched); fewer than 2 points stay.
void reverse_path(shape_node* node);
// 1 when the node's own outline runs clockwise on the screen (y grows downwards), else 0.
int16_t path_is_clockwise(shape_node* node);
// A closed node gets `orientation`, each child the other one, recursively; an open node and
// its children are left alone.
void orient_nested_paths(shape_node* node, int16_t orientation);
