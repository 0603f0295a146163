#pragma once
// Select by Colour (Edit menu): a dialog of three range bars (hue, saturation, lightness) stays
// open while presses in the document sample colours; each change shows the selection in the
// mask at once, and OK traces it into a new group of outline friskets.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pict.h"

// One bar: positions are pixels from its left edge, 0 to width - 1, the low end never right of
// the high end; each end edits one extent of the colour range.
struct range_bar {
    DialogPtr dialog = nullptr;
    Rect box{};
    int16_t width = 0;
    int16_t label_left = 0, label_width = 0;
    int16_t low = 0, high = 0;
    int16_t low_percent = -1, high_percent = -1;
    int16_t* low_extent = nullptr;
    int16_t* high_extent = nullptr;
    PicHandle picture = nullptr;
    uint8_t wrapped = 0, wrap_allowed = 0;
    Str255 label{};
};

enum range_end : int16_t { low_end = 0, high_end = 1 };
enum range_zone : int16_t { zone_low = 0, zone_high = 1, zone_move = 2 };

int16_t range_value_of(const range_bar& bar, int16_t position);
int16_t range_position_of(const range_bar& bar, int16_t value);
// The figure an end shows, 0 to 100, rounded.
int16_t range_percent_of(const range_bar& bar, int16_t position);
// The zone a horizontal offset from the bar's left edge drags.
range_zone range_zone_at(const range_bar& bar, int16_t x);
// The end at a position, its extent held on its side of the other one; the bar redrawn.
void set_range_end(range_bar* bar, range_end which, int16_t position);
// Both ends from the extents.
void sync_range_bar(range_bar* bar);
void draw_color_range_bar(range_bar* bar);
void draw_range_percent(range_bar* bar, range_end which);
// A press on the bar at a dialog point: an end dragged or the range moved while the button is
// down.
void track_range_bar(Point where, range_bar* bar);
void draw_color_range_item(DialogPtr dialog, int16_t item);
// The cursor for a point over the bar.
void choose_range_cursor(Point where, const range_bar& bar);

void do_color_range_select();
