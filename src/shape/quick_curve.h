#pragma once
// Fitted freehand paths as records, and closing the current path from the keyboard or a
// script, recorded as `quick_curve_close`.
#include <cstdint>

#include "base/geometry.h"
#include "platform/events/events.h"

struct script_session;
struct script_record_header;

constexpr uint16_t id_quick_curve_data = 187;
constexpr uint16_t id_quick_curve_close = 188;
constexpr uint16_t id_quick_curve_extend = 186;  // undo: a stroke that continued the current path
constexpr uint16_t id_freehand_frisket = 234;    // undo: a closed stroke of tool 13 made a frisket
constexpr uint16_t id_convert_to_selection_shapes = 175;
struct shape_node;

// Samples are taken by freehand_sample_taken (tablet_sampling.h). A middle sample this far or
// farther (pixels) from its neighbours' chord keeps its place.
constexpr double quick_curve_smoothing = 5.0;

struct quick_curve_state {
    uint16_t frisket_option = 0;  // tool 13: 0 open strokes stay shapes, 1 and 2 close them (2 marks 0x4)
};
quick_curve_state& quick_curve_settings();

// Records the fitted path as `quick_curve_data`: its shape tree block, so play back does not
// refit. False when memory for the block is short.
bool record_quick_curve_data(const shape_node* s);

// Closes the current path (one selected end point of an open path): its last point gets a
// straight segment back to the first. With tool 13 the closed path becomes the selected
// frisket. False when there is no current path.
bool close_current_path();

// The press of the quick-curve tool: the stroke is sampled, smoothed and fitted into a new
// path (command: the control-point tool). A one-sample click deselects all points.
void quick_curve_track(EventRecord* event);

// Joins a new open path whose first anchor lies on the current path's selected end anchor to
// that path (reversed first when its first point was the selected one); else the new path
// stands alone. The result, its last point selected.
shape_node* merge_quick_curve(shape_node* s, shape_node* current, bool reversed, FixedPoint end_anchor);
// The palette action: every selected shape becomes a frisket, in one undo.
void selected_shapes_to_friskets();
// The freehand-frisket tool's option through its radio group of the controls palette.
constexpr int16_t frisket_option_group = 9, shapes_to_friskets_button = 52;
void set_freehand_frisket_option(int16_t option);
int16_t freehand_frisket_option();
void bind_quick_curve_controls();

bool quick_curve_data(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool quick_curve_close(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
