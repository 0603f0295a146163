#pragma once
// What the shape tools do with the keys the shell hands them. The shape editors are not built
// yet: no shape points are ever being edited, no control point is deleted, and the key
// actions do nothing.
#include <cstdint>

#include "platform/core/types.h"

// True while shape points are being edited (the home, end, page and delete keys then go to
// the shape editor).
bool shape_points_edited(uint16_t modifiers);
void shape_key_home();
void shape_key_end();
void shape_key_page_up();
void shape_key_page_down();
void finish_pen_path();
void delete_selected_control_points(int16_t flag);
// True when it deleted a point.
bool delete_back_control_point();
// Moves the selected shapes by a 16.16 offset.
void nudge_shapes(Fixed dh, Fixed dv);
