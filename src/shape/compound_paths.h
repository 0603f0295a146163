#pragma once
// Making a compound path of two closed shapes (the smaller one becomes a hole of the larger)
// and releasing the paths of a compound shape back into the layer list.

// A document with exactly two selected items, both closed shapes.
bool can_make_compound_path();
// Menu and played make_compound_path: one undo step (173), recorded.
void make_compound_path_command();
// Exactly one selected item, a shape with children.
bool can_release_compound_path();
// Menu and played release_compound_paths: one undo step (174), recorded.
void release_compound_path_command();
