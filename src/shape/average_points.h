#pragma once
// Averaging the selected anchors of the current document horizontally and/or vertically.
#include <cstdint>

#include "platform/core/types.h"

struct average_settings {
    bool horizontal = true, vertical = true;
    double sum_x = 0, sum_y = 0;
    int32_t count = 0;
    Fixed average_x = 0, average_y = 0;
};
average_settings& average_state();
void reset_average_points();

// A document with at least two selected control points.
bool multiple_points_selected();
// Dialog 315: both ways (3), vertically (4) or horizontally (5). True on OK.
bool average_points_dialog();
// Menu 15 item 2: the dialog, then the core, recorded.
void average_points_command();
// Played average_points: the same without the dialog; one undo step (206).
void average_points_core(bool horizontal, bool vertical);

// The read-outs of the last averages (text objects 30 and 31), bound in the palette tables.
constexpr int16_t average_x_text = 30, average_y_text = 31;
void format_average_x(unsigned char* text);
void format_average_y(unsigned char* text);
void bind_average_readouts();
