#pragma once
// Moving the points of the selected shapes through a mapping: the scale, turn and skew the
// handles and their records apply, and the duplicate with the stored transform.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/geometry.h"
#include "picture/tiles/picture.h"
#include "shape/shape_node.h"

using shape_point_map = std::function<FixedPoint(FixedPoint)>;

// Every anchor and both controls of every point of the shape and its children, the closing
// copies refreshed and the bounds recomputed.
void transform_shape_points(shape_node* s, const shape_point_map& map);
// The same for an item: a shape, or every shape of a group (then the group's bounds).
void transform_item_points(cruiser* item, const shape_point_map& map);

// The shapes of an interactive or replayed transform, each with an untouched copy, the groups
// whose bounds follow and the 16.16 bounds of the selection (left, top, right, bottom).
struct shape_transform_run {
    struct pair {
        shape_node* shape;
        shape_node* original;
    };
    std::vector<pair> pairs;
    std::vector<cruiser*> groups;
    Fixed bounds[4] = {};
};
// Collects the selected shapes of the current document (groups entered); false when there are
// none or memory for a copy is short (nothing kept).
bool collect_selected_shapes(shape_transform_run* run);
// Opens the undo step and saves every collected shape's points.
void save_run_for_undo(shape_transform_run* run, uint16_t code);
// Each shape becomes its untouched points through the mapping; the old and new areas redrawn.
void map_run(shape_transform_run* run, const shape_point_map& map);
// Frees the copies and recomputes the groups' bounds.
void end_run(shape_transform_run* run);

// The replays (and the drags' final mappings).
FixedPoint scale_point(FixedPoint p, bool x_on, bool y_on, Fixed sx, Fixed sy, FixedPoint anchor);
FixedPoint rotate_point(FixedPoint p, Fract xx, Fract xy, Fract yx, Fract yy, FixedPoint centre);
FixedPoint skew_point(FixedPoint p, Fixed xx, Fixed xy, Fixed yx, Fixed yy, FixedPoint anchor);
void scale_shapes(bool x_on, bool y_on, Fixed sx, Fixed sy, FixedPoint anchor);
void rotate_shapes_replay(Fract xx, Fract xy, Fract yx, Fract yy, FixedPoint centre);
void skew_shapes_replay(Fixed xx, Fixed xy, Fixed yx, Fixed yy, FixedPoint anchor);

// Menu 168's turn and scale of the selected shapes about the centre of their bounds (a
// positive angle turns counter-clockwise on the screen), one undo step with `code`; false
// when no shape is selected.
bool turn_selected_shapes(double radians, uint16_t code);
bool scale_selected_shapes(double x_factor, double y_factor, uint16_t code);
// The selected shapes mirrored about the middle of their items' pixel bounds, one undo step
// with `code`; false when no shape is selected.
bool flip_selected_shapes(bool horizontal, uint16_t code);

// Menu 15 item 11 and played duplicate_shapes: every selected item copied through the
// duplicate transform, one undo step (202), recorded.
void duplicate_shapes_command();
void play_duplicate_shapes();
// Dialog 304: the duplicate transform's offsets, scales, turn and slant; on OK recorded as
// set_duplicate_transform. True on OK.
bool duplicate_transform_dialog();
