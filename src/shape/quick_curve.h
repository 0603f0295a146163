#pragma once
// Fitted freehand paths as records, and closing the current path from the keyboard or a
// script, recorded as `quick_curve_close`.
#include <cstdint>

#include "platform/events/events.h"

struct script_session;
struct script_record_header;

constexpr uint16_t id_quick_curve_data = 187;
constexpr uint16_t id_quick_curve_close = 188;
struct shape_node;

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

bool quick_curve_data(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool quick_curve_close(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
