#pragma once
// The bristle method: a ring of up to 30 bristles, each running its own track beside the
// stroke's path with its own colour, contact and spacing, laying ordinary dabs of the current
// dab set. The stroke engine hands over the first point and every further point. Main thread
// only.
#include <cstdint>

#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"

struct bristle_track_state {
    stroke_point p{};
    uint8_t contact = 0;
    Fixed dab_size = 0;  // radius of the dab laid last
    Fixed opacity = 0, grain = 0;
    Fixed speed = 0;  // pixels per tick
};

struct bristle_track {
    float ring_angle = 0;  // 16.16 radians
    uint8_t started = 0;
    uint8_t spacing_started = 0;
    double distance = 0;  // pixels to the next dab
    bristle_track_state now, previous;
    uint32_t last_dab_color = 0;
    uint32_t color = 0;
};

struct bristle_stroke_state {
    bristle_track tracks[30];
    int16_t count = 0;  // in use this stroke
    Fixed rotation = 0;
    Fixed previous_direction = 0;
    stroke_point previous_centre{};
    Fixed matrix[4] = {0x10000, 0, 0, 0x10000};
    uint8_t color_variation = 0;
};
bristle_stroke_state& bristle_strokes();

void bristle_stroke_begin(const stroke_point& p);
void bristle_stroke_to(const stroke_point& p, Fixed direction);
void lay_bristle_ring();
void bristle_track_first_dab(bristle_track& track);
void bristle_track_segment(bristle_track& track);
// One dab of a track at `state` with the caller's opacity and grain strengths (16.16); writes
// the chosen dab's size into `state`.
void lay_bristle_dab(bristle_track_state& state, Fixed speed, Fixed ux, Fixed uy, bristle_track& track, Fixed opacity,
                     Fixed grain);
