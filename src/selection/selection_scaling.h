#pragma once
// Scaling the current floater by two percentages: the pixels resampled into a new picture
// that replaces the floater, its friskets scaled with it.
#include <cstdint>

#include "script/handler.h"

struct picture;

struct scaling_state {
    float x_percent = 100, y_percent = 100;
    uint8_t keep_proportions = 0, about_centre = 0;  // the dialog's check boxes, remembered
};
scaling_state& scaling();

// The resized copy of an image floater (factors are percent x 0.01), or null: out of memory
// (message 249), a failed resampler (message 11) or a side that would pass 32,767 pixels or
// fall below one.
picture* scale_picture(picture* floater, double fx, double fy, uint8_t keep_mask);
// Scales the current floater by the two percentages, one undo step (kind 8, command 78).
bool apply_scaling();
// Menu 168 item 2: a group node goes to the group scaling; otherwise the selection floats
// and the scale dialog runs.
void do_scale_selection();
// Dialog 96; true when it scaled something.
bool scale_dialog();

// The dialog's preview: the four corners (top-left, top-right, bottom-right, bottom-left)
// then the midpoints of the top, right, bottom and left sides, in picture pixels.
struct scale_quad_points {
    double x[8] = {}, y[8] = {};
};
const scale_quad_points& scale_preview_quad();

void record_scale(float x_percent, float y_percent);
bool scale_selection_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
