#pragma once
// The branching pattern: tree-like or radial figures of tapered strokes in the current colour,
// each painted where the user presses and drags outward in the document while the dialog is
// open (the drag is the radius). All figures of one dialog share one undo record; Cancel
// takes them all back. Not recorded as a script command.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;

constexpr uint16_t branching_undo_id = 147;
constexpr double branching_max_radius = 750.0;

struct branching_settings {
    int16_t depth = 8;
    int16_t counts[14] = {3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    Fixed length_ratio = 49152;  // 0.75
    Fixed width_ratio = 49152;
    Fixed jitter = 32768;
    Fixed width_factor = 4096;  // 0.0625
    Fixed spread = 65536;       // radians
    Fixed spread_ratio = 65536;
    uint8_t tree_mode = 1;
    uint8_t edge_flag = 1;
    Fixed size = 200 << 16;
};
branching_settings& branching_state();
void reset_branching_pattern();

// The first level's length: size / (1 + r + r^2 + ... over depth levels); its width.
Fixed branching_base_length(const branching_settings& s);
Fixed branching_base_width(const branching_settings& s);

// Calls `segment` for every stroke of one figure round `centre` (16.16 image point), in the
// drawing order, the random sequence from the generator's present state.
struct branching_segment {
    FixedPoint from, to;
    Fixed from_width, to_width;
};
void walk_branching_figure(const branching_settings& s, FixedPoint centre,
                           void (*segment)(const branching_segment& seg, void* context), void* context);

// Paints one figure into the target (the document or its floater) round the image point;
// begins the dialog's undo record on the first figure. False when nothing could be painted.
bool apply_branching_pattern(picture* document, picture* target, Point centre, Fixed size);
// Esoterics > Growth.
void branching_pattern_dialog();
