#pragma once
// Blend: in-between items from each selected shape or group to the next, in a new group per
// pair, their outlines, stroke widths, colours and opacities stepping from one to the other.
#include <cstdint>

#include "platform/core/types.h"
#include "shape/shape_node.h"

struct shape_record_value;
struct picture;

struct blend_settings {
    int16_t steps = 10;          // 1..100
    double perspective = 1.0;    // 0.01..100.0
    int16_t ramp_kind = 1;       // 1 linear, 2 ease in, 3 ease out, 4 ease in and out
    int16_t colour_space = 1;    // 1 RGB, 2 hue increasing, 3 hue decreasing
    bool arc_length = true;
    bool align_starts = true;
};
blend_settings& blend_state();
void reset_blend();

// 0 when the selection can be blended; 1 with fewer than two items; 2 when the items differ
// in kind, depth or structure (or, without arc-length matching, in point counts).
int16_t blend_selection_state();
// Menu 15 item 17: the dialog, then the blends, recorded.
void blend_command();
// Dialog 303. True on OK.
bool blend_dialog();
// One undo step (209); false when nothing was made.
bool make_blends();
// The blend group of the in-betweens from q towards p (members nearest q first), not yet
// linked; null when memory is short.
cruiser* blend_pair(picture* document, cruiser* q, cruiser* p);
// Played blend: the settings stored, the pre-check, the blends, recorded again.
void play_blend_record(const shape_record_value* values);

// 16.16 ramp value of t in 0..1 by the settings.
Fixed blend_ramp(double t);
uint32_t lerp_color(uint32_t a, uint32_t b, Fixed g, int16_t colour_space);
// A closed path made to start at its lowest point (groups: each member).
void align_path_starts(cruiser* item);
// Points added so that both outlines have points at the same fractions of their length.
void match_arc_lengths(cruiser* a, cruiser* b);
